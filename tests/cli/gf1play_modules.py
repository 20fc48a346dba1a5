#!/usr/bin/python3
"""Small XM modules for gf1play's checks, each showing one way a song moves
or ends, and the check of a trace.

usage: gf1play_modules.py OUTDIR
  writes OUTDIR/NAME.xm for every module below and prints the names.
usage: gf1play_modules.py check TRACE [ROWS [SECONDS]]
  checks gf1play's trace: the header, rising times, the end line last and
  after every row; when given, the rows as order:row (N*order:first-last
  repeats a range) and the end's distance from the first row in seconds.

Each pattern is a dict {row: {channel: (note, effect, param)}}; note 0 is
none, 1 is C-0, 49 is C-4. One instrument holds a looped square wave, or
a sine of 32 steps a period (looped, or 8363 bytes without a loop: one
second at C-4).
"""
import math, struct, sys

def wave_bytes(wave):
    if wave == "sine":
        return [round(100 * math.sin(2 * math.pi * i / 32)) for i in range(1024)], True
    if wave == "sine_once":
        return [round(100 * math.sin(2 * math.pi * i / 32)) for i in range(8363)], False
    return [40 if i % 32 < 16 else -40 for i in range(1024)], True

def xm(name, orders, patterns, speed=6, bpm=125, channels=2, restart=0, rows=16, wave="square"):
    head = b"Extended Module: " + name.encode().ljust(20, b" ")[:20] + b"\x1a"
    head += b"gf1play checks".ljust(20, b" ") + struct.pack("<H", 0x0104)
    body = struct.pack("<HHHHHHHH", len(orders), restart, channels, len(patterns), 1, 1, speed, bpm)
    body += bytes(orders).ljust(256, b"\0")
    out = head + struct.pack("<I", 4 + len(body)) + body
    for cells in patterns:
        count = cells.get("rows", rows)
        data = bytearray()
        for r in range(count):
            for c in range(channels):
                note, fx, param = cells.get(r, {}).get(c, (0, 0, 0))
                instrument = 1 if note else 0
                data += bytes([note, instrument, 0, fx, param])
        out += struct.pack("<IBHH", 9, 0, count, len(data)) + data
    # One instrument with one 8-bit sample, a wave of 32 steps repeated to
    # 1 KB (or the one-second sine).
    wave, looped = wave_bytes(wave)
    deltas, last = bytearray(), 0
    for v in wave:
        deltas.append((v - last) & 0xFF)
        last = v
    inst = b"square".ljust(22, b"\0") + b"\0" + struct.pack("<H", 1)
    inst += struct.pack("<I", 40) + bytes(96) + bytes(48) + bytes(48)
    inst += bytes([0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]) + struct.pack("<H", 0) + bytes(22)
    out += struct.pack("<I", 4 + len(inst)) + inst
    loop_length = len(wave) if looped else 0
    out += struct.pack("<IIIBbBBbB", len(wave), 0, loop_length, 64, 0, 1 if looped else 0, 128, 0, 0)
    out += b"sq".ljust(22, b"\0")
    return out + bytes(deltas)

