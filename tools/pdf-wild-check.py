#!/usr/bin/env python3
"""pdf-wild-check: the PDF import beside poppler on real files of many writers.

    tools/pdf-wild-check.py [options] [FILE|DIR ...]

For pages 1 to 3 (--pages) of every file (every *.pdf under a folder; by
default the corpus tools/testdata-pdf.sh gathers), each page is

  - converted by the program, `orv-convert FILE page.png --layout N`, as a
    user converts it; the diagnostic lines it prints on standard error give
    the page's "IMPORT-REPORT" lines, what the import says it left out;
  - rendered by poppler, `pdftoppm -r 50`; ink is the number of pixels darker
    than grey 250, and the program's PNG is averaged down to 50 dpi first (by
    `mutool draw`), so both count ink at the same resolution;
  - read by `pdfimport FILE --page N` (the program's import of the page,
    the text of its text objects) and by `pdftotext`: word recall is the
    share of pdftotext's words (tokens between white space that hold a letter
    or a digit, in NFC, counted with their repeats) found among the words of
    the imported text.

A page whose ink is under 20 % of poppler's and that has no IMPORT-REPORT line
is a silent blank page. The summary gives their number and the median and
10th percentile of word recall over the pages where pdftotext reads at least
20 words. --json writes every page's figures; --check exits 1 unless there
is no silent blank page, the median recall is at least --median (0.98) and
the 10th percentile at least --p10 (0.9). Pages are worked on in parallel
(--jobs). Exit 2 for bad arguments or a missing program.
"""

import argparse
import concurrent.futures
import glob
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import unicodedata

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INK_GREY = 250
BLANK_SHARE = 0.2
MIN_WORDS = 20
# The program's own diagnostic lines name the file by its name only.
REPORT = re.compile(r"IMPORT-REPORT: (?P<file>.*?)(?: page (?P<page>\d+))?: (?P<what>.*)$")


def default_cache():
    cache = os.environ.get("ORV_PDF_TESTDATA_CACHE")
    if cache:
        return cache
    base = os.environ.get("XDG_CACHE_HOME", os.path.join(os.path.expanduser("~"), ".cache"))
    return os.path.join(base, "orvanta", "pdf-testdata")


# Files of the corpus that are left out by default: thousands of pages the
# import would read in full before it writes the first three.
DEFAULT_EXCLUDE = ("fullrefman.pdf",)

# Real PDFs installed with packages tools/setup.sh installs.
SYSTEM_FILES = (
    "/usr/share/doc/asymptote/asymptote.pdf",
    "/usr/share/doc/asymptote/CAD.pdf",
    "/usr/share/doc/asymptote/asyRefCard.pdf",
    "/usr/share/doc/libtasn1-doc/libtasn1.pdf",
    "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf",
    "/usr/share/doc/asymptote/asy-latex.pdf",
    "/usr/share/doc/asymptote/TeXShopAndAsymptote.pdf",
) + tuple(
    # gofpdf's example outputs (not its reference copies of the same):
    # clips, colour keys, transforms, caps and dashes from a writer of its own.
    sorted(glob.glob("/usr/share/gocode/src/github.com/jung-kurt/gofpdf/pdf/*.pdf")))


def gather(paths):
    files = []
    for p in paths:
        if os.path.isdir(p):
            for d, _, names in os.walk(p):
                files += [os.path.join(d, n) for n in names if n.lower().endswith(".pdf")]
        else:
            files.append(p)
    # A file reached by two paths (a package's symbolic link) counts once.
    seen, unique = set(), []
    for f in sorted(set(files)):
        real = os.path.realpath(f)
        if real not in seen:
            seen.add(real)
            unique.append(f)
    return unique


def run(args, timeout):
    try:
        r = subprocess.run(args, capture_output=True, timeout=timeout)
        return r.returncode, r.stdout, r.stderr
    except subprocess.TimeoutExpired:
        return None, b"", b"timed out"


# ---- images --------------------------------------------------------------

def read_pgm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = re.match(rb"P5\s+(?:#.*\s+)*(\d+)\s+(\d+)\s+(\d+)\s", data)
    w, h, maxval = int(parts.group(1)), int(parts.group(2)), int(parts.group(3))
    if maxval != 255:
        raise ValueError("16-bit PGM")
    return w, h, data[parts.end():parts.end() + w * h]


