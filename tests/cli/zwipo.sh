#!/usr/bin/env bash
# The demo's music module as other players see it: an XM 1.04 file with
# 8 channels, at least 6 instruments and at least a minute of music before
# it loops.
set -euo pipefail
xm=${ZV_BUILD_DIR:-.}/zwipo.xm
fail() { echo "zwipo.sh: $*" >&2; exit 1; }

[ -s "$xm" ] || fail "$xm missing"
[ "$(head -c 17 "$xm")" = "Extended Module: " ] || fail "no XM signature"
word() { od -An -tu2 -j "$1" -N2 "$xm" | tr -d ' '; }
[ "$(word 58)" = 260 ] || fail "version $(word 58), not 0104h"
[ "$(word 68)" = 8 ] || fail "$(word 68) channels, not 8"
[ "$(word 72)" -ge 6 ] || fail "only $(word 72) instruments"
size=$(stat -c %s "$xm")
[ "$size" -le 307200 ] || fail "file of $size bytes, above 300 KB"

# "Duration...: MM:SS.mmm"; the song must play a minute or more before it loops.
if command -v openmpt123 >/dev/null; then
  d=$(openmpt123 --info "$xm" 2>/dev/null | awk -F'[: ]+' '/^Duration/ { print $2 * 60 + $3 }')
  [ -n "$d" ] || fail "openmpt123 reports no duration"
  awk -v d="$d" 'BEGIN { exit !(d >= 60) }' || fail "openmpt123: $d s"
  echo "openmpt123: $d s"
fi
# "Duration     : 1min26s"
if command -v xmp >/dev/null; then
  line=$(xmp --load-only "$xm" 2>&1 | grep '^Duration' || true)
  [ -n "$line" ] || fail "xmp does not load the file"
  minutes=$(echo "$line" | sed -n 's/.*: *\([0-9]*\)min.*/\1/p')
  [ "${minutes:-0}" -ge 1 ] || fail "xmp: $line"
  echo "xmp: $line"
fi
