// What a plot settings panel shows and changes: the values read from its
// first plot item (defaults where unset), checkboxes, sliders and typed
// values given to every item of the panel, the undo grouping per panel, the
// dropdown menus and their appliers (population and channels by name in
// each item's own sample), and the plots rebuilt after a change.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/workspace/GateOps.h"
#include "OrvantaWinApp/testsupport/LayoutTileTestSupport.h"
#include "OrvantaWinApp/panels/tests/PlotSettingsTestSupport.h"
#include "base/AppLocalization.h"

namespace {

using plot_settings_test::plotOf;
using shell_test::addGateTo;
using Ids = std::vector<std::string>;
using Choices = std::vector<std::pair<std::string, std::string>>;

// Checks how a plot settings panel reads its first item and writes to all of its items. A panel is
// opened on item ids and then addressed by its panel id; sliders, checkboxes, typed text and menu
// choices go through the appliers into the document, and the tests read the items, the undo stack
// and the pending menu back. The shared state is the current document, the workspace with its
// gates, the metadata store and the per-panel maps of active and edited fields. Posted messages,
// such as a chosen menu command, take effect only once the driver is pumped. The last fixture uses
// files on disk to see which plots are redrawn.
GateObj gate(const std::string& id, std::optional<std::string> name) {
    GateObj g;
    g.id = id;
    g.type = "rect";
    g.name = std::move(name);
    return g;
}

SeriesEntry seriesOf(const std::string& sample) {
    SeriesEntry e;
    e.fileId = sample;
    return e;
}

// The two samples carry the same gate names in opposite order and under different ids, so a
// population matched by position or id instead of by name would land on the wrong gate.
class PlotSettingsEditsTest : public plot_settings_test::PlotSettingsTest {
protected:
    void SetUp() override {
        PlotSettingsTest::SetUp();
        addGateTo("s1", gate("g1", "Lymph"));
        addGateTo("s1", gate("g2", "T"));
        // A gate without a name, for the cases where its id has to stand in.
        addGateTo("s1", gate("g3", std::nullopt));
        addGateTo("s2", gate("h1", "T"));
        addGateTo("s2", gate("h2", "Lymph"));
    }
    static PlotSettingsFieldContext contextOf(const Ids& ids, int64_t panelId = 0) {
        const auto ctx = makePlotSettingsFieldContextWin(panelId, ids);
        // Records the failure and hands back a default context, so the calling test goes on
        // without dereferencing an empty optional.
        if (!ctx) ADD_FAILURE() << "no context";
        return ctx ? ctx->context : PlotSettingsFieldContext{};
    }
    static void typeAndPress(HWND edit, const std::u16string& text, int key = VK_RETURN) {
        // Focus comes first because the control treats its text differently while it is being
        // edited. SendMessageW returns only after the key was handled, so a commit on Return can
        // be checked at once.
        SetFocus(edit);
        SetWindowTextW(edit, text.c_str());
        SendMessageW(edit, WM_KEYDOWN, static_cast<WPARAM>(key), 0);
    }
};

// ----- What the panel shows ------------------------------------------------------------------------

TEST_F(PlotSettingsEditsTest, AnItemWithoutSettingsShowsTheDefaults) {
    const PlotSettingsFieldContext c = contextOf({"p1"});
    // The expected text goes through the same lookup as the panel, so the check does not depend on
    // the language in use.
    EXPECT_EQ(c.title, AppLocalization::lookup("プロット設定"));
    EXPECT_EQ(c.popLabel, AppLocalization::lookup("ungated（全細胞）"));
    EXPECT_EQ(c.xLabel, "FSC-A") << "the channel's name as it is";
    EXPECT_EQ(c.yLabel, "—");
    EXPECT_EQ(c.graphType, "pseudo");
    EXPECT_EQ(c.typeLabel, "Pseudocolor");
    EXPECT_EQ(c.resLabel, "128ch");
    EXPECT_EQ(c.colorGamma, 0.42);
    EXPECT_EQ(c.histHeightScalePct, 100);
    EXPECT_EQ(c.histSmoothAmount, 1);
    EXPECT_TRUE(c.histSmooth);
    EXPECT_EQ(c.contourLevelCount, 6);
    EXPECT_TRUE(c.contourShowDots);
    EXPECT_EQ(c.histNormLabel, "group-peak");
    EXPECT_TRUE(c.showAxisNames);
    EXPECT_TRUE(c.showFileName);
    EXPECT_TRUE(c.shortenFname);
    EXPECT_TRUE(c.tickLabelsVisible);
    // The flags that default to off are checked together; a single true one fails the line.
    EXPECT_FALSE(c.showPct || c.showMFI || c.showMedianStat || c.showGeoMean || c.showMode || c.showGateNames ||
                 c.statNumOnly || c.normalizeByCount || c.minorTicksVisible || c.colorModeIsColor);
    EXPECT_FALSE(c.showHistNormRow);
    // The statistics axis uses the short channel label, without the trailing "-A" that xLabel
    // keeps.
    EXPECT_EQ(c.mfiAxisLabel, "FSC");
    EXPECT_FALSE(c.showMinorTicksRow) << "scatter channels are linear";
    // A pseudocolor plot offers one typed field, gamma. The set of fields follows the graph type,
    // as the next test shows for histogram, contour and dot plots.
    ASSERT_EQ(c.fieldTexts.size(), 1u);
    EXPECT_EQ(c.fieldTexts.at("field:gamma").text, "0.42");
    EXPECT_FALSE(c.fieldTexts.at("field:gamma").isEditing);

    EXPECT_EQ(contextOf({"p1", "p2", "p3"}).title, AppLocalization::format("プロット設定（%@件）", 3));
}

TEST_F(PlotSettingsEditsTest, AnItemsOwnSettingsAreShown) {
    // p3 belongs to the second sample, whose channel order differs: position 2 is FSC-A and
    // position 1 is CD8.
    setItem("p3", [](PlotItem& p) {
        p.popId = "h1";
        p.xChan = 2;
        p.yChan = 1;
        p.graphType = "hist";
        // A fractional resolution is cut off, not rounded, so 511.9 reads 511ch.
        p.resolution = 511.9;
        // Stored as a factor and shown in percent: 0.5 becomes 50, both in the context and in the
        // text field.
        p.histHeightScale = 0.5;
        p.histSmoothAmount = 7;
        p.mfiAxis = "y";
        p.colorMode = "color";
        // More than one series is set here on a histogram, and the normalisation row is expected
        // to show; the plain item above had neither.
        p.series = std::vector<SeriesEntry>{seriesOf("s1"), seriesOf("s2")};
        p.histNorm = "area";
        p.showAxisNames = false;
    });
    (*gFlowWs)->axisTrans["CD8"] = "log";
    PlotSettingsFieldContext c = contextOf({"p3"});
    EXPECT_EQ(c.popLabel, "T");
    EXPECT_EQ(c.xLabel, "FSC-A");
    EXPECT_EQ(c.yLabel, "CD8");
    EXPECT_EQ(c.typeLabel, "Histogram");
    EXPECT_EQ(c.resLabel, "511ch");
    EXPECT_EQ(c.histHeightScalePct, 50);
    EXPECT_EQ(c.mfiAxisLabel, "CD8");
    EXPECT_TRUE(c.colorModeIsColor);
    EXPECT_TRUE(c.showHistNormRow);
    EXPECT_EQ(c.histNormLabel, "area");
    EXPECT_FALSE(c.showAxisNames);
    EXPECT_FALSE(c.showMinorTicksRow) << "a histogram's y axis does not count";
    EXPECT_EQ(c.fieldTexts.at("field:heightscale").text, "50");
    EXPECT_EQ(c.fieldTexts.at("field:histSmoothAmount").text, "7");

    // Only the graph type changes. A contour plot counts its y axis too, and CD8 is logarithmic,
    // so the minor ticks row appears.
    setItem("p3", [](PlotItem& p) { p.graphType = "contour"; });
    c = contextOf({"p3"});
    EXPECT_TRUE(c.showMinorTicksRow);
    EXPECT_EQ(c.typeLabel, "Contour");
    EXPECT_EQ(c.fieldTexts.size(), 1u);
    EXPECT_EQ(c.fieldTexts.at("field:contourLevels").text, "6");

    // Values that resolve to nothing must still give a label: an unknown population shows its raw
    // id, while a negative channel and a NaN resolution show a dash.
    setItem("p3", [](PlotItem& p) {
        p.graphType = "dot";
        p.popId = "unknown";
        p.xChan = -1;
        p.resolution = std::nan("");
    });
    c = contextOf({"p3"});
    EXPECT_TRUE(c.fieldTexts.empty());
    EXPECT_EQ(c.popLabel, "unknown");
    EXPECT_EQ(c.xLabel, "—");
    EXPECT_EQ(c.resLabel, "—ch");
    setItem("p3", [](PlotItem& p) { p.popId = "h2"; });
    (*gFlowWs)->files["s2"].gates["h2"].name.reset();
    EXPECT_EQ(contextOf({"p3"}).popLabel, "h2") << "an unnamed gate shows its id";
}

TEST_F(PlotSettingsEditsTest, OnlyTheFirstItemIsReadAndItMustBeReadable) {
    // The second id is valid, but the panel does not fall back to it when the first one is
    // missing.
    EXPECT_FALSE(makePlotSettingsFieldContextWin(0, {"gone", "p1"}));
    EXPECT_FALSE(makePlotSettingsFieldContextWin(0, {}));
    setItem("p2", [](PlotItem& p) { p.fileId = "unreadable"; });
    EXPECT_FALSE(makePlotSettingsFieldContextWin(0, {"p2"}));
    setItem("p2", [](PlotItem& p) { p.fileId.reset(); });
    EXPECT_FALSE(makePlotSettingsFieldContextWin(0, {"p2"}));
    const auto ok = makePlotSettingsFieldContextWin(0, {"p3", "p1"});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->sampleKey, "s2");
    EXPECT_EQ(ok->channels.size(), 3u);
    EXPECT_EQ(ok->sampleState.gateOrder, (Ids{"h1", "h2"}));
    // Without a workspace the context is still made, only with no gates; without a document there
    // is none at all.
    gFlowWs = std::nullopt;
    EXPECT_TRUE(makePlotSettingsFieldContextWin(0, {"p3"})->sampleState.gates.empty());
    gLayoutDoc = nullptr;
    EXPECT_FALSE(makePlotSettingsFieldContextWin(0, {"p3"}));
}

