#pragma once
// The text of a plot item as native text boxes above the plot's picture, so
// that it stays editable in PowerPoint: the plot labels (axis names, file
// name, gate names and statistics) and the tick labels of both axes. A tick
// label "10" with a superscript exponent becomes a "10" run followed by a
// superscript run, which PowerPoint raises itself.
//
// Positions are design pixels in the plot item's own space; (dx, dy) moves
// them onto the slide.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "VeziDova/export/PptxSlideBuilder.h"
#include "VeziDova/model/JSONValue.h"
#include "VeziDova/plot/PlotLabels.h"

namespace PptxPlotLabels {

// One text box per label with text; boxed labels keep their line breaks but
// not their box fill. A rotated label turns about the centre of its box so
// that the turned box starts at the anchor, as the label is drawn on the page.
void addLabels(PptxSlideBuilder& builder, std::span<const PlotLabels::Label> labels, double dx, double dy);

// The tick labels of the payload's "frame": x labels centred under the
// border, y labels right-aligned left of it. Nothing without a complete
// "border".
void addTickLabels(PptxSlideBuilder& builder, const JSONObject& frame, double dx, double dy, std::string_view color);

// "10" followed only by superscript digits and minus signs, with at least one
// digit: ("10", the exponent in plain digits, led by "-" when negative).
std::optional<std::pair<std::string, std::string>> splitPowerOfTen(std::string_view label);

}  // namespace PptxPlotLabels
