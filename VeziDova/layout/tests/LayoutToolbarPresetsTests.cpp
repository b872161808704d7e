// Toolbar menu lists: shared number lists and paper values, localized labels.
// ctest-labels: layoutops

#include "VeziDova/layout/LayoutToolbarPresets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VeziDova/layout/tests/LanguageFixture.h"

namespace {

using namespace LayoutToolbarPresets;

class LayoutToolbarPresetsTest : public layouttest::LanguageTest {};

TEST_F(LayoutToolbarPresetsTest, NumberListsAndPaperValues) {
    EXPECT_EQ(std::vector<double>(fontSizes().begin(), fontSizes().end()),
              (std::vector<double>{6, 8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 32, 36, 40, 44, 48, 54, 60, 66, 72,
                                   80, 88, 96}));
    EXPECT_EQ(std::vector<double>(lineWidths().begin(), lineWidths().end()),
              (std::vector<double>{0.5, 1, 1.5, 2, 3, 4, 6, 8}));
    EXPECT_EQ(std::vector<std::string>(paperValues().begin(), paperValues().end()),
              (std::vector<std::string>{"auto", "794x1123", "1123x794"}));
    // Both results are alive while they are compared, so equal pointers mean the same storage and
    // not an address used twice. A list built anew on each call would fail here.
    EXPECT_EQ(paperValues().data(), paperValues().data());  // one shared list
    EXPECT_EQ(fontSizes().data(), fontSizes().data());
}

TEST_F(LayoutToolbarPresetsTest, LabelsFollowTheLanguage) {
    useLanguage(true);
    // Labels pair with paperValues by index: "auto" is the first entry, then portrait 794x1123,
    // then landscape 1123x794. Reordering one list alone would make a menu entry select the wrong
    // paper.
    EXPECT_EQ(paperLabels(), (std::vector<std::string>{"自由", "A4 縦", "A4 横"}));
    EXPECT_EQ(batchOrderLabels(), (std::vector<std::string>{"横方向", "縦方向"}));
    const std::vector<ArrowPreset> ja = arrowPresets();
    // Stops the test before ja[5] and the loop below could read past the end.
    ASSERT_EQ(ja.size(), 6u);
    EXPECT_EQ(ja[0], (ArrowPreset{"classic", "small", "標準 小"}));
    EXPECT_EQ(ja[5], (ArrowPreset{"slim", "large", "細型 大"}));

    useLanguage(false);
    EXPECT_EQ(paperLabels(), (std::vector<std::string>{"Free", "A4 portrait", "A4 landscape"}));
    EXPECT_EQ(batchOrderLabels(), (std::vector<std::string>{"Across", "Down"}));
    const std::vector<ArrowPreset> en = arrowPresets();
    const std::vector<std::string> want{"Classic small", "Classic medium", "Classic large",
                                        "Slim small",    "Slim medium",    "Slim large"};
    // Only the label may change with the language; style and size must be equal in both. The three
    // sizes run within each style, so index 5 is the second style's third size, slim large.
    for (size_t i = 0; i < en.size(); ++i) {
        EXPECT_EQ(en[i].label, want[i]);
        EXPECT_EQ(en[i].style, ja[i].style);
        EXPECT_EQ(en[i].size, ja[i].size);
    }
}

}  // namespace
