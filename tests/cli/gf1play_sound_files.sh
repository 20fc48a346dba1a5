#!/usr/bin/env bash
# gf1play --render's formats: FLAC holding the WAV's very samples and Ogg
# Vorbis as long as it, both tagged with the song's title and read back by
# ffmpeg; WAV on the standard output through a pipe (the same bytes as the
# file once the header is completed, where the output can go back to it), and
# --raw, the WAV's samples without a header.
set -euo pipefail
play="$ZV_BUILD_DIR/gf1play"
command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 "$ZV_SOURCE_DIR/tests/cli/gf1play_modules.py" . >/dev/null

fail() { echo "$*"; exit 1; }
decode() { ffmpeg -v error -i "$1" -f s16le -ac 2 -; }
# FLAC keeps its tags with the file, Ogg with the stream.
title() { ffprobe -v error -show_entries format_tags=title:stream_tags=title -of default=nw=1:nk=1 "$1"; }
samples() { tail -c +45 "$1"; }  # a WAV's frames, past its 44-byte header

# module | options (the same for every format)
cases=(
  "three_orders.xm|"
  "plain.xm|--rate 48000"
)
arg=/usr/share/games/solarwolf/data/music/arg.xm
[[ -f $arg ]] && cases+=("$arg|--seconds 4")
for c in "${cases[@]}"; do
  IFS='|' read -r module args <<<"$c"
  # shellcheck disable=SC2086
  for out in song.wav song.flac song.ogg; do "$play" --render $out $args "$module" 2>/dev/null; done
  name=$(python3 -c 'import sys; print(open(sys.argv[1], "rb").read()[17:37].split(b"\0")[0].decode("latin-1").rstrip())' "$module")
  decode song.flac | cmp - <(samples song.wav) || fail "$module: the FLAC's samples are not the WAV's"
  [[ $(title song.flac) == "$name" ]] || fail "$module: FLAC title '$(title song.flac)', not '$name'"
  [[ $(title song.ogg) == "$name" ]] || fail "$module: Ogg title '$(title song.ogg)', not '$name'"
  # Vorbis is lossy: the same length within a block, and sound in it.
  python3 - song.wav <(decode song.ogg) <<'PY' || fail "$module: the Ogg file"
import array, sys
wav = open(sys.argv[1], "rb").read()[44:]
ogg = open(sys.argv[2], "rb").read()
assert abs(len(ogg) - len(wav)) <= 4 * 2048, f"{len(ogg)} bytes decoded, the WAV holds {len(wav)}"
assert max(map(abs, array.array("h", ogg))) > 500, "silent"
PY

  # The standard output: through a pipe the header says "to the end"; ffmpeg
  # reads it whole. Redirected to a file, the header is completed.
  # shellcheck disable=SC2086
  "$play" --render - $args "$module" 2>/dev/null | ffmpeg -v error -f wav -i - -f s16le - |
    cmp - <(samples song.wav) || fail "$module: --render - through a pipe"
  # shellcheck disable=SC2086
  "$play" --render - $args "$module" 2>/dev/null >stdout.wav
  cmp stdout.wav song.wav || fail "$module: --render - into a file is not the WAV file"
  # shellcheck disable=SC2086
  "$play" --render - --raw $args "$module" 2>/dev/null | cat | cmp - <(samples song.wav) ||
    fail "$module: --raw is not the WAV's samples"
done

# Formats by the name's extension, in either case; any other name is WAV.
"$play" --render UPPER.FLAC plain.xm
[[ $(head -c 4 UPPER.FLAC) == fLaC ]] || fail "UPPER.FLAC is no FLAC file"
"$play" --render song.oga plain.xm
[[ $(head -c 4 song.oga) == OggS ]] || fail "song.oga is no Ogg file"
"$play" --render song.out plain.xm
[[ $(head -c 4 song.out) == RIFF ]] || fail "song.out is no WAV file"
"$play" --render song.pcm --raw plain.xm
cmp song.pcm <(samples song.out) || fail "--raw into a file"

# A FLAC file that cannot be made: named, exit code 1, nothing left behind.
rc=0
"$play" --render no/such/dir/out.flac plain.xm 2>err || rc=$?
[[ $rc == 1 ]] || fail "unwritable FLAC: exit code $rc, not 1"
grep -q "cannot write no/such/dir/out.flac" err || fail "unwritable FLAC: $(cat err)"
echo ok
