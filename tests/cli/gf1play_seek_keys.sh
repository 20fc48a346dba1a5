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
import os, re, sys

play, work, here = sys.argv[1:4]
sys.path.insert(0, here)
from gf1play_modules import xm, NOTE
from pty_run import PtyRun, disk_sound_env, exited_ok

# Two songs: orders 0-29 (57.6 s, the last jumping back to order 0 on its
# last row) and orders 30-34 (9.6 s, ending in the wrap).
module = os.path.join(work, "two_long.xm")
with open(module, "wb") as f:
    f.write(xm("two long", [0] * 29 + [1] + [2] * 5,
               [{0: NOTE}, {0: NOTE, 15: {1: (0, 0x0B, 0)}}, {0: {0: (61, 0, 0)}}]))

env = disk_sound_env(work)
CLOCK = re.compile(rb"BPM +\d+  (\d+):(\d\d)/(\d+):(\d\d)")
SONG = re.compile(rb"\(song (\d)/2\)")

class Run(PtyRun):
    def __init__(self, *args):
        self.song = None  # the view redraws only lines that change: the song line may be old
        super().__init__(play, [*args, module], env)

    def on_read(self):
        songs = SONG.findall(self.screen)
        if songs:
            self.song = int(songs[-1])

    def shown(self):
        """The last clock drawn (seconds played, length) and song, or None."""
        clocks = CLOCK.findall(self.screen)
        if not clocks or self.song is None:
            return None
        m, s, lm, ls = (int(x) for x in clocks[-1])
        return 60 * m + s, 60 * lm + ls, self.song

    def wait_for(self, test):
        self.screen = b""
        return self.wait_until(lambda: self.shown() is not None and test(*self.shown()))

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
if not exited_ok(run.wait_exit()):
    fail(run, "seeking past the song's end did not end the run")
PY
rc=$?
[[ $rc == 0 ]] || exit 1
echo "., N and P seek and choose songs; --seek starts there"
