"""gf1play on a pseudo-terminal, for the checks of its live view and keys.

A run reads what the program draws as it comes, takes keys written to its
terminal, and ends by itself or by kill(). The bounds are generous: the
checks must hold on a loaded machine and under the sanitizers."""
import os
import pty
import select
import signal
import time

WAIT = 30.0


def disk_sound_env(work):
    """The environment of a run whose sound goes to SDL's disk driver."""
    return dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=os.path.join(work, "device.raw"),
                TERM="xterm")


class PtyRun:
    def __init__(self, play, args, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(play, [play, *args], env)
        self.screen = b""
        self.status = None

    def on_read(self):
        """Called after each read of the terminal; for what a check keeps."""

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
                    self.on_read()
                except OSError:  # the program has closed the terminal
                    ready = []
            if self.status is not None and not ready:
                return False
            if left <= 0:
                return True

    def wait_until(self, test):
        """Pumps until test() holds (True), the program ends or WAIT passes (False)."""
        end = time.monotonic() + WAIT
        while time.monotonic() < end:
            alive = self.pump(0.1)
            if test():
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


def exited_ok(status):
    return status is not None and os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0
