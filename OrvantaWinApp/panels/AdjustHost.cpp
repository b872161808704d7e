/*
 * Runs floating adjustment panels over the layout: each one previews its values live on the
 * document, then commits them or puts the old state back when it closes. Mouse input is hit-tested
 * against a freshly built panel layout, turned into a change of the panel's state, and then shown
 * through previewed. The list gAdjustPanels is shared by all of this, and its order is the
 * stacking order, with the last panel on top. Native edit controls live beside it in
 * gAdjustEditHwnd under "panelId:field" keys. An edit must be begun before it is previewed, and
 * ended by either finalizing or cancelling.
 */
#include "OrvantaWinApp/panels/AdjustHost.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "OrvantaWinApp/layoutwindow/AnnotBands.h"
#include "OrvantaWinApp/panels/ColorPickerHost.h"
#include "OrvantaWinApp/import/ImageDataDecode.h"
#include "OrvantaWinApp/layoutwindow/ImagePixels.h"
#include "OrvantaWinApp/panels/PanelChromeTiles.h"
#include "OrvantaWinApp/layoutwindow/PanelFields.h"
#include "OrvantaWinApp/export/PngExport.h"
#include "OrvantaWinApp/layoutinput/SelectionOverlay.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "base/AppLocalization.h"
#include "VeziDova/layout/VectorToPngGeometry.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/layout/ImageAdjust.h"
#include "VeziDova/layout/NumberFormat.h"
#include "base/NumberFormat.h"

namespace {

// The rest of such a hit id is the field name, so "slider:low" drives the field "low".
constexpr std::string_view kSliderPrefix = "slider:";
constexpr double kVectorMaxSide = 8000;

// Falls back to 96, the Windows DPI at 100% scaling, while gSystemDpi holds no positive value.
int64_t panelDpi() { return gSystemDpi > 0 ? gSystemDpi : 96; }

// Geometry and overlay are rebuilt before the window is invalidated, so the next paint draws the
// document as it now stands. InvalidateRect only marks the area; the painting comes later.
void refresh() {
    rebuildAnnotGeom();
    rebuildSelOverlay();
    if (const HWND layout = gLayoutHwnd; layout) InvalidateRect(layout, nullptr, FALSE);
}

// Empty when the spec has no slider for this field of this kind. Callers take that as "no such
// field" and leave the panel unchanged.
std::optional<AdjustSliderRange> rangeOf(AdjustKind kind, std::string_view field) {
    return AdjustPanelSpec::sliderRange(toString(kind), field);
}

// Hit areas and height only: no atlas.
AdjustPanel layoutOnly(const AdjustPanelState& panel) {
    // The hits are relative to the panel's own corner, so callers add panel.x and panel.y to get
    // window positions.
    return buildAdjustPanel(panel, makeAdjustPanelContextWin(panel), nullptr, panelDpi());
}

// The pointer leads into the list itself. Adding, erasing or reordering panels can invalidate it
// or leave it on another panel, so look it up again by id afterwards.
AdjustPanelState* panelWithId(int64_t id) {
    for (AdjustPanelState& panel : *gAdjustPanels)
        if (panel.id == id) return &panel;
    return nullptr;
}

// Panel 3 and field "low" give "3:low"; splitKey takes the key apart again.
std::string controlKey(int64_t panelId, std::string_view field) {
    return std::to_string(panelId) + ":" + std::string(field);
}

// A control key's panel id and field name: two non-empty parts around the
// first colon, the first a decimal integer.
std::optional<std::pair<int64_t, std::string>> splitKey(std::string_view key) {
    const size_t colon = key.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == key.size()) return std::nullopt;
    int64_t id = 0;
    const auto [end, ec] = std::from_chars(key.data(), key.data() + colon, id);
    // from_chars stops at the first character that is no digit, so "3x:low" would parse as 3
    // without the check that the number reaches the colon.
    if (ec != std::errc() || end != key.data() + colon) return std::nullopt;
    return std::pair<int64_t, std::string>(id, std::string(key.substr(colon + 1)));
}

// With the capture set, the layout window keeps getting mouse moves and the button release when
// the pointer leaves it, so a drag doesn't get stuck at the edge.
void startMouseCapture() {
    if (const HWND layout = gLayoutHwnd; layout) SetCapture(layout);
    gMouseCaptured = true;
}

// After every change of a panel's state: the page shows it, the controls
// follow and the window repaints.
void previewed(AdjustPanelState& panel) {
    // The preview comes first because for vectorToPng it also updates the pixel size that the
    // panel's text shows. The repaint comes last, when document and controls have their new state.
    previewAdjustPanelWin(panel, gLayoutDoc);
    syncAdjustFieldControlsWin();
    refresh();
}

// Maps image id to the data taken when the panel opened, so that the final result is computed from
// the originals and not from a previewed image.
std::map<std::string, std::string> savedUrls(const AdjustPanelState& panel) {
    std::map<std::string, std::string> urls;
    for (const auto& [id, saved] : panel.imageSnapshot) urls[id] = saved.dataUrl;
    return urls;
}