def ink(grey):
    # The bytes at or above the threshold are deleted; what is left is ink.
    return len(grey) - len(grey.translate(None, bytes(range(INK_GREY))))


# ---- words ---------------------------------------------------------------

def words(text):
    counts = {}
    for w in unicodedata.normalize("NFC", text).split():
        if any(unicodedata.category(c)[0] in "LN" for c in w):
            counts[w] = counts.get(w, 0) + 1
    return counts


def recall(reference, ours):
    total = sum(reference.values())
    found = sum(min(n, ours.get(w, 0)) for w, n in reference.items())
    return total, found


# ---- one page ------------------------------------------------------------

def check_page(tools, path, page, work, timeout):
    name = os.path.basename(path)
    result = {"file": path, "page": page}
    prefix = os.path.join(work, "p")
    code, _, err = run([tools["pdftoppm"], "-r", "50", "-f", str(page), "-l", str(page), "-gray", "-singlefile",
                        path, prefix], timeout)
    if code != 0:
        result["error"] = "pdftoppm: " + err.decode(errors="replace").strip()[:200]
        return result
    result["popplerInk"] = ink(read_pgm(prefix + ".pgm")[2])

    png = os.path.join(work, "ours.png")
    code, out, err = run([tools["orv-convert"], path, png, "--layout", str(page)], timeout)
    reports = []
    for line in err.decode(errors="replace").splitlines():
        m = REPORT.search(line)
        if m and (m.group("page") is None or int(m.group("page")) == page):
            reports.append(m.group("what"))
    result["reports"] = reports
    if code != 0 or not os.path.exists(png):
        result["ourInk"] = 0
        result["convertError"] = (err.decode(errors="replace").strip().splitlines() or ["exit %s" % code])[-1][:200]
    else:
        # The PNG is the layout's sheet at the export resolution, which the
        # tool names; MuPDF reads it as a page and averages it down to 50 dpi.
        wrote = re.search(rb"(\d+) x (\d+) pixels at ([\d.]+) dpi", out)
        if not wrote:
            result["error"] = "orv-convert did not say what it wrote"
            return result
        w, h, dpi = int(wrote.group(1)), int(wrote.group(2)), float(wrote.group(3))
        small = os.path.join(work, "ours.pgm")
        code, _, err = run([tools["mutool"], "draw", "-q", "-c", "gray", "-w", str(max(1, round(w * 50 / dpi))),
                            "-h", str(max(1, round(h * 50 / dpi))), "-o", small, png], timeout)
        if code != 0:
            result["error"] = "mutool: " + err.decode(errors="replace").strip()[:200]
            return result
        result["ourInk"] = ink(read_pgm(small)[2])
    result["inkShare"] = result["ourInk"] / result["popplerInk"] if result["popplerInk"] else None

    code, out, _ = run([tools["pdftotext"], "-f", str(page), "-l", str(page), "-enc", "UTF-8", path, "-"], timeout)
    theirs = words(out.decode(errors="replace")) if code == 0 else {}
    code, out, _ = run([tools["pdfimport"], path, "--page", str(page)], timeout)
    text = []
    if code == 0:
        try:
            for p in json.loads(out).get("pages", []):
                for a in p.get("annots", []):
                    if a.get("type") == "text" and isinstance(a.get("text"), str):
                        text.append(a["text"])
        except ValueError:
            pass
    total, found = recall(theirs, words(" ".join(text)))
    result["words"] = total
    result["wordsFound"] = found
    result["recall"] = found / total if total else None
    result["silentBlank"] = bool(result["popplerInk"] and result["inkShare"] is not None and
                                 result["inkShare"] < BLANK_SHARE and not reports)
    result["name"] = name
    return result


def page_count(tools, path, timeout):
    code, out, _ = run([tools["pdfinfo"], path], timeout)
    if code != 0:
        return 0
    m = re.search(rb"^Pages:\s+(\d+)", out, re.M)
    return int(m.group(1)) if m else 0


