#!/usr/bin/env bash
# gf1play --render: a 16-bit stereo WAV as long as the song (its trace's
# end), at the rate asked for, with sound in it; the same render twice is the
# same file, byte for byte.
set -euo pipefail
play="$ZV_BUILD_DIR/gf1play"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$(dirname "${BASH_SOURCE[0]}")/gf1play_modules.py" "$work" >/dev/null

# Checks a WAV: 16-bit stereo at RATE, SECONDS long (within 0.2 s), not silent.
check_wav() {  # WAV RATE SECONDS
  python3 - "$@" <<'PY'
import sys, wave, array
path, rate, seconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
with wave.open(path) as w:
    assert (w.getnchannels(), w.getsampwidth(), w.getframerate()) == (2, 2, rate), \
        f"{path}: {w.getnchannels()} channels, {w.getsampwidth()} bytes, {w.getframerate()} Hz"
    frames = w.readframes(w.getnframes())
    length = w.getnframes() / rate
samples = array.array("h", frames)
assert abs(length - seconds) < 0.2, f"{path}: {length:.3f} s, not about {seconds:.3f}"
assert max(map(abs, samples)) > 500, f"{path}: silent"
PY
}

# The song's length by its trace: the end less the first row, which comes a
# row's ticks after the start.
song_seconds() {  # TRACE
  python3 -c '
import sys
lines = open(sys.argv[1]).read().splitlines()
first, end = float(lines[1].split(",")[0]), float(lines[-1].split(",")[1])
print(end - first)' "$1"
}

# module [options] | file rate
cases=(
  "plain|44100"
  "plain --rate 48000|48000"
  "plain --rate native|44100"
  "jump_back --timer pc|44100"
  "plain --loops 2|44100"
)
for c in "${cases[@]}"; do
  IFS='|' read -r args rate <<<"$c"
  set -- $args
  module=$1
  shift
  "$play" --trace "$@" "$work/$module.xm" >"$work/trace.csv"
  "$play" --render "$work/out.wav" "$@" "$work/$module.xm"
  check_wav "$work/out.wav" "$rate" "$(song_seconds "$work/trace.csv")" || { echo "case: $c"; exit 1; }
done

# Twice the same render, and a Debian module's first seconds.
arg=/usr/share/games/solarwolf/data/music/arg.xm
for m in "$work/plain.xm" "$arg"; do
  [[ -f "$m" ]] || continue
  "$play" --render "$work/a.wav" --seconds 5 "$m" 2>/dev/null
  "$play" --render "$work/b.wav" --seconds 5 "$m" 2>/dev/null
  cmp "$work/a.wav" "$work/b.wav" || { echo "$m: two renders differ"; exit 1; }
done
if [[ -f "$arg" ]]; then
  check_wav "$work/a.wav" 44100 5
fi

# A file that cannot be written: exit code 1 and the file named.
rc=0
"$play" --render "$work/no/such/dir/out.wav" "$work/plain.xm" 2>"$work/err" || rc=$?
[[ $rc -eq 1 ]] || { echo "unwritable WAV: exit code $rc, not 1"; exit 1; }
grep -q "no/such/dir/out.wav" "$work/err" || { echo "unwritable WAV: $(cat "$work/err")"; exit 1; }
