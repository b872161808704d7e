// ctest-labels: pdfimport
// The import front end on small built files: pages converted in order at any
// worker count and across windows of pages, quarter-turned and cropped pages, the PDF found inside a file
// (newest revision first, a bounded number of tries), Illustrator heads and
// the reasons a file does not open.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <map>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/ImportedGeometry.h"
#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/model/JSONIO.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "base/Dispatch.h"
#include "base/FileIO.h"
#include "testsupport/StrictTests.h"
#include "testsupport/PDFFixtureBuilder.h"

using testsupport::PDFFixtureBuilder;

namespace {

// One page per entry: its dictionary entries and its content stream.
struct TestPage {
    std::string entries;
    std::string content;
};

void writePages(PDFFixtureBuilder& b, const std::vector<TestPage>& pages) {
    std::vector<std::string> entries;
    const int64_t firstContent = int64_t(pages.size()) + 3;
    for (size_t k = 0; k < pages.size(); ++k)
        entries.push_back(pages[k].entries + " /Contents " + std::to_string(firstContent + int64_t(k)) + " 0 R");
    for (const auto& [n, body] : testsupport::minimalPageTree(entries)) b.object(b.next(), body);
    for (const TestPage& page : pages) b.stream(b.next(), "", page.content);
    b.trailerEntries("/Root 1 0 R");
}

std::string pdfOf(const std::vector<TestPage>& pages) {
    PDFFixtureBuilder b;
    writePages(b, pages);
    b.finishRevision(PDFFixtureBuilder::Xref::table);
    return b.bytes();
}

PDFBytes bytesOf(const std::string& s) { return PDFBytes::copyOf(s); }

// A filled rectangle in page space.
std::string box(double x, double y, double w, double h, const char* rgb = "0 0 1") {
    return std::string(rgb) + " rg " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
           std::to_string(h) + " re f\n";
}

std::vector<CGRect> boundsOf(const OrvPDFPageResult& page) {
    std::vector<CGRect> out;
    for (const Annotation& a : page.annots)
        if (const auto r = importedShapeBounds(*a.encode().ifObject())) out.push_back(*r);
    return out;
}

std::string encoded(const std::vector<OrvPDFPageResult>& pages) {
    JSONValue::Array list;
    for (const OrvPDFPageResult& p : pages) {
        JSONValue::Array annots;
        for (const Annotation& a : p.annots) annots.push_back(a.encode());
        list.emplace_back(JSONValue::Array{JSONValue(p.width), JSONValue(p.height), JSONValue(p.unitScale),
                                           JSONValue(std::move(annots))});
    }
    return writeJSON(JSONValue(std::move(list)));
}

const char* kLetter = "/MediaBox [0 0 612 792]";

TEST(OrvPDFImport, EveryPageInOrderWithItsSize) {
    const std::string file = pdfOf({{kLetter, box(10, 700, 50, 40)},
                                    {"/MediaBox [0 0 300 200]", box(10, 10, 20, 20) + box(100, 100, 30, 30, "1 0 0")},
                                    {"/MediaBox [0 0 400 500]", ""}});
    const std::vector<OrvPDFPageResult> pages = OrvPDFImport::importAllPages(bytesOf(file));
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].width, 612);
    EXPECT_EQ(pages[0].height, 792);
    EXPECT_EQ(pages[0].unitScale, 4.0 / 3.0);
    EXPECT_EQ(boundsOf(pages[0]), (std::vector<CGRect>{CGRect(10, 52, 50, 40)}));
    EXPECT_EQ(pages[1].width, 300);
    EXPECT_EQ(pages[1].annots.size(), 2u);
    EXPECT_TRUE(pages[1].embeddedFonts.empty());
    EXPECT_EQ(pages[2].height, 500);
    EXPECT_TRUE(pages[2].annots.empty());
    EXPECT_EQ(OrvPDFImport::pageCount(bytesOf(file)), 3u);
    EXPECT_EQ(OrvPDFDocument::pageCount(bytesOf(file)), 3u);
}

TEST(OrvPDFImport, SameResultAtAnyWorkerCount) {
    std::vector<TestPage> pages;
    for (int k = 0; k < 12; ++k) {
        std::string content;
        for (int j = 0; j <= k; ++j) content += box(10 + 20 * j, 10 + 7 * k, 15, 15, j % 2 ? "1 0 0" : "0 0.5 0");
        pages.push_back({"/MediaBox [0 0 " + std::to_string(300 + k) + " 400]", content});
    }
    const std::string file = pdfOf(pages);
    base::setWorkerCountForTesting(1);
    const std::string one = encoded(OrvPDFImport::importAllPages(bytesOf(file)));
    base::setWorkerCountForTesting(8);
    const std::string eight = encoded(OrvPDFImport::importAllPages(bytesOf(file)));
    base::setWorkerCountForTesting(0);
    EXPECT_EQ(one, eight);
    EXPECT_NE(one.find("[311,400,"), std::string::npos);
}

// A long document is converted a window of pages at a time; the pages still
// come in page order, each once, as importAllPages gives them.
TEST(OrvPDFImport, PagesComeInOrderAcrossWindows) {
    std::vector<TestPage> pages;
    for (int k = 0; k < 41; ++k) pages.push_back({"/MediaBox [0 0 " + std::to_string(200 + k) + " 300]", box(k, k, 5, 5)});
    const std::string file = pdfOf(pages);
    const std::shared_ptr<OrvPDFDocument> document = OrvPDFDocument::create(bytesOf(file));
    ASSERT_TRUE(document);
    for (size_t workers : {1, 8}) {
        base::setWorkerCountForTesting(workers);
        std::vector<size_t> indices;
        std::vector<OrvPDFPageResult> taken;
        OrvPDFImport::forEachImportedPage(*document, {}, [&](size_t index, OrvPDFPageResult page) {
            indices.push_back(index);
            taken.push_back(std::move(page));
        });
        ASSERT_EQ(indices.size(), 41u) << workers;
        for (size_t k = 0; k < indices.size(); ++k) EXPECT_EQ(indices[k], k) << workers;
        EXPECT_EQ(taken[40].width, 240) << workers;
        EXPECT_EQ(encoded(taken), encoded(OrvPDFImport::importAllPages(bytesOf(file)))) << workers;
    }
    base::setWorkerCountForTesting(0);
}

