#!/usr/bin/env bash
# The library's examples: render_wav writes the WAV file gf1play --render
# writes for the same module and rate, byte for byte; a module it cannot load
# is named with the cause and leaves no file; sdl_play plays a module through
# SDL's audio (the dummy driver) and stops when asked.
set -euo pipefail
examples="$ZV_BUILD_DIR/examples"
play="$ZV_BUILD_DIR/gf1play"
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

module="$ZV_BUILD_DIR/zwipo.xm"
for rate in 44100 native 22050; do
  "$examples/example_render_wav" "$module" "$work/example.wav" "$rate"
  if [[ $rate == 22050 ]]; then
    # gf1play's --rate takes 44100, 48000 and native alone.
    python3 - "$work/example.wav" <<'PY'
import sys, wave
with wave.open(sys.argv[1]) as w:
    assert (w.getnchannels(), w.getsampwidth(), w.getframerate()) == (2, 2, 22050)
PY
    continue
  fi
  "$play" --render "$work/gf1play.wav" --rate "$rate" "$module" 2>/dev/null
  cmp "$work/example.wav" "$work/gf1play.wav" || { echo "render_wav at $rate differs from gf1play --render"; exit 1; }
done

# A file that is no module: the message names it, nothing is written.
head -c 3000 /dev/zero >"$work/zeros.mod"
if "$examples/example_render_wav" "$work/zeros.mod" "$work/bad.wav" 2>"$work/err"; then
  echo "a file that is no module was rendered"; exit 1
fi
grep -q "zeros.mod: not a recognised module format" "$work/err" || { cat "$work/err"; exit 1; }
if ls "$work"/bad.wav* 2>/dev/null; then echo "a failed render left a file"; exit 1; fi
# The module itself is never the output.
cp "$module" "$work/song.xm"
if "$examples/example_render_wav" "$work/song.xm" "$work/song.xm" 2>/dev/null; then echo "the module was overwritten"; exit 1; fi
cmp -s "$module" "$work/song.xm" || { echo "the module changed"; exit 1; }

if [[ -x $examples/example_sdl_play ]]; then
  SDL_AUDIODRIVER=dummy timeout 30 "$examples/example_sdl_play" "$module" 1 >"$work/sdl.out"
  grep -q "^order 0 pattern 0 row" "$work/sdl.out" || { echo "sdl_play showed no position"; cat "$work/sdl.out"; exit 1; }
fi
