#!/usr/bin/python3
"""pdf-export-glyph-text: where our PDF export's fonts cannot say what a glyph reads as.

    tools/pdf-export-glyph-text.py [--build build] [--pages 3] [--all-pages 12] [--jobs 3]
                                   [--json OUT] [--min-uses 1] [--against OTHER_BUILD]
                                   [FILE|DIR ...]

The export writes each embedded font once, with one ToUnicode map: a glyph
reads as one text in it. Where a run draws a glyph for another text than
the map gives (a space glyph drawn for U+0020 and U+00A0, one glyph of a
cluster or a joined form drawn for two letters), the export wraps the run
in an /ActualText span, and what a reader gets depends on whether it reads
such spans. This tool exports the pages (`orv-convert FILE ours.pdf
--layout N`, as pdf-sweep does; the same pages pdf-sweep picks) and, for
each page:

    uses        glyphs shown in the export's embedded (Type0) fonts
    spanned     of them, glyphs shown inside an /ActualText span whose
                text differs from what the fonts' maps give its glyphs:
                the uses the map alone reads wrong
    runs        the strings (Tj) holding those glyphs
    fonts       Type0 font objects of the export, and how many of them
                share their CID font with another
    pdftotext   word recall of pdftotext's words of the source in
                pdftotext's reading of our export (pdf-sweep's recall)
    mutool      the same words in `mutool draw -F txt` of our export

With --against OTHER_BUILD, each page is exported by both builds and the
glyphs shown are taken in turn: a use whose fonts' maps read it otherwise
than in the other export is counted, and so is one that now reads as
nothing (a glyph drawn without text that the other export's map gave the
text of another run drawing that glyph).

The export's content is read through `qpdf --qdf` and taken apart as this
program writes it (BT … Tf … <hex> Tj … ET, /Span <</ActualText <FEFF…>>> BDC
… EMC); it is a tool for our own exports, not a PDF reader. Pages with at
least --min-uses spanned glyphs are listed, with totals at the end. Exit 2
for bad arguments or a missing program.
"""

import argparse
import concurrent.futures
import importlib.util
import json
import os
import re
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def load(name, file):
    spec = importlib.util.spec_from_file_location(name, os.path.join(HERE, file))
    mod = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(mod)
    return mod


sweep = load("pdf_sweep", "pdf-sweep.py")

OBJ = re.compile(rb"^(\d+) 0 obj\n(.*?)^endobj", re.M | re.S)
STREAM = re.compile(rb"stream\n(.*)\nendstream", re.S)
# The content as this program writes it: spans, fonts, shown glyph strings.
TOKEN = re.compile(rb"/Span <</ActualText <[Ff][Ee][Ff][Ff]([0-9A-Fa-f]*)>>> BDC|/Span <</ActualText \(\)>> BDC"
                   rb"|(EMC)|/([^\s/<>\[\]()]+) [\d.]+ Tf|<([0-9A-Fa-f]*)> Tj")


def utf16(hexits):
    data = bytes.fromhex(hexits.decode() if isinstance(hexits, bytes) else hexits)
    return data.decode("utf-16-be", errors="replace")


def tounicode(text):
    """A ToUnicode CMap's bfchar entries (the form this program writes)."""
    table = {}
    for section in re.findall(r"beginbfchar\n(.*?)endbfchar", text, re.S):
        for code, dest in re.findall(r"<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]*)>", section):
            table[int(code, 16)] = utf16(dest) if dest else ""
    return table


def read_export(qdf):
    """Per page (in the order of the page tree's objects), its content, and
    for every font resource name its ToUnicode table; with the number of
    Type0 fonts and of those sharing a CID font."""
    objects = {int(m.group(1)): m.group(2) for m in OBJ.finditer(qdf)}

    def stream_of(num):
        m = STREAM.search(objects.get(num, b""))
        return m.group(1) if m else b""

    type0 = {}
    for num, body in objects.items():
        if b"/Subtype /Type0" not in body:
            continue
        tu = re.search(rb"/ToUnicode (\d+) 0 R", body)
        desc = re.search(rb"/DescendantFonts \[\s*(\d+) 0 R", body)
        type0[num] = (tounicode(stream_of(int(tu.group(1))).decode("latin-1")) if tu else {},
                      int(desc.group(1)) if desc else None)
    cid_uses = {}
    for _, cid in type0.values():
        cid_uses[cid] = cid_uses.get(cid, 0) + 1
    shared = sum(1 for _, cid in type0.values() if cid_uses.get(cid, 0) > 1)

    pages = []
    for num, body in sorted(objects.items()):
        if not re.search(rb"/Type /Page\b", body):
            continue
        fonts = {}
        fd = re.search(rb"/Font\s*<<(.*?)>>", body, re.S)
        if fd:
            for name, ref in re.findall(rb"/([^\s/<>]+)\s+(\d+) 0 R", fd.group(1)):
                if int(ref) in type0:
                    fonts[name.decode()] = type0[int(ref)][0]
        contents = re.search(rb"/Contents (\d+) 0 R", body)
        pages.append((stream_of(int(contents.group(1))) if contents else b"", fonts))
    return pages, len(type0), shared