TEST_F(PlotSettingsEditsTest, ChannelLabelsAndTransforms) {
    const std::vector<FCSChannel> chans = {plot_settings_test::channel(0, "FSC-A"),
                                           plot_settings_test::channel(1, "CD3-AF")};
    // Only "-A" at the very end is dropped: FSC-A becomes FSC, while CD3-AF, where more follows,
    // stays whole.
    EXPECT_EQ(plotSettingsChannelLabelWin(0, chans), "FSC");
    EXPECT_EQ(plotSettingsChannelLabelWin(1, chans), "CD3-AF");
    // Two channels make 2 the first position past the end; it is treated like a negative or unset
    // one.
    EXPECT_EQ(plotSettingsChannelLabelWin(2, chans), "—");
    EXPECT_EQ(plotSettingsChannelLabelWin(-1, chans), "—");
    EXPECT_EQ(plotSettingsChannelLabelWin(std::nullopt, chans), "—");
    EXPECT_EQ(plotSettingsChannelTransformWin(1, chans), "log") << "the default of a fluorescence channel";
    EXPECT_EQ(plotSettingsChannelTransformWin(0, chans), "linear");
    (*gFlowWs)->axisTrans["FSC-A"] = "biex";
    // A transform stored in the workspace under the channel's name takes precedence over the
    // default.
    EXPECT_EQ(plotSettingsChannelTransformWin(0, chans), "biex");
    EXPECT_EQ(plotSettingsChannelTransformWin(5, chans), "linear");
    gFlowWs = std::nullopt;
    // The same channel gave log above. The default for fluorescence applies only while a workspace
    // exists.
    EXPECT_EQ(plotSettingsChannelTransformWin(1, chans), "linear");
}

