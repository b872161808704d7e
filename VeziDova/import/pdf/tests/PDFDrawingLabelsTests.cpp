// ctest-labels: pdfimport text
// The node labels of a drawing a guide embeds (graph node numbers of 4.2 pt,
// each shown in its own text object after its node, many touching or
// overlapping a neighbour on a baseline a little above or below it): every
// label pdftotext -bbox reads on the page is drawn where it finds it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "base/FileIO.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace {

namespace fs = std::filesystem;

struct Placed {
    std::string text;
    double x = 0;
    double y = 0;
    double w = 0;
};

bool isLabel(const std::string& s) {
    return s.size() == 6 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

TEST(PDFDrawingLabels, EveryNodeLabelIsDrawnWherePdftotextFindsIt) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    const fs::path path = unpackedCache() / "usr/share/doc/graphviz/pdf/neatoguide.pdf";
    ORV_REQUIRE(fs::exists(path), path.string() + " is missing (tools/testdata-pdf.sh gathers the corpus)");
    const testsupport::RunResult bbox = testsupport::run(
        *testsupport::findProgram("pdftotext"), {"-bbox", "-f", "5", "-l", "5", "-enc", "UTF-8", path.string(), "-"});
    ASSERT_EQ(bbox.exitCode, 0) << bbox.err;
    struct Word {
        std::string text;
        double xMin, yMin;
    };
    std::vector<Word> labels;
    const std::regex word(
        R"re(<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="[-\d.]+" yMax="[-\d.]+">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(bbox.out.begin(), bbox.out.end(), word); it != std::sregex_iterator(); ++it)
        if (isLabel((*it)[3].str())) labels.push_back({(*it)[3].str(), std::stod((*it)[1]), std::stod((*it)[2])});
    ASSERT_GT(labels.size(), 100u) << "pdftotext reads too few node labels on page 5";

    const std::optional<std::string> bytes = base::readFile(path);
    ASSERT_TRUE(bytes) << path.string() << " cannot be read";
    const std::shared_ptr<OrvPDFDocument> doc = OrvPDFDocument::create(PDFBytes::copyOf(*bytes));
    ASSERT_TRUE(doc);
    const std::optional<OrvPDFPageDictionary> page = doc->convertPage(4, 0, 0, {});
    ASSERT_TRUE(page);
    const JSONValue* annots = page->entries.find("annots");
    ASSERT_TRUE(annots && annots->ifArray());
    std::vector<Placed> placed;
    for (const JSONValue& a : *annots->ifArray()) {
        const JSONObject* o = a.ifObject();
        if (!o) continue;
        const JSONValue *type = o->find("type"), *text = o->find("text"), *x = o->find("x"), *y = o->find("y"),
                        *w = o->find("w");
        if (!type || !type->ifString() || *type->ifString() != "text" || !text || !text->ifString() || !x ||
            !x->ifNumber() || !y || !y->ifNumber() || !w || !w->ifNumber())
            continue;
        placed.push_back({*text->ifString(), *x->ifNumber(), *y->ifNumber(), *w->ifNumber()});
    }
    // Our top edge lies a fixed distance from pdftotext's for one face and
    // size: the labels are held to the one most of them have.
    std::vector<double> offsets;
    for (const Word& l : labels)
        for (const Placed& p : placed)
            if (p.text == l.text && std::abs(p.x - l.xMin) < 0.1) offsets.push_back(p.y - l.yMin);
    ASSERT_GT(offsets.size(), labels.size() / 2);
    std::nth_element(offsets.begin(), offsets.begin() + offsets.size() / 2, offsets.end());
    const double offset = offsets[offsets.size() / 2];
    for (const Word& l : labels) {
        SCOPED_TRACE(l.text);
        // Two labels that touch on one baseline are one object; the second
        // starts halfway along it.
        bool found = false;
        for (const Placed& p : placed) {
            const size_t at = p.text.find(l.text);
            if (at == std::string::npos || p.text.size() % 6 != 0 || at % 6 != 0) continue;
            const double x = p.x + p.w * double(at) / double(p.text.size());
            if (std::abs(x - l.xMin) <= 0.2 && std::abs(p.y - l.yMin - offset) <= 0.1) found = true;
        }
        EXPECT_TRUE(found) << "not drawn at x " << l.xMin << ", top " << l.yMin;
    }
}

}  // namespace