// The content is laid out on the displayed page, 780 wide under a quarter
// turn of a 612 by 780 crop box; an object at x 700 lies on that page.
TEST(OrvPDFImport, QuarterTurnedCroppedPageIsAsWideAsItsBoxIsHigh) {
    struct Case {
        const char* rotate;
        std::string content;
        double x;  // where the object lies on the displayed page
    };
    const std::vector<Case> cases = {
        {"90", box(100, 700, 10, 8), 700},
        {"270", box(100, 50, 10, 8), 780 - 58},
        {"-90", box(100, 50, 10, 8), 780 - 58},
    };
    for (const Case& c : cases) {
        const std::string file =
            pdfOf({{std::string("/MediaBox [0 0 612 792] /CropBox [0 0 612 780] /Rotate ") + c.rotate, c.content}});
        const std::vector<OrvPDFPageResult> pages = OrvPDFImport::importAllPages(bytesOf(file));
        ASSERT_EQ(pages.size(), 1u) << c.rotate;
        EXPECT_EQ(pages[0].width, 780) << c.rotate;
        EXPECT_EQ(pages[0].height, 612) << c.rotate;
        const std::vector<CGRect> bounds = boundsOf(pages[0]);
        ASSERT_EQ(bounds.size(), 1u) << c.rotate;
        EXPECT_NEAR(bounds[0].minX(), c.x, 1e-9) << c.rotate;
    }
    // Upright, the same crop box cuts the object away.
    const std::string upright = pdfOf({{"/MediaBox [0 0 792 792] /CropBox [0 0 612 780]", box(700, 100, 10, 8)}});
    const std::vector<OrvPDFPageResult> pages = OrvPDFImport::importAllPages(bytesOf(upright));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].width, 612);
    EXPECT_TRUE(pages[0].annots.empty());
}

// A MediaBox given top corner first ([0 1191 842 0], A3) is the page that
// poppler draws, 842 by 1191 with the box 151 points from its top; before,
// the page kept a negative height.
TEST(OrvPDFImport, ReversedMediaBoxIsThePageItSpans) {
    const std::string file = pdfOf({{"/MediaBox [0 1191 842 0]", box(100, 1000, 50, 40)}});
    const std::vector<OrvPDFPageResult> pages = OrvPDFImport::importAllPages(bytesOf(file));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].width, 842);
    EXPECT_EQ(pages[0].height, 1191);
    EXPECT_EQ(boundsOf(pages[0]), (std::vector<CGRect>{CGRect(100, 151, 50, 40)}));
}

TEST(OrvPDFDocument, ConvertPageChecksTheIndexAndPassesTheDropPoint) {
    const auto document = OrvPDFDocument::create(bytesOf(pdfOf({{kLetter, box(10, 10, 5, 5)}})));
    ASSERT_TRUE(document);
    EXPECT_FALSE(document->convertPage(-1, 0, 0, {}));
    EXPECT_FALSE(document->convertPage(1, 0, 0, {}));
    const auto page = document->convertPage(0, 5, 7, {});
    ASSERT_TRUE(page);
    EXPECT_EQ(importDictNumber(page->entries, "dropX"), 5);
    EXPECT_EQ(importDictNumber(page->entries, "dropY"), 7);
    EXPECT_EQ(page->entries.find("annots")->ifArray()->size(), 1u);
}

// The document's limits bound the picture the recogniser reads.
TEST(OrvPDFDocument, RecognitionPictureFollowsTheDocumentsLimits) {
    const std::string file = pdfOf({{kLetter, box(10, 10, 50, 50, "0 0 0")}});
    PDFLimits lowered;
    lowered.maxRecognitionPixels = 10'000;
    for (const PDFLimits& limits : {PDFLimits{}, lowered}) {
        const auto document = OrvPDFDocument::create(bytesOf(file), limits);
        ASSERT_TRUE(document);
        std::vector<int64_t> sizes;
        const PDFTextRecogniser recognise = [&](const std::vector<uint8_t>&, int64_t w, int64_t h) {
            sizes.push_back(w * h);
            return std::vector<PDFRecognisedLine>{};
        };
        ASSERT_TRUE(document->convertPage(0, 0, 0, recognise));
        ASSERT_EQ(sizes.size(), 1u);
        if (limits.maxRecognitionPixels == lowered.maxRecognitionPixels) {
            EXPECT_LE(sizes[0], 10'000);
            EXPECT_GT(sizes[0], 9'000);
        } else {
            EXPECT_EQ(sizes[0], 612 * 4 * 792 * 4);
        }
    }
}

TEST(OrvPDFImport, PageResultReadsItsDictionaryWithDefaults) {
    OrvPDFPageDictionary bare;
    bare.entries.set("annots", JSONValue(JSONValue::Array{parseJSON(R"({"type":"rect","x":1,"y":2,"w":3,"h":4})")}));
    const auto result = OrvPDFImport::pageResult(bare);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->width, 0);
    EXPECT_EQ(result->height, 0);
    EXPECT_EQ(result->unitScale, 4.0 / 3.0);
    EXPECT_EQ(result->annots.size(), 1u);

    for (const char* annots : {R"(null)", R"({"type":"rect"})", R"([{"type":"rect"}, 3])"}) {
        OrvPDFPageDictionary page;
        page.entries.set("annots", parseJSON(annots));
        EXPECT_FALSE(OrvPDFImport::pageResult(page)) << annots;
    }
    EXPECT_FALSE(OrvPDFImport::pageResult({}));
}

TEST(OrvPDFImport, IllustratorFileKindLooksAtTheHeadOnly) {
    struct Case {
        const char* name;
        std::string bytes;
        OrvPDFImport::AIFileKind kind;
    };
    using K = OrvPDFImport::AIFileKind;
    const std::vector<Case> cases = {
        {"PDF at the start", "%PDF-1.5\n...", K::pdfCompatible},
        {"PostScript with PDF later", "%!PS-Adobe-3.0\n" + std::string(5000, 'x') + "%PDF-1.5", K::legacyPostScript},
        {"PDF ending at byte 4096", std::string(4092, ' ') + "%PDF", K::pdfCompatible},
        {"PDF one byte later", std::string(4093, ' ') + "%PDF", K::unknown},
        {"both in the head", "%!PS\n%PDF-1.4", K::pdfCompatible},
        {"neither", "GIF89a", K::unknown},
        {"empty", "", K::unknown},
    };
    for (const Case& c : cases) EXPECT_EQ(OrvPDFImport::classifyAIFile(c.bytes), c.kind) << c.name;
}

TEST(OrvPDFImport, ExtractFindsThePDFInsideOtherBytes) {
    const std::string pdf = pdfOf({{kLetter, box(10, 10, 5, 5)}});
    const std::string wrapped = "%!PS-Adobe junk before\n" + pdf + "\nbinary tail without an end";
    const auto found = OrvPDFImport::embeddedPDFData(bytesOf(wrapped));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->view(), pdf.substr(0, pdf.rfind("%%EOF") + 5));
    EXPECT_EQ(OrvPDFImport::importAllPages(*found).size(), 1u);

    // Without any "%PDF" a file that opens anyway is taken whole.
    PDFFixtureBuilder headless("");
    writePages(headless, {{kLetter, ""}});
    headless.finishRevision(PDFFixtureBuilder::Xref::table);
    const auto whole = OrvPDFImport::extractPDFData(bytesOf(headless.bytes()));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), headless.bytes().size());
    EXPECT_FALSE(OrvPDFImport::extractPDFData(bytesOf("no pdf here")));
    EXPECT_EQ(OrvPDFDocument::openImported(bytesOf(wrapped))->doc().data().view(), found->view());
    EXPECT_EQ(OrvPDFDocument::openImported(bytesOf(headless.bytes()))->doc().data().size(), whole->size());
    EXPECT_FALSE(OrvPDFDocument::openImported(bytesOf("no pdf here")));
}

