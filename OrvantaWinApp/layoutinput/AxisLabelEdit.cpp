/*
 * Lets the user retype a plot item's axis name in an EDIT control laid over the label on the page.
 * A hit test finds the label under a point, and opening the field records the control, item id,
 * role and starting text in the gAxisLabelEdit globals, which every later step reads. While the
 * field is open, its text is laid out and emitted as one extra sheet tile. Committing or
 * cancelling clears the control handle, item id and tile before the window is destroyed, and only
 * committing writes to the document.
 */
#include "OrvantaWinApp/layoutinput/AxisLabelEdit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/FileDialogs.h"
#include "OrvantaWinApp/workspace/GateOps.h"
#include "OrvantaWinApp/layoutwindow/LayoutContentBounds.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/layoutinput/TextEdit.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/plot/PlotLabels.h"
#include "VeziDova/text/TextLayout.h"
#include "base/Utf.h"
#include "base/WhiteSpace.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/TextGlyphEmission.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

// The text read back is cut at this many UTF-16 units.
constexpr size_t kMaxEditUnits = 4095;

bool isAxisRole(const std::string& role) { return role == "xlab" || role == "ylab"; }

// The item's axis and file-name labels as the page places them; none without
// an id, a sample or the sample's channels.
std::optional<std::vector<PlotLabels::Label>> itemAxisLabels(const PlotItem& item) {
    if (!item.id || !item.fileId) return std::nullopt;
    const std::optional<std::vector<FCSChannel>> channels = NativeFcsStore::shared()->channels(*item.fileId);
    if (!channels) return std::nullopt;
    // An item without _fname passes its file id as the name for the file label.
    return PlotLabels::axisAndFileLabels(item, *channels, item._fname.value_or(*item.fileId));
}

// The pointer refers into the page's item list, so callers hold their Layout in a local for as
// long as they use it.
const PlotItem* itemWithId(const Layout& page, const std::string& id) {
    for (const PlotItem& p : page.itemsList())
        if (p.id == id) return &p;
    return nullptr;
}

// Holds copies, so it outlives the page it was looked up in and its label can be altered without
// touching the document.
struct EditedLabel {
    PlotItem item;
    PlotLabels::Label label;
};

// Looks the item up in the current page on each call, so a live redraw follows the item's present
// position and label. Empty when the item, its channels or a label of that role is gone.
std::optional<EditedLabel> labelOfItem(LayoutDoc& doc, const std::string& itemId, const std::string& role) {
    const Layout page = doc.currentLayout();
    const PlotItem* item = itemWithId(page, itemId);
    if (!item) return std::nullopt;
    const std::optional<std::vector<PlotLabels::Label>> labels = itemAxisLabels(*item);
    if (!labels) return std::nullopt;
    for (const PlotLabels::Label& l : *labels)
        if (l.role == role) return EditedLabel{*item, l};
    return std::nullopt;
}

// A result has at least one run and a finite width and height, so callers can build boxes and
// corners from it without checking again.
std::optional<TextLayout::Result> laidOut(const PlotLabels::Label& label) {
    TextLayout::Result laid = TextLayout::layout(PlotLabels::textModel(label));
    if (laid.runsLocal.empty() || !std::isfinite(laid.w) || !std::isfinite(laid.bh)) return std::nullopt;
    return laid;
}

std::string controlText(HWND edit) {
    // One unit more than the limit, because the size given to GetWindowTextW counts the
    // terminating null.
    std::array<char16_t, kMaxEditUnits + 1> buffer{};
    GetWindowTextW(edit, buffer.data(), static_cast<int>(buffer.size()));
    return stringFromWideBufferWin(buffer);
}

}  // namespace

std::optional<axisLabelHit> axisLabelHitWin(double x, double y, LayoutDoc& doc) {
    std::optional<axisLabelHit> kept;
    const Layout page = doc.currentLayout();
    const SharedList<PlotItem>& items = page.itemsList();
    for (size_t i = 0; i < items.size(); ++i) {
        const PlotItem& item = items[i];
        const double z = item.z.value_or(1);
        const auto index = static_cast<int64_t>(i);
        // Items that could not win are passed over before the costlier label layout. With a hit
        // kept at z 2, index 0, an item at z 1 is skipped, while one at z 2, index 3 is still
        // tested and replaces it if hit.
        if (kept && !(z > kept->z || (z == kept->z && index > kept->index))) continue;
        const std::optional<std::vector<PlotLabels::Label>> labels = itemAxisLabels(item);
        if (!labels) continue;
        const double ix = item.x.value_or(0), iy = item.y.value_or(0);
        for (const PlotLabels::Label& l : *labels) {
            if (!isAxisRole(l.role) || l.text.empty()) continue;
            const std::optional<TextLayout::Result> laid = laidOut(l);
            if (!laid) continue;
            // Label positions are relative to their item, so the item's origin is added. The
            // corners are turned by the label's angle, so a rotated label is hit on its slanted
            // box and not on an upright one.
            const std::vector<CGPoint> corners =
                PlotLabels::rotatedRectCorners(ix + l.x, iy + l.y, laid->w, laid->bh, l.rotate);
            if (!PlotLabels::pointInPolygon(x, y, corners)) continue;
            // item.id is set here, since itemAxisLabels gives nothing for an item without one.
            kept = axisLabelHit{*item.id, l, z, index};
            break;
        }
    }
    return kept;
}

