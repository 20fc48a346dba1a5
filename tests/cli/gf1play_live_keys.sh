#!/usr/bin/env bash
# The live view's keys on a terminal: 30 right arrows typed in one burst move
# the song 30 orders on and the player goes on playing (a burst longer than
# one read of the terminal is no Escape), until q ends it with exit code 0;
# an Escape on its own ends the run too; with two files n and p go to the
# next and the previous one. gf1play runs on a pseudo-terminal, its sound
# going to SDL's disk driver.
set -uo pipefail
play="$ZV_BUILD_DIR/gf1play"
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
here=$(dirname "${BASH_SOURCE[0]}")

python3 - "$play" "$work" "$here" <<'PY'
import os, re, sys

play, work, here = sys.argv[1:4]
sys.path.insert(0, here)
from gf1play_modules import xm
from pty_run import PtyRun, disk_sound_env, exited_ok

# 40 orders of one slow pattern (64 rows of 0.625 s): the song itself stays
# in its first order for the whole check.
module = os.path.join(work, "forty_orders.xm")
with open(module, "wb") as f:
    f.write(xm("forty orders", [0] * 40, [{0: {0: (49, 0, 0)}}], speed=15, bpm=60, rows=64))
# A second file, told apart by its order count.
second = os.path.join(work, "twenty_orders.xm")
with open(second, "wb") as f:
    f.write(xm("twenty orders", [0] * 20, [{0: {0: (49, 0, 0)}}], speed=15, bpm=60, rows=64))

env = disk_sound_env(work)

class Run(PtyRun):
    def __init__(self, files=(module,)):
        super().__init__(play, files, env)

    def orders(self, of=40):
        return [int(m) for m in re.findall(rb"order +(\d+)/%d" % of, self.screen)]

    def wait_for_order(self, order, of=40):
        """Waits until the view shows the order of a song of that many orders."""
        return self.wait_until(lambda: bool(self.orders(of)) and self.orders(of)[-1] == order)

def fail(run, why):
    run.kill()
    tail = run.screen[-600:].decode(errors="replace")
    sys.exit(f"{why}\nlast output: {tail!r}")

# 30 right arrows in one write: order 30, still playing; then q.
run = Run()
if not run.wait_for_order(0):
    fail(run, "the live view never showed order 0")
os.write(run.fd, b"\x1b[C" * 30)
if not run.wait_for_order(30):
    fail(run, f"30 right arrows did not take the song to order 30 (orders shown {sorted(set(run.orders()))}, "
              f"exit status {run.status})")
if not run.pump(0.5):
    fail(run, f"the player stopped after the arrows (exit status {run.status})")
os.write(run.fd, b"q")
if not exited_ok(run.wait_exit()):
    fail(run, f"q after the arrows: exit status {run.status}, not 0")

# An Escape on its own ends the run.
run = Run()
if not run.wait_for_order(0):
    fail(run, "the live view never showed order 0")
os.write(run.fd, b"\x1b")
if not exited_ok(run.wait_exit()):
    fail(run, f"a lone Escape: exit status {run.status}, not an exit with code 0")

# Two files: n the second, p the first again, n the second, q the end.
run = Run((module, second))
for key, orders in ((None, 40), (b"n", 20), (b"p", 40), (b"n", 20)):
    if key:
        run.screen = b""
        os.write(run.fd, key)
    if not run.wait_for_order(0, orders):
        fail(run, f"after {key}: the song of {orders} orders never showed")
os.write(run.fd, b"q")
if not exited_ok(run.wait_exit()):
    fail(run, f"q on the second file: exit status {run.status}, not 0")
PY
rc=$?
[[ $rc == 0 ]] || exit 1
echo "a burst of arrow keys moves the order and the player goes on; q and a lone Escape end it; n and p change the file"
