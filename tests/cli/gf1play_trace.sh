#!/usr/bin/env bash
# gf1play --trace: a CSV line per row tick at rising machine times, then the
# song's end, found where players find it (the wrap, a jump back to a played
# row, a speed-0 stop; pattern loops and delays repeat rows without ending
# it); rows last as long as the tempo says, with either timer.
set -euo pipefail
play="$ZV_BUILD_DIR/gf1play"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$(dirname "${BASH_SOURCE[0]}")/gf1play_modules.py" "$work" >/dev/null

# Checks one trace: the header, rising times, the end line last and after
# every row, and when given, the rows as order:row (N*order:first-last
# repeats a range) and the end's distance from the first row in seconds.
check() {  # TRACE [ROWS [SECONDS]]
  python3 - "$@" <<'PY'
import sys
lines = open(sys.argv[1]).read().splitlines()
name = sys.argv[1]
assert lines and lines[0] == "time_s,order,pattern,row,speed,bpm", f"{name}: header {lines[:1]}"
assert lines[-1].startswith("end,"), f"{name}: no end line: {lines[-1:]}"
end = float(lines[-1].split(",")[1])
rows = [l.split(",") for l in lines[1:-1]]
assert rows, f"{name}: no rows"
assert all(len(r) == 6 and r[1:] and all(f.isdigit() for f in r[1:]) for r in rows), f"{name}: {rows[:3]}"
times = [float(r[0]) for r in rows]
assert all(b > a for a, b in zip(times, times[1:])), f"{name}: times do not rise"
assert end > times[-1], f"{name}: end {end} not after the last row {times[-1]}"
if len(sys.argv) > 2:
    want = []
    for part in sys.argv[2].split():
        count, _, span = part.rpartition("*")
        order, rows_ = span.split(":")
        first, _, last = rows_.partition("-")
        want += [(int(order), r) for r in range(int(first), int(last or first) + 1)] * int(count or 1)
    got = [(int(r[1]), int(r[3])) for r in rows]
    assert got == want, f"{name}: rows {got}\n want {want}"
if len(sys.argv) > 3:
    length = end - times[0]
    assert abs(length - float(sys.argv[3])) < 0.003, f"{name}: song of {length:.4f} s, not {sys.argv[3]}"
PY
}

# module [options] | rows | seconds from the first row to the end (at 0.12 s a row)
cases=(
  "plain|0:0-15 1:0-15|3.84"
  "plain --loops 3|0:0-15 1:0-15 0:0-15 1:0-15 0:0-15 1:0-15|11.52"
  "jump_back|0:0-15 1:0-7|2.88"
  "pattern_loop|0:0-1 3*0:2-4 0:5-7|1.68"
  "pattern_delay|0:0 3*0:1 0:2-3|0.72"
  "speed_zero|0:0-3|0.48"
  "speed_zero --loops 4|0:0-3|0.48"
  "plain --timer pc|0:0-15 1:0-15|3.84"
  "tempo_3_150|0:0-15|0.80"
  "tempo_3_150 --timer pc|0:0-15|0.80"
)
for c in "${cases[@]}"; do
  IFS='|' read -r args rows seconds <<<"$c"
  set -- $args
  module=$1
  shift
  "$play" --trace "$@" "$work/$module.xm" >"$work/trace.csv"
  check "$work/trace.csv" "$rows" "$seconds" || { echo "case: $c"; exit 1; }
done

# Row lengths at BPM 125 speed 6: 0.12 s each (50 ticks a second), with each timer.
for timer in card pc; do
  "$play" --trace --timer "$timer" "$work/tempo_6_125.xm" >"$work/tempo.csv"
  python3 - "$work/tempo.csv" "$timer" <<'PY'
import sys
rows = [l.split(",") for l in open(sys.argv[1]).read().splitlines()[1:-1]]
assert all(r[4:] == ["6", "125"] for r in rows), rows[:2]
times = [float(r[0]) for r in rows]
lengths = [b - a for a, b in zip(times, times[1:])]
# A tick lands on an interrupt: 0.8 ms apart on the card's timer, 1 ms on the PC's.
assert all(abs(l - 0.12) < 0.0011 for l in lengths), f"{sys.argv[2]}: {lengths}"
assert abs((times[-1] - times[0]) / len(lengths) - 0.12) < 1e-4, sys.argv[2]
PY
done

# A cap cuts the song short: the trace ends at the cap.
"$play" --trace --seconds 1 "$work/plain.xm" >"$work/cut.csv" 2>"$work/err"
check "$work/cut.csv" "0:0-7"
grep -q "before the song's end" "$work/err"

# The Debian modules: a well-formed trace of their first minute.
for m in /usr/share/games/solarwolf/data/music/*.xm /usr/share/games/tecnoballz/musics/area1-game2.mod; do
  [[ -f "$m" ]] || continue
  "$play" --trace --seconds 60 "$m" >"$work/debian.csv" 2>/dev/null
  check "$work/debian.csv"
done
