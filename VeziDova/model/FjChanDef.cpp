/*
 * Reads and writes the scale of one gate axis as JSON, turns that scale into a function from data
 * value to raster position, and turns an ellipse into integer spans for testing positions. The two
 * readers and the writer share one table of optional fields, so they agree on the keys.
 * fromAxisTransform picks a mapping by kind; the mapping repairs its parameters once and returns a
 * lambda that holds them by value. FjEllipseRaster::make does the floating-point work up front, so
 * contains needs only integer comparisons.
 */
#include "VeziDova/model/FjChanDef.h"

#include <algorithm>
#include <cmath>

#include "VeziDova/model/FjBiexTable.h"
#include "base/Checked.h"

namespace {

constexpr double kDefaultMaxRange = 1048576;

// The optional fields in declaration order, with their keys.
struct OptionalField {
    const char* key;
    std::optional<double> FjChanDef::*member;
};
// Both readers and jsonObject loop over this table, so a new optional field needs an entry here to
// be read and stored.
constexpr OptionalField kOptionalFields[] = {
    {"offset", &FjChanDef::offset}, {"decades", &FjChanDef::decades}, {"pos", &FjChanDef::pos},
    {"neg", &FjChanDef::neg},       {"width", &FjChanDef::width},     {"length", &FjChanDef::length},
};

std::optional<double> strictNumber(const JSONObject& map, std::string_view key) {
    const JSONValue* v = map.find(key);
    if (!v) return std::nullopt;
    const double* d = v->ifNumber();
    if (!d || !std::isfinite(*d)) return std::nullopt;
    return *d;
}

// Unlike strictNumber, this adds no type or finiteness test of its own; a member is missing only
// if doubleValue gives no number for it.
std::optional<double> lenientNumber(const JSONValue& object, std::string_view key) {
    const JSONValue* v = object.member(key);
    if (!v) return std::nullopt;
    return v->doubleValue();
}

std::function<double(double)> biexMapping(const FjChanDef& def, double rasterSize) {
    FjBiexTable::Parameters wanted;
    wanted.channels = def.length.value_or(256);
    wanted.top = def.maxRange;
    wanted.pos = def.pos.value_or(4.5);
    wanted.neg = def.neg.value_or(0);
    wanted.width = def.width.value_or(-100);
    // Repeats the value_or defaults above, so a missing field and an unusable one end in the same
    // scale; change the two together.
    const FjBiexTable::Parameters fallback{256, kDefaultMaxRange, 4.5, 0, -100};
    const FjBiexTable::Parameters p = FjBiexTable::usableParameters(wanted, fallback);
    const FjBiexTable::Table table = FjBiexTable::cachedTable(p.channels, p.top, p.pos, p.neg, p.width);
    return [table, rasterSize](double v) { return table.forward(v) / table.cr * rasterSize; };
}

std::function<double(double)> logMapping(const FjChanDef& def, double rasterSize) {
    double lo = def.offset.value_or(1);
    // The negated test also catches NaN. Offsets below 1 become 1, so the lambda divides by a
    // positive number.
    if (!(lo > 1) || !std::isfinite(lo)) lo = 1;
    double dec = def.decades.value_or(6);
    if (!std::isfinite(dec)) dec = 6;
    // Zero or negative decades would divide by zero or reverse the axis.
    if (!(dec > 0.000001)) dec = 0.000001;
    return [lo, dec, rasterSize](double v) {
        // Values at or below lo, negative ones included, land at position 0; NaN is let through so
        // that the result is NaN. With lo 1, 4 decades and a raster of 256, the value 100 lands at
        // 2 / 4 * 256 = 128.
        const double kept = std::isnan(v) || v > lo ? v : lo;
        return std::log10(kept / lo) / dec * rasterSize;
    };
}

std::function<double(double)> linearMapping(const FjChanDef& def, double rasterSize) {
    // Readers never store non-finite ranges; a definition built in code might.
    const double minRange = std::isfinite(def.minRange) ? def.minRange : 0;
    const double maxRange = std::isfinite(def.maxRange) ? def.maxRange : kDefaultMaxRange;
    double span = maxRange - minRange;
    // Equal bounds would divide by zero, and huge finite bounds of opposite sign can overflow to
    // infinity; both cases use a span of 1. A maximum below the minimum keeps its negative span,
    // which reverses the axis.
    if (span == 0 || !std::isfinite(span)) span = 1;
    return [minRange, span, rasterSize](double v) { return (v - minRange) / span * rasterSize; };
}

}  // namespace

FjChanDef FjChanDef::init(const JSONObject& map) {
    FjChanDef def;
    if (const JSONValue* kind = map.find("kind"); kind && kind->ifString()) def.kind = *kind->ifString();
    def.minRange = strictNumber(map, "minRange").value_or(0);
    def.maxRange = strictNumber(map, "maxRange").value_or(kDefaultMaxRange);
    for (const auto& f : kOptionalFields) def.*f.member = strictNumber(map, f.key);
    return def;
}

std::optional<FjChanDef> FjChanDef::decode(const JSONObject* map) {
    if (!map) return std::nullopt;
    const JSONValue* kind = map->find("kind");
    if (!kind || !kind->ifString()) return std::nullopt;
    return init(*map);
}

std::optional<FjChanDef> FjChanDef::fromJSONValue(const JSONValue& value) {
    const JSONValue* kind = value.member("kind");
    if (!kind || !kind->ifString()) return std::nullopt;
    FjChanDef def;
    def.kind = *kind->ifString();
    def.minRange = lenientNumber(value, "minRange").value_or(0);
    def.maxRange = lenientNumber(value, "maxRange").value_or(kDefaultMaxRange);
    for (const auto& f : kOptionalFields) def.*f.member = lenientNumber(value, f.key);
    return def;
}

