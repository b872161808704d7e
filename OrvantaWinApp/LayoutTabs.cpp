/*
 * Derives the tab titles from the layouts, replacing the whole list at once.
 */
#include "OrvantaWinApp/LayoutTabs.h"

#include "OrvantaWinApp/DocumentState.h"

std::string layoutTabTitleWin(const Layout& layout, int64_t index) {
    if (layout.name && !layout.name->empty()) return *layout.name;
    return "Layout " + std::to_string(index + 1);
}

void refreshLayoutTabTitles() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    std::vector<std::string> titles;
    const auto& layouts = doc->layouts();
    titles.reserve(layouts.size());
    int64_t i = 0;
    // Unnamed layouts count their position among all layouts: after two named ones, the third is
    // "Layout 3".
    for (const Layout& layout : layouts) titles.push_back(layoutTabTitleWin(layout, i++));
    gLayoutNames = std::move(titles);
}