// ----- Checkboxes, sliders and typed values ----------------------------------------------------------

TEST_F(PlotSettingsEditsTest, CheckboxesInvertEachItemsOwnValueWithItsDefault) {
    // The first panel opened gets id 0, which the calls below use. p3 is left out to show that a
    // change stays inside the panel.
    openPlotSettingsWin({"p1", "p2"});
    struct Case {
        std::string flag;
        // A pointer to member lets one loop set and read every flag.
        std::optional<bool> PlotItem::*field;
        // The opposite of the flag's default, since an unset value is inverted as if it held that
        // default: showPct counts as off and turns true, showAxisNames counts as on and turns
        // false.
        bool afterFirstClick;
    };
    const std::vector<Case> cases = {
        {"normalizeByCount", &PlotItem::normalizeByCount, true}, {"showPct", &PlotItem::showPct, true},
        {"showMFI", &PlotItem::showMFI, true},                   {"showMedianStat", &PlotItem::showMedianStat, true},
        {"showGeoMean", &PlotItem::showGeoMean, true},           {"showMode", &PlotItem::showMode, true},
        {"showGateNames", &PlotItem::showGateNames, true},       {"showAxisNames", &PlotItem::showAxisNames, false},
        {"showFileName", &PlotItem::showFileName, false},        {"statNumOnly", &PlotItem::statNumOnly, true},
        {"shortenFname", &PlotItem::shortenFname, false},        {"contourShowDots", &PlotItem::contourShowDots, false},
        {"histSmooth", &PlotItem::histSmooth, false},            {"tickLabelsVisible", &PlotItem::tickLabelsVisible, false},
        {"minorTicksVisible", &PlotItem::minorTicksVisible, true},
    };
    for (const Case& c : cases) {
        togglePlotSettingsCheckboxWin(0, c.flag);
        EXPECT_EQ((*itemOf("p1")).*c.field, c.afterFirstClick) << c.flag;
        EXPECT_EQ((*itemOf("p2")).*c.field, c.afterFirstClick) << c.flag;
        // This tests an optional, so it passes only when the value is still unset; a stored false
        // would fail.
        EXPECT_FALSE((*itemOf("p3")).*c.field) << c.flag << ": not in the panel";
        togglePlotSettingsCheckboxWin(0, c.flag);
        EXPECT_EQ((*itemOf("p1")).*c.field, !c.afterFirstClick) << c.flag;
    }

    // Mixed values stay mixed.
    setItem("p2", [](PlotItem& p) { p.showPct = true; });
    setItem("p1", [](PlotItem& p) { p.showPct = false; });
    // Each item inverts its own value instead of taking over the first one's, so the two swap.
    togglePlotSettingsCheckboxWin(0, "showPct");
    EXPECT_EQ(itemOf("p1")->showPct, true);
    EXPECT_EQ(itemOf("p2")->showPct, false);

    // Only "color" leads to "mono"; an unset, "mono" or unknown mode leads to "color".
    const std::vector<std::optional<std::string>> modes = {std::nullopt, "color", "mono", "other"};
    const std::vector<std::string> next = {"color", "mono", "color", "color"};
    for (size_t i = 0; i < modes.size(); ++i) {
        setItem("p1", [&](PlotItem& p) { p.colorMode = modes[i]; });
        togglePlotSettingsCheckboxWin(0, "colorMode");
        EXPECT_EQ(itemOf("p1")->colorMode, next[i]) << modes[i].value_or("(none)");
    }

    const size_t steps = doc->undoStack().size();
    // A copy taken before two calls that must do nothing: a flag that does not exist and a panel
    // id that was never opened. Neither may leave an undo step.
    const Layout before = doc->currentLayout();
    togglePlotSettingsCheckboxWin(0, "noSuchFlag");
    togglePlotSettingsCheckboxWin(5, "showPct");
    EXPECT_EQ(doc->undoStack().size(), steps);
    EXPECT_TRUE(itemOf("p1")->equals(before.itemsList()[0]));
}

