#!/usr/bin/python3
"""pdf-overlay: one page of ours laid over poppler's, to see where the ink differs.

    tools/pdf-overlay.py FILE PAGE OUT.png [--build DIR] [--down N]

The page is measured as tools/pdf-sweep.py measures it (288 dpi, averaged
down by --down, 4 for the sweep's 72 dpi masks, 2 to read the text); the PNG
shows ink both have in black, poppler's alone in red and ours alone in blue.
Prints the IoU at that resolution and at the sweep's.
"""

import argparse
import importlib.util
import os
import shutil
import struct
import sys
import tempfile
import zlib

import numpy

_spec = importlib.util.spec_from_file_location("pdf_sweep", os.path.join(os.path.dirname(os.path.abspath(__file__)), "pdf-sweep.py"))
sweep = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(sweep)


def write_png(path, rgb):
    h, w, _ = rgb.shape
    raw = b"".join(b"\x00" + rgb[y].tobytes() for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def mask(grey, h, w, down, threshold):
    img = numpy.full((h, w), 255, numpy.float64)
    hh, ww = min(h, grey.shape[0]), min(w, grey.shape[1])
    img[:hh, :ww] = grey[:hh, :ww]
    h4, w4 = h // down, w // down
    return img[:h4 * down, :w4 * down].reshape(h4, down, w4, down).mean(axis=(1, 3)) < threshold


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("file")
    ap.add_argument("page", type=int)
    ap.add_argument("out")
    ap.add_argument("--build", default=os.path.join(sweep.ROOT, "build"))
    ap.add_argument("--down", type=int, default=2)
    ap.add_argument("--grey", type=float, default=200)
    args = ap.parse_args()
    tools = {"orv-convert": os.path.join(args.build, "bin", "orv-convert")}
    for t in ("pdftoppm", "pdfinfo", "mutool"):
        tools[t] = shutil.which(t) or ""
    box = sweep.page_box(tools, args.file, args.page, 120)
    if not box:
        print("pdf-overlay: pdfinfo gives no page size", file=sys.stderr)
        return 2
    w4, h4 = round(box[0] * sweep.DPI / 72), round(box[1] * sweep.DPI / 72)
    with tempfile.TemporaryDirectory() as work:
        ref = os.path.join(work, "poppler")
        code, _, err = sweep.run([tools["pdftoppm"], "-r", str(sweep.DPI), "-f", str(args.page), "-l", str(args.page),
                                  "-gray", "-singlefile", args.file, ref], 300)
        if code != 0:
            print("pdf-overlay: pdftoppm: " + sweep.first_line(err), file=sys.stderr)
            return 1
        poppler = sweep.read_pgm(ref + ".pgm")
        ours_pdf = os.path.join(work, "ours.pdf")
        code, _, err = sweep.run([tools["orv-convert"], args.file, ours_pdf, "--layout", str(args.page)], 300)
        if code != 0:
            print("pdf-overlay: orv-convert: " + sweep.first_line(err), file=sys.stderr)
            return 1
        result = {}
        if sweep.render_ours(tools, ours_pdf, work, h4, w4, args.grey, 300, result) is None:
            print("pdf-overlay: " + result.get("convertError", "no rendering of the export"), file=sys.stderr)
            return 1
        ours = sweep.read_pgm(os.path.join(work, "ours.pgm"))
    a = mask(poppler, h4, w4, args.down, args.grey)
    b = mask(ours, h4, w4, args.down, args.grey)
    a4 = mask(poppler, h4, w4, sweep.DOWN, args.grey)
    b4 = mask(ours, h4, w4, sweep.DOWN, args.grey)
    rgb = numpy.full(a.shape + (3,), 255, numpy.uint8)
    rgb[a & b] = (0, 0, 0)
    rgb[a & ~b] = (230, 0, 0)
    rgb[~a & b] = (0, 80, 255)
    write_png(args.out, rgb)
    print("IoU %.3f at 1/%d, %.3f at 1/%d (poppler-only %d, ours-only %d px at 1/%d)"
          % (sweep.iou(a, b), args.down, sweep.iou(a4, b4), sweep.DOWN, int((a4 & ~b4).sum()), int((~a4 & b4).sum()),
             sweep.DOWN))
    return 0


if __name__ == "__main__":
    sys.exit(main())