NOTE = {0: (49, 0, 0)}
MODULES = {
    # Two orders of 16 rows, then the wrap.
    "plain": dict(orders=[0, 1], patterns=[{0: NOTE}, {0: NOTE}]),
    # Order 1 jumps back to order 0 on its row 7 (B00); order 2 is never reached.
    "jump_back": dict(orders=[0, 1, 2], patterns=[{0: NOTE}, {0: NOTE, 7: {1: (0, 0x0B, 0)}}, {0: NOTE}]),
    # Rows 2..4 played three times by a pattern loop (E60 on row 2, E62 on row 4).
    "pattern_loop": dict(orders=[0], patterns=[{"rows": 8, 0: NOTE, 2: {1: (0, 0x0E, 0x60)},
                                                  4: {1: (0, 0x0E, 0x62)}}]),
    # Channel 1's second loop (rows 2..4) takes in the end of channel 0's loop
    # (rows 0..3) and starts it again on every pass: after row tick 8 the
    # same seven rows come round for ever.
    "loops_across": dict(orders=[0], patterns=[{"rows": 8, 0: {0: (49, 0x0E, 0x60), 1: (0, 0x0E, 0x60)},
                                                  1: {1: (0, 0x0E, 0x61)}, 2: {1: (0, 0x0E, 0x60)},
                                                  3: {0: (0, 0x0E, 0x61)}, 4: {1: (0, 0x0E, 0x61)}}]),
    # One row at speed 1 and BPM 255: a pass of one tick.
    "one_row": dict(orders=[0], patterns=[{"rows": 1, 0: NOTE}], speed=1, bpm=255),
    # A header BPM of 1: one tick a second.
    "bpm_1": dict(orders=[0], patterns=[{"rows": 2, 0: NOTE}], speed=1, bpm=1),
    # Row 1 delayed by two more rows (EE2).
    "pattern_delay": dict(orders=[0], patterns=[{"rows": 4, 0: NOTE, 1: {1: (0, 0x0E, 0xE2)}}]),
    # Row 3 stops the song with speed 0 (F00).
    "speed_zero": dict(orders=[0], patterns=[{"rows": 8, 0: NOTE, 3: {1: (0, 0x0F, 0)}}]),
    # Speed 3 from row 0 on (F03): the rows of a player with effects last 0.06 s.
    "speed_effect": dict(orders=[0], patterns=[{"rows": 4, 0: {0: (49, 0, 0), 1: (0, 0x0F, 3)}}]),
    # Tempos for the row lengths: speed 6 at BPM 125 and speed 3 at BPM 150.
    "tempo_6_125": dict(orders=[0], patterns=[{0: NOTE}], speed=6, bpm=125),
    "tempo_3_150": dict(orders=[0], patterns=[{0: NOTE}], speed=3, bpm=150),
    # Three orders of 16 rows: a jump to order 2 skips order 1.
    "three_orders": dict(orders=[0, 1, 2], patterns=[{0: NOTE}, {0: NOTE}, {0: NOTE}]),
    # Two songs in one order list: orders 0-1 end in a jump back to order 0
    # (B00 on row 7 of order 1), orders 2-3 in a speed-0 stop (F00 on row 3).
    "two_songs": dict(orders=[0, 1, 2, 3], patterns=[{0: NOTE}, {0: NOTE, 7: {1: (0, 0x0B, 0)}},
                                                      {0: {0: (61, 0, 0)}}, {0: NOTE, 3: {1: (0, 0x0F, 0)}}]),
    # 20 channels (the card mixes at 30,870 Hz, so a render is resampled) and
    # 21 orders: 40.32 s of notes that change every few rows.
    "long_20": dict(orders=list(range(3)) * 7, channels=20,
                    patterns=[{r: {c: (37 + (3 * r + c + 5 * p) % 36, 0, 0) for c in range(0, 20, 3)}
                               for r in range(0, 16, 3)} for p in range(3)]),
    # One channel holding one note for two orders: silent when muted.
    "one_channel": dict(orders=[0, 0], patterns=[{0: NOTE}], channels=1),
    # One channel's note panned full left (800).
    "pan_left": dict(orders=[0], patterns=[{0: {0: (49, 0x08, 0x00)}}], channels=1),
    # F40: BPM 64, or speed 64 when the load reads every F as a speed.
    "f40": dict(orders=[0], patterns=[{"rows": 4, 0: {0: (49, 0x0F, 0x40)}}], channels=1),
    # One note with its volume set (C40) on channel 0 of two.
    "note_c40": dict(orders=[0], patterns=[{"rows": 4, 0: {0: (49, 0x0C, 0x40)}}]),
    # Sines for --play-sample: looped, and one second at C-4 without a loop.
    "sine": dict(orders=[0], patterns=[{"rows": 4}], channels=1, wave="sine"),
    "sine_once": dict(orders=[0], patterns=[{"rows": 4}], channels=1, wave="sine_once"),
}

def check(path, rows=None, seconds=None):
    lines = open(path).read().splitlines()
    assert lines and lines[0] == "time_s,order,pattern,row,speed,bpm", f"{path}: header {lines[:1]}"
    assert lines[-1].startswith("end,"), f"{path}: no end line: {lines[-1:]}"
    end = float(lines[-1].split(",")[1])
    found = [l.split(",") for l in lines[1:-1]]
    assert found, f"{path}: no rows"
    assert all(len(r) == 6 and all(f.isdigit() for f in r[1:]) for r in found), f"{path}: {found[:3]}"
    times = [float(r[0]) for r in found]
    assert all(b > a for a, b in zip(times, times[1:])), f"{path}: times do not rise"
    assert end > times[-1], f"{path}: end {end} not after the last row {times[-1]}"
    if rows is not None:
        want = []
        for part in rows.split():
            count, _, span = part.rpartition("*")
            order, numbers = span.split(":")
            first, _, last = numbers.partition("-")
            want += [(int(order), r) for r in range(int(first), int(last or first) + 1)] * int(count or 1)
        got = [(int(r[1]), int(r[3])) for r in found]
        assert got == want, f"{path}: rows {got}\n want {want}"
    if seconds is not None:
        length = end - times[0]
        assert abs(length - float(seconds)) < 0.003, f"{path}: song of {length:.4f} s, not {seconds}"

if __name__ == "__main__":
    if sys.argv[1] == "check":
        check(*sys.argv[2:])
        sys.exit(0)
    for name, spec in MODULES.items():
        open(f"{sys.argv[1]}/{name}.xm", "wb").write(xm(name, **spec))
        print(name)
