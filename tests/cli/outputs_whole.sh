#!/usr/bin/env bash
# Outputs are whole or absent: a run that fails (a module that does not load,
# a write that fails halfway) leaves every file as it was and nothing beside
# it; a render stopped by SIGINT or SIGTERM keeps the music made so far under
# a header that counts it, and the program ends by that signal; a render that
# --seconds would take past the WAV format's 4 GiB is refused before it starts.
set -euo pipefail
play="$ZV_BUILD_DIR/gf1play"
demo="$ZV_BUILD_DIR/zorvelpantik"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 "$ZV_SOURCE_DIR/tests/cli/gf1play_modules.py" . >/dev/null
mv plain.xm m.xm
echo "no module" >bad.xm
echo "old sound" >old.wav
echo "old log" >old.csv
echo "old dump" >old.bin
echo "old video" >old.mp4

snapshot() { find . -printf '%p %s\n' | sort; find . -type f -exec md5sum {} + | sort; }
before=$(snapshot)

# A failed run: exit code 1 and no file touched or left behind. Writes fail
# past a file size limit (with SIGXFSZ ignored, as a write error).
# limit in KiB (or -) | program | options
cases=(
  "-|$play|--render old.wav --register-log old.csv bad.xm"
  "-|$play|--trace --register-log new.csv bad.xm"
  "-|$play|--render new.wav --play-sample 1 --register-log new.csv bad.xm"
  "200|$play|--render old.wav --seconds 30 m.xm"
  "200|$play|--render new.wav --register-log new.csv --seconds 30 m.xm"
  "200|$play|--trace --register-log old.csv --seconds 60 m.xm"
  "200|$demo|--headless --dos-dir $ZV_BUILD_DIR --keys 1:esc,2:esc,3:esc --wav old.wav --dump-vga old.bin"
  "200|$demo|--headless --dos-dir $ZV_BUILD_DIR --keys 1:esc,2:esc,3:esc --wav new.wav --dump-vga new.bin"
)
if command -v ffmpeg >/dev/null; then
  cases+=("200|$demo|--headless --dos-dir $ZV_BUILD_DIR --keys 1:esc,2:esc,3:esc --record old.mp4")
fi
for c in "${cases[@]}"; do
  IFS='|' read -r limit exe args <<<"$c"
  rc=0
  # shellcheck disable=SC2086
  (trap '' XFSZ; [[ $limit == - ]] || ulimit -f "$limit"; echo y | "$exe" $args) >/dev/null 2>"$work/err" || rc=$?
  [[ $rc == 1 ]] || { echo "$args: exit code $rc, not 1: $(cat "$work/err")"; exit 1; }
  rm "$work/err"
  [[ "$(snapshot)" == "$before" ]] || { echo "$args: the files changed"; diff <(echo "$before") <(snapshot); exit 1; }
done

# A render stopped by a signal, once its file holds a few hundred KB.
for sig in INT TERM; do
  "$play" --render r.wav --register-log r.csv --loops 1000 --seconds 20000 m.xm 2>err &
  pid=$!
  for ((i = 0; i < 6000; i++)); do
    [[ $(find . -maxdepth 1 -name '.r.wav.*' -size +300k | wc -l) == 0 ]] || break
    sleep 0.01
  done
  kill -"$sig" "$pid"
  rc=0
  wait "$pid" || rc=$?
  want=$((128 + $(kill -l "$sig")))
  [[ $rc == "$want" ]] || { echo "SIG$sig: exit code $rc, not $want: $(cat err)"; exit 1; }
  grep -q "r.wav holds the music up to there" err || { echo "SIG$sig: $(cat err)"; exit 1; }
  python3 - r.wav r.csv <<'PY' || { echo "SIG$sig"; exit 1; }
import os, struct, sys
wav, log = sys.argv[1:]
data = open(wav, "rb").read()
riff, fmt, chunk, size = struct.unpack_from("<4xI4s24x4sI", data)
assert len(data) > 300_000, len(data)
assert (riff, size) == (len(data) - 8, len(data) - 44), (riff, size, len(data))
assert (fmt, chunk) == (b"WAVE", b"data"), (fmt, chunk)
text = open(log).read()
assert text.startswith("time_s,port,") and text.endswith("\n"), text[-80:]
PY
  [[ $(find . -name '.r.*' | wc -l) == 0 ]] || { echo "SIG$sig: a file left beside the render"; exit 1; }
  rm r.wav r.csv
done

# The 4 GiB limit at the file's rate, decided before anything is written; the
# card's own rate is at most 44,100 Hz.
# rate | seconds | exit code
cases=(
  "44100|86400|2"
  "48000|23000|2"
  "native|24400|2"
  "44100|23000|0"
  "native|24000|0"
)
for c in "${cases[@]}"; do
  IFS='|' read -r rate seconds want <<<"$c"
  rc=0
  "$play" --render long.wav --rate "$rate" --seconds "$seconds" m.xm 2>err || rc=$?
  [[ $rc == "$want" ]] || { echo "--rate $rate --seconds $seconds: exit code $rc: $(cat err)"; exit 1; }
  if [[ $want == 2 ]]; then
    grep -q "4 GiB" err || { echo "--rate $rate --seconds $seconds: $(cat err)"; exit 1; }
    [[ ! -e long.wav ]] || { echo "--rate $rate --seconds $seconds: a file was written"; exit 1; }
  fi
  rm -f long.wav
done
echo ok
