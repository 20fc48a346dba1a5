#!/usr/bin/env bash
# gf1play's views on a terminal (tmux, its sound going to SDL's disk driver),
# paused by --script in the middle of a row: the pattern view shows the row
# that --trace gives for that moment, with the cells as the XM wrote them,
# and the card view the voices' registers that --register-log gives. A
# narrower window is redrawn with fewer channels; Ctrl-C, and a fault of the
# program, leave the terminal as it was (its settings, the main screen).
# NO_COLOR leaves the colours out, and a dumb terminal gets plain lines.
set -uo pipefail
play="$ZV_BUILD_DIR/gf1play"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 77; }
work=$(mktemp -d)
sock="$work/tmux.sock"
trap 'tmux -S "$sock" kill-server 2>/dev/null; rm -rf "$work"' EXIT

python3 - "$play" "$work" "$here" "$sock" <<'PY'
import os, re, signal, subprocess, sys, time

play, work, here, sock = sys.argv[1:5]
sys.path.insert(0, here)
from gf1play_modules import xm

# Four channels, speed 30 at BPM 60: a row lasts 1.25 s. Row r holds a note
# on channel 1 panned by 8xx; row 1 also a set-volume C20 on channel 2
# (which stays an effect: the file's cell has a volume byte, 0) and a note
# on channel 4.
rows = {r: {0: (49 + r, 8, (r * 16) & 0xFF)} for r in range(16)}
rows[1][1] = (37, 0xC, 0x20)
rows[1][3] = (73, 0, 0)
module = os.path.join(work, "views.xm")
with open(module, "wb") as f:
    f.write(xm("views", [0], [rows], speed=30, bpm=60, channels=4, rows=16))

WAIT = 30.0  # generous: the check must hold on a loaded machine and under the sanitizers

def fail(why):
    sys.exit(why)

def run(*args):
    return subprocess.run([play, *args], capture_output=True, text=True, check=True).stdout

# The moment: halfway between the rows 1 and 2 of the trace.
trace = [l.split(",") for l in run("--trace", "--seconds", "4", module).splitlines()[1:] if not l.startswith("end")]
times = {int(r[3]): float(r[0]) for r in trace if r[1] == "0"}
pause = round((times[1] + times[2]) / 2, 3)
log = os.path.join(work, "log.csv")
paused_trace = run("--trace", "--script", f"{pause}:pause", "--seconds", str(pause + 0.5), "--register-log", log, module)
played = [r.split(",") for r in paused_trace.splitlines()[1:] if not r.startswith("end") and float(r.split(",")[0]) <= pause]
order, pattern, row = (int(v) for v in played[-1][1:4])

# The voices' registers at that moment, from the log's writes.
voices = {}
selected = 0
for line in open(log).read().splitlines()[1:]:
    t, port, reg, value, direction = line.split(",")
    if float(t) > pause or direction != "out":
        continue
    port, value = int(port, 16), int(value, 16)
    if port == 0x322:
        selected = value
        continue
    if port not in (0x324, 0x325):
        continue
    reg = int(reg, 16)
    v = voices.setdefault(selected, {})
    if reg in (0x01, 0x02, 0x03, 0x04, 0x05, 0x09):
        v[reg] = value
    else:  # a register of 8 bits: the high byte of a 16-bit write
        v[reg] = value >> 8 if port == 0x324 else value
    if reg == 0x09:
        v["volume"] = value >> 4
    if reg == 0x0D and not value & 0x03:  # a ramp started: it ends at its bound
        v["volume"] = (v.get(0x08, 0) if not value & 0x40 else v.get(0x07, 0)) << 4

def address(v, high):
    return (((v.get(high, 0) & 0x1FFF) << 16 | v.get(high + 1, 0)) >> 9) & 0xFFFFF

