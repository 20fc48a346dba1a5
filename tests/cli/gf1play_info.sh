#!/usr/bin/env bash
# gf1play --info: the JSON report of real modules holds the song header's
# fields and every instrument's samples; failed loads exit 1 with their reason.
set -euo pipefail
play="$ZV_BUILD_DIR/gf1play"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$play" --help >/dev/null

# What the files hold, as other players count it: channels, instruments, samples.
declare -A holds=(
  [arg.xm]="8 13 13"
  [aster2_sw.xm]="8 6 6"
  [area1-game2.mod]="4 30 7"
)

check_json() {  # FILE [gf1play options]
  local file=$1
  shift
  "$play" --info --json "$@" "$file" >"$work/out.json"
  python3 -m json.tool "$work/out.json" >/dev/null
  python3 - "$work/out.json" "$file" "${holds[$(basename "$file")]:-}" <<'PY'
import json, sys
song = json.load(open(sys.argv[1]))
if sys.argv[3]:
    channels, instruments, samples = map(int, sys.argv[3].split())
    found = (song["fileChannelCount"], song["instrumentCount"],
             sum(len(i["samples"]) for i in song["instruments"]))
    assert found == (channels, instruments, samples), f"{sys.argv[2]}: {found}"
fields = ["status", "formatCode", "songName", "fileChannelCount", "channelCount", "songLength",
          "restartPosition", "patternsReferenced", "instrumentCount", "moduleByteSize",
          "patternStoreSize", "instrumentStoreSize", "cardMemoryUsed", "instruments"]
sample_fields = ["name", "sampleLength", "loopMode", "loopStart", "sampleEnd", "sampleWidth",
                 "defaultVolume", "samplePan", "c4Rate", "relativeNote", "cardAddress"]
missing = [f for f in fields if f not in song]
assert not missing, f"{sys.argv[2]}: missing {missing}"
assert song["status"] == 0 and song["formatCode"] == 3, sys.argv[2]
assert 1 <= song["channelCount"] <= song["fileChannelCount"] <= 32, sys.argv[2]
assert len(song["instruments"]) == song["instrumentCount"], sys.argv[2]
samples = [s for i in song["instruments"] for s in i["samples"]]
assert samples, f"{sys.argv[2]}: no samples"
for s in samples:
    assert all(f in s for f in sample_fields), f"{sys.argv[2]}: sample fields {s}"
    assert s["sampleEnd"] <= s["sampleLength"], f"{sys.argv[2]}: {s}"
PY
}

modules=(/usr/share/games/solarwolf/data/music/*.xm /usr/share/games/tecnoballz/musics/area1-game2.mod)
[[ -f "$ZV_BUILD_DIR/zwipo.xm" ]] && modules+=("$ZV_BUILD_DIR/zwipo.xm")
for m in "${modules[@]}"; do
  [[ -f "$m" ]] || continue
  check_json "$m"
  check_json "$m" --dma off
  grep -q "^Instruments: " <<<"$("$play" --info "$m")"
done

# Names holding quotes, backslashes, control bytes and bytes above 7Fh still give valid JSON.
arg=/usr/share/games/solarwolf/data/music/arg.xm
if [[ -f "$arg" ]]; then
  python3 - "$arg" "$work/names.xm" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[17:37] = b'a"b\\c\x01\x1f\x7f\xff\xe9\x80\tz'.ljust(20, b" ")
open(sys.argv[2], "wb").write(data)
PY
  "$play" --info --json "$work/names.xm" >"$work/names.json"
  python3 - "$work/names.json" <<'PY'
import json, sys
name = json.load(open(sys.argv[1], encoding="utf-8"))["songName"]
assert name.startswith('a"b\\c') and "\u00ff\u00e9" in name, repr(name)
PY
fi

# A refused MOD gives tools the same reason as people: a channel count the
# player cannot hold is no MOD signature.
mod=/usr/share/games/tecnoballz/musics/area1-game.mod
if [[ -f "$mod" ]]; then
  cp "$mod" "$work/zero.mod"
  printf '0CHN' | dd of="$work/zero.mod" bs=1 seek=1080 conv=notrunc 2>/dev/null
  rc=0
  "$play" --info --json "$work/zero.mod" >"$work/mod.json" 2>/dev/null || rc=$?
  [[ $rc -eq 1 ]] || { echo "$work/zero.mod: exit code $rc, not 1"; exit 1; }
  python3 -c 'import json, sys; e = json.load(open(sys.argv[1])); assert e["status"] == 4 and "not a recognised" in e["error"], e' \
    "$work/mod.json"
fi

expect_failure() {  # FILE MESSAGE
  local rc=0
  "$play" --info "$1" >/dev/null 2>"$work/err" || rc=$?
  [[ $rc -eq 1 ]] || { echo "$1: exit code $rc, not 1"; exit 1; }
  grep -q "$2" "$work/err" || { echo "$1: no '$2' in: $(cat "$work/err")"; exit 1; }
}
expect_failure "$work/absent.xm" "cannot be opened"
head -c 3000 /dev/zero >"$work/zeros.xm"
expect_failure "$work/zeros.xm" "not a recognised module format"
if [[ -f "$ZV_BUILD_DIR/zwipo.xm" ]]; then
  head -c 1083 "$ZV_BUILD_DIR/zwipo.xm" >"$work/cut.xm"
  expect_failure "$work/cut.xm" "truncated"
fi
