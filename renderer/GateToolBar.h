#pragma once
// Two elements of a graph panel's chrome and the drawing they alone need: the
// row of gate tool buttons in the panel's toolbar band, and the axis pills
// under the plot (x channel, x scale, x settings) and upright beside it (the
// same for y, read from the bottom up).
//
// Both append to the lists of a panel chrome build that is under way, in
// panel-local pixels (GraphPanelModel.h); s is the panel's DPI scale.
// Without an atlas no text is drawn; shapes and hit areas stay the same.
//
// The 1-pixel frames of the tool buttons, of the horizontal pills and of the
// gear boxes are not drawn yet: they need the inside-band rectangle outline
// of the table primitives, which does not exist yet (marked TODO(outline)).
// The upright pills get theirs from appendRotatedRectOutline.

#include <string_view>
#include <vector>

#include "VeziDova/model/GPUVertex.h"
#include "renderer/ChromeHelpers.h"
#include "renderer/GraphPanelModel.h"

class WinAnnotGlyphAtlas;

// The icon of a gate tool in an 18 x 18-unit box with its top-left at
// (x, y); a design unit is `unit` pixels. An id without an icon draws nothing.
void drawGateToolIcon(std::string_view toolId, float x, float y, Float4 colour,
                      std::vector<GeomVertexGPU>& geometry, float unit);

// One line of text at size x scale points, turned by `angle` degrees
// (clockwise on screen) so that the centre of its layout box lies on
// (cx, cy); at -90 it reads upwards. Nothing without an atlas or for an empty
// text.
void appendRotatedCenteredText(std::string_view text, float cx, float cy, float size, float scale, float angle,
                               Float4 colour, WinAnnotGlyphAtlas* atlas, std::vector<AnnotGlyphVertex>& glyphs);

// The outline of a w x h rectangle centred on (cx, cy) and turned by `angle`
// degrees about its centre: four edge strokes of the line width, starting
// with the edge that is the top one before turning.
void appendRotatedRectOutline(float cx, float cy, float w, float h, float angle, float lineWidth, Float4 colour,
                              std::vector<GeomVertexGPU>& geometry);

// A gear of outer radius about r: a 12-triangle hub of radius 0.55 r and
// eight 6-triangle teeth of radius 0.22 r, 0.85 r out at every 45 degrees.
void drawGearIcon(float cx, float cy, float r, Float4 colour, std::vector<GeomVertexGPU>& geometry);

// The gate tool buttons for the panel's plot type, centred in the panel's
// width, the panel's current tool on the accent face; one "gatetool:" hit per
// button, its tooltip the tool's localised name.
void appendGateToolBar(const GraphPanelState& panel, float s, std::vector<GeomVertexGPU>& geometry,
                       std::vector<UIHit>& hits);

// The x pill row centred under the plot and, when the y channel and scale are
// known, the upright y column centred beside it; a histogram without them
// gets an upright "Count" caption instead. Hits: "axischanx", "axistransx",
// ["axisgearx"], then ["axisgeary"], "axistransy", "axischany".
void appendAxisPills(const AxisPillInfo& info, float s, WinAnnotGlyphAtlas* atlas,
                     std::vector<GeomVertexGPU>& geometry, std::vector<AnnotGlyphVertex>& glyphs,
                     std::vector<UIHit>& hits);