// Every revision of an incrementally updated file ends in its own "%%EOF";
// the one saved last is the file the user sees.
TEST(OrvPDFImport, ExtractTakesTheNewestRevision) {
    PDFFixtureBuilder b;
    writePages(b, {{kLetter, box(10, 10, 5, 5)}});
    b.finishRevision(PDFFixtureBuilder::Xref::table);
    b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 4 0 R >>");
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(PDFFixtureBuilder::Xref::table);
    const std::string file = "leading bytes\n" + b.bytes();

    std::vector<size_t> tried;
    OrvPDFImport::extractPDFData(bytesOf(file), [&](const PDFBytes& slice) {
        tried.push_back(slice.size());
        return false;
    });
    ASSERT_GE(tried.size(), 2u);
    // To the end of the last "%%EOF", without the line break after it.
    EXPECT_EQ(tried[0], b.bytes().size() - 1);
    EXPECT_GT(tried[0], tried[1]);

    const auto found = OrvPDFImport::extractPDFData(bytesOf(file));
    ASSERT_TRUE(found);
    const std::vector<OrvPDFPageResult> pages = OrvPDFImport::importAllPages(*found);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].width, 300);

    // Opened for the import, the file is the same newest revision.
    const std::shared_ptr<OrvPDFDocument> opened = OrvPDFDocument::openImported(bytesOf(file));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->doc().data().view(), found->view());
    EXPECT_EQ(opened->doc().pageBox(opened->pages().at(0)).width, 300);
}

