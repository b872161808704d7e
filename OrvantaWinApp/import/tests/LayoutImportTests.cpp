// Importing files into the layout: PDF pages onto the active and new layouts
// as one undo step, the PDF found inside other bytes, the reasons a PDF is
// refused, fonts merged first page first, Illustrator files by their head,
// PowerPoint files that cannot be read, the media hook's temporary files,
// SVG objects placed and grouped, raster images at their physical size, and
// the importers' page dictionaries.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/import/LayoutImport.h"
#include "OrvantaWinApp/import/tests/ImportTestSupport.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "base/AppLocalization.h"
#include "VeziDova/codecs/PNGEncoder.h"
#include "VeziDova/layout/ImportPlacement.h"
#include "VeziDova/model/JSONIO.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/PDFFixtureBuilder.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/ImageURLPixels.h"

namespace fs = std::filesystem;
using testsupport::PDFFixtureBuilder;

namespace {

// A filled rectangle in page space.
std::string box(double x, double y, double w, double h) {
    // std::to_string prints a double with six fixed decimals, so boxes whose numbers have equally
    // many digits before the point give streams of equal length. The file-rewrite test below
    // relies on that for two PDFs of one size.
    return "0 0 1 rg " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
           std::to_string(h) + " re f\n";
}

// One page per entry: its dictionary entries and its content stream; with
// extraTrailer and extraObject, say, an encryption dictionary.
std::string pdfOf(const std::vector<std::pair<std::string, std::string>>& pages, const std::string& extraObject = {},
                  const std::string& extraTrailer = {}) {
    PDFFixtureBuilder b;
    std::vector<std::string> entries;
    // The content streams come right after the page tree. The catalog is object 1, the tree node 2
    // and the pages 3 to n + 2, so the first stream is n + 3. With three pages the pages are 3, 4
    // and 5 and the streams 6, 7 and 8.
    const int64_t firstContent = int64_t(pages.size()) + 3;
    for (size_t k = 0; k < pages.size(); ++k)
        entries.push_back(pages[k].first + " /Contents " + std::to_string(firstContent + int64_t(k)) + " 0 R");
    // The objects must be added in the order the numbers above assume: page tree, then streams,
    // then the extra object. next() hands out the numbers, so a call moved or added here would
    // leave each /Contents pointing at the wrong object.
    for (const auto& [n, body] : testsupport::minimalPageTree(entries)) b.object(b.next(), body);
    for (const auto& page : pages) b.stream(b.next(), "", page.second);
    // The extra object gets number 2n + 3, which is 5 for a one-page file. A caller that names it
    // in extraTrailer has to write that number itself.
    if (!extraObject.empty()) b.object(b.next(), extraObject);
    // extraTrailer is appended as it is, so it has to begin with a space.
    b.trailerEntries("/Root 1 0 R" + extraTrailer);
    b.finishRevision(PDFFixtureBuilder::Xref::table);
    return b.bytes();
}

// In points, 72 to the inch. On a sheet of 96 design pixels to the inch this becomes 816 × 1056.
const std::string kLetter = "/MediaBox [0 0 612 792]";

// Three pages of different sizes, the second in landscape and with two boxes instead of one, so
// that pages in the wrong order or with swapped sheets show up in the tests.
std::string threePages() {
    return pdfOf({{kLetter, box(10, 700, 50, 40)},
                  {"/MediaBox [0 0 300 200]", box(10, 10, 20, 20) + box(100, 100, 30, 30)},
                  {"/MediaBox [0 0 400 500]", box(50, 50, 10, 10)}});
}

// The span borrows the string's bytes and must not outlive it. A temporary passed here lives only
// to the end of the full expression, which is enough for a call that takes the span as its
// argument.
std::span<const uint8_t> spanOf(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Fills every byte with 200, alpha included, so a decoded pixel can be checked against a known
// value. If the encoder fails the result is an empty string, and the test using it then fails at
// its decoding or placing step.
std::string pngOf(int64_t w, int64_t h, std::optional<double> dpi) {
    const std::vector<uint8_t> rgba(static_cast<size_t>(w * h * 4), 200);
    const auto png = PNGEncoder::encodeRGBA(rgba, w, h, dpi);
    return png ? std::string(png->begin(), png->end()) : std::string();
}

// Leaves the id and all styling unset; only the type and the geometry matter to the placement
// tests.
Annotation rect(double x, double y, double w, double h) {
    Annotation a;
    a.type = "rect";
    a.x = x;
    a.y = y;
    a.w = w;
    a.h = h;
    return a;
}

// Each test gets its own scratch folder and works on the layout document behind doc. Several tests
// replace doc with a freshly opened page per case, so that the object counts and the undo history
// start from nothing.
class LayoutImportTest : public shell_test::ImportCanvasTest {
protected:
    LayoutImportTest() : ImportCanvasTest(u"LayoutImportCanvas") {}
    testsupport::ScratchDir dir{"layoutimport"};

    void SetUp() override {
        ImportCanvasTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test writes into a
        // folder that was not created.
        ASSERT_TRUE(dir.ok());
    }
    // Writes the bytes under the scratch folder and gives back the path. Using a name again writes
    // over the earlier file, which some tests do on purpose.
    std::string file(const std::string& name, const std::string& bytes) { return dir.write(name, bytes).string(); }
    // Returns what run printed to standard output. GoogleTest allows one capture at a time, so
    // calls must not be nested. An ASSERT inside run leaves only the lambda, and the test goes on
    // after the capture.
    static std::string capture(const std::function<void()>& run) {
        testing::internal::CaptureStdout();
        run();
        return testing::internal::GetCapturedStdout();
    }
    size_t layoutCount() const { return doc->layouts().size(); }
    size_t objectsOn(size_t layout) const { return doc->layouts()[layout].annotsList().size(); }
};

TEST_F(LayoutImportTest, EveryPageOfAPDFBecomesALayoutInOneUndoStep) {
    const std::string pdf = threePages();
    // The expected counts and positions come from running the core importer directly on the same
    // bytes. The test thus checks how pages are turned into layouts, not how many objects a box
    // becomes.
    const std::vector<OrvPDFPageResult> core = OrvPDFImport::importAllPages(PDFBytes::copyOf(pdf));
    ASSERT_EQ(core.size(), 3u);
    const size_t total = core[0].annots.size() + core[1].annots.size() + core[2].annots.size();

    // Bytes before and after the PDF are left out.
    const std::string wrapped = "mail header\r\n" + pdf + "\r\ntrailing signature";
    bool placed = false;
    const std::string out = capture([&] { placed = importPDFIntoLayoutWin(spanOf(wrapped), "fig.pdf"); });
    ASSERT_TRUE(placed);
    EXPECT_EQ(gStatusText.get(), AppLocalization::format("PDF: %@ ページ / %@ 注釈", int64_t{3},
                                                         static_cast<int64_t>(total)));
    EXPECT_NE(out.find("PDF: imported 3 pages, " + std::to_string(total) + " annots from fig.pdf."),
              std::string::npos)
        << out;
    ASSERT_EQ(layoutCount(), 3u);
    EXPECT_EQ(objectsOn(0), core[0].annots.size());
    EXPECT_EQ(objectsOn(1), core[1].annots.size());
    EXPECT_EQ(objectsOn(2), core[2].annots.size());
    EXPECT_EQ(doc->activeLayout(), 0);  // the first page, where the reader starts
    EXPECT_TRUE(gWsDirty.get());
    // The sheets are the pages in design pixels, rounded.
    ASSERT_EQ(gPdfPageAnnots->size(), 3u);
    // Points times 96/72: 612 gives 816 and 792 gives 1056. On the second page 300 gives 400, and
    // 200 gives 266.67, which is rounded to 267.
    EXPECT_EQ((*gPdfPageAnnots)[0].sheetW, 816.0f);
    EXPECT_EQ((*gPdfPageAnnots)[0].sheetH, 1056.0f);
    EXPECT_EQ((*gPdfPageAnnots)[1].sheetW, 400.0f);
    EXPECT_EQ((*gPdfPageAnnots)[1].sheetH, 267.0f);
    // The second page's objects stay where the page has them, and its
    // landscape sheet gets landscape paper.
    const auto bounds = ImportPlacement::boundsOfAnnotations((*gPdfPageAnnots)[1].annots.toVector());
    const auto onPage = ImportPlacement::boundsOfAnnotations(core[1].annots.toVector());
    ASSERT_TRUE(bounds && onPage);
    // The core reports positions in page units, and the import multiplies them by the page's
    // unitScale without shifting them.
    EXPECT_NEAR(bounds->left, onPage->left * core[1].unitScale, 1e-9);
    EXPECT_NEAR(bounds->top, onPage->top * core[1].unitScale, 1e-9);
    // The second page's leftmost box starts 10 points in, so objects moved to the corner of the
    // sheet would fail here.
    EXPECT_GT(bounds->left, 1);
    // The paper follows the orientation, not the page's exact size: the 816 × 1056 sheet of the
    // first page gets 794x1123, and the 400 × 267 sheet gets the same two numbers the other way
    // round.
    EXPECT_EQ(doc->layouts()[1].paper, "1123x794");
    EXPECT_EQ(doc->layouts()[0].paper, "794x1123");

    // A single undo removes both added layouts and empties the first one. That nothing is left to
    // undo afterwards proves the import was recorded as one step.
    ASSERT_TRUE(doc->undo());
    EXPECT_EQ(layoutCount(), 1u);
    EXPECT_EQ(objectsOn(0), 0u);
    EXPECT_FALSE(doc->canUndo());
}

// The imported pages and the layouts hold one set of objects between them:
// each page's object is the very one its layout holds, an edit of the layout
// leaves the page's object as imported, and undo takes the layouts back.
TEST_F(LayoutImportTest, AnImportIsHeldOnceByThePagesAndTheLayouts) {
    const std::string pdf = threePages();
    ASSERT_TRUE(importPDFIntoLayoutWin(spanOf(pdf), std::nullopt));
    ASSERT_EQ(layoutCount(), 3u);
    ASSERT_EQ(gPdfPageAnnots->size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        const SharedList<Annotation>& page = (*gPdfPageAnnots)[k].annots;
        const SharedList<Annotation>& layout = doc->layouts()[k].annotsList();
        ASSERT_EQ(page.size(), layout.size()) << "page " << k + 1;
        // Without this an empty page would pass the loop below without checking anything.
        ASSERT_GT(page.size(), 0u);
        for (size_t i = 0; i < page.size(); ++i) {
            EXPECT_TRUE(page.handle(i).sameAs(layout.handle(i))) << "page " << k + 1 << " object " << i;
            // The two holders are the page's list and the layout's list. A deep copy would leave
            // each object with one holder, and a further list kept somewhere would raise the
            // number above two.
            EXPECT_EQ(page.handle(i).useCount(), 2) << "page " << k + 1 << " object " << i;
        }
    }
    // The id and the position are copied out before the edit, so the later comparisons do not read
    // them through the objects being tested.
    const std::string pageTwoFirst = *(*gPdfPageAnnots)[1].annots[0].id;
    const double importedX = *(*gPdfPageAnnots)[1].annots[0].x;

    doc->selectLayout(1);
    doc->setSelection({pageTwoFirst}, false);
    doc->translateSelection(25, 0);
    // The shared object must be replaced in the layout by a changed copy, not written in place.
    // Written in place, the page's object would move by 25 as well and the next check would fail.
    EXPECT_DOUBLE_EQ(*doc->layouts()[1].annotsList()[0].x, importedX + 25);
    EXPECT_DOUBLE_EQ(*(*gPdfPageAnnots)[1].annots[0].x, importedX);

    while (doc->canUndo()) ASSERT_TRUE(doc->undo());
    EXPECT_EQ(layoutCount(), 1u);
    EXPECT_EQ(objectsOn(0), 0u);
    EXPECT_DOUBLE_EQ(*(*gPdfPageAnnots)[1].annots[0].x, importedX);

    // A second import replaces the pages and again shares the new layouts'
    // objects.
    ASSERT_TRUE(importPDFIntoLayoutWin(spanOf(pdf), std::nullopt));
    ASSERT_EQ(gPdfPageAnnots->size(), 3u);
    EXPECT_TRUE((*gPdfPageAnnots)[2].annots.handle(0).sameAs(doc->layouts()[2].annotsList().handle(0)));
}

// A page that is one grey 8 × 8 picture, as a scanner writes it.
std::string scannedPage() {
    // 192 bytes, all 200: red, green and blue are equal in each pixel, hence the grey. The length
    // has to match the width, height and three components declared in the image's dictionary.
    const std::string samples(8 * 8 * 3, static_cast<char>(200));
    PDFFixtureBuilder b;
    for (const auto& [n, body] : testsupport::minimalPageTree(
             {"/MediaBox [0 0 100 100] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R"}))
        b.object(b.next(), body);
    // An image is drawn into the unit square, and the matrix stretches that to 100 × 100, the
    // whole MediaBox. This stream has to be added before the picture because the page names them
    // as objects 4 and 5.
    b.stream(b.next(), "", "q 100 0 0 100 0 0 cm /Im0 Do Q");
    b.stream(b.next(), "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8",
             samples);
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(PDFFixtureBuilder::Xref::table);
    return b.bytes();
}

TEST_F(LayoutImportTest, TheRecognitionSwitchDecidesWhetherImportersGetTheEngine) {
    gPdfImportOCR = false;
    // With the switch off the returned function object is empty, so callers have to test it before
    // calling it.
    EXPECT_FALSE(importTextRecogniserWin());
    gPdfImportOCR = true;
    const PDFTextRecogniser recognise = importTextRecogniserWin();
    ASSERT_TRUE(recognise);
    EXPECT_TRUE(recognise(std::vector<uint8_t>(16 * 16 * 4, 255), 16, 16).empty()) << "a blank picture has no text";
    // A 16 × 16 picture needs 1024 bytes of RGBA. Handed only 4, the recogniser has to return no
    // lines instead of reading past the end.
    EXPECT_TRUE(recognise(std::vector<uint8_t>(4, 255), 16, 16).empty()) << "too few pixels";

    // Either way the scanned page's picture comes in, and no text with the
    // switch off.
    for (const bool ocr : {false, true}) {
        SCOPED_TRACE(ocr);
        gPdfImportOCR = ocr;
        const std::string pdf = scannedPage();
        ASSERT_TRUE(importPDFIntoLayoutWin(spanOf(pdf), std::nullopt));
        ASSERT_EQ(gPdfPageAnnots->size(), 1u);
        size_t images = 0, texts = 0;
        for (const Annotation& a : gPdfPageAnnots->front().annots) {
            // The comparison gives 0 or 1, so the sums count the objects of each type.
            images += a.type == std::optional<std::string>("image");
            texts += a.type == std::optional<std::string>("text");
        }
        EXPECT_EQ(images, 1u);
        // The number of texts is pinned down only with the switch off, where it must be zero. With
        // it on, the test asks only that the picture arrives.
        if (!ocr) {
            EXPECT_EQ(texts, 0u);
        }
    }
    // The switch is a global that outlives this test, so it is put back for the tests that follow.
    gPdfImportOCR = false;
}

TEST_F(LayoutImportTest, RefusedPDFsSayWhyAndChangeNothing) {
    // The file has one page, so its objects are 1 to 4 and the encryption dictionary becomes
    // object 5, the number the trailer names. With a second page it would be object 7 and the
    // reference would have to change too.
    const std::string encrypted =
        pdfOf({{kLetter, box(0, 0, 10, 10)}}, "<< /Filter /Standard /V 2 >>", " /Encrypt 5 0 R");
    // A well-formed file whose page tree is empty. It parses, so the refusal must be the message
    // about finding nothing to import, not the one about a PDF that cannot be read.
    PDFFixtureBuilder noPages;
    noPages.object(noPages.next(), "<< /Type /Catalog /Pages 2 0 R >>");
    noPages.object(noPages.next(), "<< /Type /Pages /Kids [] /Count 0 >>");
    noPages.trailerEntries("/Root 1 0 R");
    noPages.finishRevision(PDFFixtureBuilder::Xref::table);
    // The status texts are the keys given to the localisation lookup, so the comparison holds in
    // whichever language the tests run.
    const struct {
        const char* what;
        std::string bytes;
        const char* status;
    } cases[] = {
        {"encrypted", encrypted, "このPDFは暗号化されているため取り込めません"},
        {"noise", "%PDF-1.4\n\x01\x02 garbage", "PDFを解析できませんでした"},
        {"empty", "", "PDFを解析できませんでした"},
        {"no pages", noPages.bytes(), "PDFから取り込めるベクトル要素が見つかりませんでした"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so that a flag set by an earlier one cannot hide or cause a
        // failure here.
        gWsDirty = false;
        // Starts as true so that the false checked below must come from the importer.
        bool placed = true;
        const std::string out = capture([&] { placed = importPDFIntoLayoutWin(spanOf(c.bytes), "x.pdf"); });
        EXPECT_FALSE(placed);
        EXPECT_EQ(gStatusText.get(), AppLocalization::lookup(c.status));
        EXPECT_EQ(out.find("PDF: imported"), std::string::npos);
        EXPECT_EQ(layoutCount(), 1u);
        EXPECT_FALSE(doc->canUndo());
        EXPECT_FALSE(gWsDirty.get());
    }
}

TEST_F(LayoutImportTest, WithoutALayoutDocumentNothingIsPlaced) {
    // The PDF itself is good, with three pages. With no document to place them in, the import
    // reports failure with the same message as a file without usable elements, and does not mark
    // the workspace as changed.
    gLayoutDoc = nullptr;
    const std::string pdf = threePages();
    bool placed = true;
    capture([&] { placed = importPDFIntoLayoutWin(spanOf(pdf)); });
    EXPECT_FALSE(placed);
    EXPECT_EQ(gStatusText.get(), AppLocalization::lookup("PDFから取り込めるベクトル要素が見つかりませんでした"));
    EXPECT_FALSE(gWsDirty.get());
}

// Counting pages leaves the opened document behind for the import that follows. It may be used
// only when the import gets the same bytes; otherwise the pages of the counted file would land in
// the layout.
TEST_F(LayoutImportTest, APDFOpenedAheadToCountItsPagesIsImportedOnlyForTheSameBytes) {
    const std::string three = threePages();
    // One page with three boxes, where the pages of the other file have one or two, so the object
    // counts show which file was imported.
    const std::string one = pdfOf({{kLetter, box(10, 10, 5, 5) + box(30, 30, 5, 5) + box(50, 50, 5, 5)}});
    const std::vector<OrvPDFPageResult> threeCore = OrvPDFImport::importAllPages(PDFBytes::copyOf(three));
    const std::vector<OrvPDFPageResult> oneCore = OrvPDFImport::importAllPages(PDFBytes::copyOf(one));
    ASSERT_EQ(threeCore.size(), 3u);
    ASSERT_EQ(oneCore.size(), 1u);
    ASSERT_NE(threeCore[1].annots.size(), oneCore[0].annots.size());

    // The count covers the PDF found between the foreign bytes. Bytes without a PDF and an empty
    // input both give 0.
    EXPECT_EQ(openPDFForImportWin(spanOf("mail header\r\n" + three + "\r\nsignature")), 3u) << "the PDF inside";
    EXPECT_EQ(openPDFForImportWin(spanOf(std::string("no pdf here"))), 0u);
    EXPECT_EQ(openPDFForImportWin(spanOf(std::string())), 0u);

    // The page is counted from zero, so 1 is the second page, and no value means every page. Zero
    // expected pages marks a case in which the import must be refused, here page 1 of a file that
    // has only page 0.
    const struct {
        const char* what;
        const std::string* counted;
        const std::string* imported;
        std::optional<size_t> page;
        size_t pages, objects;
    } cases[] = {
        {"the counted bytes, one page", &three, &three, 1, 1, threeCore[1].annots.size()},
        {"the counted bytes, every page", &three, &three, std::nullopt, 3, threeCore[0].annots.size()},
        {"other bytes than the counted ones", &three, &one, 0, 1, oneCore[0].annots.size()},
        {"a page the counted file lacks", &one, &one, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        doc = shell_test::openPage({}, {});
        setImportedPageChoiceWin(c.page);
        // The returned count is not needed here; the call is made for the opened document it
        // leaves behind.
        openPDFForImportWin(spanOf(*c.counted));
        bool placed = false;
        capture([&] { placed = importPDFIntoLayoutWin(spanOf(*c.imported), "x.pdf"); });
        // The choice is global state. Left set, it would also narrow the import of all three pages
        // at the end of this test.
        setImportedPageChoiceWin(std::nullopt);
        EXPECT_EQ(placed, c.pages > 0);
        if (!placed) continue;
        ASSERT_EQ(gPdfPageAnnots->size(), c.pages);
        // A single chosen page goes onto the first layout whatever its number in the file: page 1
        // of the three-page file is expected on layout 0.
        EXPECT_EQ(objectsOn(0), c.objects);
    }
    // The document opened ahead serves one import; the next one of the same
    // bytes opens them itself and gets the same pages.
    doc = shell_test::openPage({}, {});
    capture([&] { ASSERT_TRUE(importPDFIntoLayoutWin(spanOf(three), "x.pdf")); });
    EXPECT_EQ(gPdfPageAnnots->size(), 3u);
}

// The opened document may stand in for the file only while the file is unchanged. The cases change
// its length, then its content alone with length and time kept, and then import a different path.
TEST_F(LayoutImportTest, APDFFileOpenedAheadIsImportedUnlessTheFileWasWrittenSince) {
    const std::string three = threePages();
    // Two files of one length that place their box at different places.
    const std::string left = pdfOf({{kLetter, box(10, 10, 5, 5)}});
    const std::string right = pdfOf({{kLetter, box(90, 10, 5, 5)}});
    // If the lengths differed, the third case would no longer test what it is for, since the size
    // alone would give the change away.
    ASSERT_EQ(left.size(), right.size());
    // Gives -1 for an object without an x, which the last check of the test would catch.
    const auto firstX = [&] { return gPdfPageAnnots->at(0).annots.toVector().at(0).x.value_or(-1); };

    const struct {
        const char* what;
        const std::string* counted;
        const std::string* imported;  // written over the counted file before the import
        bool timeSetBack;             // the written file's modification time put back
        bool otherFile;               // the file counted is not the one imported
        size_t pages;
    } cases[] = {
        {"the file as it was counted", &three, nullptr, false, false, 3},
        {"written over with a file of another length", &three, &left, false, false, 1},
        {"written over with one of the same length, the time set back", &left, &right, true, false, 1},
        {"another file counted", &three, &left, false, true, 1},
    };
    // Filled by the case that imports the left file and read by the later one that imports the
    // right file, so these rows must keep their order.
    double leftX = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        doc = shell_test::openPage({}, {});
        const std::string counted = file("counted.pdf", *c.counted);
        // The first row has no imported file. Its null pointer is not followed, because otherFile
        // is false there.
        const std::string imported = c.otherFile ? file("imported.pdf", *c.imported) : counted;
        // Held to the end of the round, so the document opened earlier is still alive during the
        // import and could be picked up by mistake.
        const std::shared_ptr<const OrvPDFDocument> ahead = openPDFFileForImportAheadWin(counted);
        ASSERT_TRUE(ahead);
        if (c.imported && !c.otherFile) {
            std::error_code ec;
            // The time has to be read before the file is written over. Putting it back afterwards
            // leaves both size and time as they were when the file was counted, so only the
            // content tells the two apart.
            const fs::file_time_type was = fs::last_write_time(counted, ec);
            ASSERT_FALSE(ec);
            file("counted.pdf", *c.imported);
            if (c.timeSetBack) fs::last_write_time(counted, was, ec);
            ASSERT_FALSE(ec);
        }
        capture([&] { importPDFFileWin(imported); });
        ASSERT_EQ(gPdfPageAnnots->size(), c.pages);
        if (c.imported == &left) leftX = firstX();
        if (c.imported == &right) {
            // The boxes lie 80 points apart, so a difference above 50 shows that the rewritten
            // file was read. Using the document opened earlier would give leftX again.
            EXPECT_GT(firstX(), leftX + 50) << "the box of the file as it is now";
        }
    }
    EXPECT_GE(leftX, 0);
}

TEST(LayoutImportPages, AFontNameMetAgainKeepsTheDataOfItsFirstPage) {
    std::vector<OrvPDFPageResult> pages(3);
    pages[0].embeddedFonts = {{"F-A", {1, 1}}};
    pages[1].embeddedFonts = {{"F-A", {2, 2}}, {"F-B", {3}}};
    pages[2].embeddedFonts = {{"F-B", {4}}};
    const PDFEmbeddedFonts merged = mergedPageFontsWin(pages);
    // F-A is on pages one and two and keeps {1, 1}. F-B first appears on page two and keeps {3},
    // so the {4} of page three is dropped.
    EXPECT_EQ(merged, (PDFEmbeddedFonts{{"F-A", {1, 1}}, {"F-B", {3}}}));
}

TEST(LayoutImportPages, ImporterPageDictionariesNeedEveryKeyOfItsType) {
    const auto page = [](const std::string& json) { return *parseJSON(json).ifObject(); };
    // Keys beyond the needed ones, such as dropX here, do not make a page invalid.
    const auto decoded = decodeImportPageWin(
        page(R"({"annots": [{"type": "rect", "x": 1, "y": 2, "w": 3, "h": 4}], "width": 960, "height": 540,
                 "unitScale": 1, "dropX": 0})"));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->annots.size(), 1u);
    EXPECT_EQ(decoded->annots[0].type, "rect");
    EXPECT_EQ(decoded->width, 960);
    EXPECT_EQ(decoded->height, 540);
    EXPECT_EQ(decoded->unitScale, 1);
    // Three pages lacking annots, width or unitScale in turn, then three with a wrong type: annots
    // as an object, width as a string, and a number in the list where an object belongs. One bad
    // entry refuses the whole page.
    const char* refused[] = {
        R"({"width": 1, "height": 1, "unitScale": 1})",
        R"({"annots": [], "height": 1, "unitScale": 1})",
        R"({"annots": [], "width": 1, "height": 1})",
        R"({"annots": {}, "width": 1, "height": 1, "unitScale": 1})",
        R"({"annots": [], "width": "1", "height": 1, "unitScale": 1})",
        R"({"annots": [5], "width": 1, "height": 1, "unitScale": 1})",
    };
    for (const char* json : refused) EXPECT_FALSE(decodeImportPageWin(page(json))) << json;
}

TEST(LayoutImportPages, WhatEachPageLeftOutComesTogetherNumberedByItsPage) {
    const auto page = [](const std::string& json) { return *parseJSON(json).ifObject(); };
    std::vector<OrvPDFPageResult> pages;
    for (const char* json : {
             R"({"annots": [], "width": 1, "height": 1, "unitScale": 1,
                 "leftOut": [{"kind": "undecodedImage", "detail": "JBIG2Decode", "count": 2}]})",
             R"({"annots": [], "width": 1, "height": 1, "unitScale": 1})",
             R"({"annots": [], "width": 1, "height": 1, "unitScale": 1,
                 "leftOut": [{"kind": "undecodedImage", "detail": "JBIG2Decode"},
                             {"kind": "unsupportedContent", "detail": "SmartArt", "page": 7}]})",
         }) {
        std::optional<OrvPDFPageResult> decoded = decodeImportPageWin(page(json));
        ASSERT_TRUE(decoded) << json;
        pages.push_back(std::move(*decoded));
    }
    // leftOut is optional: a page without it still decodes and reports no omissions.
    EXPECT_TRUE(pages[1].omissions.empty());
    const ImportReport all = importPagesReportWin(pages);
    ASSERT_EQ(all.entries().size(), 3u);
    // The page number is the position in the list plus one, so the third page's entry gets 3
    // although the second page has none. An entry without a count stands for one.
    EXPECT_EQ(all.entries()[0], (ImportOmission{1, ImportOmissionKind::undecodedImage, "JBIG2Decode", 2}));
    EXPECT_EQ(all.entries()[1], (ImportOmission{3, ImportOmissionKind::undecodedImage, "JBIG2Decode", 1}));
    // A slide that names its own number keeps it.
    EXPECT_EQ(all.entries()[2], (ImportOmission{7, ImportOmissionKind::unsupportedContent, "SmartArt", 1}));
}

