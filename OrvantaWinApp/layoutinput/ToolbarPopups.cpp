/*
 * Opens the layout toolbar's menus under their buttons and carries out what is chosen in them.
 * Text menus are native: the button's id is kept as pending, and the later command brings only an
 * index, which runPendingPresetMenuWin joins with that id. Preview popups are held as state and
 * hit-tested here instead. Choices meet in applyToolbarMenuChoiceWin, which updates tool settings
 * or the document and then refreshes the window. The title overflow menu packs several lists into
 * one run of indices and unpacks them on the way back.
 */
#include "OrvantaWinApp/layoutinput/ToolbarPopups.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <string_view>

#include "OrvantaWinApp/export/ExportMenu.h"
#include "OrvantaWinApp/export/Printing.h"
#include "OrvantaWinApp/layoutinput/LayoutToolbarCommands.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/workspace/LayoutPaper.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutinput/LayoutToolModes.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "base/AppLocalization.h"
#include "VeziDova/layout/LayoutToolbarPresets.h"
#include "VeziDova/annot/LineDashStyle.h"
#include "VeziDova/shapes/ParametricShape.h"
#include "base/Utf.h"

namespace {

// The pointer leads into the chrome's own hit list, so it must not be used after that list
// changes; callers read the position before rebuilding the chrome.
const UIHit* toolbarHit(const std::string& hitId) {
    for (const UIHit& hit : gLayoutChrome->hits)
        if (hit.id == hitId) return &hit;
    return nullptr;
}

void invalidateLayoutWindow() {
    if (const HWND layout = gLayoutHwnd; layout) InvalidateRect(layout, nullptr, FALSE);
}

void rebuildChrome() {
    // The tile is built before the repaint is requested, so the next paint shows the new state.
    buildLayoutChromeTile();
    invalidateLayoutWindow();
}

// The entry of a list, or nothing for an index outside it.
template <class List>
const auto* entryAt(const List& list, int64_t index) {
    // The sign is tested before the cast, which would turn -1 into a huge unsigned value. The
    // returned pointer is good only as long as the list.
    const bool inside = index >= 0 && static_cast<uint64_t>(index) < list.size();
    return inside ? &list[static_cast<size_t>(index)] : nullptr;
}

// Client pixels of a hit edge as the menu anchor wants them: truncated, and
// nothing for a value no window coordinate can take.
std::optional<int> anchorCoordinate(float v) {
    // As a float the largest int rounds up to 2^31, so the comparison has to include equality; a
    // value equal to it would overflow the cast below.
    if (!std::isfinite(v) || v <= static_cast<float>(std::numeric_limits<int>::min()) ||
        v >= static_cast<float>(std::numeric_limits<int>::max()))
        return std::nullopt;
    return static_cast<int>(v);
}

void applyLineWidthChoice(LayoutDoc& doc, int64_t index) {
    const double* width = entryAt(LayoutToolbarPresets::lineWidths(), index);
    if (!width) return;
    // An entry of 0 or less leaves the document and the tool alone, yet the fields are still
    // synchronised afterwards.
    if (*width > 0) {
        doc.setLineWidth(*width);
        doc.applyNumberToSelectedPlotItems(*width);
        // Besides the selection, the tool's own width follows the choice.
        gLayoutToolLw = *width;
        redrawLayoutAfterEdit(true);
    }
    syncLayoutFieldControls();
}

void applyArrowChoice(LayoutDoc& doc, int64_t index) {
    // Held in a local because the entry found below is a pointer into it.
    const std::vector<LayoutToolbarPresets::ArrowPreset> presets = LayoutToolbarPresets::arrowPresets();
    const LayoutToolbarPresets::ArrowPreset* preset = entryAt(presets, index);
    if (!preset) return;
    // Both ends' menus set the one pair of the tool.
    gLayoutToolArrowStyle = preset->style;
    gLayoutToolArrowSize = preset->size;
    // The document is changed before the redraw, and the chrome is rebuilt last so that the
    // toolbar reflects the new pair.
    doc.setArrowStyle(preset->style, preset->size);
    redrawLayoutAfterEdit(true);
    rebuildChrome();
}

void applyLineDashChoice(LayoutDoc& doc, int64_t index) {
    const auto* choice = entryAt(toolbarLineDashChoices(), index);
    if (!choice) return;
    // The first entry has no name, so choosing the solid line stores an empty optional rather than
    // a style name.
    gLayoutToolLineDash = choice->first;
    doc.setLineDash(choice->first);
    redrawLayoutAfterEdit(true);
    rebuildChrome();
}

// The entry under a point relative to the popup's corner: the decimal index
// after "item:" of the first row area holding the point.
std::optional<int64_t> itemIndexAt(const std::vector<UIHit>& hits, float x, float y) {
    constexpr std::string_view prefix = "item:";
    for (const UIHit& hit : hits) {
        if (!hit.id.starts_with(prefix) || !hit.contains(x, y)) continue;
        const char* first = hit.id.data() + prefix.size();
        const char* last = hit.id.data() + hit.id.size();
        int64_t index = 0;
        const auto [end, error] = std::from_chars(first, last, index);
        // The whole rest of the id must be a number: "item:12" gives 12, while "item:" and
        // "item:3x" give nothing. Such a row ends the search even if a later one also holds the
        // point.
        if (error != std::errc() || end != last || first == last) return std::nullopt;
        return index;
    }
    return std::nullopt;
}

}  // namespace

