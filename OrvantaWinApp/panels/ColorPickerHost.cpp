#include "OrvantaWinApp/panels/ColorPickerHost.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <set>

#include "OrvantaWinApp/panels/Eyedropper.h"
#include "OrvantaWinApp/panels/GateStyleHost.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/workspace/WorkspaceShellUtils.h"
#include "VeziDova/layout/GradientRecents.h"
#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/layout/NumberFormat.h"
#include "VeziDova/model/ColorMath.h"
#include "VeziDova/text/TextLayout.h"
#include "base/Utf.h"
#include "renderer/ColorPickerPanel.h"

namespace {

constexpr std::string_view kFieldPrefix = "field:";
constexpr std::string_view kSliderPrefix = "slider:";
constexpr size_t kMaxRecentColors = 12;

int64_t pickerDpi() { return gSystemDpi > 0 ? gSystemDpi : 96; }

// Hit areas and height only: no atlas, no live field texts.
ColorPickerPanel layoutOnly(const ColorPickerPanelState& state) {
    return buildColorPickerPanel(state, nullptr, pickerDpi(), {});
}

const UIHit* hitWithId(const ColorPickerPanel& panel, std::string_view id) {
    for (const UIHit& hit : panel.hits)
        if (hit.id == id) return &hit;
    return nullptr;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The whole text as a decimal integer; nothing for anything else.
std::optional<int64_t> decimalIndex(std::string_view text) {
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool stopIndexValid(const ColorPickerPanelState& state, int64_t index) {
    return index >= 0 && index < static_cast<int64_t>(state.gradStops.size());
}

std::string wholeNumberText(double value) {
    if (!std::isfinite(value)) return "0";
    return std::to_string(static_cast<long long>(std::llround(std::clamp(value, -1e15, 1e15))));
}

bool isColorComponent(std::string_view name) {
    return name == "h" || name == "s" || name == "b" || name == "r" || name == "g" || name == "b2";
}

bool isGradientValue(std::string_view name) {
    return name == "gpos" || name == "gop" || name == "gangle" || name == "gcx" || name == "gcy" ||
           name == "gaspect" || name == "gradius";
}

// The value of a field typed as shown (percent for fractions) in stored units.
bool typedAsPercent(std::string_view name) { return isGradientValue(name) && name != "gangle"; }

ColorMath::RGB liveRGB(const ColorPickerPanelState& state) {
    return ColorMath::hexValue(state.liveColor == "transparent" ? std::string_view("#000000") : state.liveColor);
}

void invalidateHost() {
    if (const HWND host = gColorPickerHost; host) InvalidateRect(host, nullptr, FALSE);
}

void destroyFieldControls() {
    for (const auto& [name, edit] : *gColorPickerEditHwnd)
        if (edit) DestroyWindow(edit);
    gColorPickerEditHwnd->clear();
}

void clearCallbacks() {
    gColorPickerOnLive = nullptr;
    gColorPickerOnApply = nullptr;
    gColorPickerOnCancel = nullptr;
    gColorPickerOnGradientLive = nullptr;
    gColorPickerOnGradientApply = nullptr;
}

std::string editText(HWND edit, int bufferUnits) {
    std::vector<char16_t> buffer(static_cast<size_t>(bufferUnits), u'\0');
    const int n = GetWindowTextW(edit, buffer.data(), bufferUnits);
    const size_t count = n > 0 ? static_cast<size_t>(std::min(n, bufferUnits - 1)) : 0;
    return base::utf16ToUtf8(std::u16string_view(buffer.data(), count));
}

void setEditText(HWND edit, const std::string& text) {
    ++gProgrammaticEditDepth;
    SetWindowTextW(edit, base::utf8ToUtf16(text).c_str());
    --gProgrammaticEditDepth;
}

// Sets a gradient value or the selected stop's position or opacity; true
// when the state changed (a stop field needs a selected stop).
bool setGradientValue(ColorPickerPanelState& state, std::string_view name, double v) {
    if (name == "gpos" || name == "gop") {
        if (!stopIndexValid(state, state.gradStopIdx)) return false;
        CPGradStop& stop = state.gradStops[static_cast<size_t>(state.gradStopIdx)];
        (name == "gpos" ? stop.pos : stop.opacity) = v;
        return true;
    }
    if (name == "gangle") state.gradAngle = v;
    else if (name == "gcx") state.gradCx = v;
    else if (name == "gcy") state.gradCy = v;
    else if (name == "gaspect") state.gradAspect = v;
    else if (name == "gradius") state.gradRadius = v;
    else return false;
    return true;
}

// A colour component, a stop or gradient value: v in stored units.
void applyNamedValue(const std::string& name, double v) {
    if (isColorComponent(name)) {
        applyColorPickerComponentWin(name, v);
        return;
    }
    if (!gColorPickerPanel->has_value()) return;
    ColorPickerPanelState state = **gColorPickerPanel;
    if (!setGradientValue(state, name, v)) return;
    setColorPickerPanelWin(std::move(state));
    applyColorPickerGradientLiveWin();
}

void startMouseCapture(HWND window) {
    SetCapture(window);
    gMouseCaptured = true;
}

// The eyedropper button: the picker goes away without a word to its caller,
// whose apply and cancel callbacks then answer for the pick.
void handOverToEyedropper(HWND window) {
    const docfield::ColorCallback onApply = gColorPickerOnApply;
    const docfield::CancelCallback onCancel = gColorPickerOnCancel;
    destroyFieldControls();
    gColorPickerPanel = std::nullopt;
    gColorPickerHost = nullptr;
    clearCallbacks();
    InvalidateRect(window, nullptr, FALSE);
    beginEyedropperWin(onApply, onCancel);
}

void actOnHit(HWND window, const UIHit& hit, float x, float y) {
    const std::string& id = hit.id;
    ColorPickerPanelState state = **gColorPickerPanel;
    if (id == "close" || id == "cancel") {
        closeColorPickerPanelWin(false);
    } else if (id == "ok") {
        closeColorPickerPanelWin(true);
    } else if (id == "title") {
        gCPDragId = true;
        gCPDragOffX = x - state.x;
        gCPDragOffY = y - state.y;
        startMouseCapture(window);
    } else if (startsWith(id, "swatch:")) {
        state.liveColor = id.substr(7);
        setColorPickerPanelWin(state);
        if (const docfield::ColorCallback onLive = gColorPickerOnLive; onLive) onLive(state.liveColor);
        closeColorPickerPanelWin(true);
    } else if (startsWith(id, "tab:")) {
        const auto tab = colorPickerTabFromString(std::string_view(id).substr(4));
        if (!tab) return;
        state.tab = *tab;
        setColorPickerPanelWin(std::move(state));
        syncColorPickerFieldControlsWin();
        ensureColorPickerGradientWin();
    } else if (startsWith(id, "gradrecent:")) {
        const auto n = decimalIndex(std::string_view(id).substr(11));
        if (!n || *n < 0 || *n >= static_cast<int64_t>(state.gradRecents.size())) return;
        const Gradient recent = state.gradRecents[static_cast<size_t>(*n)];
        loadGradientIntoColorPickerWin(state, recent);
        setColorPickerPanelWin(std::move(state));
        applyColorPickerGradientLiveWin();
    } else if (startsWith(id, "gtype:")) {
        state.gradType = id.substr(6);
        setColorPickerPanelWin(std::move(state));
        applyColorPickerGradientLiveWin();
    } else if (startsWith(id, "gradstop:")) {
        const auto i = decimalIndex(std::string_view(id).substr(9));
        if (!i) return;
        state.gradStopIdx = *i;
        state.gradStopWillDelete = false;
        setColorPickerPanelWin(state);
        gCPGradStopDrag = *i;
        gCPGradStopDragStartY = y;
        const ColorPickerPanel panel = layoutOnly(state);
        const UIHit* bar = hitWithId(panel, "gradbar");
        setColorPickerGradBarHitWin(bar ? std::optional<UIHit>(*bar) : std::nullopt);
        startMouseCapture(window);
    } else if (id == "gradbar") {
        handleColorPickerGradBarClickWin(hit, x);
    } else if (id == "gradcolor") {
        if (!stopIndexValid(state, state.gradStopIdx)) return;
        const size_t index = static_cast<size_t>(state.gradStopIdx);
        const auto chosen = chooseColorWin(window, state.gradStops[index].color);
        if (!chosen || !gColorPickerPanel->has_value()) return;
        state = **gColorPickerPanel;
        if (index >= state.gradStops.size()) return;
        state.gradStops[index].color = *chosen;
        setColorPickerPanelWin(std::move(state));
        applyColorPickerGradientLiveWin();
    } else if (id == "gradstopdel") {
        if (state.gradStops.size() < 3 || !stopIndexValid(state, state.gradStopIdx)) return;
        state.gradStops.erase(state.gradStops.begin() + state.gradStopIdx);
        state.gradStopIdx = std::max<int64_t>(0, state.gradStopIdx - 1);
        setColorPickerPanelWin(std::move(state));
        applyColorPickerGradientLiveWin();
    } else if (id == "gradreset") {
        state.gradStops = colorPickerDefaultGradStops();
        state.gradStopIdx = 0;
        setColorPickerPanelWin(std::move(state));
        applyColorPickerGradientLiveWin();
    } else if (id == "picker") {
        handOverToEyedropper(window);
    } else if (startsWith(id, kFieldPrefix)) {
        const auto& edits = *gColorPickerEditHwnd;
        const auto it = edits.find(id.substr(kFieldPrefix.size()));
        if (it == edits.end() || !it->second) return;
        SetFocus(it->second);
        SendMessageW(it->second, EM_SETSEL, 0, -1);
    } else if (startsWith(id, kSliderPrefix)) {
        const std::string name = id.substr(kSliderPrefix.size());
        gCPSliderDrag = name;
        startMouseCapture(window);
        dragColorPickerSliderWin(name, x);
    }
}

// ----- Recent colours and gradients --------------------------------------------------------------------

struct PickerRecents {
    bool loaded = false;
    std::vector<std::string> colors;
    std::vector<Gradient> gradients;
    std::optional<Gradient> last;
};

PickerRecents& recents() {
    static PickerRecents r;
    if (!r.loaded) {
        r.colors = readRecentColorsWin();
        r.gradients = readRecentGradientsWin();
        r.last = readLastGradientWin();
        r.loaded = true;
    }
    return r;
}

}  // namespace

// ----- Opening and closing ------------------------------------------------------------------------

void openColorPickerPanelWin(HWND host, float anchorX, float anchorY, float anchorW, float anchorH,
                             const std::string& color, bool allowGradient, docfield::ColorCallback onLive,
                             docfield::ColorCallback onApply, docfield::CancelCallback onCancel,
                             docfield::GradientCallback onGradientLive, docfield::GradientCallback onGradientApply,
                             const std::optional<Gradient>& gradient) {
    closeColorPickerPanelWin(false);
    if (!host) return;
    ColorPickerPanelState state = ColorPickerPanelState::init(0, color, 0, 0, anchorX, anchorY, anchorW, anchorH,
                                                              allowGradient, true, recentColorsWin(),
                                                              recentGradientsWin());
    if (allowGradient && gradient && gradient->type && !gradient->type->empty()) {
        state.tab = ColorPickerTab::gradient;
        loadGradientIntoColorPickerWin(state, *gradient);
    }

    const float s = colorPickerScaleWin();
    const float width = colorPickerPanelWidthWin();
    const float height = layoutOnly(state).height;
    const bool onCanvas = host == gWsHwnd.get();
    const float clientW = static_cast<float>(onCanvas ? gWsW.get() : gSwapW.get());
    const float clientH = static_cast<float>(onCanvas ? gWsH.get() : gSwapH.get());
    float x = anchorX;
    float y = anchorY + anchorH + 4 * s;
    if (anchorX + width > clientW) x = std::max(0.0f, clientW - width);
    if (y + height > clientH) y = std::max(0.0f, anchorY - height - 4 * s);
    state.x = x;
    state.y = y;

    setColorPickerPanelWin(std::move(state));
    gColorPickerHost = host;
    gColorPickerOnLive = std::move(onLive);
    gColorPickerOnApply = std::move(onApply);
    gColorPickerOnCancel = std::move(onCancel);
    gColorPickerOnGradientLive = std::move(onGradientLive);
    gColorPickerOnGradientApply = std::move(onGradientApply);
    syncColorPickerFieldControlsWin();
    syncGateStyleFieldControlsWin();
    InvalidateRect(host, nullptr, FALSE);
}

void closeColorPickerPanelWin(bool apply) {
    if (!gColorPickerPanel->has_value()) return;
    const ColorPickerPanelState state = **gColorPickerPanel;
    // Taken out first, so that a callback that closes the picker again
    // cannot make its caller hear back twice.
    const docfield::ColorCallback onApply = gColorPickerOnApply;
    const docfield::CancelCallback onCancel = gColorPickerOnCancel;
    const docfield::GradientCallback onGradientApply = gColorPickerOnGradientApply;
    clearCallbacks();

    if (apply && state.tab == ColorPickerTab::gradient && state.allowGradient) {
        const std::optional<Gradient> gradient = colorPickerGradientWin(state);
        if (onGradientApply) onGradientApply(gradient);
        if (gradient) addRecentGradientWin(*gradient);
    } else if (apply) {
        if (onApply) onApply(state.liveColor);
        if (state.liveColor != state.originalColor) addRecentColorWin(state.liveColor);
    } else if (onCancel) {
        onCancel();
    }
    if (state.allowGradient) saveLastGradientWin();

    const HWND host = gColorPickerHost;
    destroyFieldControls();
    gColorPickerPanel = std::nullopt;
    gColorPickerHost = nullptr;
    clearCallbacks();
    syncGateStyleFieldControlsWin();
    if (host) InvalidateRect(host, nullptr, FALSE);
}

// ----- State accessors -------------------------------------------------------------------------------

const std::optional<ColorPickerPanelState>& colorPickerPanelWin() { return gColorPickerPanel; }
void setColorPickerPanelWin(std::optional<ColorPickerPanelState> state) { gColorPickerPanel = std::move(state); }
void setColorPickerGradBarHitWin(std::optional<UIHit> hit) { gCPGradBarRect = std::move(hit); }

bool colorPickerCoversWin(HWND window, float x, float y, float w, float h) {
    if (!window || window != gColorPickerHost.get() || !gColorPickerPanel->has_value()) return false;
    const ColorPickerPanelState& state = **gColorPickerPanel;
    const float right = state.x + colorPickerPanelWidthWin();
    const float bottom = state.y + layoutOnly(state).height;
    return x < right && state.x < x + w && y < bottom && state.y < y + h;
}

float colorPickerScaleWin() { return colorPickerScale(pickerDpi()); }
float colorPickerPanelWidthWin() { return 300 * colorPickerScaleWin(); }

// ----- Hit testing and input ------------------------------------------------------------------------

std::optional<UIHit> colorPickerHitAtWin(float x, float y, HWND window) {
    const std::optional<ColorPickerPanelState>& state = gColorPickerPanel;
    if (!state || !window || window != gColorPickerHost.get()) return std::nullopt;
    const ColorPickerPanel panel = layoutOnly(*state);
    if (x < state->x || x >= state->x + colorPickerPanelWidthWin() || y < state->y || y >= state->y + panel.height)
        return std::nullopt;
    const float lx = x - state->x, ly = y - state->y;
    for (auto it = panel.hits.rbegin(); it != panel.hits.rend(); ++it)
        if (it->contains(lx, ly)) return *it;
    return std::nullopt;
}

bool colorPickerLButtonDownWin(HWND window, float x, float y) {
    const std::optional<UIHit> hit = colorPickerHitAtWin(x, y, window);
    if (!hit) {
        if (gColorPickerPanel->has_value() && window && window == gColorPickerHost.get())
            closeColorPickerPanelWin(false);
        return false;
    }
    actOnHit(window, *hit, x, y);
    InvalidateRect(window, nullptr, FALSE);
    return true;
}

bool colorPickerMouseMoveWin(float x, float y) {
    if (gCPDragId.get() && gColorPickerPanel->has_value()) {
        ColorPickerPanelState state = **gColorPickerPanel;
        state.x = x - gCPDragOffX;
        state.y = y - gCPDragOffY;
        setColorPickerPanelWin(std::move(state));
        syncColorPickerFieldControlsWin();
        syncGateStyleFieldControlsWin();
        invalidateHost();
        return true;
    }
    if (const std::optional<std::string> slider = gCPSliderDrag; slider) {
        dragColorPickerSliderWin(*slider, x);
        return true;
    }
    if (const std::optional<int64_t> index = gCPGradStopDrag; index) {
        if (!gColorPickerPanel->has_value()) return true;
        ColorPickerPanelState state = **gColorPickerPanel;
        if (!stopIndexValid(state, *index)) return true;
        if (const std::optional<UIHit> bar = gCPGradBarRect; bar && bar->w > 0) {
            state.gradStops[static_cast<size_t>(*index)].pos =
                std::clamp((x - state.x - bar->x) / bar->w, 0.0f, 1.0f);
            state.gradStopWillDelete = state.gradStops.size() >= 3 &&
                                       std::fabs(y - gCPGradStopDragStartY) > 24 * colorPickerScaleWin();
        }
        setColorPickerPanelWin(std::move(state));
        applyColorPickerGradientLiveWin();
        return true;
    }
    return false;
}

bool colorPickerLButtonUpWin() {
    if (gCPDragId.get()) {
        gCPDragId = false;
        return true;
    }
    if (gCPSliderDrag->has_value()) {
        gCPSliderDrag = std::nullopt;
        return true;
    }
    const std::optional<int64_t> index = gCPGradStopDrag;
    if (!index) return false;
    if (gColorPickerPanel->has_value()) {
        ColorPickerPanelState state = **gColorPickerPanel;
        if (state.gradStopWillDelete && state.gradStops.size() >= 3 && stopIndexValid(state, *index)) {
            state.gradStops.erase(state.gradStops.begin() + *index);
            state.gradStopIdx = std::max<int64_t>(0, *index - 1);
            state.gradStopWillDelete = false;
            setColorPickerPanelWin(std::move(state));
            applyColorPickerGradientLiveWin();
        } else {
            state.gradStopWillDelete = false;
            setColorPickerPanelWin(std::move(state));
        }
    }
    gCPGradStopDrag = std::nullopt;
    gCPGradBarRect = std::nullopt;
    return true;
}

void dragColorPickerSliderWin(const std::string& name, float x) {
    if (!gColorPickerPanel->has_value()) return;
    const ColorPickerPanelState& state = **gColorPickerPanel;
    const ColorPickerPanel panel = layoutOnly(state);
    const UIHit* hit = hitWithId(panel, std::string(kSliderPrefix) + name);
    if (!hit || !(hit->w > 0)) return;
    const double t = std::clamp(static_cast<double>((x - (state.x + hit->x)) / hit->w), 0.0, 1.0);
    const auto [lo, hi] = colorPickerSliderRangeWin(name);
    applyNamedValue(name, lo + t * (hi - lo));
}

void handleColorPickerGradBarClickWin(const UIHit& bar, float x) {
    if (!gColorPickerPanel->has_value() || !(bar.w > 0)) return;
    ColorPickerPanelState state = **gColorPickerPanel;
    const double t = std::clamp(static_cast<double>((x - state.x - bar.x) / bar.w), 0.0, 1.0);
    auto [color, opacity] = sampleGradientColorWin(state.gradStops, t);
    state.gradStops.push_back(CPGradStop{t, std::move(color), opacity});
    state.gradStopIdx = static_cast<int64_t>(state.gradStops.size()) - 1;
    setColorPickerPanelWin(std::move(state));
    applyColorPickerGradientLiveWin();
}

// ----- Values --------------------------------------------------------------------------------------

std::pair<double, double> colorPickerSliderRangeWin(std::string_view name) {
    if (name == "h") return {0, 359};
    if (name == "s" || name == "b") return {0, 100};
    if (name == "r" || name == "g" || name == "b2") return {0, 255};
    if (name == "gangle") return {0, 360};
    if (name == "gaspect") return {0.2, 3};
    if (name == "gradius") return {0.1, 2};
    return {0, 1};  // gpos, gop, gcx, gcy and any other name
}

std::string colorPickerFieldTextWin(const ColorPickerPanelState& state, std::string_view name) {
    if (name == "h" || name == "s" || name == "b") {
        const ColorMath::RGB rgb = liveRGB(state);
        const ColorMath::HSB hsb = ColorMath::rgbToHSB(rgb.red, rgb.green, rgb.blue);
        return wholeNumberText(name == "h" ? hsb.hue : name == "s" ? hsb.saturation : hsb.brightness);
    }
    if (name == "r" || name == "g" || name == "b2") {
        const ColorMath::RGB rgb = liveRGB(state);
        return std::to_string(name == "r" ? rgb.red : name == "g" ? rgb.green : rgb.blue);
    }
    if (name == "gpos" || name == "gop") {
        if (!stopIndexValid(state, state.gradStopIdx)) return "";
        const CPGradStop& stop = state.gradStops[static_cast<size_t>(state.gradStopIdx)];
        return wholeNumberText((name == "gpos" ? stop.pos : stop.opacity) * 100);
    }
    if (name == "gangle") return wholeNumberText(state.gradAngle);
    if (name == "gcx") return wholeNumberText(state.gradCx * 100);
    if (name == "gcy") return wholeNumberText(state.gradCy * 100);
    if (name == "gaspect") return wholeNumberText(state.gradAspect * 100);
    if (name == "gradius") return wholeNumberText(state.gradRadius * 100);
    return "";
}

void applyColorPickerComponentWin(const std::string& name, double value) {
    if (!gColorPickerPanel->has_value()) return;
    ColorPickerPanelState state = **gColorPickerPanel;
    ColorMath::RGB rgb = liveRGB(state);
    std::string color;
    if (name == "h" || name == "s" || name == "b") {
        ColorMath::HSB hsb = ColorMath::rgbToHSB(rgb.red, rgb.green, rgb.blue);
        (name == "h" ? hsb.hue : name == "s" ? hsb.saturation : hsb.brightness) = value;
        color = ColorMath::hsbToHex(hsb.hue, hsb.saturation, hsb.brightness);
    } else if (name == "r" || name == "g" || name == "b2") {
        const int channel = std::isfinite(value) ? static_cast<int>(std::lround(std::clamp(value, 0.0, 255.0))) : 0;
        (name == "r" ? rgb.red : name == "g" ? rgb.green : rgb.blue) = channel;
        color = ColorMath::hexStringUpper(rgb.red, rgb.green, rgb.blue);
    } else {
        return;
    }
    state.liveColor = color;
    setColorPickerPanelWin(std::move(state));
    if (const docfield::ColorCallback onLive = gColorPickerOnLive; onLive) onLive(color);
    syncColorPickerFieldControlsWin();
    invalidateHost();
}

std::optional<Gradient> colorPickerGradientWin(const ColorPickerPanelState& state) {
    if (state.gradType.empty()) return std::nullopt;
    Gradient g;
    g.type = state.gradType;
    g.angle = state.gradAngle;
    g.cx = state.gradCx;
    g.cy = state.gradCy;
    g.fx = state.gradCx;
    g.fy = state.gradCy;
    g.radius = state.gradRadius;
    g.aspect = state.gradAspect;
    std::vector<GradientStop> stops;
    stops.reserve(state.gradStops.size());
    for (const CPGradStop& stop : state.gradStops) stops.push_back(GradientStop{stop.pos, stop.color, stop.opacity, 0.5});
    g.stops = std::move(stops);
    return g;
}

void loadGradientIntoColorPickerWin(ColorPickerPanelState& state, const Gradient& gradient) {
    const Gradient n = GradientRecents::normalized(gradient);
    state.gradType = n.type.value_or("linear");
    state.gradAngle = n.angle.value_or(90);
    state.gradCx = n.cx.value_or(0.5);
    state.gradCy = n.cy.value_or(0.5);
    state.gradAspect = n.aspect.value_or(1);
    state.gradRadius = n.radius.value_or(0.75);
    state.gradStops.clear();
    for (const GradientStop& stop : n.stops.value_or(std::vector<GradientStop>{}))
        state.gradStops.push_back(
            CPGradStop{stop.pos.value_or(0), stop.color.value_or("#000000"), stop.opacity.value_or(1)});
    state.gradStopIdx = 0;
}

void ensureColorPickerGradientWin() {
    if (!gColorPickerPanel->has_value()) return;
    ColorPickerPanelState state = **gColorPickerPanel;
    if (state.tab != ColorPickerTab::gradient || !state.gradType.empty()) return;
    const std::optional<Gradient>& last = lastGradientWin();
    loadGradientIntoColorPickerWin(state, last ? *last : GradientRecents::defaultGradient("linear"));
    setColorPickerPanelWin(std::move(state));
    applyColorPickerGradientLiveWin();
}

void applyColorPickerGradientLiveWin() {
    if (!gColorPickerPanel->has_value()) return;
    const std::optional<Gradient> gradient = colorPickerGradientWin(**gColorPickerPanel);
    if (const docfield::GradientCallback onLive = gColorPickerOnGradientLive; onLive) onLive(gradient);
    if (gradient) setLastGradientWin(*gradient);
    syncColorPickerFieldControlsWin();
    invalidateHost();
}

std::pair<std::string, double> sampleGradientColorWin(const std::vector<CPGradStop>& input, double t) {
    std::vector<CPGradStop> stops = input;
    std::stable_sort(stops.begin(), stops.end(), [](const CPGradStop& a, const CPGradStop& b) { return a.pos < b.pos; });
    if (stops.empty()) return {"#808080", 1.0};
    if (t <= stops.front().pos) return {stops.front().color, stops.front().opacity};
    if (t >= stops.back().pos) return {stops.back().color, stops.back().opacity};
    for (size_t k = 0; k + 1 < stops.size(); ++k) {
        const CPGradStop& a = stops[k];
        const CPGradStop& b = stops[k + 1];
        if (a.pos <= t && t <= b.pos) {
            const double f = b.pos - a.pos > 1e-6 ? (t - a.pos) / (b.pos - a.pos) : 0.0;
            return {LayoutRender::mixColors(a.color, b.color, static_cast<float>(f)),
                    a.opacity + (b.opacity - a.opacity) * f};
        }
    }
    return {"#808080", 1.0};
}

// ----- Field controls -------------------------------------------------------------------------------

void syncColorPickerFieldControlsWin() {
    if (!gColorPickerPanel->has_value()) {
        destroyFieldControls();
        return;
    }
    const ColorPickerPanelState state = **gColorPickerPanel;
    const ColorPickerPanel panel = layoutOnly(state);
    const HWND host = gColorPickerHost;
    auto& edits = *gColorPickerEditHwnd;
    std::set<std::string> shown;
    for (const UIHit& hit : panel.hits) {
        if (!startsWith(hit.id, kFieldPrefix)) continue;
        const std::string name = hit.id.substr(kFieldPrefix.size());
        shown.insert(name);
        auto it = edits.find(name);
        if (it == edits.end() || !it->second) {
            if (!host) continue;
            const HWND created = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, 0, 0, 10, 10,
                                                 host, nullptr, gHInstance, nullptr);
            if (!created) continue;
            if (!gColorPickerEditOrigProc.get())
                gColorPickerEditOrigProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(created, GWLP_WNDPROC));
            SetWindowLongPtrW(created, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&colorPickerEditProcWin));
            it = edits.insert_or_assign(name, created).first;
        }
        const HWND edit = it->second;
        MoveWindow(edit, static_cast<int>(state.x + hit.x), static_cast<int>(state.y + hit.y),
                   static_cast<int>(hit.w), static_cast<int>(hit.h), TRUE);
        if (GetFocus() != edit) {
            setEditText(edit, colorPickerFieldTextWin(state, name));
            InvalidateRect(edit, nullptr, TRUE);
            UpdateWindow(edit);
        }
        ShowWindow(edit, SW_SHOW);
    }
    for (auto it = edits.begin(); it != edits.end();) {
        if (shown.count(it->first)) {
            ++it;
            continue;
        }
        if (it->second) DestroyWindow(it->second);
        it = edits.erase(it);
    }
}

