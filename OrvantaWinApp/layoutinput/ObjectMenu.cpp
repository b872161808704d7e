/*
 * Builds the object menu from the current selection as a plain list of entries, mirrors that list
 * in a native menu and carries out the chosen entry by its offset. Showing and running are
 * separate steps: the window receives the command id, and the dispatcher expects the bare offset
 * without the base. An offset given to an entry must therefore match a case or range in the
 * dispatcher. Both steps also rely on gCtxItemId for the plot item and on gObjMenuImageDpi for the
 * image's own resolution. The tab menu follows the same pattern, with gPendingTabMenuIndex
 * carrying the tab from one step to the other.
 */
#include "OrvantaWinApp/layoutinput/ObjectMenu.h"

#include <algorithm>
#include <set>

#include "OrvantaWinApp/panels/AdjustHost.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/import/ClipboardPaste.h"
#include "OrvantaWinApp/export/ClipboardSvg.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/panels/GateStyleHost.h"
#include "OrvantaWinApp/export/LayoutClipboard.h"
#include "OrvantaWinApp/layoutwindow/LayoutKeys.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/LayoutTabs.h"
#include "OrvantaWinApp/layoutinput/LayoutToolbarCommands.h"
#include "OrvantaWinApp/panels/LineSpacingHost.h"
#include "OrvantaWinApp/layoutinput/ObjectOps.h"
#include "OrvantaWinApp/import/Ocr.h"
#include "OrvantaWinApp/panels/PlotSettingsHost.h"
#include "OrvantaWinApp/export/PngExport.h"
#include "OrvantaWinApp/layoutinput/SelectionOverlay.h"
#include "OrvantaWinApp/export/SelectionPdf.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "base/AppLocalization.h"
#include "VeziDova/shapes/ShapeConversion.h"
#include "VeziDova/layout/ImagePixelSize.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/ParametricShapeDrawing.h"
#include "VeziDova/layout/SelectionExportGeometry.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "VeziDova/text/UnderlineStyle.h"
#include "base/Utf.h"

