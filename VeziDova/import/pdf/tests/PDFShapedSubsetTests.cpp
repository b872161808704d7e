// Text that its writer shaped itself, embedded in subsets of its face that
// keep no shaping tables: the page names the glyphs (conjuncts and half
// forms among them) and the ToUnicode map gives each its characters. The
// import must draw the glyphs the page draws, where it sets them, and keep
// the characters for the text.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "VeziDova/text/tests/FontFileTestSupport.h"
#include "base/FileIO.h"
#include "testsupport/PDFFixtureBuilder.h"
#include "testsupport/PNGFile.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace fs = std::filesystem;

namespace {

// Lines of Devanagari shaped by hb-shape in the whole face, then set as
// LuaTeX's HarfBuzz renderer sets them: a subset of the face without its
// shaping tables whose glyphs keep their numbers, the glyphs after the
// last one the text draws left out, and the character map of the whole face
// kept, so that it names many glyphs the subset no longer holds. The face's
// glyphs are ordered as a face made for the script orders them (those the
// text draws first, then the rest). Each glyph's ToUnicode text is read from
// its name (ka_virama_ssa gives the three characters of क्ष). A character
// the face lacks is shown by glyph 0, which the map gives the first such
// character; with "spans", as LuaTeX does, each such glyph is shown on its
// own inside a marked-content span whose /ActualText gives its character.
// With "windows", as Windows printing writes it, the map gives text only to
// the glyphs the face's character map reaches (none to a conjunct's), and
// the whole CMap stands on one line, its entries parted by blanks alone.
// With "spaced", as a word processor letter-spaces a line, every glyph of a
// word is moved on by the same amount after it. With "tracked", as a word
// processor tracks a line tight, the character spacing (Tc) brings every
// glyph a tenth of the size nearer the next, words shown as with "array". With "strings", as a
// word processor writes a line, each word is a string of its own placed by
// its own text matrix, under a character spacing of a ten-thousandth of an
// em.
// Writes the subset, the ToUnicode map, the /W entry and the content
// stream, each to a file of its own in the folder given.
const char* const kShapedSubsetScript = R"PY(
import io, json, os, subprocess, sys
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.DefaultTable import DefaultTable
src, out, hbshape, mode = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
lines = sys.argv[5:]
full = TTFont(src)
order = full.getGlyphOrder()
cmap = full.getBestCmap()
charOf = {}
for c, n in sorted(cmap.items()):
    charOf.setdefault(n, chr(c))
def textOf(name):
    t = ''
    for part in name.split('.')[0].split('_'):
        if part not in charOf: return None
        t += charOf[part]
    return t
shaped, used = [], set()
for line in lines:
    words = []
    for word in line.split(' '):
        r = subprocess.run([hbshape, '--output-format=json', src, word], capture_output=True, text=True, check=True)
        glyphs = json.loads(r.stdout)
        starts = [g['cl'] for g in glyphs] + [len(word)]
        for k, g in enumerate(glyphs):
            if g['dx'] or g['dy'] or g['ay']: sys.exit('a glyph of ' + word + ' is placed off its pen')
            # A character the face lacks is shown by glyph 0 and given its text.
            g['text'] = word[g['cl']:min(c for c in starts if c > g['cl'])] if g['g'] == '.notdef' else textOf(g['g'])
            if g['text'] is None: sys.exit('no text for ' + g['g'])
            used.add(g['g'])
        words.append(glyphs)
    shaped.append(words)
glyf = full['glyf']
todo = list(used)
while todo:
    n = todo.pop()
    if glyf[n].isComposite():
        for c in glyf[n].getComponentNames(glyf):
            if c not in used: used.add(c); todo.append(c)
used.discard('.notdef')
first = ['.notdef'] + sorted(used, key=order.index)
for t in ('GSUB', 'GPOS', 'GDEF', 'FFTM'):
    if t in full: del full[t]
for t in ('glyf', 'hmtx', 'cmap', 'post', 'loca', 'maxp', 'hhea', 'head', 'OS/2', 'name'): full[t]
full.setGlyphOrder(first + [n for n in order if n not in first])
whole = io.BytesIO(); full.save(whole)
rawCmap = TTFont(io.BytesIO(whole.getvalue())).reader['cmap']
sub = TTFont(io.BytesIO(whole.getvalue()))
for t in ('glyf', 'hmtx', 'post', 'loca', 'maxp', 'hhea', 'head', 'OS/2', 'name'): sub[t]
for n in list(sub['glyf'].glyphs):
    if n not in first: del sub['glyf'].glyphs[n]
for n in list(sub['hmtx'].metrics):
    if n not in first: del sub['hmtx'].metrics[n]
sub.setGlyphOrder(first)
sub['glyf'].glyphOrder = first
sub['post'].formatType = 3.0
raw = DefaultTable('cmap'); raw.data = rawCmap
sub['cmap'] = raw
sub.save(os.path.join(out, 'subset.ttf'))
upem = full['head'].unitsPerEm
th = lambda u: round(u * 1000 / upem)
space = full['hmtx'].metrics[cmap[0x20]][0]
idOf = {n: i for i, n in enumerate(first)}
spacing = {'tracked': -2.4, 'strings': -0.0024}.get(mode, 0)
content, text, widths, y = 'BT /F1 24 Tf\n' + ('%g Tc\n' % spacing if spacing else ''), {}, {}, 700
for words in shaped:
    for g in (g for glyphs in words for g in glyphs):
        if mode != 'windows' or g['g'] in charOf: text.setdefault(idOf[g['g']], g['text'])
        widths[idOf[g['g']]] = th(g['ax'])
    if mode == 'strings':
        pen = 0
        for k, glyphs in enumerate(words):
            if k: pen += th(space) + spacing * 1000 / 24
            content += '1 0 0 1 %.3f %d Tm <%s> Tj\n' % (72 + pen * 24 / 1000, y, ''.join('%04X' % idOf[g['g']] for g in glyphs))
            pen += sum(th(g['ax']) + spacing * 1000 / 24 for g in glyphs)
    elif mode != 'spans':
        content += '1 0 0 1 72 %d Tm [' % y
        for k, glyphs in enumerate(words):
            if k: content += ' %d ' % -th(space)
            if mode == 'spaced':
                content += ' 5 '.join('<%04X>' % idOf[g['g']] for g in glyphs)
            else:
                content += '<' + ''.join('%04X' % idOf[g['g']] for g in glyphs) + '>'
        content += '] TJ\n'
    else:
        pen = 0
        for k, glyphs in enumerate(words):
            if k: pen += th(space)
            for g in glyphs:
                shown = '1 0 0 1 %.3f %d Tm [<%04X>] TJ\n' % (72 + pen * 24 / 1000, y, idOf[g['g']])
                if g['g'] == '.notdef':
                    actual = ''.join('%04X' % ord(c) for c in g['text'])
                    shown = 'ET /Span <</ActualText <FEFF%s>>> BDC BT /F1 24 Tf\n%sET EMC BT /F1 24 Tf\n' % (actual, shown)
                content += shown
                pen += th(g['ax'])
    y -= 40
open(os.path.join(out, 'content.txt'), 'w').write(content + 'ET\n')
cm = '1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n%d beginbfchar\n' % len(text)
for g, t in sorted(text.items()):
    cm += '<%04X> <%s>\n' % (g, ''.join('%04X' % ord(c) for c in t))
cm += 'endbfchar\n'
if mode == 'windows':
    cm = ('/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) '
          '/Ordering (UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 def ' +
          ' '.join(cm.split()) + ' endcmap CMapName currentdict /CMap defineresource pop end end')
open(os.path.join(out, 'tounicode.txt'), 'w').write(cm)
open(os.path.join(out, 'widths.txt'), 'w').write('/W [' + ' '.join('%d [%d]' % gw for gw in sorted(widths.items())) + ']')
)PY";