const std::vector<std::pair<std::optional<std::string>, std::string>>& toolbarLineDashChoices() {
    // Built once at the first call, so the labels keep the language in force then. Solid is index
    // 0 and the named styles follow from 1; menu and choice handling share this order.
    static const std::vector<std::pair<std::optional<std::string>, std::string>> choices = [] {
        std::vector<std::pair<std::optional<std::string>, std::string>> list;
        list.emplace_back(std::nullopt, AppLocalization::lookup("実線"));
        for (const LineDashStyle::Style& style : LineDashStyle::styles()) list.emplace_back(style.name, style.label);
        return list;
    }();
    return choices;
}

void showToolbarTextMenuWin(const std::string& hitId, const std::vector<std::string>& labels,
                            std::optional<int64_t> checkedIndex) {
    const HWND layout = gLayoutHwnd;
    if (!layout) return;
    const UIHit* hit = toolbarHit(hitId);
    if (!hit) return;
    // The menu hangs from the button's lower left corner.
    const std::optional<int> x = anchorCoordinate(hit->x), y = anchorCoordinate(hit->y + hit->h);
    if (!x || !y) return;
    const HMENU menu = CreatePopupMenu();
    if (!menu) return;
    // Entries past the command range could never be routed back here.
    const size_t count = std::min<size_t>(labels.size(), kToolbarMenuLastCommand - kToolbarMenuFirstCommand + 1);
    for (size_t i = 0; i < count; ++i) {
        UINT flags = MF_STRING;
        // A negative checked index becomes a huge unsigned number and so marks no entry.
        if (checkedIndex && static_cast<uint64_t>(*checkedIndex) == i) flags |= MF_CHECKED;
        const std::u16string text = base::utf8ToUtf16(labels[i]);
        AppendMenuW(menu, flags, kToolbarMenuFirstCommand + i, text.c_str());
    }
    POINT anchor{*x, *y};
    ClientToScreen(layout, &anchor);
    // Set before the menu runs and left set on return, since the command that uses it comes later
    // and carries no button id.
    gPendingPresetMenu = hitId;
    // No TPM_RETURNCMD: the choice arrives afterwards as WM_COMMAND.
    TrackPopupMenu(menu, TPM_LEFTBUTTON, anchor.x, anchor.y, 0, layout, nullptr);
    // The command needs only the entry's number, so the menu can go before it is handled.
    DestroyMenu(menu);
}

