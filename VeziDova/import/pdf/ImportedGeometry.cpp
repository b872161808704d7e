/*
 * Measures, compares and classifies the shapes of an imported page by reading their dictionaries.
 * Many questions come in two forms: one takes the dictionary and looks up what it needs, the other
 * takes an ImportedShapeKeys gathered once per object. Bounds and geometry vectors of a dictionary
 * gather the keys and delegate to the second form. Polygon points are tried first as rows of plain
 * numbers, then as a general list, and both paths must give the same answer. Bounds tolerate
 * incomplete polygon points, while the geometry vector refuses them.
 */
#include "VeziDova/import/pdf/ImportedGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "base/Hex.h"
#include "base/Unicode.h"

namespace {

CGRect rectFromExtremes(double minX, double minY, double maxX, double maxY) {
    return CGRect(minX, minY, maxX - minX, maxY - minY);
}

// Running bounds with x and y tracked apart, so a point that lacks one number still widens the
// other axis: the points [1] and [3, 4] give x from 1 to 3 and y from 4 to 4, a box at (1, 4) of
// width 2 and height 0.
struct Extremes {
    // Starting from opposite infinities, the first value added becomes both the minimum and the
    // maximum of its axis.
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    bool haveX = false, haveY = false;
    void addX(double x) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        haveX = true;
    }
    void addY(double y) {
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
        haveY = true;
    }
    std::optional<CGRect> rect() const {
        // An axis that received no value still holds its infinities, which must not reach a
        // rectangle.
        if (!haveX || !haveY) return std::nullopt;
        return rectFromExtremes(minX, minY, maxX, maxY);
    }
};

// The list `v` holds when every entry is of the kind `entryIs` tests.
template <bool (JSONValue::*entryIs)() const>
const JSONValue::Array* uniformList(const JSONValue* v) {
    const JSONValue::Array* list = v ? v->ifArray() : nullptr;
    if (!list) return nullptr;
    for (const JSONValue& entry : *list)
        if (!(entry.*entryIs)()) return nullptr;
    // An empty list gets here too, since no entry fails the test; callers that need at least one
    // entry check for that themselves.
    return list;
}

// "commands" when it is a list whose every entry is a dictionary.
const JSONValue::Array* commandList(const JSONValue* commands) { return uniformList<&JSONValue::isObject>(commands); }
const JSONValue::Array* commandList(const ImportDict& object) { return commandList(object.find("commands")); }

// Every point of the commands that has both of its numbers, in order: (x, y),
// (x1, y1), (x2, y2) of each command, each number the first member of its
// name. One walk over each command's members finds all six.
template <typename F>
void forEachCommandPoint(const JSONValue::Array& commands, F&& f) {
    for (const JSONValue& command : commands) {
        const JSONValue* found[6] = {};
        // The dereference relies on the list having come through commandList, which has tested
        // that each entry is a dictionary.
        for (const auto& [key, value] : *command.ifObject()) {
            // The slot is twice the digit, plus one for y: "y2" goes to 2 * 2 + 1 = 5 and plain
            // "x" to 0, so a pair starts at each even slot. Keys of other lengths, an empty one
            // included, are skipped before their first letter is read.
            size_t slot;
            if (key.size() == 1)
                slot = 0;
            else if (key.size() == 2 && (key[1] == '1' || key[1] == '2'))
                slot = 2 * size_t(key[1] - '0');
            else
                continue;
            if (key[0] == 'y')
                ++slot;
            else if (key[0] != 'x')
                continue;
            if (!found[slot]) found[slot] = &value;
        }
        for (size_t pair = 0; pair < 6; pair += 2) {
            // A pair with only one usable number is dropped whole, so the callback receives finite
            // coordinates.
            const auto x = importDictNumber(found[pair]), y = importDictNumber(found[pair + 1]);
            if (x && y) f(*x, *y);
        }
    }
}

