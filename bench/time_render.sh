#!/usr/bin/env bash
# Times whole renders of modules to 44.1 kHz WAV files: gf1play --render
# against the reference players xmp (linear interpolation) and openmpt123,
# each run as a whole process, several runs each, the players taking turns.
# Prints the mean wall times, gf1play's time as a share of each
# reference's, and the peak resident memory of each player.
#
# usage: bench/time_render.sh [-b BUILD_DIR] [-r RUNS] [MODULE...]
# Default modules: the Debian XMs (solarwolf's) and three made with 32
# channels: from solarwolf's arg.xm (8 channels), tecnoballz's tecnoballz.mod
# (4) and pachi's stage3.s3m (8), each channel written out again beside
# itself, the copies without their effects (the same song, as long, with 32
# voices).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$here/build/default
runs=3
while getopts "b:r:" opt; do
  case $opt in
    b) build=$OPTARG ;;
    r) runs=$OPTARG ;;
    *) echo "usage: $0 [-b BUILD_DIR] [-r RUNS] [MODULE...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "time_render: RUNS must be a positive number" >&2; exit 2; }
[[ -x $build/gf1play ]] || { echo "time_render: no gf1play in $build" >&2; exit 1; }
for tool in xmp openmpt123 python3; do
  command -v "$tool" >/dev/null || { echo "time_render: $tool is not installed" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$here/bench/widen_modules.sh"

modules=("$@")
if [[ ${#modules[@]} -eq 0 ]]; then
  for m in /usr/share/games/solarwolf/data/music/*.xm; do [[ -f $m ]] && modules+=("$m"); done
  if [[ -f /usr/share/games/solarwolf/data/music/arg.xm ]]; then
    mkdir -p "$work/made"
    widen_xm /usr/share/games/solarwolf/data/music/arg.xm "$work/made/arg32.xm"
    modules+=("$work/made/arg32.xm")
  fi
  mkdir -p "$work/made"
  if [[ -f /usr/share/games/tecnoballz/musics/tecnoballz.mod ]]; then
    widen_mod /usr/share/games/tecnoballz/musics/tecnoballz.mod "$work/made/tecnoballz32.mod"
    modules+=("$work/made/tecnoballz32.mod")
  fi
  if [[ -f /usr/share/pachi/music/stage3.s3m ]]; then
    widen_s3m /usr/share/pachi/music/stage3.s3m "$work/made/stage3_32.s3m"
    modules+=("$work/made/stage3_32.s3m")
  fi
fi
[[ ${#modules[@]} -gt 0 ]] || { echo "time_render: no modules" >&2; exit 1; }

# The timer: runs a command as a child, its output thrown away, and prints
# its wall time and peak resident memory (from wait4). A child starts with
# its parent's peak, so the timer is a small C program rather than a script.
cat >"$work/measure.c" <<'C'
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
int main(int argc, char **argv) {
  if (argc < 2) return 2;
  struct timespec a, b;
  clock_gettime(CLOCK_MONOTONIC, &a);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  struct rusage use;
  if (pid < 0 || wait4(pid, &status, 0, &use) < 0) return 1;
  clock_gettime(CLOCK_MONOTONIC, &b);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  printf("%.6f %ld\n", (double)(b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9, use.ru_maxrss);
  return 0;
}
C
cc -O2 -o "$work/measure" "$work/measure.c"

# One timed run of a command: prints "wall_seconds peak_kB". The command's
# output file is removed before it, untimed: every run writes a new file, as
# a render for a listener does, and no player's time includes the file
# system dropping the blocks of the file it replaces (which, on a disk
# mounted with discard, waits for the disk).
timed() {  # OUTPUT_FILE COMMAND...
  local output=$1
  shift
  rm -f "$output"
  "$work/measure" "$@" || { echo "time_render: failed: $*" >&2; exit 1; }
}

printf '%-22s %4s %9s %9s %9s %8s %8s %8s %8s %8s\n' module ch "gf1play" "xmp" "openmpt" "/xmp" "/openmpt" \
  "gf1 MB" "xmp MB" "mpt MB"
for m in "${modules[@]}"; do
  name=$(basename "$m")
  cp "$m" "$work/$name"
  channels=$("$build/gf1play" --info "$m" 2>/dev/null | sed -n 's/^Channels: *\([0-9]*\) in the file.*/\1/p')
  g_cmd=("$work/gf1play.wav" "$build/gf1play" --render "$work/gf1play.wav" "$work/$name")
  x_cmd=("$work/xmp.wav" xmp -q -i linear -f 44100 -o "$work/xmp.wav" "$work/$name")
  o_cmd=("$work/$name.wav" openmpt123 --quiet --render --force --no-float --samplerate 44100 --output-type wav
    "$work/$name")
  # One untimed run of each, then the players in turn, run after run: a
  # machine whose speed drifts (a shared host) drifts for all three alike.
  timed "${g_cmd[@]}" >/dev/null
  timed "${x_cmd[@]}" >/dev/null
  timed "${o_cmd[@]}" >/dev/null
  times=()
  for ((r = 0; r < runs; r++)); do
    times+=("g $(timed "${g_cmd[@]}")" "x $(timed "${x_cmd[@]}")" "o $(timed "${o_cmd[@]}")")
  done
  printf '%s\n' "${times[@]}" | python3 -c '
import sys
name, ch = sys.argv[1], sys.argv[2]
walls, peaks = {}, {}
for line in sys.stdin:
    player, wall, kb = line.split()
    walls.setdefault(player, []).append(float(wall))
    peaks[player] = max(peaks.get(player, 0), int(kb))
g, x, o = (sum(walls[p]) / len(walls[p]) for p in "gxo")
gp, xp, op = (peaks[p] / 1024 for p in "gxo")
print(f"{name[:22]:<22} {ch:>4} {g:8.3f}s {x:8.3f}s {o:8.3f}s {g / x:8.2f} {g / o:8.2f} {gp:8.1f} {xp:8.1f} {op:8.1f}")
' "$name" "$channels"
done
echo "(mean wall time of $runs runs per player, the players taking turns; /xmp and /openmpt: gf1play's time as a share;"
echo " MB: peak resident memory)"
