#pragma once
// One plot axis: the mapping from data values to axis fractions and back, the
// major and minor ticks, and the tick label texts. An axis is built from the
// same transform description as a PlotTransform and maps exactly as it does,
// so a gate drawn on an axis lands on the events a PlotTransform puts there.
//
// Fractions at or beyond the ends of a logarithmic or biexponential axis stand
// for values beyond the plotted range; toData writes them as -1e12 and +1e12
// (the open-edge value), which is how quadrant and box gates reach "to
// infinity". A linear axis has no open edges.
//
// The tick label formatter is shared by every renderer that writes an axis,
// so that a plot reads the same on screen, in PDF, SVG and PPTX.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VeziDova/model/PlotTransform.h"
#include "geometry2d/CoreGraphics.h"

struct PlotAxis {
    struct MinorTick {
        double value = 0;     // data units
        bool isFive = false;  // the five-times multiple of its decade
        bool operator==(const MinorTick&) const = default;
    };

    // The open-edge value: what an axis fraction at or beyond either end of a
    // logarithmic or biexponential axis maps back to (with its sign).
    static constexpr double kOpenEdge = 1e12;

    // Data value to axis fraction, 0 at the low end and 1 at the high end.
    std::function<double(double)> toDisp;
    // Axis fraction to data value.
    std::function<double(double)> toData;
    // Major ticks in data units, ascending.
    std::vector<double> ticks;
    // Tick labels are powers of ten (logarithmic and biexponential axes).
    bool expTicks = false;
    std::vector<MinorTick> minorTicks;

    // Name, parameters and channel maximum exactly as PlotTransform::make
    // reads them.
    static PlotAxis make(std::string_view name, const PlotTransform::Params& params, double channelMax);

    // The label of one tick of this axis: "10³" for a power of ten on an
    // exponential axis, otherwise formatTickValue.
    static std::string tickLabel(const PlotAxis& axis, double value);
    // "0", "0.50", "250", "250K", "2.5M", "12M", "-2K".
    static std::string formatTickValue(double value);
    // "0" at or below zero, "10ⁿ" for a power of ten (within 1 %), otherwise
    // formatTickValue.
    static std::string formatLogTick(double value);
    // The decimal digits of n as superscript characters; a negative n gets a
    // leading superscript minus "⁻".
    static std::string superscript(int64_t n);

    // About five round steps from lo to hi. [lo, hi] when no step can be
    // found (lo equal to hi, values not finite).
    static std::vector<double> linearTicks(double lo, double hi);
    // The powers of ten within [lo, hi]; empty unless 0 < lo, both finite.
    static std::vector<double> logTicks(double lo, double hi);
    // The multiples 2 … 9 of each decade within [lo, hi]; empty unless
    // 0 < lo < hi, both finite.
    static std::vector<MinorTick> logMinorTicks(double lo, double hi);

    // Pixel points inside the plot area to data values. Fractions are held to
    // 1e-9 … 0.999999999 first, so polygon vertices never take the open-edge
    // values.
    static std::vector<CGPoint> pixelsToData(std::span<const CGPoint> pixels, const CGRect& plotArea,
                                             const PlotAxis& xAxis, const PlotAxis& yAxis);
};

// Pixel-to-data helpers for the gate drawing gestures. The plot area is in
// tile pixels with y downward; the y fraction of a pixel is 1 - (py - y) / h.
namespace GateGesture {

struct DataRect {
    double x0 = 0;
    double x1 = 0;
    double y0 = 0;
    double y1 = 0;
    bool operator==(const DataRect&) const = default;
};

struct EllipseFractions {
    double cx = 0;
    double cy = 0;
    double rx = 0;
    double ry = 0;
    bool operator==(const EllipseFractions&) const = default;
};

// The pixel rectangle x0 … x1, y0 … y1 (y0 the upper pixel edge) in data
// units; the lower data y comes from the lower pixel edge. Not clamped.
DataRect rectToData(double x0, double x1, double y0, double y1, const CGRect& plotArea, const PlotAxis& xAxis,
                    const PlotAxis& yAxis);
// A box given by its pixel centre and size as an ellipse in axis fractions;
// an edge at or beyond an end of the axis becomes the open-edge value.
EllipseFractions boxFractions(double cx, double cy, double width, double height, const CGRect& plotArea);
double xPixelToData(double px, const CGRect& plotArea, const PlotAxis& xAxis);
double yPixelToData(double py, const CGRect& plotArea, const PlotAxis& yAxis);
// (a at or below 0 → -1e12, b at or above 1 → +1e12).
std::pair<double, double> openEdges(double lower, double upper);

}  // namespace GateGesture

// The part of a file name that tells samples apart: the name without its
// extension, and of that the last piece between underscores
// ("Sample_A_001.fcs" → "001").
std::string shortFileName(std::string_view fileName);

// The text shortened in its middle with "…" until measure says it fits
// within limit; cut only between user-perceived characters. Texts of fewer
// than three characters are never shortened.
std::string fitTextMiddleEllipsis(std::string_view text, double limit,
                                  const std::function<double(std::string_view)>& measure);
