// ctest-labels: pdfimport text
// Type 1 programs embedded in real PDFs (pdfTeX's Computer Modern and URW
// fonts, Ghostscript's slanted Nimbus) come out as CFF fonts that draw every
// glyph as the program does: fontTools reads the original program and our
// font and finds the same outline area, bounds and advance for each glyph
// name; FreeType opens the wrapped font and loads every glyph. Programs cut
// short or scrambled give nothing and never crash.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "VeziDova/text/CFFStructures.h"
#include "VeziDova/text/EmbeddedFontExtraction.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "VeziDova/text/OpenTypeFont.h"
#include "VeziDova/text/Type1Program.h"
#include "VeziDova/text/tests/FontFileTestSupport.h"
#include "base/FileIO.h"

namespace fs = std::filesystem;

namespace {

// The FontFile programs of the first pages' fonts, by BaseFont.
std::map<std::string, fonttest::Bytes> type1Programs(const fs::path& pdf, size_t pages) {
    // An empty map stands for a PDF that can't be read or opened, so callers see it as a missing
    // font name and fail on their own lookup. The values are copies of the decoded bytes and
    // outlive the document opened here.
    std::map<std::string, fonttest::Bytes> out;
    const auto bytes = base::readFile(pdf);
    if (!bytes) return out;
    auto doc = PDFDocument2::create(PDFBytes::copyOf(*bytes));
    if (!doc) return out;
    const auto list = doc->pages();
    // The smaller of the two counts bounds the loop, so asking for three pages of a one-page PDF
    // reads just that page.
    for (size_t p = 0; p < std::min(pages, list.size()); ++p) {
        // Each step down to the font file goes through resolve, because a PDF may hold a value in
        // place or as a reference to another object. A level that isn't a dictionary skips this
        // page or this font, and the rest are still read.
        const PDFObj resources = doc->resolve(list[p].get("Resources"));
        if (!resources.dictionary()) continue;
        const PDFObj fonts = doc->resolve(resources.dictionary()->get("Font"));
        if (!fonts.dictionary()) continue;
        for (const auto& [name, value] : *fonts.dictionary()) {
            const PDFObj font = doc->resolve(value);
            if (!font.dictionary()) continue;
            const PDFObj descriptor = doc->resolve(font.dictionary()->get("FontDescriptor"));
            if (!descriptor.dictionary()) continue;
            // PDF keeps Type 1 programs under FontFile, TrueType under FontFile2 and bare CFF
            // under FontFile3. Fonts of the other kinds therefore have no stream here and drop out
            // at the check below.
            const PDFObj file = doc->resolve(descriptor.dictionary()->get("FontFile"));
            const std::string* base = font.dictionary()->get("BaseFont").asName();
            if (!file.isStream() || !base) continue;
            // The key is the whole BaseFont with its subset tag, so two subsets of one face stay
            // apart. A name met again, on a later page say, replaces the earlier entry.
            if (auto data = doc->decodeStreamData(file)) out[*base] = fonttest::Bytes(data->span().begin(), data->span().end());
        }
    }
    return out;
}

// Reads each (Type 1 program, our font) pair and prints, per pair, the
// glyphs compared and the glyph names whose outline or advance differ.
const char* kCompareScript = R"PY(
import sys
from fontTools.t1Lib import T1Font
from fontTools.ttLib import TTFont
from fontTools.pens.areaPen import AreaPen
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.transformPen import TransformPen
from fontTools.misc.psCharStrings import T2OutlineExtractor

def measure(glyphset, name, matrix):
    # The program's outlines in the 1000-unit em its FontMatrix makes of them.
    m = [1000 * v for v in matrix]
    a = AreaPen(glyphset); glyphset[name].draw(TransformPen(a, m))
    b = BoundsPen(glyphset); glyphset[name].draw(TransformPen(b, m))
    return a.value, b.bounds, m[0] * glyphset[name].width

class CFFGlyphs:
    # The charstrings themselves, with the advances they carry (the wrapper's
    # horizontal metrics are placeholders).
    def __init__(self, path):
        cff = TTFont(path)["CFF "].cff
        top = cff[cff.fontNames[0]]
        self.cs, self.private = top.CharStrings, top.Private
        self.gsubrs = cff.GlobalSubrs
    def __contains__(self, name):
        return name in self.cs
    def measure(self, name):
        cs = self.cs[name]
        out = []
        for pen in (AreaPen(None), BoundsPen(None)):
            x = T2OutlineExtractor(pen, [], self.gsubrs, self.private.nominalWidthX, self.private.defaultWidthX)
            cs.decompile()
            x.execute(cs)
            out.append(pen)
        return out[0].value, out[1].bounds, x.width

args = sys.argv[1:]
for k in range(0, len(args), 2):
    t1 = T1Font.__new__(T1Font)
    # A PDF keeps no trailer after the encrypted part; the reader wants one.
    t1.data = open(args[k], "rb").read() + b"\n" + b"0" * 512 + b"\ncleartomark\n"
    t1.encoding = "ascii"
    ours = CFFGlyphs(args[k + 1])
    theirs = t1.getGlyphSet()
    bad, checked = [], 0
    for name in theirs.keys():
        if name not in ours:
            bad.append("missing:" + name); continue
        ta, tb, tw = measure(theirs, name, t1.font["FontMatrix"])
        oa, ob, ow = ours.measure(name)
        checked += 1
        same = abs(ta - oa) <= max(2.0, 0.002 * abs(ta)) and abs(tw - ow) <= 0.5
        if tb is None or ob is None:
            same = same and tb == ob
        else:
            same = same and all(abs(x - y) <= 1.0 for x, y in zip(tb, ob))
        if not same:
            bad.append("%s:%s/%s" % (name, (ta, tb, tw), (oa, ob, ow)))
    print("checked=%d bad=%d %s" % (checked, len(bad), " ".join(bad[:5])))
)PY";

