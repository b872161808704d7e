#!/usr/bin/python3
"""PowerPoint decks through the program beside LibreOffice's rendering of them.

    tools/pptx-figures.py [--orv-convert PATH] [--scratch DIR] [--tint-deck OUT] DECK...

For each deck, both the program (orv-convert: import, then the PDF export of
every layout) and LibreOffice (soffice --convert-to pdf) write a PDF, and
pdftotext reads both back:

- recall: the share of the words of LibreOffice's PDF, counted with their
  repeats, that the program's PDF holds (words are runs of letters and
  digits, lower cased);
- titles: for each slide whose title placeholder both set on one line, the
  distance between the baselines of that line in the two PDFs (mutool's
  character origins), in points;
- line pitch: for each two lines that follow one another in a text block
  of LibreOffice's page and are found on the program's page, the distance
  of their baselines in both;
- colours (decks named *tint*): for each word, the colour of its letters
  (the pixel of its box farthest from the box's most common colour, pages
  rendered at 200 dpi) in both PDFs and the largest difference of a channel.

--tint-deck OUT writes a deck of its own first (theme colours with tint,
shade, lumMod/lumOff, one word each, 40 pt on white) and measures it too;
with it, --picture-deck OUT WMF writes that deck's package again with one
slide showing the metafile WMF as a picture.
One line per deck and figure; exit status 1 when a deck cannot be converted.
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

A = "http://schemas.openxmlformats.org/drawingml/2006/main"
P = "http://schemas.openxmlformats.org/presentationml/2006/main"
XHTML = "{http://www.w3.org/1999/xhtml}"
WORD = re.compile(r"[^\W_]+", re.UNICODE)
MAX_PART_BYTES = 64 << 20


def words(text):
    return [w.lower() for w in WORD.findall(text)]


def run(cmd, timeout=600):
    r = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)
    if r.returncode != 0:
        raise RuntimeError("%s failed: %s" % (cmd[0], (r.stderr or r.stdout).strip()[-400:]))
    return r.stdout


def lo_pdf(deck, scratch):
    out = os.path.join(scratch, "lo")
    os.makedirs(out, exist_ok=True)
    pdf = os.path.join(out, os.path.splitext(os.path.basename(deck))[0] + ".pdf")
    if not os.path.exists(pdf):
        profile = tempfile.mkdtemp(dir=scratch)
        run(["soffice", "--headless", "-env:UserInstallation=file://" + profile, "--convert-to", "pdf",
             "--outdir", out, deck])
    return pdf


def orv_pdf(orv_convert, deck, scratch):
    pdf = os.path.join(scratch, os.path.basename(deck) + ".orv.pdf")
    run([orv_convert, deck, pdf, "--layout", "all"])
    return pdf


def pages(pdf):
    """Per page: (width, height, lines), each line a list of (word, xMin, yMin, xMax, yMax)."""
    root = ET.fromstring(run(["pdftotext", "-bbox-layout", "-enc", "UTF-8", pdf, "-"]))
    out = []
    for page in root.iter(XHTML + "page"):
        lines = []
        for line in page.iter(XHTML + "line"):
            ws = []
            for w in line.iter(XHTML + "word"):
                box = [float(w.get(k)) for k in ("xMin", "yMin", "xMax", "yMax")]
                for part in words(w.text or ""):
                    ws.append((part, *box))
            if ws:
                lines.append(ws)
        out.append((float(page.get("width")), float(page.get("height")), lines))
    return out


def baselines(pdf):
    """Per page: its lines as (words, baseline y in points from the top)."""
    root = ET.fromstring(run(["mutool", "draw", "-F", "stext", "-o", "-", pdf]))
    out = []
    for page in root.iter("page"):
        lines = []
        for line in page.iter("line"):
            chars = list(line.iter("char"))
            if chars:
                lines.append((words("".join(c.get("c", "") for c in chars)), float(chars[0].get("y"))))
        out.append(lines)
    return out


def block_lines(pdf):
    """Per page: its text blocks, each a list of (words, baseline y, font size)."""
    root = ET.fromstring(run(["mutool", "draw", "-F", "stext", "-o", "-", pdf]))
    out = []
    for page in root.iter("page"):
        blocks = []
        for block in page.iter("block"):
            lines = []
            for line in block.iter("line"):
                chars = list(line.iter("char"))
                fonts = list(line.iter("font"))
                if chars and fonts:
                    lines.append((words("".join(c.get("c", "") for c in chars)), float(chars[0].get("y")),
                                  float(fonts[0].get("size"))))
            if lines:
                blocks.append(lines)
        out.append(blocks)
    return out


def pitches(lo_pdf_path, orv_pdf_path):
    """(page, LibreOffice's pitch, ours, size) for each two lines that follow one another in a block of
    LibreOffice's page and are each found once on the program's page."""
    lo, orv = block_lines(lo_pdf_path), block_lines(orv_pdf_path)
    out = []
    for i in range(min(len(lo), len(orv))):
        ours = collections.defaultdict(list)
        for block in orv[i]:
            for ws, y, size in block:
                ours[tuple(ws)].append(y)
        for block in lo[i]:
            for (w1, y1, size), (w2, y2, _) in zip(block, block[1:]):
                a, b = ours.get(tuple(w1), []), ours.get(tuple(w2), [])
                if w1 and w2 and len(a) == 1 and len(b) == 1 and w1 != w2 and abs(y2 - y1) > 0.5:
                    out.append((i + 1, y2 - y1, b[0] - a[0], size))
    return out


def slide_size(deck):
    with zipfile.ZipFile(deck) as z:
        root = ET.fromstring(z.read("ppt/presentation.xml"))
        size = root.find("{%s}sldSz" % P)
        return int(size.get("cx")) / 12700, int(size.get("cy")) / 12700


def slide_titles(deck):
    """The title placeholder's words of each slide in presentation order."""
    with zipfile.ZipFile(deck) as z:
        names = sorted((n for n in z.namelist() if re.fullmatch(r"ppt/slides/slide\d+\.xml", n)),
                       key=lambda n: int(re.findall(r"\d+", n)[-1]))
        rels = ET.fromstring(z.read("ppt/_rels/presentation.xml.rels"))
        pres = ET.fromstring(z.read("ppt/presentation.xml"))
        target = {r.get("Id"): "ppt/" + r.get("Target").lstrip("/").replace("ppt/", "") for r in rels}
        order = [target.get(s.get("{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id"))
                 for s in pres.iter("{%s}sldId" % P)]
        order = [n for n in order if n in names] or names
        out = []
        for name in order:
            if z.getinfo(name).file_size > MAX_PART_BYTES:
                out.append(None)
                continue
            root = ET.fromstring(z.read(name))
            title = None
            for sp in root.iter("{%s}sp" % P):
                ph = sp.find(".//{%s}ph" % P)
                if ph is not None and ph.get("type") in ("title", "ctrTitle"):
                    title = words(" ".join(t.text or "" for t in sp.iter("{%s}t" % A)))
                    break
            out.append(title)
        return out


def find_line(lines, wanted):
    """The line holding all the wanted words in order, or None."""
    for line in lines:
        got = [w[0] for w in line]
        for start in range(len(got) - len(wanted) + 1):
            if got[start:start + len(wanted)] == wanted:
                return line[start:start + len(wanted)]
    return None


def render(pdf, scratch, tag):
    prefix = os.path.join(scratch, tag)
    run(["pdftoppm", "-r", "200", "-png", pdf, prefix])
    files = sorted(f for f in os.listdir(scratch) if f.startswith(tag + "-") and f.endswith(".png"))
    return [os.path.join(scratch, f) for f in files]


def ink(png, box, page_w, page_h):
    """The colour of the letters inside box (points) of a rendered page."""
    import numpy as np
    from PIL import Image
    img = np.asarray(Image.open(png).convert("RGB")).astype(int)
    sx, sy = img.shape[1] / page_w, img.shape[0] / page_h
    x0, y0, x1, y1 = int(box[0] * sx), int(box[1] * sy), int(box[2] * sx) + 1, int(box[3] * sy) + 1
    part = img[max(0, y0):y1, max(0, x0):x1].reshape(-1, 3)
    if len(part) == 0:
        return None
    values, counts = np.unique(part, axis=0, return_counts=True)
    background = values[counts.argmax()]
    far = np.abs(part - background).sum(axis=1)
    return tuple(int(v) for v in part[far.argmax()])


TINT_COLOURS = [
    ("tint", '<a:schemeClr val="tx1"><a:tint val="75000"/></a:schemeClr>'),
    ("tinted", '<a:schemeClr val="accent1"><a:tint val="40000"/></a:schemeClr>'),
    ("shade", '<a:schemeClr val="accent2"><a:shade val="50000"/></a:schemeClr>'),
    ("shaded", '<a:schemeClr val="accent6"><a:shade val="75000"/></a:schemeClr>'),
    ("lighter", '<a:schemeClr val="accent1"><a:lumMod val="60000"/><a:lumOff val="40000"/></a:schemeClr>'),
    ("darker", '<a:schemeClr val="accent5"><a:lumMod val="50000"/></a:schemeClr>'),
    ("greyed", '<a:schemeClr val="bg1"><a:shade val="65000"/></a:schemeClr>'),
]


def write_tint_deck(path):
    ns = ('xmlns:a="%s" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
          'xmlns:p="%s"' % (A, P))
    rel = lambda i, t, target: ('<Relationship Id="%s" Type="http://schemas.openxmlformats.org/officeDocument/'
                                '2006/relationships/%s" Target="%s"/>' % (i, t, target))
    rels = lambda body: ('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/'
                         '2006/relationships">%s</Relationships>' % body)
    ct = ('<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
          '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
          '<Default Extension="xml" ContentType="application/xml"/>'
          '<Override PartName="/ppt/presentation.xml" ContentType="application/vnd.openxmlformats-officedocument.'
          'presentationml.presentation.main+xml"/>'
          '<Override PartName="/ppt/slides/slide1.xml" ContentType="application/vnd.openxmlformats-officedocument.'
          'presentationml.slide+xml"/>'
          '<Override PartName="/ppt/slideLayouts/slideLayout1.xml" ContentType="application/vnd.openxmlformats-'
          'officedocument.presentationml.slideLayout+xml"/>'
          '<Override PartName="/ppt/slideMasters/slideMaster1.xml" ContentType="application/vnd.openxmlformats-'
          'officedocument.presentationml.slideMaster+xml"/>'
          '<Override PartName="/ppt/theme/theme1.xml" ContentType="application/vnd.openxmlformats-officedocument.'
          'theme+xml"/></Types>')
    scheme = "".join('<a:%s><a:srgbClr val="%s"/></a:%s>' % (n, v, n) for n, v in [
        ("dk1", "000000"), ("lt1", "FFFFFF"), ("dk2", "44546A"), ("lt2", "E7E6E6"), ("accent1", "4472C4"),
        ("accent2", "ED7D31"), ("accent3", "A5A5A5"), ("accent4", "FFC000"), ("accent5", "5B9BD5"),
        ("accent6", "70AD47"), ("hlink", "0563C1"), ("folHlink", "954F72")])
    font = '<a:latin typeface="Liberation Sans"/><a:ea typeface=""/><a:cs typeface=""/>'
    theme = ('<?xml version="1.0"?><a:theme %s name="T"><a:themeElements><a:clrScheme name="C">%s</a:clrScheme>'
             '<a:fontScheme name="F"><a:majorFont>%s</a:majorFont><a:minorFont>%s</a:minorFont></a:fontScheme>'
             '<a:fmtScheme name="S"><a:fillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill>'
             '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/>'
             '</a:solidFill></a:fillStyleLst><a:lnStyleLst><a:ln><a:solidFill><a:schemeClr val="phClr"/>'
             '</a:solidFill></a:ln><a:ln><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln><a:ln>'
             '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln></a:lnStyleLst><a:effectStyleLst>'
             '<a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle>'
             '<a:effectStyle><a:effectLst/></a:effectStyle></a:effectStyleLst><a:bgFillStyleLst><a:solidFill>'
             '<a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill>'
             '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:bgFillStyleLst></a:fmtScheme>'
             '</a:themeElements></a:theme>' % (ns, scheme, font, font))
    tree = '<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>'
    master = ('<?xml version="1.0"?><p:sldMaster %s><p:cSld><p:bg><p:bgPr><a:solidFill><a:srgbClr val="FFFFFF"/>'
              '</a:solidFill><a:effectLst/></p:bgPr></p:bg><p:spTree>%s</p:spTree></p:cSld><p:clrMap bg1="lt1" '
              'tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" '
              'accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/>'
              '<p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/></p:sldLayoutIdLst></p:sldMaster>'
              % (ns, tree))
    layout = ('<?xml version="1.0"?><p:sldLayout %s><p:cSld><p:spTree>%s</p:spTree></p:cSld></p:sldLayout>'
              % (ns, tree))
    shapes = ""
    for i, (word, colour) in enumerate(TINT_COLOURS):
        y = 300000 + i * 900000
        shapes += ('<p:sp><p:nvSpPr><p:cNvPr id="%d" name="t%d"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr>'
                   '<p:spPr><a:xfrm><a:off x="500000" y="%d"/><a:ext cx="8000000" cy="800000"/></a:xfrm>'
                   '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr><p:txBody><a:bodyPr wrap="none"/>'
                   '<a:p><a:r><a:rPr lang="en-US" sz="4000" b="1"><a:solidFill>%s</a:solidFill>'
                   '<a:latin typeface="Liberation Sans"/></a:rPr><a:t>%s</a:t></a:r></a:p></p:txBody></p:sp>'
                   % (i + 2, i, y, colour, word))
    slide = '<?xml version="1.0"?><p:sld %s><p:cSld><p:spTree>%s%s</p:spTree></p:cSld></p:sld>' % (ns, tree, shapes)
    pres = ('<?xml version="1.0"?><p:presentation %s><p:sldMasterIdLst><p:sldMasterId id="2147483648" '
            'r:id="rId1"/></p:sldMasterIdLst><p:sldIdLst><p:sldId id="256" r:id="rId2"/></p:sldIdLst>'
            '<p:sldSz cx="9144000" cy="6858000"/><p:notesSz cx="6858000" cy="9144000"/></p:presentation>' % ns)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", ct)
        z.writestr("_rels/.rels", rels(rel("rId1", "officeDocument", "ppt/presentation.xml")))
        z.writestr("ppt/presentation.xml", pres)
        z.writestr("ppt/_rels/presentation.xml.rels", rels(rel("rId1", "slideMaster", "slideMasters/slideMaster1.xml")
                                                           + rel("rId2", "slide", "slides/slide1.xml")
                                                           + rel("rId3", "theme", "theme/theme1.xml")))
        z.writestr("ppt/slides/slide1.xml", slide)
        z.writestr("ppt/slides/_rels/slide1.xml.rels", rels(rel("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml")))
        z.writestr("ppt/slideLayouts/slideLayout1.xml", layout)
        z.writestr("ppt/slideLayouts/_rels/slideLayout1.xml.rels", rels(rel("rId1", "slideMaster", "../slideMasters/slideMaster1.xml")))
        z.writestr("ppt/slideMasters/slideMaster1.xml", master)
        z.writestr("ppt/slideMasters/_rels/slideMaster1.xml.rels", rels(rel("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml")
                                                                        + rel("rId2", "theme", "../theme/theme1.xml")))
        z.writestr("ppt/theme/theme1.xml", theme)


def write_picture_deck(path, tint_deck, wmf):
    """The tint deck's package with one slide showing the metafile as a picture, 6 × 4.4 inches."""
    with zipfile.ZipFile(tint_deck) as src, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for item in src.infolist():
            data = src.read(item.filename)
            if item.filename == "[Content_Types].xml":
                data = data.replace(b"<Default Extension=\"xml\"",
                                    b"<Default Extension=\"wmf\" ContentType=\"image/x-wmf\"/><Default Extension=\"xml\"")
            elif item.filename == "ppt/slides/slide1.xml":
                text = data.decode("utf-8")
                start = text.index("<p:sp>")
                end = text.rindex("</p:sp>") + len("</p:sp>")
                pic = ('<p:pic><p:nvPicPr><p:cNvPr id="2" name="preview"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>'
                       '<p:blipFill><a:blip r:embed="rId9"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>'
                       '<p:spPr><a:xfrm><a:off x="914400" y="914400"/><a:ext cx="5486400" cy="4023360"/></a:xfrm>'
                       '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>')
                data = (text[:start] + pic + text[end:]).encode("utf-8")
            elif item.filename == "ppt/slides/_rels/slide1.xml.rels":
                data = data.replace(b"</Relationships>", b'<Relationship Id="rId9" Type="http://schemas.'
                                    b'openxmlformats.org/officeDocument/2006/relationships/image" '
                                    b'Target="../media/image1.wmf"/></Relationships>')
            z.writestr(item, data)
        z.write(wmf, "ppt/media/image1.wmf")


def measure(deck, args, scratch):
    lo = pages(lo_pdf(deck, scratch))
    orv = pages(orv_pdf(args.orv_convert, deck, scratch))
    name = os.path.basename(deck)
    lo_words = collections.Counter(w[0] for _, _, lines in lo for line in lines for w in line)
    orv_words = collections.Counter(w[0] for _, _, lines in orv for line in lines for w in line)
    n = sum(lo_words.values())
    hit = sum(min(c, orv_words[w]) for w, c in lo_words.items())
    print("%s: recall %d/%d = %.4f (%d pages / %d)" % (name, hit, n, hit / n if n else 1.0, len(orv), len(lo)))
    missing = sorted(w for w, c in lo_words.items() if orv_words[w] < c)
    if missing:
        print("  missing: " + " ".join(missing[:30]))
    # The program's pages hold the slide at its size from their top left
    # corner; LibreOffice's pages are the slide.
    lo_lines = baselines(lo_pdf(deck, scratch))
    orv_lines = baselines(os.path.join(scratch, name + ".orv.pdf"))
    deltas = []
    for i, title in enumerate(slide_titles(deck)):
        if not title or i >= len(lo_lines) or i >= len(orv_lines):
            continue
        a = [y for ws, y in lo_lines[i] if ws == title]
        b = [y for ws, y in orv_lines[i] if ws == title]
        if len(a) != 1 or len(b) != 1:
            continue
        deltas.append((i + 1, b[0] - a[0]))
    if deltas:
        print("  one-line titles' baselines: " + ", ".join("slide %d %+.1f pt" % d for d in deltas) +
              "; largest %.1f pt" % max(abs(d[1]) for d in deltas))
    found = pitches(lo_pdf(deck, scratch), os.path.join(scratch, name + ".orv.pdf"))
    if found:
        diffs = sorted(o - l for _, l, o, _ in found)
        print("  line pitch (ours - LibreOffice): %d pairs, median %+.1f pt, range %+.1f … %+.1f pt" %
              (len(diffs), diffs[len(diffs) // 2], diffs[0], diffs[-1]))
        if args.verbose:
            for page, l, o, size in found:
                print("    slide %d: %.1f pt text, LibreOffice %.2f, ours %.2f" % (page, size, l, o))
    if "tint" in name:
        lo_png = render(lo_pdf(deck, scratch), scratch, "lo-" + name)
        orv_png = render(os.path.join(scratch, name + ".orv.pdf"), scratch, "orv-" + name)
        worst = 0
        for i in range(min(len(lo), len(orv), len(lo_png), len(orv_png))):
            for line in lo[i][2]:
                for w in line:
                    other = find_line(orv[i][2], [w[0]])
                    if not other:
                        continue
                    c1 = ink(lo_png[i], w[1:], lo[i][0], lo[i][1])
                    c2 = ink(orv_png[i], other[0][1:], orv[i][0], orv[i][1])
                    if c1 is None or c2 is None:
                        continue
                    diff = max(abs(x - y) for x, y in zip(c1, c2))
                    worst = max(worst, diff)
                    print("  colour %-8s LibreOffice #%02X%02X%02X, ours #%02X%02X%02X, %d levels" %
                          ((w[0],) + c1 + c2 + (diff,)))
        print("  colours: largest difference %d levels" % worst)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--orv-convert", default=os.path.join(here, "..", "build", "bin", "orv-convert"))
    parser.add_argument("--scratch")
    parser.add_argument("--tint-deck")
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("--picture-deck", nargs=2, metavar=("OUT", "WMF"),
                        help="also write and measure a deck of the tint deck's package showing a metafile picture")
    parser.add_argument("decks", nargs="*")
    args = parser.parse_args()
    decks = list(args.decks)
    if args.tint_deck:
        os.makedirs(os.path.dirname(os.path.abspath(args.tint_deck)), exist_ok=True)
        write_tint_deck(args.tint_deck)
        decks.insert(0, args.tint_deck)
        if args.picture_deck:
            os.makedirs(os.path.dirname(os.path.abspath(args.picture_deck[0])), exist_ok=True)
            write_picture_deck(args.picture_deck[0], args.tint_deck, args.picture_deck[1])
            decks.insert(1, args.picture_deck[0])
    failed = False
    with tempfile.TemporaryDirectory() as own:
        scratch = args.scratch or own
        os.makedirs(scratch, exist_ok=True)
        for deck in decks:
            try:
                measure(deck, args, scratch)
            except (OSError, RuntimeError, zipfile.BadZipFile, ET.ParseError, subprocess.TimeoutExpired, KeyError) as e:
                print("%s: %s" % (deck, e))
                failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