namespace {

using SubItem = ObjMenuEntry::SubItem;

// Gate i has the code 40 + i. The dispatcher tests this range before the underline codes, so
// kObjMenuMaxGates must not exceed 60, or gates would take over codes from 100 on.
constexpr int64_t kGateCodeBase = 40;
// 100 removes the underline and style i has the code 101 + i. With 110 as the last accepted code
// there is room for ten styles; further ones would be listed but ignored when chosen.
constexpr int64_t kUnderlineNone = 100;
constexpr int64_t kUnderlineLast = 110;

// Moves an offset into the window's command id range; the dispatcher takes the offset with this
// base removed again.
UINT_PTR nativeId(int64_t offset) { return static_cast<UINT_PTR>(kObjMenuCommandBase + offset); }

void appendText(HMENU menu, UINT flags, UINT_PTR id, const std::string& label) {
    // The UTF-16 text lives only until the end of this call, which is enough because AppendMenuW
    // copies the string.
    AppendMenuW(menu, flags, id, base::utf8ToUtf16(label).c_str());
}

// The underline shown as current in the "下線" submenu.
std::optional<std::string> currentUnderlineStyle(LayoutDoc& doc) {
    // The in-place editor's own style takes over once the editor answers it
    // (richEditUnderlineStyleWin); until then the selection's is shown.
    return doc.commonUnderlineStyle();
}

std::vector<SubItem> underlineItems(LayoutDoc& doc) {
    const std::optional<std::string> current = currentUnderlineStyle(doc);
    std::vector<SubItem> items;
    const std::string none = AppLocalization::lookup("なし");
    // Submenu items carry no check flag, so the current choice is marked by a star within the
    // label. Without a current style the mark goes to the entry that removes the underline.
    items.push_back({current ? none : "* " + none, kUnderlineNone, true});
    for (size_t i = 0; i < UnderlineStyle::all.size(); ++i) {
        const std::string_view style = UnderlineStyle::all[i];
        const std::string label = UnderlineStyle::label(style);
        // An absent current style equals none of the listed ones, so at most the matching entry
        // gets the star.
        items.push_back({current == style ? "* " + label : label, kUnderlineNone + 1 + static_cast<int64_t>(i), true});
    }
    return items;
}

// The code holds only the gate's position, so the third gate gets 42. The dispatcher builds the
// gate list again and looks the position up there, which means both must use the order of
// contextPlotGatesWin.
std::vector<SubItem> gateStyleItems(const std::vector<std::pair<std::string, GateObj>>& gates) {
    std::vector<SubItem> items;
    const size_t shown = std::min<size_t>(gates.size(), kObjMenuMaxGates);
    for (size_t i = 0; i < shown; ++i) {
        const auto& [id, gate] = gates[i];
        // A gate with a missing or empty name is listed by its id, so that no entry is blank.
        const std::string label = gate.name && !gate.name->empty() ? *gate.name : id;
        items.push_back({label, kGateCodeBase + static_cast<int64_t>(i), true});
    }
    if (gates.size() > shown) {
        dlog("ゲートスタイル: offset名前空間(" + std::to_string(kObjMenuMaxGates) + "件)を超えたため " +
             std::to_string(gates.size() - shown) + " 件を省略");
    }
    return items;
}

// Absent when there are no objects to export or when ImagePixelSize gives no resolution for them.
// Code 37 falls back on this function too, so menu and export agree on what counts as an image
// with its own resolution.
std::optional<double> singleImageDpi(const LayoutDoc& doc) {
    const std::optional<SelectionExportGeometry::Selection> selection = SelectionExportGeometry::selectedObjects(doc);
    if (!selection) return std::nullopt;
    return ImagePixelSize::ofSingleImageSelection(selection->items, selection->annots);
}

std::vector<SubItem> exportItems(const LayoutDoc& doc) {
    std::vector<SubItem> items = {{AppLocalization::lookup("PDF"), 28, true}};
    // Remembered for code 37, so that the export uses the very resolution this menu was built
    // with.
    gObjMenuImageDpi = singleImageDpi(doc);
    if (gObjMenuImageDpi) {
        items.push_back({AppLocalization::lookup("PNG（元の解像度）"), 37, true});
        // The native resolution replaces the fixed choices; the two are not offered side by side.
        return items;
    }
    const int64_t dpis[] = {72, 144, 300, 600};
    // The codes 7 to 10 stand for these resolutions in this order, and the dispatcher repeats the
    // numbers: i = 2 gives code 9, which exports at 300 dpi. Both places have to change together.
    for (int64_t i = 0; i < 4; ++i) items.push_back({AppLocalization::format("PNG %@dpi", dpis[i]), 7 + i, true});
    return items;
}

void redraw() { redrawLayoutAfterEdit(true); }

// The converted shapes lose their adjust handles.
void afterShapeConversion() {
    // Overlay and chrome are built before the redraw, so that the repaint already finds them
    // matching the new shapes.
    rebuildSelOverlay();
    buildLayoutChromeTile();
    redraw();
}

void invalidateLayout() {
    // Only requests a repaint, without erasing the background first. It serves changes of the
    // view, such as guides or node editing, where no object on the page has changed.
    if (const HWND hwnd = gLayoutHwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

void toggleGuides(LayoutDoc& doc) {
    const std::optional<LayoutGuides> guides = doc.currentGuides();
    // Guides that are absent or have no flag count as hidden, so the first toggle shows them.
    const bool shown = guides && guides->on.value_or(false);
    doc.setGuides(!shown, gSheetW, gSheetH);
    // Built after the document has taken the new state, since the function gets no arguments and
    // has to find it there.
    buildGuidesTileWin();
    invalidateLayout();
}

// The inverse of the first selected text's mono flag in page order.
bool nextMonoValue(LayoutDoc& doc) {
    const std::vector<std::string> textIds = doc.selectedTextAnnotationIds();
    const std::set<std::string> texts(textIds.begin(), textIds.end());
    for (const Annotation& a : doc.activePage().annotsList()) {
        // The first selected text decides for the whole selection: if it is mono and the next one
        // is not, both are set to not mono. Page order is used, not the order of selecting.
        if (a.id && texts.contains(*a.id)) return !a.mono.value_or(false);
    }
    return true;
}

void applyUnderline(LayoutDoc& doc, int64_t code) {
    const int64_t index = code - kUnderlineNone - 1;
    // Code 103 gives index 2, the third style. Code 100 gives -1, which is no style and therefore
    // removes the underline, as does a code beyond the end of the list.
    const bool isStyle = index >= 0 && index < static_cast<int64_t>(UnderlineStyle::all.size());
    // With the in-place editor open the style belongs to its text
    // (setRichEditUnderlineWin); until the editor takes it, the selection's
    // objects are restyled.
    doc.setUnderline(isStyle ? std::string(UnderlineStyle::all[static_cast<size_t>(index)]) : std::string("none"));
    redraw();
}

void editNodes(LayoutDoc& doc) {
    // Asked again instead of trusting the menu, because the command runs after the menu has
    // closed. Without exactly one polygon or Bézier shape nothing happens.
    const std::optional<std::string> id = singleNodeEditableSelectionWin();
    if (!id) return;
    const std::optional<Annotation> a = doc.annotation(*id);
    // The two shape types are edited through separate fields of the document, so the id has to go
    // into the one that matches the type.
    if (a && a->type == "polygon") {
        doc.polyEditId = *id;
    } else {
        doc.bezierEditId = *id;
    }
    rebuildSelOverlay();
    buildLayoutChromeTile();
    invalidateLayout();
}

}  // namespace

// The gates of the plot item the menu was opened on, in the order that the gate codes count by.
// Empty without an item or a document, or when the item has no file.
std::vector<std::pair<std::string, GateObj>> contextPlotGatesWin() {
    const std::optional<std::string> itemId = gCtxItemId;
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!itemId || !doc) return {};
    const std::optional<PlotItem> item = doc->plotItem(*itemId);
    if (!item || !item->fileId) return {};
    // Used when no workspace is loaded or the file has none in it, so that gatesForPlot still gets
    // valid, empty collections. The pointer below refers either to this local or into gFlowWs and
    // is not kept past the call.
    FileWs empty;
    const std::optional<FlowWorkspace>& flowWs = gFlowWs;
    const FileWs* ws = &empty;
    if (flowWs) {
        const auto found = flowWs->files.find(*item->fileId);
        if (found != flowWs->files.end()) ws = &found->second;
    }
    return PlotPayloadBuilder::gatesForPlot(*item, ws->gates, ws->gateOrder, std::nullopt);
}

std::optional<std::string> singleNodeEditableSelectionWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return std::nullopt;
    const std::vector<std::string> ids = doc->selectedIds();
    // Exactly one object: two selected polygons give no result, since node editing works on a
    // single id.
    if (ids.size() != 1) return std::nullopt;
    const std::optional<Annotation> a = doc->annotation(ids.front());
    if (!a || (a->type != "polygon" && a->type != "bezier")) return std::nullopt;
    return ids.front();
}