// The red, green and blue of a #RRGGBB text (number signs trimmed at both
// ends), or nothing.
std::optional<std::array<int, 3>> colorChannels(const std::string* color) {
    if (!color) return std::nullopt;
    std::string_view s = *color;
    while (!s.empty() && s.front() == '#') s.remove_prefix(1);
    while (!s.empty() && s.back() == '#') s.remove_suffix(1);
    // Six hex digits fill exactly 24 bits, which the shifts below split into channels: "1A2B3C"
    // gives 26, 43 and 60. Short forms such as "#FFF" are not expanded but rejected.
    if (s.size() != 6) return std::nullopt;
    const std::optional<uint64_t> parsed = base::parseHex(s);
    if (!parsed) return std::nullopt;
    const uint64_t v = *parsed;
    return std::array<int, 3>{int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)};
}

// Weighted brightness on the channels' own scale of 0 to 255. The weights add up to 1, so a grey
// keeps about its own value, while pure red gives about 76 and pure green about 150.
double luma(const std::array<int, 3>& c) { return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]; }

}  // namespace

// The slots point into `object` and own nothing, so the keys must not be used once it is gone or
// its members have changed.
ImportedShapeKeys::ImportedShapeKeys(const ImportDict& object) {
    for (const auto& [key, value] : object) {
        const JSONValue** slot = nullptr;
        // Branching on the length first means a name is compared only with candidates as long as
        // itself. A new member needs its test under the length of its name, or its slot stays
        // null.
        switch (key.size()) {
            case 1:
                switch (key[0]) {
                    case 'x': slot = &x; break;
                    case 'y': slot = &y; break;
                    case 'w': slot = &w; break;
                    case 'h': slot = &h; break;
                    default: break;
                }
                break;
            case 2:
                if (key == "x2")
                    slot = &x2;
                else if (key == "y2")
                    slot = &y2;
                break;
            case 4:
                if (key == "type")
                    slot = &type;
                else if (key == "size")
                    slot = &size;
                break;
            case 5:
                if (key == "color") slot = &color;
                break;
            case 6:
                if (key == "points")
                    slot = &points;
                else if (key == "closed")
                    slot = &closed;
                break;
            case 8:
                if (key == "commands") slot = &commands;
                break;
            case 9:
                if (key == "fillColor") slot = &fillColor;
                break;
            case 11:
                if (key == "fillOpacity") slot = &fillOpacity;
                break;
            case 12:
                if (key == "fillGradient") slot = &fillGradient;
                break;
            default: break;
        }
        // A filled slot is kept, so a repeated key cannot replace the first one.
        if (slot && !*slot) *slot = &value;
    }
}

const JSONValue::Array* importedPointList(const ImportDict& object) {
    return uniformList<&JSONValue::isArray>(object.find("points"));
}

const JSONValue::Array* importedPointList(const ImportedShapeKeys& keys) {
    return uniformList<&JSONValue::isArray>(keys.points);
}

std::optional<size_t> importedPointListSize(const JSONValue* points) {
    // Number rows are lists of numbers by their type, so no entry needs testing here.
    if (const JSONNumberRows* rows = points ? points->ifNumberRows() : nullptr) return rows->rows().size();
    if (const JSONValue::Array* list = uniformList<&JSONValue::isArray>(points)) return list->size();
    return std::nullopt;
}

