#!/usr/bin/python3
"""Writes the pages tools/convert-bench.sh measures beside the real files, one
file per kind of page that imported documents bring and that costs the
conversion in its own way:

  tex-math-cff.pdf       pdfTeX-like math: Type1C (CFF) fonts with a built-in
                         encoding and no ToUnicode, many short runs;
  office-links.pdf       LibreOffice Writer (soffice, when installed): three
                         pages of paragraphs with bold runs and underlined
                         links in embedded subsets;
  quartz-tounicode.pdf   a Quartz-like simple TrueType font whose ToUnicode
                         has white space inside its hex strings;
  weasy-arabic.pdf       WeasyPrint-like Arabic: an Identity-H font whose
                         ToUnicode gives a whole word to one glyph and empty
                         destinations to the others;
  needappearances.pdf    a form of many text fields with bordered widgets and
                         no appearance streams, under /NeedAppearances;
  damaged.pdf            office-links.pdf (else tex-math-cff.pdf) with
                         operands cut out of its content streams by a seeded
                         generator, as broken files arrive.

  tools/convert-bench-set.py DIR
Needs fontTools (python3-fonttools) and qpdf; soffice is used when present.
Files already in DIR are kept. Prints the paths written or kept, one a line.
"""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import logging
import zlib

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.ttLib import TTFont
from fontTools import subset

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
LIBERATION = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"


class Pdf:
    """A PDF written object by object with a classic cross-reference table."""

    def __init__(self):
        self.objects = []

    def add(self, body):
        self.objects.append(body if isinstance(body, bytes) else body.encode("latin-1"))
        return len(self.objects)

    def reserve(self):
        self.objects.append(None)
        return len(self.objects)

    def set(self, number, body):
        self.objects[number - 1] = body if isinstance(body, bytes) else body.encode("latin-1")

    def stream(self, data, extra="", compress=True):
        if compress:
            data = zlib.compress(data)
            extra += " /Filter /FlateDecode"
        return self.add(b"<< /Length %d%s >>\nstream\n" % (len(data), extra.encode()) + data + b"\nendstream")

    def write(self, path, root):
        out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
        offsets = []
        for k, body in enumerate(self.objects, 1):
            offsets.append(len(out))
            out += b"%d 0 obj\n" % k + body + b"\nendobj\n"
        xref = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(self.objects) + 1)
        for o in offsets:
            out += b"%010d 00000 n \n" % o
        out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(self.objects) + 1, root, xref)
        tmp = path + ".part"
        with open(tmp, "wb") as f:
            f.write(out)
        os.replace(tmp, path)


def pages_document(pdf, contents, resources, width=612, height=792, annots=None):
    """A catalog and page tree over the content streams; returns the catalog."""
    tree = pdf.reserve()
    kids = []
    for k, content in enumerate(contents):
        stream = pdf.stream(content.encode("latin-1") if isinstance(content, str) else content)
        extra = " /Annots [%s]" % " ".join("%d 0 R" % a for a in annots[k]) if annots and annots[k] else ""
        kids.append(pdf.add("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %d %d] /Resources %s /Contents %d 0 R%s >>"
                            % (tree, width, height, resources, stream, extra)))
    pdf.set(tree, "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % k for k in kids), len(kids)))
    return tree


def hexstr(data):
    return "<" + data.hex() + ">"


# ---- TeX math in CFF fonts ---------------------------------------------------

MATH_NAMES = ["universal", "existential", "union", "intersection", "emptyset", "reflexsubset", "arrowright",
              "lessequal", "greaterequal", "element", "negationslash", "infinity", "partialdiff", "logicaland",
              "logicalor", "similar", "equivalence", "propersubset", "plusminus", "multiply"]
TEXT_NAMES = [c for c in "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"] + \
             ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "parenleft", "parenright",
              "equal", "plus", "comma", "period"]