TEST_F(PlotSettingsEditsTest, SlidersMapThePointerOntoEachFieldsRange) {
    openPlotSettingsWin({"p1", "p2"});
    struct Case {
        std::string field;
        float f;  // pointer position as a fraction of a 200 px track at x = 50
        double value;
    };
    // The value is the low end plus the fraction times the range, held to the range. Height scale
    // runs from 0.2 to 2.0, so half way is 0.2 + 0.9 = 1.1. Whole-number fields round: contour
    // levels at a quarter give 2 + 2.5 = 4.5, stored as 5, and smoothing at a half gives 1 + 9.5 =
    // 10.5, stored as 11.
    const std::vector<Case> cases = {
        {"gamma", 0, 0.15},          {"gamma", 1, 1.0},           {"gamma", -0.5f, 0.15},
        {"gamma", 1.5f, 1.0},        {"heightscale", 0.5f, 1.1},  {"contourLevels", 0.25f, 5},
        {"contourLevels", 1, 12},    {"histSmoothAmount", 0.5f, 11}, {"histSmoothAmount", 0, 1},
    };
    const auto valueOf = [](const std::string& field) -> std::optional<double> {
        // Reads the second item, so a slider that wrote to the first one alone would be noticed.
        const PlotItem p = *itemOf("p2");
        if (field == "gamma") return p.colorGamma;
        if (field == "heightscale") return p.histHeightScale;
        if (field == "contourLevels") return p.contourLevelCount;
        return p.histSmoothAmount;
    };
    for (const Case& c : cases) {
        applyPlotSettingsSliderWin(0, c.field, 50 + 200 * c.f, 50, 200);
        ASSERT_TRUE(valueOf(c.field)) << c.field << " " << c.f;
        EXPECT_DOUBLE_EQ(*valueOf(c.field), c.value) << c.field << " " << c.f;
    }
    // A track of zero width would mean dividing by zero, so the call is dropped. The 1.0 expected
    // below is what the last gamma case left.
    applyPlotSettingsSliderWin(0, "gamma", 150, 50, 0);
    applyPlotSettingsSliderWin(0, "gamma", std::nanf(""), 50, 200);
    applyPlotSettingsSliderWin(0, "width", 150, 50, 200);
    EXPECT_DOUBLE_EQ(*itemOf("p1")->colorGamma, 1.0) << "no track, no position or no such slider";
}

TEST_F(PlotSettingsEditsTest, TypedValuesAreHeldToTheFieldsRangeAndTextWithoutANumberChangesNothing) {
    openPlotSettingsWin({"p1", "p2"});
    struct Case {
        std::string graphType;
        std::string activeField;
        std::u16string typed;
        std::optional<double> PlotItem::*field;
        double stored;
    };
    // Typed height scales are percentages: 250 means 2.5 and is held to 2.0, and 5 means 0.05 and
    // is raised to 0.2. Whole-number fields round halves up, so 2.5 becomes 3 and 7.5 becomes 8.
    // With no active field named, a histogram edits its height scale.
    const std::vector<Case> cases = {
        {"pseudo", "", u"1,2", &PlotItem::colorGamma, 1.0},
        {"pseudo", "", u"0.5", &PlotItem::colorGamma, 0.5},
        {"density", "", u"-3", &PlotItem::colorGamma, 0.15},
        {"hist", "", u"250", &PlotItem::histHeightScale, 2.0},
        {"hist", "", u"5", &PlotItem::histHeightScale, 0.2},
        {"hist", "histSmoothAmount", u"2.5", &PlotItem::histSmoothAmount, 3},
        {"hist", "histSmoothAmount", u"40", &PlotItem::histSmoothAmount, 20},
        {"contour", "", u"7.5", &PlotItem::contourLevelCount, 8},
        {"contour", "", u"0", &PlotItem::contourLevelCount, 2},
    };
    for (const Case& c : cases) {
        applyPlotSettingsGraphTypeWin(0, c.graphType);
        if (!c.activeField.empty()) (*gPlotSettingsActiveField)[0] = c.activeField;
        else gPlotSettingsActiveField->erase(0);
        // The control has to be matched to the new graph type and active field before anything is
        // typed, since it stands for a different value in each case.
        syncPlotSettingsFieldControlsWin();
        typeAndPress(editOf(0), c.typed);
        const std::string what = c.graphType + " " + base::utf16ToUtf8(c.typed);
        ASSERT_TRUE((*itemOf("p2")).*c.field) << what;
        EXPECT_DOUBLE_EQ(*((*itemOf("p2")).*c.field), c.stored) << what;
        // The stored value may have been clamped or rounded, yet the text is not rewritten under
        // the user's caret.
        EXPECT_EQ(textOf(editOf(0)), base::utf16ToUtf8(c.typed)) << "the focused control keeps what was typed";
    }

    const size_t steps = doc->undoStack().size();
    const HWND edit = editOf(0);
    typeAndPress(edit, u"abc", VK_ESCAPE);
    // The 2 comes from the last case above, where a typed 0 was raised to the lower limit.
    EXPECT_EQ(itemOf("p1")->contourLevelCount, 2);
    EXPECT_EQ(textOf(edit), "abc");
    // Leaving the control commits again and brings the value back.
    SetFocus(layout);
    driver.pumpUntilIdle();
    EXPECT_EQ(textOf(edit), "2");
    // Text without a number records no undo step, neither on Escape nor on leaving the control.
    EXPECT_EQ(doc->undoStack().size(), steps);

    applyPlotSettingsFieldEditWin(layout);  // not a panel's control
    // This map tells which field a panel's control edits. Without its entry the typed 9 has no
    // target and is dropped.
    gPlotSettingsEditField->erase(0);
    typeAndPress(edit, u"9");
    EXPECT_EQ(itemOf("p1")->contourLevelCount, 2) << "no field recorded for the control";
}

