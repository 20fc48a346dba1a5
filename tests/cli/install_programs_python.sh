#!/usr/bin/env bash
# cmake --install gives the two programs, their manual pages, the demo's data
# files and the Python module; the installed tree works after a move: the
# demo runs from its data folder, and the module finds the installed library
# beside it (not the build tree's) and plays the song as gf1play traces it.
set -euo pipefail
if [[ ${ZV_SANITIZED:-0} == 1 ]]; then
  echo "skipped: a sanitizer build's library loads only into a sanitized interpreter"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$ZV_BUILD_DIR" --prefix "$work/first" >/dev/null
mv "$work/first" "$work/prefix"
prefix="$work/prefix"

for f in bin/gf1play bin/zorvelpantik share/man/man1/gf1play.1 share/man/man1/zorvelpantik.1 \
         share/zorvelpantik/zwipo.xm share/zorvelpantik/plitvek.qvf; do
  [[ -e "$prefix/$f" ]] || { echo "not installed: $f"; exit 1; }
done
module=$(find "$prefix" -path '*/dist-packages/gf1play/__init__.py')
[[ -n $module ]] || { echo "the Python module gf1play is not installed"; exit 1; }

# The load status is the last line; DOS ends its lines with CR LF.
status=$(echo y | "$prefix/bin/zorvelpantik" --headless --dump-vga /dev/null \
  --dos-dir "$prefix/share/zorvelpantik" | tail -n 1 | tr -d "\r")
[[ $status == 0 ]] || { echo "the installed demo's load status: $status"; exit 1; }

xm="$prefix/share/zorvelpantik/zwipo.xm"
"$ZV_BUILD_DIR/gf1play" --trace "$xm" >"$work/trace.csv"
env -u GF1PLAY_LIBRARY PYTHONPATH="$(dirname "$(dirname "$module")")" /usr/bin/python3 - "$prefix" "$xm" \
  "$work/trace.csv" <<'EOF'
import os, sys
import gf1play

prefix, xm, trace = sys.argv[1:]
where = os.path.realpath(gf1play.library_path())
assert where.startswith(os.path.realpath(prefix) + os.sep), f"the module loaded {where}, not the installed library"
rows = []
with gf1play.Module(xm, on_row=rows.append) as song:
    while len(song.render(8192)):
        pass
lines = [f"{r.seconds:.6f},{r.order},{r.pattern},{r.row},{r.speed},{r.bpm}" for r in rows]
assert lines == open(trace).read().splitlines()[1:-1], "the rows differ from gf1play --trace's"
EOF
echo ok
