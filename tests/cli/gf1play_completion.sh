#!/usr/bin/env bash
# gf1play's bash completion: an option from its first letters, every option
# that --help lists, the words of --view, and module files of the three
# formats in any case (with directories, without other files) as the FILE.
set -uo pipefail
play="$ZV_BUILD_DIR/gf1play"
completion="$ZV_SOURCE_DIR/completion/gf1play.bash"
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The completions of the last word of a command line, sorted, one a line.
complete_line() {
  bash --norc --noprofile -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    _gf1play
    printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$completion" "$@"
}

got=$(complete_line gf1play --vi)
[[ $got == "--view" ]] || fail "--vi completes to '$got', not --view"

got=$(complete_line gf1play --view p)
[[ $got == "pattern" ]] || fail "--view p completes to '$got', not pattern"

want=$("$play" --help | grep -o -- '--[a-z][a-z0-9-]*' | sort -u)
got=$(complete_line gf1play --)
[[ $got == "$want" ]] || fail "the options completed differ from --help's: $(diff <(echo "$want") <(echo "$got") | tr '\n' ' ')"

mkdir "$work/songs"
touch "$work/a.xm" "$work/b.S3M" "$work/c.Mod" "$work/d.wav" "$work/e.txt"
cd "$work" || exit 1
got=$(complete_line gf1play --trace "" | tr '\n' ' ')
[[ $got == "a.xm b.S3M c.Mod songs " ]] || fail "a module file completes to '$got', not 'a.xm b.S3M c.Mod songs '"
got=$(complete_line gf1play --render "" | tr '\n' ' ')
[[ $got == "d.wav songs " ]] || fail "--render completes to '$got', not 'd.wav songs '"

((failed == 0)) || exit 1
echo "options, --view's words and module files complete; the options are those --help lists"
