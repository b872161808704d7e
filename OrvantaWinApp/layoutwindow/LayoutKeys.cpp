#include "OrvantaWinApp/layoutwindow/LayoutKeys.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/GateOps.h"
#include "OrvantaWinApp/layoutwindow/ImagePixels.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/LayoutTabs.h"
#include "OrvantaWinApp/layoutwindow/LayoutZoomScroll.h"
#include "OrvantaWinApp/layoutinput/SelectionOverlay.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/workspace/WindowTitles.h"
#include "VeziDova/layout/LayoutPasteGeom.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

// Where an object stands for the duplicate rule: a plot item's x and y (0 when
// unset), any other object's placing origin.
std::optional<docfield::Point> objectPosition(LayoutDoc& doc, const std::string& id) {
    if (const std::optional<PlotItem> item = doc.plotItem(id)) return docfield::Point(item->x.value_or(0), item->y.value_or(0));
    if (const std::optional<Annotation> a = doc.annotation(id)) {
        const CGPoint o = LayoutPasteGeom::objectOrigin(*a);
        return docfield::Point(o.x, o.y);
    }
    return std::nullopt;
}

}  // namespace

void exitImageCropModeWin() {
    gCropAnnotId = std::nullopt;
    gCropDraft = std::nullopt;
    rebuildSelOverlay();
    if (gLayoutHwnd.get() != nullptr) InvalidateRect(gLayoutHwnd, nullptr, FALSE);
}

void toggleImageCropModeWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const std::optional<std::string> image = doc ? doc->singleSelectedImageId() : std::nullopt;
    if (!image) return;
    if (gCropAnnotId.get() == image) {
        gCropAnnotId = std::nullopt;
        gCropDraft = std::nullopt;
    } else {
        gCropAnnotId = image;
        gCropDraft = ImageCropDraft{};
    }
    rebuildSelOverlay();
    if (gLayoutHwnd.get() != nullptr) InvalidateRect(gLayoutHwnd, nullptr, FALSE);
}

void cancelDraftShapeWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc || !doc->isDrafting()) return;
    doc->cancelDraft();
    gDraftClickInfo = std::nullopt;
    gLayoutToolMode = std::string("select");
    buildLayoutChromeTile();
    redrawLayoutAfterEdit(true);
}

void layoutKeyDownWin(WPARAM vk, bool shift) {
    if (gCropAnnotId->has_value()) {
        if (vk == VK_ESCAPE)
            exitImageCropModeWin();
        else if (vk == VK_RETURN)
            commitImageCropWin();
        return;
    }
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    const double step = shift ? 10 : 1;
    const bool selected = !doc->selectedIds().empty();
    const auto nudge = [&](double dx, double dy) {
        doc->pushUndo();
        doc->translateSelection(dx, dy);
        redrawLayoutAfterEdit(true);
    };
    switch (vk) {
        case VK_BACK:
        case VK_DELETE:
            if (!selected) return;
            doc->deleteSelection();
            redrawLayoutAfterEdit(true);
            return;
        case VK_ESCAPE:
            if (gLayoutToolMode.get() == "poly" || gLayoutToolMode.get() == "bezier") cancelDraftShapeWin();
            return;
        case VK_LEFT:
            if (selected)
                nudge(-step, 0);
            else
                switchActiveLayoutWin(doc->activeLayout() - 1, false);
            return;
        case VK_RIGHT:
            if (selected)
                nudge(step, 0);
            else
                switchActiveLayoutWin(doc->activeLayout() + 1, false);
            return;
        case VK_UP:
            if (selected) nudge(0, -step);
            return;
        case VK_DOWN:
            if (selected) nudge(0, step);
            return;
        default:
            return;
    }
}

void duplicateSelectionWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    const std::vector<std::string> selected = doc->selectedIds();
    if (selected.empty()) return;

    // What the user made of the previous copy teaches the offset of the next.
    if (const std::optional<std::string> lastId = gDupLastId.get(); lastId && gDupLastSrcPos->has_value()) {
        if (const std::optional<docfield::Point> now = objectPosition(*doc, *lastId)) {
            const docfield::Point d(now->first - (*gDupLastSrcPos)->first, now->second - (*gDupLastSrcPos)->second);
            if (d.first != 0 || d.second != 0) gDupOffset = d;
        }
    }
    if (const std::optional<docfield::Point> source = objectPosition(*doc, selected.back())) gDupLastSrcPos = *source;

    const ClipboardBlob blob = doc->copySelection();
    const std::vector<std::string> pasted = doc->pasteClipboardBlob(blob, gDupOffset->first, gDupOffset->second);
    gDupLastId = pasted.empty() ? std::nullopt : std::optional<std::string>(pasted.back());
    syncActiveLayoutStateWin();
    redrawLayoutAfterEdit(true);
}

void syncActiveLayoutStateWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    gCurLayout = doc->activeLayout();
    refreshLayoutTabTitles();
    if (gBackend) gAnnotGlyphAtlas = sharedAnnotGlyphAtlas(gBackend);
    const std::vector<PlotItem> items = doc->activePage().itemsList().toVector();
    gPlotViewportIndex->rebuild(items);
    std::set<std::string> missing;
    for (const PlotItem& item : items)
        if (item.id && item.fileId && !gItemPlotCache->count(*item.id)) missing.insert(*item.fileId);
    for (const std::string& file : missing) refreshLayoutItemsForFile(file);
    rebuildLayoutTilesFromDoc(true);
    rebuildSelOverlay();
    buildPaperTile();
    buildLayoutChromeTile();
    updateWindowTitlesWin();
}
