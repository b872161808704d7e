#!/usr/bin/env python3
"""Word recall of PowerPoint decks through the program's import and PDF export.

    tools/pptx-recall.py [--orv-convert PATH] [--min FRACTION] [--scratch DIR] DECK...

For each deck: the words of its slides' own text (every a:t of the slide
parts, and of the SmartArt drawings they name), the deck converted to PDF by
orv-convert (import, then the PDF export of every layout), and the words
pdftotext reads back. Recall is the share of the slides' words, counted with
their repeats, that the PDF holds. One line per deck, then the total:

    deck.pptx: 412/415 words, recall 0.9928

Exit status 1 when a deck cannot be converted or read, or when the total
falls below --min; 0 otherwise. Words are runs of letters and digits, lower
cased, so line breaks, hyphens at breaks and punctuation do not count.
"""
import argparse
import collections
import os
import re
import subprocess
import sys
import tempfile
import zipfile
import xml.etree.ElementTree as ET

DRAWING_NS = "http://schemas.openxmlformats.org/drawingml/2006/main"
WORD = re.compile(r"[^\W_]+", re.UNICODE)
# A deck part larger than this is not read: the tool reads decks of others.
MAX_PART_BYTES = 64 << 20


def words(text):
    return [w.lower() for w in WORD.findall(text)]


def slide_text(deck):
    """The text of the slide parts and of the SmartArt drawings, in words."""
    out = collections.Counter()
    with zipfile.ZipFile(deck) as z:
        names = [n for n in z.namelist()
                 if re.fullmatch(r"ppt/slides/slide\d+\.xml", n) or re.fullmatch(r"ppt/diagrams/drawing\d+\.xml", n)]
        for name in names:
            if z.getinfo(name).file_size > MAX_PART_BYTES:
                continue
            root = ET.fromstring(z.read(name))
            for t in root.iter("{%s}t" % DRAWING_NS):
                out.update(words(t.text or ""))
    return out


def pdf_words(orv_convert, deck, scratch):
    pdf = os.path.join(scratch, os.path.basename(deck) + ".pdf")
    convert = subprocess.run([orv_convert, deck, pdf, "--layout", "all"], capture_output=True, text=True, timeout=600)
    if convert.returncode != 0 or not os.path.exists(pdf):
        raise RuntimeError("orv-convert failed: " + (convert.stderr or convert.stdout).strip()[-400:])
    # Word by word: the plain text output joins a word broken at a hyphen
    # across lines into one that is in neither the slide nor the page.
    text = subprocess.run(["pdftotext", "-bbox", "-enc", "UTF-8", pdf, "-"], capture_output=True, text=True,
                          timeout=600)
    if text.returncode != 0:
        raise RuntimeError("pdftotext failed: " + text.stderr.strip())
    out = collections.Counter()
    for word in ET.fromstring(text.stdout).iter("{http://www.w3.org/1999/xhtml}word"):
        out.update(words(word.text or ""))
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--orv-convert", default=os.path.join(here, "..", "build", "bin", "orv-convert"))
    parser.add_argument("--min", type=float, default=0.0)
    parser.add_argument("--scratch")
    parser.add_argument("decks", nargs="+")
    args = parser.parse_args()

    found_total = wanted_total = 0
    failed = False
    with tempfile.TemporaryDirectory() as own:
        scratch = args.scratch or own
        for deck in args.decks:
            try:
                wanted = slide_text(deck)
                got = pdf_words(args.orv_convert, deck, scratch)
            except (OSError, RuntimeError, zipfile.BadZipFile, ET.ParseError, subprocess.TimeoutExpired) as e:
                print("%s: %s" % (deck, e))
                failed = True
                continue
            n = sum(wanted.values())
            hit = sum(min(count, got[w]) for w, count in wanted.items())
            found_total += hit
            wanted_total += n
            print("%s: %d/%d words, recall %.4f" % (os.path.basename(deck), hit, n, hit / n if n else 1.0))
            missing = sorted(w for w, count in wanted.items() if got[w] < count)
            if missing:
                print("  missing: " + " ".join(missing[:40]))
    recall = found_total / wanted_total if wanted_total else 1.0
    print("total: %d/%d words, recall %.4f" % (found_total, wanted_total, recall))
    return 1 if failed or recall < args.min else 0


if __name__ == "__main__":
    sys.exit(main())
