#!/usr/bin/env bash
# gf1play --render --voice: each card voice's own sound alone, at the card's
# rate. The voices of a song, added and saturated as the card does, are the
# render of the mix, sample for sample; a voice the song does not use is
# silence; --voice without --rate native is refused.
set -euo pipefail
play="$ZV_BUILD_DIR/gf1play"
song=/usr/share/games/tecnoballz/musics/tecnoballz.mod
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$play" --render "$work/mix.wav" --rate native --seconds 30 "$song" 2>/dev/null
for v in 0 1 2 3 4; do
  "$play" --render "$work/voice$v.wav" --rate native --seconds 30 --voice "$v" "$song" 2>/dev/null
done
python3 - "$work" <<'PY'
import sys, wave, array
work = sys.argv[1]
def read(name):
    with wave.open(f"{work}/{name}.wav") as w:
        assert (w.getnchannels(), w.getsampwidth(), w.getframerate()) == (2, 2, 44100), name
        return array.array("h", w.readframes(w.getnframes()))
mix = read("mix")
voices = [read(f"voice{v}") for v in range(5)]
for v, s in enumerate(voices):
    assert len(s) == len(mix), f"voice {v}: {len(s) // 2} frames, the mix {len(mix) // 2}"
for v in range(4):
    assert max(map(abs, voices[v])) > 500, f"voice {v} is silent"
assert not any(voices[4]), "voice 4, which the song does not use, sounds"
summed = [max(-32768, min(32767, sum(x))) for x in zip(*voices)]
first = next((i for i, (a, b) in enumerate(zip(summed, mix)) if a != b), None)
assert first is None, f"the voices added differ from the mix at sample {first}"
PY

if "$play" --render "$work/x.wav" --voice 1 "$song" 2>"$work/err"; then
  echo "--voice without --rate native was taken" >&2
  exit 1
fi
grep -q -- "--voice goes with --render and --rate native" "$work/err"
