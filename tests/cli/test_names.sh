#!/usr/bin/env bash
# Every parameterised case has a name of its own: a case listed by its index
# is listed in ctest by the bytes of its parameter, pointers among them.
set -euo pipefail
list=$("$ZV_BUILD_DIR/tests/zv_tests" --gtest_list_tests)
bad=$(grep -E '^  [^ #]*/[0-9]+( |$)' <<<"$list" || true)
[[ -z "$bad" ]] || { echo "cases without a name:"; echo "$bad"; exit 1; }
echo ok