// Offers the title row controls listed in titleOverflow. All entries share one index space: groups
// from 0, then counts, orders and papers, each from its own first constant, then the single
// commands. applyTitleOverflowChoiceWin relies on the same layout.
void showTitleOverflowMenuWin() {
    const HWND layout = gLayoutHwnd;
    if (!layout) return;
    const UIHit* hit = toolbarHit("lt:titlemore");
    if (!hit) return;
    const std::optional<int> x = anchorCoordinate(hit->x), y = anchorCoordinate(hit->y + hit->h);
    if (!x || !y) return;
    const HMENU menu = CreatePopupMenu();
    if (!menu) return;
    const auto item = [](HMENU m, int64_t index, const std::string& text, bool checked = false) {
        const std::u16string t = base::utf8ToUtf16(text);
        AppendMenuW(m, MF_STRING | (checked ? MF_CHECKED : 0), kToolbarMenuFirstCommand + static_cast<UINT>(index),
                    t.c_str());
    };
    const auto submenu = [&](const std::string& text, const std::vector<std::string>& labels, int64_t first,
                             int64_t last, std::optional<int64_t> checked) {
        const HMENU sub = CreatePopupMenu();
        // If a submenu cannot be created it is left out, and the rest of the menu is still built.
        if (!sub) return;
        // last is inclusive and ends just before the next list's range, so a long group list
        // cannot run into the counts. The check mark compares the position within this list, not
        // the shared index.
        for (size_t i = 0; i < labels.size() && first + static_cast<int64_t>(i) <= last; ++i)
            item(sub, first + static_cast<int64_t>(i), labels[i], checked == static_cast<int64_t>(i));
        const std::u16string t = base::utf8ToUtf16(text);
        AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), t.c_str());
    };
    for (const std::string& id : gLayoutChrome->titleOverflow) {
        if (id == "lt:batchgroup") {
            // With this entry at 0, the n-th group lands on index n, which is how the choice is
            // stored.
            std::vector<std::string> labels = {"All Samples"};
            for (const WsGroup& group : *gGroups) labels.push_back(group.name);
            submenu(AppLocalization::lookup("バッチ対象グループ"), labels, 0, kTitleMoreCountFirst - 1,
                    gBatchGroupIndex.get());
        } else if (id == "lt:batchorder") {
            submenu(AppLocalization::lookup("並べ方向"), LayoutToolbarPresets::batchOrderLabels(), kTitleMoreOrderFirst,
                    kTitleMorePaperFirst - 1, gBatchOrder.get() == "down" ? 1 : 0);
        } else if (id == "lt:batchcount") {
            // Position and count differ by one: a count of 3 checks position 2, and a count above
            // 20 checks nothing.
            std::vector<std::string> labels;
            for (int n = 1; n <= 20; ++n) labels.push_back(std::to_string(n));
            submenu(AppLocalization::lookup("列数/行数"), labels, kTitleMoreCountFirst, kTitleMoreOrderFirst - 1,
                    gBatchCount.get() - 1);
        } else if (id == "lt:batchgo") {
            item(menu, kTitleMoreBatch, "Batch");
        } else if (id == "lt:paper") {
            // No paper is marked as the current one.
            submenu(AppLocalization::lookup("用紙サイズ"), LayoutToolbarPresets::paperLabels(), kTitleMorePaperFirst,
                    kTitleMoreBatch - 1, std::nullopt);
        } else if (id == "ltb:export") {
            item(menu, kTitleMoreExport, AppLocalization::lookup("エクスポート"));
        } else if (id == "ltb:printcurrent") {
            item(menu, kTitleMorePrintCurrent, AppLocalization::lookup("レイアウト印刷"));
        }
    }
    POINT anchor{*x, *y};
    ClientToScreen(layout, &anchor);
    // One id stands for the whole menu, submenus included; the index alone tells the entries
    // apart.
    gPendingPresetMenu = std::string("lt:titlemore");
    TrackPopupMenu(menu, TPM_LEFTBUTTON, anchor.x, anchor.y, 0, layout, nullptr);
    // Destroys the attached submenus along with the menu.
    DestroyMenu(menu);
}

