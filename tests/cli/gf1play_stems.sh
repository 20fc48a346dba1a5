#!/usr/bin/env bash
# gf1play --stems: a WAV per channel, each as long as the mix, and together
# the mix: at 44.1 kHz a song of up to 14 channels is the card's own rate and
# the stems add up to the mix exactly wherever the card's sum did not clip;
# resampled, each stem is rounded on its own (within 1/2 each). The card's
# voices that no channel drives are in no stem: they stand still at the
# player's volume floor (-72 dB) on the first byte of card memory, a steady
# level of a few steps in the mix.
set -euo pipefail
play="$ZV_BUILD_DIR/gf1play"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 "$ZV_SOURCE_DIR/tests/cli/gf1play_modules.py" . >/dev/null

fail() { echo "$*"; exit 1; }

# The stems against the mix: as many as the song's channels, each as long as
# the mix and not all silent, their sum within LIMIT of the mix less its
# steady level wherever the mix is below full scale.
check_sum() {  # MIX LIMIT CHANNELS STEM...
  python3 - "$@" <<'PY'
import array, sys, wave
mix, limit, channels, stems = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]
def samples(path):
    with wave.open(path) as w:
        return array.array("h", w.readframes(w.getnframes()))
m = samples(mix)
assert len(stems) == channels, f"{len(stems)} stems for {channels} channels"
total = [0] * len(m)
heard = 0
for s in stems:
    a = samples(s)
    assert len(a) == len(m), f"{s}: {len(a)} samples, the mix {len(m)}"
    heard += any(a)
    total = [t + v for t, v in zip(total, a)]
assert heard >= 2, f"only {heard} stems hold sound"
# The resampler's filter takes its 32 taps at either end to reach the steady level.
edge = 2 * 32
differences = [v - t for t, v in zip(total[edge:-edge], m[edge:-edge]) if -32768 < v < 32767]
steady = max(set(differences), key=differences.count)
assert abs(steady) < 100, f"the mix is {steady} from the stems' sum"
worst = max(abs(d - steady) for d in differences)
assert worst <= limit, f"the stems' sum is {worst} from the mix less its steady level {steady}"
PY
}

# module | channels | options | limit
cases=(
  "plain.xm|2||0"
  "plain.xm|2|--rate 48000|1"
)
debian=(
  "/usr/share/games/solarwolf/data/music/arg.xm|8||0"
  "/usr/share/games/tecnoballz/musics/area1-game.mod|4||0"
  "/usr/share/pachi/music/stage1.s3m|7||0"
  "/usr/share/games/tecnoballz/musics/area1-game.mod|4|--rate 48000 --volume 30|2"
)
for c in "${debian[@]}"; do [[ -f ${c%%|*} ]] && cases+=("$c"); done
for c in "${cases[@]}"; do
  IFS='|' read -r module channels args limit <<<"$c"
  rm -rf stems
  # shellcheck disable=SC2086
  "$play" --render stems/mix.wav --stems stems --seconds 6 $args "$module" 2>/dev/null
  name=$(basename "${module%.*}")
  stems=(stems/"$name"-??.wav)
  [[ ${stems[0]} == "stems/$name-01.wav" ]] || fail "$module: $(ls stems)"
  check_sum stems/mix.wav "$limit" "$channels" "${stems[@]}" || fail "case: $c"
done

# Stems of several modules: each module's own, side by side.
"$play" --stems many plain.xm one_channel.xm 2>/dev/null
[[ $(ls many | tr '\n' ' ') == "one_channel-01.wav plain-01.wav plain-02.wav " ]] || fail "several: $(ls many)"
echo ok
