#pragma once
// Drawing of the plot settings panel: the title bar with its close cross, the
// rows the graph type calls for (population, axes, type, resolution, ticks,
// contrast, contour and histogram options), the statistics block, and the
// header-only panel shown while no field context can be built. The row
// functions are shared with the other panels that draw the same controls.
//
// Pure: a fresh record on every call; the only side effect is new glyphs in
// the atlas. Without an atlas there are no glyphs but the same geometry and
// hits. Panel-local device pixels, origin at the top-left corner, y down; the
// width is always 300 x dpi / 96. Callers pass positions and widths already
// scaled, and s = dpi / 96.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/model/GPUVertex.h"
#include "renderer/ChromeHelpers.h"
#include "renderer/PanelControls.h"
#include "renderer/PlotSettingsPanelModel.h"

class WinAnnotGlyphAtlas;

struct PlotSettingsPanel {
    std::vector<GeomVertexGPU> geometry;  // background first, border last
    std::vector<AnnotGlyphVertex> glyphs;
    std::vector<UIHit> hits;  // later hits win where two overlap
    float height = 0;
};

// Four bands inside the rectangle: top, bottom, left, right; always 24 vertices.
void appendPanelRectOutline(float x, float y, float w, float h, float thickness, Float4 color,
                            std::vector<GeomVertexGPU>& geometry);

// One line of panel text at size x s points, its box's top-left at (x, y).
inline void appendPanelLabel(std::string_view text, float x, float y, float size, Float4 color,
                             WinAnnotGlyphAtlas* atlas, float s, std::vector<AnnotGlyphVertex>& glyphs) {
    appendPanelText(text, x, y, size, color, atlas, s, glyphs);
}

// Label, and a value box from x = 102 s to W - 10 s with the value and "▾";
// a disabled row is greyed and has no hit.
void appendPanelDropdownRow(const std::string& hitId, std::string_view label, std::string_view value, float y,
                            bool enabled, WinAnnotGlyphAtlas* atlas, float s, std::vector<AnnotGlyphVertex>& glyphs,
                            float W, std::vector<GeomVertexGPU>& geometry, std::vector<UIHit>& hits);

// A 13 s box with its check mark and the label; the hit covers the whole row.
void appendPanelCheckboxRow(const std::string& hitId, std::string_view label, bool checked, float y, float s,
                            std::vector<GeomVertexGPU>& geometry, WinAnnotGlyphAtlas* atlas,
                            std::vector<AnnotGlyphVertex>& glyphs, std::vector<UIHit>& hits, float W);

// Label, slider and a 48 s numeric field drawn from context.fieldTexts[fieldId].
void appendPanelSliderFieldRow(const std::string& sliderId, const std::string& fieldId, std::string_view label,
                               float y, float fraction, WinAnnotGlyphAtlas* atlas, float s,
                               std::vector<AnnotGlyphVertex>& glyphs, float W, std::vector<GeomVertexGPU>& geometry,
                               std::vector<UIHit>& hits, const PlotSettingsFieldContext& context);

// The panels' slider: track, fill up to the fraction (clamped; NaN fills it
// all) and the knob.
inline void appendPlotSettingsSliderGeom(std::vector<GeomVertexGPU>& geometry, float x, float y, float w, float h,
                                         float fraction) {
    appendSliderGeom(geometry, x, y, w, h, fraction);
}

// The whole panel; the panel state is not read.
PlotSettingsPanel buildPlotSettingsPanel(const PlotSettingsPanelState& panel, const PlotSettingsFieldContext& context,
                                         WinAnnotGlyphAtlas* atlas, int64_t dpi);

// The title bar over an empty body, 74 s high, with the "close" and "title" hits.
PlotSettingsPanel buildPlotSettingsPanelHeader(const PlotSettingsPanelState& panel, WinAnnotGlyphAtlas* atlas,
                                               int64_t dpi);
