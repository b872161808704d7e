#!/usr/bin/python3
"""pdf-glyph-drift: how far the glyphs of one imported page lie from where the PDF sets them.

    tools/pdf-glyph-drift.py FILE PAGE [--build build] [--worst N] [--words]

The page is exported as a user places and saves it (`orv-convert FILE
ours.pdf --layout PAGE`); `mutool draw -F stext` reads the characters of the
source page and of the export with their origins and sizes, the export's
brought back to source points by the scale its first `cm` gives (as
tools/pdf-word-drift.py does). The two character lists (spaces left out) are
matched in reading order (difflib), and each matched character's drift is
split by cause:

  word    the drift of the first character of its word (where the word starts)
  inside  its drift less that of its word's first character (the glyphs of a
          word set closer or further apart than the face's advances)
  dy      the distance of its baseline from the source's
  size    its size over the source's

Prints the share of characters drifting more than 0.25 pt for each cause,
the medians and 90th percentiles, and with --words the --worst (10) words by
the drift inside them. Exit 2 for bad arguments, 1 when a program fails.
"""

import argparse
import difflib
import statistics
import sys
import tempfile
import xml.etree.ElementTree as ET

from pdf_drift_common import export_page, run



def chars_of(pdf, page, scale=(1.0, 1.0)):
    """(x, y, size, c, word index) of every character but white space, in reading order."""
    root = ET.fromstring(run(["mutool", "draw", "-F", "stext", "-o", "-", pdf, str(page)]))
    out = []
    word = 0
    for line in root.iter("line"):
        word += 1
        for font in line.iter("font"):
            size = float(font.get("size", "0"))
            for ch in font.iter("char"):
                c = ch.get("c", "")
                if not c.strip():
                    word += 1
                    continue
                out.append((float(ch.get("x")) / scale[0], float(ch.get("y")) / scale[1], size / scale[1], c, word))
    return out


def pct(values, q):
    v = sorted(values)
    return v[int(q * (len(v) - 1))] if v else 0.0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("file")
    ap.add_argument("page", type=int)
    ap.add_argument("--build", default="build")
    ap.add_argument("--worst", type=int, default=10)
    ap.add_argument("--words", action="store_true")
    a = ap.parse_args()
    with tempfile.TemporaryDirectory() as work:
        ours, scale = export_page(a.file, a.page, a.build, work)
        if scale is None:
            return 1
        theirs = chars_of(a.file, a.page)
        mine = chars_of(ours, 1, scale)
    sm = difflib.SequenceMatcher(None, [c[3] for c in theirs], [c[3] for c in mine], autojunk=False)
    pairs = []
    for block in sm.get_matching_blocks():
        for k in range(block.size):
            pairs.append((theirs[block.a + k], mine[block.b + k]))
    if not pairs:
        print("no character matched")
        return 1
    # The drift of each source word's first matched character.
    start = {}
    for t, o in pairs:
        start.setdefault(t[4], o[0] - t[0])
    word = [start[t[4]] for t, _ in pairs]
    inside = [o[0] - t[0] - start[t[4]] for t, o in pairs]
    dy = [o[1] - t[1] for t, o in pairs]
    size = [o[2] / t[2] if t[2] > 0 else 1.0 for t, o in pairs]
    n = len(pairs)
    print("characters %d of %d matched (%d of ours)" % (n, len(theirs), len(mine)))
    for name, values in (("word", word), ("inside", inside), ("dy", dy)):
        ad = [abs(v) for v in values]
        print("%-7s |d| > 0.25 pt: %5.1f %%  median %.2f  p90 %.2f  max %.2f" %
              (name, 100.0 * sum(v > 0.25 for v in ad) / n, statistics.median(ad), pct(ad, 0.9), max(ad)))
    off = [abs(s - 1) for s in size]
    print("size    off > 2 %%: %5.1f %%  median %.3f  p90 %.3f" %
          (100.0 * sum(v > 0.02 for v in off) / n, statistics.median(off), pct(off, 0.9)))
    if a.words:
        spans = {}
        for (t, _), d in zip(pairs, inside):
            e = spans.setdefault(t[4], [t[1], t[0], "", 0.0])
            e[2] += t[3]
            e[3] = max(e[3], abs(d))
        for y, x, text, worst in sorted(spans.values(), key=lambda e: -e[3])[:a.worst]:
            print("y %7.1f x %7.1f  inside %5.2f  %s" % (y, x, worst, text[:60]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
