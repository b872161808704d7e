// ctest-labels: pdfimport
// Text that damage in a matrix or a size sends far larger than its page and
// wholly outside it: no reader shows it, so it is left out and named, while
// big text on the page and text of its own size outside the page stay.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/model/JSONIO.h"
#include "testsupport/PDFFixtureBuilder.h"
#include "testsupport/PNGFile.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace {

using testsupport::PDFFixtureBuilder;

// A letter-sized page of two lines in Helvetica, `before` standing in front
// of them and `firstSize` the first line's size.
std::string twoLinePage(const std::string& before, const std::string& firstSize, const std::string& firstPlace) {
    const std::string content = before + "\nBT /F1 " + firstSize + " Tf " + firstPlace +
                                " Td (Damaged files are drawn as well as they can be.) Tj ET\n"
                                "BT /F1 10 Tf 72 680 Td (A second line of the same page.) Tj ET\n";
    PDFFixtureBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.object(3,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
             "/Resources << /Font << /F1 5 0 R >> >> >>");
    b.stream(4, "", content);
    b.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(PDFFixtureBuilder::Xref::table);
    return b.bytes();
}

struct Page {
    int texts = 0;
    double widest = 0;
    std::vector<std::string> dropped;  // the report's dropped-object lines
};

Page convert(const std::string& file) {
    Page out;
    const std::shared_ptr<OrvPDFDocument> doc = OrvPDFDocument::create(PDFBytes::copyOf(file));
    if (!doc) return out;
    const std::optional<OrvPDFPageDictionary> page = doc->convertPage(0, 0, 0, {});
    if (!page) return out;
    if (const JSONValue* annots = page->entries.find("annots"); annots && annots->ifArray())
        for (const JSONValue& a : *annots->ifArray())
            if (const JSONObject* o = a.ifObject()) {
                const JSONValue* type = o->find("type");
                if (!type || !type->ifString() || *type->ifString() != "text") continue;
                ++out.texts;
                if (const JSONValue* w = o->find("w"); w && w->ifNumber())
                    out.widest = std::max(out.widest, *w->ifNumber());
            }
    const ImportReport report = ImportReport::fromJSON(page->entries.find(kImportReportKey));
    for (const ImportOmission& e : report.entries())
        if (e.kind == ImportOmissionKind::droppedObject)
            out.dropped.push_back(e.detail + " x" + std::to_string(e.count));
    return out;
}

// Dark pixels of poppler's drawing of the page at 18 dpi.
int64_t popplerInk(testsupport::ScratchDir& dir, const std::string& name, const std::string& file) {
    const auto pdf = dir.write(name + ".pdf", file);
    const auto r = testsupport::runOnPath(
        "pdftoppm", {"-r", "18", "-singlefile", "-png", pdf.string(), (dir.path() / name).string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto picture = testsupport::readPNGOverWhite(dir.path() / (name + ".png"));
    EXPECT_TRUE(picture);
    if (!picture) return -1;
    int64_t dark = 0;
    for (size_t k = 0; k + 2 < picture->rgb.size(); k += 3) dark += picture->rgb[k] < 128 ? 1 : 0;
    return dark;
}

}  // namespace

// A matrix whose scale the damage made 196.5 (as a seeded copy of a typeset
// manual gave) puts both lines thousands of points off the page at a size
// of some 2,000 points: poppler draws nothing of them, and before they came
// out as text objects 9,000 points wide. Big text that stands on the page,
// and text of an ordinary size placed off the page, stay.
TEST(PDFDamagedTextPlaces, TextFarLargerThanItsPageAndWhollyOutsideItIsLeftOutAndNamed) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    struct Case {
        const char* name;
        std::string before, firstSize, firstPlace;
        int texts;  // text objects kept
        bool popplerDrawsInk;
        std::vector<std::string> dropped;
    };
    const std::vector<Case> cases = {
        {"whole", "", "10", "72 700", 2, true, {}},
        {"the matrix's scale damaged",
         "196.5 0 0 196.5 0 0 cm",
         "10",
         "72 700",
         0,
         false,
         {"text larger than the page outside it x2"}},
        {"the first line's size damaged, standing on the page", "", "2143", "72 700", 2, true, {}},
        {"the first line's place damaged, at its own size", "", "10", "72 7000", 2, true, {}},
        {"the first line's size and place damaged",
         "",
         "2143",
         "72 7000",
         1,
         true,
         {"text larger than the page outside it x1"}},
    };
    testsupport::ScratchDir dir("damagedtext");
    ASSERT_TRUE(dir.ok());
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = twoLinePage(c.before, c.firstSize, c.firstPlace);
        const Page page = convert(file);
        EXPECT_EQ(page.texts, c.texts);
        EXPECT_EQ(page.dropped, c.dropped);
        if (c.texts == 2 && c.firstSize == "10") {
            EXPECT_LT(page.widest, 612);
        }
        EXPECT_EQ(popplerInk(dir, "case" + std::to_string(++k), file) > 0, c.popplerDrawsInk);
    }
}
