#!/usr/bin/env python3
"""Turns the program's raw image dumps into PNG files.

A dump is a 32-bit little-endian width, a 32-bit little-endian height, then
width x height RGBA pixels, top row first. Only the standard library is used,
so this runs wherever the program's dumps are made.

    python3 tools/rgba2png.py dump_ws.rgba [out.png]
    python3 tools/rgba2png.py --crop X Y W H [--scale N] dump.rgba out.png
"""

import struct
import sys
import zlib


def read_dump(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 8:
        raise ValueError(f"{path}: too short for a dump header")
    width, height = struct.unpack_from("<II", data, 0)
    need = 8 + width * height * 4
    if width == 0 or height == 0 or len(data) < need:
        raise ValueError(f"{path}: {width} x {height} needs {need} bytes, file has {len(data)}")
    return width, height, data[8:need]


def crop(width, height, pixels, x, y, w, h):
    x = max(0, min(x, width))
    y = max(0, min(y, height))
    w = max(0, min(w, width - x))
    h = max(0, min(h, height - y))
    rows = []
    for row in range(y, y + h):
        start = (row * width + x) * 4
        rows.append(pixels[start:start + w * 4])
    return w, h, b"".join(rows)


def scale(width, height, pixels, n):
    # Nearest neighbour, so single pixels stay visible when looking closely.
    rows = []
    for row in range(height):
        line = pixels[row * width * 4:(row + 1) * width * 4]
        wide = b"".join(line[i:i + 4] * n for i in range(0, len(line), 4))
        rows.extend([wide] * n)
    return width * n, height * n, b"".join(rows)


def write_png(path, width, height, pixels):
    def chunk(tag, body):
        return (struct.pack(">I", len(body)) + tag + body
                + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF))

    stride = width * 4
    raw = b"".join(b"\x00" + pixels[r * stride:(r + 1) * stride] for r in range(height))
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(raw, 6))
           + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


def main(argv):
    args = list(argv[1:])
    box = None
    factor = 1
    while args and args[0].startswith("--"):
        opt = args.pop(0)
        if opt == "--crop" and len(args) >= 4:
            box = [int(v) for v in args[:4]]
            del args[:4]
        elif opt == "--scale" and args:
            factor = max(1, int(args.pop(0)))
        else:
            print(__doc__.strip(), file=sys.stderr)
            return 2
    if not args or len(args) > 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    src = args[0]
    dst = args[1] if len(args) == 2 else (src[:-5] if src.endswith(".rgba") else src) + ".png"
    width, height, pixels = read_dump(src)
    if box:
        width, height, pixels = crop(width, height, pixels, *box)
    if factor > 1:
        width, height, pixels = scale(width, height, pixels, factor)
    write_png(dst, width, height, pixels)
    print(f"{dst}: {width} x {height}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