class Pane:
    """A program in a tmux window, run by a wrapper that keeps its pid and,
    once it has ended, its exit status and the terminal's settings."""

    def __init__(self, name, args, env="", width=100, height=30):
        self.name, self.files = name, os.path.join(work, name)
        wrapper = os.path.join(work, "wrapper.py")
        with open(wrapper, "w") as f:
            f.write("import subprocess, sys, termios\n"
                    "out = sys.argv[1]\n"
                    "before = termios.tcgetattr(0)\n"
                    "p = subprocess.Popen(sys.argv[2:])\n"
                    "open(out + '.pid', 'w').write(str(p.pid))\n"
                    "rc = p.wait()\n"
                    "after = termios.tcgetattr(0)\n"
                    "open(out + '.end', 'w').write(f'{rc} {before == after}')\n"
                    "import time; time.sleep(60)\n")
        command = (f"env {env} SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE={work}/{name}.raw "
                   f"ASAN_OPTIONS=detect_leaks=0 python3 {wrapper} {self.files} {play} {' '.join(args)} {module}")
        tmux = ["tmux", "-S", sock]
        if subprocess.run(tmux + ["has-session"], capture_output=True).returncode != 0:
            subprocess.run(tmux + ["new-session", "-d", "-s", "views", "-x", str(width), "-y", str(height), "-n", name,
                                   command], check=True)
        else:
            subprocess.run(tmux + ["new-window", "-t", "views", "-n", name, command], check=True)
        subprocess.run(tmux + ["resize-window", "-t", f"views:{name}", "-x", str(width), "-y", str(height)], check=True)
        self.tmux = tmux

    def screen(self, escapes=False):
        args = ["capture-pane", "-p", "-t", f"views:{self.name}"] + (["-e"] if escapes else [])
        return subprocess.run(self.tmux + args, capture_output=True, text=True).stdout

    def flag(self, name):
        return subprocess.run(self.tmux + ["display", "-p", "-t", f"views:{self.name}", "#{" + name + "}"],
                              capture_output=True, text=True).stdout.strip()

    def wait_for(self, pattern):
        end = time.monotonic() + WAIT
        while time.monotonic() < end:
            s = self.screen()
            if re.search(pattern, s, re.M):
                return s
            time.sleep(0.1)
        fail(f"{self.name}: {pattern!r} never showed; the screen:\n{self.screen()}")

    def keys(self, *keys):
        subprocess.run(self.tmux + ["send-keys", "-t", f"views:{self.name}", *keys], check=True)

    def resize(self, width, height):
        subprocess.run(self.tmux + ["resize-window", "-t", f"views:{self.name}", "-x", str(width), "-y", str(height)],
                       check=True)

    def pid(self):
        end = time.monotonic() + WAIT
        while time.monotonic() < end and not os.path.exists(self.files + ".pid"):
            time.sleep(0.05)
        return int(open(self.files + ".pid").read())

    def end(self):
        end = time.monotonic() + WAIT
        while time.monotonic() < end:
            if os.path.exists(self.files + ".end") and os.path.getsize(self.files + ".end"):
                rc, same = open(self.files + ".end").read().split()
                return int(rc), same == "True"
            time.sleep(0.1)
        fail(f"{self.name}: gf1play did not end; the screen:\n{self.screen()}")

# The pattern view at the pause: the trace's row, its cells as written.
p = Pane("pattern", ["--view", "pattern", "--script", f"{pause}:pause"])
s = p.wait_for(r"^PAUSED")
head = re.search(r"order +(\d+)/\d+ +pattern +(\d+) +row +(\d+)", s)
cursor = [l for l in s.splitlines() if l.startswith(">")]
if not head or (int(head[1]), int(head[2]), int(head[3])) != (order, pattern, row):
    fail(f"the pattern view shows {head and head.groups()}, the trace order {order} pattern {pattern} row {row}:\n{s}")
want = f">{row:3}|C#4 01 .. 810|C-3 01 .. C20|... .. .. ...|C-6 01 .. ..."
if len(cursor) != 1 or cursor[0].rstrip() != want:
    fail(f"the playing row reads {cursor}, not {want!r}:\n{s}")