TEST(OrvPDFImport, ExtractOpensABoundedNumberOfSlices) {
    std::string file = "%PDF-1.7\n";
    for (int k = 0; k < 10'000; ++k) file += "%%EOF\n";
    file += "%PDF-1.7\n%%EOF\n";
    int opens = 0;
    const auto found = OrvPDFImport::extractPDFData(bytesOf(file), [&](const PDFBytes&) {
        ++opens;
        return false;
    });
    EXPECT_FALSE(found);
    // The candidates and the slice to the end of the file.
    EXPECT_LE(opens, OrvPDFImport::kMaxPDFCandidates + 1);
    EXPECT_FALSE(OrvPDFImport::extractPDFData(bytesOf(file)));
}

// A page dictionary damaged so that a value runs into the next key
// ("/Rotate 1.Resources", a slash turned into a point) is still the page:
// the number is kept, the words after it are passed over, and the page keeps
// its box and contents as the other readers keep them.
TEST(OrvPDFImport, PageWhoseValueRunsIntoTheNextKeyIsStillRead) {
    const std::vector<std::string> damaged = {
        "/MediaBox [0 0 612 792] /Rotate 1.Resources 40 0 R",
        "/MediaBox [0 0 612 792] /Rotate 90x",
        "/MediaBox [0 0 612 792] /Rotate 0.Resources<< >>",
    };
    const std::vector<double> widths = {612, 792, 612};
    for (size_t k = 0; k < damaged.size(); ++k) {
        const std::string file = pdfOf({{damaged[k], box(100, 200, 50, 40)}});
        EXPECT_EQ(OrvPDFImport::openFailure(bytesOf(file)), std::nullopt) << damaged[k];
        const std::vector<OrvPDFPageResult> pages = OrvPDFImport::importAllPages(bytesOf(file));
        ASSERT_EQ(pages.size(), 1u) << damaged[k];
        EXPECT_EQ(pages[0].width, widths[k]) << damaged[k];
        EXPECT_EQ(boundsOf(pages[0]).size(), 1u) << damaged[k];
    }
}

// A page dictionary damaged as bit flips damage it: a key run into its value
// ("/Contentc$4 0 R"), a parenthesis where a key belongs that opens a string
// running on through the rest of the file, a dictionary never closed (">~"),
// a header whose space became a quote. The page is kept with what can be
// read of it, as poppler keeps it (for the header, poppler and MuPDF give a
// blank page), and its report names the damage and what the page lost with
// it. (A file cut off inside its page still does not open, as in the others.)
TEST(OrvPDFImport, ADamagedPageDictionaryKeepsWhatCanBeReadAndSaysWhatWasLost) {
    const std::string whole =
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 4 0 R\n"
        "/Group << /Type /Group /S /Transparency\n/I true /CS /DeviceRGB >>\n/Resources 5 0 R\n>>";
    const auto damaged = [&](std::vector<std::pair<std::string, std::string>> edits) {
        std::string body = whole;
        for (const auto& [from, to] : edits) body.replace(body.find(from), from.size(), to);
        return body;
    };
    const std::string glued = damaged({{"/Contents 4", "/Contentc$4"}});
    const std::string paren = damaged({{"\n/I true", "\n( /I true"}});
    const std::string unclosed = damaged({{"\n>>", "\n>~"}});
    const std::string all = damaged({{"/Contents 4", "/Contentc$4"}, {"\n/I true", "\n( /I true"}, {"\n>>", "\n>~"}});
    struct Case {
        const char* name;
        std::string page;
        std::string header;  // what the page's "3 0 obj" header is damaged into
        size_t objects;      // the box and the word, when contents and resources are kept
        std::vector<std::string> lost;
    };
    const std::string dict = "damaged page dictionary (";
    const std::string noContents = "page contents (damaged page dictionary)";
    const std::vector<Case> cases = {
        {"whole", whole, "", 2, {}},
        {"key run into its value", glued, "", 0, {dict + "tokens where a key belongs)", noContents}},
        {"string where a key belongs", paren, "", 2, {dict + "a string opened where a key belongs)"}},
        {"never closed", unclosed, "", 2, {dict + "tokens where a key belongs, not closed)"}},
        {"all three", all, "", 0,
         {dict + "tokens where a key belongs, a string opened where a key belongs, not closed)", noContents}},
        {"header damaged", whole, "3\"0 obj", 2, {dict + "object header damaged)"}},
    };
    for (const Case& c : cases) {
        PDFFixtureBuilder b;
        b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.stream(4, "", box(100, 200, 50, 40) + "0 g BT /F1 24 Tf 72 300 Td (Hello) Tj ET\n");
        b.object(5, "<< /Font << /F1 6 0 R >> >>");
        b.object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        b.object(3, c.page);
        b.trailerEntries("/Root 1 0 R");
        b.finishRevision(PDFFixtureBuilder::Xref::table);
        std::string file = b.bytes();
        if (!c.header.empty()) file.replace(file.find("3 0 obj"), c.header.size(), c.header);
        EXPECT_EQ(OrvPDFImport::openFailure(bytesOf(file)), std::nullopt) << c.name;
        const std::vector<OrvPDFPageResult> pages = OrvPDFImport::importAllPages(bytesOf(file));
        ASSERT_EQ(pages.size(), 1u) << c.name;
        EXPECT_EQ(pages[0].width, 300) << c.name;
        EXPECT_EQ(pages[0].height, 400) << c.name;
        EXPECT_EQ(pages[0].annots.size(), c.objects) << c.name;
        std::vector<std::string> lost;
        for (const ImportOmission& e : pages[0].omissions.entries())
            if (e.kind == ImportOmissionKind::droppedObject) lost.push_back(e.detail);
        EXPECT_EQ(lost, c.lost) << c.name;
    }
}

std::vector<std::string> droppedDetails(const OrvPDFPageResult& page) {
    std::vector<std::string> details;
    for (const ImportOmission& e : page.omissions.entries())
        if (e.kind == ImportOmissionKind::droppedObject) details.push_back(e.detail);
    return details;
}

// A page of the tree that cannot be read (its object missing or damaged, an
// object of another kind in its place, a page the tree counts but does not
// hold) is an empty page, as poppler and MuPDF give it: of the box it
// inherits, else of the size the document's other pages have, with a report
// line saying why. The pages around it keep their places and contents.
TEST(OrvPDFImport, APageThatCannotBeReadIsAnEmptyPageThatSaysWhy) {
    struct Case {
        const char* name;
        std::string kids;
        std::optional<std::string> second;  // object 4, none when missing
        std::string treeEntries;
        size_t lost;  // the page that cannot be read
        std::string why;
        double width, height;
    };
    const std::string kids = "/Kids [3 0 R 4 0 R 5 0 R] /Count 3";
    const std::vector<Case> cases = {
        {"missing", kids, std::nullopt, "", 1, "page (object 4 missing)", 400, 500},
        {"damaged", kids, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /A x1 >>", "", 1,
         "page (object 4 damaged)", 400, 500},
        {"a font", kids, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", "", 1,
         "page (object 4 is no page (Font))", 400, 500},
        {"a string", kids, "(page 2)", "", 1, "page (object 4 is a string)", 400, 500},
        {"counted beyond", "/Kids [3 0 R 5 0 R] /Count 3", std::nullopt, "", 2, "page (the page tree counts 3 pages)",
         400, 500},
        {"inherited box", kids, std::nullopt, "/MediaBox [0 0 300 200]", 1, "page (object 4 missing)", 300, 200},
    };
    for (const Case& c : cases) {
        PDFFixtureBuilder b;
        b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.object(2, "<< /Type /Pages " + c.kids + " " + c.treeEntries + " >>");
        b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] /Contents 6 0 R >>");
        if (c.second) b.object(4, *c.second);
        b.object(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] /Contents 7 0 R >>");
        b.stream(6, "", box(10, 10, 50, 40));
        b.stream(7, "", box(100, 100, 50, 40, "1 0 0"));
        b.trailerEntries("/Root 1 0 R");
        b.finishRevision(PDFFixtureBuilder::Xref::table);
        EXPECT_EQ(OrvPDFImport::openFailure(bytesOf(b.bytes())), std::nullopt) << c.name;
        const std::vector<OrvPDFPageResult> pages = OrvPDFImport::importAllPages(bytesOf(b.bytes()));
        ASSERT_EQ(pages.size(), 3u) << c.name;
        for (size_t k = 0; k < pages.size(); ++k) {
            if (k == c.lost) {
                EXPECT_TRUE(pages[k].annots.empty()) << c.name;
                EXPECT_EQ(pages[k].width, c.width) << c.name;
                EXPECT_EQ(pages[k].height, c.height) << c.name;
                EXPECT_EQ(droppedDetails(pages[k]), std::vector<std::string>{c.why}) << c.name;
            } else {
                EXPECT_EQ(pages[k].annots.size(), 1u) << c.name << " page " << k + 1;
                EXPECT_EQ(pages[k].width, 400) << c.name << " page " << k + 1;
                EXPECT_TRUE(pages[k].omissions.empty()) << c.name << " page " << k + 1;
            }
        }
        // Converted on its own, the page is the same.
        const std::shared_ptr<OrvPDFDocument> alone = OrvPDFDocument::create(bytesOf(b.bytes()));
        ASSERT_TRUE(alone) << c.name;
        const std::optional<OrvPDFPageResult> one = OrvPDFImport::convertPageTask(*alone, c.lost, {});
        ASSERT_TRUE(one) << c.name;
        EXPECT_EQ(one->width, c.width) << c.name;
        EXPECT_EQ(droppedDetails(*one), std::vector<std::string>{c.why}) << c.name;
    }
}

