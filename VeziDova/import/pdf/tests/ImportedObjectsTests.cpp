// ctest-labels: pdfimport
// The facts the page clean-up carries beside each object stay what the
// object itself says after every pass: on a page made to give every pass
// something to join, merge, cut or drop, and on real pages of many objects.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/import/pdf/ImportedGeometry.h"
#include "VeziDova/import/pdf/ImportedObjects.h"
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFImageCover.h"
#include "VeziDova/import/pdf/PDFPageCleanup.h"
#include "VeziDova/import/pdf/PDFPageContent.h"
#include "VeziDova/import/pdf/tests/NumberRowsForm.h"
#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "VeziDova/model/JSONIO.h"
#include "base/Dispatch.h"
#include "base/FileIO.h"

namespace {

namespace fs = std::filesystem;

ImportDictList list(const std::vector<std::string>& jsons) {
    ImportDictList out;
    for (const std::string& j : jsons) out.push_back(*parseJSON(j).ifObject());
    return out;
}

// Every object's carried facts and bounds against those read from it afresh.
// The bounds of every object are asked for, so that a later pass that
// changes an object without reading it again shows at the next check.
void expectInStep(ImportedObjects& objects, const std::string& after) {
    size_t wrong = 0;
    for (size_t i = 0; i < objects.size(); ++i) {
        const bool factsAgree = objects.facts(i) == ImportedObjectFacts(objects.dict(i));
        const bool boundsAgree = objects.bounds(i) == importedShapeBounds(objects.dict(i));
        if (factsAgree && boundsAgree) continue;
        if (++wrong <= 3)
            ADD_FAILURE() << "after " << after << ": object " << i << (factsAgree ? "" : " facts") << (boundsAgree ? "" : " bounds")
                          << " out of step: " << writeJSON(JSONValue(objects.dict(i)));
    }
    EXPECT_EQ(wrong, 0u) << "after " << after;
}

// The clean-up's passes in the page's order (the text records are left in
// the list: no shape pass touches them), checked after each.
std::vector<size_t> runPassesChecked(ImportedObjects& objects, const CGRect& page, bool cropped) {
    std::vector<size_t> sizes;
    expectInStep(objects, "reading");
    joinSplitPolylines(objects);
    expectInStep(objects, "joining polylines");
    sizes.push_back(objects.size());
    removePageBackgrounds(objects, std::max(page.width() * page.height(), 1.0), page);
    expectInStep(objects, "removing backgrounds");
    sizes.push_back(objects.size());
    std::vector<CGRect> textRects;
    for (const ImportDict& o : objects.dicts())
        if (const std::optional<CGRect> r = importedTextBounds(o)) textRects.push_back(*r);
    removeGlyphOutlinesUnderText(objects, textRects);
    expectInStep(objects, "removing glyph outlines");
    sizes.push_back(objects.size());
    mergeOutlinedStrokes(objects);
    expectInStep(objects, "merging outlined strokes");
    sizes.push_back(objects.size());
    mergeFillStrokeCopies(objects);
    expectInStep(objects, "merging fill and stroke copies");
    sizes.push_back(objects.size());
    removeDuplicateShapes(objects);
    expectInStep(objects, "removing duplicates");
    sizes.push_back(objects.size());
    uncoverImages(objects);
    expectInStep(objects, "uncovering images");
    sizes.push_back(objects.size());
    if (cropped) {
        removeOffPageObjects(objects, page);
        expectInStep(objects, "removing off-page objects");
    }
    sizes.push_back(objects.size());
    return sizes;
}

std::string opaqueImage(double x, double y, double w, double h) {
    const std::vector<uint8_t> pixels(4 * 4 * 4, 255);
    return R"({"type":"image","x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) + R"(,"w":)" +
           std::to_string(w) + R"(,"h":)" + std::to_string(h) + R"(,"dataUrl":")" + makeRgbaDataURL(pixels, 4, 4) +
           R"(","imgPxW":4,"imgPxH":4})";
}

std::string ring(double x0, double y0, double x1, double y1) {
    // Twelve points around the box, corners and edge midpoints.
    const double mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
    std::string points;
    for (const auto& [x, y] : {std::pair{x0, y0}, {mx, y0}, {x1, y0}, {x1, my}, {x1, y1}, {mx, y1}, {x0, y1},
                               {x0, my}, {x0, y0 + 1}, {x0 + 1, y0 + 1}, {x0 + 1, y0}, {x0, y0}})
        points += std::string(points.empty() ? "" : ",") + "[" + std::to_string(x) + "," + std::to_string(y) + "]";
    return R"({"type":"polygon","points":[)" + points + R"(],"fillColor":"#000000"})";
}