void runPendingPresetMenuWin(int64_t index) {
    const std::optional<std::string> pending = gPendingPresetMenu;
    if (!pending) return;
    // Cleared before the choice is applied, so one opened menu serves one command, and a pending
    // id set while applying is not wiped afterwards. The copy above keeps the id for the call.
    gPendingPresetMenu = std::nullopt;
    applyToolbarMenuChoiceWin(*pending, index);
}

void setPendingPresetMenuWin(std::optional<std::string> hitId) { gPendingPresetMenu = std::move(hitId); }

void openPreviewPresetPopupWin(const std::string& hitId, std::vector<PreviewPresetItem> items,
                               std::optional<int64_t> checkedIndex) {
    const UIHit* hit = toolbarHit(hitId);
    if (!hit) return;
    PreviewPresetPopupState state;
    state.hitId = hitId;
    state.items = std::move(items);
    state.checkedIndex = checkedIndex;
    state.x = hit->x;
    state.y = hit->y + hit->h;
    // Replaces a popup that may already be open; the position is in the layout window's client
    // pixels.
    gPreviewPresetPopup = std::move(state);
    invalidateLayoutWindow();
}

void openShapeMenuPopupWin() {
    const std::string hitId = "lt:shapemenu";
    const UIHit* hit = toolbarHit(hitId);
    if (!hit) return;
    const std::vector<std::string>& kinds = ParametricShape::allKinds();
    PreviewPresetPopupState state;
    state.hitId = hitId;
    // Rows follow the order of allKinds, and applyShapeMenuChoiceWin looks the index up in the
    // same list. The first kind equal to the current one gets the check mark.
    for (size_t i = 0; i < kinds.size(); ++i) {
        state.items.push_back({ParametricShape::displayName(kinds[i]), PreviewGlyphKind::parametricShape(kinds[i])});
        if (!state.checkedIndex && kinds[i] == gLayoutShapeKindWin.get()) state.checkedIndex = static_cast<int64_t>(i);
    }
    state.x = hit->x;
    state.y = hit->y + hit->h;
    gPreviewPresetPopup = std::move(state);
    rebuildChrome();
}

std::optional<int64_t> previewPopupItemAtWin(float x, float y) {
    if (!gPreviewPresetPopup) return std::nullopt;
    const PreviewPresetPopupState& state = *gPreviewPresetPopup;
    // Hit areas and size do not depend on the atlas; building without one
    // keeps hit tests from rasterising the labels.
    const PreviewPresetPopup popup = buildPreviewPresetPopup(state, nullptr, gSystemDpi);
    // The right and lower edges lie outside: a popup at 100 with a width of 80 takes x from 100 to
    // just under 180.
    if (!(state.x <= x && x < state.x + popup.width && state.y <= y && y < state.y + popup.height))
        return std::nullopt;
    // Hit areas count from the popup's corner, hence the subtraction. A point on the popup but on
    // no item gives nothing, just as one outside does.
    return itemIndexAt(popup.hits, x - state.x, y - state.y);
}

void closePreviewPopupWin() {
    // With no popup open, no repaint is requested.
    if (!gPreviewPresetPopup) return;
    gPreviewPresetPopup = std::nullopt;
    invalidateLayoutWindow();
}

// Declared ahead because the two functions call each other. The recursion ends after one round, as
// the overflow function passes on list ids and not its own.
void applyTitleOverflowChoiceWin(int64_t index);

