/*
 * Shows the export popup and carries out what was picked in it. The two halves are joined only by
 * a small number: an item's command is kExportMenuCommandBaseWin plus its choice, and
 * runExportMenuChoiceWin expects the choice with that base taken off. A number changed in one half
 * has to change in the other. Resolutions are numbered by their position in a list, so both halves
 * must read the same lists.
 */
#include "OrvantaWinApp/export/ExportMenu.h"

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/export/BatchExport.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/export/ExportDrawing.h"
#include "OrvantaWinApp/export/LayoutExport.h"
#include "OrvantaWinApp/export/LayoutExportPptx.h"
#include "OrvantaWinApp/export/PngExport.h"
#include "base/AppLocalization.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "base/Utf.h"

namespace {

// Point-cloud resolutions take 20 to 29 and PNG resolutions 30 upwards. The fixed choices must
// stay below 20 and the point-cloud list within ten values, as an eleventh would get 30, the first
// PNG choice.
constexpr int kPointCloudChoiceBase = 20;
constexpr int kPngChoiceBase = 30;

// The key is the Japanese text itself, so editing a caption at a call also changes what is looked
// up.
void appendLocalized(HMENU menu, UINT flags, int choice, const char* key) {
    const std::u16string text = base::utf8ToUtf16(AppLocalization::lookup(key));
    appendExportMenuItemWin(menu, flags, choice, text.c_str());
}

// A submenu of resolutions, the one equal to the current value checked;
// left out when it cannot be made.
void appendResolutionMenu(HMENU menu, const char* key, const std::vector<double>& values, int choiceBase,
                          std::optional<double> current) {
    const HMENU sub = CreatePopupMenu();
    if (!sub) return;
    for (size_t i = 0; i < values.size(); ++i) {
        // Exact comparison works because a chosen value is copied from this same list. A current
        // value that is absent or not in the list leaves every entry unchecked.
        const UINT flags = current && *current == values[i] ? MF_CHECKED : 0;
        const std::u16string text =
            base::utf8ToUtf16(std::to_string(static_cast<int64_t>(std::llround(values[i]))) + " dpi");
        appendExportMenuItemWin(sub, flags, choiceBase + static_cast<int>(i), text.c_str());
    }
    const std::u16string title = base::utf8ToUtf16(AppLocalization::lookup(key));
    // Once attached, the submenu belongs to the parent and is destroyed with it.
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), title.c_str());
}

// The value at the choice's position in its list, when there is one.
std::optional<double> resolutionAt(const std::vector<double>& values, int position) {
    if (position < 0 || static_cast<size_t>(position) >= values.size()) return std::nullopt;
    return values[static_cast<size_t>(position)];
}

}  // namespace

void appendExportMenuItemWin(HMENU menu, UINT flags, int choice, const char16_t* text) {
    AppendMenuW(menu, flags, static_cast<UINT_PTR>(kExportMenuCommandBaseWin + choice), text);
}

void showExportMenuWin(HWND owner, POINT screenPoint) {
    // Own reference to the document, which keeps it alive while the popup runs its message loop,
    // even if gLayoutDoc is replaced meanwhile.
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!owner || !doc) return;
    const HMENU menu = CreatePopupMenu();
    if (!menu) return;
    const Layout current = doc->currentLayout();
    // The current layout needs at least one plot item or object to be exportable, while the
    // entries for all layouts need only a layout to exist, even an empty one.
    const UINT currentFlags = current.itemsList().empty() && current.annotsList().empty() ? MF_GRAYED : 0;
    const UINT allFlags = doc->layouts().empty() ? MF_GRAYED : 0;

    appendLocalized(menu, 0, 0, "PNG書き出し…");
    appendLocalized(menu, currentFlags, 1, "PPTX書き出し（現在のレイアウト）…");
    appendLocalized(menu, allFlags, 2, "PPTX書き出し（全レイアウト）…");
    appendLocalized(menu, currentFlags, 3, "PDF書き出し（現在のレイアウト）…");
    appendLocalized(menu, allFlags, 4, "PDF書き出し（全レイアウト）…");
    // Choice numbers name the action, not the row, so 8 and 9 can stand above 5; moving an entry
    // must not renumber it.
    appendLocalized(menu, currentFlags, 8, "Illustrator書き出し（現在のレイアウト）…");
    appendLocalized(menu, allFlags, 9, "Illustrator書き出し（全レイアウト）…");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    appendLocalized(menu, allFlags, 5, "PDFバッチ書き出し（レイアウトを選択）…");
    appendLocalized(menu, allFlags, 6, "PPTXバッチ書き出し（レイアウトを選択）…");
    appendLocalized(menu, allFlags, 7, "PNGバッチ書き出し（レイアウトを選択）…");
    appendLocalized(menu, allFlags, 12, "Illustratorバッチ書き出し（レイアウトを選択）…");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    appendLocalized(menu, exportAxisTicksAsText ? MF_CHECKED : 0, 10, "目盛りをテキストに変換（指数は上付き）");
    appendLocalized(menu, exportGatesAsShapes ? MF_CHECKED : 0, 11, "ゲートを図形に変換");
    appendResolutionMenu(menu, "PDFの点群解像度", exportPointCloudDpiChoicesWin(), kPointCloudChoiceBase,
                         exportPointCloudDpi);
    appendResolutionMenu(menu, "PNGの解像度", exportPngDpiChoicesWin(), kPngChoiceBase, exportPngDpi);

    // The chosen item arrives as WM_COMMAND at the owner.
    TrackPopupMenu(menu, 0, screenPoint.x, screenPoint.y, 0, owner, nullptr);
    DestroyMenu(menu);
}

void runExportMenuChoiceWin(int choice) {
    // The dialogs belong to the layout window, whichever window showed the menu. Without it
    // nothing is done, not even the switches below.
    const HWND owner = gLayoutHwnd;
    if (!owner) return;
    switch (choice) {
        case 0: exportLayoutPNGWin(owner); return;
        case 1: exportPPTXWin(owner, false); return;
        case 2: exportPPTXWin(owner, true); return;
        case 3: exportPDFWin(owner, false); return;
        case 4: exportPDFWin(owner, true); return;
        case 5: showBatchExportDialogWin(owner, BatchExportFormatWin::pdf); return;
        case 6: showBatchExportDialogWin(owner, BatchExportFormatWin::pptx); return;
        case 7: showBatchExportDialogWin(owner, BatchExportFormatWin::png); return;
        case 12: showBatchExportDialogWin(owner, BatchExportFormatWin::ai); return;
        case 8: exportIllustratorWin(owner, false); return;
        case 9: exportIllustratorWin(owner, true); return;
        // Only flips the setting; the check mark follows when the menu is next built.
        case 10: exportAxisTicksAsText = !exportAxisTicksAsText; return;
        case 11: exportGatesAsShapes = !exportGatesAsShapes; return;
        default: break;
    }
    // Choice 22 is position 2 of the point-cloud list. A position past the end of the list leaves
    // the setting as it was.
    if (choice >= kPointCloudChoiceBase && choice < kPngChoiceBase) {
        if (const std::optional<double> dpi =
                resolutionAt(exportPointCloudDpiChoicesWin(), choice - kPointCloudChoiceBase))
            exportPointCloudDpi = *dpi;
    } else if (choice >= kPngChoiceBase) {
        // This range has no upper limit of its own; resolutionAt turns away whatever lies beyond
        // the list.
        if (const std::optional<double> dpi = resolutionAt(exportPngDpiChoicesWin(), choice - kPngChoiceBase))
            exportPngDpi = *dpi;
    }
}
