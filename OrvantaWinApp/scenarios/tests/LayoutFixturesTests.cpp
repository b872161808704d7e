/*
 * Checks the helpers that build and query layout content: annotation edits, plot item fixtures,
 * panel lookups, underline counts and point comparison. Many tests publish a document through the
 * global gLayoutDoc, call a helper that takes no document, then read the result back from the
 * document or the return value. LayoutFixturesTest resets the document state on both sides of each
 * test, so globals such as gAdjustPanels do not leak between them. The GPU data test has its own
 * fixture, because it needs a render backend and sample files on disk. The later tests need
 * neither and pass their input directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/LayoutFixtures.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "testsupport/ScratchDir.h"

namespace {

using layoutdoc_test::item;
using layoutdoc_test::page;
using layoutdoc_test::rect;

class LayoutFixturesTest : public ::testing::Test {
protected:
    void SetUp() override { resetDocumentsForTesting(); }
    void TearDown() override { resetDocumentsForTesting(); }

    // Publishes the document as the global one before returning it, because helpers such as
    // replaceAnnotsAndSelectWin and layoutZOrderLabelsWin find it there. The returned pointer
    // shares that document, so a test sees the helper's edits through it.
    std::shared_ptr<LayoutDoc> open(Layout layout) {
        gLayoutDoc = LayoutDoc::make({std::move(layout)}, 0);
        return gLayoutDoc;
    }
};

// Works on its own copy, so the annotation passed in keeps its type. A null type produces an
// annotation with no type at all, which the type list has to mark.
Annotation withType(Annotation a, std::optional<std::string> type) {
    a.type = std::move(type);
    return a;
}

// Replacing drops all ten old annotations and also the selection of a3 and a7, whose ids no longer
// exist. The plot items L1 and L2 belong to a separate list and must survive in order.
TEST_F(LayoutFixturesTest, ReplacingTenObjectsLeavesTheOneSelectedAndKeepsItems) {
    std::vector<Annotation> annots;
    for (int i = 0; i < 10; ++i) annots.push_back(rect("a" + std::to_string(i)));
    const auto doc = open(page(annots, {item("L1"), item("L2")}));
    doc->setSelection({"a3", "a7"}, false);

    Annotation only = rect("solo", 5, 6);
    replaceAnnotsAndSelectWin(only);

    EXPECT_EQ(layoutdoc_test::annotIds(doc->currentLayout()), (std::vector<std::string>{"solo"}));
    EXPECT_EQ(layoutdoc_test::itemIds(doc->currentLayout()), (std::vector<std::string>{"L1", "L2"}));
    EXPECT_EQ(doc->selectedIds(), (std::vector<std::string>{"solo"}));
}

// An absent id is itself a search key: it finds the annotation whose own id is absent, here the
// one starting at (1, 2). An unknown id and an annotation without vertices both give (0, 0), so a
// caller cannot tell these two cases from a vertex at the origin.
TEST_F(LayoutFixturesTest, FirstVertexOfAnnotation) {
    Annotation line = layoutdoc_test::polygon("ln", {{7, 8}, {30, 40}, {5, 9}});
    Annotation bare = rect("bare");
    Annotation unnamed = layoutdoc_test::polygon("x", {{1, 2}, {3, 4}, {0, 9}});
    unnamed.id = std::nullopt;
    open(page({bare, unnamed, line}));

    EXPECT_EQ(firstVertexOfAnnotWin(std::string("ln")), (std::pair<double, double>{7, 8}));
    EXPECT_EQ(firstVertexOfAnnotWin(std::nullopt), (std::pair<double, double>{1, 2}));
    EXPECT_EQ(firstVertexOfAnnotWin(std::string("missing")), (std::pair<double, double>{0, 0}));
    EXPECT_EQ(firstVertexOfAnnotWin(std::string("bare")), (std::pair<double, double>{0, 0}));
}

// Labels run from back to front, so the item brought to the front must come last. The two
// annotations behind it keep their relative order.
TEST_F(LayoutFixturesTest, ZOrderLabelsFollowBringToFront) {
    const auto doc = open(page({rect("a1"), rect("a2")}, {item("L1")}));
    doc->setSel("L1", std::string());
    doc->bringSelectionToFront();
    const std::vector<std::string> labels = layoutZOrderLabelsWin();
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels.back(), "item:L1");
    EXPECT_EQ((std::vector<std::string>{labels[0], labels[1]}), (std::vector<std::string>{"annot:a1", "annot:a2"}));
}

TEST_F(LayoutFixturesTest, TypeAndTextListsMarkAbsentValues) {
    Annotation text = withType(rect("t"), "text");
    text.text = "hello";
    const SharedList<Annotation> annots(
        std::vector<Annotation>{rect("r"), withType(rect("u"), std::nullopt), text, withType(rect("p"), "polygon")});
    // The two numbers are a half-open index range. An absent type is listed as "?" so that
    // positions still line up with the annotations.
    EXPECT_EQ(annotTypesWin(annots, 0, 4), (std::vector<std::string>{"rect", "?", "text", "polygon"}));
    EXPECT_EQ(annotTypesWin(annots, 1, 3), (std::vector<std::string>{"?", "text"}));
    // An end past the list is cut to its size: 1 to 99 over four annotations gives three entries.
    // An absent text is listed as "nil".
    EXPECT_EQ(annotTextsWin(annots, 1, 99), (std::vector<std::string>{"nil", "hello", "nil"}));
    // The one annotation of type rect is at index 0, so a range starting at 1 finds none, even
    // though the others were also built with rect().
    EXPECT_EQ(rectAnnotsWin(annots, 1, 4).size(), 0u);
    ASSERT_EQ(polygonAnnotsWin(annots, 0, 4).size(), 1u);
    EXPECT_EQ(polygonAnnotsWin(annots, 0, 4)[0].id, "p");
}

// The index is that of the first match, but removal takes out every match. The removal returns how
// many annotations are left, not how many went: five minus two gives 3.
TEST_F(LayoutFixturesTest, RemovingADuplicatedIdKeepsTheRestInOrder) {
    SharedList<Annotation> annots(std::vector<Annotation>{rect("a"), rect("dup"), rect("b"), rect("dup"), rect("c")});
    EXPECT_EQ(indexOfAnnotWithIdWin(annots, "dup"), 1u);
    EXPECT_EQ(removeAnnotsWithIdWin(annots, "dup"), 3u);
    std::vector<std::string> ids;
    for (const Annotation& a : annots) ids.push_back(*a.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(indexOfAnnotWithIdWin(annots, "dup"), std::nullopt);
}

// The entry "wide" lies within 2 of "hit" in all four values and is still refused, so the distance
// is measured from the fixed box and not from a neighbouring annotation.
TEST_F(LayoutFixturesTest, NearBoundsAcceptsOnlyTheImportBox) {
    // The box is compared strictly within 3 on each of x, y, width and height.
    const SharedList<Annotation> annots(std::vector<Annotation>{
        rect("hit", 2088, 930, 120, 112),
        rect("wide", 2086.6666666666665, 932, 121.67, 113.33333333333333),
        rect("far", 10, 10, 118, 113),
    });
    const std::vector<Annotation> near = annotsNearBoundsWin(annots);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0].id, "hit");
}

TEST_F(LayoutFixturesTest, HistogramFixtureWithAndWithoutSeries) {
    const auto doc = open(page({}));
    const PlotItem plain = makeHistogramPlotItemWin(false, *doc, {"A"});
    EXPECT_EQ(plain.fileId, "A");
    EXPECT_EQ(plain.graphType, "hist");
    EXPECT_EQ(plain.histNorm, "area");
    EXPECT_EQ(plain.xChan, 0);
    EXPECT_EQ(plain.yChan, std::nullopt);
    EXPECT_EQ(plain.layoutDpi, 96);
    EXPECT_EQ((std::vector<std::optional<double>>{plain.x, plain.y, plain.w, plain.h}),
              (std::vector<std::optional<double>>{100, 100, 220, 230}));
    EXPECT_FALSE(plain.series);
    ASSERT_TRUE(plain.id);
    // rfind with start position 0 can only match at the beginning, so this tests that the id
    // starts with "L".
    EXPECT_EQ(plain.id->rfind("L", 0), 0u);

    const PlotItem overlaid = makeHistogramPlotItemWin(true, *doc, {"A", "B"});
    // The test itself does not commit the first item to the page, so the second id must differ
    // without relying on that.
    EXPECT_NE(overlaid.id, plain.id);
    ASSERT_TRUE(overlaid.series);
    ASSERT_EQ(overlaid.series->size(), 2u);
    const SeriesEntry& first = (*overlaid.series)[0];
    const SeriesEntry& second = (*overlaid.series)[1];
    EXPECT_EQ(first.fileId, "A");
    EXPECT_EQ(first.lineColor, "#ff3333");
    EXPECT_EQ(first.fillColor, "#ff3333");
    // The first series has an outline but a fully transparent fill; the second is filled at 0.2,
    // so both shapes stay visible where they overlap.
    EXPECT_EQ(first.fillAlpha, 0);
    EXPECT_EQ(second.fileId, "B");
    EXPECT_EQ(second.lineColor, "#000000");
    EXPECT_EQ(second.fillAlpha, 0.2);
    EXPECT_FALSE(first.popId || first.lineWidth || first._fname);
}

// The argument 420 sets only x; y stays at 100 as for the histogram. A pseudocolor plot needs a
// second channel and has no histogram norm.
TEST_F(LayoutFixturesTest, PseudocolorFixture) {
    const auto doc = open(page({}));
    const PlotItem p = makePseudocolorFixtureItemWin(420, *doc, {"S"});
    EXPECT_EQ(p.graphType, "pseudo");
    EXPECT_EQ(p.fileId, "S");
    EXPECT_EQ(p.xChan, 0);
    EXPECT_EQ(p.yChan, 1);
    EXPECT_EQ(p.x, 420);
    EXPECT_EQ(p.y, 100);
    EXPECT_EQ(p.frameLineWidth, 1.0);
    EXPECT_EQ(p.histNorm, std::nullopt);
}

TEST_F(LayoutFixturesTest, PanelQueries) {
    for (const auto& [id, kind] : {std::pair{1, AdjustKind::gloss}, std::pair{2, AdjustKind::opacity}}) {
        AdjustPanelState panel;
        panel.id = id;
        panel.kind = kind;
        gAdjustPanels->push_back(panel);
    }
    ASSERT_EQ(opacityAdjustPanelsWin().size(), 1u);
    EXPECT_EQ(opacityAdjustPanelsWin()[0].id, 2);

    // L1 is listed by both panels, yet the answer is 6: only a panel opened for exactly that one
    // item counts. L2 appears only together with L1 in panel 5, so it has no panel of its own.
    gPlotSettingsPanels->push_back(PlotSettingsPanelState{5, {"L1", "L2"}, 0, 0});
    gPlotSettingsPanels->push_back(PlotSettingsPanelState{6, {"L1"}, 0, 0});
    EXPECT_EQ(plotSettingsPanelIdForItemWin("L1"), 6);
    EXPECT_EQ(plotSettingsPanelIdForItemWin("L2"), std::nullopt);
}

// The null key finds the entry stored under a null key at index 1, whereas a null result means
// that nothing matched.
TEST_F(LayoutFixturesTest, OptionalKeyIndexTreatsTwoAbsentKeysAsEqual) {
    const std::vector<std::pair<std::optional<std::string>, int>> entries{{"a", 1}, {std::nullopt, 2}, {"b", 3}};
    EXPECT_EQ(indexOfOptionalKeyWin(entries, std::string("b")), 2u);
    EXPECT_EQ(indexOfOptionalKeyWin(entries, std::nullopt), 1u);
    EXPECT_EQ(indexOfOptionalKeyWin(entries, std::string("z")), std::nullopt);
}

class PlotItemGPUDataTest : public shell_test::WithSoftwareBackend {
protected:
    // The sample store is shared by the whole process, so it is emptied before and after each
    // test. The base fixture is set up first and torn down last, around the store resets.
    void SetUp() override {
        shell_test::WithSoftwareBackend::SetUp();
        NativeFcsStore::shared()->resetForTesting();
    }
    void TearDown() override {
        NativeFcsStore::shared()->resetForTesting();
        shell_test::WithSoftwareBackend::TearDown();
    }
    testsupport::ScratchDir scratch{"layoutfixtures"};
};

TEST_F(PlotItemGPUDataTest, HistogramOverlaysAddToTheDataLayer) {
    ASSERT_TRUE(scratch.ok());
    const std::vector<std::string> samples = writeFixtureSampleSetWin(scratch.path().string());
    const auto doc = LayoutDoc::make({page({})}, 0);
    gLayoutDoc = doc;
    // The lookups for "A" must follow the writing of the sample set. value_or turns a missing
    // sample into empty inputs, and the check for three channels then stops the test before any
    // drawing.
    PlotPayloadInputsWin inputs;
    inputs.workspace = gFlowWs->value_or(FlowWorkspace{});
    inputs.channels = NativeFcsStore::shared()->channels("A").value_or(std::vector<FCSChannel>{});
    inputs.total = NativeFcsStore::shared()->totalEvents("A").value_or(0);
    ASSERT_EQ(inputs.channels.size(), 3u);

    const PlotGPUData plain =
        buildPlotItemGPUDataWin(makeHistogramPlotItemWin(false, *doc, samples), inputs, samples, gBackend.get());
    const PlotGPUData overlaid =
        buildPlotItemGPUDataWin(makeHistogramPlotItemWin(true, *doc, samples), inputs, samples, gBackend.get());
    EXPECT_EQ(plain.kind, PlotGPUData::Kind::hist);
    EXPECT_GT(plain.frameGeomVertexCount, 0);
    EXPECT_GT(plain.polyGeomVertexCount, 0);
    // Two overlay series draw two histograms where the plain item draws one.
    EXPECT_GT(overlaid.polyGeomVertexCount, plain.polyGeomVertexCount);
}

// Gives every character the same advance and fixed heights, so the underline count does not depend
// on the fonts of the machine.
class UnitAdvances : public TextMetricsProvider {
public:
    double advance(int, bool, bool, char32_t, double) override { return 1; }
    AscentDescent ascentDescent(int, bool, bool, double) override { return {8, 3}; }
};

TextLayout::Run underlined(std::string text, std::optional<std::string> underline) {
    TextLayout::Run r;
    r.text = std::move(text);
    r.underline = std::move(underline);
    r.px = 16;
    return r;
}

// Of the four runs, "ab" and "ef" each give one bar; "cd" has no underline and the empty run has
// no width to underline, hence 2.
TEST_F(LayoutFixturesTest, UnderlineBarsAreCountedOverAllRuns) {
    UnitAdvances metrics;
    EXPECT_EQ(underlineRectCountWin({}, metrics), 0u);
    EXPECT_EQ(underlineRectCountWin({underlined("ab", "single"), underlined("cd", std::nullopt),
                                     underlined("", "single"), underlined("ef", "single")},
                                    metrics),
              2u);
}

// A difference of 0.005 in a coordinate is accepted and one of 0.02 is not. Missing points at the
// end are ignored, so an empty list differs from nothing, but a point with fewer coordinates than
// its partner counts as different.
TEST(PointListsDiffer, WithinTheCommonLengthByMoreThanTheTolerance) {
    using Points = std::vector<std::vector<double>>;
    const Points base{{0, 0}, {1, 2}, {3, 4}};
    EXPECT_FALSE(pointListsDiffer(base, base));
    EXPECT_FALSE(pointListsDiffer(base, Points{{0, 0}, {1.005, 2}, {3, 3.995}}));
    EXPECT_TRUE(pointListsDiffer(base, Points{{0, 0}, {1, 2.02}, {3, 4}}));
    EXPECT_FALSE(pointListsDiffer(base, Points{{0, 0}, {1, 2}})) << "only the common length";
    EXPECT_TRUE(pointListsDiffer(base, Points{{0, 0}, {1}}));
    EXPECT_FALSE(pointListsDiffer({}, base));
}

}  // namespace
