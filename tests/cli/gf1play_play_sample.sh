#!/usr/bin/env bash
# gf1play --play-sample: one sample at one note on a voice of its own. A
# 32-step sine whose C-4 rate is 8363 Hz sounds at 8363 / 32 Hz at C-4 and
# an octave up at C-5; a sample without a loop plays to its end (8363 bytes:
# one second at C-4), a looping one for --seconds or 2 s. Indexes the module
# does not hold, and bad notes, are exit code 2.
set -euo pipefail
play="$ZV_BUILD_DIR/gf1play"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$(dirname "${BASH_SOURCE[0]}")/gf1play_modules.py" "$work" >/dev/null

# The pitch by zero crossings of the left channel while it sounds, and the
# length of the file.
measure() {  # WAV
  python3 - "$1" <<'PY'
import sys, wave, array
with wave.open(sys.argv[1]) as w:
    rate, frames = w.getframerate(), w.getnframes()
    left = array.array("h", w.readframes(frames))[0::2]
loud = [i for i, v in enumerate(left) if abs(v) > 200]
assert loud, f"{sys.argv[1]}: silent"
part = left[loud[0]:loud[-1] + 1]
ups = sum(1 for a, b in zip(part, part[1:]) if a < 0 <= b)
print(ups * rate / len(part), frames / rate)
PY
}

# sample and note options | frequency in Hz | seconds long
cases=(
  "sine.xm 1 --note C-4|261.3|2"
  "sine.xm 1:1 --note C-5|522.7|2"
  "sine.xm 1 --note A-3|219.8|2"
  "sine.xm 1 --note C-4 --seconds 0.5|261.3|0.5"
  "sine_once.xm 1 --note C-4|261.3|1"
  "sine_once.xm 1 --note C-5 --seconds 5|522.7|0.5"
)
for c in "${cases[@]}"; do
  IFS='|' read -r args hz seconds <<<"$c"
  read -r -a words <<<"$args"
  "$play" --render "$work/out.wav" --play-sample "${words[@]:1}" "$work/${words[0]}"
  read -r got length < <(measure "$work/out.wav")
  python3 -c '
import sys
got, hz, length, seconds = map(float, sys.argv[1:5])
assert abs(got / hz - 1) < 0.01, f"{got:.1f} Hz, not {hz}"
assert abs(length - seconds) < 0.05, f"{length:.3f} s, not {seconds}"' "$got" "$hz" "$length" "$seconds" ||
    { echo "case: $c"; exit 1; }
done

# The Amiga's period limits hold a high note down; a middle one is untouched.
"$play" --render "$work/high.wav" --play-sample 1 --note C-7 "$work/sine.xm"
"$play" --render "$work/amiga.wav" --play-sample 1 --note C-7 --amiga-limits "$work/sine.xm"
read -r high _ < <(measure "$work/high.wav")
read -r amiga _ < <(measure "$work/amiga.wav")
python3 -c 'import sys; h, a = map(float, sys.argv[1:]); assert a < 0.9 * h, (h, a)' "$high" "$amiga" ||
  { echo "--amiga-limits: C-7 at $amiga Hz, $high Hz without"; exit 1; }

# Refused: option and value | what the message names
bad=(
  "--play-sample 0|--play-sample"
  "--play-sample 1:0|--play-sample"
  "--play-sample x|--play-sample"
  "--play-sample 1: |--play-sample"
  "--play-sample 2|instruments are 1 to 1"
  "--play-sample 1:2|samples are 1 to 1"
  "--play-sample 1 --note H-4|--note"
  "--play-sample 1 --note E#4|--note"
  "--play-sample 1 --note C-10|--note"
  "--note C-4|--play-sample"
  "--play-sample 1 --trace|--trace"
  "--play-sample 1 --info|--info"
  "--play-sample 1 --script 1:pause|--script"
)
for c in "${bad[@]}"; do
  args=${c%%|*} names=${c##*|}
  rc=0
  # shellcheck disable=SC2086
  "$play" --render "$work/bad.wav" $args "$work/sine.xm" >/dev/null 2>"$work/err" || rc=$?
  [[ $rc -eq 2 ]] || { echo "'$args': exit code $rc, not 2"; exit 1; }
  grep -q -- "$names" "$work/err" || { echo "'$args': the message does not name $names: $(cat "$work/err")"; exit 1; }
done
grep -q "counted from 1" <<<"$("$play" --help)" || { echo "--help does not say how samples are counted"; exit 1; }
