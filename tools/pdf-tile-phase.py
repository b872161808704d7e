#!/usr/bin/python3
"""pdf-tile-phase: where each reader puts the tiles of a tiling pattern.

    tools/pdf-tile-phase.py [--build DIR] [--matrix "a b c d e f"] [--step S] [--dpi D ...]

Writes a page of two boxes filled with a tiling pattern (cells of S points,
the pattern's /Matrix as given): the left box's cell holds a bar 2 points
wide at the cell's left edge, the right box's a bar 2 points tall at its
bottom. It prints, for each resolution, where the bars' edges land modulo
the step once the matrix is applied (x from the page's left, y from its top,
in points), as drawn by

    poppler      pdftoppm of the page
    mupdf        mutool draw of the page
    ours         pdftoppm of our export (orv-convert FILE ours.pdf), cropped
                 to the page at the sheet's top-left corner (the export
                 draws this page at its own size)
    ours-mupdf   mutool draw of our export

and where the import's own picture of each box puts them (`pdfimport FILE
--page 1`): each as its distance from the place the PDF gives (points,
positive to the right and down). A difference that poppler alone
shows, on the source or on our export, is poppler's drawing; one the
import's picture shows is ours. Edges are read at half coverage along a
profile across the box's middle half, their places averaged round the step.
"""

import argparse
import base64
import cmath
import json
import math
import os
import struct
import subprocess
import sys
import tempfile
import zlib

import numpy


def pdf_file(objects):
    out = b"%PDF-1.4\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return out


def stream(entries, data):
    return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


PAGE_W, PAGE_H = 300.0, 200.0
BOXES = [(10.0, 10.0, 135.0, 180.0), (155.0, 10.0, 135.0, 180.0)]  # x, y, w, h in PDF space


def make_page(path, matrix, step):
    def pattern(cell):
        return stream(b"/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 %g %g] /XStep %g /YStep %g "
                      b"/Matrix [%s] /Resources << >>" % (step, step, step, step, matrix.encode()), cell)

    boxes = b" ".join(b"/P%d scn %g %g %g %g re f" % (k + 1, *box) for k, box in enumerate(BOXES))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %g %g] /Resources << /Pattern << /P1 5 0 R /P2 6 0 R >> >> "
        b"/Contents 4 0 R >>" % (PAGE_W, PAGE_H),
        stream(b"", b"/Pattern cs " + boxes),
        pattern(b"0 g 0 0 2 %g re f" % step),
        pattern(b"0 g 0 0 %g 2 re f" % step),
    ]
    with open(path, "wb") as f:
        f.write(pdf_file(objects))


def read_pnm(path):
    data = open(path, "rb").read()
    magic, w, h, _, pixels = data.split(maxsplit=4)
    channels = 3 if magic == b"P6" else 1
    a = numpy.frombuffer(pixels[-int(w) * int(h) * channels:], numpy.uint8).reshape(int(h), int(w), channels)
    return a.mean(axis=2) / 255.0  # 0 black, 1 white


