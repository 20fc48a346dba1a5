#!/usr/bin/env bash
# What playing in real time costs: gf1play plays a 32-channel XM (made from
# solarwolf's arg.xm, as time_render.sh makes it) through SDL's disk or
# dummy sound driver for a set time, and the demo runs in a window under a
# virtual X server (Xvfb, --scale 1, SDL's software renderer) with its music
# on the same driver. Each run is a child process measured as a whole (all
# its threads, from wait4): CPU time (user + system) per second of wall time,
# voluntary and involuntary context switches per second, and the underruns
# and dropped frames the program reports at its end.
#
# usage: bench/time_realtime.sh [-b BUILD_DIR] [-r RUNS] [-t SECONDS] [-a disk|dummy] [-s] [-d] [MODULE]
#   -t  how long gf1play plays (default 20 s; the demo runs to its own end, about 25 s)
#   -s  gf1play only;  -d  the demo only
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$here/build/default
runs=3
seconds=20
driver=disk
player=1
demo=1
while getopts "b:r:t:a:sd" opt; do
  case $opt in
    b) build=$OPTARG ;;
    r) runs=$OPTARG ;;
    t) seconds=$OPTARG ;;
    a) driver=$OPTARG ;;
    s) demo=0 ;;
    d) player=0 ;;
    *) echo "usage: $0 [-b BUILD_DIR] [-r RUNS] [-t SECONDS] [-a disk|dummy] [-s] [-d] [MODULE]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "time_realtime: RUNS must be a positive number" >&2; exit 2; }
[[ $seconds =~ ^[1-9][0-9]*$ ]] || { echo "time_realtime: SECONDS must be a positive number" >&2; exit 2; }
[[ $driver == disk || $driver == dummy ]] || { echo "time_realtime: the driver is disk or dummy" >&2; exit 2; }
build=$(cd "$build" && pwd)
for exe in gf1play zorvelpantik; do
  [[ -x $build/$exe ]] || { echo "time_realtime: no $exe in $build" >&2; exit 1; }
done
command -v python3 >/dev/null || { echo "time_realtime: python3 is not installed" >&2; exit 1; }
if ((demo)) && ! command -v Xvfb >/dev/null; then
  echo "time_realtime: Xvfb is not installed: the demo is not measured" >&2
  demo=0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$here/bench/widen_modules.sh"

module=${1:-}
if [[ -z $module ]]; then
  arg=/usr/share/games/solarwolf/data/music/arg.xm
  [[ -f $arg ]] || { echo "time_realtime: no module given, and $arg is not there" >&2; exit 1; }
  widen_xm "$arg" "$work/arg32.xm"
  module=$work/arg32.xm
fi

# The meter: runs a command as a child with its standard output thrown away
# and its standard error into a file, and prints its wall time, CPU times and
# context switches (from wait4, which counts every thread of the child).
cat >"$work/meter.c" <<'C'
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
int main(int argc, char **argv) {
  if (argc < 3) return 2;
  struct timespec a, b;
  clock_gettime(CLOCK_MONOTONIC, &a);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    int err = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null, 1);
    dup2(err, 2);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  struct rusage use;
  if (pid < 0 || wait4(pid, &status, 0, &use) < 0) return 1;
  clock_gettime(CLOCK_MONOTONIC, &b);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  printf("%.6f %.6f %.6f %ld %ld\n", (double)(b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9,
         use.ru_utime.tv_sec + use.ru_utime.tv_usec / 1e6, use.ru_stime.tv_sec + use.ru_stime.tv_usec / 1e6,
         use.ru_nvcsw, use.ru_nivcsw);
  return 0;
}
C
cc -O2 -o "$work/meter" "$work/meter.c"

# The underruns and dropped frames a run's standard error reports (none
# reported: none happened).
sound_counts() {  # STDERR_FILE
  python3 - "$1" <<'PY'
import re, sys
text = open(sys.argv[1], errors="replace").read()
m = re.search(r"ran short (\d+) times, and (\d+) frames were dropped", text) or \
    re.search(r"(\d+) underruns, (\d+) frames dropped", text)
print(*(m.groups() if m else ("0", "0")))
PY
}

printf '%-10s %5s %8s %8s %8s %10s %10s %9s %9s\n' run "" "wall s" "CPU s" "% core" "vol cs/s" "invol cs/s" underruns dropped
# Runs a command RUNS times: a line per run, then the mean and the spread.
measure() {  # NAME COMMAND...
  local name=$1
  shift
  : >"$work/rows"
  for ((r = 1; r <= runs; r++)); do
    local line
    line=$("$work/meter" "$work/err" "$@") || { echo "time_realtime: failed: $*" >&2; cat "$work/err" >&2; exit 1; }
    echo "$line $(sound_counts "$work/err")" >>"$work/rows"
  done
  python3 - "$name" "$work/rows" <<'PY'
import sys
name, rows = sys.argv[1], [list(map(float, l.split())) for l in open(sys.argv[2])]
def show(label, wall, user, system, vol, invol, under, drop):
    cpu = user + system
    print(f"{name[:10]:<10} {label:>5} {wall:8.2f} {cpu:8.3f} {100 * cpu / wall:7.2f}% {vol / wall:10.1f} "
          f"{invol / wall:10.1f} {under:9.0f} {drop:9.0f}")
for i, r in enumerate(rows, 1):
    show(f"#{i}", *r)
if len(rows) > 1:
    share = [100 * (r[1] + r[2]) / r[0] for r in rows]
    switches = [r[3] / r[0] for r in rows]
    mean = [sum(c) / len(rows) for c in zip(*rows)]
    show("mean", *mean)
    print(f"{'':<10} {'':>5} CPU {min(share):.2f}..{max(share):.2f}% of a core, "
          f"{min(switches):.0f}..{max(switches):.0f} voluntary switches a second")
PY
}

export SDL_AUDIODRIVER=$driver SDL_DISKAUDIOFILE=/dev/null
if ((player)); then
  measure gf1play "$build/gf1play" --seconds "$seconds" "$module" </dev/null
fi
if ((demo)); then
  unset WAYLAND_DISPLAY
  export SDL_RENDER_DRIVER=software
  # A virtual X server of the run's own: the meter counts the demo's process alone.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
  for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
  [[ -s $work/display ]] || { echo "time_realtime: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$(cat "$work/display")
  measure demo "$build/zorvelpantik" --dos-dir "$build" --scale 1 <<<y
fi
echo "(driver $driver; % core: user + system time over wall time; cs/s: context switches a second, all threads)"
