#pragma once
// The axis gear popup of a graph panel axis: a floating box with one slider
// per parameter of the axis transform (minimum and maximum of a logarithmic
// axis, the three biexponential parameters), each parameter's value as text
// and a note that a change reaches every plot. Also the number rules behind
// the sliders, which the host's slider handling uses to turn a dragged
// position back into a parameter value.
//
// Pure: fresh lists on every call; the only side effect is new glyphs in the
// atlas. Without an atlas there are no glyphs but the same geometry, hits and
// height. Popup-local pixels, origin at the top-left corner, y down; the
// width is always 300 x dpi / 96 and is not returned.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/model/GPUVertex.h"
#include "renderer/ChromeHelpers.h"

class WinAnnotGlyphAtlas;

// One open popup, as the graph panel code keeps it. The builder reads only
// chanName, kind and range; the rest belongs to the host.
struct AxisGearPanelState {
    int64_t id = 0;
    int64_t panelId = 0;
    bool isX = true;
    std::string chanName;
    std::string kind;  // "log" or "biex"; anything but "log" shows the biexponential rows
    float x = 0;
    float y = 0;
    double range = 0;  // the channel's value range: the upper end of the logarithmic sliders

    bool operator==(const AxisGearPanelState&) const = default;
};

// How a slider position maps to a value.
enum class AxisGearScale {
    linear,
    log10Pos,  // min and max are values; the slider runs over their decades
    negLog10,  // min and max are exponents; the value is -10^exponent
};

struct AxisGearSliderRow {
    std::string label;
    std::string key;  // the transform parameter; the hit id is "slider:" + key
    double min = 0;
    double max = 0;
    AxisGearScale scale = AxisGearScale::linear;

    bool operator==(const AxisGearSliderRow&) const = default;
};

struct AxisGearPopup {
    std::vector<GeomVertexGPU> geom;      // body, title bar, close X, per row track, fill, knob; divider; outline
    std::vector<AnnotGlyphVertex> glyph;  // title, row labels and values, note
    std::vector<UIHit> hits;              // "close", "title", then one "slider:" per row
    float height = 0;
};

// `values` holds the current value of each row in row order; a missing one
// shows its row at the row's minimum and extra ones are ignored. A dpi below
// 1 counts as 96.
AxisGearPopup buildAxisGearPopup(const AxisGearPanelState& state, std::span<const double> values,
                                 WinAnnotGlyphAtlas* atlas, int64_t dpi);

// For "log": "logMin" and "logMax", both from 1 to the next power of ten at or
// above the range. For any other kind: "fjPos" (2...7), "fjWidth" (exponents
// 0...3 of the negative width basis) and "fjNeg" (0...2).
std::vector<AxisGearSliderRow> axisGearSliderRows(std::string_view kind, double range);

// The slider position of a value, 0...1; 0 whenever min is not below max.
float axisGearFractionFromValue(double value, double min, double max, AxisGearScale scale);

// The value at a slider position; the position is clamped to 0...1 first.
double axisGearValueFromFraction(float fraction, double min, double max, AxisGearScale scale);

// A slider value as the popup shows it: in log style as a decade ("10²") or a
// rounded count of thousands ("262K") or millions ("1M"); otherwise with two
// decimals, or grouped by thousands without decimals from 1000 on.
std::string formatAxisGearValue(double value, bool logStyle);

// The decimal digits of n as superscript digits; a minus sign is dropped.
std::string superscriptDigits(int64_t n);
