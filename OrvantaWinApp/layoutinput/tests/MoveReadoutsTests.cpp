/*
 * Checks the small readout beside the pointer that shows how far objects have been moved or by
 * what angle they have been turned. The functions that make the text are tested alone first; the
 * fixture tests then set the shared globals, call a builder with the pointer's position, and read
 * the tile and its place back from globals. Both builders write to the same tile, so one can
 * replace or clear what the other left. Expected widths and glyph counts come from laying out the
 * same text again, not from fixed numbers. A backend must exist before the glyph atlas is fetched,
 * and a readout needs both.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutinput/MoveReadouts.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/text/TextLayout.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

// The distance that reads as 1.00 cm at a print scale of 100, and as 2.00 cm at 200.
constexpr double kCm = 37.79527559055118;

TEST(MoveReadoutRows, CentimetresOfThePrintedPageWithThreeSignificantDigits) {
    struct Case {
        double dx, dy, printScale;
        std::array<std::string, 3> want;
    };
    // For (30, -40) the length is 50: 50 / 37.795 gives 1.32, 30 gives 0.79 and -40 gives -1.06.
    // The x and y rows keep their sign while the length has none, and a zero is written without
    // decimals.
    const Case cases[] = {
        {kCm, 0, 200, {"l: 2.00 cm", "x: 2.00 cm", "y: 0 cm"}},
        {-kCm, 0, 100, {"l: 1.00 cm", "x: -1.00 cm", "y: 0 cm"}},
        {30, -40, 100, {"l: 1.32 cm", "x: 0.79 cm", "y: -1.06 cm"}},
        {50, 30, 100, {"l: 1.54 cm", "x: 1.32 cm", "y: 0.79 cm"}},
        {0, 0, 50, {"l: 0 cm", "x: 0 cm", "y: 0 cm"}},
    };
    for (const Case& c : cases) EXPECT_EQ(moveDistanceReadoutRowsWin(c.dx, c.dy, c.printScale), c.want) << c.dx;
}

TEST(RotationReadoutText, WholeDegreesWithTheDegreeSign) {
    EXPECT_EQ(rotationReadoutTextWin(40), "40°");
    EXPECT_EQ(rotationReadoutTextWin(-5), "-5°");
    // The fraction is rounded away: 45.4 reads 45.
    EXPECT_EQ(rotationReadoutTextWin(45.4), "45°");
    EXPECT_EQ(rotationReadoutTextWin(0), "0°");
}

class MoveReadoutsTest : public shell_test::WithSoftwareBackend {
protected:
    void SetUp() override {
        // The base class has to run first, because the atlas is fetched for the backend.
        WithSoftwareBackend::SetUp();
        gAnnotGlyphAtlas = sharedAnnotGlyphAtlas(gBackend);
        ASSERT_TRUE(gAnnotGlyphAtlas);
    }

    // The size must match the one the readout uses, or the widths and glyph counts compared below
    // would differ.
    static TextLayout::Result laidOut(const std::string& text) {
        TextLayout::Model m;
        m.text = text;
        m.sizePt = 10.5;
        return TextLayout::layout(m);
    }

    // The glyph quads of the rows drawn as the readout draws them.
    static int64_t glyphsOf(const std::vector<std::string>& rows) {
        std::vector<AnnotGlyphVertex> glyphs;
        std::vector<GeomVertexGPU> boxes;
        for (const std::string& row : rows)
            emitAnnotTextGlyphs(laidOut(row), 8, 6, 0, std::nullopt, false, false, *gAnnotGlyphAtlas, glyphs, boxes);
        return static_cast<int64_t>(glyphs.size());
    }

    // Passing nullopt gives a document whose layout has no print scale, which is a different case
    // from having no document.
    static std::shared_ptr<LayoutDoc> openLayoutAt(std::optional<double> printScale) {
        Layout l;
        l.printScale = printScale;
        auto doc = std::make_shared<LayoutDoc>(std::vector<Layout>{l}, 0);
        gLayoutDoc = doc;
        return doc;
    }
};

TEST_F(MoveReadoutsTest, AMoveShowsThreeRowsBesideThePointer) {
    gShowMoveDist = true;
    openLayoutAt(200);
    buildMoveDistanceReadoutWin(kCm, 0, 300, 200);
    ASSERT_TRUE(gMoveDistTile.get());
    const MoveDistTile& tile = *gMoveDistTile.get();
    const std::array<std::string, 3> rows = moveDistanceReadoutRowsWin(kCm, 0, 200);
    double widest = 0;
    for (const std::string& row : rows) widest = std::max(widest, laidOut(row).w);
    // The text starts 8 units in and 8 more are left on the right, so the widest of the three rows
    // decides the width.
    EXPECT_FLOAT_EQ(tile.w, static_cast<float>(widest) + 16);
    // Three rows give 60 and the single row of a rotation gives 28, which fits 16 for each row
    // plus 12.
    EXPECT_FLOAT_EQ(tile.h, 60);
    EXPECT_EQ(tile.data.plotArea, (PlotGPUData::Area{0, 0, tile.w, 60}));
    EXPECT_EQ(tile.data.tileSize, (PlotGPUData::Size{tile.w, 60}));
    EXPECT_FALSE(tile.data.frameGeomBuffer);
    ASSERT_TRUE(tile.labels);
    EXPECT_TRUE(tile.labels->glyphBuf);
    EXPECT_EQ(tile.labels->glyphCount, glyphsOf({rows.begin(), rows.end()}));
    EXPECT_FALSE(tile.labels->boxBuf);
    EXPECT_EQ(tile.labels->boxCount, 0);
    EXPECT_EQ(tile.labels->atlas, gAnnotGlyphAtlas);
    EXPECT_TRUE(tile.labels->gateTexts.empty());
    // The tile stands 16 units right of the pointer and 16 below it: (300, 200) becomes (316,
    // 216).
    EXPECT_FLOAT_EQ(gMoveDistPos->x, 316);
    EXPECT_FLOAT_EQ(gMoveDistPos->y, 216);
}

TEST_F(MoveReadoutsTest, WithoutALayoutDocumentOrPrintScaleTheScaleIsOneHundredPercent) {
    // 60 cm reads "60.0" at 100 % and "120" at 200 %: the two differ in
    // glyphs, so the tile tells which scale was used.
    const double dx = 60 * kCm;
    const auto rowsAt = [&](double scale) {
        const std::array<std::string, 3> r = moveDistanceReadoutRowsWin(dx, 0, scale);
        return glyphsOf({r.begin(), r.end()});
    };
    // Guards the test itself: if both scales gave the same number of glyphs, the comparison below
    // would prove nothing.
    ASSERT_NE(rowsAt(100), rowsAt(200));
    gShowMoveDist = true;
    // The first round runs without a document, the second with one whose print scale is unset.
    for (int withDoc = 0; withDoc < 2; ++withDoc) {
        if (withDoc) openLayoutAt(std::nullopt);
        buildMoveDistanceReadoutWin(dx, 0, 0, 0);
        ASSERT_TRUE(gMoveDistTile.get());
        EXPECT_EQ(gMoveDistTile.get()->labels->glyphCount, rowsAt(100)) << withDoc;
    }
}

TEST_F(MoveReadoutsTest, ARotationShowsTheAngleWhateverTheMoveSwitch) {
    for (const bool showMove : {false, true}) {
        gShowMoveDist = showMove;
        // Clears the tile of the round before, so the second round cannot pass on the first one's
        // readout.
        gMoveDistTile = std::nullopt;
        buildRotationReadoutWin(40, 100, 50);
        ASSERT_TRUE(gMoveDistTile.get()) << showMove;
        const MoveDistTile& tile = *gMoveDistTile.get();
        EXPECT_FLOAT_EQ(tile.w, static_cast<float>(laidOut("40°").w) + 16);
        EXPECT_FLOAT_EQ(tile.h, 28);
        EXPECT_EQ(tile.labels->glyphCount, glyphsOf({"40°"}));
        EXPECT_FLOAT_EQ(gMoveDistPos->x, 116);
        EXPECT_FLOAT_EQ(gMoveDistPos->y, 66);
    }
}

TEST_F(MoveReadoutsTest, WithTheMoveSwitchOffAMoveClearsTheReadout) {
    gShowMoveDist = false;
    // The rotation ignores the switch and leaves a tile behind. The move must remove it, or the
    // old angle would stay beside the pointer.
    buildRotationReadoutWin(40, 100, 50);
    ASSERT_TRUE(gMoveDistTile.get());
    buildMoveDistanceReadoutWin(50, 30, 120, 60);
    EXPECT_FALSE(gMoveDistTile.get());
}

TEST_F(MoveReadoutsTest, WithoutRendererOrAtlasThereIsNoReadout) {
    gShowMoveDist = true;
    for (const bool dropBackend : {false, true}) {
        // The first round ends with the atlas set to null, so it is fetched again before the next
        // one.
        gAnnotGlyphAtlas = sharedAnnotGlyphAtlas(gBackend);
        buildRotationReadoutWin(40, 0, 0);
        ASSERT_TRUE(gMoveDistTile.get());
        const auto backend = gBackend;
        if (dropBackend)
            gBackend = nullptr;
        else
            gAnnotGlyphAtlas = nullptr;
        buildMoveDistanceReadoutWin(50, 30, 0, 0);
        EXPECT_FALSE(gMoveDistTile.get()) << dropBackend;
        // The move has just cleared the tile, so an empty one is put in its place to show that the
        // rotation builder clears it too.
        gMoveDistTile = MoveDistTile{};
        buildRotationReadoutWin(40, 0, 0);
        EXPECT_FALSE(gMoveDistTile.get()) << dropBackend;
        gBackend = backend;
    }
}

}  // namespace
