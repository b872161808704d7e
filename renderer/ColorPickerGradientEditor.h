#pragma once
// The gradient tab of the colour picker: the kind selector (none, linear,
// radial), the recent gradients, the bar showing the gradient over a
// checkerboard with one marker per stop, the reset button, the selected
// stop's colour, position and opacity, and the angle of a linear gradient or
// the centre, aspect and radius of a radial one.
//
// Pure, like the rest of the panel: appends to the builder's lists. Lengths
// are design pixels times s, in panel-local device pixels.

#include <map>
#include <string>
#include <vector>

#include "VeziDova/model/Gradient.h"
#include "VeziDova/model/GPUVertex.h"
#include "renderer/ChromeHelpers.h"
#include "renderer/ColorPickerPanelState.h"
#include "renderer/UITextField.h"

class WinAnnotGlyphAtlas;

// The stops in ascending position, equal positions in stored order. A NaN
// position sorts after every number so the order stays well defined.
std::vector<CPGradStop> sortColorPickerStopsByPos(const std::vector<CPGradStop>& stops);

// The same for a stored gradient's stops, a missing position counting as 0.
std::vector<GradientStop> sortGradientStopsByPos(const std::vector<GradientStop>& stops);

// Draws the editor of a panel W wide from the top y (below the tab strip) and
// returns the top of the OK / Cancel row under it. Hits "gtype:" + kind,
// "gradrecent:" + index, "gradbar", "gradstop:" + stored index, "gradreset",
// and for a selected stop "gradcolor", "gradstopdel" (with more than two
// stops) and the "gpos" and "gop" slider rows; then "gangle" for a linear
// gradient or "gcx", "gcy", "gaspect" and "gradius" for a radial one.
float appendColorPickerGradientEditor(const ColorPickerPanelState& state, float y, float s, float W,
                                      WinAnnotGlyphAtlas* atlas,
                                      const std::map<std::string, FieldLiveState>& fieldTexts,
                                      std::vector<GeomVertexGPU>& geometry, std::vector<AnnotGlyphVertex>& glyphs,
                                      std::vector<UIHit>& hits);