def cff_font(name, glyphs, codes):
    """A bare CFF program of simple outlines whose built-in Encoding puts each
    glyph at its code."""
    fb = FontBuilder(1000, isTTF=False)
    order = [".notdef"] + glyphs
    fb.setupGlyphOrder(order)
    charstrings = {}
    for k, g in enumerate(order):
        pen = T2CharStringPen(600, None)
        if g != ".notdef":
            w = 80 + (k * 37) % 300
            pen.moveTo((60, 0))
            pen.lineTo((60 + w, 0))
            pen.lineTo((60 + w, 500 + (k * 53) % 200))
            pen.lineTo((60, 600))
            pen.closePath()
            pen.moveTo((90, 40))
            pen.lineTo((90, 300))
            pen.lineTo((50 + w, 40))
            pen.closePath()
        charstrings[g] = pen.getCharString()
    fb.setupCFF(name, {"FullName": name}, charstrings, {})
    fb.setupHorizontalMetrics({g: (600, 60) for g in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupCharacterMap({})
    fb.setupMaxp()
    fb.setupPost()
    cff = fb.font["CFF "].cff
    encoding = [".notdef"] * 256
    for g, c in zip(glyphs, codes):
        encoding[c] = g
    cff.topDictIndex[0].Encoding = encoding
    return fb.font["CFF "].compile(fb.font)


def embed_type1c(pdf, name, program, first, last):
    file3 = pdf.stream(program, " /Subtype /Type1C")
    desc = pdf.add("<< /Type /FontDescriptor /FontName /%s /Flags 4 /FontBBox [0 -200 1000 800] /ItalicAngle 0 "
                   "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile3 %d 0 R >>" % (name, file3))
    widths = " ".join(["600"] * (last - first + 1))
    return pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /%s /FirstChar %d /LastChar %d /Widths [%s] "
                   "/FontDescriptor %d 0 R >>" % (name, first, last, widths, desc))


def tex_math(path):
    pdf = Pdf()
    math_codes = [0x38, 0x39, 0x5B, 0x5C, 0x3B, 0x12, 0x21, 0x14, 0x15, 0x32, 0x36, 0x31, 0x40, 0x5E, 0x5F, 0x18,
                  0x11, 0x1A, 0x06, 0x02]
    sy = embed_type1c(pdf, "ABCDEF+CMSY10", cff_font("CMSY10", MATH_NAMES, math_codes), 0, 255)
    text_codes = list(range(0x61, 0x7B)) + list(range(0x41, 0x5B)) + list(range(0x30, 0x3A)) + [0x28, 0x29, 0x3D,
                                                                                                 0x2B, 0x2C, 0x2E]
    rm = embed_type1c(pdf, "GHIJKL+CMR10", cff_font("CMR10", TEXT_NAMES, text_codes), 0, 255)
    rng = random.Random(74)
    ops = []
    y = 740
    while y > 60:
        x = 72
        ops.append("BT /F2 10 Tf %d %d Td" % (x, y))
        for _ in range(14):
            word = bytes(rng.choice(text_codes) for _ in range(rng.randint(1, 4)))
            ops.append("/F2 10 Tf [%s -300] TJ" % hexstr(word))
            ops.append("/F1 10 Tf %s Tj" % hexstr(bytes([rng.choice(math_codes)])))
            ops.append("[%s -250 %s] TJ" % (hexstr(bytes([rng.choice(text_codes)])),
                                            hexstr(bytes([rng.choice(math_codes)]))))
        ops.append("ET")
        if rng.random() < 0.2:
            ops.append("0.4 w %d %d m %d %d l S" % (72, y - 4, 540, y - 4))
        y -= 14
    resources = "<< /Font << /F1 %d 0 R /F2 %d 0 R >> >>" % (sy, rm)
    root = pdf.add("<< /Type /Catalog /Pages %d 0 R >>" % pages_document(pdf, ["\n".join(ops)], resources))
    pdf.write(path, root)


# ---- LibreOffice Writer with links and bold runs ----------------------------

def office_links(path):
    soffice = shutil.which("soffice")
    if not soffice:
        return False
    rng = random.Random(7)
    words = ("analysis sample gate channel event population compensation marker signal threshold report figure "
             "panel layout export import value median range scale axis").split()
    paras = []
    for p in range(60):
        runs = []
        for r in range(rng.randint(6, 12)):
            text = " ".join(rng.choice(words) for _ in range(rng.randint(2, 6))) + " "
            kind = rng.random()
            if kind < 0.25:
                runs.append('<text:span text:style-name="B">%s</text:span>' % text)
            elif kind < 0.4:
                runs.append('<text:a xlink:type="simple" xlink:href="https://example.org/%d/%d">%s</text:a>' % (p, r, text))
            elif kind < 0.5:
                runs.append('<text:span text:style-name="U">%s</text:span>' % text)
            else:
                runs.append(text)
        paras.append('<text:p text:style-name="Standard">%s</text:p>' % "".join(runs))
    fodt = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:xlink="http://www.w3.org/1999/xlink"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls><style:font-face style:name="Liberation Serif" svg:font-family="'Liberation Serif'"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"/></office:font-face-decls>
<office:styles><style:style style:name="Standard" style:family="paragraph"><style:paragraph-properties
 fo:text-indent="0.5cm" fo:margin-bottom="0.2cm"/><style:text-properties style:font-name="Liberation Serif"
 fo:font-size="11pt"/></style:style></office:styles>
<office:automatic-styles><style:style style:name="B" style:family="text"><style:text-properties fo:font-weight="bold"/>
</style:style><style:style style:name="U" style:family="text"><style:text-properties style:text-underline-style="solid"
 style:text-underline-width="auto" style:text-underline-color="font-color"/></style:style></office:automatic-styles>
<office:body><office:text>%s</office:text></office:body></office:document>
""" % "\n".join(paras)
    with tempfile.TemporaryDirectory() as work:
        src = os.path.join(work, "office-links.fodt")
        with open(src, "w") as f:
            f.write(fodt)
        subprocess.run([soffice, "--headless", "--norestore", "-env:UserInstallation=file://%s/profile" % work,
                        "--convert-to", "pdf", "--outdir", work, src], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        made = os.path.join(work, "office-links.pdf")
        if not os.path.exists(made):
            return False
        shutil.move(made, path)
    return True


# ---- Quartz-like ToUnicode ---------------------------------------------------

def subset_font(source, text=None, unicodes=None, glyphs=None):
    font = TTFont(source, recalcTimestamp=False)
    options = subset.Options()
    options.glyph_names = True
    options.notdef_outline = True
    options.retain_gids = False
    sub = subset.Subsetter(options)
    sub.populate(text=text or "", unicodes=unicodes or [], glyphs=glyphs or [])
    sub.subset(font)
    with tempfile.NamedTemporaryFile(suffix=".ttf") as f:
        font.save(f.name)
        data = open(f.name, "rb").read()
    return font, data


def quartz(path):
    chars = "The quick brown fox jumps over the lazy dog, 0123456789."
    alphabet = sorted(set(chars))
    font, data = subset_font(LIBERATION, text="".join(alphabet))
    cmap = font.getBestCmap()
    upm = font["head"].unitsPerEm
    hmtx = font["hmtx"]
    # Codes 1.. in the order of first use, as Quartz numbers its subsets.
    codes = {c: k + 1 for k, c in enumerate(alphabet)}
    pdf = Pdf()
    file2 = pdf.stream(data, " /Length1 %d" % len(data))
    desc = pdf.add("<< /Type /FontDescriptor /FontName /AAAAAB+LiberationSerif /Flags 32 /FontBBox [-200 -300 1200 900] "
                   "/ItalicAngle 0 /Ascent 891 /Descent -216 /CapHeight 662 /StemV 80 /FontFile2 %d 0 R >>" % file2)
    widths = " ".join(str(round(hmtx[cmap[ord(c)]][0] * 1000 / upm)) for c in alphabet)
    lines = ["/CIDInit /ProcSet findresource begin", "12 dict begin", "begincmap",
             "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def",
             "/CMapName /Adobe-Identity-UCS def", "/CMapType 2 def", "1 begincodespacerange", "<00> <FF>",
             "endcodespacerange", "%d beginbfchar" % len(alphabet)]
    for c in alphabet:
        lines.append("<%02x>< %04x >" % (codes[c], ord(c)) if c != " " else "<%02x>< 0020 00a0 >" % codes[c])
    lines += ["endbfchar", "endcmap", "CMapName currentdict /CMap defineresource pop", "end", "end"]
    tounicode = pdf.stream("\n".join(lines).encode())
    # A simple TrueType font maps codes to glyphs through its (1,0) or (3,0)
    # cmap; Quartz writes one that takes its own codes.
    from fontTools.ttLib.tables._c_m_a_p import cmap_format_4
    table = cmap_format_4(4)
    table.platformID, table.platEncID, table.language = 3, 0, 0
    table.cmap = {0xF000 + codes[c]: cmap[ord(c)] for c in alphabet}
    font["cmap"].tables = [table]
    with tempfile.NamedTemporaryFile(suffix=".ttf") as f:
        font.save(f.name)
        data = open(f.name, "rb").read()
    pdf.set(file2, b"<< /Length %d /Length1 %d /Filter /FlateDecode >>\nstream\n" % (len(zlib.compress(data)), len(data))
            + zlib.compress(data) + b"\nendstream")
    f1 = pdf.add("<< /Type /Font /Subtype /TrueType /BaseFont /AAAAAB+LiberationSerif /FirstChar 1 /LastChar %d "
                 "/Widths [%s] /FontDescriptor %d 0 R /ToUnicode %d 0 R >>" % (len(alphabet), widths, desc, tounicode))
    ops = []
    y = 750
    rng = random.Random(3)
    while y > 50:
        words = chars.split(" ")
        rng.shuffle(words)
        line = " ".join(words)
        ops.append("BT /F1 11 Tf 1 0 0 1 60 %d Tm %s Tj ET" % (y, hexstr(bytes(codes[c] for c in line))))
        y -= 13
    root = pdf.add("<< /Type /Catalog /Pages %d 0 R >>"
                   % pages_document(pdf, ["\n".join(ops)], "<< /Font << /F1 %d 0 R >> >>" % f1))
    pdf.write(path, root)


# ---- WeasyPrint-like Arabic ---------------------------------------------------

ARABIC_WORDS = ["\u062d\u0628\u064a\u0628\u064a", "\u0633\u0644\u0627\u0645", "\u0643\u062a\u0627\u0628",
                "\u0645\u062f\u064a\u0646\u0629", "\u0634\u0645\u0633"]
# Presentation forms of the letters above as a shaper would choose them,
# drawn right to left.
ARABIC_FORMS = {
    ARABIC_WORDS[0]: [0xFEF0, 0xFE92, 0xFEF4, 0xFE92, 0xFEA3],
    ARABIC_WORDS[1]: [0xFEE1, 0xFEFC, 0xFEB3],
    ARABIC_WORDS[2]: [0xFE8F, 0xFE8E, 0xFE98, 0xFEDB],
    ARABIC_WORDS[3]: [0xFE94, 0xFEE8, 0xFEF4, 0xFEAA, 0xFEE3],
    ARABIC_WORDS[4]: [0xFEE2, 0xFEB4, 0xFEB5],
}


def weasy_arabic(path):
    forms = sorted({u for v in ARABIC_FORMS.values() for u in v})
    latin = "hello world Sample text"
    font, data = subset_font(DEJAVU, text=latin, unicodes=forms)
    cmap = font.getBestCmap()
    order = font.getGlyphOrder()
    gid = {g: k for k, g in enumerate(order)}
    upm = font["head"].unitsPerEm
    hmtx = font["hmtx"]
    pdf = Pdf()
    file2 = pdf.stream(data, " /Length1 %d" % len(data))
    desc = pdf.add("<< /Type /FontDescriptor /FontName /BBBBBB+DejaVuSans /Flags 4 /FontBBox [-1021 -463 1793 1232] "
                   "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 700 /StemV 80 /FontFile2 %d 0 R >>" % file2)
    used = {}
    bfchar = []
    for word, us in ARABIC_FORMS.items():
        glyphs = [gid[cmap[u]] for u in us]
        # WeasyPrint gives the word's text to its first glyph, none to the rest.
        bfchar.append("<%04x> <%s>" % (glyphs[0], word.encode("utf-16-be").hex()))
        for g in glyphs[1:]:
            bfchar.append("<%04x> <>" % g)
        used[word] = glyphs
    for c in sorted(set(latin)):
        bfchar.append("<%04x> <%04x>" % (gid[cmap[ord(c)]], ord(c)))
    bfchar = list(dict.fromkeys(bfchar))
    tounicode = pdf.stream(("/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                            "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <ffff>\n"
                            "endcodespacerange\n%d beginbfchar\n%s\nendbfchar\nendcmap\n"
                            "CMapName currentdict /CMap defineresource pop\nend\nend\n" % (len(bfchar), "\n".join(bfchar)))
                           .encode())
    w = " ".join("%d [%d]" % (k, round(hmtx[g][0] * 1000 / upm)) for k, g in enumerate(order))
    cid = pdf.add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /BBBBBB+DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
                  "/Ordering (Identity) /Supplement 0 >> /FontDescriptor %d 0 R /W [%s] /CIDToGIDMap /Identity >>"
                  % (desc, w))
    f1 = pdf.add("<< /Type /Font /Subtype /Type0 /BaseFont /BBBBBB+DejaVuSans /Encoding /Identity-H "
                 "/DescendantFonts [%d 0 R] /ToUnicode %d 0 R >>" % (cid, tounicode))
    rng = random.Random(11)
    ops = []
    y = 750
    latin_glyphs = lambda s: b"".join(gid[cmap[ord(c)]].to_bytes(2, "big") for c in s)
    while y > 50:
        ops.append("BT /F1 12 Tf 1 0 0 1 60 %d Tm" % y)
        for _ in range(5):
            word = rng.choice(ARABIC_WORDS)
            ops.append("%s Tj %s Tj" % (hexstr(b"".join(g.to_bytes(2, "big") for g in used[word])),
                                        hexstr(latin_glyphs(" h "))))
        ops.append("ET")
        y -= 16
    root = pdf.add("<< /Type /Catalog /Pages %d 0 R >>"
                   % pages_document(pdf, ["\n".join(ops)], "<< /Font << /F1 %d 0 R >> >>" % f1))
    pdf.write(path, root)


# ---- A form under /NeedAppearances ------------------------------------------

def need_appearances(path):
    pdf = Pdf()
    helv = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    page = pdf.reserve()
    fields = []
    ops = ["BT /F1 16 Tf 60 750 Td (Registration form) Tj ET"]
    y = 700
    k = 0
    while y > 60:
        for column, x in enumerate((60, 320)):
            k += 1
            ops.append("BT /F1 9 Tf %d %d Td (Field %d) Tj ET" % (x, y + 20, k))
            fields.append(pdf.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (f%d) /V (Value of field %d) "
                                  "/Rect [%d %d %d %d] /P %d 0 R /F 4 /DA (/Helv 10 Tf 0 g) "
                                  "/MK << /BC [0 0 0.6] /BG [0.95 0.95 1] >> /BS << /W 1 /S /%s >> >>"
                                  % (k, k, x, y, x + 220, y + 16, page, "S" if column == 0 else "D")))
        y -= 40
    content = pdf.stream("\n".join(ops).encode())
    tree = pdf.reserve()
    pdf.set(page, "<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 %d 0 R >> >> "
                  "/Contents %d 0 R /Annots [%s] >>" % (tree, helv, content, " ".join("%d 0 R" % f for f in fields)))
    pdf.set(tree, "<< /Type /Pages /Kids [%d 0 R] /Count 1 >>" % page)
    root = pdf.add("<< /Type /Catalog /Pages %d 0 R /AcroForm << /Fields [%s] /NeedAppearances true "
                   "/DR << /Font << /Helv %d 0 R >> >> /DA (/Helv 0 Tf 0 g) >> >>"
                   % (tree, " ".join("%d 0 R" % f for f in fields), helv))
    pdf.write(path, root)


# ---- Damaged content streams --------------------------------------------------

def damaged(source, path):
    qpdf = shutil.which("qpdf")
    fix = shutil.which("fix-qdf")
    if not qpdf or not fix:
        return False
    with tempfile.TemporaryDirectory() as work:
        qdf = os.path.join(work, "in.pdf")
        subprocess.run([qpdf, "--qdf", "--object-streams=disable", source, qdf], check=False)
        data = open(qdf, "rb").read()
        rng = random.Random(74)
        number = re.compile(rb"(?<![\w.\-/])-?\d+(\.\d+)?(?![\w.])")

        def cut(m):
            body = m.group(2)
            # Every fortieth number of a content stream is lost.
            body = number.sub(lambda n: b"" if rng.random() < 0.025 else n.group(0), body)
            return m.group(1) + body + m.group(3)

        data = re.sub(rb"(%% Contents for page \d+\n(?:%%[^\n]*\n)*\d+ 0 obj\n<<.*?>>\nstream\n)(.*?)(\nendstream)", cut, data,
                      flags=re.S)
        broken = os.path.join(work, "broken.pdf")
        open(broken, "wb").write(data)
        with open(path + ".part", "wb") as out:
            subprocess.run([fix, broken], stdout=out, check=False)
        os.replace(path + ".part", path)
    return True


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-3], file=sys.stderr)
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    # The subsetter names each table it drops; the files are the same without.
    logging.getLogger("fontTools").setLevel(logging.ERROR)
    made = []
    for name, make in [("tex-math-cff.pdf", tex_math), ("office-links.pdf", office_links),
                       ("quartz-tounicode.pdf", quartz), ("weasy-arabic.pdf", weasy_arabic),
                       ("needappearances.pdf", need_appearances)]:
        path = os.path.join(out, name)
        if os.path.exists(path) or make(path) is not False:
            made.append(path)
    source = os.path.join(out, "office-links.pdf")
    if not os.path.exists(source):
        source = os.path.join(out, "tex-math-cff.pdf")
    path = os.path.join(out, "damaged.pdf")
    if os.path.exists(path) or damaged(source, path):
        made.append(path)
    for path in made:
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
