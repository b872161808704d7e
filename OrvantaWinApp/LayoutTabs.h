#pragma once
// The titles of the layout tabs.

#include <cstdint>
#include <string>

#include "VeziDova/model/Layout.h"

// A layout's own name, or "Layout " and its position counted from 1 when it
// has none or an empty one.
std::string layoutTabTitleWin(const Layout& layout, int64_t index);

// gLayoutNames from the layout document, one title per layout in order;
// unchanged without a document.
void refreshLayoutTabTitles();