// A small program in the form PDFs embed it, written at test time.
const char* kFixtureScript = R"PY(
import sys
# A small Type 1 program in the form PDFs embed it: clear text, then the
# eexec-encrypted private part in binary. Glyphs: .notdef, a box drawn
# through a subroutine, a flexed bar, an accent, and an accented composite
# (seac) of the two, with hint replacement.
def num(v):
    if -107 <= v <= 107: return bytes([v + 139])
    if 108 <= v <= 1131: v -= 108; return bytes([(v >> 8) + 247, v & 255])
    if -1131 <= v <= -108: v = -v - 108; return bytes([(v >> 8) + 251, v & 255])
    return b"\xff" + (v & 0xffffffff).to_bytes(4, "big")
def cs(*items):
    out = b""
    for it in items:
        if isinstance(it, int): out += num(it)
        else: out += {"hsbw": b"\x0d", "rmoveto": b"\x15", "rlineto": b"\x05", "hlineto": b"\x06",
                      "vlineto": b"\x07", "rrcurveto": b"\x08", "closepath": b"\x09", "callsubr": b"\x0a",
                      "return": b"\x0b", "endchar": b"\x0e", "hstem": b"\x01", "vstem": b"\x03",
                      "seac": b"\x0c\x06", "callothersubr": b"\x0c\x10", "pop": b"\x0c\x11",
                      "setcurrentpoint": b"\x0c\x21", "div": b"\x0c\x0c"}[it]
    return out
def enc(data, r, skip=4):
    out = bytearray()
    for p in b"\0" * skip + data:
        c = p ^ (r >> 8); r = ((c + r) * 52845 + 22719) & 0xffff; out.append(c)
    return bytes(out)
subrs = [
    cs(3, 0, "callothersubr", "pop", "pop", "setcurrentpoint", "return"),
    cs(0, 1, "callothersubr", "return"),
    cs(0, 2, "callothersubr", "return"),
    cs("return"),
    cs(1, 3, "callothersubr", "pop", "callsubr", "return"),
    cs(300, "hlineto", 400, "vlineto", -300, "hlineto", "closepath", "return"),
    cs(0, 20, "hstem", "return"),
]
flexbar = cs(50, 600, "hsbw", 0, 40, "hstem", 0, 0, "rmoveto", 500, "hlineto", 100, "vlineto",
             1, "callsubr", 0, 0, "rmoveto", 2, "callsubr",  # reference point
             -100, 0, "rmoveto", 2, "callsubr", -50, 10, "rmoveto", 2, "callsubr",
             -50, 0, "rmoveto", 2, "callsubr", -50, 0, "rmoveto", 2, "callsubr",
             -50, -10, "rmoveto", 2, "callsubr", -100, 0, "rmoveto", 2, "callsubr",
             50, 150, 100, 0, "callsubr", -100, "hlineto", "closepath", "endchar")
glyphs = {
    ".notdef": cs(0, 250, "hsbw", "endchar"),
    "box": cs(50, 400, "hsbw", 6, 4, "callsubr", 0, 0, "rmoveto", 5, "callsubr", "endchar"),
    "flexbar": flexbar,
    "acute": cs(20, 200, "hsbw", 0, 500, "rmoveto", 100, 100, "rlineto", 30, -20, "rlineto",
                30, 0, 60, 40, 80, -60, "rrcurveto", "closepath", "endchar"),
    "boxacute": cs(50, 400, "hsbw", 20, 120, 30, 97, 194, "seac"),
}
encoding = {97: "box", 98: "flexbar", 194: "acute", 99: "boxacute"}
# seac takes its parts by standard-encoding code: 97 is "a", 194 "acute".
glyphs["a"] = glyphs.pop("box"); encoding[97] = "a"
clear = (b"%!PS-AdobeFont-1.0: OrvProbe 001.000\n11 dict begin\n/FontName /OrvProbe def\n/PaintType 0 def\n"
         b"/FontType 1 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/Encoding 256 array\n"
         b"0 1 255 {1 index exch /.notdef put} for\n" +
         b"".join(b"dup %d /%s put\n" % (c, n.encode()) for c, n in sorted(encoding.items())) +
         b"readonly def\n/FontBBox {0 -10 700 800} readonly def\ncurrentdict end\ncurrentfile eexec\n")
