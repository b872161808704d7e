#!/usr/bin/python3
"""pdf-word-drift: how far the words of one imported page lie from where the PDF sets them.

    tools/pdf-word-drift.py FILE PAGE [--build build] [--lines] [--worst N]

The page is exported as a user places and saves it (`orv-convert FILE
ours.pdf --layout PAGE`); `pdftotext -bbox` reads the words of the source page
and of the export, the export's brought back to source points by the scale its
first `cm` gives (as tools/pdf-sweep.py does). The two word lists are matched
in reading order (difflib over the word texts), and for every matched word the
distance of its left edge from the source's is taken (dx), and of its box's
bottom (dy, down positive). Prints the count of matched words, the median and
90th percentile of |dx| and |dy| and the largest, and with --lines the mean dx
of each source line (words on one baseline), its drift (the dx of its last
word less that of its first) and its mean dy, the worst --worst
(10) lines first. Exit 2 for bad arguments, 1 when a program fails.
"""

import argparse
import difflib
import html
import re
import statistics
import sys
import tempfile

from pdf_drift_common import export_page, run

WORD = re.compile(r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">(.*?)</word>')


def words_of(pdf, page=None, scale=(1.0, 1.0)):
    args = ["pdftotext", "-bbox", "-enc", "UTF-8"]
    if page:
        args += ["-f", str(page), "-l", str(page)]
    out = run(args + [pdf, "-"]).decode(errors="replace")
    return [(float(a) / scale[0], float(b) / scale[1], float(c) / scale[0], float(d) / scale[1], html.unescape(t))
            for a, b, c, d, t in WORD.findall(out)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("file")
    ap.add_argument("page", type=int)
    ap.add_argument("--build", default="build")
    ap.add_argument("--lines", action="store_true")
    ap.add_argument("--worst", type=int, default=10)
    a = ap.parse_args()
    with tempfile.TemporaryDirectory() as work:
        ours, scale = export_page(a.file, a.page, a.build, work)
        if scale is None:
            return 1
        theirs = words_of(a.file, a.page)
        mine = words_of(ours, None, scale)
    sm = difflib.SequenceMatcher(None, [w[4] for w in theirs], [w[4] for w in mine], autojunk=False)
    pairs = []
    for block in sm.get_matching_blocks():
        for k in range(block.size):
            pairs.append((theirs[block.a + k], mine[block.b + k]))
    if not pairs:
        print("no word matched")
        return 1
    dx = [m[0] - t[0] for t, m in pairs]
    ad = sorted(abs(d) for d in dx)
    dy = [m[3] - t[3] for t, m in pairs]
    ay = sorted(abs(d) for d in dy)
    print("words %d of %d matched; |dx| median %.2f pt, p90 %.2f, max %.2f; |dy| median %.2f, p90 %.2f, max %.2f" %
          (len(pairs), len(theirs), statistics.median(ad), ad[int(0.9 * (len(ad) - 1))], ad[-1],
           statistics.median(ay), ay[int(0.9 * (len(ay) - 1))], ay[-1]))
    if a.lines:
        lines = {}
        for (t, m), d, e in zip(pairs, dx, dy):
            lines.setdefault(round(t[3], 1), []).append((t[0], d, t[4], e))
        rows = []
        for y, ws in lines.items():
            ws.sort()
            rows.append((max(abs(d) for _, d, _, _ in ws), y, statistics.mean(d for _, d, _, _ in ws),
                         ws[-1][1] - ws[0][1], statistics.mean(e for _, _, _, e in ws),
                         " ".join(w for _, _, w, _ in ws)[:70]))
        for worst, y, mean, drift, down, text in sorted(rows, reverse=True)[:a.worst]:
            print("y %7.1f  max|dx| %5.2f  mean %6.2f  drift %6.2f  dy %6.2f  %s" % (y, worst, mean, drift, down, text))
    return 0


if __name__ == "__main__":
    sys.exit(main())