std::vector<ObjMenuEntry> buildObjectMenuEntriesWin(LayoutDoc& doc, bool isItem) {
    const bool hasSelection = !doc.selectedIds().empty();
    const std::vector<Annotation> annots = SelectionExportGeometry::selectedAnnotations(doc);
    const bool hasTexts = !doc.selectedTextAnnotationIds().empty();

    // Points into annots, so that vector must stay unchanged until the label has been chosen
    // further down.
    const Annotation* roundable = nullptr;
    bool rectOrEllipse = false;
    bool polygonOfTwo = false;
    for (const Annotation& a : annots) {
        // Only the first shape that can be rounded is kept; it later decides the wording for the
        // whole selection.
        if (!roundable && ShapeConversion::canRoundCorners(a)) roundable = &a;
        if (a.type == "rect" || a.type == "ellipse") rectOrEllipse = true;
        if (a.type == "polygon" && a.points && a.points->size() >= 2) polygonOfTwo = true;
    }
    const bool closedPair = doc.selectionHasTwoClosedShapes();
    const std::optional<std::string> baseKind = ParametricShape::baseKindOfSelection(doc);
    const bool lineSpacing = currentLineSpacingTargetWin().has_value();
    const bool embeddedFont = doc.selectionUsesEmbeddedFont();
    const bool hasImages = !doc.selectedImageIds().empty();

    std::vector<ObjMenuEntry> entries;
    // The entries of this first block are listed every time and merely disabled when they do not
    // apply, so they keep their places. The middle block instead leaves out what does not fit the
    // selection.
    entries.push_back(ObjMenuEntry::item(AppLocalization::lookup("↩ 取消"), 0, doc.canUndo()));
    entries.push_back(ObjMenuEntry::item(AppLocalization::lookup("↪ やり直し"), 36, doc.canRedo()));
    entries.push_back(ObjMenuEntry::separator());
    entries.push_back(ObjMenuEntry::item(AppLocalization::lookup("コピー"), 1, hasSelection));
    entries.push_back(ObjMenuEntry::item(AppLocalization::lookup("カット"), 2, hasSelection));
    entries.push_back(ObjMenuEntry::item(AppLocalization::lookup("ペースト"), 3, true));
    entries.push_back(ObjMenuEntry::item(AppLocalization::lookup("複製"), 4, hasSelection));
    entries.push_back(ObjMenuEntry::item(AppLocalization::lookup("すべてを選択"), 5, true));

    // Controls the whole block, separator included. A new entry inside it needs its condition
    // added here as well, or it stays hidden whenever no other condition holds.
    const bool middle = isItem || baseKind || lineSpacing || hasTexts || embeddedFont || roundable || rectOrEllipse ||
                        polygonOfTwo || closedPair || hasImages;
    if (middle) {
        entries.push_back(ObjMenuEntry::separator());
        if (isItem) entries.push_back(ObjMenuEntry::item(AppLocalization::lookup("プロット設定"), 12, true));
        if (baseKind == "polygon") entries.push_back(ObjMenuEntry::item(AppLocalization::lookup("ポリゴンに変換"), 33, true));
        if (baseKind == "bezier") entries.push_back(ObjMenuEntry::item(AppLocalization::lookup("ベジェに変換"), 34, true));
        if (isItem) {
            // Fetched once for both the enabled state and the items; a plot without gates shows
            // the submenu greyed out.
            const std::vector<std::pair<std::string, GateObj>> gates = contextPlotGatesWin();
            entries.push_back(
                ObjMenuEntry::submenu(AppLocalization::lookup("ゲートスタイル"), !gates.empty(), gateStyleItems(gates)));
            entries.push_back(ObjMenuEntry::item(AppLocalization::lookup("書式のコピー"), 29, true));
            entries.push_back(
                ObjMenuEntry::item(AppLocalization::lookup("書式のペースト"), 30, gPlotFormatClipboard->has_value()));
        }
        if (lineSpacing) entries.push_back(ObjMenuEntry::item(AppLocalization::lookup("行間…"), 24, true));
        if (hasTexts) {
            entries.push_back(ObjMenuEntry::checkItem(AppLocalization::lookup("等幅フォント (Courier New)"), 13,
                                                      doc.selectedTextAllMono()));
            entries.push_back(ObjMenuEntry::submenu(AppLocalization::lookup("下線"), true, underlineItems(doc)));
        }
        if (embeddedFont) entries.push_back(ObjMenuEntry::item(AppLocalization::lookup("標準フォントに置換"), 32, true));
        if (roundable) {
            // A plain rect is offered rounding for the first time, any other roundable shape a
            // readjustment.
            const std::string label = roundable->type == "rect" ? AppLocalization::lookup("角を丸める…")
                                                                : AppLocalization::lookup("角を丸める（再調整）…");
            entries.push_back(ObjMenuEntry::item(label, 14, true));
        }
        if (rectOrEllipse) entries.push_back(ObjMenuEntry::item(AppLocalization::lookup("四角/円をベジェ化…"), 15, true));
        if (polygonOfTwo) entries.push_back(ObjMenuEntry::item(AppLocalization::lookup("ポリゴンをベジェ化…"), 16, true));
        if (closedPair) {
            entries.push_back(ObjMenuEntry::item(AppLocalization::lookup("オブジェクト合体"), 17, true));
            entries.push_back(ObjMenuEntry::item(AppLocalization::lookup("オブジェクト分解"), 18, true));
        }
        if (hasImages) {
            entries.push_back(ObjMenuEntry::item(AppLocalization::lookup("明るさ調整…"), 25, true));
            entries.push_back(ObjMenuEntry::item(AppLocalization::lookup("白色透明化…"), 26, true));
            entries.push_back(ObjMenuEntry::item(AppLocalization::lookup("画像の角を丸める…"), 27, true));
            entries.push_back(ObjMenuEntry::item(AppLocalization::lookup("文字列抽出…"), 35, true));
        }
    }

    if (singleNodeEditableSelectionWin())
        entries.push_back(ObjMenuEntry::item(AppLocalization::lookup("頂点を編集"), 31, true));
    // Cleared on every build and filled again only by exportItems, so the resolution of an earlier
    // menu does not survive into one without a selection.
    gObjMenuImageDpi = std::nullopt;
    if (!hasSelection) return entries;
    entries.push_back(ObjMenuEntry::separator());
    // Opacity belongs to annotations; plot items alone would open an empty session.
    entries.push_back(
        ObjMenuEntry::item(AppLocalization::lookup("透明度…"), 19, !doc.selectedAnnotationsInOrder().empty()));
    entries.push_back(ObjMenuEntry::item(AppLocalization::lookup("光沢…"), 20, true));
    entries.push_back(ObjMenuEntry::separator());
    // Only the entry depends on drawable annotations. With plot items alone the submenus follow
    // the separator directly.
    if (!doc.selectedDrawableAnnotations().empty())
        entries.push_back(ObjMenuEntry::item(AppLocalization::lookup("PNG変換…"), 21, true));
    entries.push_back(ObjMenuEntry::submenu(AppLocalization::lookup("特殊コピー"), true,
                                            {{AppLocalization::lookup("PNGコピー"), 11, true},
                                             {AppLocalization::lookup("SVGコピー"), 23, true}}));
    // exportItems also stores the image resolution as a side effect, so the call matters beyond
    // the labels it returns.
    entries.push_back(ObjMenuEntry::submenu(AppLocalization::lookup("エクスポート"), true, exportItems(doc)));
    return entries;
}