priv = b"dup /Private 8 dict dup begin\n/RD{string currentfile exch readstring pop}executeonly def\n"
priv += b"/ND{noaccess def}executeonly def\n/NP{noaccess put}executeonly def\n/lenIV 4 def\n"
priv += b"/Subrs %d array\n" % len(subrs)
for i, s in enumerate(subrs):
    e = enc(s, 4330); priv += b"dup %d %d RD " % (i, len(e)) + e + b" NP\n"
priv += b"ND\n2 index /CharStrings %d dict dup begin\n" % len(glyphs)
for n, s in glyphs.items():
    e = enc(s, 4330); priv += b"/%s %d RD " % (n.encode(), len(e)) + e + b" ND\n"
priv += b"end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\nmark currentfile closefile\n"
open(sys.argv[1], "wb").write(clear + enc(priv, 55665))
)PY";

// One font of the corpus to test. The font name has to match the PDF's BaseFont exactly, subset
// tag included, since it is looked up as a key of the map type1Programs returns.
struct RealProgram {
    const char* file;     // under the unpacked test data
    const char* font;     // BaseFont
    // Shown in the trace of the conversion test when a check fails; no check depends on it.
    const char* why;
};

// The order matters twice. The scripts' output lines are matched to these entries by position, and
// the first entry is the sample of the PFB, damage and FreeType tests. That first font has to be
// used on its PDF's first page, the others within the first three.
const RealProgram kRealPrograms[] = {
    {"usr/share/doc/graphviz/pdf/dotguide.pdf", "TUQXQH+NimbusRomNo9L-Regu", "URW text face, custom encoding, flex"},
    {"usr/share/doc/graphviz/pdf/dotguide.pdf", "NLQARR+NimbusRomNo9L-Regu-Slant_167",
     "a slanting FontMatrix"},
    {"usr/share/doc/graphviz/pdf/dotguide.pdf", "KHUMIP+CMMI10", "Computer Modern math italic, built-in encoding"},
    {"usr/share/doc/graphviz/pdf/dotguide.pdf", "KLAMHM+NimbusMonL-Regu", "monospaced"},
    {"usr/share/R/doc/manual/R-intro.pdf", "PGXFVZ+CMR10", "Computer Modern roman, hint replacement"},
    {"usr/share/R/doc/manual/R-intro.pdf", "QBSXQV+CMSY10", "math symbols"},
};

// Gives empty bytes when the font isn't found, which callers have to check before they cut or
// index the program. The program is moved out of a map that ends with this call.
fonttest::Bytes firstRealProgram(const fs::path& pdf) {
    auto programs = type1Programs(pdf, 1);
    const auto it = programs.find(kRealPrograms[0].font);
    return it == programs.end() ? fonttest::Bytes{} : std::move(it->second);
}

// Within this namespace the fixture hides the converter of the same name, which is why the tests
// write ::Type1Program with the leading colons when they mean the code under test.
class Type1Program : public ::testing::Test {
protected:
    // Runs before each test of the fixture, also those that start no Python script themselves. The
    // two plain TESTs at the end, on keys and on charstrings, don't depend on fontTools.
    void SetUp() override { REQUIRE_FONTTOOLS(); }
    // GoogleTest builds a fixture object per test, so each test has a ScratchDir object of its own
    // for the programs, fonts and scripts it writes.
    testsupport::ScratchDir dir;
};

// Converts each listed program, checks the wrapper around it here, then has one Python run compare
// all the pairs of program and font glyph by glyph.
TEST_F(Type1Program, RealProgramsConvertGlyphForGlyph) {
    std::map<std::string, std::map<std::string, fonttest::Bytes>> byFile;
    std::vector<std::string> args;
    for (const RealProgram& p : kRealPrograms) {
        SCOPED_TRACE(std::string(p.font) + ": " + p.why);
        const fs::path pdf = unpackedCache() / p.file;
        ORV_REQUIRE(fs::exists(pdf), pdf.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
        // Six entries share two PDFs, so each PDF is taken apart once and its programs are kept
        // for the entries that follow.
        if (!byFile.count(p.file)) byFile[p.file] = type1Programs(pdf, 3);
        const auto it = byFile[p.file].find(p.font);
        ASSERT_NE(it, byFile[p.file].end()) << "no FontFile for " << p.font;
        // The program is converted twice, straight to CFF and through the font wrapper. The check
        // on the "CFF " table below then shows that wrapping leaves the CFF bytes as they are.
        const auto cff = ::Type1Program::toCFF(it->second);
        ASSERT_TRUE(cff);
        const auto font = EmbeddedFontImport::extractType1Font(it->second);
        ASSERT_TRUE(font);
        // The id is made from the embedded program's bytes, not from the font written out of it.
        EXPECT_EQ(font->contentId, EmbeddedFontImport::makeContentId(it->second));
        EXPECT_EQ(font->kind, EmbeddedFontImport::SourceKind::wrappedCFF);
        EXPECT_EQ(EmbeddedFontImport::tableData(font->data, "CFF "), *cff);
        // Two arguments are added per program, so half their count numbers the pair: with four
        // arguments present, the third program becomes 2.t1 and 2.otf. The script steps through
        // its arguments by two and needs the program before the font.
        const std::string stem = std::to_string(args.size() / 2);
        args.push_back(dir.write(stem + ".t1", it->second));
        args.push_back(dir.write(stem + ".otf", font->data));
    }
    const auto r = fonttest::runPython(dir, "compare.py", kCompareScript, args);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::istringstream lines(r.output);
    size_t k = 0;
    for (std::string line; std::getline(lines, line); ++k) {
        // Guards the index into kRealPrograms on the next line against output with more lines than
        // pairs.
        ASSERT_LT(k, std::size(kRealPrograms)) << r.output;
        SCOPED_TRACE(kRealPrograms[k].font);
        // Starting at -1 keeps a count that was not read from passing for "no differences".
        int checked = 0, bad = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "checked=%d bad=%d", &checked, &bad), 2) << line;
        // Without a floor on the glyphs compared, a font with next to no glyphs would pass with
        // bad=0. Glyphs missing from our font count as bad, not as checked.
        EXPECT_GT(checked, 10) << line;
        EXPECT_EQ(bad, 0) << line;
    }
    // Fails when the script printed fewer lines than there are pairs, which the loop alone would
    // not notice.
    EXPECT_EQ(k, std::size(kRealPrograms));
}

