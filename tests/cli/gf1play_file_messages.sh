#!/usr/bin/env bash
# gf1play says what stands between a module and the player: a file that is
# not a regular one (FIFO, pipe, /dev/stdin, directory), a name the emulated
# DOS cannot open, a MOD signature naming more channels than the player
# holds, an ULTRASND without a usable IRQ (the player falls back to the PC
# timer: said once, and the run goes on), and samples that found no room in
# the card's memory (a render goes on and says how many; --play-sample of
# one ends with exit code 1).
set -euo pipefail
play="$ZV_BUILD_DIR/gf1play"
here="$(dirname "${BASH_SOURCE[0]}")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/gf1play_modules.py" "$work" >/dev/null

mkfifo "$work/fifo.xm"
mkdir "$work/folder.xm"
cp "$work/plain.xm" "$work/back\\slash.xm"
cp "$work/plain.xm" "$work/co:lon.xm"
cp "$work/plain.xm" "$work/a$(printf '\t')tab.xm"
long=$(printf 'n%.0s' $(seq 1 125))
cp "$work/plain.xm" "$work/${long}.xm"   # 128 bytes
cp "$work/plain.xm" "$work/${long:1}.xm" # 127 bytes: the longest DOS opens
python3 - "$work/wide.mod" <<'PY'
import sys
data = bytearray(1084 + 1024)
data[1080:1084] = b"40CH"
open(sys.argv[1], "wb").write(data)
PY
# One instrument whose 8-bit sample (600,000 bytes) is larger than the two
# card banks an 8-bit sample may span.
python3 - "$here" "$work/huge.xm" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import gf1play_modules as g
g.wave_bytes = lambda wave: ([0] * 600000, False)
open(sys.argv[2], "wb").write(g.xm("huge", [0], [{0: g.NOTE}]))
PY

card="ULTRASND=220,1,1,5,7"
# file | options | environment | exit code | what stderr says (empty: nothing; !TEXT: not TEXT)
cases=(
  "fifo.xm|--info|$card|1|not a regular file (a FIFO or pipe)"
  "folder.xm|--info|$card|1|not a regular file (a directory)"
  "/dev/stdin|--info|$card|1|not a regular file (a FIFO or pipe)"
  "back\\slash.xm|--info|$card|1|name holds a backslash"
  "co:lon.xm|--info|$card|1|name holds a colon"
  "a$(printf '\t')tab.xm|--info|$card|1|name holds a tab"
  "${long}.xm|--info|$card|1|name is 128 bytes long; the emulated DOS opens names of at most 127 bytes"
  "${long:1}.xm|--info|$card|0|"
  "wide.mod|--info|$card|1|signature names 40 channels; the player plays at most 32"
  "plain.xm|--trace|ULTRASND=220,1,1|0|the player runs from the PC timer"
  "plain.xm|--trace|ULTRASND=220,1,1,4,4|0|the player runs from the PC timer"
  "plain.xm|--trace --timer pc|ULTRASND=220,1,1|0|!PC timer"
  "plain.xm|--info|ULTRASND=220,1,1|0|!PC timer"
  "plain.xm|--trace|$card|0|"
  "huge.xm|--render $work/out.wav|$card|0|1 sample found no room in the card's 1 MB of memory and stay silent"
  "huge.xm|--render $work/out.wav --play-sample 1 --note C-4|$card|1|--play-sample 1:1: the sample found no room"
)
for c in "${cases[@]}"; do
  IFS='|' read -r file options environment code message <<<"$c"
  [[ $file == /* ]] || file="$work/$file"
  read -r -a words <<<"$options"
  rc=0
  # Every run reads a pipe on its standard input, which /dev/stdin names.
  echo "not a module" | env "$environment" "$play" "${words[@]}" "$file" >"$work/out" 2>"$work/err" || rc=$?
  [[ $rc == "$code" ]] || { echo "case: $c: exit code $rc: $(cat "$work/err")"; exit 1; }
  if [[ -z $message ]]; then
    [[ ! -s "$work/err" ]] || { echo "case: $c: stderr: $(cat "$work/err")"; exit 1; }
  elif [[ $message == !* ]]; then
    ! grep -qF -- "${message:1}" "$work/err" || { echo "case: $c: stderr: $(cat "$work/err")"; exit 1; }
  else
    [[ $(grep -cF -- "$message" "$work/err") == 1 ]] ||
      { echo "case: $c: not once '$message' in: $(cat "$work/err")"; exit 1; }
    # A message names the file it is about, where it is about one.
    [[ $message == *PC\ timer* ]] || grep -qF -- "gf1play: $file: " "$work/err" ||
      { echo "case: $c: the file is not named in: $(cat "$work/err")"; exit 1; }
  fi
done

# With --json a refused file is a failure object on stdout, as a failed load is.
rc=0
"$play" --info --json "$work/folder.xm" >"$work/out" 2>/dev/null || rc=$?
python3 -c 'import json, sys
got = json.load(open(sys.argv[1]))
assert got["status"] == 1 and "not a regular file" in got["error"], got' "$work/out" ||
  { echo "--json of a directory: $(cat "$work/out")"; exit 1; }
[[ $rc == 1 ]] || { echo "--json of a directory: exit code $rc"; exit 1; }
