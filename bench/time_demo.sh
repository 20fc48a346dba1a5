#!/usr/bin/env bash
# Times whole runs of the programs: the demo headless (answered yes, so with
# its music) with its frames dumped to /dev/null, the same writing a PNG per
# frame, and gf1play's report of the demo's module. With hyperfine installed
# it does the timing; otherwise each run is timed by the clock, the start of
# its shell included. Usage: bench/time_demo.sh [BUILD_DIR] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$here/build/default}" && pwd)
runs=${2:-5}
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "time_demo: RUNS must be a positive number" >&2; exit 1; }
for exe in zorvelpantik gf1play; do
  [[ -x $build/$exe ]] || { echo "time_demo: no $exe in $build" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/frames"

names=("demo --dump-vga /dev/null" "demo --frames DIR" "gf1play --info zwipo.xm")
commands=(
  "echo y | '$build/zorvelpantik' --headless --dos-dir '$build' --dump-vga /dev/null >/dev/null"
  "echo y | '$build/zorvelpantik' --headless --dos-dir '$build' --frames '$work/frames' >/dev/null"
  "'$build/gf1play' --info '$build/zwipo.xm' >/dev/null"
)

if command -v hyperfine >/dev/null; then
  args=()
  for i in "${!names[@]}"; do args+=(-n "${names[$i]}" "${commands[$i]}"); done
  hyperfine --style none --warmup 1 --runs "$runs" --export-markdown "$work/table.md" "${args[@]}" >/dev/null
  cat "$work/table.md"
  exit 0
fi

ms() { printf '%d.%03d' $(($1 / 1000000)) $(($1 / 1000 % 1000)); }
row() { printf '| %-26s | %9s | %9s | %9s |\n' "$@"; }
row Command "Mean [ms]" "Min [ms]" "Max [ms]"
echo "|:---------------------------|----------:|----------:|----------:|"
for i in "${!names[@]}"; do
  bash -c "${commands[$i]}"  # a warm-up run, untimed
  total=0 min=0 max=0
  for ((r = 0; r < runs; r++)); do
    start=$(date +%s%N)
    bash -c "${commands[$i]}"
    ns=$(($(date +%s%N) - start))
    total=$((total + ns))
    ((r == 0 || ns < min)) && min=$ns
    ((ns > max)) && max=$ns
  done
  row "${names[$i]}" "$(ms $((total / runs)))" "$(ms "$min")" "$(ms "$max")"
done
