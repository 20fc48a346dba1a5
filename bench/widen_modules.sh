# The modules the timing scripts make with 32 channels from 8- and
# 4-channel ones: each row's cells written again beside themselves, the
# copies without their effects (the same song, as long, with 32 voices).
# Sourced by time_render.sh and time_realtime.sh.

# An XM with its channels repeated: each pattern row's cells written again
# beside themselves until the module has 32 channels.
widen_xm() {  # IN OUT
  python3 - "$1" "$2" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
head_size = struct.unpack_from("<I", data, 60)[0]
channels, patterns = struct.unpack_from("<HH", data, 68)
times = 32 // channels

def quiet(cell):
    """The cell without its effect type and parameter (XM packed form)."""
    if cell[0] & 0x80:
        flag, fields, i = cell[0], {}, 1
        for bit in (1, 2, 4, 8, 16):
            if flag & bit:
                fields[bit] = cell[i]; i += 1
    else:
        fields = {b: v for b, v in zip((1, 2, 4, 8, 16), cell) if v}
    keep = {b: v for b, v in fields.items() if b in (1, 2, 4)}
    return bytes([0x80 | sum(keep)] + [keep[b] for b in sorted(keep)])
out = bytearray(data[:60 + head_size])
struct.pack_into("<H", out, 68, channels * times)
at = 60 + head_size
for _ in range(patterns):
    plen, packing, rows, size = struct.unpack_from("<IBHH", data, at)
    body, at = data[at + plen:at + plen + size], at + plen + size
    cells, i = [], 0
    for _ in range(rows if size else 0):
        row = []
        for _ in range(channels):
            flag = body[i]
            if flag & 0x80:
                n = 1 + bin(flag & 0x1F).count("1")
                row.append(body[i:i + n]); i += n
            else:
                row.append(body[i:i + 5]); i += 5
        cells.append(row)
    # The copies play the notes without the effects, so that jumps and
    # breaks act once and the song keeps the original's length.
    packed = b"".join(b"".join(row + [quiet(c) for c in row] * (times - 1)) for row in cells)
    out += struct.pack("<IBHH", 9, 0, rows, len(packed)) + packed
out += data[at:]
open(sys.argv[2], "wb").write(out)
PY
}

# A 4-channel MOD as a 32CH one: each row's cells again beside themselves.
widen_mod() {  # IN OUT
  python3 - "$1" "$2" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
assert data[1080:1084] == b"M.K.", "a 4-channel M.K. module"
patterns = max(data[952:1080]) + 1
out = bytearray(data[:1080]) + b"32CH"
at = 1084
for _ in range(patterns * 64):
    row = data[at:at + 16]; at += 16
    quiet = b"".join(bytes([row[i], row[i + 1], row[i + 2] & 0xF0, 0]) for i in range(0, 16, 4))
    out += row + quiet * 7
out += data[at:]
open(sys.argv[2], "wb").write(out)
PY
}

# An 8-channel S3M with 32: every event again on three unused channels (on
# the same side), without its command. The new patterns go behind the file's
# end; the old ones stay where they were, unreferenced.
widen_s3m() {  # IN OUT
  python3 - "$1" "$2" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
orders, instruments, patterns = struct.unpack_from("<HHH", data, 0x20)
enabled = [c for c in range(32) if data[0x40 + c] < 16]
assert len(enabled) == 8, "an 8-channel S3M"
free = [c for c in range(32) if c not in enabled]
copies = {c: [free[k * 8 + i] for k in range(3)] for i, c in enumerate(enabled)}
for c, more in copies.items():
    for m in more: data[0x40 + m] = data[0x40 + c]
pointers = 0x60 + orders + 2 * instruments
for p in range(patterns):
    at = struct.unpack_from("<H", data, pointers + 2 * p)[0] * 16
    if at == 0: continue
    length = struct.unpack_from("<H", data, at)[0]
    body, i, packed = data[at + 2:at + length], 0, bytearray()
    for _ in range(64):
        while i < len(body):
            what = body[i]; i += 1
            if what == 0: break
            n = (2 if what & 0x20 else 0) + (1 if what & 0x40 else 0) + (2 if what & 0x80 else 0)
            fields = body[i:i + n]; i += n
            packed += bytes([what]) + fields
            keep = fields[:n - 2] if what & 0x80 else fields
            if (what & 0x1F) in copies and what & 0x60:
                for m in copies[what & 0x1F]: packed += bytes([m | (what & 0x60)]) + keep
        packed.append(0)
    while len(data) % 16: data.append(0)
    struct.pack_into("<H", data, pointers + 2 * p, len(data) // 16)
    data += struct.pack("<H", len(packed) + 2) + packed
open(sys.argv[2], "wb").write(data)
PY
}