void beginAxisLabelEditWin(const std::string& itemId, const std::string& role) {
    endTextEditWin();
    commitAxisLabelEditWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    // Looked up only after the commit above, so reopening the label just edited starts from its
    // newly stored text.
    const std::optional<EditedLabel> edited = labelOfItem(*doc, itemId, role);
    const HWND layoutHwnd = gLayoutHwnd;
    if (!edited || !layoutHwnd) return;
    const PlotLabels::Label& label = edited->label;

    // Stands in when the label cannot be laid out: 12 pt gives 12 × 4/3 × 1.25 = 20 units of
    // height, while 6 pt gives 10 and is raised to 14.
    double boxW = 40, boxH = std::max(label.fontPt * 4 / 3 * 1.25, 14.0);
    if (const std::optional<TextLayout::Result> laid = laidOut(label)) {
        boxW = std::max(laid->w, 40.0);
        boxH = std::max(laid->bh, 14.0);
    }

    // Created without WS_VISIBLE and with no size; it is placed, filled and recorded in the
    // globals before it is shown.
    const HWND edit = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, 0, 0, 0, 0, layoutHwnd,
                                      nullptr, gHInstance, nullptr);
    if (!edit) return;
    const LONG_PTR subclass = reinterpret_cast<LONG_PTR>(axisLabelEditProcWin);
    const WNDPROC previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(edit, GWLP_WNDPROC, subclass));
    // Kept from the first control only: later ones belong to the same EDIT class, so that
    // procedure serves them too.
    if (!gAxisLabelEditOrigProc.get()) gAxisLabelEditOrigProc = previous;

    // Page units become window pixels by scaling and then adding the offset: item x 100, label x
    // 20, fit 1.5 and offset 10 put the left edge at 190. The field stays upright even over a
    // rotated label, and is never smaller than 24 × 18 pixels.
    const double fit = gLayoutFit;
    const double left = (edited->item.x.value_or(0) + label.x) * fit + gLayoutOffX;
    const double top = (edited->item.y.value_or(0) + label.y) * fit + gLayoutOffY;
    MoveWindow(edit, static_cast<int>(left), static_cast<int>(top), static_cast<int>(std::max(boxW * fit, 24.0)),
               static_cast<int>(std::max((boxH + 4) * fit, 18.0)), TRUE);

    const std::u16string text = base::utf8ToUtf16(label.text);
    // SetWindowTextW makes the control send EN_CHANGE before it returns; the raised counter marks
    // that change as not typed by the user.
    ++gProgrammaticFieldUpdates;
    SetWindowTextW(edit, text.c_str());
    --gProgrammaticFieldUpdates;
    InvalidateRect(edit, nullptr, TRUE);
    UpdateWindow(edit);

    // Set before the live tile is built below, which returns without a tile unless the handle and
    // item id are there.
    gAxisLabelEditHwnd = edit;
    gAxisLabelEditItemId = itemId;
    gAxisLabelEditRole = role;
    gAxisLabelEditDefaultText = label.text;

    ShowWindow(edit, SW_SHOW);
    SetFocus(edit);
    // A start of -1 leaves nothing selected, so the first key typed does not replace the whole
    // name.
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(-1), -1);
    buildAxisLabelLiveTileWin();
    rebuildLayoutTilesFromDoc(true);
}

namespace {

// Clears the open edit, then hides and destroys its control. The state goes
// first, so that the focus loss the destruction reports finds nothing left.
void closeAxisLabelControl(HWND edit) {
    gAxisLabelEditHwnd = nullptr;
    gAxisLabelEditItemId = std::nullopt;
    gAxisLabelLiveTile = std::nullopt;
    ShowWindow(edit, SW_HIDE);
    DestroyWindow(edit);
}

}  // namespace

void commitAxisLabelEditWin() {
    const HWND edit = gAxisLabelEditHwnd;
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const std::optional<std::string> itemId = gAxisLabelEditItemId;
    if (!edit || !doc || !itemId) {
        gAxisLabelEditHwnd = nullptr;
        gAxisLabelEditItemId = std::nullopt;
        return;
    }
    // Everything needed from the control and the globals is copied before closing, which destroys
    // the window.
    const std::string typed = controlText(edit);
    const std::string role = gAxisLabelEditRole;
    const std::string defaultText = gAxisLabelEditDefaultText;
    closeAxisLabelControl(edit);

    const Layout page = doc->currentLayout();
    const PlotItem* item = itemWithId(page, *itemId);
    const std::optional<std::string> fileId = item ? item->fileId : std::nullopt;
    // Two levels of absence: a null pointer means no item or no such role, while an empty optional
    // behind it means the automatic name is in use.
    const std::optional<std::string>* override =
        !item ? nullptr : role == "xlab" ? &item->axisLabel_x : role == "ylab" ? &item->axisLabel_y : nullptr;

    // An emptied field gives the automatic name back, and so does the
    // automatic name left as it was: an override would keep showing it after
    // the plot's channel changes.
    const std::string trimmed(base::trimWhiteSpaceAndNewlines(typed));
    // With no override, "FSC-A" left as it was stays automatic. With the override "Size" left
    // alone, the text equals it and no undo step is made; clearing it, or leaving only spaces,
    // removes the override.
    std::optional<std::string> text = trimmed;
    if (trimmed.empty() || (trimmed == defaultText && override && !*override)) text = std::nullopt;

    // A step only for a change there is: not for an item removed meanwhile,
    // a role without an override, or the override it holds already.
    if (override && *override != text) doc->pushUndo();
    doc->setAxisLabelText(*itemId, role, text);

    if (fileId)
        refreshLayoutItemsForFile(*fileId);
    else
        redrawLayoutAfterEdit(true);
}

