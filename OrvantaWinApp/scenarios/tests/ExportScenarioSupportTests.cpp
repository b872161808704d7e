// The byte and font checks of the export scenarios: the run search at the
// edges of the haystack, pairwise distinctness of buffers, the face that
// serves a requested font, and file writes that fail with a reason.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "OrvantaWinApp/scenarios/ExportScenarioSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Goes through std::string, so a literal is taken up to its first zero byte.
Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(ExportScenarioSupport, ARunIsFoundAnywhereButNeverWhenEmptyOrLonger) {
    // The literal is split after \x04 because a hex escape takes in every hex digit that follows,
    // and "abc" would become part of it.
    const Bytes hay = bytesOf("PK\x03\x04" "abcPNGxyz");
    struct Case {
        std::string needle;
        bool found;
    };
    // Covers a run at the start, at the end, in the middle and over the whole buffer. "PNGz"
    // agrees for three bytes and then differs. "zz" would need one byte past the last z.
    const Case cases[] = {{"PK", true},        {"xyz", true},   {"PNG", true},  {"PK\x03\x04" "abcPNGxyz", true},
                          {"PK\x03\x04" "abcPNGxyz!", false}, {"", false}, {"PNGz", false}, {"zz", false}};
    for (const Case& c : cases) EXPECT_EQ(dataContainsBytesWin(hay, bytesOf(c.needle)), c.found) << c.needle;
    EXPECT_FALSE(dataContainsBytesWin(Bytes{}, bytesOf("a")));
}

TEST(ExportScenarioSupport, BuffersAreDistinctUnlessTwoHoldTheSameBytes) {
    // With fewer than two buffers there is no pair to compare, so the answer is true.
    EXPECT_TRUE(allPairwiseDistinctWin({}));
    EXPECT_TRUE(allPairwiseDistinctWin({bytesOf("a")}));
    EXPECT_TRUE(allPairwiseDistinctWin({bytesOf("a"), bytesOf("ab"), bytesOf("b")}));
    // The equal buffers are the first and the last, so comparing neighbours alone would miss them.
    EXPECT_FALSE(allPairwiseDistinctWin({bytesOf("a"), bytesOf("b"), bytesOf("a")}));
    EXPECT_FALSE(allPairwiseDistinctWin({Bytes{}, Bytes{}}));
}

TEST(ExportScenarioSupport, TheResolvedFaceIsTheOneThatServesTheRequest) {
    // The expected names depend on the fonts the test environment offers: Arial has to resolve to
    // itself here.
    EXPECT_EQ(resolvedFontFaceWin("Arial"), "Arial");
    // No Meiryo here: the Japanese slot's family serves it.
    EXPECT_EQ(resolvedFontFaceWin("Meiryo"), "IPAPGothic");
    // An unknown family still gets some face. Which one is left open: it only has to be named and
    // differ from the request.
    const std::optional<std::string> unknown = resolvedFontFaceWin("ThisFontDoesNotExistXYZ123");
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->empty());
    EXPECT_NE(*unknown, "ThisFontDoesNotExistXYZ123");
}

TEST(ExportScenarioSupport, HeadsAreComparedByteForByte) {
    EXPECT_TRUE(bytesStartWithWin(bytesOf("%PDF-1.4"), "%PDF-"));
    // Four bytes cannot hold a head of five, so the answer is false although all four agree.
    EXPECT_FALSE(bytesStartWithWin(bytesOf("%PDF"), "%PDF-"));
    EXPECT_FALSE(bytesStartWithWin(bytesOf("PK"), "%PDF-"));
    // An empty head fits any buffer, whereas the run search above never finds an empty needle.
    EXPECT_TRUE(bytesStartWithWin(Bytes{}, ""));
}

TEST(ExportScenarioSupport, AWriteIntoAMissingFolderTellsWhyAndAReadOfItGivesNoBytes) {
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "export_support_write";
    // Clears what an earlier run may have left, since an existing folder would let the first write
    // succeed.
    std::filesystem::remove_all(dir);
    const std::filesystem::path missing = dir / "no" / "such" / "file.pdf";
    // The returned optional carries the reason for a failure. No value means that the file was
    // written, as with ok.pdf below.
    const std::optional<std::string> error = writeExportFileWin(missing, bytesOf("%PDF-"));
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->empty());
    EXPECT_TRUE(fileBytesOrEmptyWin(missing).empty());

    std::filesystem::create_directories(dir);
    EXPECT_FALSE(writeExportFileWin(dir / "ok.pdf", bytesOf("%PDF-1.7")));
    EXPECT_EQ(fileBytesOrEmptyWin(dir / "ok.pdf"), bytesOf("%PDF-1.7"));
    std::filesystem::remove_all(dir);
}

TEST(ExportScenarioSupport, BrokenTextIsRepairedNotDropped) {
    // 0xFF never occurs in UTF-8, so it becomes U+FFFD, the bytes EF BF BD. The expected literal
    // is split so that the b is not read as part of the last escape.
    const Bytes broken = {'a', 0xFF, 'b'};
    EXPECT_EQ(repairedUtf8TextWin(broken), "a\xEF\xBF\xBD" "b");
}

}  // namespace
