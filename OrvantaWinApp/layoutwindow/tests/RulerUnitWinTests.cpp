// Ruler units per inch, as the layout paint hands them to the ruler builder.

#include "OrvantaWinApp/layoutwindow/RulerUnitWin.h"

#include <gtest/gtest.h>

namespace {

TEST(RulerUnitWin, UnitsPerInch) {
    EXPECT_EQ(unitsPerInch(RulerUnitWin::cm), 2.54);
    EXPECT_EQ(unitsPerInch(RulerUnitWin::inch), 1.0);
}

}  // namespace
