#!/usr/bin/python3
"""pdf-sweep: the PDF import's page-by-page measure against poppler and MuPDF.

    tools/pdf-sweep.py [options] [FILE|DIR ...]

Every page of a file of at most --all-pages pages (12), and pages 1 to
--pages (3) of larger files (and with --every K, every K-th page after
those: K, 2K, ...), of the given files (every *.pdf under a folder;
by default the corpus tools/testdata-pdf.sh gathers and the PDFs of
../shared/testdata) is

  - exported by the program, `orv-convert FILE ours.pdf --layout N`, as a user
    places the page and saves it as PDF; the "IMPORT-REPORT" lines it prints
    are the page's report;
  - rendered at 288 dpi by poppler (`pdftoppm`) and by MuPDF (`mutool draw`)
    from the source page, and ours by poppler from the export: the export
    draws the page's objects from the top-left corner of its sheet at the
    layout's print scale, which its first `cm` gives, so ours is rendered at
    the resolution that puts the source page on the same 288 dpi grid and
    cropped to the page;
  - averaged down 4x to 72 dpi; the ink mask is the pixels darker than
    --grey (200); IoU is |A and B| / |A or B| (1 for two empty masks). A page
    fails the ink test when IoU(ours, poppler) < IoU(mupdf, poppler) - 0.05.
    IoU(ours, mupdf) is given beside it, not judged: a failing page that
    matches MuPDF's drawing as well as poppler does is one on which the two
    references disagree;
  - read by `pdftotext`, the source page and our export: word recall is the
    share of the source's words (tokens between white space holding a letter
    or a digit, in NFKC so that a ligature glyph reads as its letters, without
    the invisible direction marks pdftotext adds, counted with their repeats) found among the export's words, judged on pages of at
    least 20 words: median >= 0.99 and 10th percentile >= 0.95;
  - read by MuPDF too (`mutool draw -F txt`), the source page only: beside
    the recall above, the share of MuPDF's words of the source found among
    the export's words (as pdftotext reads the export), counted the same
    way, and the two readers' agreement on the source, the smaller of the
    recall of each reader's words in the other's. A page of at least 20
    words (by either reader) where they agree below 0.8 has source text one
    of them misreads; such pages are listed, and the recall against MuPDF
    shows how much of the shortfall is the reader's. Neither figure is one
    of the tests --check judges;
  - imported by `pdfimport FILE --page N`: the widest text object against the
    page's width (its height for text turned a quarter); a text object wider
    than its page fails.

The summary gives the page count, the failing pages of each test, the median
and 10th percentile of recall (of the recall against MuPDF's text beside
it, over pages where MuPDF reads at least 20 words), the pages whose source
text the two readers dispute and the worst IoU deficits. --json writes every
page's figures; --check exits 1 unless every test holds. At most --jobs pages
at once (4). Exit 2 for bad arguments or a missing program.
"""

import argparse
import concurrent.futures
import importlib.util
import json
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import unicodedata

import numpy

# The corpus, the runner and the page count are pdf-wild-check's, so the two
# tools read the same files the same way.
_spec = importlib.util.spec_from_file_location("pdf_wild_check", os.path.join(os.path.dirname(os.path.abspath(__file__)), "pdf-wild-check.py"))
_wild = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_wild)
REPORT = _wild.REPORT
DEFAULT_EXCLUDE = _wild.DEFAULT_EXCLUDE
SYSTEM_FILES = _wild.SYSTEM_FILES
gather = _wild.gather
run = _wild.run
page_count = _wild.page_count
percentile = _wild.percentile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DPI = 288
DOWN = 4
IOU_MARGIN = 0.05
MIN_WORDS = 20
# Below this agreement of pdftotext's and MuPDF's words of a source page,
# one of the readers misreads it.
SOURCE_AGREEMENT = 0.8
MEDIAN_RECALL = 0.99
P10_RECALL = 0.95
# Design pixels per point: the import places a page's objects at 96 per inch.
UNIT_SCALE = 4.0 / 3.0
FIRST_CM = re.compile(rb"^\s*(?:q\s+)?([-\d.]+)\s+0\s+0\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+cm")