// Each saved image of the panel processed again from its saved data.
void previewImages(const AdjustPanelState& panel, const std::shared_ptr<LayoutDoc>& doc) {
    // Starting from the snapshot keeps changes from piling up: dragging a value to 10 and then to
    // 20 gives the same image as going straight to 20.
    for (const auto& [id, saved] : panel.imageSnapshot) {
        std::optional<RgbaImageData> image = decodeAnyImageDataURL(saved.dataUrl);
        // An image that can't be decoded is skipped and keeps what the document holds; the others
        // are still processed.
        if (!image || image->pixels.empty()) continue;
        // The span is a view of image->pixels, so the adjustments work in place and the encoding
        // below picks them up.
        std::span<uint8_t> rgba(image->pixels);
        switch (panel.kind) {
            case AdjustKind::imageTone:
                ImageAdjust::applyToneRange(rgba, panel.toneLow, panel.toneHigh);
                break;
            case AdjustKind::imageWhite:
                // Every mode text other than "solidify" takes the knock-out branch.
                if (panel.whiteMode == "solidify") ImageAdjust::fillTransparentPixels(rgba, panel.whiteValue);
                else ImageAdjust::knockOutWhite(rgba, panel.whiteValue);
                break;
            case AdjustKind::imageRoundCorners:
                ImageAdjust::applyRoundCorners(rgba, image->width, image->height, panel.roundPct);
                break;
            default:
                // Not reached through previewAdjustPanelWin, which sends only the three image
                // kinds here.
                return;
        }
        if (doc)
            doc->setImageData(id, makeRgbaDataURL(image->pixels, image->width, image->height),
                              static_cast<double>(image->width), static_cast<double>(image->height));
    }
}

// The point x, y is in window coordinates while the hit's rectangle is relative to the panel. An
// id that matches no branch does nothing, yet the click still counts as handled by the panel.
void actOnHit(const AdjustPanelState& panel, const UIHit& hit, float x, float y) {
    const std::string& id = hit.id;
    if (id == "close" || id == "cancel") {
        closeAdjustPanelWin(panel.id, false);
    } else if (id == "ok") {
        closeAdjustPanelWin(panel.id, true);
    } else if (id == "title") {
        auto& panels = *gAdjustPanels;
        const auto it = std::find_if(panels.begin(), panels.end(), [&](const auto& p) { return p.id == panel.id; });
        // Moves the clicked panel to the end of the list, which is the top: clicking A in [A, B,
        // C] gives [B, C, A].
        if (it != panels.end()) std::rotate(it, it + 1, panels.end());
        gAJDragId = panel.id;
        // Keeps the distance from the panel's corner to the pointer. A panel at x 100 grabbed at
        // 130 stores 30, so a move to 150 puts it at 120 without a jump.
        gAJDragOffX = x - panel.x;
        gAJDragOffY = y - panel.y;
        startMouseCapture();
    } else if (id == "color") {
        // The callback captures the id by value, not the panel, because the picker can call it
        // after this function has returned. The panel is then looked up afresh.
        const int64_t panelId = panel.id;
        const auto set = [panelId](const std::string& color) { setAdjustGlossColorWin(color, panelId); };
        openColorPickerPanelWin(gLayoutHwnd, panel.x + hit.x, panel.y + hit.y, hit.w, hit.h, panel.glossColor, false,
                                set, set, [] {}, nullptr, nullptr, std::nullopt);
    } else if (isPanelFieldHitId(id)) {
        const auto& edits = *gAdjustEditHwnd;
        // Without a native control under this key the click has no effect.
        if (const auto it = edits.find(controlKey(panel.id, panelFieldNameOf(id))); it != edits.end())
            focusAndSelectAllWin(it->second);
    } else if (id.rfind(kSliderPrefix, 0) == 0) {
        const std::string field = id.substr(kSliderPrefix.size());
        // The drag is recorded as well as applied: the press itself moves the value to the
        // pointer, and later moves go on from this record.
        gAJSliderDrag = PanelSliderDragWin{panel.id, field};
        startMouseCapture();
        setAdjustSliderFromPointWin(panel.id, field, x, panel.x + hit.x, hit.w);
    } else if (id == "mode:trans") {
        setAdjustWhiteModeWin(panel.id, "transparentize");
    } else if (id == "mode:solid") {
        setAdjustWhiteModeWin(panel.id, "solidify");
    }
}

}  // namespace

// Tries the right side of the selection, then left, below and above, and takes the first with
// room. With a fit of 1, no offset, a margin of 10 and a selection from x 100 to 300, a panel 260
// wide goes to x 310 if the client is at least 570 wide.
std::pair<float, float> placeFloatingPanelWin(const std::shared_ptr<LayoutDoc>& doc, float width, float height) {
    const float m = 10 * panelScaleWin();
    const std::optional<LayoutDoc::Rect> bounds = doc ? doc->selectionBounds() : std::nullopt;
    const float f = gLayoutFit;
    const auto clientW = static_cast<float>(gSwapW.get());
    const auto clientH = static_cast<float>(gSwapH.get());
    // The negated comparisons also catch NaN, which would pass a test such as f <= 0 unnoticed.
    if (!bounds || !(f > 0) || !(clientW > 0) || !(clientH > 0)) {
        // Without a usable selection, panels cascade by the number already open. With two open, n
        // is 2 and the position is 152, 128; after eight steps the positions repeat.
        const auto n = static_cast<float>(static_cast<int64_t>(gAdjustPanels->size()) % 8);
        return {100 + 26 * n, 80 + 24 * n};
    }
    const float ox = gLayoutOffX, oy = gLayoutOffY;
    const auto bx = static_cast<float>(bounds->x), by = static_cast<float>(bounds->y);
    const auto bw = static_cast<float>(bounds->w), bh = static_cast<float>(bounds->h);
    // Layout units become client pixels by multiplying by the fit and adding the offset.
    const float top = by * f + oy;
    const float left = bx * f + ox;
    // The margin is already included here, whereas the left and top cases subtract it themselves.
    const float right = (bx + bw) * f + ox + m;
    if (right + width <= clientW) return {right, std::max(top, 0.0f)};
    if (left - m - width >= 0) return {left - m - width, std::max(top, 0.0f)};
    const float below = (by + bh) * f + oy + m;
    if (below + height <= clientH) return {std::max(left, 0.0f), below};
    if (top - m - height >= 0) return {std::max(left, 0.0f), top - m - height};
    // No side has room, so the panel is pulled inside the client area and may cover the selection.
    // The outer max wins when the panel is larger than the window, which keeps its top left corner
    // in view.
    return {std::max(std::min(clientW - width, right), 0.0f), std::max(std::min(clientH - height, top), 0.0f)};
}

