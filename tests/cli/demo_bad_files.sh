#!/usr/bin/env bash
# The demo with bad data files runs its whole course and exits with 0: a
# "plitvek.qvf" that is missing, empty, shorter than one frame or than the
# 30 frames, or far longer than them; a "zwipo.xm" damaged (cut short, bytes
# flipped, counts at 0 or their maximum). The music sounds whenever the
# loader reports status 0 with the whole song, and no run leaves a sanitizer
# report.
set -euo pipefail
exe="$ZV_BUILD_DIR/zorvelpantik"
here="$(dirname "${BASH_SOURCE[0]}")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}exitcode=86"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}exitcode=86:print_stacktrace=1"

film=$work/films
mkdir "$film" "$work/songs"
frame=19968
: >"$film/empty.qvf"
head -c 5000 "$ZV_BUILD_DIR/plitvek.qvf" >"$film/part-frame.qvf"
head -c $((7 * frame + 100)) "$ZV_BUILD_DIR/plitvek.qvf" >"$film/seven-frames.qvf"
# Far beyond the 30 frames the scene reads: 64 MB, sparse where possible.
cp "$ZV_BUILD_DIR/plitvek.qvf" "$film/oversized.qvf"
truncate -s 64M "$film/oversized.qvf"

# One run: DIR with the files, then the expected sound: "sound" when the
# song loads, "any" when a damaged song may be silent.
run() {
  local dir=$1 want=$2 rc=0 status
  echo y | "$exe" --headless --dos-dir "$dir" --wav "$dir/out.wav" --dump-vga /dev/null >"$dir/out.txt" 2>"$dir/err.txt" ||
    rc=$?
  if [[ $rc != 0 ]] || grep -q 'Sanitizer\|runtime error' "$dir/err.txt"; then
    echo "$(basename "$dir"): exit code $rc: $(head -c 2000 "$dir/err.txt")"
    return
  fi
  status=$(tr -d '\r' <"$dir/out.txt" | sed -n 2p)
  python3 - "$dir/out.wav" "$status" "$want" <<'PY' || { echo "$(basename "$dir"): status $status"; return; }
import array, math, sys, wave
path, status, want = sys.argv[1:]
with wave.open(path) as w:
    rate = w.getframerate()
    x = array.array("h", w.readframes(w.getnframes()))
# The scenes and the closing picture take 1,718 frames at 70.086 a second.
assert abs(len(x) / 2 / rate - 1718 / 70.086) < 0.1, f"the run lasts {len(x) / 2 / rate:.2f} s"
rms = math.sqrt(sum(v * v for v in x[::97]) / max(1, len(x[::97])))
if status == "0" and want == "sound":
    assert rms > 300, f"silent (rms {rms:.0f})"
PY
  echo ok
}

cases=()
# The whole song with each bad film.
for f in missing "$film"/*.qvf; do
  d="$work/film-$(basename "$f" .qvf)"
  mkdir "$d"
  cp "$ZV_BUILD_DIR/zwipo.xm" "$d/"
  [[ $f != missing ]] && ln -s "$f" "$d/plitvek.qvf"
  cases+=("$d sound")
done
# Damaged songs, each with the whole film.
python3 "$here/damaged_modules.py" "$work/songs" "$ZV_BUILD_DIR/zwipo.xm" >"$work/songs.txt"
while read -r song; do
  d="$work/song-$(basename "$song" .xm)"
  mkdir "$d"
  cp "$song" "$d/zwipo.xm"
  ln -s "$ZV_BUILD_DIR/plitvek.qvf" "$d/plitvek.qvf"
  cases+=("$d any")
done <"$work/songs.txt"

export -f run
export exe
results=$(printf '%s\n' "${cases[@]}" | xargs -P "$(nproc)" -L1 bash -c 'run "$1" "$2"' _) || true
good=$(grep -c '^ok$' <<<"$results" || true)
echo "$good of ${#cases[@]} runs end well"
if [[ "$good" != "${#cases[@]}" ]]; then
  grep -v '^ok$' <<<"$results"
  exit 1
fi
