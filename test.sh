#!/usr/bin/env bash
# Sets up and builds the project, then runs the whole test suite: in the
# optimised build, then under AddressSanitizer and UndefinedBehaviorSanitizer
# (the asan preset), then the page in headless Chromium (the web preset).
# ZV_TEST_PRESETS chooses other presets ("default" alone for a quick run);
# further arguments go to ctest.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$here"
for preset in ${ZV_TEST_PRESETS:-default asan web}; do
  echo "test: preset $preset" >&2
  "$here/scripts/setup.sh" "$preset"
  ctest --preset "$preset" "$@"
done