def percentile(values, q):
    if not values:
        return None
    values = sorted(values)
    k = (len(values) - 1) * q
    lo = int(k)
    hi = min(lo + 1, len(values) - 1)
    return values[lo] + (values[hi] - values[lo]) * (k - lo)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("paths", nargs="*")
    ap.add_argument("--pages", type=int, default=3)
    ap.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    ap.add_argument("--build", default=os.path.join(ROOT, "build"), help="the build folder whose bin/ has the tools")
    ap.add_argument("--json", help="write every page's figures here")
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--median", type=float, default=0.98)
    ap.add_argument("--p10", type=float, default=0.9)
    ap.add_argument("--timeout", type=float, default=600)
    ap.add_argument("--quiet", action="store_true", help="only the summary")
    args = ap.parse_args()
    if args.pages < 1 or args.jobs < 1:
        ap.error("--pages and --jobs take a number from 1")

    tools = {"orv-convert": os.path.join(args.build, "bin", "orv-convert"),
             "pdfimport": os.path.join(args.build, "bin", "pdfimport")}
    for t in ("pdftoppm", "pdftotext", "pdfinfo", "mutool"):
        tools[t] = shutil.which(t) or ""
    missing = [t for t, p in tools.items() if not p or not os.access(p, os.X_OK)]
    if missing:
        print("pdf-wild-check: missing " + ", ".join(missing), file=sys.stderr)
        return 2

    if args.paths:
        files = gather(args.paths)
    else:
        files = [f for f in gather([default_cache()] + [p for p in SYSTEM_FILES if os.path.exists(p)])
                 if os.path.basename(f) not in DEFAULT_EXCLUDE]
    if not files:
        print("pdf-wild-check: no PDF files (tools/testdata-pdf.sh gathers the corpus)", file=sys.stderr)
        return 2

    jobs = []
    for f in files:
        n = page_count(tools, f, args.timeout)
        jobs += [(f, p) for p in range(1, min(n, args.pages) + 1)]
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
                return check_page(tools, f, p, work, args.timeout)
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
        ok = (summary["silentBlankPages"] == 0 and summary["errors"] == 0 and
              summary["recallMedian"] is not None and summary["recallMedian"] >= args.median and
              summary["recallP10"] >= args.p10)
        return 0 if ok else 1
    return 0


def line_of(r):
    if "error" in r:
        return "ERROR %s page %s: %s" % (r["file"], r["page"], r["error"])
    share = "%5.0f%%" % (100 * r["inkShare"]) if r["inkShare"] is not None else "    -"
    rec = "%5.1f%%" % (100 * r["recall"]) if r["recall"] is not None else "    -"
    flag = "SILENT-BLANK " if r["silentBlank"] else ""
    reports = ("  [" + "; ".join(r["reports"]) + "]") if r["reports"] else ""
    return "%sink %s  recall %s of %4d  %s p%d%s" % (flag, share, rec, r["words"], r["file"], r["page"], reports)


def summarise(results):
    pages = [r for r in results if "error" not in r]
    rated = [r["recall"] for r in pages if r["words"] >= MIN_WORDS and r["recall"] is not None]
    silent = [r for r in pages if r["silentBlank"]]
    return {
        "files": len({r["file"] for r in results}),
        "pages": len(pages),
        "errors": len(results) - len(pages),
        "silentBlankPages": len(silent),
        "silentBlank": ["%s p%d" % (r["file"], r["page"]) for r in silent],
        "reportedPages": sum(1 for r in pages if r["reports"]),
        "pagesWithWords": len(rated),
        "recallMedian": statistics.median(rated) if rated else None,
        "recallP10": percentile(rated, 0.1),
        "wordsFound": sum(r["wordsFound"] for r in pages),
        "words": sum(r["words"] for r in pages),
    }


def summary_text(s):
    def pct(v):
        return "-" if v is None else "%.3f" % v
    text = ("%d files, %d pages (%d not read): %d silent blank pages, %d pages with IMPORT-REPORT lines; "
            "word recall over %d pages of at least %d words: median %s, 10th percentile %s (%d of %d words)"
            % (s["files"], s["pages"], s["errors"], s["silentBlankPages"], s["reportedPages"], s["pagesWithWords"],
               MIN_WORDS, pct(s["recallMedian"]), pct(s["recallP10"]), s["wordsFound"], s["words"]))
    for p in s["silentBlank"]:
        text += "\n  silent blank: " + p
    return text


if __name__ == "__main__":
    sys.exit(main())
