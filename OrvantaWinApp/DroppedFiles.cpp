/*
 * Adds imported PDF pages to the layout document, then brings the tabs, tiles, selection overlay
 * and sheet size in line with it and invalidates the layout window.
 */
#include "OrvantaWinApp/DroppedFiles.h"

#include "OrvantaWinApp/ChromeRebuild.h"
#include "OrvantaWinApp/LayoutRebuild.h"
#include "OrvantaWinApp/LayoutTabs.h"
#include "OrvantaWinApp/SelectionOverlay.h"
#include "OrvantaWinApp/SheetTiles.h"
#include "OrvantaWinApp/ShellState.h"
#include "OrvantaWinApp/WorkspaceFiles.h"
#include "renderer/WinAnnotGlyphAtlas.h"

bool addImportedPagesWin(const std::vector<PdfPageAnnots>& pages, bool orient) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc || pages.empty()) return false;
    // Pushed once before the loop, not per page, and only after the early return, so an empty
    // import leaves the undo history alone.
    doc->pushUndo();
    for (size_t i = 0; i < pages.size(); ++i) {
        const PdfPageAnnots& page = pages[i];
        // The first page goes into the layout already active; three pages call addLayout twice.
        if (i > 0) doc->addLayout();
        if (orient) doc->orientPaperToContent(page.sheetW, page.sheetH);
        doc->insertAnnotations(page.annots, true, false, false);
        doc->fitPrintScaleToContent(page.sheetW, page.sheetH);
    }
    gCurLayout = doc->activeLayout();
    refreshLayoutTabTitles();
    if (gBackend) gAnnotGlyphAtlas = sharedAnnotGlyphAtlas(gBackend);
    rebuildLayoutTilesFromDoc(true);
    rebuildSelOverlay();
    const Layout& current = doc->activePage();
    const auto [w, h] = layoutSheetPixelSize(current.paper, current.printScale);
    // rebuildLayoutTilesFromDoc returns before setting the sheet size when there is no backend, so
    // it is set here in either case.
    gSheetW = w;
    gSheetH = h;
    buildPaperTile();
    buildLayoutChromeTile();
    if (const HWND layout = gLayoutHwnd) InvalidateRect(layout, nullptr, TRUE);
    return true;
}