TEST_F(PlotSettingsEditsTest, LeavingAFieldCommitsWhatWasTyped) {
    openPlotSettingsWin({"p1"});
    const HWND edit = editOf(0);
    SetFocus(edit);
    SetWindowTextW(edit, u"0.7");
    SetFocus(layout);
    // The write-back is checked only after the queue has been emptied.
    driver.pumpUntilIdle();
    EXPECT_DOUBLE_EQ(*itemOf("p1")->colorGamma, 0.7);
    // With the focus gone the control shows the stored value in its own format, here with two
    // decimals, not the text as typed.
    EXPECT_EQ(textOf(edit), "0.70");
}

// ----- Undo grouping and refresh ----------------------------------------------------------------------

TEST_F(PlotSettingsEditsTest, EachPanelGroupsItsOwnRunOfChangesIntoOneUndoStep) {
    openPlotSettingsWin({"p1"});
    openPlotSettingsWin({"p2"});
    const size_t steps = doc->undoStack().size();
    // Eleven slider calls, followed by a checkbox of the same panel. All of them join one undo
    // step, because no other panel changed anything in between.
    for (float x = 0; x <= 200; x += 20) applyPlotSettingsSliderWin(0, "gamma", x, 0, 200);
    togglePlotSettingsCheckboxWin(0, "showPct");
    EXPECT_EQ(doc->undoStack().size(), steps + 1);
    ASSERT_TRUE(doc->undo());
    EXPECT_FALSE(itemOf("p1")->colorGamma) << "the whole drag in one step";
    EXPECT_FALSE(itemOf("p1")->showPct);

    applyPlotSettingsSliderWin(0, "gamma", 0, 0, 200);
    applyPlotSettingsSliderWin(1, "gamma", 200, 0, 200);
    applyPlotSettingsSliderWin(0, "gamma", 200, 0, 200);
    // The undo above brought the stack back to its earlier size, so the runs of panel 0, panel 1
    // and panel 0 again add exactly three.
    EXPECT_EQ(doc->undoStack().size(), steps + 3) << "the other panel's step in between starts a new one";
    ASSERT_TRUE(doc->undo());
    // Undoing the third run takes p1 from 1.0 back to the 0.15 of the first; p2, changed in the
    // second, keeps its value.
    EXPECT_DOUBLE_EQ(*itemOf("p1")->colorGamma, 0.15);
    EXPECT_DOUBLE_EQ(*itemOf("p2")->colorGamma, 1.0);

    // A panel whose items are all gone still records its step and writes.
    doc->updateItems({"p1"}, [](PlotItem& p) { p.id = "moved"; });
    const size_t before = doc->undoStack().size();
    togglePlotSettingsCheckboxWin(0, "showPct");
    EXPECT_EQ(doc->undoStack().size(), before + 1);
    // Renaming the item's id took it out of the panel's reach, so the step is recorded but the
    // item itself is untouched.
    EXPECT_FALSE(itemOf("moved")->showPct);

    gLayoutDoc = nullptr;
    pushPlotSettingsUndoOnceWin(1);
    togglePlotSettingsCheckboxWin(1, "showPct");
    // The fixture's own pointer keeps the document reachable, so its stack can still be read after
    // the global was cleared.
    EXPECT_EQ(doc->undoStack().size(), before + 1);
}

// ----- Graph type, population and channels --------------------------------------------------------------

TEST_F(PlotSettingsEditsTest, AGraphTypeChangeKeepsTheSeriesOnlyWhenTheirKindStays) {
    struct Case {
        std::optional<std::string> from;
        std::string to;
        bool kept;
    };
    // The pairs fall into kinds: pseudocolor and dot, contour and density, and histogram by
    // itself. An unset type behaves like pseudocolor, the default. Moving between kinds drops the
    // series.
    const std::vector<Case> cases = {
        {"pseudo", "dot", true},     {"pseudo", "hist", false}, {"contour", "density", true},
        {std::nullopt, "dot", true}, {"hist", "hist", true},    {"dot", "contour", false},
    };
    for (const Case& c : cases) {
        PlotItem item;
        item.graphType = c.from;
        item.series = std::vector<SeriesEntry>{seriesOf("s1")};
        // Works on a copy and needs neither a document nor an open panel.
        const PlotItem changed = setPlotItemGraphTypeWin(item, c.to);
        EXPECT_EQ(changed.graphType, c.to);
        EXPECT_EQ(changed.series.has_value(), c.kept) << c.from.value_or("(none)") << " → " << c.to;
    }
}

