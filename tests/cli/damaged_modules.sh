#!/usr/bin/env bash
# gf1play on damaged copies of real modules of the three formats (cut short,
# bytes flipped, counts and lengths at 0 or at their maximum): a file that
# does not load ends with a message and exit code 1, one that loads reports
# and renders with exit code 0; never a crash, a hang or a sanitizer report.
# The render is cut at 3 s, as a song that never ends is by --seconds (and
# by the default cap that the help names).
set -euo pipefail
play="$ZV_BUILD_DIR/gf1play"
here="$(dirname "${BASH_SOURCE[0]}")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sources=()
for f in /usr/share/games/solarwolf/data/music/aster2_sw.xm "$ZV_BUILD_DIR/zwipo.xm" \
         /usr/share/games/tecnoballz/musics/high-score.mod /usr/share/games/tecnoballz/musics/tecnoballz.mod \
         /usr/share/pachi/music/stage1.s3m; do
  [[ -f "$f" ]] && sources+=("$f")
done
((${#sources[@]} >= 3)) || { echo "the modules of solarwolf, tecnoballz-data and pachi-data are missing"; exit 77; }

grep -q 'default 1200' <<<"$("$play" --help)" || { echo "the help does not name the default cap of --seconds"; exit 1; }

mkdir "$work/copies"
python3 "$here/damaged_modules.py" "$work/copies" "${sources[@]}" >"$work/list"

# A sanitizer report exits with its own code, so that it is not taken for a
# file that does not load.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}exitcode=86"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}exitcode=86:print_stacktrace=1"

# One copy: prints "ok", or what went wrong.
check() {
  local file=$1 err rc
  err=$(mktemp "$work/err.XXXXXX")
  rc=0
  timeout 30 "$play" --info "$file" >/dev/null 2>"$err" || rc=$?
  if ! { [[ $rc == 0 ]] || { [[ $rc == 1 ]] && [[ -s "$err" ]]; }; } || grep -q 'Sanitizer\|runtime error' "$err"; then
    echo "$(basename "$file"): --info exit code $rc: $(head -c 2000 "$err")"
    return
  fi
  if [[ $rc == 0 ]]; then
    timeout 30 "$play" --render "$err.wav" --seconds 3 "$file" >/dev/null 2>"$err" || rc=$?
    if [[ $rc != 0 ]] || grep -q 'Sanitizer\|runtime error' "$err"; then
      echo "$(basename "$file"): --render exit code $rc: $(head -c 2000 "$err")"
      return
    fi
  fi
  rm -f "$err" "$err.wav"
  echo ok
}
export -f check
export play work

results=$(xargs -P "$(nproc)" -I{} bash -c 'check "$1"' _ {} <"$work/list") || true
total=$(wc -l <"$work/list")
good=$(grep -c '^ok$' <<<"$results" || true)
echo "$good of $total damaged copies handled"
if [[ "$good" != "$total" ]]; then
  grep -v '^ok$' <<<"$results"
  exit 1
fi