void showObjectContextMenu(POINT screenPoint, bool isItem) {
    const HWND hwnd = gLayoutHwnd;
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!hwnd || !doc) {
        dlog("showObjectContextMenu: no hwnd/doc, abort");
        return;
    }
    HMENU menu = CreatePopupMenu();
    if (!menu) {
        dlog("showObjectContextMenu: CreatePopupMenu failed");
        return;
    }
    const std::vector<ObjMenuEntry> entries = buildObjectMenuEntriesWin(*doc, isItem);
    dlog("showObjectContextMenu: entries built count=" + std::to_string(entries.size()) +
         " isItem=" + (isItem ? "true" : "false"));
    for (const ObjMenuEntry& entry : entries) {
        switch (entry.kind) {
            case ObjMenuEntry::Kind::item:
                appendText(menu, entry.enabled ? MF_STRING : MF_GRAYED, nativeId(entry.offset), entry.label);
                break;
            case ObjMenuEntry::Kind::checkItem:
                // Check entries ignore the enabled flag; they can be chosen whether ticked or not.
                appendText(menu, entry.checked ? MF_CHECKED : 0u, nativeId(entry.offset), entry.label);
                break;
            case ObjMenuEntry::Kind::submenu: {
                HMENU sub = CreatePopupMenu();
                // If the submenu cannot be created, only this entry is left out and the rest of
                // the menu still appears.
                if (!sub) break;
                for (const SubItem& item : entry.items)
                    appendText(sub, item.enabled ? 0u : MF_GRAYED, nativeId(item.offset), item.label);
                // For a popup entry the id parameter carries the submenu's handle. From here on
                // the submenu belongs to the parent menu and must not be destroyed on its own.
                appendText(menu, MF_POPUP | (entry.enabled ? 0u : MF_GRAYED), reinterpret_cast<UINT_PTR>(sub),
                           entry.label);
                break;
            }
            case ObjMenuEntry::Kind::separator: AppendMenuW(menu, MF_SEPARATOR, 0, nullptr); break;
        }
    }
    dlog("showObjectContextMenu: native menu built, about to TrackPopupMenu at screen=(" +
         std::to_string(screenPoint.x) + "," + std::to_string(screenPoint.y) + ")");
    // Blocks until the menu closes. Without TPM_RETURNCMD the result tells only whether the call
    // succeeded; the choice itself goes to hwnd as a WM_COMMAND message.
    const BOOL tracked = TrackPopupMenu(menu, TPM_LEFTBUTTON, screenPoint.x, screenPoint.y, 0, hwnd, nullptr);
    dlog(std::string("showObjectContextMenu: TrackPopupMenu returned=") + (tracked ? "true" : "false") +
         " lastError=" + std::to_string(GetLastError()));
    // Frees the attached submenus too. The command message carries only an id, so it does not need
    // the menu any more.
    DestroyMenu(menu);
}

