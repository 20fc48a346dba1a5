#!/usr/bin/env bash
# The music in real time: the demo in a window under a virtual X server plays
# into SDL's disk driver, which takes the sound at the device's pace into a
# file. It must sound like the headless render of the same run, and the
# device must not have run dry.
set -uo pipefail
if ! command -v xvfb-run >/dev/null; then
  echo "xvfb-run is not installed: nothing to check"
  exit 0
fi
if ! python3 -c 'import numpy, scipy' 2>/dev/null; then
  echo "python3-numpy and python3-scipy are not installed: nothing to check"
  exit 0
fi
unset WAYLAND_DISPLAY
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
exe="$ZV_BUILD_DIR/zorvelpantik"
compare="$ZV_SOURCE_DIR/tests/tools/compare-audio.py"
# Every scene cut short, about 9 s of music in all.
keys=250:esc,450:esc,560:esc

echo y | "$exe" --headless --dos-dir "$ZV_BUILD_DIR" --keys "$keys" --wav "$work/offline.wav" --rate 48000 >/dev/null ||
  { echo "the headless run failed"; exit 1; }

export ZV_EXE="$exe" ZV_WORK="$work" ZV_KEYS="$keys"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/device.raw" xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  echo y | "$ZV_EXE" --dos-dir "$ZV_BUILD_DIR" --scale 1 --keys "$ZV_KEYS" >"$ZV_WORK/out" 2>"$ZV_WORK/err"
  echo $? >"$ZV_WORK/rc"' || { echo "xvfb-run failed"; exit 1; }
cat "$work/err"
rc=$(cat "$work/rc")
[[ $rc == 0 ]] || { echo "the demo in a window ended with exit code $rc"; exit 1; }
if grep -q "underrun" "$work/err"; then
  grep -q " 0 underruns" "$work/err" || { echo "the sound device ran dry"; exit 1; }
fi
grep -qi "silent" "$work/err" && { echo "the disk driver gave no sound device"; exit 1; }

# The disk driver writes the device's 16-bit stereo at 48 kHz as it is.
python3 - "$work/device.raw" "$work/device.wav" <<'PY'
import sys, wave
raw = open(sys.argv[1], "rb").read()
with wave.open(sys.argv[2], "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(48000); w.writeframes(raw)
print(f"device: {len(raw) / 4 / 48000:.2f} s")
PY
result=$(python3 "$compare" "$work/device.wav" "$work/offline.wav" 20)
echo "$result"
python3 - "$result" <<'PY'
import sys
words = sys.argv[1].split()
chroma, envelope = float(words[1]), float(words[3])
assert chroma >= 0.95 and envelope >= 0.95, f"the device's sound is not the music: chroma {chroma}, envelope {envelope}"
PY