// Damage to what a page uses, beyond its own dictionary and resources (the
// font its text is in, that font's ToUnicode map, an image it draws, an
// annotation, its content stream), is named in the page's report with the
// object and what became of it: an object that does not read, a dictionary
// read in part, a stream whose keyword damage took, contents the file no
// longer holds (a file cut short before them).
TEST(OrvPDFImport, DamageToWhatAPageUsesIsNamedInItsReport) {
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def\n"
        "1 begincodespacerange <00> <FF> endcodespacerange\n"
        "1 beginbfrange <20> <7E> <0020> endbfrange\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
    struct Case {
        const char* name;
        int object;        // the object damaged
        std::string edit;  // entries added to its dictionary, "stream" for its keyword damaged, "missing" for none
        std::vector<std::string> lost;
    };
    const std::string bad = " /A x1";  // a value that loses the whole dictionary
    const std::vector<Case> cases = {
        {"whole", 0, "", {}},
        {"font unreadable", 6, bad, {"damaged font F1 (object 6 unreadable)"}},
        {"font read in part", 6, " junk", {"damaged font F1 (object 6: tokens where a key belongs)"}},
        {"ToUnicode no stream", 9, "stream", {"damaged font F1 (ToUnicode object 9 is no stream)"}},
        {"image unreadable", 7, bad, {"damaged XObject Im1 (object 7 unreadable)"}},
        {"image no stream", 7, "stream", {"damaged XObject Im1 (object 7 is no stream)"}},
        {"annotation unreadable", 8, bad, {"damaged annotation (object 8 unreadable)"}},
        {"contents unreadable", 4, bad, {"page contents (object 4 unreadable)"}},
        {"contents no stream", 4, "stream", {"page contents (object 4 is no stream)"}},
        {"contents missing", 4, "missing", {"page contents (object 4 missing)"}},
        {"graphics state unreadable", 11, bad, {"damaged ExtGState GS1 (object 11 unreadable)"}},
        {"pattern unreadable", 12, bad, {"damaged pattern P1 (object 12 unreadable)"}},
        {"shading read in part", 13, " junk", {"damaged shading Sh1 (object 13: tokens where a key belongs)"}},
        {"colour space unreadable", 15, bad, {"damaged colour space CS0 (object 15 unreadable)"}},
        {"form resources unreadable", 17, bad, {"damaged form resources (object 17 unreadable)"}},
        {"form resources read in part",
         17,
         " junk",
         {"damaged form resources (object 17: tokens where a key belongs)"}},
    };
    for (const Case& c : cases) {
        const auto with = [&](int n, const std::string& entries) {
            return c.object == n && c.edit != "stream" ? entries + c.edit : entries;
        };
        PDFFixtureBuilder b;
        b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.object(3,
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] /Contents 4 0 R /Resources 5 0 R "
                 "/Annots [8 0 R] >>");
        if (c.edit != "missing")
            b.stream(4, with(4, ""),
                     box(100, 200, 50, 40) +
                         "0 g BT /F1 24 Tf 72 300 Td (Hello) Tj ET q 20 0 0 20 300 300 cm /Im1 Do Q\n" +
                         "q /GS1 gs /CS0 cs 0.5 sc 10 400 30 30 re f /Pattern cs /P1 scn 50 400 30 30 re f\n" +
                         "90 400 30 30 re W n /Sh1 sh Q q 1 0 0 1 200 50 cm /Fm1 Do Q\n");
        b.object(5,
                 "<< /Font << /F1 6 0 R >> /XObject << /Im1 7 0 R /Fm1 16 0 R >> /ExtGState << /GS1 11 0 R >> "
                 "/Pattern << /P1 12 0 R >> /Shading << /Sh1 13 0 R >> /ColorSpace << /CS0 15 0 R >> >>");
        b.object(6, "<< /Type /Font" + with(6, "") + " /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 9 0 R >>");
        b.stream(
            7, with(7, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8"),
            "\x80");
        b.object(8, "<< /Type /Annot /Subtype /Square /Rect [10 10 60 60] /AP << /N 10 0 R >>" + with(8, "") + " >>");
        b.stream(9, "", cmap);
        b.stream(10, "/Type /XObject /Subtype /Form /BBox [0 0 50 50]", "1 0 0 rg 0 0 50 50 re f\n");
        b.object(11, "<< /Type /ExtGState /ca 0.5" + with(11, "") + " >>");
        b.object(12, "<< /Type /Pattern /PatternType 2 /Shading 13 0 R" + with(12, "") + " >>");
        b.object(13,
                 "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function 14 0 R" + with(13, "") + " >>");
        b.object(14, "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>");
        b.object(15, "[/CalGray << /WhitePoint [0.9505 1 1.089]" + with(15, "") + " >>]");
        b.stream(16, "/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Resources 17 0 R",
                 "/GS2 gs 0 1 0 rg 0 0 40 40 re f\n");
        b.object(17, "<< /ExtGState << /GS2 << /ca 0.5 >> >>" + with(17, "") + " >>");
        b.trailerEntries("/Root 1 0 R");
        b.finishRevision(PDFFixtureBuilder::Xref::table);
        std::string file = b.bytes();
        if (c.edit == "stream") {
            const size_t at = file.find("stream", file.find("\n" + std::to_string(c.object) + " 0 obj"));
            ASSERT_NE(at, std::string::npos) << c.name;
            file[at] = 'r';
        }
        const std::vector<OrvPDFPageResult> pages = OrvPDFImport::importAllPages(bytesOf(file));
        ASSERT_EQ(pages.size(), 1u) << c.name;
        EXPECT_EQ(droppedDetails(pages[0]), c.lost) << c.name;
    }
}

