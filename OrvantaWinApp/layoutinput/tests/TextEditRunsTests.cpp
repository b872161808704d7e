// Runs in and out of the in-place editor's control: one format per run, the
// read-back into runs at design scale, the underline types, and the
// toolbar's formatting commands on the control's selection.

// ctest-labels: rtl
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutinput/TextEditRuns.h"
#include "VeziDova/text/RichTextCodec.h"
#include "VeziDova/text/tests/ImportedFaceFixture.h"
#include "base/Utf.h"
#include "platform/HeadlessDriver.h"

namespace {

TextLayout::FlatRun run(std::string text, std::string color = "#000000", double sizePt = 12) {
    TextLayout::FlatRun r;
    r.text = std::move(text);
    r.color = std::move(color);
    r.sizePt = sizePt;
    return r;
}

class TextEditRunsTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetDocumentsForTesting();
        control = CreateWindowExW(WS_EX_TOOLWINDOW, u"RICHEDIT50W", u"",
                                  WS_POPUP | WS_BORDER | ES_MULTILINE | ES_AUTOHSCROLL, 0, 0, 300, 60, nullptr,
                                  nullptr, nullptr, nullptr);
        annotation.type = "text";
    }
    void TearDown() override { resetDocumentsForTesting(); }

    void load(const std::vector<TextLayout::FlatRun>& runs, float zoom = 1) {
        SetWindowTextW(control, u"");
        loadTextEditRunsWin(control, runs, annotation, style, zoom, true);
    }
    std::u16string text() const {
        char16_t buffer[256] = {};
        GetWindowTextW(control, buffer, 256);
        return buffer;
    }
    CHARFORMAT2W formatAt(LONG a, LONG b) const {
        setTextEditSelectionRangeWin(control, {a, b});
        CHARFORMAT2W cf;
        SendMessageW(control, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
        return cf;
    }

    platform::HeadlessDriver driver;
    HWND control = nullptr;
    Annotation annotation;
    AnnotTextEdit::CaretStyle style{"#00ff00", false, false, 12, std::nullopt};
};

}  // namespace

TEST_F(TextEditRunsTest, ParagraphDirectionsRoundTripThroughTheControl) {
    using TextLayout::ParagraphDirection;
    // A Latin paragraph set right to left, a Hebrew one set left to right,
    // and one of the first strong character.
    std::vector<TextLayout::FlatRun> runs = {run("abc."), run("\n"), run("שלום"), run("\n"), run("def")};
    runs[0].direction = runs[1].direction = ParagraphDirection::rtl;
    runs[2].direction = runs[3].direction = ParagraphDirection::ltr;
    load(runs);
    POINT first{-1, -1};
    SendMessageW(control, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&first), 0);
    EXPECT_GT(first.x, 150) << "the right-to-left Latin paragraph starts at the right edge";
    const std::vector<TextLayout::FlatRun> back = readTextEditRunsWin(control, 1);
    EXPECT_EQ(RichTextCodec::plainText(back), "abc.\nשלום\ndef");
    EXPECT_EQ(RichTextCodec::paragraphDirections(back),
              (std::vector<ParagraphDirection>{ParagraphDirection::rtl, ParagraphDirection::ltr,
                                               ParagraphDirection::automatic}));
}

TEST_F(TextEditRunsTest, RunsRoundTripThroughTheControlWithOneFormatEach) {
    TextLayout::FlatRun bold = run("b");
    bold.bold = true;
    bold.script = "sup";
    TextLayout::FlatRun last = run("c", "#FF0000", 20);
    last.italic = true;
    last.underline = "dashed";
    load({run("a"), bold, last});
    // Typing at the end continues in the object's style, not the last run's.
    const CHARFORMAT2W caret = formatAt(3, 3);
    EXPECT_EQ(caret.crTextColor, RGB(0, 255, 0));
    EXPECT_EQ(caret.dwEffects & (CFE_ITALIC | CFE_UNDERLINE), 0u);
    EXPECT_EQ(std::u16string(caret.szFaceName), u"Arial");
    const std::vector<TextLayout::FlatRun> back = readTextEditRunsWin(control, 1);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0], run("a"));
    EXPECT_EQ(back[1], bold);
    TextLayout::FlatRun lower = last;
    lower.color = "#ff0000";
    EXPECT_EQ(back[2], lower);
}

TEST_F(TextEditRunsTest, OnlyTheUnderlinedLetterReadsBackUnderlined) {
    load({run("ab")});
    setTextEditSelectionRangeWin(control, {1, 2});
    setTextEditUnderlineWin(control, "single");
    const std::vector<TextLayout::FlatRun> back = readTextEditRunsWin(control, 1);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].text, "a");
    EXPECT_FALSE(back[0].underline.has_value());
    EXPECT_EQ(back[1].text, "b");
    EXPECT_EQ(back[1].underline, std::optional<std::string>("single"));
}

