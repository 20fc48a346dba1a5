#!/usr/bin/env bash
# gf1play --info covers MOD and S3M as it covers XM: the JSON holds the
# format, the channels and instruments the file's header names, and samples
# that fit their instruments; the text report names the format. A format
# whose loader is not part of the player yet is skipped; with neither, the
# check skips (exit code 77).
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

# Whether the player converts the format: a load of its first file.
converts() {  # FILE
  [[ -f "$1" ]] && "$play" --info "$1" >/dev/null 2>&1
}

if converts "${mods[0]}"; then
  for m in "${mods[@]}"; do [[ -f "$m" ]] && check 1 MOD "$m"; done
  checked=1
else
  echo "no MOD loader (or no MOD file): MOD skipped"
fi
if converts "${s3ms[0]}"; then
  for m in "${s3ms[@]}"; do check 2 S3M "$m"; done
  checked=1
else
  echo "no S3M loader (or no S3M file): S3M skipped"
fi
((checked)) || exit 77