TEST_F(PlotSettingsEditsTest, APopulationIsChosenByNameInEachItemsOwnSample) {
    // A sample with readable metadata but no gates. Its item starts with a made-up population, so
    // being reset to ungated is a visible change.
    NativeFcsStore::shared()->cacheMeta("s3", {plot_settings_test::channel(0, "FSC-A")}, 10);
    doc->appendPlotItem(plotOf("p4", "s3", 600, 20));
    setItem("p4", [](PlotItem& p) { p.popId = "x"; });
    openPlotSettingsWin({"p1", "p3", "p4"});
    applyPlotSettingsPopulationWin(0, "T");
    // The same name resolves to g2 in the first sample and to h1 in the second.
    EXPECT_EQ(itemOf("p1")->popId, "g2");
    EXPECT_EQ(itemOf("p3")->popId, "h1");
    EXPECT_FALSE(itemOf("p4")->popId) << "no gate of that name: ungated";

    // Through the menu: an unnamed gate passes its id, which names no gate.
    gPendingPSMenu = PendingPlotSettingsMenuWin{0, "pop", {"", "g1", "g2", "g3"}};
    // Position 1 holds g1, whose name Lymph is then looked up in each sample, giving h2 for p3.
    applyPlotSettingsMenuChoice(1);
    EXPECT_EQ(itemOf("p1")->popId, "g1");
    EXPECT_EQ(itemOf("p3")->popId, "h2");
    gPendingPSMenu = PendingPlotSettingsMenuWin{0, "pop", {"", "g1", "g2", "g3"}};
    applyPlotSettingsMenuChoice(3);
    // Being ungated here is the outcome of a failed name lookup, not of a choice for the ungated
    // entry.
    EXPECT_FALSE(itemOf("p1")->popId);
    EXPECT_FALSE(itemOf("p3")->popId);
    // Set again because the previous choice cleared it; otherwise the check below would pass
    // without anything happening.
    setItem("p1", [](PlotItem& p) { p.popId = "g1"; });
    gPendingPSMenu = PendingPlotSettingsMenuWin{0, "pop", {"", "g1"}};
    applyPlotSettingsMenuChoice(0);
    EXPECT_FALSE(itemOf("p1")->popId) << "the first entry: ungated";

    // An item whose sample cannot be read is left alone.
    setItem("p3", [](PlotItem& p) {
        p.fileId = "unreadable";
        p.popId = "keep";
    });
    applyPlotSettingsPopulationWin(0, "T");
    // Not being able to read the sample differs from finding no such gate: the first keeps the
    // population, the second clears it.
    EXPECT_EQ(itemOf("p3")->popId, "keep");
    EXPECT_EQ(setPlotItemPopulationByNameWin(*itemOf("p1"), {}, {"g1"}, "Lymph").popId, std::nullopt)
        << "a listed id without a gate";
}

TEST_F(PlotSettingsEditsTest, AChannelIsChosenByNameInEachItemsOwnListElseByPosition) {
    openPlotSettingsWin({"p1", "p3"});
    // The pending values are channel positions as text, counted in the first item's list. They are
    // turned into a name before being applied to the other items.
    gPendingPSMenu = PendingPlotSettingsMenuWin{0, "x", {"0", "1", "2"}};
    applyPlotSettingsMenuChoice(0);  // FSC-A
    EXPECT_EQ(itemOf("p1")->xChan, 0);
    // FSC-A is at position 0 in the first sample and at 2 in the second.
    EXPECT_EQ(itemOf("p3")->xChan, 2);
    // The position is passed along with the name as the fallback for samples that lack it.
    applyPlotSettingsYChannelWin(0, "CD4", 2);
    EXPECT_EQ(itemOf("p1")->yChan, 2);
    EXPECT_EQ(itemOf("p3")->yChan, 2) << "no CD4 in s2: the same position";
    applyPlotSettingsYChannelWin(0, "SSC-A", 1);
    EXPECT_EQ(itemOf("p3")->yChan, 0);

    // Not a number, one past the three channels, negative, and empty. The pending menu is used up
    // in each case, though nothing is applied.
    for (const char* value : {"x1", "3", "-1", ""}) {
        gPendingPSMenu = PendingPlotSettingsMenuWin{0, "y", {value}};
        applyPlotSettingsMenuChoice(0);
        EXPECT_EQ(itemOf("p1")->yChan, 1) << "'" << value << "' changes nothing";
        EXPECT_FALSE(gPendingPSMenu->has_value());
    }
}

// ----- Dropdown menus --------------------------------------------------------------------------------------

TEST_F(PlotSettingsEditsTest, TheChoicesOfEachDropdown) {
    const auto ctx = makePlotSettingsFieldContextWin(0, {"p1"});
    ASSERT_TRUE(ctx);
    const auto choices = [&](const std::string& field) {
        return plotSettingsMenuChoicesWin(field, ctx->item, ctx->channels, ctx->sampleState.gates,
                                          ctx->sampleState.gateOrder);
    };
    // Each pair is the value passed on and the text shown. Gates come in the workspace's order
    // after the ungated entry, and g3 shows its id for want of a name.
    EXPECT_EQ(choices("pop"), (Choices{{"", AppLocalization::lookup("ungated（全細胞）")},
                                       {"g1", "Lymph"},
                                       {"g2", "T"},
                                       {"g3", "g3"}}));
    EXPECT_EQ(choices("x"), (Choices{{"0", "FSC-A"}, {"1", "SSC-A"}, {"2", "CD4"}}));
    EXPECT_EQ(choices("type"), (Choices{{"pseudo", "Pseudocolor"},
                                        {"dot", "Dot plot"},
                                        {"contour", "Contour"},
                                        {"density", "Density"},
                                        {"hist", "Histogram"}}));
    EXPECT_EQ(choices("res"),
              (Choices{{"64", "64ch"}, {"128", "128ch"}, {"256", "256ch"}, {"512", "512ch"}, {"1024", "1024ch"}}));
    EXPECT_EQ(choices("histnorm"), (Choices{{"group-peak", AppLocalization::lookup("最大値（全体で揃える）")},
                                            {"own-peak", AppLocalization::lookup("最大値（各々で揃える）")},
                                            {"area", AppLocalization::lookup("面積で揃える")}}));
    EXPECT_EQ(choices("mfiaxis"), (Choices{{"x", AppLocalization::lookup("X軸")}, {"y", AppLocalization::lookup("Y軸")}}))
        << "no channels chosen";
    // Once both axes have channels, the entries carry their short labels in place of the general
    // axis names.
    PlotItem chosen = ctx->item;
    chosen.xChan = 1;
    chosen.yChan = 0;
    EXPECT_EQ(plotSettingsMenuChoicesWin("mfiaxis", chosen, ctx->channels, {}, {}), (Choices{{"x", "SSC"}, {"y", "FSC"}}));
    EXPECT_TRUE(choices("other").empty());
}

