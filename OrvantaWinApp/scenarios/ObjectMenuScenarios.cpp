// The layout objects' context menu without its popup: the selection step of
// a right-click, the commands chosen by their offsets, the entries the menu
// offers for a selection, and the adjust panels its commands open.

#include <algorithm>
#include <string>
#include <vector>

#include "OrvantaWinApp/layoutinput/LayoutHandleHits.h"
#include "OrvantaWinApp/layoutinput/ObjectMenu.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/panels/AdjustHost.h"
#include "OrvantaWinApp/scenarios/LayoutDrawingSupport.h"
#include "OrvantaWinApp/scenarios/LayoutFixtures.h"
#include "OrvantaWinApp/scenarios/MenuEntryProbes.h"
#include "OrvantaWinApp/scenarios/ObjectMenuScenarios.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioRunner.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/import/ImageDataDecode.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "renderer/AdjustPanel.h"
#include "renderer/AdjustPanelModel.h"

namespace {

// Reads the page's whole list, adds the object at the end and writes the whole list back, so
// objects already there are kept in their order. It does not select the new object; callers do
// that before choosing a menu command.
void appendAnnot(const Annotation& annot) {
    std::vector<Annotation> annots = pageAnnotationsWin();
    annots.push_back(annot);
    replacePageAnnotationsWin(annots);
}

// The scenarios place objects in design units, while the selection step works on client pixels, so
// the point is converted first. The result is the id of the object hit, or nullopt when nothing
// lies there.
std::optional<std::string> rightClickSelectAtDesign(double x, double y) {
    const auto [cx, cy] = designToLayoutClientWin(static_cast<float>(x), static_cast<float>(y));
    return selectObjectAtClientPointWin(static_cast<float>(cx), static_cast<float>(cy));
}

// Missing guides and an unset flag both count as off, so a first toggle on such a document reads
// as false before and is expected to read true after.
bool guidesOn(const LayoutDoc& doc) {
    const std::optional<LayoutGuides> guides = doc.currentGuides();
    return guides && guides->on.value_or(false);
}

// An id that is not found and an unset flag both read as false, which means a false result alone
// does not prove that the object still exists.
bool monoOf(const std::string& id) {
    const std::optional<Annotation> a = findAnnotationByIdWin(id);
    return a && a->mono.value_or(false);
}

// The image a vector-to-PNG commit made: it takes a new id and is the one
// object selected afterwards.
std::optional<Annotation> committedVectorImage(const LayoutDoc& doc) {
    // No selection and a selection of several objects both give nullopt, because neither can be
    // the single image that the commit selects.
    const std::vector<std::string> ids = doc.selectedIds();
    if (ids.size() != 1) return std::nullopt;
    return findAnnotationByIdWin(ids.front());
}

// Sorts a copy, leaving the document's own selection order alone. Two selections holding the same
// ids then print alike whatever order they were made in.
std::vector<std::string> sortedSelection(const LayoutDoc& doc) {
    std::vector<std::string> ids = doc.selectedIds();
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<int64_t> subItemOffsets(const std::vector<ObjMenuEntry::SubItem>& items) {
    std::vector<int64_t> offsets;
    for (const ObjMenuEntry::SubItem& item : items) offsets.push_back(item.offset);
    return offsets;
}

// A missing value prints as -1, which no real pixel size or percentage can be confused with.
std::string optionalNumber(const std::optional<double>& v) { return v ? scenarioValue(*v) : std::string("-1"); }

}  // namespace

// Runs the commands one after another on a single page, so later steps see the objects, selection
// and toggles left by earlier ones. Most steps print the value found beside the value expected and
// carry on; a missing PNG panel is the one result checked here that ends the run.
void scenarioObjectCtxMenuWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT object_ctx_menu: ";
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    // The local shared_ptr keeps this document alive to the end of the scenario, and the later
    // reads of the selection and guides go through it.
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;

    // R1 covers x 50 to 90 and y 50 to 80, R2 starts at x 150. With that gap, the press at (70,
    // 50), the middle of R1's top edge because 50 + 40 / 2 = 70, can concern R1 alone.
    const Annotation r1 = rectAnnotationWin(*doc, 50, 50, 40, 30, "#000000", 2);
    const Annotation r2 = rectAnnotationWin(*doc, 150, 50, 40, 30, "#cc0000", 2);
    replacePageAnnotationsWin({r1, r2});
    dumpLayoutRenderRGBAWin(run.outDir, "00_initial", 1400, 900);

    // An unfilled shape is hit on its outline: the press goes to R1's top edge.
    std::optional<std::string> hit = rightClickSelectAtDesign(70, 50);
    printScenarioLineWin(p + "unselected rightclick hit=" + optionalTextWin(hit) + " (expect " + *r1.id +
                         ") sel=" + scenarioList(doc->selectedIds()) + " (expect just [" + *r1.id + "])");

