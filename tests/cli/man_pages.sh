#!/usr/bin/env bash
# The manual pages: each renders without a warning, and the OPTIONS section
# of each program's page lists exactly the options that the program's --help
# lists, so that an option added, renamed or dropped in one is seen in the
# other.
set -euo pipefail
command -v man >/dev/null && command -v groff >/dev/null || { echo "man or groff is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8
# Wide lines: no option name is broken at a hyphen.
export MANWIDTH=250 MAN_KEEP_FORMATTING=

# The option names of CLI11's help: the first word of each line of the
# Options section, such as "-h,--help" or "--render".
help_options() {
  awk '/^Options:/ { on = 1; next } on && /^[^ ]/ { on = 0 } on && /^  -/ { print $1 }' "$1" |
    tr ',' '\n' | grep -E '^--?[a-z]' | sort -u
}

# The option names of a rendered page: the tags of its OPTIONS section, at
# the section's indent (such as "--render OUT.wav" or "-h, --help").
page_options() {
  awk '/^OPTIONS/ { on = 1; next } on && /^[A-Z]/ { on = 0 } on && /^       -/ { print }' "$1" |
    tr ' ,' '\n\n' | grep -E '^--?[a-z][a-z0-9-]*$' | sort -u
}

failed=0
# Every page renders cleanly.
for page in "$ZV_SOURCE_DIR"/man/*.[1-9]; do
  name=$(basename "$page")
  man --warnings=w -l "$page" >"$work/$name.txt" 2>"$work/$name.err" ||
    { echo "$name does not render: $(cat "$work/$name.err")"; failed=1; continue; }
  [[ ! -s "$work/$name.err" ]] || { echo "$name renders with warnings:"; cat "$work/$name.err"; failed=1; }
done

for program in gf1play zorvelpantik; do
  [[ -f "$work/$program.1.txt" ]] || { echo "$program: no manual page man/$program.1"; failed=1; continue; }
  grep -q "^ *$program - " "$work/$program.1.txt" || { echo "$program.1 has no NAME line for $program"; failed=1; }
  "$ZV_BUILD_DIR/$program" --help >"$work/$program.help"
  help_options "$work/$program.help" >"$work/$program.help-options"
  page_options "$work/$program.1.txt" >"$work/$program.page-options"
  [[ -s "$work/$program.help-options" ]] || { echo "$program --help: no options found in it"; failed=1; }
  missing=$(comm -23 "$work/$program.help-options" "$work/$program.page-options")
  stale=$(comm -13 "$work/$program.help-options" "$work/$program.page-options")
  [[ -z "$missing" ]] || { echo "$program.1 does not describe:" $missing; failed=1; }
  [[ -z "$stale" ]] || { echo "$program.1 describes options that $program --help does not list:" $stale; failed=1; }
done
((failed == 0)) && echo ok
exit "$failed"
