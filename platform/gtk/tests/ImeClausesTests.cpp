// ctest-labels: platform
// How the input method's preedit becomes a composition's cursor and clauses.
// Pango attribute lists are built by hand: no display is opened.

#include <gtest/gtest.h>

#include "platform/gtk/ImeClauses.h"

namespace ImeClauses = platform::ImeClauses;
using platform::ImeClause;

namespace {

// The table below expects a background, with or without an underline, to mark the target clause,
// an underline of either kind to mark plain input, and a foreground colour to mark nothing.
enum class Mark { underline, doubleUnderline, background, underlineAndBackground, foregroundOnly };

// Offsets count UTF-8 bytes and the end is exclusive, as in Pango; G_MAXUINT as the end reaches to
// the end of the text.
struct Span {
    guint startByte;
    guint endByte;
    Mark mark;
};

// The caller owns the list and must unref it. No runs give an empty list, not a null one, so the
// null case needs its own test.
PangoAttrList* attributesOf(const std::vector<Span>& runs) {
    PangoAttrList* list = pango_attr_list_new();
    auto add = [&](PangoAttribute* a, const Span& r) {
        // A new Pango attribute spans the whole text, so its range is set before the insert, which
        // takes ownership and places it by start index.
        a->start_index = r.startByte;
        a->end_index = r.endByte;
        pango_attr_list_insert(list, a);
    };
    for (const Span& r : runs) {
        switch (r.mark) {
            case Mark::underline: add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), r); break;
            case Mark::doubleUnderline: add(pango_attr_underline_new(PANGO_UNDERLINE_DOUBLE), r); break;
            case Mark::background: add(pango_attr_background_new(0, 0, 0xFFFF), r); break;
            // Two attributes share one range here, and the cases expect a single clause from them,
            // not one for each.
            case Mark::underlineAndBackground:
                add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), r);
                add(pango_attr_background_new(0, 0, 0xFFFF), r);
                break;
            case Mark::foregroundOnly: add(pango_attr_foreground_new(0xFFFF, 0, 0), r); break;
        }
    }
    return list;
}

}  // namespace

TEST(ImeClauses, ByteOffsetsBecomeUtf16Offsets) {
    const std::string text = "aに😀b";  // 1 + 3 + 4 + 1 bytes; 1 + 1 + 2 + 1 units
    const struct {
        size_t byte;
        int units;
    } cases[] = {
        {0, 0}, {1, 1}, {2, 1},  // inside に: its start
        {4, 2}, {6, 2},          // inside the emoji: its start
        {8, 4}, {9, 5}, {99, 5}, // past the end: the end
    };
    for (const auto& c : cases) EXPECT_EQ(ImeClauses::utf16Offset(text, c.byte), c.units) << "byte " << c.byte;
}

TEST(ImeClauses, UnderlinedRunsAreClausesAndTheHighlightedOneIsTheTarget) {
    // "にほんご" is 4 characters of 3 bytes each.
    const std::string kana = "にほんご";
    const struct {
        const char* what;
        std::string text;
        std::vector<Span> runs;
        // Counted in characters, while `cursor` is in UTF-16 units: in "😀に😀" a cursor after 1
        // character stands at unit 2.
        int cursorCharacters;
        int cursor;
        // Half-open ranges in UTF-16 units, compared in order. Bytes 4 to 11 of "😀に😀" skip the
        // first emoji's 2 units and cover 1 + 2 more, giving 2 to 5.
        std::vector<ImeClause> clauses;
    } cases[] = {
        {"one underline over everything", kana, {{0, 12, Mark::underline}}, 4, 4, {{0, 4, ATTR_INPUT}}},
        {"no attributes at all: no clauses", kana, {}, 2, 2, {}},
        {"two clauses, the second selected", kana,
         {{0, 6, Mark::underline}, {6, 12, Mark::underlineAndBackground}}, 2, 2,
         {{0, 2, ATTR_INPUT}, {2, 4, ATTR_TARGET_CONVERTED}}},
        {"a background alone marks the selection", kana, {{3, 9, Mark::background}}, 0, 0,
         {{1, 3, ATTR_TARGET_CONVERTED}}},
        {"a double underline is still input", kana, {{0, 12, Mark::doubleUnderline}}, 1, 1, {{0, 4, ATTR_INPUT}}},
        {"a colour alone is no clause", kana, {{0, 12, Mark::foregroundOnly}}, 4, 4, {}},
        {"an attribute to the end of text", kana, {{6, G_MAXUINT, Mark::underline}}, 4, 4, {{2, 4, ATTR_INPUT}}},
        {"offsets of characters outside the basic plane", "😀に😀", {{4, 11, Mark::underlineAndBackground}}, 1, 2,
         {{2, 5, ATTR_TARGET_CONVERTED}}},
        {"a cursor out of range is at the end", kana, {}, 9, 4, {}},
        {"a cursor below zero is at the end", kana, {}, -1, 4, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PangoAttrList* list = attributesOf(c.runs);
        const ImeClauses::Composition got = ImeClauses::fromPreedit(c.text, list, c.cursorCharacters);
        // Released before the checks, so the composition has to hold its clauses by itself,
        // without leaning on the list.
        pango_attr_list_unref(list);
        EXPECT_EQ(got.cursor, c.cursor);
        EXPECT_EQ(got.clauses, c.clauses);
    }
}

// With no list the cursor is still converted: one character into "かな" is one unit.
TEST(ImeClauses, ANullAttributeListGivesOnlyTheCursor) {
    const ImeClauses::Composition got = ImeClauses::fromPreedit("かな", nullptr, 1);
    EXPECT_EQ(got.cursor, 1);
    EXPECT_TRUE(got.clauses.empty());
}