def default_paths():
    cache = os.environ.get("ORV_PDF_TESTDATA_CACHE")
    if not cache:
        base = os.environ.get("XDG_CACHE_HOME", os.path.join(os.path.expanduser("~"), ".cache"))
        cache = os.path.join(base, "orvanta", "pdf-testdata")
    shared = os.environ.get("ORV_TESTDATA_DIR", os.path.join(os.path.dirname(ROOT), "shared", "testdata"))
    return [p for p in [cache, shared] + list(SYSTEM_FILES) if os.path.exists(p)]


def first_line(err):
    lines = err.decode(errors="replace").strip().splitlines()
    return lines[-1][:200] if lines else ""


# ---- images --------------------------------------------------------------

def read_pgm(path):
    with open(path, "rb") as f:
        data = f.read()
    m = re.match(rb"P5\s+(?:#.*\s+)*(\d+)\s+(\d+)\s+(\d+)\s", data)
    if not m or int(m.group(3)) != 255:
        raise ValueError("not an 8-bit PGM: " + path)
    w, h = int(m.group(1)), int(m.group(2))
    return numpy.frombuffer(data, numpy.uint8, w * h, m.end()).reshape(h, w)


def mask72(grey, h, w, threshold):
    """The 288 dpi image cut (or padded with white) to h x w, averaged in 4x4 blocks, then thresholded."""
    img = numpy.full((h, w), 255, numpy.float64)
    hh, ww = min(h, grey.shape[0]), min(w, grey.shape[1])
    img[:hh, :ww] = grey[:hh, :ww]
    h4, w4 = h // DOWN, w // DOWN
    small = img[:h4 * DOWN, :w4 * DOWN].reshape(h4, DOWN, w4, DOWN).mean(axis=(1, 3))
    return small < threshold


def iou(a, b):
    union = numpy.logical_or(a, b).sum()
    if union == 0:
        return 1.0
    return float(numpy.logical_and(a, b).sum()) / float(union)


# ---- words ---------------------------------------------------------------

def words(text):
    # pdftotext marks the direction of right-to-left text with embedding
    # controls whose places differ with the line's order; they are no part
    # of a word.
    text = "".join(c for c in unicodedata.normalize("NFKC", text) if unicodedata.category(c) != "Cf")
    counts = {}
    for w in text.split():
        if any(unicodedata.category(c)[0] in "LN" for c in w):
            counts[w] = counts.get(w, 0) + 1
    return counts


def recall(reference, ours):
    total = sum(reference.values())
    found = sum(min(n, ours.get(w, 0)) for w, n in reference.items())
    return total, found


def agreement(first, second):
    """How far two readers' words of one page agree: the share of each
    reader's words the other reads, (first in second, second in first), and
    the smaller of the two (None for a reader that reads no word; the
    agreement is None only when neither does)."""
    shares = []
    for reference, other in ((first, second), (second, first)):
        total, found = recall(reference, other)
        shares.append(found / total if total else None)
    known = [s for s in shares if s is not None]
    return shares[0], shares[1], (min(known) if known else None)


# ---- one page ------------------------------------------------------------

def page_box(tools, path, page, timeout):
    """The page's size in points as poppler shows it (after /Rotate)."""
    code, out, _ = run([tools["pdfinfo"], "-f", str(page), "-l", str(page), path], timeout)
    if code != 0:
        return None
    size = re.search(rb"^Page\s+\d+\s+size:\s+([\d.]+) x ([\d.]+)", out, re.M)
    rot = re.search(rb"^Page\s+\d+\s+rot:\s+(\d+)", out, re.M)
    if not size:
        return None
    w, h = float(size.group(1)), float(size.group(2))
    if rot and int(rot.group(1)) % 180 == 90:
        w, h = h, w
    return w, h


