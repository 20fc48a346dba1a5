#!/usr/bin/env bash
# The live view's seek and song keys on a terminal: . and , move the song
# 10 s on and back (the view's clock follows, beside the song's length), N
# and P choose the next and previous song of the order list, and --seek
# starts the music there. gf1play runs on a pseudo-terminal, its sound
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
from gf1play_modules import xm, NOTE

# Two songs: orders 0-29 (57.6 s, the last jumping back to order 0 on its
# last row) and orders 30-34 (9.6 s, ending in the wrap).
module = os.path.join(work, "two_long.xm")
with open(module, "wb") as f:
    f.write(xm("two long", [0] * 29 + [1] + [2] * 5,
               [{0: NOTE}, {0: NOTE, 15: {1: (0, 0x0B, 0)}}, {0: {0: (61, 0, 0)}}]))

# Generous bounds: the check must hold on a loaded machine and under the sanitizers.
WAIT = 30.0
env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=os.path.join(work, "device.raw"), TERM="xterm")
CLOCK = re.compile(rb"BPM +\d+  (\d+):(\d\d)/(\d+):(\d\d)")
SONG = re.compile(rb"\(song (\d)/2\)")

class Run:
    def __init__(self, *args):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(play, [play, *args, module], env)
        self.screen = b""
        self.song = None  # the view redraws only lines that change: the song line may be old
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
                except OSError:
                    ready = []
                songs = SONG.findall(self.screen)
                if songs:
                    self.song = int(songs[-1])
            if self.status is not None and not ready:
                return False
            if left <= 0:
                return True

    def shown(self):
        """The last clock drawn (seconds played, length) and song, or None."""
        clocks = CLOCK.findall(self.screen)
        if not clocks or self.song is None:
            return None
        m, s, lm, ls = (int(x) for x in clocks[-1])
        return 60 * m + s, 60 * lm + ls, self.song

    def wait_for(self, test):
        self.screen = b""
        end = time.monotonic() + WAIT
        while time.monotonic() < end:
            alive = self.pump(0.1)
            if self.shown() and test(*self.shown()):
                return True
            if not alive:
                return False
        return False

    def kill(self):
        if self.status is None:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)

def fail(run, why):
    run.kill()
    sys.exit(f"{why}\nlast drawn: {run.shown()}, exit status {run.status}")

# The seeks land within the real time the checks take (bounded by WAIT).
run = Run()
if not run.wait_for(lambda t, length, song: song == 1 and length == 57 and t < 10):
    fail(run, "the live view never showed song 1 of 57 s at its start")
os.write(run.fd, b"...")
if not run.wait_for(lambda t, length, song: t >= 30):
    fail(run, "three presses of . did not take the song 30 s on")
at = run.shown()[0]
os.write(run.fd, b",")
if not run.wait_for(lambda t, length, song: t < at and t >= at - 11):
    fail(run, f", at {at} s did not take the song 10 s back")
os.write(run.fd, b"N")
if not run.wait_for(lambda t, length, song: song == 2 and length == 9):
    fail(run, "N did not choose song 2, of 9 s")
os.write(run.fd, b"P")
if not run.wait_for(lambda t, length, song: song == 1 and t < 10):
    fail(run, "P did not choose song 1 again from its start")
os.write(run.fd, b"q")
run.pump(1)

# --seek 40 starts there; . past the end ends the run.
run = Run("--seek", "40")
if not run.wait_for(lambda t, length, song: song == 1 and t >= 40):
    fail(run, "--seek 40 did not start the song at 40 s")
os.write(run.fd, b"..")
end = time.monotonic() + WAIT
while run.pump(0.1) and time.monotonic() < end:
    pass
if not (run.status is not None and os.WIFEXITED(run.status) and os.WEXITSTATUS(run.status) == 0):
    fail(run, "seeking past the song's end did not end the run")
PY
rc=$?
[[ $rc == 0 ]] || exit 1
echo "., n and p seek and choose songs; --seek starts there"
