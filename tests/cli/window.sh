#!/usr/bin/env bash
# The window front end under a virtual X server: a run that ends by itself and
# a run whose window is closed both end with their exit code, and the demo
# itself shows its first scene in the window and ends by itself.
set -uo pipefail
if ! command -v xvfb-run >/dev/null; then
  echo "xvfb-run is not installed: nothing to check"
  exit 0
fi
unset WAYLAND_DISPLAY
# In a sanitizer build: the system's X and D-Bus libraries keep some memory
# until the process ends, which is theirs to free, not a leak of ours.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
log=$(xvfb-run -a "$ZV_BUILD_DIR/tests/zv_tests" --gtest_filter='Window.*' 2>&1)
status=$?
echo "$log"
for name in TheProgramsExitCodeComesBackWhenItEnds ClosingTheWindowEndsTheRunWithCodeZero; do
  grep -q "^\[       OK \] Window.$name" <<<"$log" || { echo "Window.$name did not pass under Xvfb"; exit 1; }
done
[[ $status == 0 ]] || exit "$status"

# The demo in a window, its scenes cut short by scripted Escapes; a picture of
# the screen is taken during the first scene.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZV_EXE="$ZV_BUILD_DIR/zorvelpantik" ZV_WORK="$work"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  printf n | "$ZV_EXE" --dos-dir "$ZV_BUILD_DIR" --scale 2 --keys 200:esc,260:esc,320:esc >"$ZV_WORK/out" &
  pid=$!
  sleep 1.5
  ffmpeg -loglevel error -f x11grab -video_size 1024x768 -i "$DISPLAY" -frames:v 1 -f rawvideo -pix_fmt rgb24 \
    "$ZV_WORK/screen.rgb"
  wait $pid
  echo $? >"$ZV_WORK/rc"' || { echo "xvfb-run failed"; exit 1; }
rc=$(cat "$work/rc")
[[ $rc == 0 ]] || { echo "the demo in a window ended with exit code $rc"; exit 1; }
printf 'gus? (Yes/No??)\r\n' | cmp - "$work/out" || { echo "the demo's output is not the question line"; exit 1; }
# The raster bars fill the 640x480 picture in the middle of the screen with colour.
python3 - "$work/screen.rgb" <<'PY' || exit 1
import sys
screen = open(sys.argv[1], "rb").read()
assert len(screen) == 1024 * 768 * 3, len(screen)
lit = sum(1 for y in range(144, 624, 4) for x in range(192, 832, 4)
          if max(screen[(y * 1024 + x) * 3:(y * 1024 + x) * 3 + 3]) > 40)
print(f"{lit} sampled pixels lit"); assert lit > 160 * 120 // 3, f"only {lit} of {160 * 120} sampled pixels lit: the window shows no scene"
PY
echo ok
