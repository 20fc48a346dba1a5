#!/usr/bin/env bash
# gf1play --subsong and --seek: --info lists the songs of one order list,
# --subsong plays one or each in turn; --seek starts the trace at the row
# playing at that time and the render at that frame of the whole render,
# byte for byte, resampled or not.
set -euo pipefail
play="$ZV_BUILD_DIR/gf1play"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
modules="$(dirname "${BASH_SOURCE[0]}")/gf1play_modules.py"
python3 "$modules" "$work" >/dev/null
two="$work/two_songs.xm"

# The list: a jump back ends the first song, a speed-0 stop the second.
"$play" --info "$two" >"$work/info.txt"
grep -qx "Subsongs:     2" "$work/info.txt"
grep -qx "  1: from order 0, 0:03.001" "$work/info.txt"
grep -qx "  2: from order 2, 0:02.521" "$work/info.txt"
"$play" --info --json "$two" | python3 -c '
import json, sys
songs = json.load(sys.stdin)["subsongs"]
assert [(s["firstOrder"], s["ended"]) for s in songs] == [(0, True), (2, True)], songs
assert [round(s["seconds"], 3) for s in songs] == [3.001, 2.521], songs'
# A song that never ends is cut at the cap, and says so.
"$play" --info --seconds 2 "$work/plain.xm" | grep -qx "  1: from order 0, 0:02.000 (cut at the --seconds cap)"

# options | rows | seconds from the first row to the end
cases=(
  "--subsong 1|0:0-15 1:0-7|2.88"
  "--subsong 2|2:0-15 3:0-3|2.40"
  "--subsong 2 --loops 3|2:0-15 3:0-3|2.40"
)
for c in "${cases[@]}"; do
  IFS='|' read -r args rows seconds <<<"$c"
  read -r -a words <<<"$args"
  "$play" --trace "${words[@]}" "$two" >"$work/trace.csv"
  python3 "$modules" check "$work/trace.csv" "$rows" "$seconds" || { echo "case: $c"; exit 1; }
done
# Each in turn: the songs' traces one after the other, each with its end.
"$play" --trace --subsong all "$two" >"$work/all.csv"
python3 - "$work/all.csv" "$work" <<'PY'
import sys
lines = open(sys.argv[1]).read().splitlines()
ends = [i for i, l in enumerate(lines) if l.startswith("end,")]
assert len(ends) == 2 and ends[-1] == len(lines) - 1, ends
for k, part in enumerate([lines[:ends[0] + 1], lines[:1] + lines[ends[0] + 1:]]):
    open(f"{sys.argv[2]}/part{k}.csv", "w").write("\n".join(part) + "\n")
PY
python3 "$modules" check "$work/part0.csv" "0:0-15 1:0-7" 2.88
python3 "$modules" check "$work/part1.csv" "2:0-15 3:0-3" 2.40
"$play" --render "$work/all.wav" --subsong all "$two"
"$play" --render "$work/one.wav" --subsong 1 "$two"
(( $(stat -c %s "$work/all.wav") > $(stat -c %s "$work/one.wav") ))

# Refused: a song the list does not hold, a word that is no song, a song
# with --start-order, --seek with each song in turn.
refused=(
  "--subsong 3 $two|the order list holds 2 songs"
  "--subsong 0 $two|--subsong: must be all or a whole number from 1 to 256"
  "--subsong two $two|--subsong: must be all or a whole number from 1 to 256"
  "--subsong 1 --start-order 1 $two|excludes"
  "--subsong all --seek 1 $two|--seek goes with one song"
  "--seek -1 $two|is not from 0 to 86400"
)
for c in "${refused[@]}"; do
  IFS='|' read -r args message <<<"$c"
  read -r -a words <<<"$args"
  code=0
  "$play" --trace "${words[@]}" >/dev/null 2>"$work/err" || code=$?
  [[ $code == 2 ]] && grep -qF -- "$message" "$work/err" || { echo "case: $c (exit $code)"; cat "$work/err"; exit 1; }
done

# --seek 30: the trace from the row playing at 30 s, the sound from 30 s on,
# against the whole run's. 20 channels: the render is resampled (at 44100
# and 48000 Hz) or at the card's own rate.
long="$work/long_20.xm"
"$play" --trace "$long" >"$work/whole.csv"
"$play" --trace --seek 30 "$long" >"$work/seek.csv"
python3 - "$work/whole.csv" "$work/seek.csv" <<'PY'
import sys
whole = open(sys.argv[1]).read().splitlines()
seek = open(sys.argv[2]).read().splitlines()
# The first row comes 6 ticks after the start; rows of 0.12 s land on 30 s
# itself, so the test allows for its estimate of the start.
start = float(whole[1].split(",")[0]) - 0.12
at = whole.index(seek[1])
assert seek == whole[:1] + whole[at:], (seek[:3], whole[at:at + 2])
first, second = (float(l.split(",")[0]) - start for l in seek[1:3])
assert first <= 30.001 and second > 29.999, (first, second)
PY
for rate in 44100 48000 native; do
  "$play" --render "$work/whole.wav" --rate "$rate" "$long"
  "$play" --render "$work/seek.wav" --rate "$rate" --seek 30 "$long"
  python3 - "$work/whole.wav" "$work/seek.wav" "$rate" <<'PY'
import struct, sys
whole, seek = (open(p, "rb").read() for p in sys.argv[1:3])
rate = struct.unpack("<I", whole[24:28])[0]
assert seek[8:40] == whole[8:40], sys.argv[3]  # the format; the sizes differ
cut = 44 + 4 * 30 * rate
assert len(seek) - 44 == len(whole) - cut and seek[44:] == whole[cut:], f"{sys.argv[3]}: {rate} Hz"
PY
done
# A seek past the song's end leaves nothing to play, and says so.
"$play" --trace --seek 50 "$long" >"$work/past.csv" 2>"$work/err"
[[ $(wc -l <"$work/past.csv") == 2 ]]
grep -q "past the song's end" "$work/err"