std::string fileText(const fs::path& path) { return base::readFile(path).value_or(std::string()); }

// How our export of a page made by kShapedSubsetScript from `lines` draws
// and reads beside the page itself.
struct ShapedPage {
    double own = 0, readers = 0;  // ink IoU against poppler's: ours, MuPDF's
    size_t inked = 0;
    std::string ours, source;  // pdftotext of the export and of the page
    // Where a line of text stands along its baseline, and what it reads:
    // the import's text objects, and the lines poppler finds on the page.
    struct Span {
        double from = 0, to = 0;
        std::string text;
    };
    std::vector<Span> imported, poppler;
};

// The value of attribute `name` in a line of pdftotext's -bbox output.
double bboxAttribute(const std::string& line, const std::string& name) {
    const size_t at = line.find(name + "=\"");
    return at == std::string::npos ? NAN : std::atof(line.c_str() + at + name.size() + 2);
}

void readShapedPage(const std::vector<std::string>& lines, ShapedPage& out, const std::string& mode = "array") {
    for (const char* tool : {"hb-shape", "pdftoppm", "pdftotext", "mutool"}) ORV_REQUIRE_PROGRAM(tool);
    ORV_REQUIRE(!fonttest::pythonWithFontTools().empty(), "python3 with fontTools is missing (python3-fonttools)");
    ORV_REQUIRE(fs::exists(kLohitDevanagari), kLohitDevanagari.string() + " is missing (fonts-lohit-deva provides it)");
    testsupport::ScratchDir dir("shapedsubset");
    ASSERT_TRUE(dir.ok());
    std::vector<std::string> args = {kLohitDevanagari.string(), dir.path().string(),
                                     testsupport::findProgram("hb-shape")->string(), mode};
    args.insert(args.end(), lines.begin(), lines.end());
    const auto made = fonttest::runPython(dir, "subset.py", kShapedSubsetScript, args);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::string program = fileText(dir / "subset.ttf");
    ASSERT_FALSE(program.empty());
    const fs::path source = dir / "source.pdf", ours = dir / "ours.pdf";
    ASSERT_TRUE(base::writeFileAtomically(
        source, dejaVuPagePDF(program, fileText(dir / "tounicode.txt"), fileText(dir / "content.txt"),
                              fileText(dir / "widths.txt"), kA4MediaBox)));
    std::string why;
    const auto judged = testsupport::inkOfOurExport(source, ours, dir.path(), &why);
    ASSERT_TRUE(judged) << why;
    const testsupport::InkBesideReaders& ink = *judged;
    out.readers = ink.mupdf;
    out.own = ink.ours;
    out.inked = ink.inked;
    const auto text = [&](const fs::path& pdf) {
        const auto r = testsupport::runOnPath("pdftotext", {pdf.string(), "-"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    };
    out.ours = text(ours);
    out.source = text(source);
    const auto annots = importedPageObjects(source);
    ASSERT_TRUE(annots);
    for (const JSONValue& a : *annots) {
        const JSONObject* o = a.ifObject();
        const JSONValue* type = o ? o->find("type") : nullptr;
        const JSONValue* t = o ? o->find("text") : nullptr;
        const JSONValue* x = o ? o->find("x") : nullptr;
        const JSONValue* w = o ? o->find("w") : nullptr;
        if (!type || !type->ifString() || *type->ifString() != "text" || !t || !t->ifString() || !x || !w) continue;
        const double from = x->ifNumber() ? *x->ifNumber() : NAN, width = w->ifNumber() ? *w->ifNumber() : NAN;
        out.imported.push_back({from, from + width, *t->ifString()});
    }
    const auto boxes = testsupport::runOnPath("pdftotext", {"-bbox-layout", source.string(), "-"});
    ASSERT_EQ(boxes.exitCode, 0) << boxes.err;
    std::istringstream lines(boxes.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("<line ") != std::string::npos) {
            out.poppler.push_back({bboxAttribute(line, "xMin"), bboxAttribute(line, "xMax"), {}});
        } else if (const size_t open = line.find("<word "); open != std::string::npos && !out.poppler.empty()) {
            const size_t from = line.find('>', open), to = line.find("</word>");
            if (from == std::string::npos || to == std::string::npos || to < from) continue;
            std::string& read = out.poppler.back().text;
            read += (read.empty() ? "" : " ") + line.substr(from + 1, to - from - 1);
        }
    }
}

// The subset's character map names glyphs past its last one; the import
// read those as codes of that text at the font's default width, and the
// glyphs it adds after the last one (those that draw a conjunct's other
// characters as nothing) took that width: every conjunct and half form
// stood an em or two wide, and the lines ran on half again as long as the
// page sets them. The glyphs stand where the page sets them, drawn as
// poppler draws them, and the export reads as the page does.
TEST(PDFShapedSubset, DevanagariShapedByItsWriterIsDrawnWithThePagesGlyphsWhereItSetsThem) {
    ShapedPage page;
    ASSERT_NO_FATAL_FAILURE(readShapedPage({"सत्यापन टोकन समाप्त", "क्षमा पत्र शब्द", "अनुप्रयोग व्यस्त"}, page));
    EXPECT_GT(page.inked, 300u);
    EXPECT_GT(page.readers, 0.8);
    EXPECT_GE(page.own, std::max(page.readers - 0.05, 0.9)) << "ours " << page.own << ", MuPDF " << page.readers;
    EXPECT_EQ(page.ours, page.source);
    EXPECT_NE(page.source.find("क्षमा पत्र शब्द"), std::string::npos) << page.source;
}

// A character the face lacks is shown by glyph 0, which the ToUnicode map
// gives that character (LuaTeX's "%s" in a Devanagari face). Readers draw
// the program's .notdef glyph, a box here, at the width the PDF gives it;
// the import drew the character in a system face at that face's width, so
// the box was missing and the words after it started early. The box is
// drawn where the page sets it, the words after it stand in their places,
// and the export reads the character as the page gives it.
TEST(PDFShapedSubset, ACharacterTheSubsetLacksIsDrawnAsItsNotdefGlyphAtItsWidth) {
    ShapedPage page;
    ASSERT_NO_FATAL_FAILURE(readShapedPage({"टोकन ΩΩΩΩ समाप्त पत्र", "क्षमा Ω शब्द"}, page));
    EXPECT_GT(page.inked, 200u);
    EXPECT_GT(page.readers, 0.8);
    EXPECT_GE(page.own, std::max(page.readers - 0.05, 0.9)) << "ours " << page.own << ", MuPDF " << page.readers;
    EXPECT_EQ(page.ours, page.source);
    EXPECT_NE(page.source.find("ΩΩΩΩ समाप्त"), std::string::npos) << page.source;
}

// LuaTeX shows each character the subset lacks by glyph 0 on its own, in a
// span whose /ActualText gives the character, and its ToUnicode map gives
// glyph 0 the first of them: every letter of a Greek word read as its first
// ("λλλλλ"). Readers draw the .notdef box where the page sets each glyph and
// read the spans' characters. So does the export, boxes and words after them
// in their places.
TEST(PDFShapedSubset, CharactersTheSubsetLacksShownInSpansOfTheirOwnReadAsTheSpansGiveThem) {
    ShapedPage page;
    ASSERT_NO_FATAL_FAILURE(readShapedPage({"टोकन λόγος समाप्त", "क्षमा ψ शब्द ωω"}, page, "spans"));
    EXPECT_GT(page.inked, 200u);
    EXPECT_GT(page.readers, 0.8);
    EXPECT_GE(page.own, std::max(page.readers - 0.05, 0.9)) << "ours " << page.own << ", MuPDF " << page.readers;
    EXPECT_EQ(page.ours, page.source);
    EXPECT_NE(page.source.find("टोकन λόγος समाप्त"), std::string::npos) << page.source;
    EXPECT_NE(page.source.find("ψ शब्द ωω"), std::string::npos) << page.source;
}

// Windows printing writes a composite font's ToUnicode map on one line and
// gives no text to the glyphs its face's character map does not reach (a
// conjunct, the vowel sign i drawn before its consonant). The import read
// such a map as empty, took the face's own characters instead and left every
// glyph they do not reach undrawn: conjuncts and signs were missing where
// the page draws them. Poppler reads the map token by token; so does the
// import now, and it draws each glyph without text where the page sets it.
TEST(PDFShapedSubset, AToUnicodeMapOnOneLineGivesTheGlyphsItLeavesOutTheirPlaces) {
    ShapedPage page;
    ASSERT_NO_FATAL_FAILURE(readShapedPage({"सत्यापन टोकन समाप्त", "क्षमा पत्र शब्द", "अनुप्रयोग व्यस्त"}, page, "windows"));
    EXPECT_GT(page.inked, 300u);
    EXPECT_GT(page.readers, 0.8);
    EXPECT_GE(page.own, std::max(page.readers - 0.05, 0.9)) << "ours " << page.own << ", MuPDF " << page.readers;
    EXPECT_EQ(page.ours, page.source);
    EXPECT_NE(page.source.find("टोकन"), std::string::npos) << page.source;
}

// A word processor that letter-spaces a line of shaped text moves every
// glyph on by the same amount; the import draws such lines in a copy of the
// face cut down to the glyphs of the characters shown at that spacing. A
// conjunct drawn by one glyph and read as its letters is reached by none of
// its characters, so the copy drew those letters as its missing glyph: boxes
// where poppler draws the conjunct. Lines at that spacing with conjuncts in
// them are drawn with the page's glyphs, as poppler draws them.
TEST(PDFShapedSubset, ConjunctsInLetterSpacedLinesAreDrawnWithThePagesGlyphs) {
    ShapedPage page;
    ASSERT_NO_FATAL_FAILURE(readShapedPage({"सत्यापन टोकन समाप्त", "क्षमा पत्र शब्द", "अनुप्रयोग व्यस्त क्षमा"}, page, "spaced"));
    EXPECT_GT(page.inked, 300u);
    EXPECT_GT(page.readers, 0.8);
    EXPECT_GE(page.own, std::max(page.readers - 0.05, 0.9)) << "ours " << page.own << ", MuPDF " << page.readers;
    EXPECT_EQ(page.ours, page.source);
}

// Character spacing moves the pen on after every glyph a string shows, one
// code at a time. A consonant and its vowel sign, or a half form and a
// virama of its own, are two glyphs of one letter as a reader counts
// letters: the import counted the spacing by letters, so under a negative
// spacing every word after such a cluster started as much too far on as
// the spacing for each glyph uncounted, and the lines ran up to an em
// longer than the page sets them (a word then crowds the next one, whose
// space can be lost). Each line stands where poppler finds it and reads as
// poppler reads it.
TEST(PDFShapedSubset, TrackedLinesOfShapedTextStandWhereThePageSetsThem) {
    ShapedPage page;
    ASSERT_NO_FATAL_FAILURE(readShapedPage(
        {"सत्यापन टोकन समाप्त व्यस्त", "क्षमा पत्र शब्द अनुप्रयोग", "अनुप्रयोग व्यस्त क्षमा सत्यापन"}, page, "tracked"));
    ASSERT_EQ(page.poppler.size(), 3u) << page.source;
    ASSERT_EQ(page.imported.size(), page.poppler.size());
    for (size_t k = 0; k < page.poppler.size(); ++k) {
        const ShapedPage::Span &ours = page.imported[k], &theirs = page.poppler[k];
        EXPECT_EQ(ours.text, theirs.text) << "line " << k;
        EXPECT_NEAR(ours.from, theirs.from, 0.5) << "line " << k;
        EXPECT_NEAR(ours.to, theirs.to, 0.5) << "line " << k << ": " << theirs.text;
    }
}

// A word processor shows each word of a line as a string of its own under a
// character spacing of next to nothing. The runs that draw clusters with the
// page's glyphs were taken only for strings shown without any spacing, so
// such a string was drawn in the face by its characters: a conjunct, whose
// glyph none of its characters reaches, came out as its letters side by
// side, or as boxes where the subset lacks the virama. Such strings are
// drawn with the page's glyphs, as poppler draws them.
TEST(PDFShapedSubset, ConjunctsOfWordsShownOneByOneAreDrawnWithThePagesGlyphs) {
    ShapedPage page;
    ASSERT_NO_FATAL_FAILURE(
        readShapedPage({"सत्यापन टोकन समाप्त", "क्षमा पत्र शब्द", "अनुप्रयोग व्यस्त क्षमा"}, page, "strings"));
    EXPECT_GT(page.inked, 300u);
    EXPECT_GT(page.readers, 0.8);
    EXPECT_GE(page.own, std::max(page.readers - 0.05, 0.9)) << "ours " << page.own << ", MuPDF " << page.readers;
    EXPECT_EQ(page.ours, page.source);
}

// Lines of Lepcha as a writer that shapes each cluster itself and sets every
// glyph where its shaping put it writes them (Windows printing): each letter,
// ligature or string of signs in a text object of its own, at its own text
// matrix, by glyph numbers of a whole face (glyphs of a Devanagari face here,
// which the ToUnicode map reads as Lepcha). A sign of no advance stands set
// back over its letter by a fifth of the size or more, shown alone, before
// the space after the cluster, or before a move back to the letter's end and
// the vowel sign on its right. The ligature's one glyph is given its two
// characters. Writes the ToUnicode map, the /W entry and the content stream,
// each to a file of its own in the folder given.
const char* const kSetBackSignsScript = R"PY(
import os, sys
from fontTools.ttLib import TTFont
src, out = sys.argv[1], sys.argv[2]
face = TTFont(src)
cmap, hmtx = face.getBestCmap(), face['hmtx'].metrics
upem = face['head'].unitsPerEm
gid = lambda name: face.getGlyphID(name)
adv = lambda name: hmtx[name][0] * 1000.0 / upem
size, text, widths = 20.0, {}, {}
def glyph(name, chars):
    text[gid(name)] = chars
    widths[gid(name)] = round(adv(name))
    return name
space = glyph(cmap[0x20], ' ')
# The map reads the glyphs as Lepcha: letters, a letter with its subjoined
# ya (one glyph, two characters), signs of no advance and the vowel sign aa.
aa = glyph(cmap[0x93E], '\u1C26')
marks = [glyph(cmap[c], chr(t)) for c, t in ((0x902, 0x1C2D), (0x901, 0x1C30), (0x947, 0x1C36))]
letters = [glyph(cmap[c], chr(0x1C00 + k)) for k, c in enumerate(c for c in range(0x915, 0x939) if c in cmap and hmtx[cmap[c]][0] > 0) if k < 0x24]
conjunct = glyph('kadeva_viramadeva_ssadeva', '\u1C00\u1C24')
content = ''
def show(x, y, codes):
    global content
    items = ''.join(c if isinstance(c, str) and c.startswith('-') else '<%04X>' % gid(c) for c in codes)
    content += 'BT /F1 %g Tf 1 0 0 1 %.3f %.3f Tm [%s] TJ ET\n' % (size, x, y, items.replace('>-', '> -').replace('-', ' -'))
y = 760
for row in range(8):
    x = 60.0
    for k in range(9):
        n = row * 9 + k
        letter = conjunct if n % 4 == 3 else letters[n % len(letters)]
        mark = marks[n % 3]
        pen = x + adv(letter) * size / 1000
        back = (0.22 + 0.04 * (n % 3)) * size  # the mark set back over its letter
        show(x, y, [letter])
        kind = n % 3 if letter != conjunct else 3
        if kind == 3:    # the conjunct and its vowel sign, no sign set back
            show(pen, y, [aa])
            end = pen + adv(aa) * size / 1000
            show(end, y, [space])
            x = end + adv(space) * size / 1000
        elif kind == 0:    # the mark, a move back to the letter's end, the vowel sign
            show(pen - back, y, [mark, '-%d' % round(back * 1000 / size), aa])
            end = pen + adv(aa) * size / 1000
            show(end, y, [space])
            x = end + adv(space) * size / 1000
        elif kind == 1:  # the mark and the space after the cluster
            show(pen - back, y, [mark, space])
            x = pen - back + adv(space) * size / 1000
        else:            # the mark alone, then the vowel sign on its own
            show(pen - back, y, [mark])
            show(pen, y, [aa])
            end = pen + adv(aa) * size / 1000
            show(end, y, [space])
            x = end + adv(space) * size / 1000
    y -= 34
cm = '1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n%d beginbfchar\n' % len(text)
for g, t in sorted(text.items()):
    cm += '<%04X> <%s>\n' % (g, ''.join('%04X' % ord(c) for c in t))
cm += 'endbfchar\n'
open(os.path.join(out, 'content.txt'), 'w').write(content)
open(os.path.join(out, 'tounicode.txt'), 'w').write(cm)
open(os.path.join(out, 'widths.txt'), 'w').write('/W [' + ' '.join('%d [%d]' % gw for gw in sorted(widths.items())) + ']')
)PY";