TEST_F(PlotSettingsEditsTest, ChannelIndicesCountPositionsInTheKeptChannelList) {
    // A file whose second parameter was left out when it was read.
    NativeFcsStore::shared()->cacheMeta("s1", {plot_settings_test::channel(0, "FSC-A"),
                                               plot_settings_test::channel(2, "CD4")}, 100);
    openPlotSettingsWin({"p1"});
    const auto ctx = makePlotSettingsFieldContextWin(0, {"p1"});
    EXPECT_EQ(plotSettingsMenuChoicesWin("x", ctx->item, ctx->channels, {}, {}),
              (Choices{{"0", "FSC-A"}, {"1", "CD4"}}));
    // Commands start at 5500 for position 0, so 5501 is the second entry. CD4 was parameter 2 in
    // the file but sits at position 1 in the list, and the position is what must be stored.
    driver.answerMenu(5501);
    openPlotSettingsMenuWin(0, "x", POINT{10, 10});
    driver.pumpUntilIdle();
    EXPECT_EQ(itemOf("p1")->xChan, 1) << "the entry chosen";
    EXPECT_EQ(contextOf({"p1"}).xLabel, "CD4");
}

TEST_F(PlotSettingsEditsTest, AMenuChoiceIsAppliedOnceAndMenusNeedAReadablePanel) {
    openPlotSettingsWin({"p1", "p2"});
    // The answer is set before the menu opens; 5503 is position 3, which is 512.
    driver.answerMenu(5503);
    openPlotSettingsMenuWin(0, "res", POINT{300, 200});
    ASSERT_EQ(driver.requests().size(), 1u);
    const platform::ModalRequest menu = driver.requests()[0].request;
    EXPECT_EQ(menu.at.x, 300);
    EXPECT_EQ(menu.owner, layout);
    ASSERT_EQ(menu.items.size(), 5u);
    EXPECT_EQ(menu.items[4].id, 5504u);
    // Opening the menu only records what it offers. The choice is applied later, when its command
    // is delivered.
    ASSERT_TRUE(gPendingPSMenu->has_value());
    EXPECT_EQ(gPendingPSMenu->value(), (PendingPlotSettingsMenuWin{0, "res", {"64", "128", "256", "512", "1024"}}));
    driver.pumpUntilIdle();  // the chosen entry's WM_COMMAND
    EXPECT_EQ(itemOf("p1")->resolution, 512);
    EXPECT_EQ(itemOf("p2")->resolution, 512);
    EXPECT_FALSE(gPendingPSMenu->has_value());

    // A second command for the same menu finds nothing pending.
    setItem("p1", [](PlotItem& p) { p.resolution = 64; });
    // The answer is true because the number belongs to this menu's range, even though nothing is
    // pending; the 64 set just before shows that 512 is not applied again.
    EXPECT_TRUE(plotSettingsMenuCommandWin(5503));
    EXPECT_EQ(itemOf("p1")->resolution, 64);
    EXPECT_FALSE(plotSettingsMenuCommandWin(5800)) << "another menu's command";

    gPendingPSMenu = PendingPlotSettingsMenuWin{0, "res", {"64"}};
    applyPlotSettingsMenuChoice(1);
    EXPECT_FALSE(gPendingPSMenu->has_value()) << "consumed even past the end";
    EXPECT_EQ(itemOf("p1")->resolution, 64);
    // A resolution that is not a number is consumed and ignored.
    gPendingPSMenu = PendingPlotSettingsMenuWin{0, "res", {"abc"}};
    applyPlotSettingsMenuChoice(0);
    EXPECT_EQ(itemOf("p1")->resolution, 64);

    gPendingPSMenu = PendingPlotSettingsMenuWin{0, "histnorm", {"own-peak"}};
    applyPlotSettingsMenuChoice(0);
    EXPECT_EQ(itemOf("p2")->histNorm, "own-peak");
    gPendingPSMenu = PendingPlotSettingsMenuWin{0, "mfiaxis", {"y"}};
    applyPlotSettingsMenuChoice(0);
    EXPECT_EQ(itemOf("p2")->mfiAxis, "y");
    // No panel with id 9 is open, so the choice has no items to go to.
    gPendingPSMenu = PendingPlotSettingsMenuWin{9, "type", {"dot"}};
    applyPlotSettingsMenuChoice(0);
    EXPECT_FALSE(itemOf("p1")->graphType) << "the panel was closed";

    // Counted before three attempts that must not bring up a menu.
    const size_t asked = driver.requests().size();
    openPlotSettingsMenuWin(0, "nothing", POINT{0, 0});
    openPlotSettingsMenuWin(9, "res", POINT{0, 0});
    setItem("p1", [](PlotItem& p) { p.fileId = "unreadable"; });
    openPlotSettingsMenuWin(0, "res", POINT{0, 0});
    EXPECT_EQ(driver.requests().size(), asked) << "no menu without entries, panel or readable first item";
}