    // Both rectangles are selected before the same press is repeated on R1. A right-click on a
    // member of a multiple selection is expected to keep the whole selection, where the earlier
    // press on an unselected object was expected to leave just that object.
    setPageSelSetWin({*r1.id, *r2.id});
    hit = rightClickSelectAtDesign(70, 50);
    // Sorted in the same way as sortedSelection, so the printed expectation can be compared with
    // the result character by character.
    std::vector<std::string> both = {*r1.id, *r2.id};
    std::sort(both.begin(), both.end());
    printScenarioLineWin(p + "multi-selected rightclick hit=" + optionalTextWin(hit) +
                         " sel=" + scenarioList(sortedSelection(*doc)) + " (expect both " + scenarioList(both) +
                         " preserved)");

    // The point is far outside both rectangles, which end at x 190 and y 80. The duplicate that
    // follows expects two new objects, so it also depends on this miss leaving R1 and R2 selected.
    hit = rightClickSelectAtDesign(500, 500);
    printScenarioLineWin(p + "empty canvas rightclick hit=" + optionalTextWin(hit) + " (expect nil)");

    int64_t before = pageAnnotationCountWin();
    applyObjectMenuChoiceWin(4);
    printScenarioLineWin(p + "Duplicate offset=4 annots before=" + std::to_string(before) +
                         " after=" + std::to_string(pageAnnotationCountWin()) + " (expect +2)");

    // The expected number is the page's live count, read after the command, so this step needs no
    // change when objects are added or removed above it.
    applyObjectMenuChoiceWin(5);
    printScenarioLineWin(p + "SelectAll offset=5 sel.count=" + std::to_string(doc->selectedIds().size()) +
                         " (expect " + std::to_string(pageAnnotationCountWin()) + ")");

    // The state has to be read before the command because a toggle can only be judged against its
    // starting value; the document may begin with guides on or off.
    const bool guidesBefore = guidesOn(*doc);
    applyObjectMenuChoiceWin(6);
    printScenarioLineWin(p + "GuideToggle offset=6 before=" + scenarioValue(guidesBefore) +
                         " after=" + scenarioValue(guidesOn(*doc)) + " (expect flipped)");
    dumpLayoutRenderRGBAWin(run.outDir, "01_after_dispatch", 1400, 900);

    // One object is selected first so that there is something to clear; an empty result would
    // otherwise say nothing about the call.
    setPageSelSetWin({*r1.id});
    clearLayoutSelectionWin();
    printScenarioLineWin(p + "clearSelection sel=" + scenarioList(doc->selectedIds()) + " (expect empty)");

    // The text object is filled in by hand and leaves mono unset. monoOf therefore starts at
    // false, and the two toggles below should give true and then false.
    Annotation t;
    t.id = doc->nextAnnotationId();
    t.type = "text";
    t.text = "abc";
    t.x = 10;
    t.y = 10;
    t.size = 12;
    appendAnnot(t);
    setPageSelSetWin({*t.id});
    applyObjectMenuChoiceWin(13);
    const bool after1 = monoOf(*t.id);
    applyObjectMenuChoiceWin(13);
    const bool after2 = monoOf(*t.id);
    printScenarioLineWin(p + "monoToggle after1=" + scenarioValue(after1) + "(expect true) after2=" +
                         scenarioValue(after2) + "(expect false)");

    // The conversion is expected to keep the object's id, as the result is looked up under R1's
    // old one. If that id were gone, the type would print as a question mark.
    setPageSelSetWin({*r1.id});
    applyObjectMenuChoiceWin(15);
    const std::optional<Annotation> r1Now = findAnnotationByIdWin(*r1.id);
    printScenarioLineWin(p + "rectToBezier type=" + (r1Now ? r1Now->type.value_or("?") : std::string("?")) +
                         " (expect bezier)");

    // The two rectangles span x 50 to 110 and x 80 to 140 at the same height, so they share a
    // strip 30 units wide and form one connected shape when united.
    const Annotation v1 = rectAnnotationWin(*doc, 50, 400, 60, 60, "#000000", 1);
    const Annotation v2 = rectAnnotationWin(*doc, 80, 400, 60, 60, "#000000", 1);
    appendAnnot(v1);
    appendAnnot(v2);
    setPageSelSetWin({*v1.id, *v2.id});
    // Counted only after both rectangles are on the page; counted earlier, the two additions would
    // hide the drop that the union causes.
    before = pageAnnotationCountWin();
    applyObjectMenuChoiceWin(17);
    printScenarioLineWin(p + "vectorUnion before=" + std::to_string(before) +
                         " after=" + std::to_string(pageAnnotationCountWin()) + " (expect merged, fewer objects)");