// Runs one choice by its offset. Without a document or layout window nothing happens, and an
// offset outside the cases and both ranges is ignored.
void applyObjectMenuChoiceWin(int64_t code) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const HWND hwnd = gLayoutHwnd;
    if (!doc || !hwnd) return;
    // A copy, so that the cases below keep working on the same item even if the global changes
    // during the call.
    const std::optional<std::string> itemId = gCtxItemId;
    switch (code) {
        // Undo and redo take the same route as the toolbar buttons, so menu and toolbar cannot
        // drift apart.
        case 0: layoutToolbarCommandWin("lt:undo"); return;
        case 36: layoutToolbarCommandWin("lt:redo"); return;
        case 1: copySelectionWin(); return;
        case 2: cutSelectionWin(); return;
        case 3: pasteFromClipboardWin(); return;
        case 4: duplicateSelectionWin(); return;
        case 5:
            doc->selectAll();
            // The selection has changed, so its overlay must be rebuilt before the redraw.
            rebuildSelOverlay();
            redraw();
            return;
        case 6: toggleGuides(*doc); return;
        case 7: exportSelectionPNGWin(hwnd, 72); return;
        case 8: exportSelectionPNGWin(hwnd, 144); return;
        case 9: exportSelectionPNGWin(hwnd, 300); return;
        case 10: exportSelectionPNGWin(hwnd, 600); return;
        case 11: copySelectionAsPNGWin(hwnd); return;
        case 12: openPlotSettingsForSelectionWin(); return;
        case 13:
            doc->setMono(nextMonoValue(*doc));
            redraw();
            return;
        case 14: openAdjustPanelWin(AdjustKind::roundCorners); return;
        case 15:
            doc->convertSelectedShapesToBezier();
            redraw();
            return;
        case 16: openAdjustPanelWin(AdjustKind::polygonBezier); return;
        case 17: unionOrDecomposeSelectionWin("union", doc, hwnd); return;
        case 18: unionOrDecomposeSelectionWin("decompose", doc, hwnd); return;
        case 19: openAdjustPanelWin(AdjustKind::opacity); return;
        case 20: openAdjustPanelWin(AdjustKind::gloss); return;
        case 21: openAdjustPanelWin(AdjustKind::vectorToPng); return;
        case 22: gShowMoveDist = !gShowMoveDist; return;
        case 23:
            // The beep is the only reply given here when the SVG copy fails.
            if (!copySelectionAsSVGWin(hwnd)) MessageBeep(0);
            return;
        case 24: openLineSpacingPanelWin(); return;
        case 25: openAdjustPanelWin(AdjustKind::imageTone); return;
        case 26: openAdjustPanelWin(AdjustKind::imageWhite); return;
        case 27: openAdjustPanelWin(AdjustKind::imageRoundCorners); return;
        case 28: saveSelectedObjectsPDFWin(buildSelectionPDFWin()); return;
        case 29:
            if (itemId) copyPlotFormatWin(*itemId);
            return;
        case 30:
            if (itemId) pastePlotFormatWin(*itemId);
            return;
        case 31: editNodes(*doc); return;
        case 32:
            doc->dropEmbeddedFonts();
            redraw();
            return;
        case 33:
            // A count of zero means that nothing was converted, so the rebuild and redraw are
            // skipped.
            if (doc->convertParametricToPolygons() > 0) afterShapeConversion();
            return;
        case 34:
            if (doc->convertParametricToBeziers() > 0) afterShapeConversion();
            return;
        case 35: ocrSelectedImageWin(); return;
        case 37: {
            std::optional<double> dpi = gObjMenuImageDpi;
            // If the menu stored no resolution, it is worked out from the present selection; if
            // that fails too, nothing is exported.
            if (!dpi) dpi = singleImageDpi(*doc);
            if (dpi) exportSelectionPNGWin(hwnd, *dpi);
            return;
        }
        default: break;
    }
    if (code >= kGateCodeBase && code < kGateCodeBase + kObjMenuMaxGates) {
        if (!itemId) return;
        const std::vector<std::pair<std::string, GateObj>> gates = contextPlotGatesWin();
        const size_t index = static_cast<size_t>(code - kGateCodeBase);
        // The list is built afresh and may have become shorter since the menu opened, hence the
        // bounds check. Code 42 opens the third gate, provided there still is one.
        if (index < gates.size()) openGateStylePanelWin(*itemId, gates[index].first);
        return;
    }
    // Reached for codes that are neither a case nor a gate. Both ends are included, so 100, which
    // removes the underline, passes as well.
    if (code >= kUnderlineNone && code <= kUnderlineLast) applyUnderline(*doc, code);
}

