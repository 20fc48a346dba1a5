#!/usr/bin/env bash
# Runs each fuzz target of the fuzz preset's build for SECONDS (default 30),
# one after the other, from the seed corpus and the corpus kept in
# build/fuzz/corpus/TARGET. An input that fails is written to
# build/fuzz/artifacts/ and the script fails: keep it as a case in
# tests/fuzz/cases/ once the fault is fixed. Further arguments go to libFuzzer.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-30}
shift || true
build="$here/build/fuzz"
mkdir -p "$build/artifacts"
for target in load play capi; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  echo "fuzz: zv_${target}_fuzzer for ${seconds} s" >&2
  # The timeout is far above the slowest input (a load and 2.5 s of
  # playback take well under a second even under the sanitizers).
  log="$build/fuzz-$target.log"
  if ! "$build/zv_${target}_fuzzer" -max_total_time="$seconds" -max_len=16384 -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" "$@" "$corpus" "$build/fuzz-seeds" >"$log" 2>&1; then
    tail -n 80 "$log" >&2
    echo "fuzz: zv_${target}_fuzzer failed; the input is in $build/artifacts/" >&2
    exit 1
  fi
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$log" >&2 || true
done