    // A solid fill at opacity 1 makes the middle of the exported picture predictable: #00aa00 has
    // a green byte of hex aa, which is 170, and alpha should be 255.
    Annotation g = rectAnnotationWin(*doc, 200, 400, 50, 40, "#00aa00", 2);
    g.fillColor = "#00aa00";
    g.fillOpacity = 1;
    appendAnnot(g);
    setPageSelSetWin({*g.id});
    // The layout is redrawn with the new rectangle before the PNG command runs. The live panel
    // scenario keeps the same order for this kind through redrawFirst.
    redrawLayoutAfterEdit(true);
    applyObjectMenuChoiceWin(21);
    // This is a copy of the open panels, and first points into it. The pointer therefore stays
    // valid when closing the panel changes the global list.
    const std::vector<AdjustPanelState> panels = gAdjustPanels;
    const AdjustPanelState* first = panels.empty() ? nullptr : &panels.front();
    printScenarioLineWin(p + "vectorToPng panel opened count=" + std::to_string(panels.size()) +
                         " kind=" + (first ? std::string(toString(first->kind)) : std::string("<nil>")) +
                         " (expect 1, vectorToPng) previewPxW=" + std::to_string(first ? first->vecPxW : -1) +
                         " previewPxH=" + std::to_string(first ? first->vecPxH : -1) +
                         " (expect both >0 = 開いた瞬間にライブプレビュー済み)");
    // The run has to stop here because the next statement reads first->id.
    if (!first) failAndExitWin("UITEST FAIL object_ctx_menu: no adjust panel for vectorToPng");

    // Passing true commits the panel's result. The commit replaces the selection with the new
    // image, so the image must be looked up before anything else is selected.
    closeAdjustPanelWin(first->id, true);
    const std::optional<Annotation> image = committedVectorImage(*doc);
    printScenarioLineWin(p + "vectorToPng resultType=" + (image ? image->type.value_or("<nil>") : std::string("<nil>")) +
                         " hasDataUrl=" + scenarioValue(image && image->dataUrl.has_value()) +
                         " (expect image, true) w=" + optionalNumber(image ? image->imgPxW : std::nullopt) +
                         " h=" + optionalNumber(image ? image->imgPxH : std::nullopt));
    // The decoder is reached only when an image with a data URL exists; a missing image, a missing
    // URL and a failed decode all end in the same failure line below.
    const std::optional<RgbaImageData> decoded =
        image && image->dataUrl ? decodeAnyImageDataURL(*image->dataUrl) : std::nullopt;
    if (decoded) {
        const int64_t w = decoded->width, h = decoded->height;
        // Index of the centre pixel's red byte, with four bytes per pixel and rows of w pixels.
        // For w = 4 and h = 3 this is (1 * 4 + 2) * 4 = 24, the pixel in column 2 of row 1; green,
        // blue and alpha follow it.
        const size_t at = static_cast<size_t>(((h / 2) * w + w / 2) * 4);
        const std::vector<uint8_t>& px = decoded->pixels;
        printScenarioLineWin(p + "vectorToPng centerPixel r=" + std::to_string(px[at]) +
                             " g=" + std::to_string(px[at + 1]) + " b=" + std::to_string(px[at + 2]) +
                             " a=" + std::to_string(px[at + 3]) + " (expect ~g=170,others low,a=255 for #00aa00 fill)");
    } else {
        printScenarioLineWin("UITEST FAIL object_ctx_menu: vectorToPng dataUrl decode failed");
    }

    const Annotation d = rectAnnotationWin(*doc, 350, 400, 80, 60, "#000000", 1);
    appendAnnot(d);
    setPageSelSetWin({*d.id});
    // The rounding session is driven on the document directly, without menu or panel. The frame
    // returned holds the rectangle's position and size and the starting percentage, expected to be
    // 25.
    const std::optional<LayoutDoc::RoundCornersFrame> start = doc->beginRoundCornersAdjust(*d.id);
    if (!start) {
        printScenarioLineWin("UITEST FAIL object_ctx_menu: beginRoundCorners returned nil");
    } else {
        // The frame from the begin call is handed back unchanged, so the corner percentage is the
        // only thing that moves, from the starting value to 30.
        doc->updateRoundCornersAdjust(*d.id, start->x, start->y, start->w, start->h, 30);
        const std::optional<Annotation> rounded = findAnnotationByIdWin(*d.id);
        // The object, its rounding record and the percentage may each be absent; any gap gives
        // nullopt, which prints as -1.
        const std::optional<double> pct =
            rounded && rounded->_roundRect ? rounded->_roundRect->pct : std::nullopt;
        printScenarioLineWin(p + "roundCorners initPct=" + scenarioValue(start->pct) + "(expect 25) type=" +
                             (rounded ? rounded->type.value_or("?") : std::string("?")) +
                             "(expect bezier) roundRectPct=" + optionalNumber(pct) + "(expect 30)");
    }
    dumpLayoutRenderRGBAWin(run.outDir, "02_after_new_items", 1400, 1000);
}

