/*
 * Checks the functions that search an object menu's entry list for offsets, separators, submenus
 * and single items. The entries are built directly with the ObjMenuEntry factories, so no menu is
 * shown and the tests share no state.
 */
#include <gtest/gtest.h>

#include "OrvantaWinApp/scenarios/MenuEntryProbes.h"

namespace {

using Entry = ObjMenuEntry;
using Sub = ObjMenuEntry::SubItem;

// Offsets come back in menu order, not sorted, and a disabled item still counts, as the final 1
// shows. Separators and submenus add nothing, so the nested offsets 30 and 7 are missing.
TEST(MenuEntryProbes, OffsetsComeFromItemsAndCheckItemsOnly) {
    EXPECT_TRUE(menuEntryOffsets({Entry::separator(), Entry::submenu("エクスポート", true, {{"PNG", 30, true}})})
                    .empty());
    const std::vector<Entry> entries{Entry::item("a", 0, true), Entry::separator(), Entry::checkItem("b", 36, true),
                                     Entry::submenu("c", true, {{"d", 7, true}}), Entry::item("e", 1, false)};
    EXPECT_EQ(menuEntryOffsets(entries), (std::vector<int64_t>{0, 36, 1}));
}

// Only separators directly next to each other count. Any other entry between them, even an empty
// submenu, breaks the run; a single separator at either end is accepted.
TEST(MenuEntryProbes, ConsecutiveSeparators) {
    struct Case {
        std::vector<Entry> entries;
        bool expected;
    };
    const Entry sep = Entry::separator(), item = Entry::item("a", 0, true);
    const Case cases[] = {
        {{}, false},
        {{item, sep}, false},
        {{sep, item, sep}, false},
        {{sep, Entry::submenu("s", true, {}), sep}, false},
        {{item, sep, sep, item}, true},
        {{item, sep, sep}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(hasConsecutiveSeparators(c.entries), c.expected);
}

// The label must match in full, so the one with a trailing ellipsis is left out. Both matching
// submenus are returned in menu order, the disabled one included.
TEST(MenuEntryProbes, SubmenusByWholeLabel) {
    const std::vector<Entry> entries{
        Entry::submenu("特殊コピー", true, {{"SVG", 20, true}}), Entry::item("エクスポート", 5, true),
        Entry::submenu("特殊コピー", false, {{"PDF", 21, false}}), Entry::submenu("特殊コピー…", true, {})};
    EXPECT_TRUE(hasSubmenuLabelled(entries, "特殊コピー"));
    EXPECT_FALSE(hasSubmenuLabelled(entries, "エクスポート"));  // a plain item of that label
    EXPECT_FALSE(hasSubmenuLabelled(entries, "特殊"));
    const auto lists = submenuItemsLabelled(entries, "特殊コピー");
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0], (std::vector<Sub>{{"SVG", 20, true}}));
    EXPECT_EQ(lists[1], (std::vector<Sub>{{"PDF", 21, false}}));
}

// Label, offset 12 and the plain item kind must all agree. A disabled entry still counts as
// present, which is the only case where the two answers differ.
TEST(MenuEntryProbes, PlotSettingsNeedsItsOffset) {
    struct Case {
        std::vector<Entry> entries;
        bool any;
        bool enabled;
    };
    const Case cases[] = {
        {{Entry::item("プロット設定", 12, true)}, true, true},
        {{Entry::item("プロット設定", 12, false)}, true, false},
        {{Entry::item("プロット設定", 13, true)}, false, false},
        {{Entry::checkItem("プロット設定", 12, true)}, false, false},
        {{Entry::item("プロット", 12, true)}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hasPlotSettingsEntry(c.entries), c.any);
        EXPECT_EQ(hasEnabledPlotSettingsEntry(c.entries), c.enabled);
    }
}

TEST(MenuEntryProbes, SubItemAndItemLookups) {
    const std::vector<Sub> quads{{"Q1", 40, true}, {"Q3", 42, false}, {"Q3", 43, true}};
    // Two sub-items share this label; the first wins, although it is the disabled one.
    EXPECT_EQ(findSubItemLabelled(quads, "Q3"), (Sub{"Q3", 42, false}));
    EXPECT_EQ(findSubItemLabelled(quads, "Q"), std::nullopt);

    const std::vector<Entry> entries{Entry::checkItem("grid", 8, true), Entry::submenu("s", true, {{"x", 9, true}}),
                                     Entry::item("copy", 9, false), Entry::item("again", 9, true)};
    EXPECT_EQ(objectMenuItemForOffsetWin(8, entries), std::nullopt);  // only a check item carries it
    // The submenu's "x" carries offset 9 earlier in the list but is skipped, as nested items are
    // not searched. Of the two plain items the first is returned, enabled or not.
    EXPECT_EQ(objectMenuItemForOffsetWin(9, entries), (Sub{"copy", 9, false}));
    EXPECT_EQ(objectMenuItemForOffsetWin(10, entries), std::nullopt);
}

}  // namespace
