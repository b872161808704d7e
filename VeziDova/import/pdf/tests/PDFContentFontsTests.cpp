// The fonts text is read with: those of the resources of the content that
// shows it (a page, a form, a soft mask's group, a pattern's cell), and what
// the page's report says of text in a font none of them holds. Each page is
// made here by hand and judged beside poppler and MuPDF. The text of a group
// and of a cell is drawn into the mask and the tiles as the readers draw it.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "VeziDova/import/ImportReport.h"
#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "base/FileIO.h"
#include "testsupport/PDFFixtureBuilder.h"
#include "testsupport/PNGFile.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace fs = std::filesystem;

namespace {

// An object of a file: its body, or a stream's dictionary entries and data.
struct Obj {
    std::string body;
    std::optional<std::string> data;
};

// A one-page file: objects 1 and 2 are the catalog and the page tree, 3 the
// page (300 x 200 points) with the given resources (and any entries after
// them) and object 4 as its contents; `more` are numbered from 5 on.
std::string onePage(const std::string& resources, const std::string& contents, const std::vector<Obj>& more) {
    testsupport::PDFFixtureBuilder b;
    b.object(b.next(), "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(b.next(), "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.object(b.next(),
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources " + resources + " /Contents 4 0 R >>");
    b.stream(b.next(), "", contents);
    for (const Obj& o : more) {
        if (o.data)
            b.stream(b.next(), o.body, *o.data);
        else
            b.object(b.next(), o.body);
    }
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    return b.bytes();
}

const Obj kHelvetica{"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", std::nullopt};
const Obj kCourier{"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>", std::nullopt};

// A Type 3 font whose one glyph (code "a", a name that gives no character)
// fills its em square, drawn from object `procedure`.
Obj squareFont(int procedure) {
    return {
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/FirstChar 97 /LastChar 97 /Widths [1000] /Encoding << /Type /Encoding /Differences [97 /g1] >> "
        "/CharProcs << /g1 " +
            std::to_string(procedure) + " 0 R >> /Resources << >> >>",
        std::nullopt};
}
const Obj kSquareGlyph{"", "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f"};

// A pattern of 20-point cells with the given resources, each showing "a" of
// F1 at 10 points.
Obj cellPattern(const std::string& resources) {
    return {
        "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 " + resources,
        "0 0 0 rg BT /F1 10 Tf 2 2 Td (a) Tj ET"};
}

// A soft mask of a group that shows white text in F2, over black.
Obj maskState(int group) {
    return {"<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G " + std::to_string(group) + " 0 R >> >>",
            std::nullopt};
}
Obj maskGroup(const std::string& resources) {
    return {
        "/Type /XObject /Subtype /Form /BBox [0 0 300 200] /Group << /S /Transparency /CS /DeviceRGB >> " + resources,
        "1 1 1 rg BT /F2 40 Tf 20 100 Td (Mask) Tj ET"};
}

std::string textOf(const OrvPDFPageResult& page) {
    std::string out;
    for (const Annotation& a : page.annots)
        if (a.type == "text" && a.text) out += *a.text + "|";
    return out;
}

// What the page's report says of the fonts of its text.
std::vector<std::pair<std::string, int64_t>> fontLines(const ImportReport& report) {
    std::vector<std::pair<std::string, int64_t>> out;
    for (const ImportOmission& e : report.entries())
        if (e.kind == ImportOmissionKind::unsupportedContent &&
            (e.detail.rfind("missing font", 0) == 0 || e.detail == "text without a font"))
            out.emplace_back(e.detail, e.count);
    return out;
}

// The fonts poppler says it does not find while drawing the file ("Unknown
// font tag"), and how many strings it then shows in no font.
std::pair<std::set<std::string>, int> popplersMissingFonts(const fs::path& file, const fs::path& stem) {
    const auto r = testsupport::runOnPath("pdftoppm", {"-r", "36", "-png", file.string(), stem.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::set<std::string> tags;
    const std::regex tag("Unknown font tag '([^']*)'");
    for (auto it = std::sregex_iterator(r.err.begin(), r.err.end(), tag); it != std::sregex_iterator(); ++it)
        tags.insert((*it)[1]);
    int shows = 0;
    for (size_t at = r.err.find("No font in show"); at != std::string::npos; at = r.err.find("No font in show", at + 1))
        ++shows;
    return {tags, shows};
}

// The file converted by the program and drawn, with the source, by poppler
// and MuPDF: the readers ink more than `leastInked` pixels at 72 dpi and
// agree above 0.8, and ours keeps to poppler within 0.05 of MuPDF. Our
// export draws the page from its sheet's top-left corner, at its own size.
void expectInkedAsReadersInk(const std::string& file, const char* scratch, size_t leastInked) {
    testsupport::ScratchDir dir(scratch);
    ASSERT_TRUE(dir.ok());
    const fs::path source = dir.write("source.pdf", file), ours = dir.path() / "ours.pdf";
    const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {source.string(), ours.string()});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    std::string why;
    const auto drawings = testsupport::drawnByReadersAt288Dpi(source, ours, dir.path(), &why);
    ASSERT_TRUE(drawings) << why;
    size_t inked = 0;
    const double readers = testsupport::inkIoUAt72Dpi(drawings->mupdf, drawings->poppler, 4, &inked);
    EXPECT_GT(inked, leastInked);
    EXPECT_GT(readers, 0.8);
    EXPECT_GE(testsupport::inkIoUAt72Dpi(drawings->ours, drawings->poppler, 4), readers - 0.05);
}

// Text in a font the resources in force do not hold (a name the page's Font
// dictionary lacks, no Font dictionary at all, an entry that names no
// object, no Tf before the text) was drawn in the stand-in face without a
// word. When its codes read as letters it is still drawn, so that nothing is
// lost, as MuPDF draws it in a face of its own (poppler draws none), and the
// page's report names the font with the strings shown in it: the fonts
// poppler says it cannot find ("Unknown font tag"), as many strings as it
// shows in no font. Codes that are no letters (a subset's glyph numbers,
// two-byte codes, control codes) are not drawn as letters of the stand-in
// face, as poppler draws none of them; before, they came out as the bytes'
// letters ("WH" for the glyphs of "th").
// Each content reads the fonts of its own resources, a form, an
// annotation's appearance, a Type 3 glyph's procedure, a soft mask's group
// and a pattern's cell alike; a form and a group that declare none
// use those in force, as both readers draw them, while a cell reads only
// its own (neither reader finds the page's fonts there). Before, the groups
// and cells read no fonts at all, so their text would have been named.
TEST(PDFContentFonts, TextInAFontTheResourcesDoNotHoldIsKeptAndNamed) {
    for (const char* tool : {"pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(tool);
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> kept;  // texts the page still shows
        std::vector<std::pair<std::string, int64_t>> named;
        bool invisible = false;       // poppler complains of invisible text too
        bool mupdfDrawsNone = false;  // MuPDF draws named text in a face of its own unless set
        std::vector<std::string> notShown = {};  // texts the page must not show
    };
    const std::string page1 = "<< /Font << /F1 5 0 R >> >>";
    const std::vector<Case> cases = {
        {"a font the page's Font dictionary lacks",
         onePage(page1, "BT /F1 20 Tf 20 150 Td (Kept) Tj /F9 20 Tf 0 -50 Td (Lost) Tj [( font)] TJ ET", {kHelvetica}),
         {"Kept", "Lost", "font"},
         {{"missing font F9", 2}}},
        {"a page without a Font dictionary",
         onePage("<< >>", "BT /F1 20 Tf 20 100 Td (No fonts) Tj ET", {}),
         {"No fonts"},
         {{"missing font F1", 1}}},
        {"a font entry naming no object",
         onePage("<< /Font << /F1 5 0 R /F9 99 0 R >> >>", "BT /F9 20 Tf 20 100 Td (Dangling) Tj ET", {kHelvetica}),
         {"Dangling"},
         {{"missing font F9", 1}}},
        {"text before any Tf",
         onePage(page1, "BT 20 100 Td (No Tf) Tj ET", {kHelvetica}),
         {"No Tf"},
         {{"text without a font", 1}},
         false,
         true},
        {"two-byte glyph codes in a font the page's Font dictionary lacks",
         onePage(page1, "BT /F1 20 Tf 20 150 Td (Kept) Tj /F9 20 Tf 0 -50 Td <00570048> Tj [-20 <004B0048>] TJ ET",
                 {kHelvetica}),
         {"Kept"},
         {{"missing font F9", 2}},
         false,
         false,
         {"WH", "KH"}},
        {"control codes in a font entry naming no object",
         onePage("<< /Font << /F1 5 0 R /F9 99 0 R >> >>", "BT /F9 20 Tf 20 100 Td (\\001\\002x) Tj (Read) Tj ET",
                 {kHelvetica}),
         {"Read"},
         {{"missing font F9", 2}},
         false,
         false,
         {"x"}},
        {"invisible text in a missing font",
         onePage(page1, "BT /F9 20 Tf 3 Tr 20 100 Td (Unseen) Tj ET", {kHelvetica}),
         {},
         {},
         true},
        {"a form's own font",
         onePage("<< /Font << /F1 5 0 R >> /XObject << /X1 6 0 R >> >>", "/X1 Do",
                 {kHelvetica,
                  {"/Type /XObject /Subtype /Form /BBox [0 0 300 200] /Resources << /Font << /F2 7 0 R >> >>",
                   "BT /F2 20 Tf 20 100 Td (Form text) Tj ET"},
                  kCourier}),
         {"Form text"},
         {}},
        {"a form without resources",
         onePage("<< /Font << /F1 5 0 R >> /XObject << /X1 6 0 R >> >>", "/X1 Do",
                 {kHelvetica,
                  {"/Type /XObject /Subtype /Form /BBox [0 0 300 200]", "BT /F1 20 Tf 20 100 Td (Form text) Tj ET"}}),
         {"Form text"},
         {}},
        {"an annotation's appearance with its own font",
         onePage("<< /Font << /F1 5 0 R >> >> /Annots [6 0 R]", "",
                 {kHelvetica,
                  {"<< /Type /Annot /Subtype /FreeText /Rect [20 80 280 130] /Contents (Note) /AP << /N 7 0 R >> >>",
                   std::nullopt},
                  {"/Type /XObject /Subtype /Form /BBox [0 0 260 50] /Resources << /Font << /F2 8 0 R >> >>",
                   "BT /F2 20 Tf 5 20 Td (Note) Tj ET"},
                  kCourier}),
         {"Note"},
         {}},
        {"a Type 3 glyph showing text in a font of the glyph's own resources",
         onePage(page1, "BT /F1 20 Tf 20 100 Td (a) Tj ET",
                 {{"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                   "/FirstChar 97 /LastChar 97 /Widths [1000] /Encoding << /Type /Encoding /Differences [97 /g1] >> "
                   "/CharProcs << /g1 6 0 R >> /Resources << /Font << /F2 7 0 R >> >> >>",
                   std::nullopt},
                  {"", "1000 0 d0 BT /F2 800 Tf 0 100 Td (Glyph) Tj ET"},
                  kCourier}),
         {"Glyph"},
         {}},
        {"a soft mask's group with its own font",
         onePage("<< /Font << /F1 5 0 R >> /ExtGState << /G1 6 0 R >> >>", "/G1 gs 0 0 0 rg 0 0 300 200 re f",
                 {kHelvetica, maskState(7), maskGroup("/Resources << /Font << /F2 8 0 R >> >>"), kCourier}),
         {},
         {}},
        {"a soft mask's group without resources",
         onePage("<< /Font << /F2 5 0 R >> /ExtGState << /G1 6 0 R >> >>", "/G1 gs 0 0 0 rg 0 0 300 200 re f",
                 {kHelvetica, maskState(7), maskGroup("")}),
         {},
         {}},
        {"a pattern's cell with its own font",
         onePage("<< /Font << /F2 5 0 R >> /Pattern << /P1 6 0 R >> >>", "/Pattern cs /P1 scn 20 20 260 130 re f",
                 {kHelvetica, cellPattern("/Resources << /Font << /F1 7 0 R >> >>"), kCourier}),
         {},
         {}},
        {"a pattern's cell without fonts of its own",
         onePage("<< /Font << /F1 5 0 R >> /Pattern << /P1 6 0 R >> >>", "/Pattern cs /P1 scn 20 20 260 130 re f",
                 {kHelvetica, cellPattern("/Resources << /ProcSet [/PDF] >>")}),
         {},
         {{"missing font F1", 1}}},
    };
    testsupport::ScratchDir dir("contentfonts");
    ASSERT_TRUE(dir.ok());
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(c.file));
        ASSERT_TRUE(doc);
        const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
        ASSERT_TRUE(page);
        const std::string text = textOf(*page);
        for (const std::string& kept : c.kept) EXPECT_NE(text.find(kept), std::string::npos) << text;
        for (const std::string& lost : c.notShown) EXPECT_EQ(text.find(lost), std::string::npos) << text;
        const auto named = fontLines(page->omissions);
        EXPECT_EQ(named, c.named);

        if (c.invisible) continue;
        const fs::path file = dir.write("case" + std::to_string(++k) + ".pdf", c.file);
        const auto [tags, shows] = popplersMissingFonts(file, dir.path() / ("poppler" + std::to_string(k)));
        std::set<std::string> ours;
        int64_t strings = 0;
        for (const auto& [detail, count] : named) {
            if (detail.rfind("missing font ", 0) == 0) ours.insert(detail.substr(13));
            strings += count;
        }
        EXPECT_EQ(ours, tags);
        EXPECT_EQ(strings, shows);
        if (c.named.empty() || c.mupdfDrawsNone) continue;
        const auto mupdf = testsupport::runOnPath("mutool", {"draw", "-q", "-F", "txt", file.string(), "1"});
        ASSERT_EQ(mupdf.exitCode, 0) << mupdf.err;
        for (const std::string& kept : c.kept) EXPECT_NE(mupdf.out.find(kept), std::string::npos) << mupdf.out;
    }
}

// A pattern whose cell shows a glyph of a Type 3 font only the cell's own
// resources declare (a square, drawn from its procedure), on a page whose F1
// is Helvetica. The cell read its text with no fonts at all and took "a"
// for a letter of the stand-in face, so the pattern became one black fill
// where poppler and MuPDF draw a grid of squares; it is drawn as they draw
// it, also when a form with fonts of its own paints it.
TEST(PDFContentFonts, APatternsCellIsDrawnWithTheFontsOfItsOwnResources) {
    for (const char* tool : {"pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(tool);
    const Obj pattern = cellPattern("/Resources << /Font << /F1 7 0 R >> >>");
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"painted by the page",
         onePage("<< /Font << /F1 5 0 R >> /Pattern << /P1 6 0 R >> >>",
                 "BT /F1 20 Tf 20 170 Td (Page text) Tj ET /Pattern cs /P1 scn 20 20 260 130 re f",
                 {kHelvetica, pattern, squareFont(8), kSquareGlyph})},
        {"painted by a form with fonts of its own",
         onePage("<< /Font << /F1 5 0 R >> /Pattern << /P1 6 0 R >> /XObject << /X1 9 0 R >> >>",
                 "BT /F1 20 Tf 20 170 Td (Page text) Tj ET /X1 Do",
                 {kHelvetica,
                  pattern,
                  squareFont(8),
                  kSquareGlyph,
                  {"/Type /XObject /Subtype /Form /BBox [0 0 300 200] /Resources << /Font << /F1 10 0 R >> /Pattern << "
                   "/P1 6 0 R >> >>",
                   "/Pattern cs /P1 scn 20 20 260 130 re f BT /F1 12 Tf 20 5 Td (a) Tj ET"},
                  kCourier})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectInkedAsReadersInk(c.file, "patterncellfonts", 100);
    }
}

// A writer of slides puts each page's content in a form and sets its lines
// of code in Courier Bold stretched to 1.111 of their width's height by the
// text matrix. The page's content shows no text, so the faces read from it
// narrowed nothing, and the form's lines were drawn at their height's size
// and full widths, a ninth wider than the page sets them (a slide's 0.56 of
// poppler's ink against MuPDF's 0.88). The form's text now asks for its faces
// as the page's does: drawn by a form with the page's fonts or fonts of its
// own, used once or twice, the lines lie where the text on the page itself
// lies.
TEST(PDFContentFonts, TextAFormNarrowsByItsMatrixIsDrawnAsOnThePage) {
    for (const char* tool : {"pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(tool);
    const Obj courierBold{"<< /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold >>", std::nullopt};
    std::string lines = "BT 0.3 g /F1 9 Tf";
    const char* code[] = {".TITLE \"Creating slide presentations with mom\"", ".DOCTYPE SLIDES ASPECT 16:9 \\\\",
                          "HEADER \"Header left\" \"Title\" \"Header right\"", "TRANSITION \"Box 1 . O\" \\\\",
                          "PAUSE \"Wipe 1\" FOOTER \"\" \"\" \"Slide\""};
    int y = 180;
    for (const char* line : code) {
        lines += " 1 0 0 1.111 20 " + std::to_string(y) + " Tm (" + line + ") Tj";
        y -= 16;
    }
    lines += " ET";
    const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 300 200]";
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"on the page", onePage("<< /Font << /F1 5 0 R >> >>", lines, {courierBold})},
        {"in a form with the page's fonts",
         onePage("<< /Font << /F1 5 0 R >> /XObject << /X1 6 0 R >> >>", "q /X1 Do Q", {courierBold, {form, lines}})},
        {"in a form with the page's fonts, one of them shown",
         onePage("<< /Font << /F1 5 0 R /F2 7 0 R >> /XObject << /X1 6 0 R >> >>", "q /X1 Do Q",
                 {courierBold, {form, lines}, kHelvetica})},
        {"in a form with fonts of its own, drawn twice",
         onePage("<< /XObject << /X1 5 0 R >> >>", "q /X1 Do Q q 1 0 0 1 0 -100 cm /X1 Do Q",
                 {{form + " /Resources << /Font << /F1 6 0 R >> >>", lines}, courierBold})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectInkedAsReadersInk(c.file, "formnarrowedtext", 500);
    }
}

// Text inside a soft mask's group and inside a pattern's cell is drawn as its
// glyphs, as poppler and MuPDF draw it. The mask's picture was made without
// the group's text, so white letters over black revealed nothing (ours 0.0
// against MuPDF's 1.0) and black letters cut no hole, and a cell that showed
// text became one flat colour, named in the report as a tiling pattern. Each
// row paints a fill through a mask, or a pattern of cells: letters of a face
// that is not embedded (drawn from the face standing in for it), of an
// embedded TrueType face with outlines stroked as well, set by Tj and by a
// TJ array whose moves part them, and of a Type 3 font whose glyph names
// give characters, drawn by its glyph procedures (a cell of them kept its
// average colour, named, and a mask of them revealed nothing).
TEST(PDFContentFonts, TextInASoftMasksGroupAndInAPatternsCellIsDrawnAsItsGlyphs) {
    for (const char* tool : {"pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(tool);
    const std::string sans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    const std::optional<std::string> sansFile = base::readFile(sans);
    ORV_REQUIRE(sansFile.has_value(), sans + " is missing (tools/setup.sh installs fonts-liberation2)");
    // Liberation Sans embedded whole (objects 8 to 10), its O, d and e
    // (widths as fontTools reads them).
    std::string widths = "778";
    for (int c = 80; c < 100; ++c) widths += " 0";
    widths += " 556 556";
    const std::vector<Obj> embedded = {
        {"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+LiberationSans /Encoding /WinAnsiEncoding "
         "/FirstChar 79 /LastChar 101 /Widths [" +
             widths + "] /FontDescriptor 9 0 R >>",
         std::nullopt},
        {"<< /Type /FontDescriptor /FontName /ABCDEF+LiberationSans /Flags 32 /FontBBox [-203 -303 1050 910] "
         "/ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 688 /StemV 80 /FontFile2 10 0 R >>",
         std::nullopt},
        {"", *sansFile}};
    // A fill of the whole page through a mask of the given kind whose group
    // (object 6) shows text in F2 (object 8, after an unused object 7).
    auto masked = [](const char* kind, const std::string& group, const std::string& fill,
                     const std::vector<Obj>& fonts) {
        std::vector<Obj> more = {
            {"<< /Type /ExtGState /SMask << /Type /Mask /S /" + std::string(kind) + " /G 6 0 R >> >>", std::nullopt},
            {"/Type /XObject /Subtype /Form /BBox [0 0 300 200] /Group << /S /Transparency /CS /DeviceRGB >> "
             "/Resources << /Font << /F2 8 0 R >> >>",
             group},
            {"<< >>", std::nullopt}};
        more.insert(more.end(), fonts.begin(), fonts.end());
        return onePage("<< /ExtGState << /G1 5 0 R >> >>", "/G1 gs " + fill + " 0 0 300 200 re f", more);
    };
    // A box filled with a pattern (object 5) whose cell shows text in F1
    // (object 6).
    auto tiled = [](const std::string& pattern, const std::string& cell, const std::string& paint,
                    const std::vector<Obj>& fonts = {kHelvetica}) {
        std::vector<Obj> more = {
            {"/Type /Pattern /PatternType 1 /TilingType 1 " + pattern + " /Resources << /Font << /F1 6 0 R >> >>",
             cell}};
        more.insert(more.end(), fonts.begin(), fonts.end());
        return onePage("<< /Pattern << /P1 5 0 R >> /ColorSpace << /C0 [/Pattern /DeviceRGB] >> >>",
                       paint + " 20 20 260 160 re f", more);
    };
    // A Type 3 font whose glyph names give the letters T and o, drawn in the
    // text's colour by the procedures that follow it (the o with a hole).
    auto type3 = [](int font) {
        std::string widths = "600";
        for (int c = 85; c < 111; ++c) widths += " 0";
        return std::vector<Obj>{
            {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 600 700] /FontMatrix [0.001 0 0 0.001 0 0] "
             "/FirstChar 84 /LastChar 111 /Widths [" +
                 widths + " 600] /Encoding << /Type /Encoding /Differences [84 /T 111 /o] >> /CharProcs << /T " +
                 std::to_string(font + 1) + " 0 R /o " + std::to_string(font + 2) + " 0 R >> /Resources << >> >>",
             std::nullopt},
            {"", "600 0 0 0 600 700 d1 0 600 600 100 re 250 0 100 600 re f"},
            {"", "600 0 0 0 550 500 d1 50 0 500 500 re 150 100 300 300 re f*"}};
    };
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"a luminosity mask of white letters over black",
         masked("Luminosity", "1 1 1 rg BT /F2 60 Tf 20 80 Td (Mask) Tj ET", "0 0 1 rg", {kHelvetica})},
        {"an alpha mask of letters a TJ array parts",
         masked("Alpha", "0 g BT /F2 60 Tf 20 80 Td [(Al) -400 (pha)] TJ ET", "0 0 1 rg", {kHelvetica})},
        {"a luminosity mask of black letters cut from white",
         masked("Luminosity", "1 g 0 0 300 200 re f 0 g BT /F2 70 Tf 20 70 Td (Hole) Tj ET", "1 0 0 rg", {kHelvetica})},
        {"a luminosity mask of an embedded face's letters, filled and stroked",
         masked("Luminosity", "1 g 1 G 4 w BT /F2 90 Tf 2 Tr 20 60 Td (Ode) Tj ET", "0 0.5 0 rg", embedded)},
        {"a pattern's cell of letters", tiled("/PaintType 1 /BBox [0 0 60 40] /XStep 60 /YStep 40",
                                              "0 0 1 rg BT /F1 28 Tf 4 8 Td (ab) Tj ET", "/Pattern cs /P1 scn")},
        {"an uncoloured pattern's cell of letters and a bar",
         tiled("/PaintType 2 /BBox [0 0 80 50] /XStep 80 /YStep 50",
               "BT /F1 30 Tf 4 12 Td [(X) 200 (y)] TJ ET 0 2 76 5 re f", "/C0 cs 0 0 1 /P1 scn")},
        {"a luminosity mask of a Type 3 font's white letters",
         masked("Luminosity", "1 1 1 rg BT /F2 70 Tf 20 60 Td (ToTo) Tj ET", "0 0 1 rg", type3(8))},
        {"a pattern's cell of a Type 3 font's letters a TJ array parts",
         tiled("/PaintType 1 /BBox [0 0 70 40] /XStep 70 /YStep 40",
               "0 0.5 0 rg BT /F1 30 Tf 4 6 Td [(T) 300 (o)] TJ ET", "/Pattern cs /P1 scn", type3(6))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchDir dir("maskcelltext");
        ASSERT_TRUE(dir.ok());
        const fs::path source = dir.write("source.pdf", c.file), ours = dir.path() / "ours.pdf";
        const auto converted =
            testsupport::run(testsupport::toolPath("orv-convert"), {source.string(), ours.string(), "-v"});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        // Everything is drawn: the report names nothing (no pattern drawn in one colour).
        EXPECT_EQ(converted.err.find("IMPORT-REPORT"), std::string::npos) << converted.err;
        std::string why;
        const auto drawings = testsupport::drawnByReadersAt288Dpi(source, ours, dir.path(), &why);
        ASSERT_TRUE(drawings) << why;
        const auto ink = testsupport::inkBesideReaders(*drawings);
        EXPECT_GT(ink.inked, 100u);
        EXPECT_GT(ink.mupdf, 0.8);
        EXPECT_GE(ink.ours, ink.mupdf - 0.05);
    }
}

}  // namespace