// Checks the list of entries itself, with no popup and no command run. Unlike the command
// scenario, it compares most results in code and ends the run at the first mismatch, so a later
// check can rely on the earlier ones having passed.
void scenarioObjectCtxMenuEntriesWin(const ScenarioRun&) {
    const std::string p = "UITEST ASSERT object_ctx_menu_entries: ";
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    // Both the page and the selection are emptied, because the entries depend on what is selected
    // and check (1) is about no selection at all.
    replacePageAnnotationsWin({});
    setPageSelSetWin({});

    std::vector<ObjMenuEntry> entries = buildObjectMenuEntriesWin(*doc, false);
    const std::vector<int64_t> offsets = menuEntryOffsets(entries);
    printScenarioLineWin(p + "(1)空選択 offsets=" + scenarioList(offsets) +
                         " (expect [0,36,1,2,3,4,5]=mac基本7項目のみ) entryCount=" + std::to_string(entries.size()) +
                         " (expect 8=7項目+区切り線1)");
    // Seven offsets but eight entries: the separator counts as an entry and has no place in the
    // offset list. The vector comparison also fixes the order, so offset 36 has to come second.
    if (offsets != std::vector<int64_t>{0, 36, 1, 2, 3, 4, 5} || entries.size() != 8)
        failAndExitWin("UITEST FAIL: object_ctx_menu_entries (1) empty-selection entries mismatch");
    // With nothing selected, copy (offset 1) must be present but disabled, while paste (offset 3)
    // must stay enabled as it needs no selection. A missing item fails the check just like a wrong
    // label or state.
    const std::optional<ObjMenuEntry::SubItem> copy = objectMenuItemForOffsetWin(1, entries);
    const std::optional<ObjMenuEntry::SubItem> paste = objectMenuItemForOffsetWin(3, entries);
    if (!copy || copy->label != "コピー" || copy->enabled || !paste || paste->label != "ペースト" || !paste->enabled)
        failAndExitWin("UITEST FAIL: object_ctx_menu_entries (1) enabled-flags mismatch for empty selection");

    // The line gets only a colour and a size on top of its geometry. Such a plain object is the
    // case in which a section of the menu could come out empty and leave two separators side by
    // side.
    const Annotation line = lineAnnotationWin(*doc, "line", 0, 0, 10, 10);
    Annotation styled = line;
    styled.color = "#000000";
    styled.size = 1;
    replacePageAnnotationsWin({styled});
    setPageSelSetWin({*styled.id});
    entries = buildObjectMenuEntriesWin(*doc, false);
    // Finds the select-all item, the last of the basic commands seen in (1). The kind is compared
    // too, so an entry of another kind carrying the same offset is not taken for it.
    const auto selectAll = std::find_if(entries.begin(), entries.end(), [](const ObjMenuEntry& e) {
        return e.kind == ObjMenuEntry::Kind::item && e.offset == 5;
    });
    // Only the entries behind select-all are examined. When it is not found the range starts at
    // end(), which gives an empty vector and avoids stepping past the end with selectAll + 1.
    const std::vector<ObjMenuEntry> after(selectAll == entries.end() ? entries.end() : selectAll + 1, entries.end());
    const bool consecutive = hasConsecutiveSeparators(after);
    const bool specialCopy = hasSubmenuLabelled(entries, "特殊コピー");
    printScenarioLineWin(p + "(2)無属性図形単独選択 consecutiveSeparators=" + scenarioValue(consecutive) +
                         " (expect false=空セクション無し) hasSpecialCopy=" + scenarioValue(specialCopy) +
                         " (expect true)");
    if (consecutive) failAndExitWin("UITEST FAIL: object_ctx_menu_entries (2) empty object-section separator regression");

    // The line is still selected, so the flag alone differs from (2), and the plot settings entry
    // can be put down to it. Check (4) goes on using this list.
    entries = buildObjectMenuEntriesWin(*doc, true);
    const bool plotSettings = hasEnabledPlotSettingsEntry(entries);
    printScenarioLineWin(p + "(3)isItem=true hasプロット設定=" + scenarioValue(plotSettings) + " (expect true)");
    if (!plotSettings) failAndExitWin("UITEST FAIL: object_ctx_menu_entries (3) プロット設定 missing when isItem=true");

    // Each lookup returns one item list for every submenu with that label. Both results must be
    // tested for emptiness before front() is called on them below.
    const auto copies = submenuItemsLabelled(entries, "特殊コピー");
    const auto exports = submenuItemsLabelled(entries, "エクスポート");
    if (copies.empty() || exports.empty())
        failAndExitWin("UITEST FAIL: object_ctx_menu_entries (4) 特殊コピー/エクスポート submenu missing");
    const std::vector<int64_t> copyOffsets = subItemOffsets(copies.front());
    const std::vector<int64_t> exportOffsets = subItemOffsets(exports.front());
    printScenarioLineWin(p + "(4)特殊コピー offsets=" + scenarioList(copyOffsets) + " (expect [11,23]) エクスポート offsets=" +
                         scenarioList(exportOffsets) + " (expect [28,7,8,9,10])");
    // Order matters as well as content: in the export submenu offset 28 has to stand ahead of 7 to
    // 10.
    if (copyOffsets != std::vector<int64_t>{11, 23} || exportOffsets != std::vector<int64_t>{28, 7, 8, 9, 10})
        failAndExitWin("UITEST FAIL: object_ctx_menu_entries (4) submenu offsets mismatch");
}

