#!/usr/bin/env bash
# gf1play's options: bad values end the run with exit code 2 and a message
# that names the option, before anything is loaded; --help tells the modes
# and the default cap.
set -euo pipefail
play="$ZV_BUILD_DIR/gf1play"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
module=$(dirname "${BASH_SOURCE[0]}")/gf1play_modules.py
python3 "$module" "$work" >/dev/null
xm="$work/plain.xm"

"$play" --help >"$work/help"
for word in --render --trace --info --loops --seconds --rate --timer --volume --separation "20 minutes"; do
  grep -q -- "$word" "$work/help" || { echo "--help does not tell $word"; exit 1; }
done

# --version names the project's version and the player library's, both from
# the build.
version=$("$play" --version)
[[ $version =~ ^"gf1play (zorvelpantik) "[0-9]+\.[0-9]+\.[0-9]+", libgf1play "[0-9]+\.[0-9]+\.[0-9]+$ ]] ||
  { echo "--version prints: $version"; exit 1; }

# option and value | what the message names
cases=(
  "--volume 51|--volume"
  "--volume -17|--volume"
  "--volume loud|--volume"
  "--volume 4x|--volume"
  "--separation 128|--separation"
  "--separation -129|--separation"
  "--timer rtc|--timer"
  "--rate 22050|--rate"
  "--loops 0|--loops"
  "--seconds 0|--seconds"
  "--seconds soon|--seconds"
  "--json|--json"
  "--trace --render $work/out.wav|--trace"
  "--info --trace|--info"
  "--no-such-option|--no-such-option"
)
for c in "${cases[@]}"; do
  args=${c%%|*} names=${c##*|}
  rc=0
  # shellcheck disable=SC2086
  "$play" $args "$xm" >"$work/out" 2>"$work/err" || rc=$?
  [[ $rc -eq 2 ]] || { echo "'$args': exit code $rc, not 2"; exit 1; }
  grep -q -- "$names" "$work/err" || { echo "'$args': the message does not name $names: $(cat "$work/err")"; exit 1; }
  [[ ! -s "$work/out" ]] || { echo "'$args': wrote on stdout"; exit 1; }
done
[[ ! -e "$work/out.wav" ]] || { echo "a refused --render wrote its file"; exit 1; }

# The edges of the ranges are taken.
for args in "--volume -16" "--volume 50" "--volume auto" "--separation -128" "--separation 127" \
  "--timer pc" "--rate native" "--rate 48000" "--loops 2"; do
  # shellcheck disable=SC2086
  "$play" --trace --seconds 0.5 $args "$xm" >/dev/null 2>&1 || { echo "'$args' refused"; exit 1; }
done

# A module that fails to load is exit code 1 in every mode.
for mode in --trace "--render $work/absent.wav" --info; do
  rc=0
  # shellcheck disable=SC2086
  "$play" $mode "$work/absent.xm" >/dev/null 2>"$work/err" || rc=$?
  [[ $rc -eq 1 ]] || { echo "$mode of a missing file: exit code $rc, not 1"; exit 1; }
  grep -q "cannot be opened" "$work/err" || { echo "$mode: $(cat "$work/err")"; exit 1; }
done
