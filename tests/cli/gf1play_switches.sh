#!/usr/bin/env bash
# gf1play's switches for the player: --start-order, --speed-zero-ends,
# --speed-only-f and --pan-effects change the rows and the sound as the
# player's settings say; bad values are exit code 2.
set -euo pipefail
play="$ZV_BUILD_DIR/gf1play"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
modules="$(dirname "${BASH_SOURCE[0]}")/gf1play_modules.py"
python3 "$modules" "$work" >/dev/null

# The rows that --start-order and --speed-zero-ends give are in the table of
# gf1play_trace.sh.

# F40 is BPM 64, or speed 64 when the load takes every F as a speed.
"$play" --trace "$work/f40.xm" | sed -n 2p | grep -q ",6,64$" || { echo "F40: not BPM 64"; exit 1; }
"$play" --trace --seconds 3 --speed-only-f "$work/f40.xm" 2>/dev/null | sed -n 2p | grep -q ",64,125$" ||
  { echo "--speed-only-f: F40 is not speed 64"; exit 1; }

# 800 pans the one channel full left; with the pan effects off it stays in
# the middle.
balance() {  # WAV: right's peak over left's
  python3 - "$1" <<'PY'
import sys, wave, array
with wave.open(sys.argv[1]) as w:
    s = array.array("h", w.readframes(w.getnframes()))
print(max(map(abs, s[1::2])) / max(1, max(map(abs, s[0::2]))))
PY
}
"$play" --render "$work/left.wav" "$work/pan_left.xm"
"$play" --render "$work/middle.wav" --pan-effects off "$work/pan_left.xm"
python3 -c 'import sys; l, m = map(float, sys.argv[1:]); assert l < 0.2 and m > 0.5, (l, m)' \
  "$(balance "$work/left.wav")" "$(balance "$work/middle.wav")" || { echo "--pan-effects: no change"; exit 1; }

# option and value | what the message names
bad=(
  "--start-order 256|--start-order"
  "--start-order -1|--start-order"
  "--start-order 3|the song has 3 orders"
  "--speed-zero-ends maybe|--speed-zero-ends"
  "--pan-effects 1|--pan-effects"
)
for c in "${bad[@]}"; do
  args=${c%%|*} names=${c##*|}
  rc=0
  # shellcheck disable=SC2086
  "$play" --trace $args "$work/three_orders.xm" >/dev/null 2>"$work/err" || rc=$?
  [[ $rc -eq 2 ]] || { echo "'$args': exit code $rc, not 2"; exit 1; }
  grep -q -- "$names" "$work/err" || { echo "'$args': the message does not name $names: $(cat "$work/err")"; exit 1; }
done
