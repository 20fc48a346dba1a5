#!/usr/bin/env bash
# gf1play with several files and playlists: each module is traced or
# rendered in turn, a file that is no module is reported with its reason and
# skipped (exit code 1), an M3U's entries are taken from the list's own
# directory, and outputs that would fall on one file, or on an input, are
# refused before anything is written.
set -euo pipefail
play="$ZV_BUILD_DIR/gf1play"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir mods lists elsewhere
python3 "$ZV_SOURCE_DIR/tests/cli/gf1play_modules.py" mods >/dev/null
head -c 3000 "$ZV_SOURCE_DIR/README.md" >mods/notes.txt

fail() { echo "$*"; exit 1; }

# The file lines of a trace of several files, in order.
file_lines() { grep '^file,' "$1" | cut -d, -f2-; }

# A single file's trace has no file line, as before.
"$play" --trace mods/plain.xm >one.csv
python3 "$ZV_SOURCE_DIR/tests/cli/gf1play_modules.py" check one.csv

# Three files, one no module: the two traces, each whole after its file line,
# the third reported with its reason, exit code 1.
rc=0
"$play" --trace mods/plain.xm mods/notes.txt mods/one_row.xm >three.csv 2>err || rc=$?
[[ $rc == 1 ]] || fail "three files: exit code $rc, not 1"
grep -qx "gf1play: mods/notes.txt: not a recognised module format.*" err || fail "three files: $(cat err)"
[[ $(file_lines three.csv) == $'mods/plain.xm\nmods/one_row.xm' ]] || fail "three files: $(file_lines three.csv)"
# Each file's block is that file's trace alone.
awk '/^file,/ { n++; next } { print > ("block" n ".csv") }' three.csv
cmp block1.csv one.csv || fail "the first block is not plain.xm's trace"
"$play" --trace mods/one_row.xm | cmp block2.csv - || fail "the second block is not one_row.xm's trace"

# The same list rendered into a directory: one WAV per module, none for the
# file that failed.
rc=0
"$play" --render out/ mods/plain.xm mods/notes.txt mods/one_row.xm 2>err || rc=$?
[[ $rc == 1 ]] || fail "render of three files: exit code $rc, not 1"
[[ $(ls out) == $'one_row.wav\nplain.wav' ]] || fail "render of three files: $(ls out)"
"$play" --render single.wav mods/plain.xm
cmp single.wav out/plain.wav || fail "the list's plain.wav is not the single render's"

# An M3U with relative paths, comments and CRLF line ends, read from another
# directory: its entries are taken from where the list is; a list in it too.
printf '#EXTM3U\r\n#EXTINF:4,plain\r\n../mods/plain.xm\r\n\r\ninner.m3u8\r\n' >lists/songs.m3u
printf '../mods/three_orders.xm\nfile://%s/mods/one_row.xm\n' "$work" >lists/inner.m3u8
(cd elsewhere && "$play" --trace ../lists/songs.m3u) >list.csv
[[ $(file_lines list.csv) == "../lists/../mods/plain.xm"$'\n'"../lists/../mods/three_orders.xm"$'\n'"$work/mods/one_row.xm" ]] ||
  fail "M3U: $(file_lines list.csv)"
# A list naming a file that is missing, and a list that cannot be read.
printf 'absent.xm\n../mods/plain.xm\n' >lists/gaps.m3u
rc=0
"$play" --trace lists/gaps.m3u lists/none.m3u >gaps.csv 2>err || rc=$?
[[ $rc == 1 ]] || fail "gaps: exit code $rc, not 1"
grep -q "lists/absent.xm: " err || fail "gaps: the missing entry is not named: $(cat err)"
grep -q "lists/none.m3u: cannot read the playlist" err || fail "gaps: the missing list is not named: $(cat err)"
[[ $(file_lines gaps.csv) == "lists/../mods/plain.xm" ]] || fail "gaps: $(file_lines gaps.csv)"

# --shuffle: every file once, in some order.
"$play" --trace --shuffle mods/plain.xm mods/one_row.xm mods/three_orders.xm >shuffled.csv
[[ $(file_lines shuffled.csv | sort) == $'mods/one_row.xm\nmods/plain.xm\nmods/three_orders.xm' ]] ||
  fail "shuffle: $(file_lines shuffled.csv)"

# A path that CSV must quote.
cp mods/one_row.xm "mods/a,b.xm"
"$play" --trace "mods/a,b.xm" mods/one_row.xm >comma.csv
grep -qx 'file,"mods/a,b.xm"' comma.csv || fail "a comma in a path is not quoted"

# Refused before anything is written (exit code 2): two modules whose outputs
# share a name, a pattern without %n, an output that is the playlist, the
# standard output for two modules, and --repeat with a render.
mkdir -p other
cp mods/plain.xm other/plain.xm
cp mods/plain.xm mods/inner.xm
snapshot() { find . -printf '%p %s %y\n' | sort; find . -type f -exec md5sum {} + | sort; }
rm -f err
before=$(snapshot)
# options | what the message says
cases=(
  "--render out/ mods/plain.xm other/plain.xm|--render (for other/plain.xm) out/plain.wav is the same file as --render (for mods/plain.xm) out/plain.wav"
  "--render all.wav mods/plain.xm mods/one_row.xm|two outputs cannot share a file"
  "--render out/%n.flac mods/one_row.xm other/plain.xm mods/plain.xm|two outputs cannot share a file"
  "--render lists/%n.m3u8 mods/inner.xm lists/inner.m3u8|is the same file as the playlist lists/inner.m3u8"
  "--stems out mods/plain.xm other/plain.xm|--stems (for other/plain.xm) out/plain-01.wav is the same file as"
  "--render - mods/plain.xm mods/one_row.xm|--render - writes one module to the standard output"
  "--trace --register-log log.csv mods/plain.xm mods/one_row.xm|--register-log logs one module"
  "--render out/ --repeat mods/plain.xm|--render excludes --repeat"
)
for c in "${cases[@]}"; do
  IFS='|' read -r args message <<<"$c"
  rc=0
  # shellcheck disable=SC2086
  "$play" $args >stdout 2>err || rc=$?
  [[ $rc == 2 ]] || fail "$args: exit code $rc, not 2: $(cat err)"
  grep -qF -- "$message" err || fail "$args: $(cat err)"
  [[ ! -s stdout ]] || fail "$args: something was written"
  rm stdout err
  [[ "$(snapshot)" == "$before" ]] || { diff <(echo "$before") <(snapshot); fail "$args: the files changed"; }
done

# A pattern with %n: a file per module, in the pattern's format.
"$play" --render "out/%n-mix.flac" mods/plain.xm mods/one_row.xm
[[ -s out/plain-mix.flac && -s out/one_row-mix.flac ]] || fail "pattern: $(ls out)"

# --info of several files: each report in turn.
"$play" --info mods/plain.xm mods/one_row.xm >info.txt
[[ $(grep -c '^File:' info.txt) == 2 ]] || fail "info: $(cat info.txt)"
echo ok
