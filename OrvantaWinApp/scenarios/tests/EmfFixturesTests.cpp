// The measurements and name tables the metafile scenarios print with, and a
// fixture recorded and imported for real.

#include <gtest/gtest.h>

#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/EmfFixtures.h"
#include "platform/HeadlessDriver.h"

namespace {

// The command list is optional in an annotation. A path made here always has one, even if empty,
// while a plain Annotation{} has none.
Annotation pathOf(std::initializer_list<BezierCmd2> commands) {
    Annotation a;
    a.commands = std::vector<BezierCmd2>(commands);
    return a;
}

}  // namespace

TEST(EmfFixtures, RecordTypesAreNamedByTheirOwnTableAndOthersByNumber) {
    struct Case {
        uint32_t type;
        const char* wholeFile;
        const char* roundtrip;
    };
    // Types 37 and 95 are in both tables, 1, 70 and 98 only in the whole-file one, 3 and 38 only
    // in the roundtrip one. The last type lies above the signed 32-bit range and would print as
    // negative if it were narrowed to int.
    const Case cases[] = {{1, "HEADER", "?(1)"},          {3, "?(3)", "POLYGON"},
                          {37, "SELECTOBJECT", "SELECTOBJECT"}, {38, "?(38)", "CREATEPEN"},
                          {70, "GDICOMMENT", "?(70)"},     {95, "EXTCREATEPEN", "EXTCREATEPEN"},
                          {98, "SETICMMODE", "?(98)"},     {4000000000u, "?(4000000000)", "?(4000000000)"}};
    for (const Case& c : cases) {
        EXPECT_EQ(emfRecordTypeNameWin(c.type), c.wholeFile) << c.type;
        EXPECT_EQ(emfRoundtripRecordTypeNameWin(c.type), c.roundtrip) << c.type;
    }
    EXPECT_EQ(recordTypeListTextWin({1, 37, 14}), "[1, 37, 14]");
    EXPECT_EQ(recordTypeListTextWin({}), "[]");
}

TEST(EmfFixtures, BoxesCountEndPointsOnlyAndSubpathsTheirMoves) {
    // The first subpath spans 0 to 204 by 0 to 124 and the second lies inside it, so the box stays
    // 204 by 124 while the two moves count as two subpaths.
    Annotation ring = pathOf({makePathCommandWin("M", 0, 0), makePathCommandWin("L", 204, 0),
                              makePathCommandWin("L", 204, 124), makePathCommandWin("M", 4, 4),
                              makePathCommandWin("L", 200, 120)});
    // The end point (10, 10) is inside the box. If control points counted, the size would become
    // 704 by 900.
    BezierCmd2 curve = makePathCommandWin("C", 10, 10);
    curve.x1 = -500;  // control points do not widen the box
    curve.y2 = 900;
    ring.commands->push_back(curve);
    EXPECT_EQ(commandsBBoxSizeWin(ring), std::make_pair(204.0, 124.0));
    EXPECT_EQ(subpathCountWin(ring), 2);
    EXPECT_EQ(commandsBBoxSizeWin(Annotation{}), std::nullopt);
    EXPECT_EQ(subpathCountWin(Annotation{}), 0);
    // A point with only an x still takes part in the width: 210 − 5 = 205. The height comes from
    // the two full points: 140 − 20 = 120.
    EXPECT_EQ(pointsBBoxSizeWin({{10, 20}, {210, 140}, {5}}), std::make_pair(205.0, 120.0));
    EXPECT_EQ(pointsBBoxSizeWin({{3}}), std::nullopt);  // an x but no y
}

TEST(EmfFixtures, TextsAreFoundBySubstringAndStopsMatchWithinAHundredth) {
    // Only one of the two gets a y, which separates a text that is not found from one that is
    // found but has no position. Both give nullopt.
    Annotation top, unset;
    top.text = "TOPMOST";
    top.y = 12.5;
    unset.text = "BASE";
    EXPECT_EQ(yOfTextContainingWin("TOP", {unset, top}), 12.5);
    EXPECT_EQ(yOfTextContainingWin("BASE", {unset, top}), std::nullopt);
    EXPECT_EQ(yOfTextContainingWin("BOT", {unset, top}), std::nullopt);

    const auto stop = [](std::optional<double> pos, std::optional<std::string> colour) {
        GradientStop s;
        s.pos = pos;
        s.color = colour;
        return s;
    };
    // Positions may be off by 0.005, as in the first check, but 0.49 against 0.5 is a full
    // hundredth off and is refused.
    const std::vector<std::pair<double, std::string>> expected = {{0, "#e0e5f7"}, {0.5, "#bfcbf0"}};
    EXPECT_TRUE(gradientStopsMatchWin({stop(0.005, "#e0e5f7"), stop(0.495, "#bfcbf0")}, expected));
    EXPECT_FALSE(gradientStopsMatchWin({stop(0.0, "#e0e5f7"), stop(0.49, "#bfcbf0")}, expected));
    EXPECT_FALSE(gradientStopsMatchWin({stop(0.0, "#E0E5F7")}, expected));  // colours compare exactly
    EXPECT_FALSE(gradientStopsMatchWin({stop(std::nullopt, "#e0e5f7")}, expected));
    EXPECT_TRUE(gradientStopsMatchWin({}, expected));  // the caller checks the count
}

// A dashed rectangle and a cropped bitmap recorded through the metafile
// calls and imported onto the page.
TEST(EmfFixtures, RecordedFixturesImportAsTheObjectsTheyDraw) {
    platform::HeadlessDriver driver;
    // The checks below import onto a layout, so one has to exist before they run.
    ensureDefaultLayoutDocWin();
    // The checks take this flag by reference and report failure through it, so it has to start out
    // true.
    bool allOk = true;
    testing::internal::CaptureStdout();
    checkEmfPenDashWin("PS_DOT", 2, "dot", allOk);
    checkEmfDIBFormatWin("4bpp-palette", 4, false, 8, 8, allOk);
    // Ends the capture before the first expectation, and keeps the printed lines both for the
    // search below and for the failure messages.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(allOk) << out;
    EXPECT_NE(out.find("UITEST ASSERT emf_pen_dash[PS_DOT]: ok=true lineDash=dot (expect dot) -> OK"),
              std::string::npos)
        << out;
    // The image carries the 8 by 6 pixels asked for, not the 20 by 20 given as the last two
    // arguments.
    const Annotation cut = importCroppedDIBFixtureWin(5, 5, 8, 6, 20, 20);
    EXPECT_EQ(cut.type, std::optional<std::string>("image"));
    EXPECT_EQ(cut.imgPxW, 8.0);
    EXPECT_EQ(cut.imgPxH, 6.0);
}