def count_page(content, fonts):
    uses = spanned = runs = 0
    span = None  # (text, [(font, glyphs)]) of an open replacement span
    depth = []   # what each open marked-content section is: "span" or "other"
    font = None
    for m in TOKEN.finditer(content):
        if m.group(0).startswith(b"/Span"):
            depth.append("span" if m.group(1) is not None else "other")
            if m.group(1) is not None:
                span = (utf16(m.group(1)), [])
        elif m.group(2):
            if depth and depth.pop() == "span" and span is not None:
                text, shown = span
                read = "".join(fonts.get(f, {}).get(g, "") for f, glyphs in shown for g in glyphs)
                if read != text:
                    spanned += sum(len(glyphs) for _, glyphs in shown)
                    runs += len(shown)
                span = None
        elif m.group(3):
            font = m.group(3).decode()
        elif m.group(4) is not None and font in fonts:
            h = m.group(4).decode()
            glyphs = [int(h[i:i + 4], 16) for i in range(0, len(h) - len(h) % 4, 4)]
            uses += len(glyphs)
            if span is not None:
                span[1].append((font, glyphs))
    return uses, spanned, runs


def readings(content, fonts):
    """What the fonts' maps read each glyph shown in a Type0 font as, in the
    order the content shows them."""
    out = []
    font = None
    for m in TOKEN.finditer(content):
        if m.group(3):
            font = m.group(3).decode()
        elif m.group(4) is not None and font in fonts:
            h = m.group(4).decode()
            out += [fonts[font].get(int(h[i:i + 4], 16), "") for i in range(0, len(h) - len(h) % 4, 4)]
    return out


def export(tool, qpdf, path, page, work, name, timeout):
    """The pages of `tool`'s export of the page, read as read_export does; or
    an error text."""
    ours = os.path.join(work, name + ".pdf")
    code, _, err = sweep.run([tool, path, ours, "--layout", str(page)], timeout)
    if code != 0 or not os.path.exists(ours):
        return "orv-convert: " + sweep.first_line(err)
    qdf = os.path.join(work, name + ".qdf")
    code, _, err = sweep.run([qpdf, "--qdf", "--object-streams=disable", ours, qdf], timeout)
    if code not in (0, 3):
        return "qpdf: " + sweep.first_line(err)
    with open(qdf, "rb") as f:
        return read_export(f.read())


def check(tools, path, page, work, timeout):
    r = {"file": path, "page": page}
    ours = os.path.join(work, "ours.pdf")
    got = export(tools["orv-convert"], tools["qpdf"], path, page, work, "ours", timeout)
    if isinstance(got, str):
        r["error"] = got
        return r
    pages, r["fonts"], r["sharedCidFonts"] = got
    if "against" in tools:
        # Glyph uses the maps of this export read otherwise than those of the
        # other build's export of the same page, the shown glyphs taken in
        # turn (the two must show the same glyphs in the same order).
        other = export(tools["against"], tools["qpdf"], path, page, work, "other", timeout)
        if isinstance(other, str):
            r["error"] = "against: " + other
            return r
        mine = [t for content, fonts in pages for t in readings(content, fonts)]
        theirs = [t for content, fonts in other[0] for t in readings(content, fonts)]
        if len(mine) != len(theirs):
            r["againstGlyphCount"] = [len(mine), len(theirs)]
        pairs = list(zip(mine, theirs))
        r["readOtherwise"] = sum(1 for a, b in pairs if a != b)
        r["nowNothing"] = sum(1 for a, b in pairs if a == "" and b != "")
        r["readOtherwiseSamples"] = sorted({"%r was %r" % (a, b) for a, b in pairs if a != b})[:8]
    r["uses"] = r["spanned"] = r["runs"] = 0
    for content, fonts in pages:
        u, s, n = count_page(content, fonts)
        r["uses"] += u
        r["spanned"] += s
        r["runs"] += n
    _, src, _ = sweep.run([tools["pdftotext"], "-f", str(page), "-l", str(page), "-enc", "UTF-8", path, "-"],
                          timeout)
    _, ptt, _ = sweep.run([tools["pdftotext"], "-enc", "UTF-8", ours, "-"], timeout)
    _, mut, _ = sweep.run([tools["mutool"], "draw", "-q", "-F", "txt", "-o", "-", ours], timeout)
    reference = sweep.words(src.decode(errors="replace"))
    total, found = sweep.recall(reference, sweep.words(ptt.decode(errors="replace")))
    _, found_mutool = sweep.recall(reference, sweep.words(mut.decode(errors="replace")))
    r["words"] = total
    r["recallPdftotext"] = found / total if total else None
    r["recallMutool"] = found_mutool / total if total else None
    return r


