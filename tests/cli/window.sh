#!/usr/bin/env bash
# The window front end under a virtual X server: a run that ends by itself and
# a run whose window is closed both end with their exit code.
set -euo pipefail
if ! command -v xvfb-run >/dev/null; then
  echo "xvfb-run is not installed: nothing to check"
  exit 0
fi
unset WAYLAND_DISPLAY
xvfb-run -a "$ZV_BUILD_DIR/tests/zv_tests" --gtest_filter='Window.*' --gtest_fail_if_no_test_selected 2>&1 | tee "${TMPDIR:-/tmp}/zv-window-$$.log"
status=${PIPESTATUS[0]}
if grep -q 'SKIPPED' "${TMPDIR:-/tmp}/zv-window-$$.log"; then
  echo "the window tests were skipped under Xvfb"
  status=1
fi
rm -f "${TMPDIR:-/tmp}/zv-window-$$.log"
exit "$status"
