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
import os, pty, re, select, signal, sys, time

play, work, here = sys.argv[1:4]
sys.path.insert(0, here)
from gf1play_modules import xm

# 40 orders of one slow pattern (64 rows of 0.625 s): the song itself stays
# in its first order for the whole check.
module = os.path.join(work, "forty_orders.xm")
with open(module, "wb") as f:
    f.write(xm("forty orders", [0] * 40, [{0: {0: (49, 0, 0)}}], speed=15, bpm=60, rows=64))
# A second file, told apart by its order count.
second = os.path.join(work, "twenty_orders.xm")
with open(second, "wb") as f:
    f.write(xm("twenty orders", [0] * 20, [{0: {0: (49, 0, 0)}}], speed=15, bpm=60, rows=64))

# Generous bounds: the check must hold on a loaded machine and under the sanitizers.
WAIT = 30.0
env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=os.path.join(work, "device.raw"), TERM="xterm")

class Run:
    def __init__(self, files=(module,)):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(play, [play, *files], env)
        self.screen = b""
        self.status = None

    def pump(self, seconds):
        """Reads what the program draws for up to `seconds`; False once it has exited."""
        end = time.monotonic() + seconds
        while True:
            if self.status is None:
                pid, status = os.waitpid(self.pid, os.WNOHANG)
                if pid:
                    self.status = status
            left = end - time.monotonic()
            ready, _, _ = select.select([self.fd], [], [], max(0.0, min(left, 0.05)))
            if ready:
                try:
                    self.screen += os.read(self.fd, 65536)
                except OSError:  # the program has closed the terminal
                    ready = []
            if self.status is not None and not ready:
                return False
            if left <= 0:
                return True

    def orders(self, of=40):
        return [int(m) for m in re.findall(rb"order +(\d+)/%d" % of, self.screen)]

    def wait_for_order(self, order, of=40):
        """Waits until the view shows the order of a song of that many orders."""
        end = time.monotonic() + WAIT
        while time.monotonic() < end:
            alive = self.pump(0.1)
            if self.orders(of) and self.orders(of)[-1] == order:
                return True
            if not alive:
                return False
        return False

    def wait_exit(self):
        end = time.monotonic() + WAIT
        while self.pump(0.1) and time.monotonic() < end:
            pass
        return self.status

    def kill(self):
        if self.status is None:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)

def fail(run, why):
    run.kill()
    tail = run.screen[-600:].decode(errors="replace")
    sys.exit(f"{why}\nlast output: {tail!r}")

def exited_ok(status):
    return status is not None and os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0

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
