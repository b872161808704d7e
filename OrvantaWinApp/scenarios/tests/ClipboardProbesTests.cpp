// The clipboard probes against the headless window system's clipboard.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvantaWinApp/scenarios/ClipboardProbes.h"
#include "platform/HeadlessDriver.h"

namespace {

// The view measures a literal up to its first zero byte, so texts passed here must not hold one.
std::vector<uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Opens, empties, hands the texts over under their names and closes.
bool offer(const std::vector<std::pair<std::string, std::string>>& formats) {
    // A clipboard that cannot be opened is left as it was, since emptying comes only after this
    // check.
    if (!OpenClipboard(nullptr)) return false;
    EmptyClipboard();
    bool ok = true;
    // The call stands before "&& ok" so that every format is still tried after one has failed. The
    // other way round, the first failure would skip the rest.
    for (const auto& [name, text] : formats) ok = setClipboardBytesUnderNameWin(name, text) && ok;
    CloseClipboard();
    return ok;
}

}  // namespace

TEST(ClipboardProbes, AnEmptyBufferStillGoesOnAsAZeroSizeBlock) {
    platform::HeadlessDriver driver;
    // No OpenClipboard comes first here, unlike in offer: the probe under test has to do its own
    // opening.
    ASSERT_TRUE(putBytesOnClipboardWin(nullptr, "PNG", {}));
    EXPECT_TRUE(clipboardHasNamedFormatWin("PNG"));
    // A block without bytes cannot be locked: there is nothing to look at.
    EXPECT_EQ(inspectClipboardFormatWin("PNG"), ClipboardFormatHeadWin{});
}

TEST(ClipboardProbes, PuttingBytesReplacesWhatTheClipboardHeld) {
    platform::HeadlessDriver driver;
    // Both formats go on in one open session. A second call of offer would empty the clipboard and
    // drop the first one.
    ASSERT_TRUE(offer({{"TIFF", "MARKER_TIFF"}, {"JFIF", "MARKER_JFIF"}}));
    EXPECT_TRUE(clipboardHasNamedFormatWin("TIFF"));
    EXPECT_TRUE(clipboardHasNamedFormatWin("JFIF"));
    ASSERT_TRUE(putBytesOnClipboardWin(nullptr, "PNG", bytesOf("\x89PNG\r\n")));
    EXPECT_FALSE(clipboardHasNamedFormatWin("TIFF"));
    EXPECT_FALSE(clipboardHasNamedFormatWin("JFIF"));
    EXPECT_TRUE(clipboardHasNamedFormatWin("PNG"));
}

TEST(ClipboardProbes, SignaturesArePdfForTheShortNameAndPngForEveryOtherName) {
    platform::HeadlessDriver driver;
    struct Case {
        const char* name;
        std::string bytes;
        ClipboardFormatHeadWin expected;
    };
    // Expected values read as present, size in bytes, signature matched. "%PDF-1.7" has 8 bytes
    // and matches under "PDF", but under the long name the same bytes are held against the PNG
    // signature and fail.
    const Case cases[] = {
        {"PDF", "%PDF-1.7", {true, 8, true}},
        {"Portable Document Format", "%PDF-1.7", {true, 8, false}},
        {"Portable Document Format", "\x89PNG", {true, 4, true}},
        {"PNG", "\x89PNG\r\n\x1a\n", {true, 8, true}},
        {"PNG", "\x89PN", {true, 3, false}},  // too short to carry the signature
        {"PDF", "%PD", {true, 3, false}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(offer({{c.name, c.bytes}})) << c.name;
        EXPECT_EQ(inspectClipboardFormatWin(c.name), c.expected) << c.name << " " << c.bytes.size();
    }
    // Offering PNG alone also removes the PDF block that the last case left behind, so the lookup
    // below really finds nothing.
    ASSERT_TRUE(offer({{"PNG", "\x89PNG"}}));
    EXPECT_EQ(inspectClipboardFormatWin("PDF"), ClipboardFormatHeadWin{});  // nothing under that name
}

TEST(ClipboardProbes, AFormatPlacedWhileTheClipboardIsClosedIsRefused) {
    platform::HeadlessDriver driver;
    // The driver is fresh and nothing has called OpenClipboard, so the refusal must also leave no
    // trace under the name.
    EXPECT_FALSE(setClipboardBytesUnderNameWin("PNG", "x"));
    EXPECT_FALSE(clipboardHasNamedFormatWin("PNG"));
}