TEST_F(TextEditRunsTest, ALineFeedIsWrittenAsCarriageReturnLineFeedAndReadsBackAsOne) {
    load({run("a\nb")});
    EXPECT_EQ(text(), u"a\r\nb");
    const std::vector<TextLayout::FlatRun> back = readTextEditRunsWin(control, 1);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].text, "a\nb");
}

TEST_F(TextEditRunsTest, SizesAreWrittenAtTheZoomAndReadBackAtDesignScale) {
    load({run("a", "#000000", 12)}, 2);
    EXPECT_EQ(formatAt(0, 1).yHeight, 480);
    EXPECT_EQ(readTextEditRunsWin(control, 2)[0].sizePt, 12);
    EXPECT_EQ(textEditRunFormatWin(run("x", "#000000", 0), annotation, 1).yHeight, 1);
}

TEST_F(TextEditRunsTest, SizesReadBackExactlyAtAZoomAFloatCannotHold) {
    for (const double size : {24.0, 12.0, 10.5, 48.0}) {
        load({run("a", "#000000", size)}, 1.4f);
        EXPECT_EQ(readTextEditRunsWin(control, 1.4f)[0].sizePt, size) << size;
    }
}

TEST_F(TextEditRunsTest, NeighboursWithinAFiftiethOfAPointJoinOneRun) {
    struct Case {
        double second;
        size_t runs;
    };
    // At zoom 5 the control holds sizes to a hundredth of a point.
    for (const Case c : {Case{12.04, 1}, Case{12.05, 2}}) {
        load({run("a", "#000000", 12), run("b", "#000000", c.second)}, 5);
        const std::vector<TextLayout::FlatRun> back = readTextEditRunsWin(control, 5);
        ASSERT_EQ(back.size(), c.runs) << c.second;
        EXPECT_EQ(back[0].sizePt, 12) << c.second;
    }
}

TEST_F(TextEditRunsTest, AnEmptyControlReadsBackAsNoRuns) {
    load({});
    EXPECT_TRUE(readTextEditRunsWin(control, 1).empty());
    EXPECT_TRUE(readTextEditRunsWin(nullptr, 1).empty());
}

TEST_F(TextEditRunsTest, UnderlineStylesAndControlTypesMapByTheTable) {
    struct Case {
        std::optional<std::string> style;
        uint8_t type;
    };
    for (const Case& c : {Case{std::nullopt, 0}, Case{"none", 0}, Case{"single", 1}, Case{"double", 3},
                          Case{"dotted", 4}, Case{"dashed", 5}, Case{"thick", 9}, Case{" Thick ", 9},
                          Case{"wavy", 1}})
        EXPECT_EQ(richEditUnderlineTypeWin(c.style), c.type) << c.style.value_or("nil");
    struct Back {
        uint8_t type;
        uint32_t effects;
        std::optional<std::string> style;
    };
    for (const Back& b : {Back{1, CFE_UNDERLINE, "single"}, Back{2, CFE_UNDERLINE, "single"},
                          Back{8, CFE_UNDERLINE, "single"}, Back{10, CFE_UNDERLINE, "single"},
                          Back{200, CFE_UNDERLINE, "single"}, Back{3, CFE_UNDERLINE, "double"},
                          Back{4, CFE_UNDERLINE, "dotted"}, Back{5, CFE_UNDERLINE, "dashed"},
                          Back{6, CFE_UNDERLINE, "dashed"}, Back{7, CFE_UNDERLINE, "dashed"},
                          Back{9, CFE_UNDERLINE, "thick"}, Back{3, 0, std::nullopt}, Back{0, CFE_UNDERLINE, std::nullopt}})
        EXPECT_EQ(underlineStyleFromRichEditWin(b.type, b.effects), b.style) << int(b.type);
}

TEST_F(TextEditRunsTest, AMonospacedTextUsesCourierNew) {
    annotation.mono = true;
    const CHARFORMAT2W cf = textEditRunFormatWin(run("a"), annotation, 1);
    EXPECT_EQ(std::u16string(cf.szFaceName), u"Courier New");
    EXPECT_EQ(cf.dwMask, 0xE0830007u);
}

TEST_F(TextEditRunsTest, AColourSetWithOnlyACaretReachesTheWholeTextAndTheTypingFormat) {
    load({run("ab")});
    setTextEditSelectionRangeWin(control, {1, 1});
    setTextEditCharFormatWin(control, std::string("#0000ff"), 30.0, 1);
    EXPECT_EQ(formatAt(0, 2).crTextColor, RGB(0, 0, 255));
    EXPECT_EQ(formatAt(0, 2).yHeight, 600);
    const CHARFORMAT2W caret = formatAt(2, 2);
    EXPECT_EQ(caret.crTextColor, RGB(0, 0, 255));
    // With a selection only the selection changes.
    setTextEditSelectionRangeWin(control, {0, 1});
    setTextEditCharFormatWin(control, std::string("#ff0000"), std::nullopt, 1);
    EXPECT_EQ(formatAt(1, 2).crTextColor, RGB(0, 0, 255));
    EXPECT_EQ(formatAt(0, 1).yHeight, 600);
    const CHARFORMAT2W made = makeSizeColorCharFormatWin(std::nullopt, 10.0, 2);
    EXPECT_EQ(made.dwMask, CFM_SIZE);
    EXPECT_EQ(made.yHeight, 400);
}

