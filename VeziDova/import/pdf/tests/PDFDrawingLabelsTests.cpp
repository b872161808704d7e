// ctest-labels: pdfimport text
// The node labels of a drawing a guide embeds (graph node numbers of 4.2 pt,
// each shown in its own text object after its node, many touching or
// overlapping a neighbour on a baseline a little above or below it): every
// label pdftotext -bbox reads on the page is drawn where it finds it. And
// a chart's tick labels around a circle, each turned its own way.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "base/FileIO.h"
#include "testsupport/PDFFixtureBuilder.h"
#include "testsupport/PNGFile.h"
#include "testsupport/ScratchDir.h"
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

// A chart's tick labels around a circle, as a drawing program sets them:
// each at a text matrix of its own on the circle, turned to point at its
// centre, each two degrees around from the one before. Seen along their own
// baselines, far from the page's corner, two such labels seemed to meet on
// one line, and the second was drawn along the first's baseline, tens of
// points from its place (poppler's ink and ours overlapped by 0.09). Each
// label is an object of its own, turned as the page turns it, and the ink
// is as close to poppler's as MuPDF's.
TEST(PDFDrawingLabels, TickLabelsAroundACircleKeepEachItsOwnTurn) {
    for (const char* tool : {"pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(tool);
    const double degree = std::numbers::pi / 180, size = 8, radius = 240, centre = 280;
    // Where the pairs start around the circle (degrees from the right,
    // counterclockwise); the second label of each is two degrees on.
    const double starts[] = {30, 39, 48.5, 56};
    std::string content = "BT /F1 1 Tf\n";
    std::vector<double> turns;
    for (const double start : starts)
        for (int k = 0; k < 2; ++k) {
            const double at = (start + 2 * k) * degree, turn = at + std::numbers::pi;
            char matrix[160];
            std::snprintf(matrix, sizeof matrix, "%.5f %.5f %.5f %.5f %.4f %.4f Tm", size * std::cos(turn),
                          size * std::sin(turn), -size * std::sin(turn), size * std::cos(turn),
                          centre + radius * std::cos(at), centre + radius * std::sin(at));
            content += std::string(matrix) + (k ? " (10%) Tj\n" : " (0%) Tj\n");
            // The import's turn: clockwise on the page, y growing downwards.
            turns.push_back(std::remainder(-(start + 2 * k + 180), 360));
        }
    content += "ET\n";
    testsupport::PDFFixtureBuilder b;
    writeOneFontPage(b, 1, 2, 3, 4, 5, "0 0 560 560");
    b.object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.stream(5, "", content);
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);

    auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(b.bytes()));
    ASSERT_TRUE(doc);
    const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
    ASSERT_TRUE(page);
    std::vector<std::pair<std::string, double>> labels;
    for (const Annotation& a : page->annots)
        if (a.type == "text" && a.text) labels.emplace_back(*a.text, a.rotation.value_or(0));
    EXPECT_EQ(labels.size(), turns.size());
    std::sort(labels.begin(), labels.end(), [](const auto& l, const auto& r) { return l.second < r.second; });
    std::sort(turns.begin(), turns.end());
    for (size_t k = 0; k < labels.size() && labels.size() == turns.size(); ++k) {
        EXPECT_NEAR(std::remainder(labels[k].second - turns[k], 360), 0, 0.01) << labels[k].first;
        EXPECT_TRUE(labels[k].first == "0%" || labels[k].first == "10%") << labels[k].first;
    }

    testsupport::ScratchDir dir("ticklabels");
    ASSERT_TRUE(dir.ok());
    const fs::path source = dir.write("ticks.pdf", b.bytes()), ours = dir.path() / "ours.pdf";
    std::string why;
    const auto judged = testsupport::inkOfOurExport(source, ours, dir.path(), &why);
    ASSERT_TRUE(judged) << why;
    const testsupport::InkBesideReaders& ink = *judged;
    EXPECT_GT(ink.inked, 100u);
    EXPECT_GT(ink.mupdf, 0.7);
    EXPECT_GE(ink.ours, ink.mupdf - 0.05) << "ours " << ink.ours << ", MuPDF " << ink.mupdf;
}

}  // namespace