TEST_F(PlotSettingsEditsTest, LongListsSkipTheOtherMenusCommandsAndStopAtTheirEnd) {
    // Positions 0 to 299 map to 5500 to 5799 and the rest continue at 5880, leaving out the
    // numbers in between. Position 619 gives 5880 + 319 = 6199, the last one; 620 has no command.
    const std::vector<std::pair<int64_t, std::optional<int>>> cases = {
        {0, 5500}, {299, 5799}, {300, 5880}, {619, 6199}, {620, std::nullopt}, {-1, std::nullopt}};
    for (const auto& [position, command] : cases) {
        EXPECT_EQ(plotSettingsMenuCommandOfWin(position), command) << position;
        if (command) {
            // The two mappings must undo each other, or a click would apply a different entry from
            // the one shown.
            EXPECT_EQ(plotSettingsMenuPositionOfWin(*command), position);
        }
    }
    for (const int other : {5499, 5800, 5879, 6200}) EXPECT_FALSE(plotSettingsMenuPositionOfWin(other)) << other;

    std::vector<FCSChannel> many;
    for (int64_t i = 0; i < 700; ++i) many.push_back(plot_settings_test::channel(i, "C" + std::to_string(i)));
    NativeFcsStore::shared()->cacheMeta("s1", many, 100);
    openPlotSettingsWin({"p1"});
    driver.answerMenu(5880);
    openPlotSettingsMenuWin(0, "x", POINT{0, 0});
    const platform::ModalRequest menu = driver.requests()[0].request;
    // Of 700 channels only the 620 that have a command are offered, and the pending values are cut
    // to the same length so that positions still agree.
    ASSERT_EQ(menu.items.size(), 620u);
    EXPECT_EQ(menu.items[300].id, 5880u);
    EXPECT_EQ(gPendingPSMenu->value().values.size(), 620u);
    driver.pumpUntilIdle();
    EXPECT_EQ(itemOf("p1")->xChan, 300);
}

// ----- The plots of the changed samples are rebuilt ------------------------------------------------------

class PlotSettingsRefreshTest : public layout_tile_test::LayoutTileTest {
protected:
    // Sets up two files with two plots each. They are written to disk and registered, and each
    // plot's cache entry is given the file name "old", so a rebuilt plot can be recognised by its
    // real one.
    void SetUp() override {
        LayoutTileTest::SetUp();
        for (const char* name : {"a.fcs", "b.fcs"}) {
            (*gFilePaths)[name] = dir.write(name, layout_tile_test::sampleBytes(9)).string();
            NativeFcsStore::shared()->registerFile(name, gFilePaths->at(name), std::nullopt);
        }
        gFlowWs = FlowWorkspace();
        std::vector<PlotItem> items;
        for (const auto& [id, file] : std::vector<std::pair<std::string, std::string>>{
                 {"a1", "a.fcs"}, {"a2", "a.fcs"}, {"b1", "b.fcs"}, {"b2", "b.fcs"}}) {
            PlotItem p = layout_tile_test::plotOf(id, file, 0, 0);
            p.fileId = file;
            items.push_back(p);
        }
        gLayoutDoc = std::make_shared<LayoutDoc>(std::vector<Layout>{layoutdoc_test::page({}, items)}, 0);
        // The marker replaces whatever was cached; a plot that is not rebuilt keeps it.
        for (const char* id : {"a1", "a2", "b1", "b2"}) (*gItemPlotCache)[id] = ItemPlot{{}, std::nullopt, "old"};
    }
    static std::string drawnFrom(const std::string& id) { return gItemPlotCache->at(id).fileName; }
};

TEST_F(PlotSettingsRefreshTest, OnlyTheChangedItemsSamplesAreRebuilt) {
    openPlotSettingsWin({"a1", "b1"});
    togglePlotSettingsCheckboxWin(0, "showPct");
    EXPECT_EQ(drawnFrom("a1"), "a.fcs");
    // a2 is not in the panel but shares its file with a1, and the rebuild goes by sample, not by
    // item.
    EXPECT_EQ(drawnFrom("a2"), "a.fcs") << "every plot of a changed sample";
    EXPECT_EQ(drawnFrom("b1"), "b.fcs");

    // The channel applier leaves an unreadable item alone and its sample as it was drawn.
    (*gItemPlotCache)["a1"] = ItemPlot{{}, std::nullopt, "old"};
    (*gItemPlotCache)["b2"] = ItemPlot{{}, std::nullopt, "old"};
    // This file was never registered, so b1 can no longer be read. Its former sample then has no
    // changed item, and b2 has to keep its marker.
    gLayoutDoc.get()->updateItems({"b1"}, [](PlotItem& p) { p.fileId = "c.fcs"; });
    applyPlotSettingsXChannelWin(0, "SSC", 1);
    EXPECT_EQ(drawnFrom("a1"), "a.fcs");
    EXPECT_EQ(drawnFrom("b2"), "old");
    EXPECT_EQ(gLayoutDoc.get()->plotItem("a1")->xChan, 1);
    // The channel keeps its earlier position, while a1 in the same panel did move to 1.
    EXPECT_EQ(gLayoutDoc.get()->plotItem("b1")->xChan, 0);
}

}  // namespace