void applyColorPickerFieldEditWin(HWND edit) {
    if (!edit || !gColorPickerPanel->has_value()) return;
    std::optional<std::string> found;
    for (const auto& [name, control] : *gColorPickerEditHwnd)
        if (control == edit) found = name;
    if (!found) return;
    const std::string name = *found;
    const std::optional<double> typed = NumberFormat::parseNumber(editText(edit, 32));
    if (!typed) {
        // The focused control would keep the letters through the sync pass;
        // the field shows its value again instead.
        setEditText(edit, colorPickerFieldTextWin(**gColorPickerPanel, name));
        syncColorPickerFieldControlsWin();
        invalidateHost();
        return;
    }
    if (!isColorComponent(name) && !isGradientValue(name)) return;
    const auto [lo, hi] = colorPickerSliderRangeWin(name);
    applyNamedValue(name, std::clamp(typedAsPercent(name) ? *typed / 100 : *typed, lo, hi));
}

LRESULT colorPickerEditProcWin(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    activateDocumentOwningWin(GetParent(hwnd));
    if (message == WM_KEYDOWN && (wParam == VK_ESCAPE || wParam == VK_RETURN)) {
        if (hwnd) applyColorPickerFieldEditWin(hwnd);
        return 0;
    }
    if (message == WM_CHAR && wParam == 27) return 0;
    const WNDPROC original = gColorPickerEditOrigProc;
    if (original) return CallWindowProcW(original, hwnd, message, wParam, lParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

std::optional<std::string> focusedColorPickerFieldIdWin() {
    const HWND focus = GetFocus();
    if (!focus) return std::nullopt;
    for (const auto& [name, edit] : *gColorPickerEditHwnd)
        if (edit == focus) return std::string(kFieldPrefix) + name;
    return std::nullopt;
}

std::map<std::string, FieldLiveState> focusedColorPickerFieldIdWin(const ColorPickerPanelState& state) {
    std::map<std::string, FieldLiveState> out;
    const HWND focus = GetFocus();
    for (const auto& [name, edit] : *gColorPickerEditHwnd) {
        FieldLiveState field;
        if (edit && edit == focus) {
            field.text = editText(edit, 128);
            field.isEditing = true;
            const auto selection = static_cast<DWORD>(SendMessageW(edit, EM_GETSEL, 0, 0));
            field.selStart = LOWORD(selection);
            field.selEnd = HIWORD(selection);
            field.caretPos = HIWORD(selection);
        } else {
            field.text = colorPickerFieldTextWin(state, name);
        }
        out[std::string(kFieldPrefix) + name] = std::move(field);
    }
    return out;
}

// ----- The drawn tile ----------------------------------------------------------------------------------

ColorPickerChromeCache& colorPickerChromeCache() {
    static ColorPickerChromeCache cache;
    return cache;
}

std::optional<PanelChromeTile> buildColorPickerChromeTileWin(int64_t id, const ColorPickerChromeInputs& inputs,
                                                             ColorPickerChromeCache& cache, float width) {
    return cache.tile(id, inputs, [&](WinAnnotGlyphAtlas* atlas, int64_t dpi) {
        ColorPickerPanel panel = buildColorPickerPanel(inputs.panel, atlas, dpi, inputs.fieldTexts);
        return PanelChromePicture{std::move(panel.geometry), std::move(panel.glyphs), std::move(panel.hits), width,
                                  panel.height};
    });
}

// ----- Recent colours and gradients -------------------------------------------------------------------

const std::vector<std::string>& recentColorsWin() { return recents().colors; }
const std::vector<Gradient>& recentGradientsWin() { return recents().gradients; }
const std::optional<Gradient>& lastGradientWin() { return recents().last; }

void addRecentColorWin(const std::string& color) {
    if (color == "transparent") return;
    const std::string normalized = ColorMath::normalizeColor(color);
    std::vector<std::string>& list = recents().colors;
    std::erase_if(list, [&](const std::string& entry) { return ColorMath::normalizeColor(entry) == normalized; });
    list.insert(list.begin(), normalized);
    if (list.size() > kMaxRecentColors) list.resize(kMaxRecentColors);
    writeRecentColorsWin(list);
}

void addRecentGradientWin(const Gradient& gradient) {
    PickerRecents& r = recents();
    r.last = GradientRecents::normalized(gradient);
    r.gradients = GradientRecents::adding(r.gradients, gradient);
    writeRecentGradientsWin(r.gradients);
}

void setLastGradientWin(const Gradient& gradient) { recents().last = gradient; }

void saveLastGradientWin() {
    if (const std::optional<Gradient>& last = lastGradientWin(); last) writeLastGradientWin(*last);
}

void forgetRecentGradientsWin() {
    PickerRecents& r = recents();
    r.gradients.clear();
    r.last.reset();
}

void resetColorPickerRecentsForTesting() { recents() = PickerRecents{}; }

// ----- System colour chooser ---------------------------------------------------------------------------

COLORREF colorRefFromHexWin(const std::string& color) {
    const TextLayout::RGBA rgba = TextLayout::parseColor(color, 1.0);
    const auto byte = [](float f) {
        return static_cast<COLORREF>(std::clamp(std::round(static_cast<double>(f) * 255.0), 0.0, 255.0));
    };
    return byte(rgba.r) | (byte(rgba.g) << 8) | (byte(rgba.b) << 16);
}

Float4 rgbaFromHexWin(const std::optional<std::string>& color) {
    constexpr ColorMath::RGBFraction kGrey{0.5f, 0.5f, 0.5f};
    const ColorMath::RGBFraction c = ColorMath::parseHexRGB(color.value_or(std::string()), kGrey);
    return Float4(c.red, c.green, c.blue, 1.0f);
}

std::optional<std::string> chooseColorWin(HWND owner, const std::string& color) {
    static std::array<COLORREF, 16> customColors = [] {
        std::array<COLORREF, 16> white;
        white.fill(0xFFFFFF);
        return white;
    }();
    CHOOSECOLORW cc;
    cc.hwndOwner = owner;
    cc.rgbResult = colorRefFromHexWin(color);
    cc.lpCustColors = customColors.data();
    cc.Flags = CC_RGBINIT | CC_FULLOPEN;
    if (!ChooseColorW(&cc)) return std::nullopt;
    return hexColorStringWin(cc.rgbResult);
}