// Each pass finds work on this page, and the passes that change objects
// (the polyline that grows, the shape that takes a ring's or a copy's
// stroke, the fill cut around a picture) leave facts that hold.
ImportDictList passesPage() {
    return list({
        // split polyline: two pieces become one, its bounds grow
        R"({"type":"polygon","points":[[300,300],[320,300]],"color":"#FF0000","size":1})",
        R"({"type":"polygon","points":[[320.2,300],[340,330]],"color":"#FF0000","size":1})",
        // page background
        R"({"type":"rect","x":0,"y":0,"w":600,"h":800,"fillColor":"#FFFFFF"})",
        // a text record and a glyph outline under it
        R"({"type":"text","text":"Hello","x":50,"y":50,"w":40,"h":10,"size":10,"color":"#000000"})",
        R"({"type":"polygon","points":[[52,52],[56,52],[56,58]],"closed":true,"fillColor":"#000000"})",
        // a filled shape and a dark ring around it: the ring becomes its stroke
        R"({"type":"rect","x":100,"y":100,"w":100,"h":50,"fillColor":"#FFFFFF"})",
        ring(99, 99, 201, 151),
        // a fill copy and a stroke copy of one ellipse
        R"({"type":"ellipse","x":250,"y":100,"w":30,"h":20,"fillColor":"#FF0000"})",
        R"({"type":"ellipse","x":250,"y":100,"w":30,"h":20,"fillColor":"none","color":"#000000","size":1})",
        // two copies of one filled rect
        R"({"type":"rect","x":400,"y":100,"w":30,"h":20,"fillColor":"#00FF00"})",
        R"({"type":"rect","x":400,"y":100,"w":30,"h":20,"fillColor":"#00FF00"})",
        // a card an opaque picture lies within, and a box the picture hides
        R"({"type":"rect","x":100,"y":400,"w":200,"h":150,"fillColor":"#003366"})",
        R"({"type":"rect","x":150,"y":440,"w":20,"h":20,"fillColor":"#AA0000"})",
        opaqueImage(140, 430, 100, 80),
        // far outside the page
        R"({"type":"rect","x":5000,"y":5000,"w":10,"h":10,"fillColor":"#000000"})",
    });
}

TEST(ImportedObjects, FactsStayInStepThroughEveryPass) {
    ImportedObjects objects(passesPage());
    const std::vector<size_t> sizes = runPassesChecked(objects, CGRect(0, 0, 600, 800), true);
    // One fewer at each pass: the piece, the background, the glyph, the
    // ring, the stroke copy, the duplicate, the hidden box, the far rect.
    EXPECT_EQ(sizes, (std::vector<size_t>{14, 13, 12, 11, 10, 9, 8, 7}));
    // The card was cut around the picture: it is a polygon now.
    size_t polygons = 0;
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects.facts(i).kind == ImportedObjectFacts::Kind::polygon) ++polygons;
    EXPECT_EQ(polygons, 2u);  // the joined polyline and the cut card
}

// A page of many thousand objects has each object's facts and bounds as
// that object alone has them, read by any number of threads.
TEST(ImportedObjects, LongPageFactsAsEachObjectAlone) {
    ImportDictList page;
    for (int round = 0; round < 400; ++round)
        for (ImportDict& d : withNumberRows(passesPage())) page.push_back(std::move(d));
    base::setWorkerCountForTesting(1);
    ImportedObjects alone(page);
    base::setWorkerCountForTesting(4);
    ImportedObjects objects(page);
    base::setWorkerCountForTesting(0);
    ASSERT_EQ(objects.size(), page.size());
    for (size_t i = 0; i < page.size(); ++i) {
        ASSERT_EQ(objects.facts(i), ImportedObjectFacts(page[i])) << i;
        ASSERT_EQ(objects.boundsMeasured(i), alone.boundsMeasured(i)) << i;
        ASSERT_EQ(objects.bounds(i), alone.bounds(i)) << i;
        if (objects.facts(i).rank >= 0) {
            ASSERT_EQ(objects.bounds(i), importedShapeBounds(page[i])) << i;
        }
    }
}

// The same page with every point list held as number rows, as the import
// makes them, comes out of every pass as the page of lists does; the rows
// no pass rewrote are still rows, read where they are.
TEST(ImportedObjects, NumberRowsGoThroughEveryPassAsTheirLists) {
    ImportedObjects lists(passesPage());
    ImportedObjects rows(withNumberRows(passesPage()));
    const std::vector<size_t> sizes = runPassesChecked(rows, CGRect(0, 0, 600, 800), true);
    EXPECT_EQ(sizes, runPassesChecked(lists, CGRect(0, 0, 600, 800), true));
    ASSERT_EQ(rows.size(), lists.size());
    size_t stillRows = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(writeJSON(JSONValue(rows.dict(i))), writeJSON(JSONValue(lists.dict(i)))) << i;
        if (holdsNumberRows(rows.dict(i))) ++stillRows;
    }
    EXPECT_EQ(stillRows, 1u);  // the joined polyline; the cut card is a new list
}

// Real pages as the interpreter gives them, each object's facts checked
// after every pass.
TEST(ImportedObjects, FactsStayInStepOnRealPages) {
    const fs::path cache = unpackedCache();
    const struct {
        fs::path path;
        int page;
    } pages[] = {
        {cache / "usr/share/cups/data/form_english.pdf", 0},
        {cache / "made/mupdf/filled-form.pdf", 0},
        {cache / "usr/share/doc/graphviz/pdf/dotguide.pdf", 1},
        {cache / "usr/lib/R/site-library/tikzDevice/doc/tikzDevice.pdf", 1},
        {"/usr/share/doc/asymptote/asymptote.pdf", 2},
    };
    for (const auto& [path, index] : pages) {
        SCOPED_TRACE(path.string() + " page " + std::to_string(index + 1));
        ASSERT_TRUE(fs::exists(path)) << path << " is missing (tools/setup.sh and tools/testdata-pdf.sh provide it)";
        const std::optional<std::string> bytes = base::readFile(path);
        ASSERT_TRUE(bytes) << path;
        const std::shared_ptr<PDFDocument2> doc = PDFDocument2::createDiagnosing(PDFBytes::copyOf(*bytes));
        ASSERT_TRUE(doc && !doc->openFailure()) << path;
        const std::vector<PDFDict> dicts = doc->pages();
        ASSERT_GT(dicts.size(), size_t(index)) << path;
        const PDFPageBox box = doc->pageBox(dicts[size_t(index)]);
        ImportedObjects objects(convertPDFPageContent(*doc, dicts[size_t(index)]).annots);
        ASSERT_GT(objects.size(), 50u) << path;
        runPassesChecked(objects, CGRect(0, 0, box.width, box.height), true);
    }
}

}  // namespace
