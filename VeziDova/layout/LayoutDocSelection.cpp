// Selection and groups of the active page. Selection changes are page
// commits that leave the object lists alone, so they move only `revision`;
// none of them records an undo step.

#include <algorithm>

#include "VeziDova/layout/LayoutDoc.h"

void LayoutDoc::commitSelection(std::optional<std::vector<std::string>> selSet, bool setSel,
                                std::optional<std::string> sel) {
    if (selSet) {
        Layout page = currentLayout();
        page.selSet = std::move(*selSet);
        commitCurrentLayout(std::move(page));
    }
    if (setSel) {
        Layout page = currentLayout();
        page.sel = std::move(sel);
        commitCurrentLayout(std::move(page));
    }
}

void LayoutDoc::clearSelection() {
    commitSelection(std::vector<std::string>{}, true, std::nullopt);
    Layout page = currentLayout();
    page.groupFocusId.reset();
    commitCurrentLayout(std::move(page));
    endPathEditing();
}

void LayoutDoc::endPathEditing() {
    polyEditId.reset();
    bezierEditId.reset();
    bezierPointEditId.reset();
    bezierPointEditIndex.reset();
}
