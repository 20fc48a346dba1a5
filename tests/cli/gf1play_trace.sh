#!/usr/bin/env bash
# gf1play --trace: a CSV line per row tick at rising machine times, then the
# song's end; the wrap, a jump back, a speed-0 stop and pattern loops that
# come round to the same flow end a pass, --loops plays several, --seconds
# cuts the song short; rows last as long as the tempo says, with either timer.
set -euo pipefail
play="$ZV_BUILD_DIR/gf1play"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
modules="$(dirname "${BASH_SOURCE[0]}")/gf1play_modules.py"
python3 "$modules" "$work" >/dev/null

# module [options] | rows | seconds from the first row to the end
cases=(
  "plain|0:0-15 1:0-15|3.84"
  "plain --loops 3|0:0-15 1:0-15 0:0-15 1:0-15 0:0-15 1:0-15|11.52"
  "plain --timer pc|0:0-15 1:0-15|3.84"
  "tempo_3_150|0:0-15|0.80"
  "tempo_3_150 --timer pc|0:0-15|0.80"
  "three_orders --start-order 1|1:0-15 2:0-15|3.84"
  "three_orders --start-order 2|2:0-15|1.92"
  "speed_zero --speed-zero-ends on|0:0-3|0.48"
  "speed_zero --speed-zero-ends off|0:0-7|0.96"
  # The song's end where players find it (F03 first: the speed effect acts):
  # a jump back to a played row ends it, a speed-0 stop ends it for good
  # (--loops or not), while pattern loops and delays repeat rows without
  # ending it.
  "speed_effect|0:0-3|0.24"
  "jump_back|0:0-15 1:0-7|2.88"
  "jump_back --loops 2|0:0-15 1:0-7 0:0-15 1:0-7|5.76"
  "pattern_loop|0:0-1 3*0:2-4 0:5-7|1.68"
  "pattern_delay|0:0 3*0:1 0:2-3|0.72"
  "speed_zero|0:0-3|0.48"
  "speed_zero --loops 4|0:0-3|0.48"
  # Loops on two channels that start each other again for ever end where
  # the flow repeats, after rows 8..14 have come round once.
  "loops_across|0:0-1 0:0-3 0:0-1 0:0-4 0:2-3|1.80"
  "loops_across --loops 2|0:0-1 0:0-3 0:0-1 0:0-4 0:2-3 0:0-4 0:2-3|2.64"
  # More passes than the player's 8-bit count of them.
  "one_row --loops 300|300*0:0|2.9408"
  # A header BPM of 1 plays at one tick a second.
  "bpm_1|0:0-1|2.00"
)
for c in "${cases[@]}"; do
  IFS='|' read -r args rows seconds <<<"$c"
  read -r -a words <<<"$args"
  "$play" --trace "${words[@]:1}" "$work/${words[0]}.xm" >"$work/trace.csv"
  python3 "$modules" check "$work/trace.csv" "$rows" "$seconds" || { echo "case: $c"; exit 1; }
done

# Row lengths at BPM 125 speed 6: 0.12 s each (50 ticks a second), with each timer.
for timer in card pc; do
  "$play" --trace --timer "$timer" "$work/tempo_6_125.xm" >"$work/tempo.csv"
  python3 - "$work/tempo.csv" "$timer" <<'PY'
import sys
rows = [l.split(",") for l in open(sys.argv[1]).read().splitlines()[1:-1]]
assert len(rows) == 16 and all(r[4:] == ["6", "125"] for r in rows), rows[:2]
times = [float(r[0]) for r in rows]
lengths = [b - a for a, b in zip(times, times[1:])]
# A tick lands on an interrupt: 0.8 ms apart on the card's timer, 1 ms on the PC's.
assert all(abs(l - 0.12) < 0.0011 for l in lengths), f"{sys.argv[2]}: {lengths}"
assert abs((times[-1] - times[0]) / len(lengths) - 0.12) < 1e-4, sys.argv[2]
PY
done

# A cap cuts the song short: the trace ends at the cap, and says so.
"$play" --trace --seconds 1 "$work/plain.xm" >"$work/cut.csv" 2>"$work/err"
python3 "$modules" check "$work/cut.csv" "0:0-7"
grep -q "before the song's end" "$work/err"

# The Debian modules: a well-formed trace of their first minute.
for m in /usr/share/games/solarwolf/data/music/*.xm /usr/share/games/tecnoballz/musics/area1-game2.mod; do
  [[ -f "$m" ]] || continue
  "$play" --trace --seconds 60 "$m" >"$work/debian.csv" 2>/dev/null
  python3 "$modules" check "$work/debian.csv"
done