def widest_text(tools, path, page, timeout):
    code, out, err = run([tools["pdfimport"], path, "--page", str(page)], timeout)
    if code != 0:
        return None, "pdfimport: " + first_line(err)
    try:
        pages = json.loads(out).get("pages", [])
    except ValueError:
        return None, "pdfimport: not JSON"
    if not pages:
        return None, "pdfimport: no page"
    p = pages[0]
    worst = None
    for a in p.get("annots", []):
        if a.get("type") != "text" or not isinstance(a.get("w"), (int, float)):
            continue
        # A turned text runs across the page: its room is the length of the
        # page's chord along its baseline (the height at 90 degrees, the
        # width at 0, the shorter bound between).
        angle = math.radians(float(a.get("rotation", 0) or 0))
        across = [side / abs(f) for side, f in ((p["width"], math.cos(angle)), (p["height"], math.sin(angle)))
                  if abs(f) > 1e-9]
        limit = min(across) if across else p["width"]
        share = a["w"] / limit if limit else 0
        if worst is None or share > worst["share"]:
            worst = {"share": share, "w": a["w"], "limit": limit, "text": (a.get("text") or "")[:60]}
    return worst, None


def check_page(tools, path, page, work, threshold, timeout):
    result = {"file": path, "page": page}
    box = page_box(tools, path, page, timeout)
    if not box:
        result["error"] = "pdfinfo gives no page size"
        return result
    w4, h4 = round(box[0] * DPI / 72), round(box[1] * DPI / 72)

    ref = os.path.join(work, "poppler")
    code, _, err = run([tools["pdftoppm"], "-r", str(DPI), "-f", str(page), "-l", str(page), "-gray",
                        "-singlefile", path, ref], timeout)
    if code != 0:
        result["error"] = "pdftoppm: " + first_line(err)
        return result
    poppler = mask72(read_pgm(ref + ".pgm"), h4, w4, threshold)

    mu = os.path.join(work, "mupdf.pgm")
    code, _, err = run([tools["mutool"], "draw", "-q", "-r", str(DPI), "-c", "gray", "-o", mu, path, str(page)],
                       timeout)
    mupdf = mask72(read_pgm(mu), h4, w4, threshold) if code == 0 and os.path.exists(mu) else None
    result["iouMupdf"] = iou(mupdf, poppler) if mupdf is not None else None

    ours_pdf = os.path.join(work, "ours.pdf")
    code, _, err = run([tools["orv-convert"], path, ours_pdf, "--layout", str(page)], timeout)
    reports = []
    for line in err.decode(errors="replace").splitlines():
        m = REPORT.search(line)
        if m and (m.group("page") is None or int(m.group("page")) == page):
            reports.append(m.group("what"))
    result["reports"] = reports
    ours = None
    if code != 0 or not os.path.exists(ours_pdf):
        result["convertError"] = first_line(err) or "exit %s" % code
    else:
        ours = render_ours(tools, ours_pdf, work, h4, w4, threshold, timeout, result)
    result["iou"] = iou(ours, poppler) if ours is not None else 0.0
    # The second reader as the reference: where ours fails against poppler
    # but matches MuPDF's drawing as well as poppler does, the two
    # references disagree about the page, not ours with both.
    result["iouOursMupdf"] = iou(ours, mupdf) if ours is not None and mupdf is not None else None
    if result["iouMupdf"] is not None:
        result["iouDeficit"] = result["iouMupdf"] - result["iou"]
        result["inkFail"] = result["iouDeficit"] > IOU_MARGIN
    else:
        result["iouDeficit"] = None
        result["inkFail"] = result["iou"] < 1 - IOU_MARGIN

    code, out, _ = run([tools["pdftotext"], "-f", str(page), "-l", str(page), "-enc", "UTF-8", path, "-"], timeout)
    theirs = words(out.decode(errors="replace")) if code == 0 else {}
    mine = {}
    if ours is not None:
        code, out, _ = run([tools["pdftotext"], "-enc", "UTF-8", ours_pdf, "-"], timeout)
        mine = words(out.decode(errors="replace")) if code == 0 else {}
    total, found = recall(theirs, mine)
    result["words"] = total
    result["wordsFound"] = found
    result["recall"] = found / total if total else None
    result["missing"] = sorted(((n - mine.get(w, 0), w) for w, n in theirs.items() if n > mine.get(w, 0)),
                               reverse=True)[:12]

    mu_text = os.path.join(work, "mupdf.txt")
    code, _, err = run([tools["mutool"], "draw", "-q", "-F", "txt", "-o", mu_text, path, str(page)], timeout)
    if code == 0 and os.path.exists(mu_text):
        with open(mu_text, "rb") as f:
            read_by_mupdf = words(f.read().decode(errors="replace"))
        total, found = recall(read_by_mupdf, mine)
        result["wordsMupdf"] = total
        result["wordsFoundMupdf"] = found
        result["recallMupdf"] = found / total if total else None
        (result["sourcePdftotextInMupdf"], result["sourceMupdfInPdftotext"],
         result["sourceAgreement"]) = agreement(theirs, read_by_mupdf)
    else:
        result["mupdfTextError"] = "mutool draw -F txt: " + (first_line(err) or "exit %s" % code)

    worst, why = widest_text(tools, path, page, timeout)
    if why:
        result["importError"] = why
    result["widest"] = worst
    result["tooWide"] = bool(worst and worst["share"] > 1)
    return result


