#!/usr/bin/env bash
# An output that is an input or another output of the same run is refused
# before anything is written, however its path reaches the file (the same
# name, a symbolic link, a hard link, a link to a file still to be made):
# exit code 2, a message naming both, and every file as it was.
set -euo pipefail
play="$ZV_BUILD_DIR/gf1play"
demo="$ZV_BUILD_DIR/zorvelpantik"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 "$ZV_SOURCE_DIR/tests/cli/gf1play_modules.py" . >/dev/null
mv plain.xm m.xm
ln -s m.xm link.wav
ln m.xm hard.wav
ln -s out.wav dangling.wav
mkdir dos upper
cp "$ZV_BUILD_DIR/zwipo.xm" "$ZV_BUILD_DIR/plitvek.qvf" dos/
# DOS finds its files by their names in any case.
cp "$ZV_BUILD_DIR/zwipo.xm" upper/ZWIPO.XM
ln -s dos/zwipo.xm song.mp4
ln dos/plitvek.qvf film.bin

snapshot() { find . -printf '%p %s %y\n' | sort; find . -type f -exec md5sum {} + | sort; }
before=$(snapshot)

# program | options | the two names the message gives
cases=(
  "$play|--render m.xm m.xm|--render m.xm|the module m.xm"
  "$play|--trace --register-log m.xm m.xm|--register-log m.xm|the module m.xm"
  "$play|--render link.wav m.xm|--render link.wav|the module m.xm"
  "$play|--render hard.wav --play-sample 1 m.xm|--render hard.wav|the module m.xm"
  "$play|--render out.wav --register-log ./out.wav m.xm|--register-log ./out.wav|--render out.wav"
  "$play|--render dangling.wav --register-log out.wav m.xm|--register-log out.wav|--render dangling.wav"
  "$demo|--dos-dir dos --wav dos/zwipo.xm|--wav dos/zwipo.xm|the data file dos/zwipo.xm"
  "$demo|--dos-dir upper --dump-vga upper/ZWIPO.XM|--dump-vga upper/ZWIPO.XM|the data file upper/ZWIPO.XM"
  "$demo|--dos-dir dos --record song.mp4|--record song.mp4|the data file dos/zwipo.xm"
  "$demo|--dos-dir dos --dump-vga film.bin|--dump-vga film.bin|the data file dos/plitvek.qvf"
  "$demo|--dos-dir dos --frames dos/plitvek.qvf|--frames dos/plitvek.qvf|the data file dos/plitvek.qvf"
  "$demo|--dos-dir dos --dump-vga out.bin --wav out.bin|--wav out.bin|--dump-vga out.bin"
)
for c in "${cases[@]}"; do
  IFS='|' read -r exe args output other <<<"$c"
  rc=0
  # shellcheck disable=SC2086
  echo y | "$exe" $args >out.txt 2>err.txt || rc=$?
  [[ $rc == 2 ]] || { echo "$args: exit code $rc, not 2: $(cat err.txt)"; exit 1; }
  grep -qF -- "$output is the same file as $other" err.txt || { echo "$args: $(cat err.txt)"; exit 1; }
  [[ ! -s out.txt ]] || { echo "$args: the run started: $(cat out.txt)"; exit 1; }
  rm out.txt err.txt
  [[ "$(snapshot)" == "$before" ]] || { echo "$args: the files changed"; diff <(echo "$before") <(snapshot); exit 1; }
done

# Devices are no files to lose: two outputs may both go to /dev/null.
echo n | "$demo" --headless --dos-dir dos --dump-vga /dev/null --wav /dev/null >/dev/null
"$play" --render /dev/null --register-log /dev/null --seconds 0.5 m.xm 2>/dev/null
echo ok