TEST_F(LayoutImportTest, IllustratorFilesByTheirHead) {
    // The name ends in .ai but the bytes are a PDF, so the import has to go by the content and
    // place all three pages.
    const std::string pdfCompatible = file("pdf.ai", threePages());
    const std::string out = capture([&] { importIllustratorFileWin(pdfCompatible); });
    EXPECT_EQ(layoutCount(), 3u);
    EXPECT_NE(out.find("annots from pdf.ai."), std::string::npos) << out;

    // An old PostScript file, a file of neither kind and a missing file each get their own
    // message. The three layouts from the first import must stay as they are throughout.
    const struct {
        std::string path;
        const char* status;
    } refused[] = {
        {file("old.ai", "%!PS-Adobe-3.0\n%%Creator: Adobe Illustrator\n"),
         "このIllustratorファイルは古い形式(PostScript)のため取り込めません。Illustratorで「PDF互換ファイルを作成」を有効にして保存し直してください。"},
        {file("notes.ai", "just some text\n"), "このIllustratorファイルの形式を判別できませんでした。"},
        {(dir.path() / "missing.ai").string(), "ファイルを読み込めませんでした"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path);
        importIllustratorFileWin(c.path);
        EXPECT_EQ(gStatusText.get(), AppLocalization::lookup(c.status));
        EXPECT_EQ(layoutCount(), 3u);
    }
}

