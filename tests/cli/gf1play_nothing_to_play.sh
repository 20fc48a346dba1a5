#!/usr/bin/env bash
# A song with no channel the card can play (an S3M of FM channels, which the
# loader skips) ends at once: --trace gives no row and "end,0.000000",
# --render an empty WAV, live play returns; each says why once on stderr,
# with exit code 0. --info and its JSON count the channels skipped.
set -euo pipefail
play="$ZV_BUILD_DIR/gf1play"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Nine FM channels (settings 16..24), two disabled ones (80h, 81h), the rest
# unused; one AdLib instrument and a pattern with notes on two FM channels.
python3 - "$work/fm.s3m" <<'PY'
import struct, sys
settings = bytes(range(16, 25)) + bytes([0x80, 0x81]) + b"\xff" * 21
data = b"fm only".ljust(28, b"\0") + bytes([0x1A, 16, 0, 0])
data += struct.pack("<HHHHHH", 2, 1, 1, 0, 0x1320, 2) + b"SCRM"
data += bytes([64, 6, 125, 0xB0, 0, 0]) + bytes(10) + settings
data += bytes([0, 0xFF]) + struct.pack("<HH", 7, 12)  # orders, then the instrument at 70h, the pattern at C0h
data = data.ljust(0x70, b"\0")
data += (bytes([2]) + b"fm.ins".ljust(12, b"\0") + bytes(35) + b"organ".ljust(28, b"\0") + b"SCRI").ljust(0x50, b"\0")
rows = bytearray([0x20, 0x40, 1, 0x21, 0x44, 1])
rows += bytes(64)  # the 64 row ends
data += struct.pack("<H", len(rows) + 2) + rows
open(sys.argv[1], "wb").write(data)
PY
module="$work/fm.s3m"
reason="the module has no channel this card can play (the load skipped 9 FM channels, which the card cannot play; 2 channels the file marks disabled)"

said_once() {  # WHAT [only]: the reason once among gf1play's lines (and nothing else with "only")
  [[ $(grep -cxF "gf1play: $module: $reason" "$work/err") == 1 && $(grep -c '^gf1play' "$work/err") == 1 ]] ||
    { echo "$1: the reason is not said once: $(cat "$work/err")"; exit 1; }
  [[ ${2:-} != only || $(wc -l <"$work/err") == 1 ]] || { echo "$1: stderr: $(cat "$work/err")"; exit 1; }
}

"$play" --trace "$module" >"$work/trace.csv" 2>"$work/err" || { echo "--trace failed: $(cat "$work/err")"; exit 1; }
[[ $(cat "$work/trace.csv") == $'time_s,order,pattern,row,speed,bpm\nend,0.000000' ]] ||
  { echo "--trace: $(cat "$work/trace.csv")"; exit 1; }
said_once --trace only

"$play" --render "$work/out.wav" "$module" 2>"$work/err" || { echo "--render failed: $(cat "$work/err")"; exit 1; }
python3 -c 'import sys, wave
with wave.open(sys.argv[1]) as w:
    assert w.getnframes() == 0 and w.getnchannels() == 2, (w.getnframes(), w.getnchannels())' "$work/out.wav" ||
  { echo "--render: not an empty WAV"; exit 1; }
said_once --render only

# Live play ends by itself long before the default cap of 20 minutes.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
rc=0
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/device.raw" timeout 60 "$play" "$module" </dev/null >/dev/null 2>"$work/err" ||
  rc=$?
[[ $rc == 0 ]] || { echo "live play: exit code $rc: $(cat "$work/err")"; exit 1; }
# SDL's disk driver says on stderr that it writes to a file.
said_once "live play"

"$play" --info "$module" >"$work/info.txt" 2>"$work/err"
grep -qxF "Skipped:      9 FM channels, which the card cannot play; 2 channels the file marks disabled" "$work/info.txt" ||
  { echo "--info: $(cat "$work/info.txt")"; exit 1; }
[[ ! -s "$work/err" ]] || { echo "--info: stderr: $(cat "$work/err")"; exit 1; }
"$play" --info --json "$module" >"$work/info.json"
python3 -c 'import json, sys
song = json.load(open(sys.argv[1]))
assert song["skippedChannels"] == {"fm": 9, "disabled": 2}, song["skippedChannels"]
assert song["fileChannelCount"] == 0 and song["channelCount"] == 0, song' "$work/info.json" ||
  { echo "--info --json: $(head -c 400 "$work/info.json")"; exit 1; }