// The face made of a Type 1 program gives its head the program's FontBBox
// (through its FontMatrix, in the em of a thousand units the outlines are
// written in), as fontTools reads it from the program: poppler places each
// glyph of a page by its face's box, and with the generic box of the
// wrapper the letters of an export stood up to a pixel at 288 dpi off where
// poppler draws the program's (ink 0.86 against poppler's on R-intro's
// second page, 0.97 now).
TEST_F(Type1Program, WrappedFacesGiveTheProgramsFontBox) {
    std::map<std::string, std::map<std::string, fonttest::Bytes>> byFile;
    std::vector<std::string> args;
    std::vector<EmbeddedFontImport::GlyphBox> heads;
    for (const RealProgram& p : kRealPrograms) {
        SCOPED_TRACE(p.font);
        const fs::path pdf = unpackedCache() / p.file;
        ORV_REQUIRE(fs::exists(pdf), pdf.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
        if (!byFile.count(p.file)) byFile[p.file] = type1Programs(pdf, 3);
        const auto it = byFile[p.file].find(p.font);
        ASSERT_NE(it, byFile[p.file].end()) << "no FontFile for " << p.font;
        const auto font = EmbeddedFontImport::extractType1Font(it->second);
        ASSERT_TRUE(font);
        const auto head = EmbeddedFontImport::tableData(font->data, "head");
        // The head table holds xMin, yMin, xMax and yMax as big-endian 16-bit numbers at offsets
        // 36, 38, 40 and 42, so the last one ends at byte 44. The casts to int16_t bring back the
        // sign: 0xFF38 is -200.
        ASSERT_TRUE(head && head->size() >= 44);
        heads.push_back({int16_t(fonttest::be16(*head, 36)), int16_t(fonttest::be16(*head, 38)),
                         int16_t(fonttest::be16(*head, 40)), int16_t(fonttest::be16(*head, 42))});
        // One argument per program here, so the count itself is the file's number, and heads and
        // args stay in step.
        args.push_back(dir.write(std::to_string(args.size()) + ".t1", it->second));
    }
    // All four corners go through the matrix, because a slant moves x with y: with [0.001 0 0.0002
    // 0.001 0 0] a corner at y = 900 shifts 180 units to the right. Floor and ceiling then round
    // the box outwards, so that it still holds the whole of the program's.
    const auto r = fonttest::runPython(dir, "box.py",
                                       "import sys, math\nfrom fontTools.t1Lib import T1Font\n"
                                       "for path in sys.argv[1:]:\n"
                                       "    f = T1Font.__new__(T1Font)\n"
                                       "    f.data = open(path, 'rb').read() + b'\\n' + b'0' * 512 + b'\\ncleartomark\\n'\n"
                                       "    f.encoding = 'ascii'; f.parse(); b = f['FontBBox']; m = f['FontMatrix']\n"
                                       "    xs, ys = [], []\n"
                                       "    for x in (b[0], b[2]):\n"
                                       "        for y in (b[1], b[3]):\n"
                                       "            xs.append((m[0]*x + m[2]*y + m[4]) * 1000); ys.append((m[1]*x + m[3]*y + m[5]) * 1000)\n"
                                       "    print('%d %d %d %d' % (math.floor(min(xs)), math.floor(min(ys)), "
                                       "math.ceil(max(xs)), math.ceil(max(ys))))\n",
                                       args);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::istringstream lines(r.output);
    size_t k = 0;
    for (std::string line; std::getline(lines, line); ++k) {
        ASSERT_LT(k, heads.size()) << r.output;
        SCOPED_TRACE(kRealPrograms[k].font);
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %d %d", &x0, &y0, &x1, &y1), 4) << line;
        // The extra parentheses keep the preprocessor from splitting the braced box at its commas
        // into several macro arguments.
        EXPECT_EQ(heads[k], (EmbeddedFontImport::GlyphBox{int16_t(x0), int16_t(y0), int16_t(x1), int16_t(y1)}));
    }
    EXPECT_EQ(k, heads.size());
}

// Subroutines, hint replacement, flex and an accented composite, each in a
// glyph of its own, against fontTools' reading of the same program.
TEST_F(Type1Program, FlexAccentsAndSubroutinesDrawAsTheProgramDoes) {
    // The script writes the program to this path, and the same file later goes to the compare
    // script, so both readers work from identical bytes.
    const std::string path = (dir.path() / "small.t1").string();
    const auto made = fonttest::runPython(dir, "make.py", kFixtureScript, {path});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const auto program = fonttest::readFile(path);
    ASSERT_TRUE(program);
    const auto font = EmbeddedFontImport::extractType1Font(*program);
    ASSERT_TRUE(font);
    // The glyphs are .notdef, a, flexbar, acute and boxacute. The fixture script renames its box
    // to "a", since seac finds its parts by standard-encoding code.
    EXPECT_EQ(font->numGlyphs, 5);
    const auto r = fonttest::runPython(dir, "compare.py", kCompareScript, {path, dir.write("small.otf", font->data)});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Looking backwards from position 0 can match only at the start, so this tests a prefix. The
    // whole output is shown on failure, with up to five of the glyphs that differ.
    EXPECT_EQ(r.output.rfind("checked=5 bad=0", 0), 0u) << r.output;

    // The program's encoding comes along: codes reach the glyphs it names.
    const auto cff = EmbeddedFontImport::tableData(font->data, "CFF ");
    ASSERT_TRUE(cff);
    const auto names = EmbeddedFontImport::cffGlyphNames(*cff);
    const auto codes = EmbeddedFontImport::cffGlyphsByCode(*cff);
    ASSERT_TRUE(names && codes);
    const std::map<uint32_t, std::string> expected = {{97, "a"}, {98, "flexbar"}, {99, "boxacute"}, {194, "acute"}};
    std::map<uint32_t, std::string> got;
    // Joins the two tables: a code gives a glyph index, and the index gives the name. Comparing
    // whole maps below means that a code too many fails just as a missing one does.
    for (const auto& [code, glyph] : *codes) got[code] = names->at(glyph);
    EXPECT_EQ(got, expected);
}

TEST_F(Type1Program, FreeTypeLoadsEveryGlyphOfTheWrappedFont) {
    REQUIRE_FREETYPE();
    const fs::path pdf = unpackedCache() / kRealPrograms[0].file;
    ORV_REQUIRE(fs::exists(pdf), pdf.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const auto programs = type1Programs(pdf, 3);
    // Four entries of kRealPrograms come from this PDF, so fewer programs mean that the extraction
    // lost some, and the loop would pass over them in silence.
    ASSERT_GE(programs.size(), 4u);
    for (const auto& [name, program] : programs) {
        SCOPED_TRACE(name);
        const auto font = EmbeddedFontImport::extractType1Font(program);
        ASSERT_TRUE(font);
        const auto face = fonttest::freeTypeLoad(dir, "t1.otf", font->data);
        ASSERT_TRUE(face.opened) << face.raw;
        EXPECT_EQ(face.glyphs, font->numGlyphs);
        EXPECT_EQ(face.bad, 0);
        // The family name is built from the content id, not from the program's own FontName, so
        // the name follows from the program's bytes.
        EXPECT_EQ(face.family, "QV" + font->contentId);
    }
}

TEST_F(Type1Program, ProgramsInPFBAndHexadecimalFormReadTheSame) {
    const fs::path pdf = unpackedCache() / kRealPrograms[0].file;
    ORV_REQUIRE(fs::exists(pdf), pdf.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const fonttest::Bytes raw = firstRealProgram(pdf);
    ASSERT_FALSE(raw.empty()) << "no FontFile for " << kRealPrograms[0].font;
    // Built from a range, not from a C string, so zero bytes in the encrypted part don't end it
    // early and offsets in text are offsets in raw.
    const std::string text(raw.begin(), raw.end());
    const size_t eexec = text.find("eexec");
    ASSERT_NE(eexec, std::string::npos);
    // Starts after the five letters of "eexec" and moves past the line end to the first encrypted
    // byte. Type 1 forbids white space as that byte, so the skip can't eat into the encrypted
    // part.
    size_t body = eexec + 5;
    while (text[body] == '\r' || text[body] == '\n') ++body;
    const auto expected = ::Type1Program::toCFF(raw);
    ASSERT_TRUE(expected);

    fonttest::Bytes pfb;
    // A PFB segment is the byte 0x80, a type (1 for text, 2 for binary), the length as four bytes
    // with the lowest first, and the data. A length of 0x1234 is written 34 12 00 00.
    const auto segment = [&](uint8_t type, size_t from, size_t to) {
        const uint32_t n = uint32_t(to - from);
        pfb.insert(pfb.end(), {0x80, type, uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)});
        pfb.insert(pfb.end(), raw.begin() + std::ptrdiff_t(from), raw.begin() + std::ptrdiff_t(to));
    };
    segment(1, 0, body);
    segment(2, body, raw.size());
    // The closing marker of type 3 carries no length and no data.
    pfb.insert(pfb.end(), {0x80, 3});
    // The CFF has to match to the byte, so the container a program comes in leaves no trace in the
    // font.
    EXPECT_EQ(::Type1Program::toCFF(pfb), expected);

    // Only the encrypted part is rewritten in digits; the clear text up to and including the line
    // end after eexec stays as it is.
    fonttest::Bytes hex(raw.begin(), raw.begin() + std::ptrdiff_t(body));
    static constexpr char kDigits[] = "0123456789abcdef";
    for (size_t i = body; i < raw.size(); ++i) {
        hex.push_back(uint8_t(kDigits[raw[i] >> 4]));
        hex.push_back(uint8_t(kDigits[raw[i] & 15]));
        // A line break after every 32 bytes, that is 64 digits, makes the reader skip white space
        // between digits as well.
        if ((i - body) % 32 == 31) hex.push_back('\n');
    }
    EXPECT_EQ(::Type1Program::toCFF(hex), expected);
}

TEST_F(Type1Program, DamagedProgramsGiveNothingOrAWellFormedFont) {
    const fs::path pdf = unpackedCache() / kRealPrograms[0].file;
    ORV_REQUIRE(fs::exists(pdf), pdf.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const fonttest::Bytes raw = firstRealProgram(pdf);
    ASSERT_FALSE(raw.empty()) << "no FontFile for " << kRealPrograms[0].font;
    // Cut anywhere, or with bytes flipped in the encrypted part.
    std::vector<fonttest::Bytes> damaged;
    // The two shortest cuts have to stay first: the last two checks of the test reach them as
    // damaged[0] and damaged[1].
    for (size_t cut : {size_t{0}, size_t{10}, raw.size() / 10, raw.size() / 2, raw.size() - 1})
        damaged.emplace_back(raw.begin(), raw.begin() + std::ptrdiff_t(cut));
    for (size_t step : {size_t{7}, size_t{97}, size_t{1031}}) {
        fonttest::Bytes b = raw;
        // XOR with a value other than zero changes each byte it touches. The steps run from dense
        // damage, every seventh byte, to sparse, every 1031st, and all begin an eighth of the way
        // in.
        for (size_t i = raw.size() / 8; i < b.size(); i += step) b[i] ^= 0x5A;
        damaged.push_back(std::move(b));
    }
    for (const auto& b : damaged) {
        const auto font = EmbeddedFontImport::extractType1Font(b);
        // Giving nothing is a valid answer to a damaged program. What does come back still has to
        // look like a font file and hold at least one glyph.
        if (!font) continue;
        EXPECT_TRUE(EmbeddedFontImport::looksLikeSfnt(font->data));
        EXPECT_GT(font->numGlyphs, 0);
    }
    // No bytes and ten bytes are both too short to hold any glyphs, so here nothing is the only
    // right answer.
    EXPECT_FALSE(EmbeddedFontImport::extractType1Font(damaged[0]));
    EXPECT_FALSE(EmbeddedFontImport::extractType1Font(damaged[1]));
}

// Subroutines that call each other eight times over, six deep, cost every
// glyph that calls them the whole per-glyph allowance; a program of a few
// thousand such glyphs is refused as a whole rather than interpreted for
// minutes.
TEST_F(Type1Program, ProgramsWhoseSubroutinesMultiplyTheWorkAreRefused) {
    // Type 1 encryption: 55665 is the starting key of the eexec part and 4330 that of charstrings
    // and subroutines. Four zero bytes go in front, which a reader drops again, as /lenIV 4 says
    // for the charstrings.
    const auto encrypt = [](const std::string& plain, uint16_t r) {
        std::string out;
        for (char p : std::string(4, '\0') + plain) {
            const auto c = uint8_t(uint8_t(p) ^ (r >> 8));
            // The next key comes from the encrypted byte, so c has to be worked out first. From
            // key 4330 a zero byte gives 0x10 and the key 48945, and the next zero byte gives
            // 0xBF. The unsigned factor matters, since the product can exceed a signed 32-bit int.
            r = uint16_t((c + r) * 52845u + 22719u);
            out.push_back(char(c));
        }
        return out;
    };
    const auto num = [](int v) { return std::string(1, char(v + 139)); };  // -107…107
    std::string priv = "/Private 8 dict dup begin /lenIV 4 def\n/Subrs 7 array\n";
    // Subroutines 0 to 5 each call the next one eight times (0x0a is callsubr) and return (0x0b);
    // the last only returns. One call of subroutine 0 thus makes 8^6 = 262144 calls of subroutine
    // 6, and 299593 calls in all.
    for (int i = 0; i < 7; ++i) {
        std::string body;
        if (i < 6)
            for (int k = 0; k < 8; ++k) body += num(i + 1) + "\x0a";
        body += "\x0b";
        const std::string e = encrypt(body, 4330);
        // The length counts the encrypted bytes with the four in front, 21 for a subroutine that
        // calls and 5 for the last one. A reader takes exactly that many after RD, so a wrong
        // length would put it out of step.
        priv += "dup " + std::to_string(i) + " " + std::to_string(e.size()) + " RD " + e + " NP\n";
    }
    constexpr int kGlyphs = 3000;
    priv += "/CharStrings " + std::to_string(kGlyphs + 1) + " dict dup begin\n";
    // An advance of 100, a move to the origin, lines to (50, 0) and (50, 50), and a closepath. It
    // has no endchar, so that each glyph can add its own ending, with or without a subroutine
    // call.
    const std::string square = num(0) + num(100) + "\x0d" + num(0) + num(0) + "\x15" + num(50) + num(0) + "\x05" +
                               num(0) + num(50) + "\x05\x09";
    // Appends to priv, so the order of calls is the order of glyphs: .notdef comes first as glyph
    // 0, and g0 follows as glyph 1. The outline checks at the end go by these indices.
    const auto glyph = [&](const std::string& name, const std::string& body) {
        const std::string e = encrypt(body, 4330);
        priv += "/" + name + " " + std::to_string(e.size()) + " RD " + e + " ND\n";
    };
    glyph(".notdef", square + "\x0e");
    for (int g = 0; g < kGlyphs; ++g) glyph("g" + std::to_string(g), square + num(0) + "\x0a\x0e");
    priv += "end\nend\n";
    // The glyphs are encrypted on their own already and are encrypted once more here with the
    // whole private part, so a reader has to undo the eexec layer first.
    const std::string program = "%!PS-AdobeFont-1.0: Heavy\n/FontName /Heavy def\ncurrentfile eexec\n" +
                                encrypt(priv, 55665);
    const fonttest::Bytes bytes(program.begin(), program.end());
    const auto parsed = ::Type1Program::parse(bytes);
    // Parsing succeeds and finds all 3001 glyphs; the limit applies when outlines are drawn. Glyph
    // 0 calls no subroutine and draws, glyph 1 is refused, and with it the whole conversion.
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->glyphs.size(), size_t{kGlyphs + 1});
    EXPECT_TRUE(::Type1Program::glyphOutline(*parsed, 0));
    EXPECT_FALSE(::Type1Program::glyphOutline(*parsed, 1));
    EXPECT_FALSE(::Type1Program::toCFF(bytes));
}

// The keys of a program (/FontName, /lenIV, ...) are names found as whole
// tokens: not inside a comment, not as the start of a longer name, and also
// right after another name or a comment that a carriage return ends.
TEST(Type1ProgramKeys, AreFoundAsWholeTokensOutsideComments) {
    // The number of bytes in front is a parameter here: the charstring takes the case's lenIV,
    // while the eexec part keeps its fixed four.
    const auto encrypt = [](const std::string& plain, uint16_t r, size_t lead) {
        std::string out;
        for (char p : std::string(lead, '\0') + plain) {
            const auto c = uint8_t(uint8_t(p) ^ (r >> 8));
            r = uint16_t((c + r) * 52845u + 22719u);
            out.push_back(char(c));
        }
        return out;
    };
    const auto num = [](int v) { return std::string(1, char(v + 139)); };  // -107…107
    const std::string square = num(0) + num(100) + "\x0d" + num(0) + num(0) + "\x15" + num(50) + num(0) + "\x05" +
                               num(0) + num(50) + "\x05\x09\x0e";
    struct Case {
        const char* privateText;  // before /CharStrings
        size_t lenIV;             // what the program says
    };
    // Where the key is absent, commented out, part of a longer name or without a number, the
    // format's default of 4 applies. A wrong answer shows in the outline: dropping four bytes
    // where two were put in front would eat the operands 0 and 100 of hsbw, and the advance with
    // them.
    const Case cases[] = {
        {"/Private 8 dict dup begin\n", 4},
        {"/Private 8 dict dup begin /lenIV 2 def\n", 2},
        {"/Private 8 dict dup begin % /lenIV 2 def\n", 4},
        {"/Private 8 dict dup begin /lenIVx 2 def\n", 4},
        {"/Private 8 dict dup begin /lenIV/lenIV 2 def\n", 4},  // the first one, without a number
        {"/Private 8 dict dup begin/x/lenIV 1 def\n", 1},
        {"/Private 8 dict dup begin %/lenIV 2\r/lenIV 0 def\n", 0},
        {"/Private 8 dict dup begin %%\n%/lenIV 1\n/lenIV 3 def\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.privateText);
        // The charstring has 14 bytes, so the length written below runs from 14 with lenIV 0 to 18
        // with lenIV 4.
        const std::string e = encrypt(square, 4330, c.lenIV);
        const std::string priv = std::string(c.privateText) + "/CharStrings 1 dict dup begin\n/.notdef " +
                                 std::to_string(e.size()) + " RD " + e + " ND\nend\nend\n";
        // The clear text holds two decoys, a /FontName inside a comment and a longer /FontNameX,
        // ahead of the real key, which follows "def" without any white space.
        const std::string program =
            "%!PS-AdobeFont-1.0: Keys\n% /FontName /InComment def\n/FontNameX /Longer def\n"
            "/FontMatrix[0.002 0 0 0.002 0 0]def/FontName/Keys def\ncurrentfile eexec\n" +
            encrypt(priv, 55665, 4);
        const fonttest::Bytes bytes(program.begin(), program.end());
        const auto parsed = ::Type1Program::parse(bytes);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->fontName, "Keys");
        EXPECT_EQ(parsed->fontMatrix[0], 0.002);
        ASSERT_EQ(parsed->glyphs.size(), 1u);
        const auto outline = ::Type1Program::glyphOutline(*parsed, 0);
        ASSERT_TRUE(outline);
        // The outline is in an em of a thousand units: an advance of 100 × 0.002 × 1000 is 200,
        // and the last point (50, 50) becomes (100, 100). The segments are the move and two lines;
        // closepath adds none.
        EXPECT_EQ(outline->advance, 200);
        ASSERT_EQ(outline->segments.size(), 3u);
        EXPECT_EQ(outline->segments[2].p[0], 100);
        EXPECT_EQ(outline->segments[2].p[1], 100);
    }
}

// Each step of an outline is written as the shortest Type 2 operand of its
// value on the 1/64 grid: whole units in the one-, two- or three-byte forms,
// anything else (a fraction, or a whole step beyond ±32767) as 16.16, and
// coordinates too far out for a count of 64ths the same way.
TEST(Type1ProgramCharStrings, StepsAreWrittenInTheirShortestForm) {
    using Verb = ::Type1Program::Outline::Verb;
    struct Case {
        double x;                    // a line from (0, 0) to (x, 0), after a move to the origin
        std::vector<uint8_t> bytes;  // the operand of its x step
    };
    // The edges of each form: 1131 - 108 = 1023 = 3 × 256 + 255 gives 247 + 3 and 255, the last
    // two-byte value, and 1132 needs the prefix 28 with 0x046C. After the prefix 255 come 16 bits
    // of whole units and 16 of fraction, so 0.5 is 0x00008000.
    const Case cases[] = {
        {0, {139}},
        {-107, {32}},
        {107, {246}},
        {108, {247, 0}},
        {1131, {250, 255}},
        {-108, {251, 0}},
        {-1131, {254, 255}},
        {1132, {28, 0x04, 0x6C}},
        {-32767, {28, 0x80, 0x01}},
        {32767, {28, 0x7F, 0xFF}},
        {32768, {255, 0x80, 0x00, 0x00, 0x00}},   // whole, but past the integer forms: 16.16, wrapped
        {-40000, {255, 0x63, 0xC0, 0x00, 0x00}},  // -40000 × 65536 wrapped to 32 bits
        {0.5, {255, 0x00, 0x00, 0x80, 0x00}},
        {-0.25, {255, 0xFF, 0xFF, 0xC0, 0x00}},
        {10.0078125, {255, 0x00, 0x0A, 0x04, 0x00}},   // 10 + 1/128 rounds up to 10 + 1/64
        {-10.0078125, {255, 0xFF, 0xF5, 0xFC, 0x00}},  // and away from zero below it
        {3.0 + 1e-12, {142}},
        {4e7, {255, 0x5A, 0x00, 0x00, 0x00}},  // past a count of 64ths: 4e7 × 65536 wrapped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        ::Type1Program::Outline o;
        // Shows up as the first operand of the charstring: 500 - 108 = 392 = 256 + 136, so its
        // bytes are 248 and 136.
        o.advance = 500;
        o.segments = {{Verb::move, {0, 0, 0, 0, 0, 0}}, {Verb::line, {c.x, 0, 0, 0, 0, 0}}};
        const auto cff = ::Type1Program::outlinesToCFF("Steps", {{"a", o}}, {});
        ASSERT_TRUE(cff);
        const auto top = CFFSubsetter::readTopDict(*cff);
        ASSERT_TRUE(top);
        // The Top DICT gives the place of the charstrings as an offset from the start of the CFF
        // data. It stays -1 if the entry is absent or holds no whole number.
        int64_t at = -1;
        for (const auto& e : top->entries)
            if (e.op == CFFSubsetter::Op::charStrings) at = e.operands.front().intValue().value_or(-1);
        const auto glyphs = CFFSubsetter::readIndex(*cff, at);
        ASSERT_TRUE(glyphs);
        // One outline goes in and two charstrings come out: index 0 is .notdef, which a CFF font
        // has to begin with, and the glyph "a" is index 1.
        ASSERT_EQ(glyphs->items.size(), 2u);
        // width 500, 0 0 rmoveto, x 0 rlineto, endchar
        std::vector<uint8_t> expected = {248, 136, 139, 139, 21};
        expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
        // The y step of 0 (139), rlineto (5) and endchar (14). Comparing the whole charstring also
        // shows that nothing else is written around the step.
        expected.insert(expected.end(), {139, 5, 14});
        EXPECT_EQ(glyphs->items[1], expected);
    }
}

}  // namespace
