// ctest-labels: pdfimport
// Objects read when they are first asked for are the objects that reading
// everything up front gives, on the real files: every object of one document
// read in file order against another's read in reverse after its whole
// import; every object-stream member against this file's own reading of the
// whole stream in turn; every imported page of a document whose objects were
// all read before against one that read them as the pages needed them.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "VeziDova/model/JSONIO.h"
#include "base/Checked.h"
#include "base/FileIO.h"
#include "testsupport/StrictTests.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> filesWithManuals() {
    std::vector<fs::path> files = realFiles();
    const fs::path manuals = unpackedCache() / "usr/share/R/doc/manual";
    files.push_back(manuals / "fullrefman.pdf");
    files.push_back(manuals / "R-exts.pdf");
    return files;
}

std::vector<int64_t> objectNumbers(const PDFDocument2& doc) {
    std::vector<int64_t> numbers;
    for (const auto& [number, entry] : doc.xref()) numbers.push_back(number);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// The members of an object stream as reading the whole stream in turn gives
// them: the header's pairs the cross-reference data assigns to it, walked
// from the last, the first that parses for each number kept, until the
// stream's work budget is spent.
std::map<int64_t, PDFObj> membersInTurn(const PDFDocument2& doc, int64_t streamNumber) {
    std::map<int64_t, PDFObj> members;
    const PDFObj object = doc.object(streamNumber);
    const PDFStream* stream = object.asStream();
    if (!stream || !stream->dict.get("Type").isName("ObjStm")) return members;
    const std::optional<PDFBytes> decoded = doc.decodeStreamData(object);
    const std::optional<int64_t> count = doc.resolve(stream->dict.get("N")).asInteger();
    const std::optional<int64_t> first = doc.resolve(stream->dict.get("First")).asInteger();
    if (!decoded || !count || !first || *count < 0 || *first < 0 || uint64_t(*first) > decoded->size()) return members;
    std::vector<std::pair<int64_t, int64_t>> pairs;
    PDFLexer header(*decoded, 0);
    for (int64_t k = 0; k < *count; ++k) {
        const std::optional<int64_t> n = pdfDecimalInteger(header.readTokenBytes(), true);
        const std::optional<int64_t> rel = n ? pdfDecimalInteger(header.readTokenBytes(), true) : std::nullopt;
        if (!n || !rel) break;
        auto owner = doc.xref().find(*n);
        if (owner != doc.xref().end() && owner->second.kind == XrefEntry::Kind::inObjStm &&
            owner->second.stm == streamNumber)
            pairs.emplace_back(*n, *rel);
    }
    const PDFKeywordIndex endstreams(decoded->span(), "endstream");
    PDFParserOptions options;
    options.maxNesting = doc.limits().maxNesting;
    options.endstreams = &endstreams;
    const uint64_t budget = doc.limits().parseWorkFactor * decoded->size() + doc.limits().parseWorkAllowance;
    uint64_t work = 0;
    for (auto it = pairs.rbegin(); it != pairs.rend() && work <= budget; ++it) {
        if (members.count(it->first)) continue;
        const std::optional<uint64_t> at = base::checkedAdd(uint64_t(*first), uint64_t(it->second));
        if (it->second < 0 || !at || *at >= decoded->size()) continue;
        PDFLexer lex(*decoded, size_t(*at));
        PDFObjectParser parser(lex, {}, options);
        std::optional<PDFObj> value = parser.parseObject();
        work += parser.workSince(size_t(*at));
        if (value) members.emplace(it->first, std::move(*value));
    }
    return members;
}

// A page as text: its size, scale, objects and fonts.
std::string describe(const OrvPDFPageResult& page) {
    JSONValue::Array annots;
    for (const Annotation& a : page.annots) annots.push_back(a.encode());
    std::string out = std::to_string(page.width) + " " + std::to_string(page.height) + " " +
                      std::to_string(page.unitScale) + " " + writeJSON(JSONValue(std::move(annots)));
    for (const auto& [name, bytes] : page.embeddedFonts) out += " " + name + ":" + std::to_string(bytes.size());
    return out;
}

class PDFLazyLoading : public ::testing::TestWithParam<fs::path> {};

TEST_P(PDFLazyLoading, ObjectsAndPagesAreWhatReadingEverythingFirstGives) {
    const fs::path path = GetParam();
    ORV_REQUIRE(fs::exists(path), path.string() + " is missing (tools/setup.sh and tools/testdata-pdf.sh provide it)");
    const std::optional<std::string> bytes = base::readFile(path);
    ASSERT_TRUE(bytes);
    const PDFBytes file = PDFBytes::copyOf(*bytes);
    const std::shared_ptr<OrvPDFDocument> upFront = OrvPDFDocument::openImported(file);
    const std::shared_ptr<OrvPDFDocument> lazy = OrvPDFDocument::openImported(file);
    if (path.filename() == "Fpdf_SetProtection.pdf") {
        EXPECT_FALSE(upFront);
        return;
    }
    ASSERT_TRUE(upFront && lazy);

    // Every object and every stream's data read before any page.
    const std::vector<int64_t> numbers = objectNumbers(upFront->doc());
    std::vector<PDFObj> objects;
    std::vector<std::optional<PDFBytes>> data;
    for (int64_t n : numbers) {
        objects.push_back(upFront->doc().object(n));
        data.push_back(upFront->doc().decodeStreamData(objects.back()));
    }
    std::vector<std::string> pagesUpFront;
    OrvPDFImport::forEachImportedPage(*upFront, {}, [&](size_t, OrvPDFPageResult page) {
        pagesUpFront.push_back(describe(page));
    });

    // The other document reads only what its pages need, then the rest.
    std::vector<std::string> pagesLazy;
    OrvPDFImport::forEachImportedPage(*lazy, {}, [&](size_t, OrvPDFPageResult page) {
        pagesLazy.push_back(describe(page));
    });
    ASSERT_EQ(pagesLazy.size(), pagesUpFront.size());
    ASSERT_GT(pagesLazy.size(), 0u);
    for (size_t k = 0; k < pagesLazy.size(); ++k) ASSERT_EQ(pagesLazy[k], pagesUpFront[k]) << "page " << k + 1;

    ASSERT_EQ(objectNumbers(lazy->doc()), numbers);
    for (size_t k = numbers.size(); k-- > 0;) {
        const PDFObj object = lazy->doc().object(numbers[k]);
        ASSERT_TRUE(object == objects[k]) << "object " << numbers[k];
        ASSERT_EQ(lazy->doc().decodeStreamData(object), data[k]) << "object " << numbers[k];
    }

    std::set<int64_t> streams;
    for (const auto& [number, entry] : lazy->doc().xref())
        if (entry.kind == XrefEntry::Kind::inObjStm) streams.insert(entry.stm);
    size_t members = 0;
    for (int64_t stream : streams) {
        const std::map<int64_t, PDFObj> inTurn = membersInTurn(upFront->doc(), stream);
        for (const auto& [number, entry] : lazy->doc().xref()) {
            if (entry.kind != XrefEntry::Kind::inObjStm || entry.stm != stream) continue;
            auto member = inTurn.find(number);
            ASSERT_TRUE(lazy->doc().object(number) == (member == inTurn.end() ? PDFObj() : member->second))
                << "member " << number << " of " << stream;
            ++members;
        }
    }
    if (path.filename() == "fullrefman.pdf") {
        EXPECT_GT(members, 50'000u);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PDFLazyLoading, ::testing::ValuesIn(filesWithManuals()), realFileTestName);

}  // namespace
