#pragma once
// Channel scales of gates imported from FlowJo. FlowJo defines a gate on a
// raster of channel positions: each axis maps event values onto channels by
// its own scale (linear, logarithmic or biexponential), and an ellipse gate is
// a centre, two radii and an angle in those channel coordinates. FjChanDef is
// the scale of one axis (stored in a gate's geometry as "gateChX" and
// "gateChY"); FjEllipseRaster is such an ellipse rasterised once into integer
// row and column spans, so that testing an event costs two range checks.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/model/JSONValue.h"

struct FjChanDef {
    // "linear", "log" or "biex"; any other text behaves as "linear".
    std::string kind = "linear";
    double minRange = 0;         // lowest data value of a linear scale
    double maxRange = 1048576;   // top of a linear or biexponential scale
    std::optional<double> offset{};   // lowest data value of a logarithmic scale
    std::optional<double> decades{};  // decades of a logarithmic scale
    std::optional<double> pos{};      // positive decades (biexponential)
    std::optional<double> neg{};      // extra negative decades (biexponential)
    std::optional<double> width{};    // width basis, negative (biexponential)
    std::optional<double> length{};   // channel count of the biexponential table

    // Numbers compare as IEEE values, so a NaN is never equal.
    bool operator==(const FjChanDef&) const = default;

    // From a parsed JSON object (what the FlowJo import builds as a map).
    // Only JSON numbers count as numeric here: text, booleans, arrays,
    // objects, null and non-finite numbers count as missing. Never fails.
    static FjChanDef init(const JSONObject& map);
    // No definition when the map is absent or has no "kind" that is text.
    static std::optional<FjChanDef> decode(const JSONObject* map);
    // From the workspace file: no definition unless value is an object whose
    // "kind" is a string. Numbers are read leniently (JSONValue::doubleValue:
    // true is 1, numeric text is its number).
    static std::optional<FjChanDef> fromJSONValue(const JSONValue& value);

    // "kind", "minRange" and "maxRange" always; each optional field only when
    // present. Never null. The form stored in the workspace file.
    JSONObject jsonObject() const;
    // The same keys and values for plot payloads and the FlowJo import; they
    // hold only text and numbers, so the same object type serves.
    JSONObject dictionary() const;

    // The mapping from a data value to a channel position on a raster of
    // rasterSize cells. The function keeps its parameters (and, for "biex",
    // its table) by value and may be called from any thread. A NaN data value
    // gives NaN; callers round through checked conversions.
    //
    // Biexponential parameters from a file that the table builder cannot use
    // (a channel count below 2, a top of scale that is not above 0, positive
    // decades not above 0, a positive width basis, anything not finite) are
    // replaced by the scale's defaults: 256 channels, top 1048576, 4.5
    // positive and 0 negative decades, width basis -100. A channel count above
    // FjBiexTable::kMaxChannels is lowered to it.
    static std::function<double(double)> fromAxisTransform(const FjChanDef& def, double rasterSize);
};

struct FjEllipseRaster {
    int64_t rowY0 = 0;              // channel row of rowLo[0] and rowHi[0]
    std::vector<int64_t> rowLo;     // per row, first channel column inside
    std::vector<int64_t> rowHi;     // per row, last channel column inside
    int64_t colX0 = 0;              // channel column of colLo[0] and colHi[0]
    std::vector<int64_t> colLo;     // per column, first channel row inside
    std::vector<int64_t> colHi;     // per column, last channel row inside

    bool operator==(const FjEllipseRaster&) const = default;

    // The ellipse a·dx² + t·dx·dy + b·dy² ≤ 1 around (cx, cy) with radius rx
    // along the direction angle (radians) and ry across it. A row or column
    // the ellipse misses holds the empty span low 1, high 0. No raster for a
    // non-finite input, a radius not above 0, max(rx, ry) + 2 of 1,000,000 or
    // more, or positions that do not fit a 64-bit integer.
    static std::optional<FjEllipseRaster> make(double cx, double cy, double rx, double ry, double angle);

    // Whether the channel position (x, y), already rounded, is inside: on a
    // row of the raster within its span, or else on a column within its span.
    bool contains(int64_t x, int64_t y) const;
};
