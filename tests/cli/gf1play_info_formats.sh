#!/usr/bin/env bash
# gf1play --info covers MOD and S3M as it covers XM: the JSON holds the
# format, the channels and instruments the file's header names, and samples
# that fit their instruments; the text report names the format. Without any
# of the Debian modules the check skips (exit code 77).
set -euo pipefail
play="$ZV_BUILD_DIR/gf1play"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mods=(/usr/share/games/tecnoballz/musics/area1-game.mod /usr/share/games/tecnoballz/musics/tecnoballz.mod)
s3ms=(/usr/share/pachi/music/*.s3m)
checked=0

check() {  # FORMAT-CODE FORMAT-NAME FILE
  local code=$1 name=$2 file=$3
  "$play" --info --json "$file" >"$work/out.json"
  python3 - "$work/out.json" "$file" "$code" <<'PY'
import json, struct, sys
song, path, code = json.load(open(sys.argv[1])), sys.argv[2], int(sys.argv[3])
data = open(path, "rb").read()
if code == 1:   # MOD: M.K. is 4 channels, always 31 instruments
    channels, instruments, orders = 4, 31, data[950]
else:           # S3M: order, instrument counts at 20h; enabled channels below 16 at 40h
    orders, instruments = struct.unpack_from("<HH", data, 0x20)
    channels = sum(1 for b in data[0x40:0x60] if b < 16)
found = (song["formatCode"], song["fileChannelCount"], song["instrumentCount"])
assert found == (code, channels, instruments), f"{path}: {found}, not {(code, channels, instruments)}"
assert song["status"] == 0 and 1 <= song["songLength"] <= min(orders, 256), f"{path}: {song['songLength']}"
assert len(song["instruments"]) == instruments, path
samples = [s for i in song["instruments"] for s in i["samples"]]
assert samples and all(len(i["samples"]) <= 1 for i in song["instruments"]), path
for s in samples:
    assert s["sampleEnd"] <= s["sampleLength"] and s["relativeNote"] == 0, f"{path}: {s}"
    assert s["loopMode"] in (0, 1) and s["sampleWidth"] in (0, 1, 2), f"{path}: {s}"
PY
  # Through a file: grep -q leaves a pipe at its first match, and a report
  # longer than one buffer would then end with a broken pipe.
  "$play" --info "$file" >"$work/out.txt"
  grep -q "^Format: *$name$" "$work/out.txt" || { echo "$file: the text does not say $name"; exit 1; }
}

# A module file that is not installed is skipped; one that is must load.
for m in "${mods[@]}"; do
  if [[ -f "$m" ]]; then check 1 MOD "$m"; checked=1; fi
done
for m in "${s3ms[@]}"; do
  if [[ -f "$m" ]]; then check 2 S3M "$m"; checked=1; fi
done
((checked)) || exit 77
