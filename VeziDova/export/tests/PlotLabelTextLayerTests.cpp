// ctest-labels: window-trust
// A plot's labels in an exported PDF: the white ring of copies each unboxed
// label stands on draws as before, pixel for pixel, but stays out of the
// text layer, so that search, copy and text extraction give each label once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VeziDova/export/PDFPackageBuilder.h"
#include "VeziDova/export/VectorPlotContent.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/plot/PlotLabels.h"
#include "base/FileIO.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace {

size_t count(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++n;
    return n;
}

std::vector<PlotLabels::Label> plotLabels() {
    PlotLabels::Label x{"xlab", "SSC", 60, 150, 0, 11, "#111111", false, false};
    PlotLabels::Label y{"ylab", "FSC-A", 10, 120, -90, 11, "#111111", false, false};
    PlotLabels::Label gate{"gname_g1", "Lymphocytes", 70, 60, 0, 9, "#cc0000", true, false};
    PlotLabels::Label stat{"gstat_g1", "42.5%", 70, 90, 0, 9, "#111111", false, true};  // on its own box
    return PlotLabels::withHaloRings(std::vector<PlotLabels::Label>{x, y, gate, stat});
}

// One page: lines the labels cross, where the ring shows, then the labels.
std::vector<uint8_t> pageWith(const std::vector<PlotLabels::Label>& labels) {
    PDFPackageBuilder::Host host;
    host.drawContent = [&](VectorDrawSink& sink, const Layout&, const PDFPageGeometry&) {
        for (const double y : {640.0, 695.0, 730.0}) {
            sink.moveTo(0, y);
            sink.lineTo(300, y);
            sink.strokePath(0, 0, 0, 1, 2);
        }
        sink.moveTo(30, 600);
        sink.lineTo(30, 780);
        sink.strokePath(0, 0, 0, 1, 2);
        PlotItem item;
        item.x = 20;
        item.y = 20;
        const FlowWorkspace workspace;
        const FileWs fileWs;
        const VectorPageRenderer::PlotContent content{sink, 792, item, {}, workspace, fileWs, {}, false};
        VectorPageRenderer::drawPlotLabels(content, 0, 0, labels, {});
    };
    Layout page;
    page.paper = "612x792";
    return PDFPackageBuilder::writeDocument({page}, host).value_or(std::vector<uint8_t>{});
}

TEST(PlotLabelTextLayer, TheHaloRingDrawsAsBeforeButEachLabelReadsOnce) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE_PROGRAM("pdftoppm");
    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::vector<PlotLabels::Label> labels = plotLabels();
    ASSERT_EQ(labels.size(), 3u * 8 + 4) << "a ring for each unboxed label";
    // The same drawing with the copies taken for labels of their own: what
    // the page looked like, and read like, before.
    std::vector<PlotLabels::Label> unmarked = labels;
    for (PlotLabels::Label& label : unmarked) label.halo = false;

    const std::vector<uint8_t> marked = pageWith(labels);
    const std::vector<uint8_t> plain = pageWith(unmarked);
    ASSERT_FALSE(marked.empty());
    const std::string markedPath = dir.write("marked.pdf", marked).string();
    const std::string plainPath = dir.write("plain.pdf", plain).string();

    const auto textOf = [](const std::string& path) {
        const auto run = testsupport::runShell("pdftotext -enc UTF-8 " + testsupport::shellQuoted(path) + " -");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return run.output;
    };
    const std::string text = textOf(markedPath);
    for (const char* word : {"SSC", "FSC-A", "Lymphocytes", "42.5%"}) EXPECT_EQ(count(text, word), 1u) << word << "\n" << text;
    // Unmarked, the copies read as text: the reader merges some of the
    // overlapping ones, never all.
    EXPECT_GT(count(textOf(plainPath), "SSC"), 1u) << "the fixture draws the ring as text";

    // Rendered, the two pages are the same pixels.
    const auto render = [&](const std::string& path, const std::string& out) {
        const auto run = testsupport::runShell("pdftoppm -r 200 -singlefile " + testsupport::shellQuoted(path) + " " +
                                               testsupport::shellQuoted((dir / out).string()));
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return base::readFile(dir / (out + ".ppm")).value_or("");
    };
    const std::string markedPixels = render(markedPath, "marked");
    const std::string plainPixels = render(plainPath, "plain");
    ASSERT_GT(markedPixels.size(), 1000u);
    EXPECT_TRUE(markedPixels == plainPixels) << "the ring looks different";
    // And the ring is there: without it the lines run through the text.
    std::vector<PlotLabels::Label> bare;
    for (const PlotLabels::Label& label : labels)
        if (!label.halo) bare.push_back(label);
    const std::string barePath = dir.write("bare.pdf", pageWith(bare)).string();
    EXPECT_FALSE(render(barePath, "bare") == markedPixels);
}

}  // namespace
