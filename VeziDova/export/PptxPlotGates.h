#pragma once
// The gates of a plot item as unfilled, editable freeforms above the plot's
// picture, from the "gates" entry of the plot payload. Positions are design
// pixels in the plot item's own space; (dx, dy) moves them onto the slide.

#include "VeziDova/export/PptxSlideBuilder.h"
#include "VeziDova/model/JSONValue.h"

namespace PptxPlotGates {

// Per gate shape ({"pts", "closed", "color", "lineWidth"}) one freeform over
// the box of its vertices; a shape without at least two vertices is skipped.
void addGates(PptxSlideBuilder& builder, const JSONValue::Array& gates, double dx, double dy);

}  // namespace PptxPlotGates
