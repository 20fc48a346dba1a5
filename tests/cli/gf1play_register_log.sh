#!/usr/bin/env bash
# gf1play --register-log: every port access to the card, at the port that
# ULTRASND names, as CSV: the header, machine times that never fall, the
# register selected at the time for the data ports only, and a note's
# frequency write on register 01h. Without --render or --trace it is refused.
set -euo pipefail
play="$ZV_BUILD_DIR/gf1play"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$(dirname "${BASH_SOURCE[0]}")/gf1play_modules.py" "$work" >/dev/null

export ULTRASND=240,1,1,5,7
"$play" --trace --register-log "$work/trace_log.csv" "$work/note_c40.xm" >/dev/null
"$play" --render "$work/out.wav" --register-log "$work/render_log.csv" "$work/note_c40.xm"
"$play" --render "$work/sample.wav" --play-sample 1 --seconds 0.2 --register-log "$work/sample_log.csv" \
  "$work/sine.xm"
for log in trace_log render_log sample_log; do
  python3 - "$work/$log.csv" <<'PY' || { echo "$log"; exit 1; }
import re, sys
lines = open(sys.argv[1]).read().splitlines()
assert lines[0] == "time_s,port,register,value,direction", lines[0]
rows = [l.split(",") for l in lines[1:]]
assert len(rows) > 100, len(rows)
times = [float(r[0]) for r in rows]
assert all(re.fullmatch(r"\d+\.\d{6}", r[0]) for r in rows), rows[0]
assert all(b >= a for a, b in zip(times, times[1:])), "times fall"
ports = {int(r[1], 16) for r in rows}
assert all(0x240 <= p <= 0x24F or 0x342 <= p <= 0x347 for p in ports), sorted(map(hex, ports))
assert all(r[4] in ("in", "out") for r in rows)
data = [r for r in rows if r[1] in ("0x344", "0x345")]
assert data and all(re.fullmatch(r"0x[0-9a-f]{2}", r[2]) for r in data), data[:3]
assert all(r[2] == "" for r in rows if r[1] not in ("0x344", "0x345")), "a register on a port that is no data port"
# The note's frequency: C-4 of an 8363 Hz sample with 14 voices (44.1 kHz
# output) steps 8363 / 44100 of a sample at each output sample, in 1/1024s.
freq = [int(r[3], 16) for r in data if r[2] == "0x01" and r[4] == "out"]
want = 8363 / 44100 * 1024
assert any(abs(f / want - 1) < 0.01 for f in freq), (freq[:8], want)
PY
done

# The voice select port is logged too, with no register.
grep -q "^[0-9.]*,0x342,,0x" "$work/trace_log.csv" || { echo "no voice select in the log"; exit 1; }

rc=0
"$play" --register-log "$work/x.csv" --info "$work/plain.xm" >/dev/null 2>"$work/err" || rc=$?
[[ $rc -eq 2 ]] && grep -q -- "--register-log" "$work/err" || { echo "--register-log with --info: $rc"; exit 1; }
rc=0
"$play" --trace --register-log "$work/no/such/dir.csv" "$work/plain.xm" >/dev/null 2>"$work/err" || rc=$?
[[ $rc -eq 1 ]] && grep -q "no/such/dir.csv" "$work/err" || { echo "unwritable log: exit code $rc"; exit 1; }
