#pragma once
// The shapes painted paths become: lines and arrows drawn as filled bodies,
// fill regions with holes, strokes of whole paths, rectangles and polygons of
// clipped pieces, two-arc ellipses and rectangular frames.

#include <optional>
#include <utility>
#include <span>
#include <vector>

#include "VeziDova/geometry/PathFillRegions.h"
#include "VeziDova/import/pdf/PDFVecState.h"
#include "VeziDova/model/JSONValue.h"
#include "VeziDova/shapes/PolygonOutline.h"

std::optional<JSONObject> emitPDFArrowLine(const VecState& state);
// The regions the path fills, each with its holes; nothing when fewer than
// two rings remain or when no two subpaths meet, so that none can have a hole.
std::optional<std::vector<PathFillRegions::Region>> pdfFillRegions(bool evenOdd, const VecState& state);
void emitPDFFillRegion(const PathFillRegions::Region& region, VecState& state);
void emitPDFPathShape(VecState& state);
void emitPDFRectShape(const std::vector<CGPoint>& points, const std::string& color, const std::string& fillColor,
                      double size, std::optional<double> fillOpacity, std::optional<double> strokeOpacity,
                      const std::optional<ImportedGradient>& gradient, VecState& state);
std::optional<std::vector<std::vector<CGPoint>>> clipPDFPolygon(const std::vector<CGPoint>& polygon,
                                                                const VecState& state);
// What a clip of any shape shows of a polyline (closed: with its closing
// edge): the whole line, or the runs it shows in path order (none: nothing
// shows). A point within `reach` of a ring's edge counts as shown. Nothing
// when the line and the rings are too large to be cut in reasonable time.
struct PDFPolylineCut {
    bool whole = false;
    std::vector<std::vector<CGPoint>> runs;
};
inline constexpr uint64_t kMostPolylineClipSteps = 4'000'000;
std::optional<PDFPolylineCut> clipPDFPolyline(const std::vector<CGPoint>& points, bool closed,
                                              const std::vector<PDFClipRing>& rings, double reach);
std::optional<CGRect> pdfEllipseLayoutRect(bool closedOrFill, bool hasCurve, const VecState& state,
                                           const std::vector<PathCommand>& commands);
std::optional<CGRect> pdfTwoArcEllipse(const std::vector<PathCommand>& commands);
std::optional<std::pair<CGRect, double>> pdfRectFrame(const std::vector<CGPoint>& layoutPoints);

// Shared by the painters.
// The points' extent; all zero for no point.
PolygonOutline::Extent pdfPointExtent(const std::vector<CGPoint>& points);
double pdfStrokeAlpha(const VecState& state);
double pdfCTMScale(const VecState& state);
// The width a zero line width ("the thinnest line the device can draw") is
// kept at, in layout units.
inline constexpr double kPDFThinnestLineWidth = 0.25;
// The stroke width in layout units: the line width as the file sets it,
// under the CTM's scale; a zero width is the thinnest line.
double pdfStrokeSize(const VecState& state, double scale);
bool pdfSubpathHasCurve(const VecState::Subpath& subpath);
// An axis-aligned rectangle ring: shoelace area within 0.1 % of its box.
bool pdfIsAxisAlignedRectRing(const std::vector<CGPoint>& ring);
// The stroke's dash style ("lineDash") for the PDF's dash array in layout
// units; a pattern no style draws at that width is named in the page's report.
std::optional<std::string> pdfDashStyle(const VecState& state, double scale, double size);
// The same, set on the object when the dash has a style.
void pdfSetDash(JSONObject& o, const VecState& state, double scale, double size);
// Whether a style's dash array draws the PDF's, each length close enough.
bool pdfDashStyleKeepsPattern(std::span<const double> pattern, std::span<const double> style);
