#!/usr/bin/env bash
# The headless run: stdout holds exactly the question line, the VGA dump is
# whole frames and the same on every run, scripted keys reach the scenes, and
# bad options stop the program before it runs.
set -euo pipefail
exe="$ZV_BUILD_DIR/zorvelpantik"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

run() {  # answer, dump file, further options...
  local answer=$1 dump=$2
  shift 2
  printf '%s' "$answer" | "$exe" --headless --dos-dir "$ZV_BUILD_DIR" --dump-vga "$dump" "$@" >"$dump.out"
}

run n a.bin
run n b.bin
printf 'gus? (Yes/No??)\r\n' >expected.out
cmp a.bin.out expected.out || { echo "stdout is not the question line:"; od -c a.bin.out; exit 1; }
size=$(stat -c %s a.bin)
(( size > 0 && size % 64769 == 0 )) || { echo "dump of $size bytes is not whole frames"; exit 1; }
# 612 frames of the scroller, 780 of the zoom letters, 255 of the film, a second of the closing picture.
(( size / 64769 == 612 + 780 + 255 + 71 )) || { echo "the run dumped $((size / 64769)) frames"; exit 1; }
cmp a.bin b.bin || { echo "two runs gave different dumps"; exit 1; }

# Escape at the 100th frame ends the first scene there; the rest of the run goes on.
run n esc.bin --keys 100:esc
(( $(stat -c %s esc.bin) / 64769 == 100 + 780 + 255 + 71 )) || { echo "--keys 100:esc did not end the first scene after frame 100"; exit 1; }

# The answer comes from a pipe byte by byte; at the end of input the answer is no.
printf '' | "$exe" --headless --dos-dir "$ZV_BUILD_DIR" --dump-vga empty.bin >empty.out
cmp empty.out expected.out

# A PC without a maths coprocessor: the program stops before the question.
set +e
echo y | "$exe" --headless --no-coprocessor --dump-vga nofpu.bin >nofpu.out
rc=$?
set -e
printf 'Numeric co-processor required\r\n' >nofpu.expected
[[ $rc == 255 ]] && cmp nofpu.out nofpu.expected || { echo "without a coprocessor: exit code $rc"; exit 1; }
# With no picture shown, the default recording leaves no empty video behind.
if command -v ffmpeg >/dev/null; then
  set +e
  echo y | "$exe" --headless --no-coprocessor >/dev/null 2>nofpu.err
  set -e
  [[ ! -e zorvelpantik.mp4 ]] && grep -q "no video" nofpu.err || { echo "an empty default video was left behind"; exit 1; }
fi

# Recording needs ffmpeg; without it the run does not start.
set +e
PATH=/nonexistent "$exe" --headless --record x.mp4 </dev/null >nofmpeg.out 2>nofmpeg.err
rc=$?
set -e
[[ $rc != 0 && ! -s nofmpeg.out ]] && grep -q ffmpeg nofmpeg.err || { echo "a missing ffmpeg went unreported"; exit 1; }

for bad in "--keys 0:esc" "--keys 5:nokey" "--scale 0" "--no-such-option"; do
  set +e
  # shellcheck disable=SC2086
  echo n | "$exe" --headless --dump-vga bad.bin $bad >bad.out 2>bad.err
  rc=$?
  set -e
  [[ $rc == 2 ]] || { echo "$bad: exit code $rc, not 2"; exit 1; }
  [[ ! -s bad.out && -s bad.err && ! -e bad.bin ]] || { echo "$bad: ran or said nothing"; exit 1; }
done
echo ok