void showTabContextMenuWin(int64_t tabIndex, POINT screenPoint) {
    const HWND hwnd = gLayoutHwnd;
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!hwnd || !doc) return;
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    appendText(menu, MF_STRING, kTabMenuCommandBase, AppLocalization::lookup("名前を変更"));
    // A document's only layout cannot be deleted from this menu: the entry appears from two
    // layouts on.
    if (doc->layouts().size() > 1)
        appendText(menu, MF_STRING, kTabMenuCommandBase + 1, AppLocalization::lookup("レイアウトを削除"));
    // Set before the menu opens, because the command brings back only the choice and not the tab
    // it was made for.
    gPendingTabMenuIndex = tabIndex;
    TrackPopupMenu(menu, TPM_LEFTBUTTON, screenPoint.x, screenPoint.y, 0, hwnd, nullptr);
    DestroyMenu(menu);
}

// The choice counts from kTabMenuCommandBase: 0 renames the tab, 1 asks about deleting it. Other
// values do nothing beyond using up the stored tab.
void applyTabMenuChoice(int64_t choice) {
    const int64_t index = gPendingTabMenuIndex;
    if (index < 0) return;
    // Cleared before acting, so that one opened menu yields at most one action; a repeated command
    // finds -1 and returns above.
    gPendingTabMenuIndex = -1;
    if (choice == 0) beginTabRenameWin(index);
    if (choice == 1) confirmDeleteLayoutTabWin(index);
}