def fmt(v):
    return "    -" if v is None else "%.3f" % v


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("paths", nargs="*")
    ap.add_argument("--build", default=os.path.join(os.path.dirname(HERE), "build"))
    ap.add_argument("--pages", type=int, default=3)
    ap.add_argument("--all-pages", type=int, default=12)
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--timeout", type=float, default=600)
    ap.add_argument("--min-uses", type=int, default=1, help="list pages with at least this many spanned glyphs")
    ap.add_argument("--json")
    ap.add_argument("--against", help="another build whose export of each page to compare glyph by glyph: "
                    "uses whose maps read otherwise, and those that now read as nothing")
    args = ap.parse_args()
    if args.pages < 1 or args.jobs < 1 or args.all_pages < 0 or args.min_uses < 0:
        ap.error("--pages and --jobs take a number from 1, --all-pages and --min-uses one from 0")
    tools = {"orv-convert": os.path.join(args.build, "bin", "orv-convert")}
    if args.against:
        tools["against"] = os.path.join(args.against, "bin", "orv-convert")
    for t in ("pdftotext", "pdfinfo", "mutool", "qpdf"):
        tools[t] = shutil.which(t) or ""
    missing = [t for t, p in tools.items() if not p or not os.access(p, os.X_OK)]
    if missing:
        print("pdf-export-glyph-text: missing " + ", ".join(missing), file=sys.stderr)
        return 2
    files = sweep.gather(args.paths) if args.paths else [
        f for f in sweep.gather(sweep.default_paths()) if os.path.basename(f) not in sweep.DEFAULT_EXCLUDE]
    jobs = []
    for f in files:
        n = sweep.page_count(tools, f, args.timeout)
        last = n if n <= args.all_pages else min(n, args.pages)
        jobs += [(f, p) for p in range(1, last + 1)]

    results = []
    with tempfile.TemporaryDirectory() as scratch:
        def one(job):
            work = tempfile.mkdtemp(dir=scratch)
            try:
                return check(tools, job[0], job[1], work, args.timeout)
            except (OSError, ValueError) as e:
                return {"file": job[0], "page": job[1], "error": str(e)[:200]}
            finally:
                shutil.rmtree(work, ignore_errors=True)
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            results = list(pool.map(one, jobs))

    totals = {"pages": len(results), "uses": 0, "spanned": 0, "runs": 0, "pagesWithSpanned": 0, "errors": 0}
    for r in results:
        if "error" in r:
            totals["errors"] += 1
            print("ERROR %s p%d: %s" % (os.path.basename(r["file"]), r["page"], r["error"]))
            continue
        for k in ("uses", "spanned", "runs"):
            totals[k] += r[k]
        if r["spanned"]:
            totals["pagesWithSpanned"] += 1
        for k in ("readOtherwise", "nowNothing"):
            if k in r:
                totals[k] = totals.get(k, 0) + r[k]
        if r.get("readOtherwise") or "againstGlyphCount" in r:
            print("%6d glyph uses read otherwise than in --against's export (%d now as nothing)%s  %s p%d: %s"
                  % (r["readOtherwise"], r["nowNothing"],
                     "  glyphs shown %d against %d" % tuple(r["againstGlyphCount"]) if "againstGlyphCount" in r
                     else "", os.path.basename(r["file"]), r["page"], "; ".join(r["readOtherwiseSamples"])))
        if r["spanned"] >= args.min_uses:
            print("%6d of %7d glyphs in %4d runs  fonts %3d (%3d share)  recall pdftotext %s mutool %s of %5d  %s p%d"
                  % (r["spanned"], r["uses"], r["runs"], r["fonts"], r["sharedCidFonts"], fmt(r["recallPdftotext"]),
                     fmt(r["recallMutool"]), r["words"], os.path.basename(r["file"]), r["page"]))
    print("pages %(pages)d, glyph uses %(uses)d, read wrong by the map alone %(spanned)d in %(runs)d runs "
          "on %(pagesWithSpanned)d pages, errors %(errors)d" % totals)
    if args.against:
        print("against %s: %d glyph uses read otherwise, %d of them now as nothing"
              % (args.against, totals.get("readOtherwise", 0), totals.get("nowNothing", 0)))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"totals": totals, "pages": results}, f, indent=1, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
