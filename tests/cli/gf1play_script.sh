#!/usr/bin/env bash
# gf1play --script: the keys' commands at machine-clock times. A bad script
# is exit code 2 with a message that names it; pause stops the rows and the
# sound until the next pause; order, next and prev move the song; mute
# silences a channel; speed and bpm change the row lengths until tempo.
set -euo pipefail
play="$ZV_BUILD_DIR/gf1play"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
modules="$(dirname "${BASH_SOURCE[0]}")/gf1play_modules.py"
python3 "$modules" "$work" >/dev/null

# Refused scripts | what the message names
bad=(
  "1:jump|unknown command"
  "pause|TIME:COMMAND"
  "x:pause|the time"
  "-1:pause|the time"
  "nan:pause|the time"
  "inf:pause|the time"
  "0x10:pause|the time"
  "+1:pause|the time"
  "1e9:pause|the time"
  "1.5.2:pause|the time"
  "90000:pause|the time"
  "1:|an empty command"
  "1:pause,|TIME:COMMAND"
  "1:pause 3|takes no number"
  "1:order|order"
  "1:order x|order"
  "1:order 256|order"
  "1:mute 0|mute"
  "1:unmute 33|unmute"
  "1:volume 65|volume"
  "1:speed 0|speed"
  "1:bpm 256|bpm"
  "1:separation 128|separation"
  "1:pause,2:tempo 1|takes no number"
)
for c in "${bad[@]}"; do
  script=${c%%|*} names=${c##*|}
  rc=0
  "$play" --trace --script "$script" "$work/plain.xm" >"$work/out" 2>"$work/err" || rc=$?
  [[ $rc -eq 2 ]] || { echo "--script '$script': exit code $rc, not 2"; exit 1; }
  grep -q -- "--script" "$work/err" && grep -q -- "$names" "$work/err" ||
    { echo "--script '$script': the message does not name '$names': $(cat "$work/err")"; exit 1; }
  [[ ! -s "$work/out" ]] || { echo "--script '$script': wrote on stdout"; exit 1; }
done

# The commands' row traces. module | script | check: a Python expression
# over rows, (time, order, row, speed, bpm) each, span(A, B), the (order,
# row) of the rows after A seconds up to B, and end, the end line's time. A
# command lands between row ticks: the next row tick plays what it asks.
cases=(
  # Paused from 1 s to 2 s: no row in between, all 32 rows, a second longer.
  "plain|1:pause,2:pause|len(rows) == 32 and not span(1.0, 1.999) and abs(end - rows[0][0] - 4.84) < 0.01"
  # A jump to order 2 at 0.5 s: order 1 is never played, order 2 from row 0.
  "three_orders|0.5:order 2|{o for o, _ in span(0, 0.5)} == {0} and span(0.5, 99) == [(2, r) for r in range(16)]"
  # next and prev: order 1 from its row 0 after 0.5 s, order 0 again after 1 s.
  "three_orders|0.5:next,1:prev|{o for o, _ in span(0, 0.5)} == {0} and span(0.5, 1)[0] == (1, 0) and {o for o, _ in span(0.5, 1)} == {1} and span(1, 1.5)[0] == (0, 0)"
  # restart: the order again from its row 0; the song goes on to its end.
  "plain|1:restart|span(1, 99)[0] == (0, 0) and span(1, 99)[-1] == (1, 15) and len(rows) > 32"
  # An order past the song's end is ignored.
  "plain|0.5:order 9|len(rows) == 32"
  # Speed 3 from 0.5 s: rows of 0.06 s, the speed column says 3.
  "tempo_6_125|0.5:speed 3|all(s == 3 for t, _, _, s, _ in rows if t > 0.62) and abs(rows[-1][0] - rows[-2][0] - 0.06) < 0.002"
  # BPM 250 from 0.5 s: rows of 0.06 s.
  "tempo_6_125|0.5:bpm 250|all(b == 250 for t, *_, b in rows if t > 0.62) and abs(rows[-1][0] - rows[-2][0] - 0.06) < 0.002"
  # BPM 1 from 0.5 s: one tick a second, rows of 6 s, and the song goes on to its end.
  "tempo_6_125|0.5:bpm 1|len(rows) == 16 and all(b == 1 for t, *_, b in rows if t > 0.62) and abs(rows[-1][0] - rows[-2][0] - 6) < 0.002"
  # tempo: the song's own speed and BPM again after an override.
  "tempo_6_125|0.3:speed 2,0.3:bpm 200,0.6:tempo|any(s == 2 for _, _, _, s, _ in rows) and all((s, b) == (6, 125) for t, _, _, s, b in rows if t > 0.75) and abs(rows[-1][0] - rows[-2][0] - 0.12) < 0.002"
)
for c in "${cases[@]}"; do
  IFS='|' read -r module script check <<<"$c"
  "$play" --trace --script "$script" "$work/$module.xm" >"$work/trace.csv"
  python3 "$modules" check "$work/trace.csv"
  python3 - "$work/trace.csv" "$check" <<'PY' || { echo "case: $c"; exit 1; }
import sys
lines = open(sys.argv[1]).read().splitlines()
rows = [(float(t), int(o), int(r), int(s), int(b)) for t, o, _, r, s, b in (l.split(",") for l in lines[1:-1])]
end = float(lines[-1].split(",")[1])
def span(a, b):
    return [(o, r) for t, o, r, _, _ in rows if a < t <= b]
assert eval(sys.argv[2]), f"{sys.argv[2]}\n rows {rows[:40]}"
PY
done

# Renders: peak level of each channel pair in a span of seconds.
peak() {  # WAV FROM TO
  python3 - "$@" <<'PY'
import sys, wave, array
with wave.open(sys.argv[1]) as w:
    rate = w.getframerate()
    samples = array.array("h", w.readframes(w.getnframes()))
first, last = (int(float(s) * rate) * 2 for s in sys.argv[2:4])
print(max(map(abs, samples[first:last]), default=0))
PY
}
loud() { (($(peak "$@") > 500)); }
quiet() { (($(peak "$@") < 50)); }

# A pause at 1 s and again at 2 s: a second of silence between sound.
"$play" --render "$work/pause.wav" --script "1:pause,2:pause" "$work/plain.xm"
loud "$work/pause.wav" 0.3 0.95 && quiet "$work/pause.wav" 1.05 1.95 && loud "$work/pause.wav" 2.1 3.0 ||
  { echo "pause: no silence from 1 s to 2 s"; exit 1; }

# A muted channel is silent: the one-channel song muted from the start, and
# unmuted again at 1 s; volume 0 silences every channel.
"$play" --render "$work/open.wav" --seconds 2 "$work/one_channel.xm"
"$play" --render "$work/muted.wav" --seconds 2 --script "0:mute 1,1:unmute 1" "$work/one_channel.xm"
"$play" --render "$work/volume.wav" --seconds 2 --script "0:volume 0" "$work/one_channel.xm"
loud "$work/open.wav" 0.2 0.9 || { echo "mute: the open song is silent"; exit 1; }
quiet "$work/muted.wav" 0.2 0.9 || { echo "mute 1: the channel still sounds"; exit 1; }
loud "$work/muted.wav" 1.2 1.9 || { echo "unmute 1: the channel stays silent"; exit 1; }
quiet "$work/volume.wav" 0.2 1.9 || { echo "volume 0: the song still sounds"; exit 1; }