def render_ours(tools, ours_pdf, work, h4, w4, threshold, timeout, result):
    code, stream, err = run([tools["mutool"], "show", "-b", ours_pdf, "pages/1/Contents"], timeout)
    m = FIRST_CM.match(stream) if code == 0 else None
    if not m or float(m.group(1)) <= 0 or float(m.group(2)) <= 0:
        result["convertError"] = "the export's page starts with no scale"
        return None
    sx, sy = float(m.group(1)) * UNIT_SCALE, float(m.group(2)) * UNIT_SCALE
    code, info, _ = run([tools["pdfinfo"], ours_pdf], timeout)
    size = re.search(rb"^Page size:\s+([\d.]+) x ([\d.]+)", info, re.M)
    if code != 0 or not size:
        result["convertError"] = "pdfinfo reads no page of the export"
        return None
    sheet_w, sheet_h = float(size.group(1)), float(size.group(2))
    # One source point is sx export points; DPI/72 pixels per source point.
    px_w, px_h = round(sheet_w / sx * DPI / 72), round(sheet_h / sy * DPI / 72)
    prefix = os.path.join(work, "ours")
    code, _, err = run([tools["pdftoppm"], "-gray", "-singlefile", "-scale-to-x", str(px_w), "-scale-to-y",
                        str(px_h), "-x", "0", "-y", "0", "-W", str(w4), "-H", str(h4), ours_pdf, prefix], timeout)
    if code != 0:
        result["convertError"] = "pdftoppm of the export: " + first_line(err)
        return None
    result["exportScale"] = [round(sx, 5), round(sy, 5)]
    return mask72(read_pgm(prefix + ".pgm"), h4, w4, threshold)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("paths", nargs="*")
    ap.add_argument("--pages", type=int, default=3, help="pages read of a larger file")
    ap.add_argument("--all-pages", type=int, default=12, help="files of at most this many pages are read whole")
    ap.add_argument("--every", type=int, default=0, help="of a larger file, also every K-th page after --pages")
    ap.add_argument("--grey", type=float, default=200, help="ink is darker than this grey (0-255) at 72 dpi")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--build", default=os.path.join(ROOT, "build"), help="the build folder whose bin/ has the tools")
    ap.add_argument("--json", help="write every page's figures here")
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--timeout", type=float, default=600)
    ap.add_argument("--quiet", action="store_true", help="only the summary")
    args = ap.parse_args()
    if args.pages < 1 or args.jobs < 1 or args.all_pages < 0 or args.every < 0 or not 0 < args.grey <= 255:
        ap.error("--pages and --jobs take a number from 1, --every one from 0, --grey one from 1 to 255")

    tools = {"orv-convert": os.path.join(args.build, "bin", "orv-convert"),
             "pdfimport": os.path.join(args.build, "bin", "pdfimport")}
    for t in ("pdftoppm", "pdftotext", "pdfinfo", "mutool"):
        tools[t] = shutil.which(t) or ""
    missing = [t for t, p in tools.items() if not p or not os.access(p, os.X_OK)]
    if missing:
        print("pdf-sweep: missing " + ", ".join(missing), file=sys.stderr)
        return 2

    files = gather(args.paths) if args.paths else [f for f in gather(default_paths())
                                                   if os.path.basename(f) not in DEFAULT_EXCLUDE]
    if not files:
        print("pdf-sweep: no PDF files (tools/testdata-pdf.sh gathers the corpus)", file=sys.stderr)
        return 2

    jobs = []
    for f in files:
        n = page_count(tools, f, args.timeout)
        last = n if n <= args.all_pages else min(n, args.pages)
        jobs += [(f, p) for p in range(1, last + 1)]
        if n > args.all_pages and args.every > 0:
            jobs += [(f, p) for p in range(args.every, n + 1, args.every) if p > last]
        if n == 0:
            jobs.append((f, 0))

    results = []
    with tempfile.TemporaryDirectory() as scratch:
        def one(job):
            f, p = job
            if p == 0:
                return {"file": f, "page": 0, "error": "pdfinfo reads no page"}
            work = tempfile.mkdtemp(dir=scratch)
            try:
                return check_page(tools, f, p, work, args.grey, args.timeout)
            except (OSError, ValueError) as e:
                return {"file": f, "page": p, "error": str(e)[:200]}
            finally:
                shutil.rmtree(work, ignore_errors=True)
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            for r in pool.map(one, jobs):
                results.append(r)
                if not args.quiet:
                    print(line_of(r), flush=True)

    summary = summarise(results)
    print(summary_text(summary))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"summary": summary, "pages": results}, f, indent=1, ensure_ascii=False)
    if args.check:
        return 0 if summary["holds"] else 1
    return 0


