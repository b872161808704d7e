// ctest-labels: pptx
// PowerPoint presentations through the shell's import: one layout per slide,
// each layout's paper turned to the slide, the objects scaled to design
// pixels, and the status line telling what was placed, or that a package
// holds no slide. The presentations are read in place from the cache
// tools/testdata-pptx.sh unpacks them into.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "OrvantaWinApp/export/LayoutExportPptx.h"
#include "OrvantaWinApp/import/LayoutImport.h"
#include "OrvantaWinApp/import/tests/ImportTestSupport.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/codecs/ZipWriter.h"
#include "base/AppLocalization.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/TestdataCache.h"

namespace fs = std::filesystem;

namespace {

fs::path pptxCache() { return testsupport::testdataCache("ORV_PPTX_TESTDATA_CACHE", "pptx-testdata"); }

// Relative on purpose: the `/` operator of a path drops everything on its left when the right side
// is absolute, so a leading slash here would lose the cache folder.
const fs::path kOfficer = "usr/lib/R/site-library/officer";

// The tests of this fixture declare no `doc` of their own: it comes from the base, and they check
// the import by what has become of it.
class PPTXShellImportTest : public shell_test::ImportCanvasTest {
protected:
    PPTXShellImportTest() : ImportCanvasTest(u"PPTXImportCanvas") {}
};

TEST_F(PPTXShellImportTest, EverySlideBecomesALayoutOfTheSlidesSize) {
    const fs::path file = pptxCache() / kOfficer / "doc_examples/example.pptx";
    ORV_REQUIRE(fs::exists(file), file.string() + " is missing (run tools/testdata-pptx.sh)");
    // Capture has to start before the import, whose summary line goes to standard output, and it
    // ends before the first ASSERT, so that a failing one cannot leave the output captured.
    testing::internal::CaptureStdout();
    importPPTXIntoLayoutWin(file.string());
    const std::string out = testing::internal::GetCapturedStdout();
    // An ASSERT, since the checks below index layouts 0 to 2.
    ASSERT_EQ(doc->layouts().size(), 3u);
    // The expected text goes through the same localization as the status line, so the check
    // doesn't depend on the language. 219 is the sum over the three layouts: 99 + 11 + 109.
    EXPECT_EQ(gStatusText.get(), AppLocalization::format("PPTX: %@ スライド / %@ 注釈", int64_t{3}, int64_t{219}));
    EXPECT_NE(out.find("PPTX: imported 3 slides, 219 annots from example.pptx."), std::string::npos) << out;
    // Table cells carry their table style's fills, bodies their master's
    // bullets (each list level's paragraphs one object at their own margin),
    // and the picture placeholder its picture.
    EXPECT_EQ(doc->layouts()[0].annotsList().size(), 99u);
    EXPECT_EQ(doc->layouts()[1].annotsList().size(), 11u);
    EXPECT_EQ(doc->layouts()[2].annotsList().size(), 109u);
    EXPECT_TRUE(gWsDirty.get());
}

TEST_F(PPTXShellImportTest, APackageWithoutSlidesIsToldAsSuch) {
    const fs::path file = pptxCache() / kOfficer / "template/template.pptx";
    ORV_REQUIRE(fs::exists(file), file.string() + " is missing (run tools/testdata-pptx.sh)");
    importPPTXIntoLayoutWin(file.string());
    EXPECT_EQ(gStatusText.get(), AppLocalization::lookup("PPTX から取り込めるスライドがありません"));
    // An import that finds no slide must leave the document alone: still one layout, and no undo
    // step for a change that never happened.
    EXPECT_EQ(doc->layouts().size(), 1u);
    EXPECT_FALSE(doc->canUndo());
}

// A deck of only embedded objects whose previews cannot be drawn: each slide
// keeps its page, so the layouts are not empty and the PowerPoint export
// writes both slides instead of finding nothing to export.
TEST_F(PPTXShellImportTest, ADeckOfUndrawableObjectsStillExportsItsSlides) {
    // The fragments below use these prefixes without declaring them, so they are well-formed only
    // inside a root element that carries this string.
    const std::string ns = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                           "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
    auto rels = [](const std::string& body) {
        return "<?xml version=\"1.0\"?><Relationships "
               "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + body + "</Relationships>";
    };
    // A target is resolved against the folder of the part that owns the relationships:
    // "slides/slide1.xml" from ppt/presentation.xml is ppt/slides/slide1.xml, and
    // "../media/preview.wmf" from a slide is ppt/media/preview.wmf.
    auto rel = [](const std::string& id, const std::string& type, const std::string& target) {
        return "<Relationship Id=\"" + id + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
               "relationships/" + type + "\" Target=\"" + target + "\"/>";
    };
    // The frame names two parts: rIdO is the embedded object and rIdW its preview picture. Both
    // ids must match those in slideRels. At 12700 EMU to the point, it lies at 100, 50 pt and
    // measures 200 × 100 pt.
    const std::string object =
        "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"6\" name=\"f\"/><p:cNvGraphicFramePr/><p:nvPr/>"
        "</p:nvGraphicFramePr><p:xfrm><a:off x=\"1270000\" y=\"635000\"/><a:ext cx=\"2540000\" cy=\"1270000\"/>"
        "</p:xfrm><a:graphic><a:graphicData uri=\"x\"><p:oleObj r:id=\"rIdO\" progId=\"Package\"><p:embed/>"
        "<p:pic><p:nvPicPr><p:cNvPr id=\"7\" name=\"\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
        "<a:blip r:embed=\"rIdW\"/></p:blipFill><p:spPr/></p:pic></p:oleObj></a:graphicData></a:graphic>"
        "</p:graphicFrame>";
    const std::string slide =
        "<?xml version=\"1.0\"?><p:sld " + ns + "><p:cSld><p:spTree>" + object + "</p:spTree></p:cSld></p:sld>";
    const std::string slideRels = rels(rel("rIdO", "oleObject", "../embeddings/oleObject1.bin") +
                                       rel("rIdW", "image", "../media/preview.wmf"));
    ZipWriter zip;
    auto add = [&](std::string_view name, std::string_view text) {
        zip.addFile(name, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    };
    // The slide list refers to slides by relationship id only; the part names come from the next
    // entry. The slide size is 720 × 540 pt.
    add("ppt/presentation.xml", "<?xml version=\"1.0\"?><p:presentation " + ns +
                                    "><p:sldIdLst><p:sldId id=\"256\" r:id=\"rId1\"/><p:sldId id=\"257\" "
                                    "r:id=\"rId2\"/></p:sldIdLst><p:sldSz cx=\"9144000\" cy=\"6858000\"/>"
                                    "</p:presentation>");
    add("ppt/_rels/presentation.xml.rels",
        rels(rel("rId1", "slide", "slides/slide1.xml") + rel("rId2", "slide", "slides/slide2.xml")));
    add("ppt/slides/slide1.xml", slide);
    add("ppt/slides/slide2.xml", slide);
    // Relationship ids are local to their part, so each slide needs its own file even though the
    // two are identical.
    add("ppt/slides/_rels/slide1.xml.rels", slideRels);
    add("ppt/slides/_rels/slide2.xml.rels", slideRels);
    add("ppt/embeddings/oleObject1.bin", "not a PDF");
    // The part ends after these four bytes, so there is nothing in it to draw.
    add("ppt/media/preview.wmf", "\xD7\xCD\xC6\x9A");
    const std::vector<uint8_t> deck = zip.finish();
    testsupport::ScratchDir scratch{"pptxole"};
    ASSERT_TRUE(scratch.ok());
    const fs::path file = scratch.write("objects.pptx", std::span<const uint8_t>(deck));
    ASSERT_FALSE(file.empty());

    importPPTXIntoLayoutWin(file.string());
    ASSERT_EQ(doc->layouts().size(), 2u);
    // The object that couldn't be drawn still leaves one annotation on each slide.
    for (const Layout& layout : doc->layouts()) EXPECT_EQ(layout.annotsList().size(), 1u);
    // Layout indices count from 0, slide parts from 1: layout 0 is expected as slide1.xml.
    const std::optional<std::vector<uint8_t>> exported = buildPPTXPackageWin({0, 1});
    ASSERT_TRUE(exported) << "nothing to export";
    // ZIP stores entry names uncompressed, so they can be searched for without unpacking. Building
    // the string from iterators keeps the zero bytes, which would otherwise cut the search short.
    const std::string text(exported->begin(), exported->end());
    EXPECT_NE(text.find("ppt/slides/slide1.xml"), std::string::npos);
    EXPECT_NE(text.find("ppt/slides/slide2.xml"), std::string::npos);
}

}  // namespace
