// ctest-labels: layoutops layout
// ctest-tools: layout-script
// The adjust sessions, image, plot item, text, paper and status operations
// run by name through layout-script on the bundled sample: one JSON line per
// operation with the undo depths, and the same bytes on a second run.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "VeziDova/model/JSONIO.h"
#include "base/FileIO.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"
#include "tools/tests/JsonLines.h"

namespace fs = std::filesystem;

namespace {

// Plays whole editing sessions through layout-script and checks each operation's result and undo
// depth. Operations in one script share the selection, the id counter and the undo history, so
// later lines depend on earlier ones. Output line v[i] belongs to the script's operation i,
// counted from 0; inserting an operation shifts the indices of all checks after it.
const fs::path kTool = testsupport::toolPath("layout-script");
const fs::path kSample = fs::path(ORV_SOURCE_DIR) / "samples" / "sample.orv";

class LayoutScriptSessions : public testsupport::ToolTestFixture {
protected:
    void SetUp() override { prepare(kTool); }

    // The script file is overwritten on each call, but the output name can be chosen so that the
    // documents saved by two runs stay side by side for comparison.
    testsupport::RunResult runScript(const std::string& script, const std::string& out = "out.orv") {
        write(dir / "s.txt", script);
        return testsupport::run(kTool, {kSample.string(), (dir / "s.txt").string(), (dir / out).string()});
    }

