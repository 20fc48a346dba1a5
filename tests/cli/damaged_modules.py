#!/usr/bin/env python3
"""Damaged copies of real modules: python3 damaged_modules.py OUT_DIR FILE...

Writes into OUT_DIR, for every FILE, copies cut short, with bytes flipped,
and with their counts, lengths and indexes set to 0 or to the most their
field holds, in the file's own header, its first pattern and its first
instrument and sample. The copies are the same on every run (fixed seeds).
Prints the names of the files written, one a line."""
import os
import random
import struct
import sys


def put(data, offset, width, value, big=False):
    """A copy of data with the little- (or big-) endian field replaced;
    fields beyond the end are left out."""
    if offset < 0 or offset + width > len(data):
        return None
    copy = bytearray(data)
    copy[offset:offset + width] = value.to_bytes(width, "big" if big else "little")
    return copy


def word(data, offset, width=2, big=False):
    if offset + width > len(data):
        return 0
    return int.from_bytes(data[offset:offset + width], "big" if big else "little")


def extremes(name, data, offset, width, big=False):
    """The field at its lowest and its highest."""
    top = (1 << (8 * width)) - 1
    return [(f"{name}-0", put(data, offset, width, 0, big)), (f"{name}-max", put(data, offset, width, top, big))]


def filled(data, start, length, byte):
    if start >= len(data):
        return None
    copy = bytearray(data)
    end = min(len(copy), start + length)
    copy[start:end] = bytes([byte]) * (end - start)
    return copy


def xmFields(d):
    out = []
    for name, offset, width in [("header-size", 60, 4), ("song-length", 64, 2), ("restart", 66, 2),
                                ("channels", 68, 2), ("patterns", 70, 2), ("instruments", 72, 2),
                                ("tempo", 76, 2), ("bpm", 78, 2)]:
        out += extremes(name, d, offset, width)
    out.append(("orders-ff", filled(d, 80, 256, 0xFF)))
    # The first pattern and, after all patterns, the first instrument.
    at = 60 + word(d, 60, 4)
    pattern = at
    out += extremes("pattern-header", d, pattern, 4)
    out += extremes("pattern-rows", d, pattern + 5, 2)
    out += extremes("pattern-bytes", d, pattern + 7, 2)
    out.append(("pattern-data-ff", filled(d, pattern + word(d, pattern, 4), word(d, pattern + 7), 0xFF)))
    for _ in range(word(d, 70)):
        if at + 9 > len(d):
            return out
        at += word(d, at, 4) + word(d, at + 7)
    i = at
    out += extremes("instrument-size", d, i, 4)
    out += extremes("instrument-samples", d, i + 27, 2)
    out += extremes("sample-header-size", d, i + 29, 4)
    out.append(("keymap-ff", filled(d, i + 33, 96, 0xFF)))
    out.append(("envelopes-ff", filled(d, i + 129, 96, 0xFF)))
    out.append(("envelope-counts-ff", filled(d, i + 225, 10, 0xFF)))
    out.append(("vibrato-ff", filled(d, i + 235, 4, 0xFF)))
    s = i + word(d, i, 4)
    out += extremes("sample-length", d, s, 4)
    out += extremes("sample-loop-start", d, s + 4, 4)
    out += extremes("sample-loop-length", d, s + 8, 4)
    out.append(("sample-type-ff", put(d, s + 14, 1, 0xFF)))
    out.append(("sample-16bit-pingpong", put(d, s + 14, 1, 0x12)))
    out.append(("sample-note-ff", put(d, s + 16, 1, 0x80)))
    return out


def modFields(d):
    out = []
    out += extremes("song-length", d, 950, 1)
    out.append(("restart-ff", put(d, 951, 1, 0xFF)))
    out.append(("orders-7f", filled(d, 952, 128, 0x7F)))
    out.append(("orders-ff", filled(d, 952, 128, 0xFF)))
    for signature in [b"32CH", b"99CH", b"0CHN", b"1CHN", b"OCTA"]:
        copy = bytearray(d)
        copy[1080:1084] = signature
        out.append(("signature-" + signature.decode(), copy))
    for name, offset, width in [("sample-length", 42, 2), ("sample-loop-start", 46, 2), ("sample-loop-length", 48, 2)]:
        out += extremes(name, d, offset, width, big=True)
    out.append(("sample-volume-ff", put(d, 45, 1, 0xFF)))
    out.append(("sample-finetune-ff", put(d, 44, 1, 0xFF)))
    out.append(("samples-ff", filled(d, 20, 31 * 30, 0xFF)))
    out.append(("pattern-data-ff", filled(d, 1084, 1024, 0xFF)))
    return out


def s3mFields(d):
    out = []
    for name, offset, width in [("orders", 32, 2), ("instruments", 34, 2), ("patterns", 36, 2),
                                ("speed", 49, 1), ("tempo", 50, 1), ("master", 51, 1)]:
        out += extremes(name, d, offset, width)
    out.append(("channels-ff", filled(d, 64, 32, 0xFF)))
    out.append(("channels-0", filled(d, 64, 32, 0x00)))
    orders = word(d, 32)
    instruments = word(d, 34)
    out.append(("orders-f0", filled(d, 96, orders, 0xF0)))
    pointers = 96 + orders
    out += extremes("instrument-pointer", d, pointers, 2)
    out += extremes("pattern-pointer", d, pointers + 2 * instruments, 2)
    i = 16 * word(d, pointers)
    out.append(("instrument-type-ff", put(d, i, 1, 0xFF)))
    out += extremes("instrument-memseg", d, i + 14, 2)
    out.append(("instrument-memseg-high-ff", put(d, i + 13, 1, 0xFF)))
    out += extremes("instrument-length", d, i + 16, 4)
    out += extremes("instrument-loop-begin", d, i + 20, 4)
    out += extremes("instrument-loop-end", d, i + 24, 4)
    out.append(("instrument-flags-ff", put(d, i + 31, 1, 0xFF)))
    out += extremes("instrument-c2spd", d, i + 32, 4)
    p = 16 * word(d, pointers + 2 * instruments)
    out += extremes("pattern-bytes", d, p, 2)
    out.append(("pattern-data-ff", filled(d, p + 2, max(0, word(d, p) - 2), 0xFF)))
    return out


def formatFields(d):
    if d[:17] == b"Extended Module: ":
        return xmFields(d)
    if d[44:48] == b"SCRM":
        return s3mFields(d)
    return modFields(d)


def damagedCopies(stem, d):
    copies = []
    size = len(d)
    for cut in sorted({0, 1, 17, 44, 64, 100, 336, 600, 1084, 1500, size // 4, size // 2, size - 1}):
        if cut < size:
            copies.append((f"cut-{cut}", d[:cut]))
    for seed in range(8):
        rng = random.Random(f"{stem}:{seed}")
        copy = bytearray(d)
        # Most seeds damage the headers, where counts and offsets are.
        span = min(size, 4096) if seed < 6 else size
        for _ in range(16 if seed < 6 else 64):
            copy[rng.randrange(span)] ^= 1 << rng.randrange(8)
        copies.append((f"flip-{seed}", copy))
    copies += [(n, c) for n, c in formatFields(d) if c is not None]
    return copies


def main():
    out = sys.argv[1]
    for path in sys.argv[2:]:
        stem, extension = os.path.splitext(os.path.basename(path))
        with open(path, "rb") as f:
            data = f.read()
        for name, copy in damagedCopies(stem, data):
            target = os.path.join(out, f"{stem}.{name}{extension}")
            with open(target, "wb") as f:
                f.write(copy)
            print(target)


if __name__ == "__main__":
    main()