// An object stream that no longer inflates loses every object it holds,
// not the file: what stands outside it is read, and each page says what it
// lost with the stream. A page tree whose root was in the stream gives the
// pages by their own headers, in file order, as poppler's rebuild finds
// them, and the pages packed into another object stream, which reads,
// where that stream stands (before, those were not found and the file had
// no page); a page of the tree lost with it keeps its place, empty.
TEST(OrvPDFImport, AnObjectStreamThatDoesNotInflateLosesOnlyWhatItHolds) {
    struct Case {
        const char* name;
        std::vector<int64_t> packed;  // objects written into the object stream
        std::vector<size_t> drawn;    // boxes drawn on each page
        std::vector<std::vector<std::string>> lost;
        std::vector<int64_t> readable = {};  // objects packed into a second stream, which reads
    };
    // Objects: 1 catalog, 2 page tree, 3 and 4 pages, 5 and 6 their
    // contents, 7 the second page's resources, 8 its font; 9 the object
    // stream.
    const std::vector<Case> cases = {
        {"nothing packed", {}, {1, 1}, {{}, {}}},
        {"packed, stream whole", {2, 7, 8}, {1, 1}, {{}, {}}},
        {"page tree",
         {2},
         {1, 1},
         {{"page tree (object 2 lost with object stream 9)"}, {"page tree (object 2 lost with object stream 9)"}}},
        {"catalog and page tree",
         {1, 2},
         {1, 1},
         {{"page tree (catalog object 1 lost with object stream 9)"},
          {"page tree (catalog object 1 lost with object stream 9)"}}},
        {"resources", {7, 8}, {1, 1}, {{}, {"damaged page resources (object 7 lost with object stream 9)"}}},
        {"font", {8}, {1, 1}, {{}, {"damaged font F1 (object 8 lost with object stream 9)"}}},
        {"a page", {4}, {1, 0}, {{}, {"page (object 4 lost with object stream 9)"}}},
        {"page tree, its pages in a stream that reads",
         {2},
         {1, 1},
         {{"page tree (object 2 lost with object stream 9)"}, {"page tree (object 2 lost with object stream 9)"}},
         {3, 4}},
    };
    for (const Case& c : cases) {
        const std::map<int64_t, std::string> bodies = {
            {1, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 400 500] >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] /Contents 5 0 R >>"},
            {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 6 0 R /Resources 7 0 R >>"},
            {7, "<< /Font << /F1 8 0 R >> >>"},
            {8, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        };
        std::string stmHeader, stmBodies;
        for (const int64_t n : c.packed) {
            stmHeader += std::to_string(n) + " " + std::to_string(stmBodies.size()) + " ";
            stmBodies += bodies.at(n) + "\n";
        }
        PDFFixtureBuilder b;
        for (int64_t n = 1; n <= 9; ++n) {
            if (n == 5) {
                b.stream(5, "", box(10, 10, 50, 40));
            } else if (n == 6) {
                b.stream(6, "", box(100, 100, 50, 40, "1 0 0") + "BT /F1 12 Tf 20 20 Td (Hi) Tj ET\n");
            } else if (n == 9) {
                if (c.packed.empty()) continue;
                b.stream(9,
                         "/Type /ObjStm /N " + std::to_string(c.packed.size()) + " /First " +
                             std::to_string(stmHeader.size()) + " /Filter /FlateDecode",
                         testsupport::zlibCompress(stmHeader + stmBodies));
                for (size_t k = 0; k < c.packed.size(); ++k) b.listInObjectStream(c.packed[k], 9, int64_t(k));
            } else if (std::find(c.readable.begin(), c.readable.end(), n) != c.readable.end()) {
                b.member(n, bodies.at(n));
            } else if (std::find(c.packed.begin(), c.packed.end(), n) == c.packed.end()) {
                b.object(n, bodies.at(n));
            }
        }
        b.trailerEntries("/Root 1 0 R");
        b.finishRevision(PDFFixtureBuilder::Xref::stream);
        const std::string whole = b.bytes();
        std::string file = whole;
        if (!c.packed.empty() && std::string(c.name) != "packed, stream whole") {
            // The first byte after the zlib header becomes a block of the
            // reserved type: the stream's data no longer inflates.
            const size_t at = file.find("stream", file.find("/Type /ObjStm"));
            ASSERT_NE(at, std::string::npos) << c.name;
            const size_t data = file.find('\n', at) + 1;
            file[data + 2] = char(0xFF);
        }
        EXPECT_EQ(OrvPDFImport::openFailure(bytesOf(file)), std::nullopt) << c.name;
        const std::vector<OrvPDFPageResult> pages = OrvPDFImport::importAllPages(bytesOf(file));
        ASSERT_EQ(pages.size(), 2u) << c.name;
        for (size_t k = 0; k < pages.size(); ++k) {
            size_t boxes = 0;
            for (const Annotation& a : pages[k].annots)
                if (a.type != "text") ++boxes;
            EXPECT_EQ(boxes, c.drawn[k]) << c.name << " page " << k + 1;
            EXPECT_EQ(droppedDetails(pages[k]), c.lost[k]) << c.name << " page " << k + 1;
        }
        EXPECT_EQ(pages[0].width, 400) << c.name;
        // A page lost with the stream has the box it inherits.
        EXPECT_EQ(pages[1].width, c.drawn[1] ? 300 : 400) << c.name;
        // A page converted on its own is the same.
        const std::shared_ptr<OrvPDFDocument> alone = OrvPDFDocument::create(bytesOf(file));
        ASSERT_TRUE(alone) << c.name;
        EXPECT_EQ(alone->pageCount(), 2u) << c.name;
        const std::optional<OrvPDFPageResult> second = OrvPDFImport::convertPageTask(*alone, 1, {});
        ASSERT_TRUE(second) << c.name;
        EXPECT_EQ(droppedDetails(*second), c.lost[1]) << c.name;
    }
}

// A file cut short loses the cross-reference stream at its end, which alone
// listed the objects packed into object streams: the rebuild takes them
// from each stream's own list, so the catalog, the page tree and the pages
// packed there still read, as MuPDF's repair finds them.
TEST(OrvPDFImport, AFileCutShortReadsTheObjectsItsObjectStreamsHold) {
    PDFFixtureBuilder b;
    b.member(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.member(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 400 500] >>");
    b.member(3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>");
    b.member(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 6 0 R >>");
    b.stream(5, "", box(10, 10, 50, 40));
    b.stream(6, "", box(100, 100, 50, 40, "1 0 0"));
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(PDFFixtureBuilder::Xref::stream);
    const std::string whole = b.bytes();
    // Cut just before the cross-reference stream's header.
    const size_t xref = b.lastXrefOffset();
    ASSERT_LT(xref, whole.size());
    for (const std::string& file : {whole, whole.substr(0, xref)}) {
        const bool cut = file.size() < whole.size();
        EXPECT_EQ(OrvPDFImport::openFailure(bytesOf(file)), std::nullopt) << cut;
        const std::vector<OrvPDFPageResult> pages = OrvPDFImport::importAllPages(bytesOf(file));
        ASSERT_EQ(pages.size(), 2u) << cut;
        EXPECT_EQ(pages[0].width, 400) << cut;
        EXPECT_EQ(pages[1].width, 300) << cut;
        for (const OrvPDFPageResult& page : pages) {
            EXPECT_EQ(page.annots.size(), 1u) << cut;
            EXPECT_TRUE(page.omissions.empty()) << cut;
        }
    }
}

TEST(OrvPDFImport, OpenFailureSaysWhy) {
    PDFFixtureBuilder encrypted;
    writePages(encrypted, {{kLetter, ""}});
    encrypted.object(encrypted.next(), "<< /Filter /Standard /V 2 >>");
    encrypted.trailerEntries("/Root 1 0 R /Encrypt 5 0 R");
    encrypted.finishRevision(PDFFixtureBuilder::Xref::table);
    PDFFixtureBuilder noPages;
    noPages.object(noPages.next(), "<< /Type /Catalog /Pages 2 0 R >>");
    noPages.object(noPages.next(), "<< /Type /Pages /Kids [] /Count 0 >>");
    noPages.trailerEntries("/Root 1 0 R");
    noPages.finishRevision(PDFFixtureBuilder::Xref::table);
    // A tree that counts two pages whose kids cannot be read (a damaged
    // copy) opens with two pages that say so, as poppler and MuPDF open it.
    PDFFixtureBuilder lostPages;
    lostPages.object(lostPages.next(), "<< /Type /Catalog /Pages 2 0 R >>");
    lostPages.object(lostPages.next(), "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    lostPages.object(lostPages.next(), "(not a page)");
    lostPages.trailerEntries("/Root 1 0 R");
    lostPages.finishRevision(PDFFixtureBuilder::Xref::table);
    // A file cut off inside its only page: neither poppler nor MuPDF opens
    // it, and no page is made up for it.
    std::string cutOff = pdfOf({{kLetter, box(10, 10, 5, 5)}});
    cutOff.resize(cutOff.find("\n3 0 obj") + 12);
    // A tree that counts more pages than the file holds objects, with none
    // to be found: nothing to open.
    PDFFixtureBuilder noTree;
    noTree.object(noTree.next(), "<< /Type /Catalog /Pages 2 0 R >>");
    noTree.object(noTree.next(), "<< /Type /Pages /Count 5 >>");
    noTree.trailerEntries("/Root 1 0 R");
    noTree.finishRevision(PDFFixtureBuilder::Xref::table);

    struct Case {
        const char* name;
        std::string bytes;
        std::optional<PDFOpenFailure> failure;
        int reason;
        size_t pages;
    };
    const std::vector<Case> cases = {
        {"encrypted", encrypted.bytes(), PDFOpenFailure::encrypted, 0, 0},
        {"noise", "%PDF-1.4\n\x01\x02 garbage", PDFOpenFailure::corrupt, 1, 0},
        {"empty", "", PDFOpenFailure::corrupt, 1, 0},
        {"no pages", noPages.bytes(), std::nullopt, 2, 0},
        {"pages counted but lost", lostPages.bytes(), std::nullopt, 2, 2},
        {"pages counted but not there", noTree.bytes(), PDFOpenFailure::corrupt, 1, 0},
        {"cut off inside its page", cutOff, PDFOpenFailure::corrupt, 1, 0},
        {"plain", pdfOf({{kLetter, ""}}), std::nullopt, 2, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OrvPDFImport::openFailure(bytesOf(c.bytes)), c.failure) << c.name;
        EXPECT_EQ(OrvPDFImport::openFailureReason(bytesOf(c.bytes)), c.reason) << c.name;
        EXPECT_EQ(OrvPDFImport::importAllPages(bytesOf(c.bytes)).size(), c.pages) << c.name;
    }
}

}  // namespace

// Pages drawing one compressed stream of many strokes: a file of a few
// kilobytes that makes objects without end. Each page makes at most its
// share of the document's object budget (the budget over the page count, up
// to 16), the pages together stay within it, and the page where the import
// stopped says so, naming the pages left out, at any worker count.
TEST(OrvPDFImport, TheDocumentObjectBudgetCutsPagesThatShareOneStream) {
    std::string strokes = "0 0 0 RG 0.5 w\n";
    for (int k = 0; k < 400; ++k)
        strokes += std::to_string(10 + (k * 37) % 500) + " " + std::to_string(10 + (k * 91) % 700) + " m " +
                   std::to_string(15 + (k * 37) % 500) + " " + std::to_string(13 + (k * 91) % 700) + " l S\n";
    struct Case {
        int pages;
        uint64_t budget;
        size_t handedOn;
        size_t objectsPerPage;  // on each page before the last handed on
        size_t lastPageObjects;
        std::string pageCut;  // the budget details of a page before the last
        std::string lastCut;  // and of the last
    };
    const Case cases[] = {
        {2, 1000, 2, 400, 400, "", ""},
        {2, 600, 2, 300, 300, "objects", "objects"},
        {20, 16 * 401, 17, 400, 16, "", "document objects|pages 18-20 not imported"},
        {20, 16 * 103 + 2, 17, 103, 2, "objects", "objects|document objects|pages 18-20 not imported"},
        {18, 16 * 401, 17, 400, 16, "", "document objects|page 18 not imported"},
    };
    for (const Case& c : cases) {
        PDFFixtureBuilder b;
        std::vector<std::string> entries;
        const int64_t content = c.pages + 3;
        for (int k = 0; k < c.pages; ++k)
            entries.push_back(std::string(kLetter) + " /Contents " + std::to_string(content) + " 0 R");
        for (const auto& [n, body] : testsupport::minimalPageTree(entries)) b.object(b.next(), body);
        b.stream(b.next(), "/Filter /FlateDecode", testsupport::zlibCompress(strokes));
        b.trailerEntries("/Root 1 0 R");
        b.finishRevision(PDFFixtureBuilder::Xref::table);
        const std::string file = b.bytes();
        ASSERT_LT(file.size(), 6000u);
        OrvPDFImport::setDocumentObjectBudgetForTesting(c.budget);
        for (size_t workers : {1, 8}) {
            base::setWorkerCountForTesting(workers);
            const std::vector<OrvPDFPageResult> pages = OrvPDFImport::importAllPages(bytesOf(file));
            const std::string name = std::to_string(c.pages) + " pages, budget " + std::to_string(c.budget) + ", " +
                                     std::to_string(workers) + " workers, page ";
            ASSERT_EQ(pages.size(), c.handedOn) << name;
            size_t total = 0;
            for (size_t k = 0; k < pages.size(); ++k) {
                const bool last = k + 1 == pages.size();
                total += pages[k].annots.size();
                EXPECT_EQ(pages[k].annots.size(), last ? c.lastPageObjects : c.objectsPerPage) << name << k + 1;
                std::string cut;
                for (const ImportOmission& e : pages[k].omissions.entries())
                    if (e.kind == ImportOmissionKind::objectBudget) cut += (cut.empty() ? "" : "|") + e.detail;
                EXPECT_EQ(cut, last ? c.lastCut : c.pageCut) << name << k + 1;
            }
            EXPECT_LE(total, c.budget) << name;
        }
    }
    base::setWorkerCountForTesting(0);
    OrvPDFImport::setDocumentObjectBudgetForTesting(std::nullopt);
}

namespace {

const std::filesystem::path kSansProgram = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const std::filesystem::path kSerifProgram = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

std::string twoByteCode(uint32_t code) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", code & 0xFFFF);
    return hex;
}

// A composite font as OCR programs write their text layer: Identity-H codes
// that are glyph ids of the embedded TrueType program, and a ToUnicode map
// that gives them their characters. Objects first..first+4.
void writeOCRFont(PDFFixtureBuilder& b, int64_t first, const std::string& name, const std::string& program) {
    const auto n = [&](int64_t k) { return std::to_string(first + k) + " 0 R"; };
    b.object(first, "<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts [" +
                        n(1) + "] /ToUnicode " + n(3) + " >>");
    b.object(first + 1, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
                            " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                            " /CIDToGIDMap /Identity /DW 500 /FontDescriptor " +
                            n(2) + " >>");
    b.object(first + 2, "<< /Type /FontDescriptor /FontName /" + name +
                            " /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 1000 /Descent 0"
                            " /CapHeight 1000 /StemV 80 /FontFile2 " +
                            n(4) + " >>");
    const auto glyphs = EmbeddedFontImport::unicodeGlyphs(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(program.data()), program.size()));
    std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n3 beginbfchar\n";
    for (const char32_t c : {U'S', U'c', U'n'})
        cmap += "<" + twoByteCode(glyphs ? glyphs->at(c) : 0) + "> <" + twoByteCode(c) + ">\n";
    cmap += "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
    b.stream(first + 3, "", cmap);
    b.stream(first + 4, "/Length1 " + std::to_string(program.size()), program);
}

// The word "Scan" in the font F1 or F2 of the page below, in render mode `mode`.
std::string ocrWord(const std::string& program, const char* font, int mode, double y) {
    const auto glyphs = EmbeddedFontImport::unicodeGlyphs(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(program.data()), program.size()));
    std::string codes;
    for (const char32_t c : {U'S', U'c', U'a', U'n'})
        codes += twoByteCode(glyphs && glyphs->count(c) ? glyphs->at(c) : 0);
    return "BT " + std::to_string(mode) + " Tr /" + font + " 24 Tf 1 0 0 1 72 " + std::to_string(y) + " Tm <" + codes +
           "> Tj ET\n";
}

// A one-page scan: a picture under /Im1 and two fonts, F1 and F2, in the
// resources, whatever the content shows of them.
std::string scanWithTwoFonts(const std::string& content, const std::string& sans, const std::string& serif) {
    PDFFixtureBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.object(3,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /XObject << "
             "/Im1 5 0 R >> /Font << /F1 6 0 R /F2 11 0 R >> >> >>");
    b.stream(4, "", content);
    b.stream(5, "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
             std::string("\xF0\x20\x80\xFF", 4));
    writeOCRFont(b, 6, "GlyphLessFont", sans);
    writeOCRFont(b, 11, "CaptionSerif", serif);
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(PDFFixtureBuilder::Xref::table);
    return b.bytes();
}

}  // namespace

// A scan with an OCR layer: the page's picture and its words in invisible
// text. The page hands on the embedded fonts its text objects are drawn in
// and no others, so the OCR layer's font (about a megabyte of glyph-less
// program in tesseract's) never travels in a workspace the page is placed in.
TEST(OrvPDFImport, OnlyFontsTheTextIsDrawnInGoWithThePage) {
    const auto sans = base::readFile(kSansProgram), serif = base::readFile(kSerifProgram);
    ORV_REQUIRE(sans && serif, kSansProgram.string() + " or " + kSerifProgram.string() +
                                   " is missing (tools/setup.sh installs fonts-liberation2)");
    struct Case {
        const char* what;
        std::string content;
        size_t fonts;  // embedded fonts the page hands on
        size_t texts;  // text objects
    };
    const std::string scan = "q 612 0 0 792 0 0 cm /Im1 Do Q\n";
    // One line of a word in each font: one text object, its second face named in its markup alone.
    std::string oneLine = ocrWord(*sans, "F1", 0, 700);
    const std::string serifWord = ocrWord(*serif, "F2", 0, 700);
    oneLine.replace(oneLine.find(" Tj ET"), std::string::npos, " Tj /F2 24 Tf" + serifWord.substr(serifWord.find(" <")));
    const std::vector<Case> cases{
        {"invisible OCR text", scan + ocrWord(*sans, "F1", 3, 700), 0, 0},
        {"invisible text that clips", scan + ocrWord(*sans, "F1", 7, 700), 0, 0},
        {"no text shown", scan, 0, 0},
        {"visible text", scan + ocrWord(*sans, "F1", 0, 700), 1, 1},
        {"an OCR layer under a visible caption", scan + ocrWord(*sans, "F1", 3, 700) + ocrWord(*serif, "F2", 0, 400),
         1, 1},
        {"both fonts drawn", ocrWord(*sans, "F1", 0, 700) + ocrWord(*serif, "F2", 2, 400), 2, 2},
        {"both fonts drawn in one line", oneLine, 2, 1},
    };
    for (const Case& c : cases) {
        const std::vector<OrvPDFPageResult> pages =
            OrvPDFImport::importAllPages(bytesOf(scanWithTwoFonts(c.content, *sans, *serif)));
        ASSERT_EQ(pages.size(), 1u) << c.what;
        const OrvPDFPageResult& page = pages[0];
        // Every font handed on is one a text object of the page is drawn in.
        std::set<std::string> drawnIn;
        size_t texts = 0;
        for (const Annotation& a : page.annots) {
            if (a.type != "text") continue;
            ++texts;
            EXPECT_NE(a.text.value_or("").find("Scan"), std::string::npos) << c.what;
            if (a.embeddedFontId) drawnIn.insert(*a.embeddedFontId);
            static constexpr std::string_view kFace = "data-face=\"";
            const std::string html = a.html.value_or("");
            for (size_t at = html.find(kFace); at != std::string::npos; at = html.find(kFace, at)) {
                at += kFace.size();
                drawnIn.insert(html.substr(at, html.find('"', at) - at));
            }
        }
        std::set<std::string> handedOn;
        for (const auto& [id, bytes] : page.embeddedFonts) handedOn.insert(id);
        EXPECT_EQ(handedOn.size(), c.fonts) << c.what;
        EXPECT_EQ(handedOn, drawnIn) << c.what;
        EXPECT_EQ(texts, c.texts) << c.what;
    }
}

// The words of an OCR layer make no text object (they are not drawn), so
// the page's report says that text was left out, with the strings shown so;
// visible text and invisible blanks say nothing.
TEST(OrvPDFImport, InvisibleTextIsNamedInThePagesReport) {
    const auto sans = base::readFile(kSansProgram), serif = base::readFile(kSerifProgram);
    ORV_REQUIRE(sans && serif, kSansProgram.string() + " or " + kSerifProgram.string() +
                                   " is missing (tools/setup.sh installs fonts-liberation2)");
    struct Case {
        const char* what;
        std::string content;
        int64_t named;  // strings the report names as invisible text
    };
    const std::string scan = "q 612 0 0 792 0 0 cm /Im1 Do Q\n";
    const std::vector<Case> cases{
        {"two invisible words", scan + ocrWord(*sans, "F1", 3, 700) + ocrWord(*sans, "F1", 3, 650), 2},
        {"invisible text that clips", scan + ocrWord(*sans, "F1", 7, 700), 1},
        {"visible text", scan + ocrWord(*sans, "F1", 0, 700) + ocrWord(*serif, "F2", 1, 600), 0},
        {"an invisible blank", scan + "BT 3 Tr /F1 24 Tf 72 700 Td <0003> Tj ET\n", 0},
    };
    for (const Case& c : cases) {
        const std::vector<OrvPDFPageResult> pages =
            OrvPDFImport::importAllPages(bytesOf(scanWithTwoFonts(c.content, *sans, *serif)));
        ASSERT_EQ(pages.size(), 1u) << c.what;
        int64_t named = 0;
        for (const ImportOmission& e : pages[0].omissions.entries())
            if (e.detail.find("invisible text") != std::string::npos) named += e.count;
        EXPECT_EQ(named, c.named) << c.what;
        // The picture is kept whatever the text does.
        EXPECT_EQ(std::count_if(pages[0].annots.begin(), pages[0].annots.end(),
                                [](const Annotation& a) { return a.type == "image"; }),
                  1)
            << c.what;
    }
}