def pct(v):
    return "-" if v is None else "%.3f" % v


def line_of(r):
    if "error" in r:
        return "ERROR %s p%s: %s" % (r["file"], r["page"], r["error"])
    flags = [f for f, on in (("INK", r["inkFail"]), ("WIDE", r["tooWide"])) if on]
    rec = "%5.1f%%" % (100 * r["recall"]) if r["recall"] is not None else "    -"
    rec += " of %4d" % r["words"]
    if r.get("recallMupdf") is not None:
        rec += " (MuPDF's %5.1f%% of %4d)" % (100 * r["recallMupdf"], r["wordsMupdf"])
    wide = "%.2f" % r["widest"]["share"] if r["widest"] else "-"
    extra = ""
    if r.get("convertError"):
        extra += "  convert: " + r["convertError"]
    if r.get("mupdfTextError"):
        extra += "  " + r["mupdfTextError"]
    if r["inkFail"] and r.get("iouOursMupdf") is not None:
        extra += "  ours against MuPDF %.3f" % r["iouOursMupdf"]
    if disputed(r):
        extra += "  readers agree %.3f" % r["sourceAgreement"]
    if r["reports"]:
        extra += "  [" + "; ".join(r["reports"]) + "]"
    return "%-9s iou %s mupdf %s  recall %s  widest %s  %s p%d%s" % (
        " ".join(flags), pct(r["iou"]), pct(r["iouMupdf"]), rec, wide, r["file"], r["page"], extra)


def disputed(r):
    """Whether pdftotext and MuPDF read a page of at least MIN_WORDS words
    (by either) so differently that one of them misreads it."""
    return (r.get("sourceAgreement") is not None and r["sourceAgreement"] < SOURCE_AGREEMENT and
            max(r["words"], r["wordsMupdf"]) >= MIN_WORDS)