// ----- Opening and closing ------------------------------------------------------------------------

void openAdjustPanelWin(AdjustKind kind) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    // The ids are gathered first because closeAdjustPanelWin erases from the list, which would
    // break a loop running over it.
    std::vector<int64_t> sameKind;
    for (const AdjustPanelState& panel : *gAdjustPanels)
        if (panel.kind == kind) sameKind.push_back(panel.id);
    // Older panels of this kind are cancelled before the new edit begins, so the new one starts
    // from the restored document and not from a leftover preview.
    for (const int64_t id : sameKind) closeAdjustPanelWin(id, false);

    std::optional<AdjustPanelState> begun = beginAdjustEditWin(kind, doc);
    if (!begun) return;
    AdjustPanelState panel = std::move(*begun);
    // Ids count up and are not reused after a close, so a late callback for a closed panel can't
    // reach a newer one.
    panel.id = gNextAdjustPanelId;
    gNextAdjustPanelId = panel.id + 1;
    // Has to run before the height is measured, since the vectorToPng preview fills in the pixel
    // size used in the panel's text.
    previewAdjustPanelWin(panel, doc);
    const float height = layoutOnly(panel).height;
    const auto [x, y] = placeFloatingPanelWin(doc, adjustPanelWidthWin(panel), height);
    panel.x = x;
    panel.y = y;
    // The panel must be in the list before the controls are synced, because the sync creates
    // controls only for listed panels. Being last also puts it on top.
    gAdjustPanels->push_back(std::move(panel));
    syncAdjustFieldControlsWin();
    refresh();
}

void closeAdjustPanelWin(int64_t id, bool apply) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    AdjustPanelState* open = panelWithId(id);
    // With no document or an unknown id nothing is closed, so closing the same panel twice does no
    // harm.
    if (!doc || !open) return;
    // A copy is used, so the values stay valid whatever happens to the list entry while the edit
    // is being ended.
    AdjustPanelState panel = *open;
    if (apply) finalizeAdjustPanelWin(panel, doc);
    else cancelAdjustEditWin(panel, doc);
    std::erase_if(*gAdjustPanels, [id](const AdjustPanelState& p) { return p.id == id; });
    auto& edits = *gAdjustEditHwnd;
    // The colon belongs to the prefix: without it, closing panel 1 would also match the controls
    // of panel 12.
    const std::string prefix = std::to_string(id) + ":";
    for (auto it = edits.begin(); it != edits.end();) {
        if (it->first.rfind(prefix, 0) != 0) {
            ++it;
            continue;
        }
        // DestroyWindow sends messages to the control's window procedure before it returns. The
        // panel is already off the list, so applyAdjustFieldEditWin stops early and doesn't reach
        // the sync, which would change this map during the loop.
        if (it->second) DestroyWindow(it->second);
        it = edits.erase(it);
    }
    refresh();
}

// ----- Values and texts -----------------------------------------------------------------------------

std::optional<double> adjustFieldValueWin(const AdjustPanelState& panel, std::string_view field) {
    // Also serves as the test for whether a kind has a field: an empty result means the pair
    // doesn't exist, and the setter, the texts and the control sync all rely on that.
    switch (panel.kind) {
        case AdjustKind::opacity:
            if (field == "t") return panel.transparencyPct;
            break;
        case AdjustKind::gloss:
            if (field == "size") return panel.glossSizePt;
            if (field == "opacity") return panel.glossOpacityPct;
            break;
        case AdjustKind::roundCorners:
        case AdjustKind::imageRoundCorners:
            if (field == "pct") return panel.roundPct;
            break;
        case AdjustKind::polygonBezier:
            if (field == "angle") return panel.angleDeg;
            break;
        case AdjustKind::vectorToPng:
            if (field == "dpi") return panel.dpi;
            break;
        case AdjustKind::imageTone:
            if (field == "low") return panel.toneLow;
            if (field == "high") return panel.toneHigh;
            break;
        case AdjustKind::imageWhite:
            if (field == "value") return panel.whiteValue;
            break;
    }
    return std::nullopt;
}

void setAdjustFieldValueWin(AdjustPanelState& panel, std::string_view field, double value) {
    // Turns away fields the kind doesn't have. The two-way choices below depend on it: for gloss
    // "not size" then means opacity, and for imageTone "not low" means high.
    if (!adjustFieldValueWin(panel, field)) return;
    switch (panel.kind) {
        case AdjustKind::opacity: panel.transparencyPct = value; break;
        case AdjustKind::gloss: (field == "size" ? panel.glossSizePt : panel.glossOpacityPct) = value; break;
        case AdjustKind::roundCorners:
        case AdjustKind::imageRoundCorners: panel.roundPct = value; break;
        case AdjustKind::polygonBezier: panel.angleDeg = value; break;
        case AdjustKind::vectorToPng: panel.dpi = value; break;
        case AdjustKind::imageTone:
            // The two tone ends stay at least 1 apart, and the one being moved gives way. With
            // high at 600, a low of 800 is stored as 599.
            if (field == "low") panel.toneLow = std::min(value, panel.toneHigh - 1);
            else panel.toneHigh = std::max(value, panel.toneLow + 1);
            break;
        case AdjustKind::imageWhite: panel.whiteValue = value; break;
    }
}