std::optional<CGRect> importedTextBounds(const ImportDict& object) {
    const std::string* type = importDictString(object, "type");
    if (!type || *type != "text") return std::nullopt;
    // The fallback size also feeds the fallback width and height: four characters with nothing
    // else given measure 4 * 12 * 0.58 = 27.84 by 12 * 1.15 = 13.8.
    const double size = importDictNumber(object, "size").value_or(12);
    // The characters are counted only for a text without a width: a page's
    // text objects carry theirs, and counting a paragraph's graphemes costs
    // more than all the rest.
    std::optional<double> w = importDictNumber(object, "w");
    if (!w) {
        const std::string* text = importDictString(object, "text");
        // At least one character is counted, so a missing text still gets the width of one.
        const double characters = double(std::max<size_t>(text ? base::graphemeCount(*text) : 0, 1));
        w = characters * size * 0.58;
    }
    const double h = importDictNumber(object, "h").value_or(size * 1.15);
    const double x = importDictNumber(object, "x").value_or(0);
    const double y = importDictNumber(object, "y").value_or(0);
    const double theta = importDictNumber(object, "rotation").value_or(0) * std::numbers::pi / 180;
    // Both sides are raised to at least 2 before turning, so a zero or negative stored size still
    // gives a box with some area.
    const double W = std::max(*w, 2.0), H = std::max(h, 2.0);
    const double c = std::cos(theta), s = std::sin(theta);
    // Corners in order around the box, the width running along (c, s) and the height along (-s,
    // c). At 90 degrees, a 40 by 10 text at (100, 50) has x from 90 to 100 and y from 50 to 90.
    const double xs[4] = {x, x + W * c, x + W * c - H * s, x - H * s};
    const double ys[4] = {y, y + W * s, y + W * s + H * c, y + H * c};
    return rectFromExtremes(*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
                            *std::max_element(ys, ys + 4));
}

std::optional<CGRect> importedShapeBounds(const ImportDict& object) {
    return importedShapeBounds(ImportedShapeKeys(object));
}

std::optional<CGRect> importedShapeBounds(const ImportedShapeKeys& keys) {
    const std::string* type = keys.typeText();
    if (!type) return std::nullopt;
    if (*type == "rect" || *type == "ellipse" || *type == "image") {
        const auto x = importDictNumber(keys.x), y = importDictNumber(keys.y);
        const auto w = importDictNumber(keys.w), h = importDictNumber(keys.h);
        if (!x || !y || !w || !h) return std::nullopt;
        // Width and height are passed on as stored, negative ones included.
        return CGRect(*x, *y, *w, *h);
    }
    if (*type == "line" || *type == "arrow") {
        const auto x = importDictNumber(keys.x), y = importDictNumber(keys.y);
        const auto x2 = importDictNumber(keys.x2), y2 = importDictNumber(keys.y2);
        if (!x || !y || !x2 || !y2) return std::nullopt;
        // The ends may come in either order: x = 10 and x2 = 4 give a left edge of 4 and a width
        // of 6. A horizontal or vertical line has a box with one side of 0.
        return CGRect(std::min(*x, *x2), std::min(*y, *y2), std::abs(*x2 - *x), std::abs(*y2 - *y));
    }
    Extremes e;
    if (*type == "polygon") {
        if (const JSONNumberRows* rows = keys.points ? keys.points->ifNumberRows() : nullptr) {
            for (const std::vector<double>& xy : rows->rows()) {
                // Each coordinate is taken on its own, so a short or non-finite point contributes
                // what it has.
                if (xy.size() >= 1 && std::isfinite(xy[0])) e.addX(xy[0]);
                if (xy.size() >= 2 && std::isfinite(xy[1])) e.addY(xy[1]);
            }
            return e.rect();
        }
        // One walk both checks that every point is a list and measures them.
        const JSONValue::Array* points = keys.points ? keys.points->ifArray() : nullptr;
        if (!points) return std::nullopt;
        for (const JSONValue& p : *points) {
            const JSONValue::Array* list = p.ifArray();
            // An entry that is no list voids the whole result, even after earlier points were
            // measured; a list that merely lacks a number does not.
            if (!list) return std::nullopt;
            const JSONValue::Array& xy = *list;
            if (xy.size() >= 1)
                if (auto x = importDictNumber(&xy[0])) e.addX(*x);
            if (xy.size() >= 2)
                if (auto y = importDictNumber(&xy[1])) e.addY(*y);
        }
        return e.rect();
    }
    if (*type == "bezier") {
        const JSONValue::Array* commands = commandList(keys.commands);
        if (!commands || commands->empty()) return std::nullopt;
        // The points (x1, y1) and (x2, y2) count like (x, y), so the box can be larger than the
        // curve drawn.
        forEachCommandPoint(*commands, [&](double x, double y) {
            e.addX(x);
            e.addY(y);
        });
        return e.rect();
    }
    return std::nullopt;
}