TEST_F(TextEditRunsTest, ToggleMakesAHalfBoldSelectionBoldThenPlainAndScriptsExcludeEachOther) {
    load({run("ab")});
    setTextEditSelectionRangeWin(control, {0, 1});
    toggleTextEditEffectWin(control, CFM_BOLD, CFE_BOLD);
    setTextEditSelectionRangeWin(control, {0, 2});
    toggleTextEditEffectWin(control, CFM_BOLD, CFE_BOLD);
    EXPECT_NE(formatAt(0, 2).dwMask & CFM_BOLD, 0u);
    EXPECT_NE(formatAt(0, 2).dwEffects & CFE_BOLD, 0u);
    toggleTextEditEffectWin(control, CFM_BOLD, CFE_BOLD);
    EXPECT_EQ(formatAt(0, 2).dwEffects & CFE_BOLD, 0u);
    toggleTextEditEffectWin(control, 0x30000, CFE_SUPERSCRIPT);
    toggleTextEditEffectWin(control, 0x30000, CFE_SUBSCRIPT);
    EXPECT_EQ(formatAt(0, 2).dwEffects & 0x30000, CFE_SUBSCRIPT);
}

TEST_F(TextEditRunsTest, TheSelectionStyleReadsMixedAttributesAsOffAndNothingWithoutAnEdit) {
    load({run("ab")});
    EXPECT_EQ(textEditSelectionStyleWin(), TextStyleStateWin{});
    gTextEditHwnd = control;
    setTextEditSelectionRangeWin(control, {0, 1});
    toggleTextEditEffectWin(control, CFM_BOLD, CFE_BOLD);
    toggleTextEditEffectWin(control, 0x30000, CFE_SUPERSCRIPT);
    EXPECT_EQ(textEditSelectionStyleWin(), (TextStyleStateWin{true, false, true, false}));
    setTextEditSelectionRangeWin(control, {0, 2});
    EXPECT_EQ(textEditSelectionStyleWin(), TextStyleStateWin{});
    setTextEditUnderlineWin(control, "thick");
    EXPECT_EQ(textEditSelectionUnderlineWin(control), std::optional<std::string>("thick"));
    setTextEditSelectionRangeWin(control, {1, 1});
    setTextEditUnderlineWin(control, std::nullopt);
    EXPECT_EQ(textEditSelectionUnderlineWin(control), std::nullopt);
    setTextEditSelectionRangeWin(control, {0, 2});
    EXPECT_EQ(textEditSelectionUnderlineWin(control), std::nullopt);
    EXPECT_EQ(textEditTopInsetWin(control), 0);
}

TEST_F(TextEditRunsTest, AlignmentIsSetForTheWholeText) {
    load({run("a\nb")});
    setTextEditAlignmentWin(control, "center");
    PARAFORMAT pf;
    SendMessageW(control, EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
    EXPECT_EQ(pf.wAlignment, PFA_CENTER);
    for (const auto& [name, value] : {std::pair{"right", PFA_RIGHT}, std::pair{"left", PFA_LEFT},
                                      std::pair{"justify", PFA_LEFT}}) {
        setTextEditAlignmentWin(control, name);
        SendMessageW(control, EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
        EXPECT_EQ(pf.wAlignment, value) << name;
    }
}

// Imported text that changes face within the object: each run is edited in
// its own face and reads back in it, so editing keeps the pieces' faces.
TEST_F(TextEditRunsTest, ARunInAnImportedFaceIsEditedInItAndReadsBackInIt) {
    const std::optional<std::string> face = importedfacetest::registerHIFace();
    ASSERT_TRUE(face) << importedfacetest::kSerif << " is not installed (tools/setup.sh)";
    TextLayout::FlatRun imported = run("HI");
    imported.face = *face;
    load({run("a"), imported, run("b")});
    EXPECT_EQ(std::u16string(formatAt(0, 1).szFaceName), u"Arial");
    EXPECT_EQ(std::u16string(formatAt(1, 3).szFaceName), base::utf8ToUtf16("QV" + *face));
    const std::vector<TextLayout::FlatRun> back = readTextEditRunsWin(control, 1);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0], run("a"));
    EXPECT_EQ(back[1], imported);
    EXPECT_EQ(back[2], run("b"));
}