void buildAxisLabelLiveTileWin() {
    // Dropped first, so that each early return below leaves no stale label on the page.
    gAxisLabelLiveTile = std::nullopt;
    const HWND edit = gAxisLabelEditHwnd;
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const std::optional<std::string> itemId = gAxisLabelEditItemId;
    const std::shared_ptr<WinAnnotGlyphAtlas> atlas = gAnnotGlyphAtlas;
    // Written as !(x > 0) so that a NaN sheet size is refused along with zero and negative ones.
    if (!edit || !doc || !itemId || !gBackend || !atlas || !(gSheetW > 0) || !(gSheetH > 0)) return;
    std::optional<EditedLabel> edited = labelOfItem(*doc, *itemId, gAxisLabelEditRole);
    if (!edited) return;
    const std::string typed = controlText(edit);
    if (typed.empty()) return;

    PlotLabels::Label& label = edited->label;
    // Changes only the copy in edited; the document keeps its text until the commit.
    label.text = typed;
    const std::optional<TextLayout::Result> laid = laidOut(label);
    if (!laid) return;
    std::vector<AnnotGlyphVertex> glyphs;
    std::vector<GeomVertexGPU> boxes;
    std::vector<GeomVertexGPU> shapes;
    emitAnnotTextGlyphs(*laid, static_cast<float>(edited->item.x.value_or(0) + label.x),
                        static_cast<float>(edited->item.y.value_or(0) + label.y), static_cast<float>(label.rotate),
                        std::nullopt, false, false, *atlas, glyphs, boxes);
    if (glyphs.empty()) return;

    const CGRect bounds = layoutContentBoundsWin();
    const auto bx = static_cast<float>(bounds.origin.x), by = static_cast<float>(bounds.origin.y);
    const auto bw = static_cast<float>(bounds.size.width), bh = static_cast<float>(bounds.size.height);
    // The glyphs were emitted at page positions; they are shifted using the same origin that
    // places the tile's rectangle below.
    shiftTileGeomWin(bx, by, glyphs, boxes, shapes);
    std::optional<GPUBuffer> glyphBuffer = gBackend->makeBuffer(glyphs);
    if (!glyphBuffer) return;
    WinTileLabels labels;
    labels.glyphBuf = std::move(glyphBuffer);
    labels.glyphCount = static_cast<int64_t>(glyphs.size());
    if (!boxes.empty()) {
        // Without glyphs there is no tile, but a failed box buffer only leaves the box count unset
        // and the text is still drawn.
        labels.boxBuf = gBackend->makeBuffer(boxes);
        if (labels.boxBuf) labels.boxCount = static_cast<int64_t>(boxes.size());
    }
    // The tile shares ownership of the atlas its glyphs refer to, keeping it alive even if the
    // global is replaced.
    labels.atlas = atlas;
    PlotGPUData data;
    data.plotArea = {0, 0, bw, bh};
    data.tileSize = {bw, bh};
    gAxisLabelLiveTile = SheetTile{std::move(data), SheetRect{bx, by, bw, bh}, std::move(labels)};
}

void cancelAxisLabelEditWin() {
    const HWND edit = gAxisLabelEditHwnd;
    if (!edit) {
        gAxisLabelEditItemId = std::nullopt;
        return;
    }
    // Clears the handle before destroying the control, so a commit triggered by the resulting
    // focus loss finds no open edit and the cancelled text is not stored.
    closeAxisLabelControl(edit);
    // The live label goes with the field; the page shows the label as it was.
    redrawLayoutAfterEdit(true);
}

HWND axisLabelEditHwndWin() { return gAxisLabelEditHwnd; }

LRESULT axisLabelEditProcWin(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN && wParam == VK_RETURN) {
        // The commit may destroy hwnd, so the message ends here and is not passed on to the
        // previous procedure.
        commitAxisLabelEditWin();
        return 0;
    }
    if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
        cancelAxisLabelEditWin();
        return 0;
    }
    // No beep and no character for Escape.
    if (message == WM_CHAR && wParam == 27) return 0;
    if (const WNDPROC previous = gAxisLabelEditOrigProc)
        return CallWindowProcW(previous, hwnd, message, wParam, lParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}