std::optional<std::string> importedShapeKind(const ImportDict& object) {
    const std::string* type = importDictString(object, "type");
    // An image has bounds but is no area shape here, and neither are lines, arrows and text.
    if (type && (*type == "rect" || *type == "ellipse" || *type == "polygon" || *type == "bezier")) return *type;
    return std::nullopt;
}

bool isAreaShapeKind(const ImportDict& object) { return importedShapeKind(object).has_value(); }

std::optional<std::vector<double>> importedGeometryVector(const ImportDict& object, std::string_view kind) {
    return importedGeometryVector(ImportedShapeKeys(object), kind);
}

// The kind is the caller's and is not checked against the object's type. Nor does the vector
// record it: a rect and an ellipse with the same box give equal vectors, so kinds have to be
// compared separately.
std::optional<std::vector<double>> importedGeometryVector(const ImportedShapeKeys& keys, std::string_view kind) {
    std::vector<double> v;
    if (kind == "rect" || kind == "ellipse") {
        v.reserve(4);
        for (const JSONValue* value : {keys.x, keys.y, keys.w, keys.h}) {
            const auto n = importDictNumber(value);
            if (!n) return std::nullopt;
            v.push_back(*n);
        }
        return v;
    }
    if (kind == "polygon") {
        if (const JSONNumberRows* rows = keys.points ? keys.points->ifNumberRows() : nullptr) {
            if (rows->rows().empty()) return std::nullopt;
            v.reserve(2 * rows->rows().size());
            for (const std::vector<double>& xy : rows->rows()) {
                // One incomplete point rejects the polygon. Skipping it would shift the later
                // ones, and index 2n would no longer be the x of point n.
                if (xy.size() < 2 || !std::isfinite(xy[0]) || !std::isfinite(xy[1])) return std::nullopt;
                v.push_back(xy[0]);
                v.push_back(xy[1]);
            }
            return v;
        }
        const JSONValue::Array* points = keys.points ? keys.points->ifArray() : nullptr;
        if (!points || points->empty()) return std::nullopt;
        v.reserve(2 * points->size());
        for (const JSONValue& p : *points) {
            const JSONValue::Array* xy = p.ifArray();
            if (!xy || xy->size() < 2) return std::nullopt;
            const auto x = importDictNumber(&(*xy)[0]), y = importDictNumber(&(*xy)[1]);
            if (!x || !y) return std::nullopt;
            v.push_back(*x);
            v.push_back(*y);
        }
        return v;
    }
    if (kind == "bezier") {
        const JSONValue::Array* commands = commandList(keys.commands);
        if (!commands || commands->empty()) return std::nullopt;
        // Room for one point per command; commands with more points make the vector grow.
        v.reserve(2 * commands->size());
        // Incomplete pairs are skipped rather than refused, so the vector can be shorter than the
        // commands suggest, even empty.
        forEachCommandPoint(*commands, [&](double x, double y) {
            v.push_back(x);
            v.push_back(y);
        });
        return v;
    }
    return std::nullopt;
}

size_t importedPointCount(const ImportedShapeKeys& keys) {
    // A valid but empty "points" list already answers 0, without a look at the commands. For
    // commands the count is of entries, so one that holds three points counts once.
    if (const std::optional<size_t> points = importedPointListSize(keys.points)) return *points;
    if (const JSONValue::Array* commands = commandList(keys.commands)) return commands->size();
    return 0;
}

size_t importedPointCount(const ImportDict& object) {
    if (const std::optional<size_t> points = importedPointListSize(object.find("points"))) return *points;
    if (const JSONValue::Array* commands = commandList(object)) return commands->size();
    return 0;
}

