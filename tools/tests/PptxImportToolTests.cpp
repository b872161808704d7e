// ctest-labels: pptx
// ctest-tools: pptximport
// The pptximport developer tool on a small package written here: one JSON
// line per slide with the objects in the workspace's keys, one slide on its
// own with --slide, and its exit statuses.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "VeziDova/export/ZipWriter.h"
#include "VeziDova/model/JSONIO.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"

namespace fs = std::filesystem;

namespace {

const fs::path kTool = testsupport::toolPath("pptximport");

std::string slide(const std::string& text, int x) {
    return "<p:sld xmlns:a=\"urn:a\" xmlns:p=\"urn:p\"><p:cSld><p:spTree><p:sp><p:spPr><a:xfrm><a:off x=\"" +
           std::to_string(x) +
           "\" y=\"0\"/><a:ext cx=\"127000\" cy=\"254000\"/></a:xfrm><a:prstGeom prst=\"ellipse\"/><a:solidFill>"
           "<a:srgbClr val=\"00ff00\"/></a:solidFill></p:spPr><p:txBody><a:bodyPr/><a:p><a:r><a:t>" +
           text + "</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
}

class PptxImportTool : public testsupport::ToolTestFixture {
protected:
    void SetUp() override { prepare(kTool); }

    fs::path writeDeck() {
        ZipWriter zip;
        auto add = [&](const std::string& name, const std::string& text) {
            zip.addFile(name, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        };
        add("ppt/slides/slide1.xml", slide("first", 1270000));
        add("ppt/slides/slide2.xml", slide("second", 0));
        const std::vector<uint8_t> bytes = zip.finish();
        const fs::path file = dir / "deck.pptx";
        write(file, std::string(bytes.begin(), bytes.end()));
        return file;
    }
};

TEST_F(PptxImportTool, PrintsEverySlideAsOneJSONLine) {
    const auto r = testsupport::run(kTool, {writeDeck().string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<JSONValue> lines;
    size_t start = 0;
    for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(parseJSON(std::string_view(r.out).substr(start, end - start)));
    ASSERT_EQ(lines.size(), 2u);
    const JSONObject& first = *lines[0].ifObject();
    EXPECT_EQ(*first.find("slide")->ifNumber(), 1);
    EXPECT_EQ(*first.find("width")->ifNumber(), 720);
    const JSONValue::Array& annots = *first.find("annots")->ifArray();
    ASSERT_EQ(annots.size(), 2u);
    EXPECT_EQ(*annots[0].ifObject()->find("type")->ifString(), "ellipse");
    EXPECT_EQ(*annots[0].ifObject()->find("x")->ifNumber(), 100);
    EXPECT_EQ(*annots[0].ifObject()->find("fillColor")->ifString(), "#00FF00");
    EXPECT_EQ(*annots[1].ifObject()->find("text")->ifString(), "first");
}

TEST_F(PptxImportTool, OneSlideAndTheExitStatuses) {
    const fs::path deck = writeDeck();
    const auto second = testsupport::run(kTool, {deck.string(), "--slide", "2"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_NE(second.out.find("\"second\""), std::string::npos);
    EXPECT_EQ(second.out.find("\"first\""), std::string::npos);
    EXPECT_EQ(testsupport::run(kTool, {deck.string(), "--slide", "3"}).exitCode, 1);
    EXPECT_EQ(testsupport::run(kTool, {deck.string(), "--slide", "0"}).exitCode, 2);
    EXPECT_EQ(testsupport::run(kTool, {}).exitCode, 2);
    write(dir / "text.pptx", "no package");
    EXPECT_EQ(testsupport::run(kTool, {(dir / "text.pptx").string()}).exitCode, 1);
    EXPECT_EQ(testsupport::run(kTool, {(dir / "missing.pptx").string()}).exitCode, 1);
}

}  // namespace
