#!/usr/bin/python3
# The peer figures for bench/flic_bench.sh: Pillow decoding a flic.
#   flic_pillow_bench.py FILE [--strip] --fps SECONDS   frames per second over whole passes
#   flic_pillow_bench.py FILE [--strip] --frames N      decode N frames once (for callgrind differences)
# --strip first removes an FLC's prefix chunk and postage stamps (chunk type 18), which Pillow refuses.
import io
import struct
import sys
import time

from PIL import Image


def strip(data):
    count, = struct.unpack_from("<H", data, 6)
    pos, = struct.unpack_from("<I", data, 80)
    out = bytearray(data[:128])
    struct.pack_into("<I", out, 80, 128)
    for _ in range(count + 1):
        if pos + 16 > len(data):
            break
        size, ftype, chunks = struct.unpack_from("<IHH", data, pos)
        kept, at = [], pos + 16
        for _ in range(chunks):
            csize, ctype = struct.unpack_from("<IH", data, at)
            if ctype != 18:
                kept.append(data[at:at + csize])
            at += csize
        body = b"".join(kept)
        out += struct.pack("<IHH", 16 + len(body), ftype, len(kept)) + data[pos + 8:pos + 16] + body
        pos += size
    struct.pack_into("<I", out, 0, len(out))
    return bytes(out)


def main(args):
    data = open(args[0], "rb").read()
    if "--strip" in args:
        data = strip(data)
    im = Image.open(io.BytesIO(data))
    n = im.n_frames
    if "--frames" in args:
        for i in range(int(args[args.index("--frames") + 1])):
            im.seek(i % n)
            im.load()
        return
    seconds = float(args[args.index("--fps") + 1])
    done, t0 = 0, time.perf_counter()
    while time.perf_counter() - t0 < seconds:
        for i in range(n):
            im.seek(i)
            im.load()
        done += n
    print("%.0f" % (done / (time.perf_counter() - t0)))


if __name__ == "__main__":
    main(sys.argv[1:])
