#!/usr/bin/python3
"""png-export-check: the PNG export of imported pages beside the PDF export and the original.

    tools/png-export-check.py FILE PAGE [FILE PAGE ...] [--build DIR] [--overlay DIR] [--json OUT]

For each page, orv-convert writes the page's layout as a PNG (at the PNG
export's resolution) and as a PDF. The PNG is compared, at its own
resolution, with pdftoppm of our PDF export scaled to the same pixels and
with pdftoppm of the original page: IoU of the ink masks (grey below the
threshold after averaging in --down blocks, 2 by default: the sweep's 72 dpi
from the PNG's 144), and ink ratio (the PNG's ink pixels over the other's; above 1 the
PNG draws heavier). --overlay writes, per page, the PNG over poppler's
original (both black, the original alone red, the PNG alone blue).
"""

import argparse
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

import numpy

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
UNIT_SCALE = 4.0 / 3.0  # design pixels per point
FIRST_CM = re.compile(rb"^\s*(?:q\s+)?([-\d.]+)\s+0\s+0\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+cm")


def run(cmd, timeout=300):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    return p.returncode, p.stdout, p.stderr


def read_png_grey(path):
    """A PNG over white as grey levels."""
    from PIL import Image
    img = Image.open(path).convert("RGBA")
    px = numpy.asarray(img, numpy.float64)
    grey = 0.299 * px[:, :, 0] + 0.587 * px[:, :, 1] + 0.114 * px[:, :, 2]
    alpha = px[:, :, 3] / 255
    return grey * alpha + 255 * (1 - alpha)


