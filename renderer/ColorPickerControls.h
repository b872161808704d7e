#pragma once
// The repeated controls of the colour picker panel: the swatch grid of the
// palette and the recent colours, and the slider row (label, gradient track,
// knob, value field) of every colour and gradient component; with the two
// colour readings the panel and the gradient editor share.
//
// Pure: each function appends to lists the panel builder owns and keeps no
// state. Panel-local device pixels, y down; s is the panel scale dpi / 96 and
// multiplies every design length and font size unless a comment says
// otherwise.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/model/GPUVertex.h"
#include "renderer/ChromeHelpers.h"
#include "renderer/ColorPickerPanelState.h"
#include "renderer/UITextField.h"

class WinAnnotGlyphAtlas;

// One colour along a slider track; the renderer blends between neighbours.
struct ColorPickerTrackStop {
    float position = 0;  // 0 … 1 along the track
    Float4 color;

    bool operator==(const ColorPickerTrackStop&) const = default;
};

// Exactly "transparent" reads as opaque white; any other text as its
// "#rrggbb" components, black when it is no such colour. Alpha is always 1.
Float4 colorPickerRGBA(std::string_view color);

// The texts spread evenly from 0 to 1 (a single one at 0).
std::vector<ColorPickerTrackStop> colorPickerTrackStops(const std::vector<std::string>& colors);

// Twelve swatches of 18 per row at a pitch of 20 from (10, y): an absent entry
// is the no-colour swatch (left out unless allowTransparent). The swatch
// matching the state's liveColor is ringed in the accent colour. Hits are
// "swatch:" + the entry as stored. Returns the grid's height, 0 when empty.
float appendColorPickerSwatchGrid(const std::vector<std::optional<std::string>>& colors, bool allowTransparent,
                                  float s, float y, std::vector<GeomVertexGPU>& geometry,
                                  const ColorPickerPanelState& state, std::vector<UIHit>& hits);

// One row, 28 high by convention, of a panel W wide whose top is rowY: the
// label at the left, the track with its knob at `fraction` (clamped; NaN at
// the right end), and the value field at the right drawn from
// fieldTexts["field:" + key]. Hits "slider:" + key and "field:" + key.
void appendColorPickerSliderRow(std::string_view key, std::string_view label, float rowY, float fraction,
                                const std::vector<ColorPickerTrackStop>& track, WinAnnotGlyphAtlas* atlas, float s,
                                std::vector<AnnotGlyphVertex>& glyphs, float W, std::vector<GeomVertexGPU>& geometry,
                                std::vector<UIHit>& hits, const std::map<std::string, FieldLiveState>& fieldTexts);

// The knob at track position x over a track whose top is trackY: a white
// block reaching 4 above and below the track, with a grey rim.
void appendColorPickerSliderKnob(float x, float trackY, float trackH, float s, std::vector<GeomVertexGPU>& geometry);

// A horizontal band from x0 to x1 over (y, h), its left edge in one colour
// and its right edge in the other; nothing when a coordinate is not finite.
void appendColorPickerBlendQuad(std::vector<GeomVertexGPU>& geometry, float x0, float x1, float y, float h,
                                Float4 left, Float4 right);

// One line of panel text in the UI font at size x s points, its top-left at
// (x, y); nothing without an atlas or for an empty text.
void appendColorPickerLabel(std::string_view text, float x, float y, float size, Float4 color,
                            WinAnnotGlyphAtlas* atlas, float s, std::vector<AnnotGlyphVertex>& glyphs);
