// ctest-labels: pdfimport
// A page imports the same whatever was imported before it in the process:
// the font measurements the import makes are shared by every page, so pages
// converted in reverse order must come out as they do in page order, and a
// page of a long document as it does alone, after the thousands of faces the
// pages before it brought.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "VeziDova/import/ImportReport.h"
#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "VeziDova/model/JSONIO.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/EmbeddedFontExtraction.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "base/FileIO.h"
#include "native/FontFaces.h"
#include "testsupport/StrictTests.h"

namespace fs = std::filesystem;

namespace {

// The value without the fresh ids every conversion gives its objects.
void dropIds(JSONValue& v) {
    if (JSONObject* o = v.ifObject()) {
        o->erase("id");
        for (auto& [key, child] : *o) dropIds(child);
    } else if (JSONValue::Array* a = v.ifArray()) {
        for (JSONValue& child : *a) dropIds(child);
    }
}

// Each page's objects as text, the pages converted in the given order by a
// fresh font resolver.
std::map<int64_t, std::string> convertInOrder(const OrvPDFDocument& doc, const std::vector<int64_t>& order) {
    AnnotFontResolver::resetForTesting();
    std::map<int64_t, std::string> out;
    for (const int64_t page : order) {
        const std::optional<OrvPDFPageDictionary> converted = doc.convertPage(page, 0, 0, {});
        if (!converted) {
            out[page] = "(no page)";
            continue;
        }
        JSONValue v{converted->entries};
        dropIds(v);
        out[page] = writeJSON(v);
    }
    return out;
}

struct OrderCase {
    const char* file;  // under the unpacked cache
    std::vector<int64_t> pages;  // from 0
};

class PDFImportOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(PDFImportOrder, PagesImportAlikeInEitherOrder) {
    const fs::path path = unpackedCache() / GetParam().file;
    ASSERT_TRUE(fs::exists(path)) << path << " is missing (tools/testdata-pdf.sh provides it)";
    const std::optional<std::string> bytes = base::readFile(path);
    ASSERT_TRUE(bytes);
    const std::shared_ptr<OrvPDFDocument> doc = OrvPDFDocument::openImported(PDFBytes::copyOf(*bytes));
    ASSERT_TRUE(doc);
    std::vector<int64_t> order = GetParam().pages;
    const std::map<int64_t, std::string> forward = convertInOrder(*doc, order);
    std::reverse(order.begin(), order.end());
    const std::map<int64_t, std::string> backward = convertInOrder(*doc, order);
    AnnotFontResolver::resetForTesting();
    for (const int64_t page : GetParam().pages) {
        SCOPED_TRACE("page " + std::to_string(page + 1));
        ASSERT_GT(forward.at(page).size(), 100u);
        EXPECT_TRUE(forward.at(page) == backward.at(page)) << "the page imports differently after the other pages";
    }
}

// Files whose pages measure text at sizes a hair apart (the three first
// imported differently in reverse order while the font measurements of one
// size answered for a size near it), and one in Japanese, whose faces lack
// characters that the system families then set.
INSTANTIATE_TEST_SUITE_P(
    Files, PDFImportOrder,
    ::testing::Values(OrderCase{"usr/share/doc/fonts-sil-scheherazade/documentation/Scheherazade-features.pdf", {0, 1, 2, 3, 4, 5}},
                      OrderCase{"usr/lib/R/site-library/tikzDevice/doc/tikzDevice.pdf", {0, 1, 2, 3, 4}},
                      OrderCase{"usr/share/R/doc/manual/R-intro.pdf", {0, 1, 2, 3, 4, 5}},
                      OrderCase{"usr/share/doc/debian-edu-doc-ja/debian-edu-bookworm-manual.pdf", {0, 1, 2, 3}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) {
        std::string name = fs::path(info.param.file).stem().string();
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// A manual of 2,415 pages set by pdfTeX, whose pages each bring faces of
// their own. Its pages 1,340 and 1,500 (a paragraph of a body face and
// headings of a bold one; the first came out otherwise in some imports of
// the whole document, the second in every one) after as many faces as a
// document of a few thousand pages brings: the same objects as the pages
// converted first in the process.
TEST(PDFImportOrder, PagesOfALongDocumentImportAsTheyDoAlone) {
    const fs::path path = unpackedCache() / "usr/share/R/doc/manual/refman.pdf";
    ASSERT_TRUE(fs::exists(path)) << path << " is missing (tools/testdata-pdf.sh provides it)";
    const fs::path serif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
    ORV_REQUIRE(fs::exists(serif), serif.string() + " is missing (tools/setup.sh installs fonts-liberation2)");
    const std::optional<std::string> bytes = base::readFile(path);
    const std::optional<std::string> serifBytes = base::readFile(serif);
    ASSERT_TRUE(bytes && serifBytes);
    const std::vector<int64_t> pages = {1339, 1499};
    const auto alone = [&] {
        const std::shared_ptr<OrvPDFDocument> doc = OrvPDFDocument::openImported(PDFBytes::copyOf(*bytes));
        return doc ? convertInOrder(*doc, pages) : std::map<int64_t, std::string>{};
    };
    const std::map<int64_t, std::string> first = alone();
    ASSERT_EQ(first.size(), pages.size());
    // A process that registered none of the document's faces yet.
    FontFaceStore::setSharedForTesting(nullptr);
    AnnotFontResolver::resetForTesting();

    // The faces of the pages before: Liberation Serif's "H" and "I", each at
    // an advance of its own.
    const auto program = EmbeddedFontImport::extractFont(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(serifBytes->data()), serifBytes->size()),
        std::nullopt, std::nullopt);
    ASSERT_TRUE(program);
    std::vector<EmbeddedFontImport::GlyphCut> cuts;
    for (int k = 0; k < 4000; ++k) cuts.push_back({{U'H', U'I'}, {{43, 1000.0 + k}}});
    for (const std::optional<EmbeddedFontImport::Extracted>& face :
         EmbeddedFontImport::withOnlyGlyphsOfEach(*program, cuts))
        if (face) AnnotFontResolver::shared()->registerEmbeddedFont(face->contentId, face->data);

    const std::map<int64_t, std::string> later = alone();
    FontFaceStore::setSharedForTesting(nullptr);
    AnnotFontResolver::resetForTesting();
    for (const int64_t page : pages) {
        SCOPED_TRACE("page " + std::to_string(page + 1));
        ASSERT_GT(first.at(page).size(), 1000u);
        EXPECT_TRUE(first.at(page) == later.at(page)) << "the page imports differently after the faces of other pages";
    }
}

// A face the font layer does not take (here a store that opens no face of
// the fonts it is given) leaves the page's text measured in a system face while the page
// draws it in its own: the page's report names it, once per face.
TEST(PDFImportOrder, AFaceTheFontLayerDoesNotTakeIsNamedInThePagesReport) {
    const fs::path path = unpackedCache() / "usr/share/R/doc/manual/refman.pdf";
    ASSERT_TRUE(fs::exists(path)) << path << " is missing (tools/testdata-pdf.sh provides it)";
    const std::optional<std::string> bytes = base::readFile(path);
    ASSERT_TRUE(bytes);
    const auto reportOf = [&](const char* what) {
        AnnotFontResolver::resetForTesting();
        const std::shared_ptr<OrvPDFDocument> doc = OrvPDFDocument::openImported(PDFBytes::copyOf(*bytes));
        if (!doc) ADD_FAILURE() << what << ": the document does not open";
        const std::optional<OrvPDFPageDictionary> page = doc ? doc->convertPage(1339, 0, 0, {}) : std::nullopt;
        if (!page) ADD_FAILURE() << what << ": page 1340 does not convert";
        int64_t named = -1;
        if (page) {
            named = 0;
            const ImportReport report = ImportReport::fromJSON(page->entries.find(kImportReportKey));
            for (const ImportOmission& e : report.entries())
                if (e.detail.find("embedded font") != std::string::npos) named += e.count;
        }
        return std::make_pair(named, page ? page->embeddedFonts.size() : size_t{0});
    };
    FontFaceStore::setSharedForTesting(nullptr);
    const auto [namedWhenTaken, faces] = reportOf("every face taken");
    EXPECT_EQ(namedWhenTaken, 0);
    ASSERT_GE(faces, 2u) << "the page brings faces of its own";

    FontFaceStore::Limits none;
    none.maxFacesPerFile = 0;
    FontFaceStore::setSharedForTesting(std::make_shared<FontFaceStore>(none));
    const auto [namedWhenRefused, facesWhenRefused] = reportOf("no face taken");
    FontFaceStore::setSharedForTesting(nullptr);
    AnnotFontResolver::resetForTesting();
    EXPECT_EQ(namedWhenRefused, int64_t(facesWhenRefused)) << "a face the font layer refused went without a word";
}

}  // namespace
