// Tab titles: a layout's name, else its number counted from 1.

#include <gtest/gtest.h>

#include "OrvantaWinApp/DocumentState.h"
#include "OrvantaWinApp/LayoutTabs.h"

namespace {

TEST(LayoutTabs, NamesOrNumbersAndNothingWithoutADocument) {
    resetDocumentsForTesting();
    *gLayoutNames = {"kept"};
    refreshLayoutTabTitles();
    EXPECT_EQ(gLayoutNames.get(), (std::vector<std::string>{"kept"}));

    Layout named, unnamed, empty;
    named.name = "Figure 2";
    empty.name = "";
    gLayoutDoc = LayoutDoc::make({unnamed, named, empty}, 0);
    refreshLayoutTabTitles();
    EXPECT_EQ(gLayoutNames.get(), (std::vector<std::string>{"Layout 1", "Figure 2", "Layout 3"}));
    resetDocumentsForTesting();
}

}  // namespace
