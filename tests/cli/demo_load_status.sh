#!/usr/bin/env bash
# The demo's console: with the answer y the loader's status for "zwipo.xm"
# follows the question (0 loaded, 1 missing, 4 not a module, 6 cut short);
# with n only the question is shown.
set -euo pipefail
exe="$ZV_BUILD_DIR/zorvelpantik"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[[ -f "$ZV_BUILD_DIR/plitvek.qvf" ]] && cp "$ZV_BUILD_DIR/plitvek.qvf" "$work/"

expect() {  # answer, expected status line (empty: none)
  local want
  if [[ -n $2 ]]; then want=$(printf 'gus? (Yes/No??)\r\n%s\r\n' "$2"); else want=$(printf 'gus? (Yes/No??)\r\n'); fi
  local got
  got=$(printf '%s' "$1" | "$exe" --headless --dos-dir "$work" --dump-vga /dev/null)
  [[ "$got" == "$want" ]] || { echo "answer $1, status ${2:-none}: got"; printf '%s' "$got" | od -c; exit 1; }
}

expect y 1
cp "$ZV_BUILD_DIR/zwipo.xm" "$work/zwipo.xm"
expect y 0
expect Y 0
expect n ""
head -c 1083 "$ZV_BUILD_DIR/zwipo.xm" >"$work/zwipo.xm"
expect y 6
head -c 5000 /dev/zero | tr '\0' 'x' >"$work/zwipo.xm"
expect j 4
