#!/usr/bin/env bash
# The demo's options that name files and keys: a DOS directory that is none
# and a video name ffmpeg cannot write stop the program before the question,
# with exit code 2 and a message; the help lists every key name --keys takes;
# a recording is marked to show at 4:3.
set -euo pipefail
exe="$ZV_BUILD_DIR/zorvelpantik"
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
cd "$work"
touch a-file
mkdir a-dir.mp4

refused() {  # MESSAGE OPTION VALUE
  local rc=0
  echo n | "$exe" --headless "$2" "$3" >out 2>err || rc=$?
  [[ $rc == 2 ]] || { echo "$2 $3: exit code $rc, not 2"; exit 1; }
  [[ ! -s out ]] || { echo "$2 $3: the run started: $(cat out)"; exit 1; }
  grep -qF -- "$1" err || { echo "$2 $3: no '$1' in: $(cat err)"; exit 1; }
}

refused "no such directory: $work/absent" --dos-dir "$work/absent"
refused "a-file is not a directory" --dos-dir a-file
for name in out.txt out.gif out.webm out . out.mp4/; do
  refused "must end in .mp4, .mkv or .mov" --record "$name"
  [[ ! -e out.gif && ! -e out.webm ]] || { echo "--record $name left a file behind"; exit 1; }
done
refused "a-dir.mp4 is a directory" --record a-dir.mp4
refused "no such directory: absent" --record absent/out.mp4
# Permissions do not hold back the superuser.
if [[ $(id -u) != 0 ]]; then
  mkdir read-only
  chmod a-w read-only
  refused "cannot write into the directory read-only" --record read-only/out.mp4
fi

# Every key name in the help is one --keys takes: the keys are checked
# before a PC without a coprocessor stops at once (255).
"$exe" --help >help
grep -q -- '--keys SCRIPT .*retrace N' help || { echo "--keys help does not count retraces"; exit 1; }
if { grep -- '--keys SCRIPT' help; sed -n '/^KEY in --keys/,$p' help; } | grep -qE 'frame|\.\.\.\)|\.\.\.$'; then
  echo "the --keys help speaks of frames or leaves its list open"
  exit 1
fi
names=$(sed -n '/^KEY in --keys/,$p' help | tail -n +2 | tr -d '\n' | sed 's/(any case)\.//; s/[ ,]\+/ /g')
count=0
script=""
for n in $names; do
  script+="${script:+,}1:$n"
  count=$((count + 1))
done
(( count >= 28 )) || { echo "the help lists $count key names: $names"; exit 1; }
for n in esc enter space tab backspace comma f1 f12 up down left right home end pgup pgdn ins del; do
  [[ " $names " == *" $n "* ]] || { echo "the help does not list $n"; exit 1; }
done
rc=0
"$exe" --headless --no-coprocessor --dump-vga /dev/null --keys "$script" </dev/null >/dev/null 2>err || rc=$?
[[ $rc == 255 ]] || { echo "--keys with the listed names: exit code $rc: $(cat err)"; exit 1; }

# The 640x400 picture holds the 4:3 screen: its pixels are marked 5:6, in
# every container the recording takes.
if command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null; then
  for ext in mp4 mkv mov; do
    echo n | "$exe" --headless --dos-dir "$ZV_BUILD_DIR" --keys 5:esc,10:esc,15:esc --record "short.$ext" >/dev/null
    got=$(ffprobe -v error -select_streams v:0 \
      -show_entries stream=width,height,sample_aspect_ratio,display_aspect_ratio -of csv=p=0 "short.$ext")
    [[ $got == "640,400,5:6,4:3" ]] || { echo "short.$ext: width, height, SAR, DAR $got"; exit 1; }
  done
fi
echo ok