void applyToolbarMenuChoiceWin(const std::string& hitId, int64_t index) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    // Without a document even the batch settings stay as they are.
    if (!doc) return;
    if (hitId == "lt:fontsizemenu") {
        const double* size = entryAt(LayoutToolbarPresets::fontSizes(), index);
        if (!size) return;
        applyFontSizeWin(*size);
        syncLayoutFieldControls();
    } else if (hitId == "lt:linewidthmenu") {
        applyLineWidthChoice(*doc, index);
    } else if (hitId == "lt:shapemenu") {
        applyShapeMenuChoiceWin(index);
    } else if (hitId == "lt:arrowmenu:end" || hitId == "lt:arrowmenu:start") {
        applyArrowChoice(*doc, index);
    } else if (hitId == "lt:batchgroup") {
        // 0 is every sample, n the n-th group.
        if (index < 0) return;
        gBatchGroupIndex = index;
        rebuildChrome();
    } else if (hitId == "lt:batchorder") {
        if (index < 0) return;
        // 1 means down; 0 and anything above 1 mean across.
        gBatchOrder = index == 1 ? "down" : "across";
        rebuildChrome();
    } else if (hitId == "lt:batchcount") {
        // The largest index is refused because adding 1 would overflow. Otherwise index 0 is a
        // count of 1 and index 4 a count of 5.
        if (index < 0 || index == std::numeric_limits<int64_t>::max()) return;
        gBatchCount = index + 1;
        rebuildChrome();
    } else if (hitId == "lt:paper") {
        if (const std::string* paper = entryAt(LayoutToolbarPresets::paperValues(), index)) setLayoutPaperWin(*paper);
    } else if (hitId == "lt:linedashmenu") {
        applyLineDashChoice(*doc, index);
    } else if (hitId == "lt:titlemore") {
        applyTitleOverflowChoiceWin(index);
    }
}

// An entry of the title row's overflow menu: the choice of a list it holds,
// or the command of a button it stands for.
void applyTitleOverflowChoiceWin(int64_t index) {
    if (index < 0) return;
    // The bounds are tested in ascending order, each branch relying on the earlier ones having
    // failed, so the constants must keep that order. Subtracting a range's start restores the
    // list's own index: kTitleMoreCountFirst + 4 becomes 4, a count of 5.
    if (index < kTitleMoreCountFirst) {
        applyToolbarMenuChoiceWin("lt:batchgroup", index);
    } else if (index < kTitleMoreOrderFirst) {
        applyToolbarMenuChoiceWin("lt:batchcount", index - kTitleMoreCountFirst);
    } else if (index < kTitleMorePaperFirst) {
        applyToolbarMenuChoiceWin("lt:batchorder", index - kTitleMoreOrderFirst);
    } else if (index < kTitleMoreBatch) {
        applyToolbarMenuChoiceWin("lt:paper", index - kTitleMorePaperFirst);
    } else if (index == kTitleMoreBatch) {
        // Goes through the toolbar's command by its button id instead of repeating the work here.
        layoutToolbarCommandWin("lt:batchgo");
    } else if (index == kTitleMoreExport) {
        // The export menu opens where the overflow menu did.
        const HWND layout = gLayoutHwnd;
        const UIHit* hit = toolbarHit("lt:titlemore");
        // The position is looked up afresh, since the choice brings only an index; if the button
        // is gone, no export menu opens.
        if (!layout || !hit) return;
        const std::optional<int> x = anchorCoordinate(hit->x), y = anchorCoordinate(hit->y + hit->h);
        if (!x || !y) return;
        POINT at{*x, *y};
        ClientToScreen(layout, &at);
        showExportMenuWin(layout, at);
    } else if (index == kTitleMorePrintCurrent) {
        printLayoutWin(gLayoutHwnd, false);
    }
}

void applyShapeMenuChoiceWin(int64_t index) {
    const std::string* kind = entryAt(ParametricShape::allKinds(), index);
    if (!kind) return;
    // Stored for the check mark when the shape popup next opens; the same string then selects the
    // tool mode.
    gLayoutShapeKindWin = *kind;
    setLayoutToolModeWin(*kind);
}
