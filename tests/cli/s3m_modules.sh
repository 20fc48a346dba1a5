#!/usr/bin/env bash
# Every S3M module of Debian's pachi-data loads (status 0) and reports its
# format, channels and samples.
set -euo pipefail
play="$ZV_BUILD_DIR/gf1play"
shopt -s nullglob
modules=(/usr/share/pachi/music/*.s3m)
if [[ ${#modules[@]} -eq 0 ]]; then
  echo "pachi-data's S3M modules are not installed"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for m in "${modules[@]}"; do
  for dma in on off; do
    "$play" --info --json --dma "$dma" "$m" >"$work/out.json" || { echo "$m (DMA $dma): load failed"; exit 1; }
    python3 - "$work/out.json" "$m" "$(stat -c %s "$m")" <<'PY'
import json, sys
song, name, size = json.load(open(sys.argv[1])), sys.argv[2], int(sys.argv[3])
assert song["status"] == 0 and song["formatCode"] == 2, f"{name}: {song['status']}"
assert 1 <= song["channelCount"] <= song["fileChannelCount"] <= 32, name
assert song["moduleByteSize"] == size, f"{name}: {song['moduleByteSize']} of {size} bytes"
samples = [s for i in song["instruments"] for s in i["samples"]]
assert samples, f"{name}: no samples"
for s in samples:
    assert s["sampleEnd"] <= s["sampleLength"] and s["sampleWidth"] == 0, f"{name}: {s}"
    assert s["cardAddress"] + s["sampleEnd"] < 0x100000, f"{name}: {s}"
PY
  done
done