// ----- Adjust panels ---------------------------------------------------------------------------------

namespace {

const std::string kAdjustPrefix = "UITEST ASSERT adjust_panel_live: ";

// Returns a copy, so it shows the panel at this moment and does not follow later input. After the
// panel has closed the result is nullopt.
std::optional<AdjustPanelState> adjustPanelWithId(int64_t id) {
    for (const AdjustPanelState& panel : gAdjustPanels.get())
        if (panel.id == id) return panel;
    return std::nullopt;
}

// Places the object, selects it, chooses the menu command and hands back
// the first open panel of that kind.
AdjustPanelState openAdjustPanel(AdjustKind kind, int64_t choice, const Annotation& object, bool replace,
                                 bool redrawFirst) {
    // Replacing leaves the object alone on the page, whereas appending keeps what earlier steps
    // placed. Either way the object must be on the page and selected before the command is chosen,
    // since the command acts on the selection.
    if (replace)
        replacePageAnnotationsWin({object});
    else
        appendAnnot(object);
    setPageSelSetWin({*object.id});
    if (redrawFirst) redrawLayoutAfterEdit(true);
    applyObjectMenuChoiceWin(choice);
    for (const AdjustPanelState& panel : gAdjustPanels.get())
        if (panel.kind == kind) return panel;
    // No return is needed after this call because it ends the run.
    failAndExitWin("UITEST FAIL adjust_panel_live: " + std::string(toString(kind)) + " panel not opened");
}

// Lays the panel out again from the given state at the system DPI. Hit areas and height therefore
// match the state passed in, and an outdated copy gives outdated positions.
AdjustPanel builtAdjustPanel(const AdjustPanelState& panel) {
    return buildAdjustPanel(panel, makeAdjustPanelContextWin(panel), nullptr, gSystemDpi);
}

// The rectangle returned is relative to the panel's top-left corner, so callers add panel.x and
// panel.y before sending input. An unknown id ends the run, which spares callers a check.
UIHit adjustHit(const AdjustPanelState& panel, const std::string& id) {
    const std::optional<UIHit> hit = findHitById(builtAdjustPanel(panel).hits, id);
    if (!hit) failAndExitWin("UITEST FAIL adjust_panel_live: no " + id + " hit");
    return *hit;
}

// Presses the slider at fraction f of its track (held when drag, else
// released at once) and reads the panel back.
AdjustPanelState moveSlider(const AdjustPanelState& panel, const std::string& name, double f, bool drag) {
    const UIHit hit = adjustHit(panel, "slider:" + name);
    // For a panel at x 100 with a track starting at 20 and 200 wide, f = 0.9 gives 100 + 20 + 180
    // = 300. The press lands there directly, without first taking hold of the knob.
    const int32_t x = truncateToInt32Win(panel.x + hit.x + hit.w * f);
    const int32_t y = truncateToInt32Win(panel.y + hit.y + hit.h * 0.5);
    sendLButtonDownWin(gLayoutHwnd, x, y);
    // A held slider gets a move at the very point of the press and no release. The caller must
    // send the button-up itself before pressing anything else.
    if (drag)
        sendMouseDragMoveWin(gLayoutHwnd, x, y);
    else
        sendLButtonUpWin(gLayoutHwnd, x, y);
    // The input changes the live panel and not the copy passed in, so callers should go on with
    // the returned state. If the panel is gone, the old copy comes back.
    return adjustPanelWithId(panel.id).value_or(panel);
}

// Presses and releases at the middle of the button. OK, cancel and close are expected to remove
// the panel, so the caller's copy is only a record of it afterwards.
void pressAdjustButton(const AdjustPanelState& panel, const std::string& id) {
    const UIHit hit = adjustHit(panel, id);
    const int32_t x = truncateToInt32Win(panel.x + hit.x + hit.w * 0.5);
    const int32_t y = truncateToInt32Win(panel.y + hit.y + hit.h * 0.5);
    sendLButtonDownWin(gLayoutHwnd, x, y);
    sendLButtonUpWin(gLayoutHwnd, x, y);
}

// Compares the two rectangles in client pixels. The object is scaled by the layout's fit and
// shifted by its offset: at fit 0.5 and offset 10, x 300 with width 100 covers 160 to 210. The
// comparisons are strict, so a panel starting exactly at 210 does not overlap.
bool overlapsShape(const AdjustPanelState& panel, double rx, double ry, double rw, double rh) {
    const double fit = gLayoutFit, sx = rx * fit + gLayoutOffX, sy = ry * fit + gLayoutOffY;
    const double sw = rw * fit, sh = rh * fit;
    // A DPI of 144 gives 1.5, and a DPI below 1 falls back to 1. The factor is applied to the
    // width only, as the height comes from the panel already built at that DPI.
    const double scale = gSystemDpi < 1 ? 1.0 : gSystemDpi / 96.0;
    const double pw = adjustPanelWidth(panel.kind) * scale, ph = builtAdjustPanel(panel).height;
    return panel.x < sx + sw && sx < panel.x + pw && panel.y < sy + sh && sy < panel.y + ph;
}

// A question mark stands for both a missing object and one without a type.
std::string typeOf(const std::string& id) {
    const std::optional<Annotation> a = findAnnotationByIdWin(id);
    return a ? a->type.value_or("?") : std::string("?");
}

std::optional<double> roundPctOf(const std::string& id) {
    const std::optional<Annotation> a = findAnnotationByIdWin(id);
    return a && a->_roundRect ? a->_roundRect->pct : std::nullopt;
}

// An object that is not found reads the same as one whose opacity was never set; both print as
// nil.
std::optional<double> opacityOf(const std::string& id) {
    const std::optional<Annotation> a = findAnnotationByIdWin(id);
    return a ? a->opacity : std::nullopt;
}

std::optional<Gloss> glossOf(const std::string& id) {
    const std::optional<Annotation> a = findAnnotationByIdWin(id);
    return a ? a->gloss : std::nullopt;
}

std::string glossDescription(const std::optional<Gloss>& g) {
    if (!g) return "nil";
    return "Optional(Gloss(color: " + optionalTextWin(g->color) + ", sizePt: " + optionalDescriptionWin(g->sizePt) +
           ", opacity: " + optionalDescriptionWin(g->opacity) + "))";
}

std::string panelCount() { return std::to_string(gAdjustPanels->size()); }

std::string position(const AdjustPanelState& panel) {
    return "(" + scenarioFloatWin(panel.x) + "," + scenarioFloatWin(panel.y) + ")";
}

}  // namespace

