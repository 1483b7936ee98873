#!/usr/bin/env python3
"""Writes small packed bitmaps (1 to 32 bits, short colour tables, 5-6-5 masks, top-down rows) into the
folder given, as fuzz seeds."""
import struct
import sys


def dib(width, height, bits, compression=0, used=0, table=b"", header=40):
    head = struct.pack("<IiiHHIIiiII", header, width, height, 1, bits, compression, 0, 0, 0, used, 0)
    head += bytes(header - 40)
    row = ((width * bits + 31) // 32) * 4
    return head + table + bytes((i * 13) & 255 for i in range(row * abs(height)))


seeds = [
    dib(5, 3, 1, table=bytes(8)),
    dib(5, 3, 4, used=5, table=bytes(20)),
    dib(7, -2, 8, used=0, table=bytes(1024)),
    dib(3, 2, 8, used=16, table=bytes(64), header=108),
    dib(3, 2, 16, compression=3, table=struct.pack("<III", 0xF800, 0x07E0, 0x001F)),
    dib(3, 2, 24),
    dib(2, 2, 32),
]
for n, s in enumerate(seeds):
    with open(f"{sys.argv[1]}/seed-{n}.dib", "wb") as f:
        f.write(s)
