#!/usr/bin/python3
"""pdf-truth-recall: the readers' words of a page against the text the page was written from.

    tools/pdf-truth-recall.py SETDIR [--build build] [--only SUBSTR ...] [--jobs 3] [--json OUT]

pdf-sweep judges our export's text by pdftotext's reading of the source,
and where pdftotext and MuPDF disagree about a source page it cannot say
which of them is right. The second fresh set (tools/make-fresh-pdf-set.sh
--second SETDIR) is written from texts its generator makes again here
(tools/fresh-pdf-sources.py: translated messages, vim's tutors), so for
those files a third reader knows the truth. For every page of such a file
this tool gives the word recall against that text of

    src-pdftotext   pdftotext of the source page
    src-mutool      mutool draw -F txt of the source page
    our-import      the text of the import's text objects (pdfimport FILE --page N)
    our-pdftotext   pdftotext of our export (orv-convert FILE ours.pdf --layout N)
    our-mutool      mutool draw -F txt of our export

Words are pdf-sweep's (tokens between white space holding a letter or a
digit, in NFKC, without invisible direction marks, counted with their
repeats). A page's share of the text is not known in advance: the pages
take the text in turn, and each page's share ends where it best matches
what any of the four readers read on it (from where the page before ended,
each word +1 while some reader read it on the page as often, -1 otherwise;
the end with the highest sum). The recall of a reader is how much of the
page's share it reads. Beside it, for each reader, the
share of its words that are true words read backwards (a reading in visual
order), and the counts of presentation-form letters (U+FB50-U+FDFF,
U+FE70-U+FEFF) and of U+FFFD in what it read. The file's line gives each
reader's recall of the whole text over all its pages.

Files of the set whose text the generator does not make again (the corpus's
documents it re-writes, pictures, made-here pages) are passed over. Exit 2
for bad arguments or a missing program.
"""

import argparse
import concurrent.futures
import html.parser
import importlib.util
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def load(name, file):
    spec = importlib.util.spec_from_file_location(name, os.path.join(HERE, file))
    mod = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(mod)
    return mod


sweep = load("pdf_sweep", "pdf-sweep.py")
sources = load("fresh_pdf_sources", "fresh-pdf-sources.py")
READERS = ("src-pdftotext", "src-mutool", "our-import", "our-pdftotext", "our-mutool")


# ---- the texts the generator wrote ----------------------------------------

