// The plot label under a point of the layout page: inside the laid-out label
// only, the higher plot item first, and never for a plot without sample data.

#include "OrvantaWinApp/layoutinput/LayoutPlotLabels.h"

#include <gtest/gtest.h>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutinput/tests/PlotItemTestSupport.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "VeziDova/plot/GateLabelInputs.h"
#include "VeziDova/text/TextLayout.h"

namespace {

using plotitem_test::channel;
using plotitem_test::plot;

// Each test lays plots on a one-page document, asks PlotLabels where a label sits relative to its
// plot, and probes plotLabelHitTestWin with page points built from that place plus the plot's own
// 100, 100. Sizes are measured with TextLayout instead of written down, so the tests don't depend
// on fixed font metrics. SetUp caches channels for s.fcs alone, which makes that name the one with
// sample data.
class LayoutPlotLabelsTest : public shell_test::WithSoftwareBackend {
protected:
    std::vector<FCSChannel> channels{channel(0, "FSC-A"), channel(1, "SSC-A")};

    void SetUp() override {
        shell_test::WithSoftwareBackend::SetUp();
        NativeFcsStore::shared()->resetForTesting();
        NativeFcsStore::shared()->cacheMeta("s.fcs", channels, 100);
    }
    void TearDown() override {
        NativeFcsStore::shared()->resetForTesting();
        shell_test::WithSoftwareBackend::TearDown();
    }
    std::shared_ptr<LayoutDoc> open(std::vector<PlotItem> items) {
        auto doc = std::make_shared<LayoutDoc>(std::vector<Layout>{layoutdoc_test::page({}, items)}, 0);
        gLayoutDoc = doc;
        gLayoutFit = 1;
        return doc;
    }
    // The label of the role as the page places it, relative to its item.
    PlotLabels::Label labelOf(const PlotItem& item, const std::string& role) {
        // The label is returned by value, so it outlives the list built for this loop.
        for (const PlotLabels::Label& l :
             PlotLabels::labelsForPlot(item, FlowWorkspace(), FileWs(), channels, "s.fcs", 1, 100))
            if (l.role == role) return l;
        // ADD_FAILURE marks the test failed but lets it run on, as a fatal ASSERT can't be used in
        // a function that returns a value.
        ADD_FAILURE() << "no label " << role;
        return {};
    }
    static std::pair<double, double> sizeOf(const PlotLabels::Label& l) {
        const TextLayout::Result r = TextLayout::layout(PlotLabels::textModel(l));
        return {r.w, r.bh};
    }
};

TEST_F(LayoutPlotLabelsTest, TheXAxisNameIsHitInsideItsBoxOnly) {
    const PlotItem p = plot("p", "s.fcs", 100, 100);
    auto doc = open({p});
    const PlotLabels::Label x = labelOf(p, "xlab");
    const auto [w, h] = sizeOf(x);
    ASSERT_GT(w, 2);
    // Aims at the middle of the box: with x.x 40 and w 30 the probe is at 155, and the two misses
    // below fall at 139 and 171, one unit outside either edge.
    const auto hit = plotLabelHitTestWin(100 + x.x + w / 2, 100 + x.y + h / 2, *doc);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->itemId, "p");
    EXPECT_EQ(hit->label.role, "xlab");
    EXPECT_DOUBLE_EQ(hit->z, 1);
    EXPECT_EQ(hit->index, 0);
    EXPECT_FALSE(plotLabelHitTestWin(100 + x.x - 1, 100 + x.y + h / 2, *doc));
    EXPECT_FALSE(plotLabelHitTestWin(100 + x.x + w + 1, 100 + x.y + h / 2, *doc));
}

TEST_F(LayoutPlotLabelsTest, TheTurnedYAxisNameIsHitInItsTurnedBox) {
    const PlotItem p = plot("p", "s.fcs", 100, 100);
    auto doc = open({p});
    const PlotLabels::Label y = labelOf(p, "ylab");
    ASSERT_EQ(y.rotate, -90);
    const auto [w, h] = sizeOf(y);
    // Turned a quarter back about its anchor, the box runs up from it.
    const double ax = 100 + y.x, ay = 100 + y.y;
    // A turn of -90 takes the box's middle from (w/2, h/2) to (h/2, -w/2): for w 40 and h 12 that
    // is 6 right of the anchor and 20 above it.
    const auto hit = plotLabelHitTestWin(ax + h / 2, ay - w / 2, *doc);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->label.role, "ylab");
    // The middle of the unturned box lies below the anchor, so this would hit if the rotation were
    // ignored.
    EXPECT_FALSE(plotLabelHitTestWin(ax + w / 2, ay + h / 2, *doc));
}

TEST_F(LayoutPlotLabelsTest, TheHigherItemWinsThenTheLaterOne) {
    // The higher item comes first on the page and still wins.
    const PlotItem top = plot("top", "s.fcs", 100, 100, 2);
    const PlotItem under = plot("under", "s.fcs", 100, 100, 1);
    const PlotLabels::Label x = labelOf(top, "xlab");
    const auto [w, h] = sizeOf(x);
    const double px = 100 + x.x + w / 2, py = 100 + x.y + h / 2;
    auto doc = open({top, under});
    EXPECT_EQ(plotLabelHitTestWin(px, py, *doc)->itemId, "top");
    // With equal z the page order decides. Both plots stand where top stood, so the same point
    // still falls on their labels.
    auto same = open({plot("first", "s.fcs", 100, 100), plot("second", "s.fcs", 100, 100)});
    const auto later = plotLabelHitTestWin(px, py, *same);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->itemId, "second");
    EXPECT_EQ(later->index, 1);
}

TEST_F(LayoutPlotLabelsTest, APlotWithoutSampleDataHasNoLabelsToHit) {
    const PlotItem known = plot("p", "s.fcs", 100, 100);
    const PlotLabels::Label x = labelOf(known, "xlab");
    const auto [w, h] = sizeOf(x);
    // Both plots stand where the known one would, so a miss comes from the lacking data and not
    // from a bad aim. One names a file that was never cached, the other names none.
    auto doc = open({plot("u", "unknown.fcs", 100, 100), plot("n", std::nullopt, 100, 100)});
    EXPECT_FALSE(plotLabelHitTestWin(100 + x.x + w / 2, 100 + x.y + h / 2, *doc));
}

}  // namespace