def read_png_alpha(data):
    """The ink (alpha times darkness) of an 8-bit RGBA or RGB PNG."""
    pos, chunks = 8, b""
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            w, h, _, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            chunks += body
    ch = {6: 4, 2: 3, 0: 1, 4: 2}[colour]
    raw = zlib.decompress(chunks)
    stride = w * ch
    rows = numpy.zeros((h, stride), numpy.int32)
    prev = numpy.zeros(stride, numpy.int32)
    for y in range(h):
        kind, line = raw[y * (stride + 1)], numpy.frombuffer(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)], numpy.uint8)
        cur = line.astype(numpy.int32)
        if kind == 2:
            cur = (cur + prev) & 255
        elif kind != 0:
            cur = cur.copy()
            for x in range(stride):
                a = cur[x - ch] if x >= ch else 0
                c = prev[x - ch] if x >= ch else 0
                if kind == 1:
                    cur[x] = (cur[x] + a) & 255
                elif kind == 3:
                    cur[x] = (cur[x] + (a + prev[x]) // 2) & 255
                else:
                    p = a + prev[x] - c
                    pa, pb, pc = abs(p - a), abs(p - prev[x]), abs(p - c)
                    cur[x] = (cur[x] + (a if pa <= pb and pa <= pc else prev[x] if pb <= pc else c)) & 255
        rows[y] = cur
        prev = cur
    px = rows.reshape(h, w, ch).astype(float) / 255.0
    alpha = px[..., 3] if ch == 4 else numpy.ones((h, w))
    grey = px[..., :3].mean(axis=2) if ch >= 3 else px[..., 0]
    return alpha * (1 - grey)


def edges(profile, origin, per_point):
    """Where the ink profile (0 clear .. 1 inked) rises through one half."""
    out = []
    for i in range(1, len(profile)):
        if profile[i] >= 0.5 > profile[i - 1]:
            out.append(origin + (i - 0.5 + (0.5 - profile[i - 1]) / (profile[i] - profile[i - 1])) / per_point)
    return out


def phase(places, step):
    if not places:
        return None
    mean = sum(cmath.exp(2j * math.pi * p / step) for p in places) / len(places)
    return (cmath.phase(mean) / (2 * math.pi) * step) % step


def box_phases(ink, per_point, step_x, step_y, page_h):
    """x phase of the left box's bars, y phase (from the top) of the right box's."""
    out = []
    for k, (x, y, w, h) in enumerate(BOXES):
        top = page_h - (y + h)
        r0, r1 = int((top + h / 4) * per_point), int((top + 3 * h / 4) * per_point)
        c0, c1 = int((x + w / 4) * per_point), int((x + 3 * w / 4) * per_point)
        region = ink[r0:r1, c0:c1]
        if k == 0:
            out.append(phase(edges(region.mean(axis=0), c0 / per_point, per_point), step_x))
        else:
            # The bar's top edge, read downwards.
            out.append(phase(edges(region.mean(axis=1), r0 / per_point, per_point), step_y))
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default="build")
    ap.add_argument("--matrix", default="1 0 0 1 0 0")
    ap.add_argument("--step", type=float, default=10.0)
    ap.add_argument("--dpi", type=int, nargs="*", default=[144, 288])
    args = ap.parse_args()
    m = [float(v) for v in args.matrix.split()]
    if len(m) != 6 or abs(m[1]) > 1e-9 or abs(m[2]) > 1e-9 or m[0] <= 0 or m[3] <= 0:
        sys.exit("pdf-tile-phase: the matrix must scale and move only (a > 0, b = c = 0, d > 0)")
    step_x, step_y = args.step * m[0], args.step * m[3]
    # Where the PDF puts the bars: the left edge at e, the top of the bottom bar 2 points above f.
    truth_x = m[4] % step_x
    truth_y = (PAGE_H - (m[5] + 2 * m[3])) % step_y
    bins = os.path.join(args.build, "bin")
    with tempfile.TemporaryDirectory(prefix="tile-phase-") as work:
        src, ours = os.path.join(work, "tiles.pdf"), os.path.join(work, "ours.pdf")
        make_page(src, args.matrix, args.step)
        subprocess.run([os.path.join(bins, "orv-convert"), src, ours], check=True, capture_output=True)
        def off(value, truth, step):
            return "-" if value is None else "%+.3f" % (((value - truth + step / 2) % step) - step / 2)

        print("the PDF's bars: x %.3f from the left, y %.3f from the top, modulo the steps %g and %g"
              % (truth_x, truth_y, step_x, step_y))
        print("%-12s %6s %8s %8s" % ("reader", "dpi", "x off", "y off"))
        imported = json.loads(subprocess.run([os.path.join(bins, "pdfimport"), src, "--page", "1"], check=True,
                                             capture_output=True, text=True).stdout)
        pictures = [a for a in imported["pages"][0]["annots"] if a.get("type") == "image"]
        if len(pictures) == 2:
            found = []
            for k, a in enumerate(sorted(pictures, key=lambda a: a["x"])):
                ink = read_png_alpha(base64.b64decode(a["dataUrl"].split(",", 1)[1]))
                per = a["imgPxW"] / a["w"]
                h, w = ink.shape
                if k == 0:
                    found.append(phase(edges(ink[h // 4:3 * h // 4].mean(axis=0), a["x"], per), step_x))
                else:
                    found.append(phase(edges(ink[:, w // 4:3 * w // 4].mean(axis=1), a["y"], per), step_y))
            print("%-12s %6s %8s %8s" % ("import", "", off(found[0], truth_x, step_x), off(found[1], truth_y, step_y)))
        else:
            print("import: %d pictures where two tiled boxes were expected" % len(pictures))
        for dpi in args.dpi:
            per = dpi / 72.0
            for name, pdf, tool in (("poppler", src, "pdftoppm"), ("mupdf", src, "mutool"), ("ours", ours, "pdftoppm"),
                                    ("ours-mupdf", ours, "mutool")):
                out = os.path.join(work, "%s-%d" % (name, dpi))
                if tool == "pdftoppm":
                    subprocess.run(["pdftoppm", "-r", str(dpi), "-gray", "-singlefile", pdf, out], check=True)
                    out += ".pgm"
                else:
                    out += ".pgm"
                    subprocess.run(["mutool", "draw", "-q", "-r", str(dpi), "-c", "gray", "-o", out, pdf, "1"], check=True,
                                   capture_output=True)
                ink = 1 - read_pnm(out)
                ink = ink[:int(round(PAGE_H * per)), :int(round(PAGE_W * per))]
                x, y = box_phases(ink, per, step_x, step_y, PAGE_H)
                print("%-12s %6d %8s %8s" % (name, dpi, off(x, truth_x, step_x), off(y, truth_y, step_y)))


if __name__ == "__main__":
    main()