bool isDarkColor(const std::string* color) {
    const auto c = colorChannels(color);
    // Brightness decides, not the strongest channel: pure red, at about 76, is dark here but not
    // for isVeryDarkColor.
    return c && luma(*c) < 96;
}

bool isLightColor(const std::string* color) {
    const auto c = colorChannels(color);
    // Pure yellow passes at about 226, so a light colour need not be close to white.
    return c && luma(*c) > 210;
}

bool isVeryDarkColor(const std::string* color) {
    const auto c = colorChannels(color);
    // The strongest channel must stay below 97, which keeps out saturated colours however low
    // their brightness.
    return c && std::max({(*c)[0], (*c)[1], (*c)[2]}) < 97;
}

bool isNearWhiteColor(const std::string* color) {
    const auto c = colorChannels(color);
    if (!c) return false;
    const int lo = std::min({(*c)[0], (*c)[1], (*c)[2]}), hi = std::max({(*c)[0], (*c)[1], (*c)[2]});
    // Channels must be both high and close together: F8F8EE (248, 248, 238) passes with a spread
    // of 10, F9F9EE fails with 11.
    return lo >= 238 && hi - lo < 11;
}

bool isVisiblePaint(const JSONValue* paint) {
    const std::string* color = importDictString(paint);
    // The two words are matched exactly, so other text, even in a different case such as "None",
    // counts as painted.
    return color && *color != "transparent" && *color != "none";
}

bool isVisiblePaint(const ImportDict& object, std::string_view key) { return isVisiblePaint(object.find(key)); }

namespace {
bool strokeWider(const JSONValue* size, double width) {
    const auto n = importDictNumber(size);
    // A missing or non-numeric size is never wider, so an outline needs an explicit width to count
    // as visible.
    return n && *n > width;
}
bool strokeWider(const ImportDict& object, double width) { return strokeWider(object.find("size"), width); }
}  // namespace

bool hasVisibleStroke(const ImportedShapeKeys& keys) {
    return isVisiblePaint(keys.color) && strokeWider(keys.size, 0.001);
}

bool hasVisibleFill(const ImportedShapeKeys& keys) { return isVisiblePaint(keys.fillColor); }

bool hasThickStroke(const ImportedShapeKeys& keys) {
    return isVisiblePaint(keys.color) && strokeWider(keys.size, 0.2);
}

// Only the outline's colour is asked about, not its width: a filled shape with a painted outline
// colour of size 0 is not fill-only, though hasVisibleStroke is false for it.
bool isFillOnly(const ImportedShapeKeys& keys) { return isVisiblePaint(keys.fillColor) && !isVisiblePaint(keys.color); }

bool isStrokeOnly(const ImportedShapeKeys& keys) { return !isVisiblePaint(keys.fillColor) && hasVisibleStroke(keys); }

bool hasVisibleFill(const ImportDict& object) { return isVisiblePaint(object, "fillColor"); }

bool hasVisibleStroke(const ImportDict& object) {
    return isVisiblePaint(object, "color") && strokeWider(object, 0.001);
}

bool hasThickStroke(const ImportDict& object) { return isVisiblePaint(object, "color") && strokeWider(object, 0.2); }

bool isFillOnly(const ImportDict& object) {
    return isVisiblePaint(object, "fillColor") && !isVisiblePaint(object, "color");
}

bool isStrokeOnly(const ImportDict& object) {
    return !isVisiblePaint(object, "fillColor") && hasVisibleStroke(object);
}

CGRect importRectIntersection(const CGRect& a, const CGRect& b) {
    const double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
    const double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
    // Rectangles that merely touch count as apart: spans 0 to 10 and 10 to 20 give x0 = x1 = 10.
    // The negated form also turns a NaN that reaches the comparison into the empty rectangle.
    if (!(x1 > x0) || !(y1 > y0)) return CGRect();
    return CGRect(x0, y0, x1 - x0, y1 - y0);
}
