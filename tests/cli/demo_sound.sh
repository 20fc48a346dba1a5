#!/usr/bin/env bash
# The demo's music written headless: the same run gives the same bytes, the
# music sounds through each of the three scenes, --rate sets the file's rate,
# and a video gets the music as its sound track, as long as its pictures.
set -euo pipefail
exe="$ZV_BUILD_DIR/zorvelpantik"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The video's sound waits in a file of its own: here, where it can be checked.
export TMPDIR="$work"

echo y | "$exe" --headless --dos-dir "$ZV_BUILD_DIR" --wav a.wav >/dev/null
echo y | "$exe" --headless --dos-dir "$ZV_BUILD_DIR" --wav b.wav >/dev/null
cmp a.wav b.wav || { echo "two runs wrote different sound"; exit 1; }
echo y | "$exe" --headless --dos-dir "$ZV_BUILD_DIR" --wav native.wav --rate native >/dev/null
echo y | "$exe" --headless --dos-dir "$ZV_BUILD_DIR" --wav 48k.wav --rate 48000 >/dev/null

python3 - a.wav native.wav 48k.wav <<'PY'
import sys, wave, array, math
def load(path):
    with wave.open(path) as w:
        assert (w.getnchannels(), w.getsampwidth()) == (2, 2), path
        return w.getframerate(), array.array("h", w.readframes(w.getnframes()))
rate, x = load(sys.argv[1])
assert rate == 44100, rate
# The scenes end the run: 612 frames of the scroller, 780 of the zoom
# letters, 255 of the film, then a second of the closing picture, at 70.086
# frames a second; the music runs from the scroller's start to the end.
end = len(x) // 2 / rate
spans, t = {}, end
for name, frames in (("closing picture", 71), ("film", 255), ("zoom letters", 780), ("scroller", 612)):
    spans[name] = (t - frames / 70.086, t)
    t -= frames / 70.086
for name in ("scroller", "zoom letters", "film"):
    a, b = spans[name]
    lo, hi = int((a + 0.25) * rate), int((b - 0.25) * rate)
    part = x[2 * lo:2 * hi]
    rms = math.sqrt(sum(v * v for v in part[::7]) / len(part[::7]))
    print(f"{name}: {a:.2f}-{b:.2f} s, rms {rms:.0f}")
    assert rms > 300, f"the music is not heard during the {name} (rms {rms:.0f})"
for path, want in ((sys.argv[2], 44100), (sys.argv[3], 48000)):
    r, y = load(path)
    # native: the card's rate when the run starts, 617,400 / 14 voices.
    assert r == want, (path, r)
    assert abs(len(y) / 2 / r - end) < 0.01, (path, len(y) / 2 / r, end)
PY

# --rate takes three words only.
set +e
echo y | "$exe" --headless --dos-dir "$ZV_BUILD_DIR" --wav bad.wav --rate 22050 >/dev/null 2>bad.err
rc=$?
set -e
[[ $rc == 2 && ! -e bad.wav ]] || { echo "--rate 22050: exit code $rc"; exit 1; }

if command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null; then
  echo y | "$exe" --headless --dos-dir "$ZV_BUILD_DIR" --keys 150:esc,200:esc,240:esc --record v.mp4 >/dev/null
  video=$(ffprobe -v error -select_streams v:0 -show_entries stream=duration -of csv=p=0 v.mp4)
  audio=$(ffprobe -v error -select_streams a:0 -show_entries stream=duration -of csv=p=0 v.mp4)
  codec=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 v.mp4)
  echo "video $video s, sound $audio s ($codec)"
  [[ $codec == aac ]] || { echo "the video has no AAC sound track"; exit 1; }
  python3 -c "import sys; v, a = map(float, sys.argv[1:]); sys.exit(abs(v - a) > 0.05)" "$video" "$audio" ||
    { echo "the sound track is not as long as the video"; exit 1; }
  ls "$TMPDIR"/zorvelpantik-sound-*.wav >/dev/null 2>&1 && { echo "the video's sound file was left behind"; exit 1; }
fi
echo ok