def read_pgm(path):
    with open(path, "rb") as f:
        data = f.read()
    m = re.match(rb"P5\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    w, h = int(m.group(1)), int(m.group(2))
    return numpy.frombuffer(data, numpy.uint8, w * h, m.end()).reshape(h, w).astype(numpy.float64)


def cut(grey, h, w, down):
    """The image cut (or padded with white) to h x w, averaged in down x down blocks."""
    img = numpy.full((h, w), 255.0)
    hh, ww = min(h, grey.shape[0]), min(w, grey.shape[1])
    img[:hh, :ww] = grey[:hh, :ww]
    hd, wd = h // down, w // down
    return img[:hd * down, :wd * down].reshape(hd, down, wd, down).mean(axis=(1, 3))


def iou(a, b):
    union = numpy.logical_or(a, b).sum()
    return 1.0 if union == 0 else float(numpy.logical_and(a, b).sum()) / float(union)


def write_overlay(path, ours, ref):
    rgb = numpy.full(ours.shape + (3,), 255, numpy.uint8)
    both = ours & ref
    rgb[ref & ~ours] = (230, 40, 40)
    rgb[ours & ~ref] = (40, 80, 230)
    rgb[both] = (0, 0, 0)
    h, w, _ = rgb.shape
    raw = b"".join(b"\x00" + rgb[y].tobytes() for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def page_size(path, page):
    code, out, _ = run(["pdfinfo", "-f", str(page), "-l", str(page), path])
    size = re.search(rb"^Page\s+\d+\s+size:\s+([\d.]+) x ([\d.]+)", out, re.M)
    rot = re.search(rb"^Page\s+\d+\s+rot:\s+(\d+)", out, re.M)
    if code != 0 or not size:
        return None
    w, h = float(size.group(1)), float(size.group(2))
    if rot and int(rot.group(1)) % 180 == 90:
        w, h = h, w
    return w, h


def check(convert, path, page, work, threshold, down, overlay_dir):
    result = {"file": path, "page": page}
    png = os.path.join(work, "ours.png")
    pdf = os.path.join(work, "ours.pdf")
    for out in (png, pdf):
        code, _, err = run([convert, path, out, "--layout", str(page)])
        if code != 0 or not os.path.exists(out):
            result["error"] = "orv-convert " + os.path.basename(out) + ": " + err.decode(errors="replace")[-200:]
            return result
    ours = read_png_grey(png)
    # The PNG export's resolution, read back from the PNG's pHYs would be
    # exact; the PDF export's page gives it as well: the sheet in points.
    code, stream, _ = run(["mutool", "show", "-b", pdf, "pages/1/Contents"])
    m = FIRST_CM.match(stream) if code == 0 else None
    code, info, _ = run(["pdfinfo", pdf])
    size = re.search(rb"^Page size:\s+([\d.]+) x ([\d.]+)", info, re.M)
    if not m or not size:
        result["error"] = "the PDF export has no page scale"
        return result
    sx = float(m.group(1)) * UNIT_SCALE
    sheet_w = float(size.group(1))
    # PNG pixels per design pixel, then per source point.
    design_w = sheet_w / sx * UNIT_SCALE
    per_px = ours.shape[1] / design_w
    dpi = per_px * UNIT_SCALE * 72
    result["dpi"] = round(dpi, 3)
    box = page_size(path, page)
    w, h = round(box[0] * dpi / 72), round(box[1] * dpi / 72)

    prefix = os.path.join(work, "export")
    run(["pdftoppm", "-gray", "-singlefile", "-scale-to-x", str(ours.shape[1]), "-scale-to-y", str(ours.shape[0]),
         pdf, prefix])
    export = read_pgm(prefix + ".pgm")
    prefix = os.path.join(work, "orig")
    run(["pdftoppm", "-gray", "-singlefile", "-r", "%.4f" % dpi, "-f", str(page), "-l", str(page), path, prefix])
    orig = read_pgm(prefix + ".pgm")

    a = cut(ours, h, w, down) < threshold
    b = cut(export, h, w, down) < threshold
    c = cut(orig, h, w, down) < threshold
    result["iouExport"] = round(iou(a, b), 4)
    result["iouOriginal"] = round(iou(a, c), 4)
    result["iouExportOriginal"] = round(iou(b, c), 4)
    result["inkVsExport"] = round(float(a.sum()) / max(1, b.sum()), 4)
    result["inkVsOriginal"] = round(float(a.sum()) / max(1, c.sum()), 4)
    if overlay_dir:
        name = "%s-p%d.png" % (os.path.splitext(os.path.basename(path))[0], page)
        write_overlay(os.path.join(overlay_dir, name), a, c)
    return result


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("pages", nargs="+", help="FILE PAGE pairs")
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--threshold", type=float, default=200)
    ap.add_argument("--down", type=int, default=2, help="masks averaged down by this (2: 72 dpi from 144)")
    ap.add_argument("--overlay")
    ap.add_argument("--json")
    args = ap.parse_args()
    if len(args.pages) % 2:
        ap.error("pages come as FILE PAGE pairs")
    for t in ("pdftoppm", "pdfinfo", "mutool"):
        if not shutil.which(t):
            print("png-export-check: %s is missing" % t, file=sys.stderr)
            return 2
    convert = os.path.join(args.build, "bin", "orv-convert")
    if args.overlay:
        os.makedirs(args.overlay, exist_ok=True)
    results = []
    for i in range(0, len(args.pages), 2):
        with tempfile.TemporaryDirectory() as work:
            r = check(convert, args.pages[i], int(args.pages[i + 1]), work, args.threshold, args.down, args.overlay)
        results.append(r)
        if "error" in r:
            print("%s p%d: %s" % (os.path.basename(r["file"]), r["page"], r["error"]))
            continue
        print("%-28s p%-3d %5.1f dpi  IoU png/export %.4f  png/original %.4f  export/original %.4f  "
              "ink png/export %.3f  png/original %.3f" %
              (os.path.basename(r["file"])[:28], r["page"], r["dpi"], r["iouExport"], r["iouOriginal"],
               r["iouExportOriginal"], r["inkVsExport"], r["inkVsOriginal"]))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)
    return 1 if any("error" in r for r in results) else 0


if __name__ == "__main__":
    sys.exit(main())