TEST_F(LayoutImportTest, AFileThatCannotBeReadIsToldAsSuch) {
    importPDFFileWin((dir.path() / "missing.pdf").string());
    EXPECT_EQ(gStatusText.get(), AppLocalization::lookup("ファイルを読み込めませんでした"));
    // A PowerPoint file that cannot be opened and one that opens but is no package are told apart
    // by their messages.
    importPPTXIntoLayoutWin((dir.path() / "missing.pptx").string());
    EXPECT_EQ(gStatusText.get(), AppLocalization::lookup("PPTX を読めません"));
    importPPTXIntoLayoutWin(file("not.pptx", "plain text, no package"));
    EXPECT_EQ(gStatusText.get(), AppLocalization::lookup("PPTX を読めません(ZIP破損またはOOXML形式ではありません)"));
    EXPECT_EQ(layoutCount(), 1u);
    EXPECT_FALSE(doc->canUndo());
    EXPECT_FALSE(gWsDirty.get());
}

// The media hook writes into the temporary folder named by TMPDIR.
class PPTXMediaTest : public ::testing::Test {
protected:
    testsupport::ScratchDir tmp{"pptxmedia"};
    std::string savedTmp;
    void SetUp() override {
        ASSERT_TRUE(tmp.ok());
        // Stays empty when TMPDIR was not set, and TearDown then unsets the variable instead of
        // restoring it.
        if (const char* t = std::getenv("TMPDIR")) savedTmp = t;
        ::setenv("TMPDIR", (tmp.path() / "t").c_str(), 1);
        fs::create_directories(tmp.path() / "t");
    }
    void TearDown() override {
        if (savedTmp.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", savedTmp.c_str(), 1);
    }
    // Counts from the scratch root rather than from the "t" folder below it, so a file written one
    // level too high is found as well.
    size_t filesLeft() const {
        size_t n = 0;
        for (auto it = fs::recursive_directory_iterator(tmp.path()); it != fs::recursive_directory_iterator(); ++it)
            if (it->is_regular_file()) ++n;
        return n;
    }
};

TEST_F(PPTXMediaTest, PicturesDecodeThroughATemporaryFileThatIsGoneAfterwards) {
    const std::string png = pngOf(3, 2, std::nullopt);
    // The extension is only a hint: missing, in capitals or containing path parts, it must neither
    // stop the decoding nor leave a file behind.
    for (const char* ext : {"png", "", "../../escape", "PNG"}) {
        SCOPED_TRACE(ext);
        const std::optional<RgbaImageData> image = pptxMediaDecodeWin(spanOf(png), ext);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 3);
        EXPECT_EQ(image->height, 2);
        EXPECT_EQ(image->pixels.size(), 24u);
        // The value pngOf wrote. The alpha is 200 too, so a colour multiplied by its alpha would
        // come out lower, at about 157.
        EXPECT_EQ(image->pixels[0], 200);
        EXPECT_EQ(filesLeft(), 0u);
    }
    // A failed decode has to remove its temporary file just as a successful one does.
    EXPECT_FALSE(pptxMediaDecodeWin(spanOf("not a picture"), "emf"));
    EXPECT_EQ(filesLeft(), 0u);
}