if "\x1b[" not in p.screen(escapes=True):
    fail("the pattern view has no colours on a terminal that has them")

# The card view at the same moment: the voices' registers of the log.
p.keys("v")
s = p.wait_for(r"^card: \d+ active voices")
lines = {int(l.split()[0]): l for l in s.splitlines() if re.match(r"^ ?\d+ (play|stop) ", l)}
compared = 0
for n, v in sorted(voices.items()):
    if n not in lines or 0x01 not in v:
        continue
    compared += 1
    fields = lines[n].split()
    # n, run, addr, loop, mode, dir, bits, freq, Hz, vol, bar
    control = v.get(0x00, 0)
    want = {
        "loop": f"{address(v, 0x02):05X}-{address(v, 0x04):05X}",
        "bits": "16" if control & 0x04 else "8",
        "mode": "once" if not control & 0x08 else "bidi" if control & 0x10 else "loop",
        "freq": f"{v[0x01]:04X}",
        "vol": f"{v.get('volume', 0):03X}",
    }
    got = {"loop": fields[3], "mode": fields[4], "bits": fields[6], "freq": fields[7], "vol": fields[9]}
    if got != want:
        fail(f"voice {n} shows {got}, the register log {want}:\n{s}")
if compared < 3 or not any(l.split()[1] == "play" for l in lines.values()):
    fail(f"the card view shows no voice playing:\n{s}")

# Narrower: the pattern view again, two of the four channels.
p.keys("v", "v")
p.wait_for(r"^row \|1")
p.resize(40, 20)
s = p.wait_for(r"channels 1-2 of 4")
if any(len(l) > 40 for l in s.splitlines()):
    fail(f"a line passes the 40 columns after the resize:\n{s}")
p.keys("C-c")
rc, same = p.end()
if rc != 0 or not same or p.flag("alternate_on") != "0" or p.flag("cursor_flag") != "1":
    fail(f"after Ctrl-C: exit status {rc}, terminal settings restored {same}, "
         f"alternate screen {p.flag('alternate_on')}, cursor shown {p.flag('cursor_flag')}")

# A fault: the terminal is given back and the signal takes its course.
p = Pane("fault", ["--view", "card"])
p.wait_for(r"^card: ")
os.kill(p.pid(), signal.SIGSEGV)
rc, same = p.end()
if rc == 0 or not same or p.flag("alternate_on") != "0" or p.flag("cursor_flag") != "1":
    fail(f"after SIGSEGV: exit status {rc}, terminal settings restored {same}, "
         f"alternate screen {p.flag('alternate_on')}, cursor shown {p.flag('cursor_flag')}")

# NO_COLOR: the same view without attributes.
p = Pane("nocolour", ["--view", "pattern"], env="NO_COLOR=1")
p.wait_for(r"^row \|1")
if "\x1b[" in p.screen(escapes=True):
    fail("NO_COLOR: the view still has attributes")
p.keys("q")
if p.end()[0] != 0:
    fail("NO_COLOR: q did not end the run with exit status 0")

# A dumb terminal: plain lines on the main screen.
p = Pane("dumb", ["--view", "pattern"], env="TERM=dumb")
s = p.wait_for(r"^row \|1")
if p.flag("alternate_on") != "0" or "\x1b[" in p.screen(escapes=True):
    fail(f"TERM=dumb: the alternate screen or attributes were used:\n{s}")
p.keys("q")
rc, same = p.end()
if rc != 0 or not same:
    fail(f"TERM=dumb: exit status {rc}, terminal settings restored {same}")
PY
rc=$?
[[ $rc == 0 ]] || exit 1
echo "the pattern and card views show the trace's row and the register log's voices; resize, Ctrl-C and a fault leave the terminal restored; NO_COLOR and a dumb terminal get no attributes"
