#!/usr/bin/env bash
# The window front end under a virtual X server: a run that ends by itself and
# a run whose window is closed both end with their exit code.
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
exit "$status"
