#!/usr/bin/env bash
# The programs' help names each option's values once, in words of its own;
# a value that is no number says so; a write that fails names the system's
# reason.
set -euo pipefail
play="$ZV_BUILD_DIR/gf1play"
demo="$ZV_BUILD_DIR/zorvelpantik"
song="$ZV_BUILD_DIR/zwipo.xm"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

for exe in "$play" "$demo"; do
  help=$("$exe" --help)
  # CLI11's own annotations: ":{on,off}", ":INT in [1 - 16]", "Exactly 1 of ...".
  if grep -E ':\{|:(INT|FLOAT|UINT|NUMBER)|in \[|Exactly' <<<"$help"; then fail "$(basename "$exe"): help as above"; fi
done
grep -q -- '--dma on|off  ' <<<"$("$play" --help)" || fail "gf1play --dma: no plain on|off"
grep -q -- '--scale N .*N from 1 to 16' <<<"$("$demo" --help)" || fail "zorvelpantik --scale: the range is not named"

# option, value, program, expected message
cases=(
  "--scale|abc|$demo|\"abc\" is not a whole number"
  "--scale|17|$demo|17 is not from 1 to 16"
  "--loops|abc|$play|\"abc\" is not a whole number"
  "--loops|0|$play|0 is not from 1 to 1000"
  "--seconds|x1|$play|\"x1\" is not a number"
  "--seconds|0|$play|0 is not from 0.001 to 86400"
  "--separation|-129|$play|-129 is not from -128 to 127"
  "--start-order|1e3|$play|\"1e3\" is not a whole number"
)
for c in "${cases[@]}"; do
  IFS='|' read -r option value exe want <<<"$c"
  rc=0
  "$exe" "$option" "$value" "$song" >/dev/null 2>"$work/err" || rc=$?
  [[ $rc == 2 ]] || fail "$option $value: exit code $rc"
  grep -qF -- "$option: $want" "$work/err" || fail "$option $value: $(cat "$work/err")"
done

[[ -w /dev/full ]] || { echo "no /dev/full here: the write errors are not checked"; exit 0; }
reason="No space left on device"
expect_write_error() {  # what, command...
  local what=$1 rc=0
  shift
  "$@" >/dev/null 2>"$work/err" </dev/null || rc=$?
  [[ $rc == 1 ]] || fail "$what: exit code $rc"
  grep -q "$reason" "$work/err" || fail "$what: $(cat "$work/err")"
}
expect_write_error "gf1play --render" "$play" --render /dev/full --seconds 1 "$song"
expect_write_error "gf1play --register-log" "$play" --trace --seconds 1 --register-log /dev/full "$song"
expect_write_error "gf1play --info" sh -c '"$0" --info "$1" >/dev/full' "$play" "$song"
expect_write_error "zorvelpantik --wav" "$demo" --headless --dos-dir "$ZV_BUILD_DIR" --keys 1:esc,2:esc,3:esc --wav /dev/full
expect_write_error "zorvelpantik --dump-vga" "$demo" --headless --dos-dir "$ZV_BUILD_DIR" --keys 1:esc,2:esc,3:esc \
  --dump-vga /dev/full
echo ok