def summarise(results):
    pages = [r for r in results if "error" not in r]
    rated = [r for r in pages if r["words"] >= MIN_WORDS and r["recall"] is not None]
    recalls = [r["recall"] for r in rated]
    rated_mupdf = [r for r in pages if r.get("recallMupdf") is not None and r["wordsMupdf"] >= MIN_WORDS]
    recalls_mupdf = [r["recallMupdf"] for r in rated_mupdf]
    rnd = lambda v: None if v is None else round(v, 3)
    ink = [r for r in pages if r["inkFail"]]
    wide = [r for r in pages if r["tooWide"]]
    low = sorted((r for r in rated if r["recall"] < P10_RECALL), key=lambda r: r["recall"])
    deficits = sorted((r for r in pages if r["iouDeficit"] is not None), key=lambda r: -r["iouDeficit"])
    median = statistics.median(recalls) if recalls else None
    p10 = percentile(recalls, 0.1)
    name = lambda r: "%s p%d" % (r["file"], r["page"])
    return {
        "files": len({r["file"] for r in results}),
        "pages": len(pages),
        "errors": [name(r) + ": " + r["error"] for r in results if "error" in r],
        "inkFailures": [(name(r), round(r["iou"], 3), rnd(r["iouMupdf"]), rnd(r.get("iouOursMupdf"))) for r in ink],
        "tooWide": [(name(r), round(r["widest"]["share"], 3), r["widest"]["text"]) for r in wide],
        "lowRecall": [(name(r), round(r["recall"], 3), r["words"]) for r in low],
        "pagesWithWords": len(rated),
        "recallMedian": median,
        "recallP10": p10,
        "worstDeficits": [(name(r), round(r["iouDeficit"], 3)) for r in deficits[:10]],
        "pagesWithWordsMupdf": len(rated_mupdf),
        "recallMupdfMedian": statistics.median(recalls_mupdf) if recalls_mupdf else None,
        "recallMupdfP10": percentile(recalls_mupdf, 0.1),
        "mupdfTextErrors": [name(r) + ": " + r["mupdfTextError"] for r in pages if r.get("mupdfTextError")],
        # Each: the page, the readers' agreement, the recall against
        # pdftotext's and against MuPDF's text, and the words each reads.
        "sourceTextDisputed": [(name(r), rnd(r["sourceAgreement"]), rnd(r["recall"]), rnd(r["recallMupdf"]),
                                r["words"], r["wordsMupdf"])
                               for r in sorted(filter(disputed, pages), key=lambda r: r["sourceAgreement"])],
        "holds": bool(pages and not ink and not wide and len(pages) == len(results) and
                      (median is None or (median >= MEDIAN_RECALL and p10 >= P10_RECALL))),
    }


def summary_text(s):
    text = ("%d files, %d pages (%d not read); ink IoU below MuPDF's - %.2f: %d pages; text wider than its page: "
            "%d pages; word recall over %d pages of at least %d words: median %s, 10th percentile %s"
            % (s["files"], s["pages"], len(s["errors"]), IOU_MARGIN, len(s["inkFailures"]), len(s["tooWide"]),
               s["pagesWithWords"], MIN_WORDS, pct(s["recallMedian"]), pct(s["recallP10"])))
    for e in s["errors"]:
        text += "\n  not read: " + e
    for n, ours, mu, ours_mu in s["inkFailures"]:
        text += "\n  ink: %s iou %s (MuPDF %s; ours against MuPDF %s)" % (n, ours, mu, pct(ours_mu))
    for n, share, t in s["tooWide"]:
        text += "\n  wide: %s %.2f x page: %s" % (n, share, t)
    for n, rec, total in s["lowRecall"]:
        text += "\n  recall: %s %.3f of %d words" % (n, rec, total)
    text += "\n  worst IoU deficits: " + ", ".join("%s %+.3f" % d for d in s["worstDeficits"])
    text += ("\n  against MuPDF's text of the source, over %d pages of at least %d words: median %s, "
             "10th percentile %s; pdftotext and MuPDF agree below %.1f on %d pages"
             % (s["pagesWithWordsMupdf"], MIN_WORDS, pct(s["recallMupdfMedian"]), pct(s["recallMupdfP10"]),
                SOURCE_AGREEMENT, len(s["sourceTextDisputed"])))
    for e in s["mupdfTextErrors"]:
        text += "\n  MuPDF reads no text: " + e
    for n, agree, rec, rec_mupdf, total, total_mupdf in s["sourceTextDisputed"]:
        text += "\n  disputed: %s agree %s; recall %s of %d words, against MuPDF %s of %d" % (
            n, pct(agree), pct(rec), total, pct(rec_mupdf), total_mupdf)
    text += "\n" + ("all tests hold" if s["holds"] else "NOT ALL TESTS HOLD")
    return text


if __name__ == "__main__":
    sys.exit(main())
