#!/usr/bin/env bash
# gf1play does not link SDL2: a render, a trace or --help never loads it, and
# live play loads its audio when it opens the sound device. A library by
# SDL2's name that cannot be loaded, or that is not SDL2, is said once at
# live play's start, as a missing sound device is (exit code 1).
set -uo pipefail
play="$ZV_BUILD_DIR/gf1play"
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$(dirname "${BASH_SOURCE[0]}")/gf1play_modules.py" "$work" >/dev/null || { echo "no modules"; exit 1; }
module="$work/plain.xm"

# Nothing of SDL2 among the libraries the program needs, directly or through
# another library.
if command -v ldd >/dev/null; then
  needed=$(ldd "$play") || { echo "ldd failed on gf1play"; exit 1; }
else
  needed=$(readelf -d "$play") || { echo "readelf failed on gf1play"; exit 1; }
fi
if grep -i sdl <<<"$needed"; then
  echo "gf1play links SDL2"
  exit 1
fi

# Stand-ins found first on the library path: a file that is no library, and
# a library that is not SDL2 (one that gf1play loads anyway).
other=$(ldd "$play" 2>/dev/null | awk '/libz\.so|libpng/ { print $3; exit }')
mkdir "$work/junk" "$work/other"
echo "not a library" >"$work/junk/libSDL2-2.0.so.0"
stand_ins=("junk|file too short")
if [[ -n $other && -f $other ]]; then
  cp "$other" "$work/other/libSDL2-2.0.so.0"
  stand_ins+=("other|undefined symbol: SDL_")
fi

for case in "${stand_ins[@]}"; do
  dir=${case%%|*} reason=${case#*|}
  path="$work/$dir"
  # The render, the trace and the help run as they do without the stand-in.
  LD_LIBRARY_PATH=$path "$play" --help >/dev/null || { echo "$dir: --help failed"; exit 1; }
  LD_LIBRARY_PATH=$path "$play" --render "$work/$dir.wav" "$module" 2>"$work/err" ||
    { echo "$dir: --render failed:"; cat "$work/err"; exit 1; }
  LD_LIBRARY_PATH=$path "$play" --trace "$module" >/dev/null 2>"$work/err" ||
    { echo "$dir: --trace failed:"; cat "$work/err"; exit 1; }
  # Live play of the song and of one sample: one message, exit code 1.
  for mode in song sample; do
    args=("$module")
    [[ $mode == sample ]] && args=(--play-sample 1 "$module")
    LD_LIBRARY_PATH=$path "$play" "${args[@]}" </dev/null >/dev/null 2>"$work/err"
    rc=$?
    if [[ $rc != 1 || $(grep -c "^gf1play: cannot load SDL2 for sound: .*$reason" "$work/err") != 1 ]]; then
      echo "$dir, live play of the $mode: exit code $rc, not 1 with the loader's reason ($reason) once:"
      cat "$work/err"
      exit 1
    fi
  done
done

# The real library loads: live play into SDL's disk driver gives sound.
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/device.raw" "$play" --seconds 1 "$module" </dev/null >/dev/null 2>"$work/err" ||
  { echo "live play into the disk driver failed:"; cat "$work/err"; exit 1; }
python3 - "$work/device.raw" <<'PY' || exit 1
import array, sys
samples = array.array("h", open(sys.argv[1], "rb").read())
if not samples or max(map(abs, samples)) < 500:
    sys.exit(f"the disk driver took no sound ({len(samples)} samples)")
PY
echo "gf1play needs no SDL2 to start, and loads it to play"