// The layout drew each such sign where the line drawn so far ended, and the
// move after it as a space: every cluster after a sign set back came out as
// far right of where the page sets it as the sign was set back, more with
// each word along the line. Poppler draws each glyph where the page sets
// it; the export does too, within its readers' agreement, and reads the
// words as poppler reads the page.
TEST(PDFShapedSubset, SignsSetBackOverTheirLettersAreDrawnWhereThePageSetsThem) {
    for (const char* tool : {"pdftoppm", "pdftotext", "mutool"}) ORV_REQUIRE_PROGRAM(tool);
    ORV_REQUIRE(!fonttest::pythonWithFontTools().empty(), "python3 with fontTools is missing (python3-fonttools)");
    ORV_REQUIRE(fs::exists(kLohitDevanagari), kLohitDevanagari.string() + " is missing (fonts-lohit-deva provides it)");
    testsupport::ScratchDir dir("setbacksigns");
    ASSERT_TRUE(dir.ok());
    const auto made =
        fonttest::runPython(dir, "setback.py", kSetBackSignsScript, {kLohitDevanagari.string(), dir.path().string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::string program = fileText(kLohitDevanagari);
    ASSERT_FALSE(program.empty());
    const fs::path source = dir / "source.pdf", ours = dir / "ours.pdf";
    ASSERT_TRUE(base::writeFileAtomically(
        source, dejaVuPagePDF(program, fileText(dir / "tounicode.txt"), fileText(dir / "content.txt"),
                              fileText(dir / "widths.txt"), kA4MediaBox)));
    std::string why;
    const auto judged = testsupport::inkOfOurExport(source, ours, dir.path(), &why);
    ASSERT_TRUE(judged) << why;
    EXPECT_GT(judged->inked, 300u);
    EXPECT_GT(judged->mupdf, 0.7);
    EXPECT_GE(judged->ours, std::max(judged->mupdf - 0.05, 0.9))
        << "ours " << judged->ours << ", MuPDF " << judged->mupdf;
    const auto text = [&](const fs::path& pdf) {
        const auto r = testsupport::runOnPath("pdftotext", {pdf.string(), "-"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    };
    EXPECT_EQ(text(ours), text(source));
}

// Words of Miao as a writer that shapes the script itself and places every
// glyph at its own text matrix writes them (glyphs of a Devanagari face
// here, which the ToUnicode map reads as Miao): a consonant, its vowel, and
// a tone mark of no ink and no advance where the vowel ends, then the next
// consonant back on the baseline. With "raised" the vowel stands a fifth of
// the size above the baseline, as the tone asks; with "setBack" it stays on
// the baseline, set back over its consonant by a quarter of the size. Words
// are parted by moves alone. Writes the ToUnicode map, the /W entry and the
// content stream, each to a file of its own in the folder given.
const char* const kPlacedVowelsScript = R"PY(
import os, sys
from fontTools.ttLib import TTFont
src, out, kind = sys.argv[1], sys.argv[2], sys.argv[3]
face = TTFont(src)
cmap, hmtx = face.getBestCmap(), face['hmtx'].metrics
upem = face['head'].unitsPerEm
gid = lambda name: face.getGlyphID(name)
size, text, widths = 20.0, {}, {}
def glyph(name, chars, width=None):
    text[gid(name)] = chars
    widths[gid(name)] = round(hmtx[name][0] * 1000.0 / upem) if width is None else width
    return name
adv = lambda name: widths[gid(name)] * size / 1000
tone = glyph(cmap[0x20], '\U00016F8F', 0)
consonants = [glyph(cmap[c], chr(0x16F00 + k)) for k, c in enumerate(c for c in range(0x915, 0x939) if c in cmap)]
vowels = [glyph(cmap[c], chr(0x16F54 + k)) for k, c in enumerate(range(0x966, 0x970))]
content = ''
def show(x, y, name):
    global content
    content += 'BT /F1 %g Tf 1 0 0 1 %.3f %.3f Tm <%04X> Tj ET\n' % (size, x, y, gid(name))
y = 760
for row in range(8):
    x = 60.0
    for k in range(6):
        n = row * 6 + k
        first, second = consonants[n % len(consonants)], consonants[(n + 7) % len(consonants)]
        vowel = vowels[n % len(vowels)]
        show(x, y, first)
        pen = x + adv(first)
        if kind == 'raised':
            show(pen, y + 0.21 * size, vowel)
        else:
            pen -= 0.25 * size
            show(pen, y, vowel)
        pen += adv(vowel)
        show(pen, y, tone)
        show(pen, y, second)
        x = pen + adv(second) + 0.5 * size
    y -= 40
cm = '1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n%d beginbfchar\n' % len(text)
for g, t in sorted(text.items()):
    cm += '<%04X> <%s>\n' % (g, t.encode('utf-16-be').hex().upper())
cm += 'endbfchar\n'
open(os.path.join(out, 'content.txt'), 'w').write(content)
open(os.path.join(out, 'tounicode.txt'), 'w').write(cm)
open(os.path.join(out, 'widths.txt'), 'w').write('/W [' + ' '.join('%d [%d]' % gw for gw in sorted(widths.items())) + ']')
)PY";

// The layout drew a vowel set back over its consonant where the line drawn
// so far ended, a quarter of the size further on than the page sets it,
// and the rest of the word as far; and after a raised vowel and its tone
// mark it drew the next consonant on the vowel's raised baseline, and the
// tone mark, which the page sets on the baseline, with the vowel. Poppler
// draws each glyph where the page sets it; the export does too, within its
// readers' agreement.
TEST(PDFShapedSubset, VowelsItsWriterRaisesOrSetsBackAreDrawnWhereThePageSetsThem) {
    for (const char* tool : {"pdftoppm", "pdftotext", "mutool"}) ORV_REQUIRE_PROGRAM(tool);
    ORV_REQUIRE(!fonttest::pythonWithFontTools().empty(), "python3 with fontTools is missing (python3-fonttools)");
    ORV_REQUIRE(fs::exists(kLohitDevanagari), kLohitDevanagari.string() + " is missing (fonts-lohit-deva provides it)");
    const std::string program = fileText(kLohitDevanagari);
    ASSERT_FALSE(program.empty());
    for (const char* kind : {"raised", "setBack"}) {
        SCOPED_TRACE(kind);
        testsupport::ScratchDir dir(std::string("placedvowels-") + kind);
        ASSERT_TRUE(dir.ok());
        const auto made = fonttest::runPython(dir, "vowels.py", kPlacedVowelsScript,
                                              {kLohitDevanagari.string(), dir.path().string(), kind});
        ASSERT_EQ(made.exitCode, 0) << made.output;
        const fs::path source = dir / "source.pdf", ours = dir / "ours.pdf";
        ASSERT_TRUE(base::writeFileAtomically(
            source, dejaVuPagePDF(program, fileText(dir / "tounicode.txt"), fileText(dir / "content.txt"),
                                  fileText(dir / "widths.txt"), kA4MediaBox)));
        std::string why;
        const auto judged = testsupport::inkOfOurExport(source, ours, dir.path(), &why);
        ASSERT_TRUE(judged) << why;
        EXPECT_GT(judged->inked, 300u);
        EXPECT_GT(judged->mupdf, 0.7);
        EXPECT_GE(judged->ours, std::max(judged->mupdf - 0.05, 0.9))
            << "ours " << judged->ours << ", MuPDF " << judged->mupdf;
        const auto text = [&](const fs::path& pdf) {
            const auto r = testsupport::runOnPath("pdftotext", {pdf.string(), "-"});
            EXPECT_EQ(r.exitCode, 0) << r.err;
            return r.out;
        };
        EXPECT_EQ(text(ours), text(source));
        // The tone marks draw nothing; each stands where the page sets it,
        // on the baseline the consonant after it stands on.
        const auto tones = [&](const fs::path& pdf) {
            const auto r = testsupport::runOnPath("mutool", {"draw", "-F", "stext", "-o", "-", pdf.string(), "1"});
            EXPECT_EQ(r.exitCode, 0) << r.err;
            static const std::regex tone(R"re(<char\b[^>]*?\bx="([-\d.]+)" y="([-\d.]+)"[^>]*?\bc="&#x16f8f;")re");
            std::vector<std::pair<double, double>> at;
            for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), tone); it != std::sregex_iterator(); ++it)
                at.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
            std::sort(at.begin(), at.end(), [](const auto& a, const auto& b) {
                return std::abs(a.second - b.second) > 1 ? a.second < b.second : a.first < b.first;
            });
            return at;
        };
        const auto theirs = tones(source), own = tones(ours);
        ASSERT_EQ(own.size(), theirs.size());
        EXPECT_EQ(theirs.size(), 48u);
        for (size_t k = 0; k < own.size(); ++k)
            EXPECT_NEAR(own[k].second, theirs[k].second, 0.5) << "tone mark " << k << " at x " << theirs[k].first;
    }
}

}  // namespace
