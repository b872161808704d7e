"""What tools/pdf-word-drift.py and tools/pdf-glyph-drift.py share: running a
reader, and exporting one imported page to PDF with the scale the export drew
the page at (its first `cm`, in points per layout unit)."""

import os
import re
import subprocess
import sys

UNIT_SCALE = 4.0 / 3.0
FIRST_CM = re.compile(rb"^\s*(?:q\s+)?([-\d.]+)\s+0\s+0\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+cm")


def run(args):
    p = subprocess.run(args, capture_output=True)
    if p.returncode != 0:
        sys.stderr.write("%s: %s\n" % (args[0], p.stderr.decode(errors="replace").strip().splitlines()[:1]))
        sys.exit(1)
    return p.stdout


def export_page(source, page, build, work):
    """The page imported and exported to WORK/ours.pdf, and the (x, y) scale
    its content stream starts with; None for the scale when it starts with none."""
    ours = os.path.join(work, "ours.pdf")
    run([os.path.join(build, "bin", "orv-convert"), source, ours, "--layout", str(page)])
    stream = run(["mutool", "show", "-b", ours, "pages/1/Contents"])
    m = FIRST_CM.match(stream)
    if not m:
        sys.stderr.write("the export's page starts with no scale\n")
        return ours, None
    return ours, (float(m.group(1)) * UNIT_SCALE, float(m.group(2)) * UNIT_SCALE)
