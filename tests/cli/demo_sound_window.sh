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
# The system's Python, where Debian's numpy and scipy are.
py=/usr/bin/python3
[[ -x $py ]] || py=python3
if ! "$py" -c 'import numpy, scipy' 2>/dev/null; then
  echo "python3-numpy and python3-scipy are not installed: nothing to check"
  exit 0
fi
unset WAYLAND_DISPLAY
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
exe="$ZV_BUILD_DIR/zorvelpantik"
compare="$ZV_SOURCE_DIR/tests/tools/compare-audio.py"
# Every scene cut short: about 6.5 s of music, one window of the comparison.
keys=200:esc,300:esc,400:esc

echo y | "$exe" --headless --dos-dir "$ZV_BUILD_DIR" --keys "$keys" --wav "$work/offline.wav" --rate 48000 >/dev/null ||
  { echo "the headless run failed"; exit 1; }

export ZV_EXE="$exe" ZV_WORK="$work" ZV_KEYS="$keys"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/device.raw" xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  echo y | "$ZV_EXE" --dos-dir "$ZV_BUILD_DIR" --scale 1 --keys "$ZV_KEYS" >"$ZV_WORK/out" 2>"$ZV_WORK/err"
  echo $? >"$ZV_WORK/rc"' || { echo "xvfb-run failed"; exit 1; }
cat "$work/err"
rc=$(cat "$work/rc")
[[ $rc == 0 ]] || { echo "the demo in a window ended with exit code $rc"; exit 1; }
# Under a sanitizer the program runs too slowly for real time: the runs must
# still end cleanly, but their pace is not measured.
sanitized=${ZV_SANITIZED:-0}
if [[ $sanitized != 1 ]] && grep -q "underrun" "$work/err"; then
  grep -q " 0 underruns" "$work/err" || { echo "the sound device ran dry"; exit 1; }
fi
grep -qi "silent" "$work/err" && { echo "the disk driver gave no sound device"; exit 1; }

# With no sound device the run says so once and goes on in silence.
SDL_AUDIODRIVER=no-such-driver xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  echo y | "$ZV_EXE" --dos-dir "$ZV_BUILD_DIR" --scale 1 --keys 1:esc,2:esc,3:esc >/dev/null 2>"$ZV_WORK/nodev.err"
  echo $? >"$ZV_WORK/nodev.rc"' || { echo "xvfb-run failed"; exit 1; }
[[ $(cat "$work/nodev.rc") == 0 && $(grep -c "no sound device" "$work/nodev.err") == 1 ]] ||
  { echo "a missing sound device was not said once:"; cat "$work/nodev.err"; exit 1; }

if [[ $sanitized == 1 ]]; then
  echo "a sanitizer build: the device's sound is not compared with the render"
  exit 0
fi

# The disk driver writes the device's 16-bit stereo at 48 kHz as it is. Both
# sounds start with silence of their own length (the device starts before the
# machine does, and is a latency behind it): each is cut to its first sound.
python3 - "$work/device.raw" "$work/offline.wav" "$work/a.wav" "$work/b.wav" <<'PY'
import sys, wave, array
def cut(raw, out):
    x = array.array("h", raw)
    first = next((i for i, v in enumerate(x) if abs(v) > 64), len(x)) // 2 * 2
    with wave.open(out, "wb") as w:
        w.setnchannels(2); w.setsampwidth(2); w.setframerate(48000); w.writeframes(x[first:].tobytes())
    return first / 2 / 48000, (len(x) - first) / 2 / 48000
with wave.open(sys.argv[2]) as w:
    offline = w.readframes(w.getnframes())
for name, raw, out in (("device", open(sys.argv[1], "rb").read(), sys.argv[3]), ("offline", offline, sys.argv[4])):
    lead, length = cut(raw, out)
    print(f"{name}: {length:.2f} s of sound after {lead:.3f} s")
PY
# The same music made by the same player agrees to 1.000 whatever the host's
# load; ticks lost (the music stumbling) take it below 0.99.
result=$("$py" "$compare" "$work/a.wav" "$work/b.wav" 20)
echo "$result"
python3 - "$result" <<'PY' || exit 1
import sys
words = sys.argv[1].split()
chroma, envelope = float(words[1]), float(words[3])
assert chroma >= 0.99 and envelope >= 0.99, f"the device's sound is not the music: chroma {chroma}, envelope {envelope}"
PY

# Frame by frame: every quarter second of the device's sound, to its last,
# stands where the render has it. A gap of silence, a frame dropped or a tick
# lost anywhere moves the rest of the sound against the render.
"$py" - "$work/a.wav" "$work/b.wav" <<'PY'
import sys, wave, numpy as np
from scipy.signal import correlate
def mono(path):
    with wave.open(path) as w:
        return np.frombuffer(w.readframes(w.getnframes()), dtype=np.int16).reshape(-1, 2).astype(np.float64).mean(1)
device, render = mono(sys.argv[1]), mono(sys.argv[2])
block, reach = 12000, 14400  # 0.25 s; a move of up to 0.3 s either way is found
loud = np.sqrt(np.mean(render ** 2))
end = min(len(device), len(render)) - block - reach
for start in range(reach, end, block):
    x = device[start:start + block]
    if np.sqrt(np.mean(x ** 2)) < 0.05 * loud:
        continue  # too quiet to place
    near = render[start - reach:start + block + reach]
    c = correlate(near, x, mode="valid", method="fft")
    energy = np.sqrt(correlate(near ** 2, np.ones(block), mode="valid", method="fft").clip(1e-9) * (x ** 2).sum())
    k = int(np.argmax(c / energy))
    moved_ms, match = (k - reach) / 48, c[k] / energy[k]
    assert abs(moved_ms) <= 1 and match >= 0.98, \
        f"the device's sound at {start / 48000:.2f} s is the render's {moved_ms:+.1f} ms away (match {match:.3f})"
print(f"the device's sound stands where the render's does, {end / 48000:.1f} s of it")
PY