JSONObject FjChanDef::jsonObject() const {
    JSONObject o;
    o.set("kind", JSONValue(kind));
    o.set("minRange", JSONValue(minRange));
    o.set("maxRange", JSONValue(maxRange));
    for (const auto& f : kOptionalFields) {
        if (const auto& v = this->*f.member) o.set(f.key, JSONValue(*v));
    }
    return o;
}

JSONObject FjChanDef::dictionary() const { return jsonObject(); }

std::function<double(double)> FjChanDef::fromAxisTransform(const FjChanDef& def, double rasterSize) {
    if (def.kind == "biex") return biexMapping(def, rasterSize);
    if (def.kind == "log") return logMapping(def, rasterSize);
    return linearMapping(def, rasterSize);
}

std::optional<FjEllipseRaster> FjEllipseRaster::make(double cx, double cy, double rx, double ry, double angle) {
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(angle)) return std::nullopt;
    if (!(std::isfinite(rx) && rx > 0) || !(std::isfinite(ry) && ry > 0)) return std::nullopt;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // No point of the ellipse is farther from the centre than the larger radius, so h covers it at
    // any angle with 2 channels to spare. With rx 10 and ry 5, h is 12 and each list has 26
    // entries; for cx 100 the columns run from 88 to 113.
    const double h = std::max(rx, ry) + 2;
    // Also bounds the four lists at about two million entries each.
    if (!(h < 1000000)) return std::nullopt;

    const auto n = base::checkedToInt64(std::ceil(2 * h) + 2);
    const auto rowY0 = base::checkedToInt64(std::floor(cy - h));
    const auto colX0 = base::checkedToInt64(std::floor(cx - h));
    // The last row and column must fit too, so rowY0 + i never overflows.
    const auto rowEnd = base::checkedToInt64(std::floor(cy - h) + std::ceil(2 * h) + 2);
    const auto colEnd = base::checkedToInt64(std::floor(cx - h) + std::ceil(2 * h) + 2);
    if (!n || !rowY0 || !colX0 || !rowEnd || !colEnd) return std::nullopt;

    // Coefficients of the ellipse equation after turning the axes by angle; at angle 0 they reduce
    // to 1/rx², 1/ry² and 0.
    const double a = c * c / (rx * rx) + s * s / (ry * ry);
    const double b = s * s / (rx * rx) + c * c / (ry * ry);
    const double t = 2 * c * s * (1 / (rx * rx) - 1 / (ry * ry));

    FjEllipseRaster r;
    r.rowY0 = *rowY0;
    r.colX0 = *colX0;
    const size_t size = static_cast<size_t>(*n);
    r.rowLo.assign(size, 1);
    r.rowHi.assign(size, 0);
    r.colLo.assign(size, 1);
    r.colHi.assign(size, 0);

    for (size_t i = 0; i < size; ++i) {
        const double dy = static_cast<double>(r.rowY0 + static_cast<int64_t>(i)) - cy;
        const double d = t * dy;
        // On a fixed row the boundary is a quadratic in dx with discriminant q. A circle of radius
        // 10 at dy 6 has a = b = 0.01 and d = 0, so q is 0.0256, root is 0.16 and the span runs
        // from cx - 8 to cx + 8.
        const double q = d * d - 4 * a * (b * dy * dy - 1);
        // The row misses the ellipse: its empty span from assign stays, and sqrt is not given a
        // negative number.
        if (q < 0) continue;
        const double root = std::sqrt(q);
        const auto lo = base::roundToInt64((-d - root) / (2 * a) + cx);
        const auto hi = base::roundToInt64((root - d) / (2 * a) + cx);
        if (!lo || !hi) return std::nullopt;
        r.rowLo[i] = *lo;
        r.rowHi[i] = *hi;
    }
    for (size_t i = 0; i < size; ++i) {
        const double dx = static_cast<double>(r.colX0 + static_cast<int64_t>(i)) - cx;
        const double e = t * dx;
        // The same solution with the roles swapped: the column is fixed and dy is unknown, so b is
        // now the leading coefficient.
        const double q = e * e - 4 * b * (a * dx * dx - 1);
        if (q < 0) continue;
        const double root = std::sqrt(q);
        const auto lo = base::roundToInt64((-e - root) / (2 * b) + cy);
        const auto hi = base::roundToInt64((root - e) / (2 * b) + cy);
        if (!lo || !hi) return std::nullopt;
        r.colLo[i] = *lo;
        r.colHi[i] = *hi;
    }
    return r;
}

bool FjEllipseRaster::contains(int64_t x, int64_t y) const {
    int64_t row;
    // The checked subtraction allows any 64-bit position; one that overflows counts as off the
    // raster. Both lists are checked because a raster filled in by hand may have lists of
    // different lengths.
    if (!__builtin_sub_overflow(y, rowY0, &row) && row >= 0 && static_cast<uint64_t>(row) < rowLo.size() &&
        static_cast<uint64_t>(row) < rowHi.size()) {
        if (rowLo[row] <= x && x <= rowHi[row]) return true;
    }
    // A miss on the row is not final, since rows and columns are rounded separately. For a circle
    // of radius 10 around 0, column 3 reaches 9.54, rounded to 10, so (3, 10) is inside by its
    // column although row 10 holds at most column 0.
    int64_t col;
    if (!__builtin_sub_overflow(x, colX0, &col) && col >= 0 && static_cast<uint64_t>(col) < colLo.size() &&
        static_cast<uint64_t>(col) < colHi.size()) {
        if (colLo[col] <= y && y <= colHi[col]) return true;
    }
    return false;
}
