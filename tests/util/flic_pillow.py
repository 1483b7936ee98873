#!/usr/bin/python3
# Second opinion for the flic tests: decodes a flic with Pillow and writes every frame to the output
# file as its palette indices (width x height bytes, rows top-down) followed by the 768-byte palette
# Pillow reports. Exit status 3 when Pillow refuses the file.
import sys

from PIL import Image


def main(source, target):
    try:
        im = Image.open(source)
        frames = []
        n = 0
        while True:
            try:
                im.seek(n)
            except EOFError:
                break
            im.load()
            palette = (im.getpalette() or [])[:768]
            frames.append(im.tobytes() + bytes(palette + [0] * (768 - len(palette))))
            n += 1
    except (OSError, SyntaxError, ValueError) as e:
        print(e, file=sys.stderr)
        return 3
    with open(target, "wb") as out:
        out.write(b"".join(frames))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
