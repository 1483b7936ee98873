#!/usr/bin/env python3
"""Writes small RLA images (colour, matte and extra channels) into the folder given, as fuzz seeds."""
import struct
import sys


def plane(data):
    """One run-length coded plane: literal runs of up to 128 bytes."""
    code = b""
    for i in range(0, len(data), 128):
        chunk = data[i:i + 128]
        code += struct.pack("b", -len(chunk)) + chunk
    return struct.pack(">H", len(code)) + code


def rla(width, height, mattes, channels, bottom_up):
    header = bytearray(740)
    struct.pack_into(">hhhh", header, 8, 0, width - 1, 0 if bottom_up else height - 1, height - 1 if bottom_up else 0)
    struct.pack_into(">hhhh", header, 20, 3, mattes, 0, -2)
    struct.pack_into(">h", header, 658, 8)
    struct.pack_into(">h", header, 662, 8)
    desc = ("shot (" + channels + ")").encode()
    header[272:272 + len(desc)] = desc
    sizes = {"Z": 4, "U": 8, "N": 4, "O": 2}
    rows = []
    for y in range(height):
        row = b""
        for c in range(3 + mattes):
            row += plane(bytes((x * 7 + y * 3 + c) & 255 for x in range(width)))
        for ch in channels:
            for _ in range(sizes.get(ch, 1)):
                row += plane(bytes((x + y) & 255 for x in range(width)))
        rows.append(row)
    table_end = 740 + 4 * height
    offsets, data, at = [], b"", table_end
    for r in rows:
        offsets.append(at)
        data += r
        at += len(r)
    return bytes(header) + b"".join(struct.pack(">I", o) for o in offsets) + data


out = sys.argv[1]
for n, args in enumerate([(4, 3, 1, "", True), (5, 2, 0, "ZU", False), (3, 3, 2, "NO", True)]):
    with open(f"{out}/seed-{n}.rla", "wb") as f:
        f.write(rla(*args))
