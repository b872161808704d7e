#pragma once
// Gradients in the layout's form ("fillGradient") for the box of the object
// they fill, and the fill of the sh operator across the current clip.

#include <optional>
#include <vector>

#include "VeziDova/import/pdf/ImportedGradient.h"
#include "VeziDova/import/pdf/PDFVecState.h"
#include "VeziDova/model/JSONValue.h"

// "#RRGGBB": a component of 1 or more is FF, else round(max(c, 0) × 255).
std::string pdfHexColor(const RGBAColor& color);

std::optional<JSONObject> pdfGradientFill(const VecState& state, double minX, double minY, double maxX, double maxY);
// The same for a gradient other than the state's fill shading.
std::optional<JSONObject> pdfGradientFill(const VecState& state, const ImportedGradient& gradient, double minX,
                                          double minY, double maxX, double maxY);
void paintPDFShading(VecState& state, const ImportedGradient& gradient);
// Stable, by "pos" (missing or not a number: 0).
void sortStopDicts(std::vector<JSONValue>& stops);

// One layout command dictionary from page-space points: "M" and "L" with
// x, y; "C" with x1, y1, x2, y2 (the control points) and x, y.
JSONObject pdfLayoutCommand(const VecState& state, char cmd, CGPoint point, CGPoint control1 = {},
                            CGPoint control2 = {});
// The subpath's commands as layout command dictionaries ("M", "L", "C").
JSONValue::Array pdfLayoutCommands(const VecState& state, const VecState::Subpath& subpath);
// The points as a layout "points" list, [x, y] each.
JSONNumberRows pdfLayoutPointList(const std::vector<CGPoint>& layoutPoints);
