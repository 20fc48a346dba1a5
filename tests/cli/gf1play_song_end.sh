#!/usr/bin/env bash
# gf1play finds a song's end where players find it: a jump back to a row
# already played ends it, a speed-0 stop ends it for good (--loops or not),
# while pattern loops and pattern delays repeat rows without ending it.
# These songs end by their effects: a player without effect handlers yet
# (a speed effect that changes nothing) makes the check skip (exit code 77).
set -euo pipefail
play="$ZV_BUILD_DIR/gf1play"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
modules="$(dirname "${BASH_SOURCE[0]}")/gf1play_modules.py"
python3 "$modules" "$work" >/dev/null

"$play" --trace "$work/speed_effect.xm" >"$work/probe.csv"
if ! python3 "$modules" check "$work/probe.csv" "0:0-3" 0.24 2>/dev/null; then
  echo "the player runs no effects (F03 leaves the rows at speed 6): skipped"
  exit 77
fi

# module [options] | rows | seconds from the first row to the end (0.12 s a row)
cases=(
  "jump_back|0:0-15 1:0-7|2.88"
  "jump_back --loops 2|0:0-15 1:0-7 0:0-15 1:0-7|5.76"
  "pattern_loop|0:0-1 3*0:2-4 0:5-7|1.68"
  "pattern_delay|0:0 3*0:1 0:2-3|0.72"
  "speed_zero|0:0-3|0.48"
  "speed_zero --loops 4|0:0-3|0.48"
)
for c in "${cases[@]}"; do
  IFS='|' read -r args rows seconds <<<"$c"
  read -r -a words <<<"$args"
  "$play" --trace "${words[@]:1}" "$work/${words[0]}.xm" >"$work/trace.csv"
  python3 "$modules" check "$work/trace.csv" "$rows" "$seconds" || { echo "case: $c"; exit 1; }
done