TEST_F(LayoutImportTest, SVGObjectsArePlacedAtThePointShrunkToFitAndGrouped) {
    struct Case {
        const char* what;
        std::vector<Annotation> objects;
        double w;
        double h;
    };
    // The large pair spans 500 to 1340 by 500 to 1100, which is 840 × 600, and is halved to 420 ×
    // 300. The small pair spans 120 × 70 and keeps its size, so objects are shrunk to the limit
    // but not enlarged to it.
    const Case cases[] = {
        {"large", {rect(500, 500, 400, 300), rect(900, 800, 440, 300)}, 420, 420 * 600.0 / 840.0},
        {"small", {rect(30, 40, 100, 50), rect(130, 90, 20, 20)}, 120, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        doc = shell_test::openPage({}, {});
        const std::string out = capture([&] { placeSVGAnnotationsWin(c.objects, 200, 150); });
        EXPECT_NE(out.find("SVG: imported 2 annots."), std::string::npos) << out;
        const auto& placed = doc->activePage().annotsList();
        ASSERT_EQ(placed.size(), 2u);
        const std::vector<Annotation> list(placed.begin(), placed.end());
        const auto bounds = ImportPlacement::boundsOfAnnotations(list);
        ASSERT_TRUE(bounds);
        // The top left corner of the pair's common bounds goes to the given point, not the corner
        // of each object.
        EXPECT_NEAR(bounds->left, 200, 1e-6);
        EXPECT_NEAR(bounds->top, 150, 1e-6);
        EXPECT_NEAR(bounds->right - bounds->left, c.w, 1e-6);
        EXPECT_NEAR(bounds->bottom - bounds->top, c.h, 1e-6);
        ASSERT_TRUE(list[0].groupId);
        EXPECT_EQ(list[0].groupId, list[1].groupId);
        // Objects from an SVG are grouped but left unselected, unlike a placed image, which
        // becomes the selection.
        EXPECT_TRUE(doc->activePage().selSetList().empty());
        EXPECT_TRUE(gWsDirty.get());
        ASSERT_TRUE(doc->undo());
        EXPECT_TRUE(doc->activePage().annotsList().empty());
        gWsDirty = false;
    }
}

TEST_F(LayoutImportTest, AnSVGDocumentBringsItsShapesToThePoint) {
    doc = shell_test::openPage({}, {});
    const std::string out = capture([] {
        importSVGIntoLayoutWin("<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100'>"
                               "<rect x='10' y='20' width='60' height='40' fill='#ff0000'/>"
                               "<circle cx='150' cy='50' r='20' fill='blue'/></svg>",
                               300, 400);
    });
    EXPECT_NE(out.find("SVG: imported 2 annots."), std::string::npos) << out;
    const auto& placed = doc->activePage().annotsList();
    ASSERT_EQ(placed.size(), 2u);
    const std::vector<Annotation> list(placed.begin(), placed.end());
    const auto bounds = ImportPlacement::boundsOfAnnotations(list);
    ASSERT_TRUE(bounds);
    // The shapes together start at (10, 20) inside the SVG, and that corner lands on the point.
    // The empty margin of the 200 × 100 drawing is not carried over.
    EXPECT_NEAR(bounds->left, 300, 1e-6);
    EXPECT_NEAR(bounds->top, 400, 1e-6);
    EXPECT_TRUE(doc->canUndo());
}

TEST_F(LayoutImportTest, AnSVGWithoutUsableElementsIsTold) {
    importSVGIntoLayoutWin("<svg xmlns='http://www.w3.org/2000/svg'/>", 10, 10);
    // With nothing to place, the import must also leave no undo step behind, or the user could
    // undo a change that was not made.
    EXPECT_EQ(gStatusText.get(), AppLocalization::lookup("SVGから取り込めるベクトル要素が見つかりませんでした"));
    EXPECT_TRUE(doc->activePage().annotsList().empty());
    EXPECT_FALSE(doc->canUndo());
}

TEST_F(LayoutImportTest, ImagesArePlacedAtTheirPhysicalSizeWhenTheyHaveOne) {
    struct Case {
        const char* what;
        int64_t w;
        int64_t h;
        std::optional<double> dpi;
        double placedW;
        double placedH;
    };
    // The size is pixels × 96 / dpi: 600 pixels at 300 dpi are 2 inches, so 192. At 96 dpi the
    // same picture would be 600 wide and is shrunk to 420 × 210, as is one without a resolution.
    // 200 pixels at 96 dpi fit and stay 200.
    const Case cases[] = {
        {"300 dpi", 600, 300, 300, 192, 96},
        {"96 dpi", 600, 300, 96, 420, 210},
        {"no resolution", 600, 300, std::nullopt, 420, 210},
        {"small at 96 dpi", 200, 100, 96, 200, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        doc = shell_test::openPage({}, {});
        const std::string path = file("img.png", pngOf(c.w, c.h, c.dpi));
        const std::string out = capture([&] { importImageIntoLayoutWin(path, 30, 40); });
        // rfind with position 0 matches only at the start, so the message must open the output.
        EXPECT_EQ(out.rfind("Image: imported ", 0), 0u) << out;
        const auto& placed = doc->activePage().annotsList();
        ASSERT_EQ(placed.size(), 1u);
        const Annotation& a = placed[0];
        EXPECT_EQ(a.type, "image");
        EXPECT_EQ(a.x, 30);
        EXPECT_EQ(a.y, 40);
        EXPECT_EQ(a.w, c.placedW);
        EXPECT_EQ(a.h, c.placedH);
        // Only the placed size is scaled; the pixel sizes stay those of the file, for the shown
        // picture and for the original alike.
        EXPECT_EQ(a.imgPxW, c.w);
        EXPECT_EQ(a.imgPxH, c.h);
        EXPECT_EQ(a.originalPxW, c.w);
        EXPECT_EQ(a.originalPxH, c.h);
        ASSERT_TRUE(a.dataUrl);
        EXPECT_EQ(a.dataUrl, a.originalDataUrl);
        const auto pixels = testsupport::pixelsOfDataURL(std::string_view(*a.dataUrl));
        ASSERT_TRUE(pixels);
        EXPECT_EQ(pixels->width, c.w);
        EXPECT_EQ(doc->activePage().selSetList(), (std::vector<std::string>{*a.id}));
        ASSERT_TRUE(doc->undo());
        EXPECT_TRUE(doc->activePage().annotsList().empty());
        EXPECT_FALSE(doc->canUndo());
    }
}

TEST_F(LayoutImportTest, AnImageThatDoesNotDecodeIsTold) {
    // A file that is no picture and a file that does not exist give the same message, and neither
    // leaves an object or an undo step.
    for (const std::string& path : {file("bad.png", "not a png"), (dir.path() / "gone.png").string()}) {
        importImageIntoLayoutWin(path, 0, 0);
        EXPECT_EQ(gStatusText.get(), AppLocalization::lookup("画像を読み込めませんでした"));
        EXPECT_TRUE(doc->activePage().annotsList().empty());
        EXPECT_FALSE(doc->canUndo());
    }
}

}  // namespace
