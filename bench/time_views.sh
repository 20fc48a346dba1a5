#!/usr/bin/env bash
# What gf1play's live views cost: the processor time of a real-time play of
# a module for SECONDS with each view on a terminal (tmux, 120x40, the sound
# going to SDL's disk driver), against the same play without a terminal,
# which draws nothing; the least of RUNS runs of each. The difference over
# the seconds played is the view's share of one core.
# Usage: bench/time_views.sh [BUILD_DIR] [SECONDS] [RUNS] [MODULE]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$here/build/default}" && pwd)
seconds=${2:-20}
runs=${3:-3}
module=${4:-$build/zwipo.xm}
command -v tmux >/dev/null || { echo "time_views: tmux is not installed" >&2; exit 1; }
[[ -x $build/gf1play ]] || { echo "time_views: no gf1play in $build" >&2; exit 1; }
work=$(mktemp -d)
sock="$work/tmux.sock"
trap 'tmux -S "$sock" kill-server 2>/dev/null; rm -rf "$work"' EXIT

# Runs gf1play to its end and writes the processor seconds it took.
cat >"$work/cpu.py" <<'PY'
import resource, subprocess, sys
subprocess.run(sys.argv[2:], check=True, stderr=open(sys.argv[1] + ".err", "w"))
u = resource.getrusage(resource.RUSAGE_CHILDREN)
open(sys.argv[1], "w").write(f"{u.ru_utime + u.ru_stime:.3f}\n")
PY
least() { python3 -c "import sys; print(min(float(open(f).read()) for f in sys.argv[1:]))" "$@"; }
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
play=("$build/gf1play" --seconds "$seconds")

for ((r = 0; r < runs; ++r)); do
  python3 "$work/cpu.py" "$work/none.$r" "${play[@]}" "$module" </dev/null >/dev/null
done
printf '| %-10s | %12s | %14s |\n' view "CPU [s]" "view [% core]"
echo "|:-----------|-------------:|---------------:|"
base=$(least "$work"/none.?)
printf '| %-10s | %12s | %14s |\n' none "$base" -
for view in channels pattern card; do
  for ((r = 0; r < runs; ++r)); do
    tmux -S "$sock" new-session -d -x 120 -y 40 \
      "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null python3 $work/cpu.py $work/$view.$r ${play[*]} --view $view $module"
    while [[ ! -s $work/$view.$r ]]; do sleep 0.5; done
  done
  cpu=$(least "$work/$view".?)
  share=$(python3 -c "print(f'{($cpu - $base) / $seconds * 100:.2f}')")
  printf '| %-10s | %12s | %14s |\n' "$view" "$cpu" "$share"
done