std::string adjustFieldTextWin(const AdjustPanelState& panel, std::string_view field) {
    const std::optional<double> value = adjustFieldValueWin(panel, field);
    const std::optional<AdjustSliderRange> range = rangeOf(panel.kind, field);
    // The text is empty unless the field has both a value and a slider range, whose step decides
    // the number of decimals.
    if (!value || !range) return {};
    return base::formatFixed(*value, static_cast<int>(NumberFormat::decimalPlacesForStep(range->step, 1)));
}

std::string roundCornersRadiusText(double w, double h, double pct) {
    // A full 100 percent is half the shorter side. A 200 by 100 rectangle has a maximum of 50, so
    // 50 percent gives a radius of 25.
    const double maximum = std::min(w, h) / 2;
    const double radius = std::clamp(pct, 0.0, 100.0) / 100 * maximum;
    // The table's text is printf-shaped; its two numbers and the percent
    // sign are filled in here rather than handing a looked-up text to printf.
    const std::string pattern = AppLocalization::lookup("半径: %.1fpx（100%% = 短辺の1/2 = %.1fpx）");
    const double numbers[] = {radius, maximum};
    size_t next = 0;
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // compare shortens its range at the end of the string, so looking four characters ahead is
        // fine there. The check on next stops a third placeholder from reading past the two
        // numbers; it would be copied as text.
        if (pattern.compare(i, 4, "%.1f") == 0 && next < 2) {
            out += base::formatFixed(numbers[next++], 1);
            // Three here and one from the loop step over the four characters of the placeholder.
            i += 3;
        } else if (pattern.compare(i, 2, "%%") == 0) {
            out += '%';
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// Built anew from the panel's state on each call, so titles, counts and sizes follow the latest
// values without any cache to update.
AdjustPanelContext makeAdjustPanelContextWin(const AdjustPanelState& panel) {
    const int64_t n = panel.targetCount;
    AdjustPanelContext context;
    switch (panel.kind) {
        case AdjustKind::opacity:
            context = AdjustPanelContext::init(AppLocalization::lookup("透過度の設定"),
                                               AppLocalization::format("対象オブジェクト: %@ 個（0%=不透明 / 100%=透明）", n));
            break;
        case AdjustKind::gloss:
            context = AdjustPanelContext::init(AppLocalization::lookup("光沢（輪郭）"),
                                               AppLocalization::format("対象オブジェクト: %@ 個", n));
            break;
        case AdjustKind::roundCorners:
            context = AdjustPanelContext::init(
                panel.isReadjust ? AppLocalization::lookup("角を丸める（再調整）") : AppLocalization::lookup("角を丸める"),
                roundCornersRadiusText(panel.baseRect.w, panel.baseRect.h, panel.roundPct));
            break;
        case AdjustKind::polygonBezier:
            context = AdjustPanelContext::init(
                AppLocalization::lookup("ポリゴンをベジェ化"), AppLocalization::format("対象ポリゴン: %@ 個", n),
                AppLocalization::lookup("閾値より鋭い角は尖ったまま残し、それ以外を滑らかに近似します"));
            break;
        case AdjustKind::vectorToPng: {
            // Converting NaN, infinity or a value beyond the int64_t range to an integer is
            // undefined, so those are dealt with before the cast. The fraction is cut off, not
            // rounded: 299.9 is shown as 299.
            const double dpi = std::isfinite(panel.dpi) ? std::trunc(std::clamp(panel.dpi, -1e15, 1e15)) : 0;
            context = AdjustPanelContext::init(
                AppLocalization::lookup("ベクターをPNG画像に変換"),
                AppLocalization::format("対象: %@ 個 ／ %@×%@px（%@DPI）", n, panel.vecPxW, panel.vecPxH,
                                        static_cast<int64_t>(dpi)));
            break;
        }
        case AdjustKind::imageTone:
            context = AdjustPanelContext::init(AppLocalization::lookup("明るさ調整"),
                                               AppLocalization::format("対象画像: %@ 個", n));
            break;
        case AdjustKind::imageWhite:
            context = AdjustPanelContext::init(AppLocalization::lookup("白色透明化"),
                                               AppLocalization::format("対象画像: %@ 個", n));
            break;
        case AdjustKind::imageRoundCorners:
            context = AdjustPanelContext::init(AppLocalization::lookup("画像の角を丸める"),
                                               AppLocalization::format("対象画像: %@ 個", n));
            break;
    }
    context.fieldTexts = makeAdjustFieldTextsWin(panel);
    return context;
}

// Collects only fields that already have a native control, so a panel not yet synced gets an empty
// map. The key changes form on the way: "3:low" in the control map becomes "field:low" here.
std::map<std::string, FieldLiveState> makeAdjustFieldTextsWin(const AdjustPanelState& panel) {
    std::map<std::string, FieldLiveState> out;
    const std::string prefix = std::to_string(panel.id) + ":";
    for (const auto& [key, control] : *gAdjustEditHwnd) {
        if (key.rfind(prefix, 0) != 0) continue;
        const std::string field = key.substr(prefix.size());
        if (!adjustFieldValueWin(panel, field) || !rangeOf(panel.kind, field)) continue;
        out["field:" + field] = panelFieldLiveStateWin(control, adjustFieldTextWin(panel, field));
    }
    return out;
}

float adjustPanelWidthWin(const AdjustPanelState& panel) { return adjustPanelWidth(panel.kind) * panelScaleWin(); }

// ----- Hit testing and input ------------------------------------------------------------------------

std::optional<std::pair<int64_t, UIHit>> hitTestAdjustPanelsWin(float x, float y) {
    const auto& panels = *gAdjustPanels;
    // Goes from the last panel to the first, so where panels overlap the top one gets the hit.
    for (int64_t i = static_cast<int64_t>(panels.size()) - 1; i >= 0; --i) {
        const AdjustPanelState& panel = panels[static_cast<size_t>(i)];
        const AdjustPanel built = layoutOnly(panel);
        // Left and top edges belong to the panel, right and bottom edges don't, so two panels side
        // by side never both claim a point.
        if (x < panel.x || x >= panel.x + adjustPanelWidthWin(panel) || y < panel.y || y >= panel.y + built.height)
            continue;
        // The first part of the result is an index into the list, not a panel id, and holds only
        // until the list changes.
        if (std::optional<UIHit> hit = topmostPanelHitWin(built.hits, x - panel.x, y - panel.y))
            return std::pair<int64_t, UIHit>(i, std::move(*hit));
    }
    return std::nullopt;
}

bool adjustLButtonDownWin(float x, float y) {
    const std::optional<std::pair<int64_t, UIHit>> hit = hitTestAdjustPanelsWin(x, y);
    if (!hit) return false;
    // Copied because actOnHit may erase the panel or rotate the list, after which a reference
    // would be dangling or show another panel.
    const AdjustPanelState panel = (*gAdjustPanels)[static_cast<size_t>(hit->first)];
    actOnHit(panel, hit->second, x, y);
    // Raising a panel by its title changes only the list order, so this is what gets the new
    // stacking painted.
    if (const HWND layout = gLayoutHwnd; layout) InvalidateRect(layout, nullptr, FALSE);
    return true;
}

bool adjustMouseMoveWin(float x, float y) {
    // A title drag takes precedence over a slider drag. If the dragged panel has been closed
    // meanwhile, the move is reported as not handled.
    if (const std::optional<int64_t> dragId = gAJDragId; dragId) {
        AdjustPanelState* panel = panelWithId(*dragId);
        if (!panel) return false;
        panel->x = x - gAJDragOffX;
        panel->y = y - gAJDragOffY;
        // The edit controls are windows of their own and don't follow the painted panel, so they
        // are placed again on each move. The document is unchanged, so the geometry needs no
        // rebuild.
        syncAdjustFieldControlsWin();
        if (const HWND layout = gLayoutHwnd; layout) InvalidateRect(layout, nullptr, FALSE);
        return true;
    }
    const std::optional<PanelSliderDragWin> slider = gAJSliderDrag;
    if (!slider) return false;
    const AdjustPanelState* panel = panelWithId(slider->panelId);
    if (!panel) return false;
    // The drag record holds only panel id and field. The track is looked up again on each move and
    // so matches the panel's present position and layout.
    const AdjustPanel built = layoutOnly(*panel);
    for (const UIHit& hit : built.hits) {
        if (hit.id != std::string(kSliderPrefix) + slider->field) continue;
        setAdjustSliderFromPointWin(panel->id, slider->field, x, panel->x + hit.x, hit.w);
        break;
    }
    return true;
}

bool adjustLButtonUpWin() {
    // The last mouse move has already stored position or value, so letting go only clears the drag
    // record. Returns true if there was a drag to end.
    if (gAJDragId->has_value()) {
        gAJDragId = std::nullopt;
        return true;
    }
    if (gAJSliderDrag->has_value()) {
        gAJSliderDrag = std::nullopt;
        return true;
    }
    return false;
}

void setAdjustSliderFromPointWin(int64_t id, const std::string& field, float pointerX, float trackX, float trackWidth) {
    AdjustPanelState* panel = panelWithId(id);
    // Asking for a width above 0 rules out a division by zero and a NaN width as well.
    if (!gLayoutDoc.get() || !(trackWidth > 0) || !panel) return;
    const std::optional<AdjustSliderRange> range = rangeOf(panel->kind, field);
    if (!range) return;
    // A pointer beyond either end of the track holds the value at that end.
    const double t = std::clamp(static_cast<double>((pointerX - trackX) / trackWidth), 0.0, 1.0);
    // clamp lets NaN through, because its comparisons with NaN are false, so it is caught here
    // before it can reach the panel.
    if (std::isnan(t)) return;
    double v = range->min + t * (range->max - range->min);
    // Snaps to a multiple of the step: 33 with a step of 5 is 6.6 steps, rounds to 7 and gives 35.
    if (range->step > 0) v = range->step * std::round(v / range->step);
    // Clamped after rounding because rounding can leave the range: with a maximum of 99 and a step
    // of 10, 99 rounds to 100 and is brought back to 99.
    setAdjustFieldValueWin(*panel, field, std::clamp(v, range->min, range->max));
    previewed(*panel);
}

void setAdjustWhiteModeWin(int64_t id, const std::string& mode) {
    AdjustPanelState* panel = panelWithId(id);
    if (!gLayoutDoc.get() || !panel) return;
    panel->whiteMode = mode;
    previewed(*panel);
}

void setAdjustGlossColorWin(const std::string& color, int64_t id) {
    AdjustPanelState* panel = panelWithId(id);
    // The colour picker may still call this after the panel has closed; the colour is then
    // dropped.
    if (!panel) return;
    panel->glossColor = color;
    previewed(*panel);
}

void applyAdjustFieldEditWin(HWND edit) {
    if (!edit || !gLayoutDoc.get()) return;
    std::optional<std::string> key;
    // Only the window handle is known here, so the owning panel and field are found by searching
    // the map for it.
    for (const auto& [k, control] : *gAdjustEditHwnd) {
        if (control != edit) continue;
        // The key is copied because the sync further down may remove the map entry.
        key = k;
        break;
    }
    if (!key) return;
    const auto parts = splitKey(*key);
    if (!parts) return;
    AdjustPanelState* panel = panelWithId(parts->first);
    if (!panel) return;
    const std::optional<double> typed = committedPanelFieldNumberWin(edit);
    const std::optional<AdjustSliderRange> range = rangeOf(panel->kind, parts->second);
    // Input that yields no number leaves the panel's state as it was, and the sync hands the
    // control the stored value's text again.
    if (!typed || !range) {
        syncAdjustFieldControlsWin();
        return;
    }
    // Typed values are held to the range but not snapped to the step, so 33 stays 33 where a
    // slider with a step of 5 would give 35.
    setAdjustFieldValueWin(*panel, parts->second, std::clamp(*typed, range->min, range->max));
    previewed(*panel);
}

// Brings the native controls in line with the listed panels: each usable field gets a control, its
// place and its text, and the key is noted in kept. Call it after panels are added or moved or
// their values change.
void syncAdjustFieldControlsWin() {
    std::set<std::string> kept;
    auto& edits = *gAdjustEditHwnd;
    for (const AdjustPanelState& panel : *gAdjustPanels) {
        const AdjustPanel built = layoutOnly(panel);
        for (const UIHit& hit : built.hits) {
            if (!isPanelFieldHitId(hit.id)) continue;
            const std::string field = panelFieldNameOf(hit.id);
            // A field hit without a value or range gets no control, and one it already had is
            // removed at the end because its key isn't in kept.
            if (!adjustFieldValueWin(panel, field) || !rangeOf(panel.kind, field)) continue;
            const std::string key = controlKey(panel.id, field);
            kept.insert(key);
            // The original window procedure passes through a local that the helper can update, and
            // is written back because adjustEditProcWin hands it on with each message.
            WNDPROC saved = gAdjustEditOrigProc;
            const HWND control = panelFieldControlForKeyWin(edits, key, saved, &adjustEditProcWin);
            gAdjustEditOrigProc = saved;
            if (control) placePanelFieldControlWin(control, panel.x, panel.y, hit, adjustFieldTextWin(panel, field));
        }
    }
    destroyPanelFieldControlsExceptWin(edits, kept);
}

LRESULT adjustEditProcWin(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The document that owns the edit's parent window is made active first, since the code after
    // it works through globals such as gAdjustEditOrigProc, gAdjustPanels and gLayoutDoc.
    activateDocumentOwningWin(GetParent(hwnd));
    return panelFieldEditProcWin(hwnd, message, wParam, lParam, &applyAdjustFieldEditWin, gAdjustEditOrigProc);
}

// ----- The edits on the layout document --------------------------------------------------------------

std::optional<AdjustPanelState> beginAdjustEditWin(AdjustKind kind, const std::shared_ptr<LayoutDoc>& doc) {
    if (!doc) return std::nullopt;
    // Id and position are placeholders that openAdjustPanelWin fills in. An empty result from any
    // case below means there is nothing to adjust, and no panel opens.
    AdjustPanelState panel = AdjustPanelState::init(0, kind, 0, 0);
    switch (kind) {
        case AdjustKind::opacity: {
            const std::optional<std::vector<Annotation>> targets = doc->beginOpacityAdjust();
            if (!targets || targets->empty()) return std::nullopt;
            panel.targetCount = static_cast<int64_t>(targets->size());
            panel.transparencyPct = doc->currentTransparencyPercent();
            break;
        }
        case AdjustKind::gloss: {
            const std::optional<int64_t> count = doc->beginGlossAdjust();
            if (!count || *count <= 0) return std::nullopt;
            panel.targetCount = *count;
            const LayoutDoc::GlossValues gloss = doc->currentGlossValues();
            panel.glossColor = gloss.color;
            panel.glossSizePt = gloss.size;
            panel.glossOpacityPct = gloss.opacity;
            break;
        }
        case AdjustKind::roundCorners: {
            const std::vector<std::string> selected = doc->currentLayout().selSetList();
            // Works on exactly one object, since the panel holds a single target id and a single
            // base rectangle.
            if (selected.size() != 1) return std::nullopt;
            const std::string id = selected.front();
            const std::optional<LayoutDoc::RoundCornersFrame> frame = doc->beginRoundCornersAdjust(id);
            if (!frame) return std::nullopt;
            const std::optional<Annotation> target = doc->annotation(id);
            panel.targetId = id;
            // The starting frame is kept and passed along with each preview and the commit, so the
            // rounding refers to the same rectangle throughout.
            panel.baseRect = AdjustBaseRect{frame->x, frame->y, frame->w, frame->h};
            panel.roundPct = frame->pct;
            // A target that is already a bezier counts as a readjustment, which changes the
            // panel's title.
            panel.isReadjust = target && target->type == "bezier";
            panel.targetCount = 1;
            break;
        }
        case AdjustKind::polygonBezier: {
            const std::optional<std::vector<Annotation>> polygons = doc->beginPolygonBezierAdjust();
            if (!polygons || polygons->empty()) return std::nullopt;
            // The starting threshold. The panel's note tells the user that corners sharper than it
            // stay pointed and the rest are smoothed.
            panel.angleDeg = 150;
            panel.targetCount = static_cast<int64_t>(polygons->size());
            break;
        }
        case AdjustKind::vectorToPng: {
            std::optional<LayoutDoc::VectorPngSession> session = doc->beginVectorPngPreview();
            // An empty box can't be scaled to pixels; the negated form turns away NaN sizes too.
            if (!session || session->targets.empty() || !(session->bounds.w > 0) || !(session->bounds.h > 0))
                return std::nullopt;
            // Counted before the next line moves the targets out of the session.
            panel.targetCount = static_cast<int64_t>(session->targets.size());
            panel.vecTargets = std::move(session->targets);
            panel.vecBBox = AdjustBBox{session->bounds.x, session->bounds.y, session->bounds.w, session->bounds.h};
            panel.dpi = 300;
            break;
        }
        case AdjustKind::imageTone:
        case AdjustKind::imageWhite:
        case AdjustKind::imageRoundCorners: {
            const std::vector<std::string> ids = doc->selectedImageIds();
            if (ids.empty()) return std::nullopt;
            const ImageSnapshotWin snapshot = imageSnapshotForIdsWin(ids, *doc);
            if (snapshot.empty()) return std::nullopt;
            // The snapshot has two uses: each preview is computed from it, and cancelling writes
            // it back.
            for (const auto& [id, saved] : snapshot)
                panel.imageSnapshot[id] = AdjustImageSnapshot{saved.dataUrl, saved.pxW, saved.pxH};
            // Counts the images in the snapshot, not the selected ids, so the panel shows the
            // number it will really change.
            panel.targetCount = static_cast<int64_t>(panel.imageSnapshot.size());
            // Start values for all three image kinds are set together; each kind reads only its
            // own.
            panel.toneLow = 0;
            panel.toneHigh = 1000;
            panel.whiteMode = "transparentize";
            panel.whiteValue = 1000;
            panel.roundPct = 0;
            break;
        }
    }
    return panel;
}

void previewAdjustPanelWin(AdjustPanelState& panel, const std::shared_ptr<LayoutDoc>& doc) {
    // Shows the panel's values on the document without ending the edit, so it can run as often as
    // the values change. The panel is written to only for vectorToPng.
    if (!doc) return;
    switch (panel.kind) {
        case AdjustKind::opacity: doc->updateOpacityAdjust(panel.transparencyPct); break;
        case AdjustKind::gloss: doc->updateGlossAdjust(panel.glossColor, panel.glossSizePt, panel.glossOpacityPct); break;
        case AdjustKind::roundCorners:
            doc->updateRoundCornersAdjust(panel.targetId, panel.baseRect.x, panel.baseRect.y, panel.baseRect.w,
                                          panel.baseRect.h, panel.roundPct);
            break;
        case AdjustKind::polygonBezier: doc->updatePolygonBezierAdjust(panel.angleDeg); break;
        case AdjustKind::vectorToPng: {
            const std::optional<VectorRasterWin> raster = renderVectorTargetsToRGBAWin(panel, doc);
            // When rendering fails, the previous preview and the size shown with it stay in place.
            if (!raster) break;
            doc->updateVectorPngPreview(makeRgbaDataURL(raster->pixels, raster->width, raster->height),
                                        static_cast<double>(raster->width), static_cast<double>(raster->height));
            // The panel's info text reads these, so it shows the real raster size, not one worked
            // out from the DPI.
            panel.vecPxW = raster->width;
            panel.vecPxH = raster->height;
            break;
        }
        case AdjustKind::imageTone:
        case AdjustKind::imageWhite:
        case AdjustKind::imageRoundCorners: previewImages(panel, doc); break;
    }
}

void finalizeAdjustPanelWin(AdjustPanelState& panel, const std::shared_ptr<LayoutDoc>& doc) {
    if (!doc) return;
    switch (panel.kind) {
        case AdjustKind::opacity: doc->commitOpacityAdjust(panel.transparencyPct); break;
        case AdjustKind::gloss: doc->commitGlossAdjust(panel.glossColor, panel.glossSizePt, panel.glossOpacityPct); break;
        case AdjustKind::roundCorners:
            doc->commitRoundCornersAdjust(panel.targetId, panel.baseRect.x, panel.baseRect.y, panel.baseRect.w,
                                          panel.baseRect.h, panel.roundPct);
            break;
        // Takes no angle, so the present one must have reached the document through an earlier
        // preview; previewed sees to that after each change.
        case AdjustKind::polygonBezier: doc->commitPolygonBezierAdjust(); break;
        case AdjustKind::vectorToPng: {
            // Rendered again for the commit, and encoded with makeCompactDataURL where the preview
            // uses makeRgbaDataURL.
            const std::optional<VectorRasterWin> raster = renderVectorTargetsToRGBAWin(panel, doc);
            if (!raster) {
                // Without a raster there is nothing to commit, so the preview is cancelled and the
                // session isn't left open.
                doc->cancelVectorPngPreview();
                break;
            }
            doc->commitVectorPng(makeCompactDataURL(raster->pixels, raster->width, raster->height),
                                 static_cast<double>(raster->width), static_cast<double>(raster->height));
            break;
        }
        // The three image kinds hand over the saved data, so the adjustment is applied once to the
        // originals and not on top of the preview.
        case AdjustKind::imageTone: applyImageToneWin(savedUrls(panel), panel.toneLow, panel.toneHigh); break;
        case AdjustKind::imageWhite: applyImageWhiteModeWin(savedUrls(panel), panel.whiteMode, panel.whiteValue); break;
        case AdjustKind::imageRoundCorners: applyImageRoundCornersWin(savedUrls(panel), panel.roundPct); break;
    }
}

void cancelAdjustEditWin(const AdjustPanelState& panel, const std::shared_ptr<LayoutDoc>& doc) {
    if (!doc) return;
    switch (panel.kind) {
        case AdjustKind::opacity: doc->cancelOpacityAdjust(); break;
        case AdjustKind::gloss: doc->cancelGlossAdjust(); break;
        case AdjustKind::roundCorners: doc->cancelRoundCornersAdjust(); break;
        case AdjustKind::polygonBezier: doc->cancelPolygonBezierAdjust(); break;
        case AdjustKind::vectorToPng: doc->cancelVectorPngPreview(); break;
        case AdjustKind::imageTone:
        case AdjustKind::imageWhite:
        case AdjustKind::imageRoundCorners:
            // Images have no cancel call on the document, so each one gets its saved data and size
            // back.
            for (const auto& [id, saved] : panel.imageSnapshot) doc->setImageData(id, saved.dataUrl, saved.pxW, saved.pxH);
            break;
    }
}

std::optional<VectorRasterWin> renderVectorTargetsToRGBAWin(const AdjustPanelState& panel,
                                                            const std::shared_ptr<LayoutDoc>& doc) {
    if (!doc) return std::nullopt;
    // The renderer draws from the current layout, so the targets are put into it for a moment and
    // this copy is restored at the end. Don't add an early return in between: it would leave the
    // temporary layout in the document.
    const Layout kept = doc->currentLayout();
    const std::vector<Annotation> keptAnnots = kept.annots ? kept.annots->toVector() : std::vector<Annotation>{};
    std::set<std::string> ids;
    for (const Annotation& target : panel.vecTargets)
        if (target.id) ids.insert(*target.id);
    std::vector<Annotation> onTop;
    // Annotations without an id can't be matched to a target and therefore stay.
    for (const Annotation& a : keptAnnots)
        if (!a.id || !ids.count(*a.id)) onTop.push_back(a);
    // Targets are taken out where present and added at the end, so each is there once and on top,
    // even if the preview has removed it from the layout. [A, B, C] with target B becomes [A, C,
    // B].
    onTop.insert(onTop.end(), panel.vecTargets.begin(), panel.vecTargets.end());
    Layout temporary = kept;
    temporary.annots = SharedList<Annotation>(std::move(onTop));
    doc->commitCurrentLayout(std::move(temporary));
    // The geometry is built from the current layout, so without this the render would still use
    // the shapes from before the swap.
    rebuildAnnotGeom();

    std::optional<VectorRasterWin> result;
    const AdjustBBox& box = panel.vecBBox;
    const double scale = VectorToPngGeometry::pixelScale(box.w, box.h, panel.dpi, kVectorMaxSide);
    // The box is tested as float, so a tiny double such as 1e-60, which becomes 0 as float, is
    // refused.
    if (gBackend && static_cast<float>(box.w) > 0 && static_cast<float>(box.h) > 0 && std::isfinite(scale) &&
        scale > 0) {
        // A width of 100.4 at scale 2 gives 201 pixels. The lower limit of 1 keeps a very thin box
        // from rounding to an image with no pixels.
        const int64_t pxW = std::max<int64_t>(std::llround(box.w * scale), 1);
        const int64_t pxH = std::max<int64_t>(std::llround(box.h * scale), 1);
        // Positions are measured from the box's corner: 60 with an origin of 50 at scale 2 is
        // pixel 20. Left of or above the box the result is negative.
        const auto place = [&](double v, double origin) { return static_cast<int64_t>(std::llround((v - origin) * scale)); };
        const auto side = [&](double v) { return std::max<int64_t>(std::llround(v * scale), 1); };
        std::vector<PlacedTile> tiles;
        std::vector<std::optional<TileScissor>> clips;
        const auto placeImage = [&](const SheetTile& image) {
            return PlacedTile{image.data,         place(image.sheet.x, box.x), place(image.sheet.y, box.y),
                              side(image.sheet.w), side(image.sheet.h),         image.labels};
        };
        renderLayoutToRGBAWin(tiles, clips, std::nullopt, static_cast<float>(box.x), static_cast<float>(box.y),
                              static_cast<float>(scale), placeImage);
        // With nothing to draw the result stays empty, which callers treat like a failed render.
        if (!tiles.empty()) {
            // The clear colour has zero alpha, so places no tile covers stay transparent in the
            // PNG.
            std::optional<std::vector<uint8_t>> pixels =
                gBackend->renderTilesToRGBA(tiles, gUIGlyphAtlas.get(), pxW, pxH, Float4(0, 0, 0, 0), clips);
            if (pixels) result = VectorRasterWin{std::move(*pixels), pxW, pxH};
        }
    }

    // Reached whether or not the render worked. The geometry is rebuilt after the layout is back,
    // so both match again for the next paint.
    doc->commitCurrentLayout(kept);
    rebuildAnnotGeom();
    return result;
}
