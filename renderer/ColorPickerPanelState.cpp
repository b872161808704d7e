/*
 * Pairs each picker tab with its text name and builds the starting value of a picker. Both name
 * conversions read one table, so a name written by one is read back by the other. A new state
 * begins with the same colour as live and original value and with two gradient stops, of which the
 * first is selected by the default index.
 */
#include "renderer/ColorPickerPanelState.h"

#include <array>
#include <utility>

#include "base/EnumNames.h"

namespace {

// A new tab needs a row here and a larger array size; the text is both what toString gives and
// what parsing accepts.
constexpr std::array<std::pair<ColorPickerTab, std::string_view>, 4> kTabs = {{
    {ColorPickerTab::palette, "palette"},
    {ColorPickerTab::hsb, "hsb"},
    {ColorPickerTab::rgb, "rgb"},
    {ColorPickerTab::gradient, "gradient"},
}};

}  // namespace

std::string_view toString(ColorPickerTab tab) { return base::enumName(kTabs, tab); }

std::optional<ColorPickerTab> colorPickerTabFromString(std::string_view raw) { return base::enumFromName(kTabs, raw); }

std::vector<CPGradStop> colorPickerDefaultGradStops() {
    return {{0, std::string(GradientDefault::startColor), 1}, {1, std::string(GradientDefault::endColor), 1}};
}

ColorPickerPanelState ColorPickerPanelState::init(int64_t id, std::string color, float x, float y, float anchorX,
                                                  float anchorY, float anchorW, float anchorH, bool allowGradient,
                                                  bool allowTransparent, std::vector<std::string> recents,
                                                  std::vector<Gradient> gradRecents) {
    ColorPickerPanelState st;
    st.id = id;
    // Copies the colour before the next line moves the string away; in the other order liveColor
    // would take a moved-from value.
    st.liveColor = color;
    st.originalColor = std::move(color);
    st.x = x;
    st.y = y;
    st.anchorX = anchorX;
    st.anchorY = anchorY;
    st.anchorW = anchorW;
    st.anchorH = anchorH;
    st.allowGradient = allowGradient;
    st.allowTransparent = allowTransparent;
    st.recents = std::move(recents);
    st.gradRecents = std::move(gradRecents);
    st.gradStops = colorPickerDefaultGradStops();
    return st;
}

const CPGradStop* selectedColorPickerStop(const ColorPickerPanelState& state) {
    // The sign is tested first, so the cast never turns -1 into a huge index. With two stops, 0
    // and 1 select and 2 gives null. The pointer reaches into the state's own vector and ends with
    // it.
    if (state.gradStopIdx < 0 || static_cast<uint64_t>(state.gradStopIdx) >= state.gradStops.size()) return nullptr;
    return &state.gradStops[static_cast<size_t>(state.gradStopIdx)];
}
