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

# One instrument of SAMPLES 8-bit samples of LENGTH bytes each, their
# relative notes as listed (XM: a signed byte), on CHANNELS channels.
write_xm() {  # OUT CHANNELS LENGTH RELNOTE...
  python3 - "$@" <<'PY'
import struct, sys
out, channels, length = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
notes = [int(n) for n in sys.argv[4:]]
data = b"Extended Module: " + b"info checks".ljust(20) + b"\x1a" + b"gf1play".ljust(20) + struct.pack("<H", 0x0104)
body = struct.pack("<HHHHHHHH", 1, 0, channels, 1, 1, 1, 6, 125) + bytes(256)
data += struct.pack("<I", 4 + len(body)) + body
data += struct.pack("<IBHH", 9, 0, 64, 0)  # one pattern of 64 empty rows
head = b"lead".ljust(22, b"\0") + struct.pack("<BH", 0, len(notes)) + struct.pack("<I", 40) + bytes(96 + 96 + 16)
head += struct.pack("<HH", 0, 0)
data += struct.pack("<I", 4 + len(head)) + head
for n in notes:
    data += struct.pack("<IIIBbBBbB", length, 0, 0, 64, 0, 0, 128, n, 0) + b"s".ljust(22, b"\0")
for n in notes:
    data += bytes([1]) + bytes(length - 1)  # delta-coded: a step, then flat
open(out, "wb").write(data)
PY
}

# The JSON's relative notes are the signed semitones the text shows, the
# file's -128..+127 clamped to the -96..+95 a transpose holds.
write_xm "$work/notes.xm" 4 64 17 -13 0 127 -128
"$play" --info --json "$work/notes.xm" >"$work/notes.json"
python3 -c 'import json, sys
got = [s["relativeNote"] for i in json.load(open(sys.argv[1]))["instruments"] for s in i["samples"]]
assert got == [17, -13, 0, 95, -96], got' "$work/notes.json"
text=$("$play" --info "$work/notes.xm" | grep -o "relative note [-+0-9]*" | tr '\n' ' ')
[[ $text == "relative note +17 relative note -13 relative note +0 relative note +95 relative note -96 " ]] ||
  { echo "text report: $text"; exit 1; }
if [[ -f "$ZV_BUILD_DIR/zwipo.xm" ]]; then
  "$play" --info --json "$ZV_BUILD_DIR/zwipo.xm" >"$work/zwipo.json"
  json=$(python3 -c 'import json, sys
print(" ".join("%+d" % s["relativeNote"] for i in json.load(open(sys.argv[1]))["instruments"] for s in i["samples"]))' \
    "$work/zwipo.json")
  text=$("$play" --info "$ZV_BUILD_DIR/zwipo.xm" | grep -o "relative note [-+0-9]*" | cut -d' ' -f3 | tr '\n' ' ')
  [[ "$json " == "$text" ]] || { echo "zwipo.xm: JSON '$json', text '$text'"; exit 1; }
fi

# Six samples of 200,000 bytes: five fill the card's 1 MB, the sixth finds no
# room. The load succeeds; the JSON gives that sample no address and stderr
# says how many there are.
write_xm "$work/full.xm" 4 200000 0 0 0 0 0 0
"$play" --info --json "$work/full.xm" >"$work/full.json" 2>"$work/full.err"
python3 -c 'import json, sys
song = json.load(open(sys.argv[1]))
got = [s["cardAddress"] for i in song["instruments"] for s in i["samples"]]
assert song["status"] == 0 and got == [0, 200032, 400064, 600096, 800128, None], (song["status"], got)' "$work/full.json"
grep -q "1 sample found no room" "$work/full.err" || { echo "full.xm: $(cat "$work/full.err")"; exit 1; }
"$play" --info --json "$work/notes.xm" 2>"$work/notes.err" >/dev/null
[[ ! -s "$work/notes.err" ]] || { echo "notes.xm: $(cat "$work/notes.err")"; exit 1; }

# An XM of no channels is refused as a format the player cannot play, and
# the message says why.
write_xm "$work/silent.xm" 0 4096 0
rc=0
"$play" --info --json "$work/silent.xm" >"$work/silent.json" 2>"$work/silent.err" || rc=$?
[[ $rc -eq 1 ]] || { echo "silent.xm: exit code $rc, not 1"; exit 1; }
python3 -c 'import json, sys; e = json.load(open(sys.argv[1])); assert e["status"] == 4 and "1 to 32 channels" in e["error"], e' \
  "$work/silent.json"
grep -q "an XM module this player cannot play" "$work/silent.err" || { echo "silent.xm: $(cat "$work/silent.err")"; exit 1; }

# The user's card setting reaches the program as written, even after a host
# environment larger than DOS's 32 KB or holding a tab: one that names no
# port is reported, not replaced by the default.
big=()
for i in $(seq 40); do big+=("V$i=$(printf '%01000d' 0)"); done
for setting in 2X0,1,1,5,7 $'2\t0,1,1,5,7' $'2\xe90,1,1,5,7'; do
  for env in "" "${big[*]}"; do
    # shellcheck disable=SC2086
    env -i $env ULTRASND="$setting" "$play" --info "$work/notes.xm" >/dev/null 2>"$work/env.err"
    grep -q "ULTRASND names no card" "$work/env.err" ||
      { echo "ULTRASND=$setting after ${#env} bytes: $(cat "$work/env.err")"; exit 1; }
  done
done
env -i "${big[@]}" ULTRASND=240,1,1,5,7 "$play" --info "$work/notes.xm" >/dev/null 2>"$work/env.err"
[[ ! -s "$work/env.err" ]] || { echo "ULTRASND=240 after a large environment: $(cat "$work/env.err")"; exit 1; }