    static std::vector<JSONValue> lines(const std::string& out) { return toolstests::jsonLines(out); }
    // Gives the result as JSON text, so a string result keeps its quotes in the expected value.
    static std::string result(const JSONValue& line) { return writeJSON(*line.member("result")); }
    static double undoDepth(const JSONValue& line) { return *line.member("undo")->ifNumber(); }
};

TEST_F(LayoutScriptSessions, VectorToPngSessionIsOneStep) {
    const auto r = runScript(
        "setSelection a2 a3 p1\n"
        "beginVectorPngPreview\n"
        "updateVectorPngPreview data:image/png;base64,iVBORw0KGgo= 40 30\n"
        "updateVectorPngPreview data:image/png;base64,iVBORw0KGgp= 80 60\n"
        "commitVectorPng data:image/png;base64,iVBORw0KGgq= 80 60\n"
        "selectedIds\n"
        "undo\n"
        "setSelection p2 a3 p1 a2\n"
        "selectedPlotItemsInOrder\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto v = lines(r.out);
    ASSERT_EQ(v.size(), 9u);
    // p1 was selected as well, but the session's targets are just the two annotations.
    const JSONValue begun = *v[1].member("result");
    EXPECT_EQ(writeJSON(*begun.member("targets")), R"(["a2","a3"])");
    // Both preview updates leave the history at depth 0; the commit adds the single step. That is
    // what lets one undo take back the whole session.
    EXPECT_EQ(undoDepth(v[3]), 0);
    EXPECT_EQ(undoDepth(v[4]), 1);
    // The sample's counter stands at 3: a4 was the preview, a5 the image.
    EXPECT_EQ(result(v[5]), R"(["a5"])");
    EXPECT_EQ(result(v[6]), "true");
    // Plot items list back to front, whatever the selection order.
    EXPECT_EQ(result(v[8]), R"(["p1","p2"])");
}

TEST_F(LayoutScriptSessions, EveryKindOfOperationByName) {
    // The selection of a2 in the first operation carries through the color, opacity, gloss and
    // gradient operations, none of which names its target.
    const std::string script =
        "setSelection a2\n"
        "beginColorAdjust fill\n"
        "updateColorAdjust #123456\n"
        "commitColorAdjust #654321\n"
        "beginOpacityAdjust\n"
        "updateOpacityAdjust 37\n"
        "currentTransparencyPercent\n"
        "commitOpacityAdjust 37\n"
        "beginGlossAdjust\n"
        "currentGlossValues\n"
        "cancelGlossAdjust\n"
        "applyGradientToSelection {\"type\":\"linear\",\"stops\":[{\"pos\":0,\"color\":\"#000000\"}]} fill\n"
        "gradientSnapshot fill\n"
        "selectionInfoLines\n"
        "colorComponentsText #ff8000\n"
        "overlayClass hist\n"
        "dropPopulation {\"fileId\":\"s.fcs\",\"xChan\":0} 50 60 null [\"FSC-A\",\"SSC-A\"]\n"
        "plotItem L2\n"
        "addRecognizedTextLines [{\"text\":\"Hi\",\"x\":1,\"y\":2,\"size\":12}]\n"
        "orientPaperToContent 1000 500\n"
        "fitPrintScaleToContent 5000 5000\n"
        "rasterBounds a2\n"
        "pixelScale 500 400 300 8000\n"
        "imagePixelSize a2\n"
        "mutateSelectedAnnotations true {\"opacity\":0.5}\n"
        "pushUndoOncePerFieldSession w\n"
        "hexPairValue 4 ff80Ab\n"
        "updatePlotItems [\"p1\"] {\"x\":5}\n"
        "plotItem p1\n";
    const auto r = runScript(script);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto v = lines(r.out);
    ASSERT_EQ(v.size(), 29u);
    EXPECT_EQ(result(v[1]), "true");
    // Begin, update and commit together count as one step, here and for the opacity session that
    // ends at v[7].
    EXPECT_EQ(undoDepth(v[3]), 1);
    // Read between update and commit, so the previewed value is already visible before it is
    // recorded.
    EXPECT_EQ(result(v[6]), "37");
    EXPECT_EQ(undoDepth(v[7]), 2);
    EXPECT_EQ(result(v[9]), R"(["#ffffff",3,100])");
    // Depth goes from 2 to 3 with the gradient alone: the gloss session in between was cancelled
    // and left no step.
    EXPECT_EQ(undoDepth(v[11]), 3);
    EXPECT_NE(result(v[12]).find("linear"), std::string::npos);
    // The pairs ff, 80 and 00 read as 255, 128 and 0.
    EXPECT_EQ(result(v[14]), R"("255r 128g 0b")");
    EXPECT_EQ(result(v[15]), R"("hist")");
    // dropPopulation returns the id of the new plot item, which the next operation looks up by
    // name.
    EXPECT_EQ(result(v[16]), R"("L2")");
    const JSONValue plot = *v[17].member("result");
    // The drop was at 50, yet the item starts at 0, so the drop point is not simply its left edge.
    EXPECT_EQ(writeJSON(*plot.member("x")), "0");
    EXPECT_EQ(writeJSON(*plot.member("w")), "230");
    EXPECT_EQ(writeJSON(*plot.member("xTrans")), R"("linear")");
    EXPECT_EQ(result(v[19]), "true");
    EXPECT_EQ(result(v[20]), "true");
    // 300 / 96 = 3.125. At that scale the 500 wide side comes to 1562.5, well below the 8000 given
    // as last argument.
    EXPECT_EQ(result(v[22]), "3.125");
    EXPECT_EQ(result(v[23]), "null");
    // The 4 is a character offset, not a pair number: it picks Ab out of ff80Ab, 10 * 16 + 11 =
    // 171, with mixed case accepted.
    EXPECT_EQ(result(v[26]), "171");
    EXPECT_EQ(writeJSON(*v[28].member("result")->member("x")), "5");

    // A second run writes the same bytes.
    const auto again = runScript(script, "again.orv");
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, r.out);
    // Compares the saved documents too, since printed results alone would not show a difference in
    // what was written to disk.
    EXPECT_EQ(base::readFile(dir / "again.orv"), base::readFile(dir / "out.orv"));
}

TEST_F(LayoutScriptSessions, BadArgumentsNameTheLine) {
    // In turn: a preview with one dimension instead of two, a population without fileId, a number
    // where the changes object belongs, and a text line without its text.
    for (const char* line : {"updateVectorPngPreview url 1\n", "dropPopulation {\"xChan\":0} 1 2 null []\n",
                             "mutateSelectedAnnotations true 5\n", "addRecognizedTextLines [{\"x\":1}]\n"}) {
        const auto r = runScript(line);
        EXPECT_EQ(r.exitCode, 2) << line;
        EXPECT_NE(r.err.find("line 1"), std::string::npos) << r.err;
    }
}

}  // namespace
