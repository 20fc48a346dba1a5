#!/usr/bin/env bash
# MOD files of Debian's tecnoballz-data: every one loads as a 4-channel MOD
# with 31 instruments and its whole size counted; a few play their rows and
# last as long as the reference player finds; impossible channel counts are
# refused with a reason.
set -euo pipefail
play="$ZV_BUILD_DIR/gf1play"
modules="$(dirname "${BASH_SOURCE[0]}")/gf1play_modules.py"
dir=/usr/share/games/tecnoballz/musics
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[[ -f "$dir/tecnoballz.mod" ]] || { echo "tecnoballz-data is not installed"; exit 77; }

mods=()
for f in "$dir"/*.mod; do
  # area1-game2.mod is an XM under a MOD's name.
  [[ "$(dd if="$f" bs=1 skip=1080 count=4 2>/dev/null)" == "M.K." ]] || continue
  "$play" --info --json "$f" >"$work/$(basename "$f").json"
  mods+=("$f")
done
[[ ${#mods[@]} -eq 14 ]] || { echo "${#mods[@]} MODs found, not 14"; exit 1; }
python3 - "$work" "${mods[@]}" <<'PY'
import json, os, sys
for path in sys.argv[2:]:
    song = json.load(open(os.path.join(sys.argv[1], os.path.basename(path) + ".json")))
    assert song["status"] == 0 and song["formatCode"] == 1, f"{path}: {song.get('status')} {song.get('error')}"
    assert song["fileChannelCount"] == 4 and 1 <= song["channelCount"] <= 4, path
    assert song["instrumentCount"] == 31 == len(song["instruments"]), path
    assert song["moduleByteSize"] == os.path.getsize(path), f"{path}: {song['moduleByteSize']}"
    samples = [s for i in song["instruments"] for s in i["samples"]]
    assert samples and all(s["sampleEnd"] <= s["sampleLength"] and s["sampleWidth"] == 0 for s in samples), path
PY

# High-score plays its nine orders straight through: 576 rows of 0.12 s.
"$play" --trace "$dir/high-score.mod" >"$work/trace.csv"
rows=$(for o in 0 1 2 3 4 5 6 7 8; do printf '%s:0-63 ' "$o"; done)
python3 "$modules" check "$work/trace.csv" "$rows" 69.12

# Song lengths as openmpt measures them; a player may differ by 2%.
for c in "tecnoballz.mod 192.68" "gardien-go.mod 83.30"; do
  read -r name seconds <<<"$c"
  "$play" --trace "$dir/$name" | tail -1 >"$work/end"
  python3 - "$work/end" "$name" "$seconds" <<'PY'
import sys
end = float(open(sys.argv[1]).read().split(",")[1])
assert abs(end / float(sys.argv[3]) - 1) < 0.02, f"{sys.argv[2]}: {end} s, not {sys.argv[3]}"
PY
done

# Channel counts the row buffer cannot hold are no MOD signature; one above
# 32 is named with the limit.
for c in "0CHN|not a recognised module format" "99CH|names 99 channels; the player plays at most 32"; do
  IFS='|' read -r sig message <<<"$c"
  cp "$dir/high-score.mod" "$work/$sig.mod"
  printf '%s' "$sig" | dd of="$work/$sig.mod" bs=1 seek=1080 conv=notrunc 2>/dev/null
  rc=0
  "$play" --info "$work/$sig.mod" >/dev/null 2>"$work/err" || rc=$?
  [[ $rc -eq 1 ]] || { echo "$sig: exit code $rc, not 1"; exit 1; }
  grep -qF "$message" "$work/err" || { echo "$sig: $(cat "$work/err")"; exit 1; }
done