class Visible(html.parser.HTMLParser):
    """The text a browser shows of a page: the body's text, blocks apart."""
    BLOCKS = {"p", "h1", "h2", "li", "tr", "td", "ul", "table", "br", "pre", "div"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.out, self.skip = [], 0

    def handle_starttag(self, tag, attrs):
        if tag in ("head", "style", "title", "script"):
            self.skip += 1
        elif tag in self.BLOCKS:
            self.out.append("\n")

    def handle_endtag(self, tag):
        if tag in ("head", "style", "title", "script"):
            self.skip = max(0, self.skip - 1)
        elif tag in self.BLOCKS:
            self.out.append("\n")

    def handle_data(self, data):
        if not self.skip:
            self.out.append(data)


def html_text(page):
    v = Visible()
    v.feed(page)
    return "".join(v.out)


def tutor(name, lines=None):
    tutors = sorted(d for d in (os.path.join("/usr/share/vim", v, "tutor") for v in os.listdir("/usr/share/vim"))
                    if os.path.isdir(d)) if os.path.isdir("/usr/share/vim") else []
    if not tutors or not os.path.exists(os.path.join(tutors[-1], name)):
        return None
    with open(os.path.join(tutors[-1], name), encoding="utf-8", errors="replace") as f:
        text = f.read().split("\n")
    return "\n".join(text[lines[0] - 1:lines[1]] if lines else text)


def mo(lang, count, longest=None):
    return "\n".join(sources.mo_messages(lang, count, longest)) or None


def mo_page(lang, count, direction, font, title):
    lines = [x for x in sources.mo_messages(lang, count) if x.strip()]
    return html_text(sources.page_html(lang, direction, font, title, lines)) if lines else None


# The set's files and how the generator made their texts (tools/fresh-pdf-second.sh).
TRUTHS = {
    "office/writer-marathi.pdf": lambda: mo_page("mr", 80, "ltr", "Lohit Devanagari", "मराठी संदेश"),
    "office/writer-hebrew.pdf": lambda: mo_page("he", 100, "rtl", "DejaVu Sans", "הודעות בעברית"),
    "cairo/arabic.pdf": lambda: mo("ar", 40),
    "cairo/hebrew.pdf": lambda: mo("he", 40),
    "cairo/marathi.pdf": lambda: mo("mr", 40),
    "cairo/hindi.pdf": lambda: mo("hi", 30),
    "cairo/tutor-ru.pdf": lambda: tutor("tutor.ru.utf-8", (1, 70)),
    "cairo/tutor-el.pdf": lambda: tutor("tutor.el.utf-8", (1, 70)),
    "cairo/tutor-ko.pdf": lambda: tutor("tutor.ko.utf-8", (1, 70)),
    "cairo/tutor-ja.pdf": lambda: tutor("tutor.ja.utf-8", (1, 70)),
    "cairo/tutor-zh_cn.pdf": lambda: tutor("tutor.zh_cn.utf-8", (1, 70)),
    "cairo/report.pdf": lambda: tutor("tutor.utf-8"),
    "weasy/marathi.pdf": lambda: mo_page("mr", 130, "ltr", "Lohit Devanagari", "मराठी संदेश"),
    "weasy/hebrew.pdf": lambda: mo_page("he", 140, "rtl", "DejaVu Sans", "הודעות בעברית"),
    "weasy/arabic.pdf": lambda: mo_page("ar", 120, "rtl", "DejaVu Sans", "رسائل بالعربية"),
    "weasy/tutor.pdf": lambda: tutor("tutor.utf-8", (1, 260)),
    "weasy/tutor.ru.pdf": lambda: tutor("tutor.ru.utf-8", (1, 260)),
    "hbview/korean.pdf": lambda: tutor("tutor.ko.utf-8", (3, 9)),
    "hbview/devanagari.pdf": lambda: mo("mr", 6, 90),
    "hbview/arabic.pdf": lambda: mo("ar", 6, 70),
}


# ---- measures ---------------------------------------------------------------

def tokens(text):
    """pdf-sweep's words of a text, in their order."""
    text = "".join(c for c in unicodedata.normalize("NFKC", text) if unicodedata.category(c) != "Cf")
    return [w for w in text.split() if any(unicodedata.category(c)[0] in "LN" for c in w)]


def page_stretch(truth, start, read):
    """Where the page's share of the truth's words ends, from START: the end
    that best matches the words read on the page (+1 for a word some reader
    read there, as often as one read it, -1 for any other word)."""
    left = dict(read)
    best, end, score = 0, start, 0
    for i in range(start, len(truth)):
        w = truth[i]
        if left.get(w, 0) > 0:
            left[w] -= 1
            score += 1
        else:
            score -= 1
        if score > best:
            best, end = score, i + 1
    return end


def bag(words):
    counts = {}
    for w in words:
        counts[w] = counts.get(w, 0) + 1
    return counts


def odd_characters(text):
    forms = sum(1 for c in text if 0xFB50 <= ord(c) <= 0xFDFF or 0xFE70 <= ord(c) <= 0xFEFF)
    return forms, text.count("\ufffd")


def backwards_share(words, truth_words):
    """The share of a reader's words that are not true words but are one read backwards."""
    if not words:
        return None
    rev = sum(1 for w in words if w not in truth_words and w[::-1] in truth_words)
    return rev / len(words)


def read_page(tools, path, page, work, timeout):
    """The four readers' texts of one page (None where a reader failed)."""
    texts = {}
    code, out, _ = sweep.run([tools["pdftotext"], "-f", str(page), "-l", str(page), "-enc", "UTF-8", path, "-"],
                             timeout)
    texts["src-pdftotext"] = out.decode(errors="replace") if code == 0 else None
    code, out, _ = sweep.run([tools["mutool"], "draw", "-q", "-F", "txt", "-o", "-", path, str(page)], timeout)
    texts["src-mutool"] = out.decode(errors="replace") if code == 0 else None
    code, out, _ = sweep.run([tools["pdfimport"], path, "--page", str(page)], timeout)
    try:
        annots = json.loads(out)["pages"][0]["annots"] if code == 0 else None
    except (ValueError, KeyError, IndexError):
        annots = None
    texts["our-import"] = None if annots is None else "\n".join(
        a["text"] for a in annots if a.get("type") == "text" and isinstance(a.get("text"), str))
    ours = os.path.join(work, "ours-%d.pdf" % page)
    code, _, _ = sweep.run([tools["orv-convert"], path, ours, "--layout", str(page)], timeout)
    if code == 0 and os.path.exists(ours):
        code, out, _ = sweep.run([tools["pdftotext"], "-enc", "UTF-8", ours, "-"], timeout)
        texts["our-pdftotext"] = out.decode(errors="replace") if code == 0 else None
        code, out, _ = sweep.run([tools["mutool"], "draw", "-q", "-F", "txt", "-o", "-", ours, "1"], timeout)
        texts["our-mutool"] = out.decode(errors="replace") if code == 0 else None
    else:
        texts["our-pdftotext"] = texts["our-mutool"] = None
    return texts


def judge_pages(truth_text, pages):
    """Each page's figures, and each reader's recall of the whole text, from
    the readers' texts of the pages in order (a dictionary per page, reader
    to text, None where the reader failed)."""
    truth = tokens(truth_text)
    truth_set = set(truth)
    rows = []
    whole = {r: [] for r in READERS}
    start = 0
    for number, texts in enumerate(pages, 1):
        words = {r: tokens(texts[r]) if texts.get(r) is not None else None for r in READERS}
        read = {}
        for w in words.values():
            for k, c in bag(w or []).items():
                read[k] = max(read.get(k, 0), c)
        a = start
        b = start = page_stretch(truth, start, read)
        stretch = bag(truth[a:b])
        total = b - a
        row = {"page": number, "truthWords": total, "readers": {}}
        for r in READERS:
            if words[r] is None:
                row["readers"][r] = {"error": True}
                continue
            whole[r] += words[r]
            mine = bag(words[r])
            found = sum(min(c, mine.get(w, 0)) for w, c in stretch.items())
            forms, fffd = odd_characters(texts[r])
            lost = sorted(((c - mine.get(w, 0), w) for w, c in stretch.items() if c > mine.get(w, 0)), reverse=True)
            row["readers"][r] = {"words": len(words[r]), "recall": found / total if total else None,
                                 "missing": [w for _, w in lost[:40]],
                                 "backwards": backwards_share(words[r], truth_set),
                                 "presentationForms": forms, "replacement": fffd}
        rows.append(row)
    truth_bag = bag(truth)
    doc = {}
    for r in READERS:
        mine = bag(whole[r])
        doc[r] = sum(min(c, mine.get(w, 0)) for w, c in truth_bag.items()) / len(truth) if truth else None
    return {"truthWords": len(truth), "recall": doc, "pageRows": rows}


def judge_file(tools, rel, path, truth_text, jobs, timeout):
    n = sweep.page_count(tools, path, timeout)
    with tempfile.TemporaryDirectory() as work:
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            pages = list(pool.map(lambda p: read_page(tools, path, p, work, timeout), range(1, n + 1)))
    out = {"file": rel, "pages": n}
    out.update(judge_pages(truth_text, pages))
    for row in out["pageRows"]:
        row["file"] = rel
    return out


def fmt(v):
    return "   -  " if v is None else "%6.3f" % v


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("set", help="the folder tools/make-fresh-pdf-set.sh --second wrote")
    ap.add_argument("--build", default=os.path.join(ROOT, "build"), help="the build folder whose bin/ has orv-convert and pdfimport")
    ap.add_argument("--only", action="append", default=[], help="only files whose path holds this (repeatable)")
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--json", help="write every page's figures here")
    ap.add_argument("--missing", default="", metavar="READER",
                    help="also list, for each page, the true words READER does not read")
    ap.add_argument("--timeout", type=float, default=600)
    args = ap.parse_args()
    if args.jobs < 1:
        ap.error("--jobs takes a number from 1")
    tools = {"orv-convert": os.path.join(args.build, "bin", "orv-convert"),
             "pdfimport": os.path.join(args.build, "bin", "pdfimport")}
    for t in ("pdftotext", "pdfinfo", "mutool"):
        tools[t] = shutil.which(t) or ""
    missing = [t for t, p in tools.items() if not p or not os.access(p, os.X_OK)]
    if missing:
        print("pdf-truth-recall: missing " + ", ".join(missing), file=sys.stderr)
        return 2
    if not os.path.isdir(args.set):
        print("pdf-truth-recall: no set folder " + args.set, file=sys.stderr)
        return 2

    results = []
    for rel, make in TRUTHS.items():
        path = os.path.join(args.set, rel)
        if args.only and not any(s in rel for s in args.only):
            continue
        if not os.path.exists(path):
            print("pdf-truth-recall: not in the set: " + rel, file=sys.stderr)
            continue
        text = make()
        if not text:
            print("pdf-truth-recall: the generator's text of %s is not on this machine" % rel, file=sys.stderr)
            continue
        results.append(judge_file(tools, rel, path, text, args.jobs, args.timeout))

    print("%-26s %4s %5s  %s" % ("file page", "", "words", "  ".join("%-13s" % r for r in READERS)))
    print("%-37s  %s" % ("", "  ".join("recall  back" for _ in READERS)))
    for f in results:
        for row in f["pageRows"]:
            cells = []
            for r in READERS:
                x = row["readers"][r]
                cells.append("%s %s" % (fmt(x.get("recall")), fmt(x.get("backwards"))) if "error" not in x
                             else "  error      ")
            extra = "; ".join("%s forms %d fffd %d" % (r, row["readers"][r]["presentationForms"],
                                                      row["readers"][r]["replacement"])
                              for r in READERS if "error" not in row["readers"][r] and
                              (row["readers"][r]["presentationForms"] or row["readers"][r]["replacement"]))
            print("%-26s p%-3d %5d  %s%s" % (f["file"], row["page"], row["truthWords"], "  ".join(cells),
                                              "  [" + extra + "]" if extra else ""))
            if args.missing in row["readers"] and "missing" in row["readers"][args.missing]:
                print("    not read by %s: %s" % (args.missing, " ".join(row["readers"][args.missing]["missing"])))
        print("%-26s all  %5d  %s" % (f["file"], f["truthWords"],
                                      "  ".join("%s       " % fmt(f["recall"][r]) for r in READERS)))
    if args.json:
        with open(args.json, "w") as out:
            json.dump(results, out, indent=1, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
