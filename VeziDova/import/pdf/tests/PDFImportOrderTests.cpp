// ctest-labels: pdfimport
// A page imports the same whatever was imported before it in the process:
// the font measurements the import makes are shared by every page, so pages
// converted in reverse order must come out as they do in page order.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "VeziDova/model/JSONIO.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "base/FileIO.h"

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

}  // namespace
