#!/usr/bin/python3
"""pdf-words: where our export sets a page's words against where the PDF does.

    tools/pdf-words.py FILE PAGE [--build build] [--lines] [--worst N]

The page is exported as pdf-sweep exports it (`orv-convert FILE ours.pdf
--layout PAGE`), and the word boxes of the source page and of the export are
read by `pdftotext -bbox`, the export's brought back to source points by the
scale of its first `cm`. Every source word is matched to the export's word of
the same text nearest to it (within 3 line heights); the offset of its left
edge (ours - source, points) is what the summary gives: the median and the
90th percentile of |dx| over the matched words, the share within 1 pt, and
with --lines every line's words with their offsets, --worst N the N worst
words.
"""

import argparse
import html
import os
import re
import statistics
import subprocess
import sys
import tempfile

WORD = re.compile(r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">(.*?)</word>')
FIRST_CM = re.compile(rb"^\s*(?:q\s+)?([-\d.]+)\s+0\s+0\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+cm")
UNIT_SCALE = 4.0 / 3.0


def boxes(path, first=None):
    args = ["pdftotext", "-bbox"]
    if first:
        args += ["-f", str(first), "-l", str(first)]
    out = subprocess.run(args + [path, "-"], capture_output=True, check=True).stdout.decode(errors="replace")
    return [(float(a), float(b), float(c), float(d), html.unescape(t)) for a, b, c, d, t in WORD.findall(out)]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("file")
    ap.add_argument("page", type=int)
    ap.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    ap.add_argument("--lines", action="store_true")
    ap.add_argument("--worst", type=int, default=0)
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as work:
        ours_pdf = os.path.join(work, "ours.pdf")
        run = subprocess.run([os.path.join(args.build, "bin", "orv-convert"), args.file, ours_pdf, "--layout",
                              str(args.page)], capture_output=True)
        if run.returncode != 0:
            print("pdf-words: orv-convert failed", file=sys.stderr)
            return 1
        stream = subprocess.run(["mutool", "show", "-b", ours_pdf, "pages/1/Contents"], capture_output=True).stdout
        m = FIRST_CM.match(stream)
        if not m:
            print("pdf-words: the export's page starts with no scale", file=sys.stderr)
            return 1
        sx, sy = float(m.group(1)) * UNIT_SCALE, float(m.group(2)) * UNIT_SCALE
        theirs = boxes(args.file, args.page)
        ours = [(a / sx, b / sy, c / sx, d / sy, t) for a, b, c, d, t in boxes(ours_pdf)]
    by_text = {}
    for w in ours:
        by_text.setdefault(w[4], []).append(w)
    matched = []
    for w in theirs:
        h = max(w[3] - w[1], 1)
        best = None
        for o in by_text.get(w[4], []):
            d = abs(o[0] - w[0]) + 3 * abs(o[3] - w[3])
            if abs(o[3] - w[3]) < 0.6 * h and abs(o[0] - w[0]) < 3 * h * 4 and (best is None or d < best[0]):
                best = (d, o)
        matched.append((w, best[1] if best else None))
    dx = [abs(o[0] - w[0]) for w, o in matched if o]
    if not dx:
        print("no words matched")
        return 1
    dx_sorted = sorted(dx)
    print("%s p%d: %d words, %d matched; |dx| median %.2f, p90 %.2f, max %.2f; within 1 pt %.3f"
          % (os.path.basename(args.file), args.page, len(theirs), len(dx), statistics.median(dx),
             dx_sorted[int(0.9 * (len(dx) - 1))], dx_sorted[-1], sum(d <= 1 for d in dx) / len(dx)))
    if args.lines:
        line, last_y = [], None
        for w, o in matched + [(None, None)]:
            if w is None or (last_y is not None and abs(w[3] - last_y) > 2):
                if line:
                    print("y %6.1f: " % last_y + " ".join("%s[%+.1f]" % (t, d) if d is not None else "%s[?]" % t
                                                          for t, d in line))
                line = []
            if w is None:
                break
            line.append((w[4], (o[0] - w[0]) if o else None))
            last_y = w[3]
    if args.worst:
        worst = sorted(((abs(o[0] - w[0]), w, o) for w, o in matched if o), key=lambda e: -e[0])[:args.worst]
        for d, w, o in worst:
            print("%+7.2f  %-20s at (%.1f, %.1f)" % (o[0] - w[0], w[4], w[0], w[3]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