// Takes each kind of panel through opening, a slider move and a closing button, and compares the
// panel's state with the object on the page. OK has to keep the live change, cancel and close have
// to undo it. Each part closes its panel before the next begins, since the expected count after
// every button is 0.
void scenarioAdjustPanelLiveWin(const ScenarioRun& run) {
    const std::string& p = kAdjustPrefix;
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    dumpLayoutRenderRGBAWin(run.outDir, "00_initial", 1400, 900);

    const Annotation s = rectAnnotationWin(*doc, 300, 300, 100, 80, "#000000", 1);
    // The only call that replaces the page, which clears whatever the default document held.
    // Panels opened later add their objects to this one.
    AdjustPanelState panel = openAdjustPanel(AdjustKind::roundCorners, 14, s, true, false);
    printScenarioLineWin(p + "roundCorners opened isReadjust=" + scenarioValue(panel.isReadjust) +
                         "(expect false) initPct=" + scenarioValue(panel.roundPct) + "(expect 25) modelType=" +
                         typeOf(*s.id) + "(expect bezier=開いた瞬間ライブ反映済み)");
    printScenarioLineWin(p + "roundCorners panel pos=" + position(panel) +
                         " overlapsShape=" + scenarioValue(overlapsShape(panel, 300, 300, 100, 80)) + " (expect false)");
    dumpLayoutRenderRGBAWin(run.outDir, "01_roundcorners_open", 1400, 1000);
    // The button stays down after this move, so the lines below read the object in the middle of
    // the drag and show that it follows the slider before release.
    panel = moveSlider(panel, "pct", 0.9, true);
    printScenarioLineWin(p + "roundCorners after drag panel.pct=" + scenarioValue(panel.roundPct) +
                         "(expect ~90) model._roundRect.pct=" + numberOrMinusOneWin(roundPctOf(*s.id)) +
                         "(expect same=ライブ反映)");
    dumpLayoutRenderRGBAWin(run.outDir, "02_roundcorners_dragged", 1400, 1000);
    {
        // The hit is worked out again from the updated panel and the release is sent at the same
        // 0.9 of the track, so letting go should not alter the value.
        const UIHit hit = adjustHit(panel, "slider:pct");
        sendLButtonUpWin(gLayoutHwnd, truncateToInt32Win(panel.x + hit.x + hit.w * 0.9),
                         truncateToInt32Win(panel.y + hit.y + hit.h * 0.5));
    }
    // The release is input too, so the state is read again before the OK button is located.
    panel = adjustPanelWithId(panel.id).value_or(panel);
    pressAdjustButton(panel, "ok");
    printScenarioLineWin(p + "roundCorners after OK panels.count=" + panelCount() + "(expect 0) model.pct=" +
                         numberOrMinusOneWin(roundPctOf(*s.id)) + "(expect unchanged from drag)");

    const Annotation o = rectAnnotationWin(*doc, 300, 300, 100, 80, "#000000", 1);
    panel = openAdjustPanel(AdjustKind::opacity, 19, o, false, false);
    printScenarioLineWin(p + "opacity opened initTransparency=" + scenarioValue(panel.transparencyPct) +
                         "(expect 0) modelOpacity=" + optionalDescriptionWin(opacityOf(*o.id)) +
                         "(expect nil=不透明既定)");
    // The slider holds transparency and the object holds opacity: 0.7 of the track gives about 70,
    // and 1 - 70 / 100 = 0.3.
    panel = moveSlider(panel, "t", 0.7, false);
    printScenarioLineWin(p + "opacity after drag panel.t=" + scenarioValue(panel.transparencyPct) +
                         "(expect ~70) modelOpacity=" + numberOrMinusOneWin(opacityOf(*o.id)) +
                         "(expect ~0.3=1-t/100)");
    dumpLayoutRenderRGBAWin(run.outDir, "03_opacity_dragged", 1400, 1000);
    // Cancel has to bring back the unset opacity and not an explicit 1, which is why the line
    // below prints the optional itself.
    pressAdjustButton(panel, "cancel");
    printScenarioLineWin(p + "opacity after Cancel panels.count=" + panelCount() + "(expect 0) modelOpacity=" +
                         optionalDescriptionWin(opacityOf(*o.id)) + "(expect nil=キャンセルで復元)");

    const Annotation g = rectAnnotationWin(*doc, 300, 300, 100, 80, "#000000", 1);
    panel = openAdjustPanel(AdjustKind::gloss, 20, g, false, false);
    printScenarioLineWin(p + "gloss opened sizePt=" + scenarioValue(panel.glossSizePt) + "(expect 3) opacityPct=" +
                         scenarioValue(panel.glossOpacityPct) + "(expect 100) color=" + panel.glossColor +
                         "(expect #ffffff)");
    panel = moveSlider(panel, "size", 0.5, false);
    const std::optional<Gloss> glossNow = glossOf(*g.id);
    printScenarioLineWin(p + "gloss after size-drag panel.sizePt=" + scenarioValue(panel.glossSizePt) +
                         "(expect ~5) modelGlossSize=" + numberOrMinusOneWin(glossNow ? glossNow->sizePt : std::nullopt) +
                         "(expect same)");
    dumpLayoutRenderRGBAWin(run.outDir, "04_gloss_dragged", 1400, 1000);
    // The close button counts as a cancel, so the gloss applied live by the slider must disappear
    // again.
    pressAdjustButton(panel, "close");
    printScenarioLineWin(p + "gloss after ×(cancel) panels.count=" + panelCount() + "(expect 0) modelGloss=" +
                         glossDescription(glossOf(*g.id)) + "(expect nil=復元)");

    Annotation q;
    q.id = doc->nextAnnotationId();
    q.type = "polygon";
    // The five points span x 500 to 580 and y 50 to 140. This is the 80 by 90 box given to
    // overlapsShape below.
    q.points = std::vector<std::vector<double>>{{500, 50}, {560, 50}, {580, 100}, {540, 140}, {500, 100}};
    q.closed = true;
    q.color = "#000000";
    q.size = 1;
    panel = openAdjustPanel(AdjustKind::polygonBezier, 16, q, false, false);
    printScenarioLineWin(p + "polygonBezier opened angleDeg=" + scenarioValue(panel.angleDeg) +
                         "(expect 150) modelType=" + typeOf(*q.id) + "(expect bezier=開いた瞬間ライブ反映済み)");
    printScenarioLineWin(p + "polygonBezier panel pos=" + position(panel) +
                         " overlapsShape=" + scenarioValue(overlapsShape(panel, 500, 50, 80, 90)) + " (expect false)");
    panel = moveSlider(panel, "angle", 0.2, false);
    printScenarioLineWin(p + "polygonBezier after drag panel.angleDeg=" + scenarioValue(panel.angleDeg) +
                         "(expect ~107) modelType=" + typeOf(*q.id) + "(expect bezier)");
    dumpLayoutRenderRGBAWin(run.outDir, "05_polygonbezier_dragged", 1400, 1000);
    // The object was already a bezier while the panel was open, so this step shows that OK keeps
    // the conversion.
    pressAdjustButton(panel, "ok");
    printScenarioLineWin(p + "polygonBezier after OK panels.count=" + panelCount() + "(expect 0) modelType=" +
                         typeOf(*q.id) + "(expect bezier=確定保持)");

    Annotation v = rectAnnotationWin(*doc, 700, 500, 50, 40, "#00aa00", 2);
    v.fillColor = "#00aa00";
    // The last argument asks for a redraw between placing the rectangle and choosing the command,
    // which only this kind of panel requests.
    panel = openAdjustPanel(AdjustKind::vectorToPng, 21, v, false, true);
    printScenarioLineWin(p + "vectorToPng opened dpi=" + scenarioValue(panel.dpi) + "(expect 300) previewPxW=" +
                         std::to_string(panel.vecPxW) + " previewPxH=" + std::to_string(panel.vecPxH) +
                         "(expect both >0)");
    panel = moveSlider(panel, "dpi", 0.6, false);
    printScenarioLineWin(p + "vectorToPng after dpi-drag dpi=" + scenarioValue(panel.dpi) + " previewPxW=" +
                         std::to_string(panel.vecPxW) + " previewPxH=" + std::to_string(panel.vecPxH));
    pressAdjustButton(panel, "ok");
    const std::optional<Annotation> image = committedVectorImage(*doc);
    // The type is checked along with the data URL, because a commit that failed could leave the
    // original rectangle as the single selected object.
    const std::optional<RgbaImageData> decoded = image && image->type == std::optional<std::string>("image") &&
                                                         image->dataUrl
                                                     ? decodeAnyImageDataURL(*image->dataUrl)
                                                     : std::nullopt;
    if (!decoded) {
        printScenarioLineWin("UITEST FAIL adjust_panel_live: vectorToPng after OK no image result");
    } else {
        int64_t visible = 0;
        // Alpha is the fourth byte of each pixel, so the walk starts at index 3 and steps by 4,
        // adding 1 for each pixel that is not fully transparent. A blank picture would give 0.
        for (size_t i = 3; i < decoded->pixels.size(); i += 4) visible += decoded->pixels[i] != 0;
        printScenarioLineWin(p + "vectorToPng after OK w=" + std::to_string(decoded->width) +
                             " h=" + std::to_string(decoded->height) + " nonZeroAlphaPixels=" + std::to_string(visible) +
                             "/" + std::to_string(decoded->width * decoded->height) +
                             " (expect nonZero>0=緑矩形が写っている)");
    }

    // The last part chooses the opacity command twice for the same object without closing the
    // first panel. One opacity panel should remain, and it should be a new one.
    const Annotation r = rectAnnotationWin(*doc, 300, 300, 100, 80, "#000000", 1);
    appendAnnot(r);
    setPageSelSetWin({*r.id});
    applyObjectMenuChoiceWin(19);
    const std::vector<AdjustPanelState> firstOpen = opacityAdjustPanelsWin();
    const bool hadFirst = !firstOpen.empty();
    // Only the id is kept for the comparison, with -1 when the first command opened nothing.
    const int64_t first = hadFirst ? firstOpen.front().id : -1;
    setPageSelSetWin({*r.id});
    applyObjectMenuChoiceWin(19);
    const int64_t count = static_cast<int64_t>(opacityAdjustPanelsWin().size());
    const std::vector<AdjustPanelState> open = gAdjustPanels;
    // Panel 7 followed by panel 8 counts as changed, panel 7 found again does not. With no panel
    // left open, the id counts as changed only if the first command had opened one.
    bool idChanged = true;
    if (open.empty())
        idChanged = hadFirst;
    else if (hadFirst && open.front().id == first)
        idChanged = false;
    printScenarioLineWin(p + "reopen-same-kind opacityPanels.count=" + std::to_string(count) + "(expect 1) idChanged=" +
                         scenarioValue(idChanged) + "(expect true=前セッションを閉じて新規に開き直した)");
    // The loop runs over the local copy because closing a panel alters the global list. Passing
    // false closes without committing, and no panel is carried over into whatever runs next.
    for (const AdjustPanelState& left : open) closeAdjustPanelWin(left.id, false);
}
