#include "OrvantaWinApp/workspace/LayoutPaper.h"

#include <memory>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"

void setLayoutPaperWin(const std::string& paper) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    // Choosing the paper the layout already has is still a step of its own.
    doc->pushUndo();
    Layout layout = doc->currentLayout();
    layout.paper = paper;
    doc->commitCurrentLayout(std::move(layout));
    gWsDirty = true;
    // The tile rebuild derives the sheet size from the new paper.
    rebuildLayoutTilesFromDoc(true);
    buildPaperTile();
    buildLayoutChromeTile();
    if (const HWND layoutHwnd = gLayoutHwnd; layoutHwnd) InvalidateRect(layoutHwnd, nullptr, TRUE);
}
