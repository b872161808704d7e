#pragma once
// The small tests the clean-up of an imported page shares: bounds of text and
// shape objects, a flat geometry vector for comparing shapes, the kind of a
// shape, tests on colour texts and on the paint of an object. All read one
// annotation dictionary (numbers through importDictNumber, so a key whose
// value is no finite number counts as missing) and change nothing.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/import/pdf/ImportDict.h"
#include "geometry2d/CoreGraphics.h"

// The members of an object the clean-up passes read, found in one walk over
// its members (the first of each name, as find gives it); nullptr for a
// missing one. A pass that asks several questions of every object reads
// them here instead of walking the object once per key.
struct ImportedShapeKeys {
    const JSONValue* type = nullptr;
    const JSONValue* x = nullptr;
    const JSONValue* y = nullptr;
    const JSONValue* w = nullptr;
    const JSONValue* h = nullptr;
    const JSONValue* x2 = nullptr;
    const JSONValue* y2 = nullptr;
    const JSONValue* points = nullptr;
    const JSONValue* commands = nullptr;
    const JSONValue* color = nullptr;
    const JSONValue* fillColor = nullptr;
    const JSONValue* size = nullptr;
    const JSONValue* closed = nullptr;
    const JSONValue* fillGradient = nullptr;
    const JSONValue* fillOpacity = nullptr;
    explicit ImportedShapeKeys(const ImportDict& object);
    const std::string* typeText() const { return importDictString(type); }
};

// The box of a "text" object turned about its corner (x, y) by its rotation,
// as the extremes of its corners; nothing for other objects.
std::optional<CGRect> importedTextBounds(const ImportDict& object);
// The rectangle of a rect, ellipse or image, the extremes of a line, arrow,
// polygon or bezier; nothing for other kinds and missing geometry.
std::optional<CGRect> importedShapeBounds(const ImportDict& object);
std::optional<CGRect> importedShapeBounds(const ImportedShapeKeys& keys);
// "rect", "ellipse", "polygon" or "bezier"; nothing for any other object.
std::optional<std::string> importedShapeKind(const ImportDict& object);
bool isAreaShapeKind(const ImportDict& object);
std::optional<std::vector<double>> importedGeometryVector(const ImportDict& object, std::string_view kind);
std::optional<std::vector<double>> importedGeometryVector(const ImportedShapeKeys& keys, std::string_view kind);
// "points" when it is a list whose every entry is a list, else nothing.
const JSONValue::Array* importedPointList(const ImportDict& object);
const JSONValue::Array* importedPointList(const ImportedShapeKeys& keys);
// The entries of a "points" value that is such a list (number rows
// included, without turning them into values), else nothing.
std::optional<size_t> importedPointListSize(const JSONValue* points);
// Entries of "points" (a list of lists), else of "commands" (a list of
// dictionaries), else 0.
size_t importedPointCount(const ImportDict& object);
size_t importedPointCount(const ImportedShapeKeys& keys);

// Colour texts of the form #RRGGBB (number signs at either end ignored);
// anything else is neither dark nor light.
bool isDarkColor(const std::string* color);
bool isLightColor(const std::string* color);
bool isVeryDarkColor(const std::string* color);
bool isNearWhiteColor(const std::string* color);

bool hasVisibleFill(const ImportDict& object);
bool hasVisibleStroke(const ImportDict& object);
bool hasThickStroke(const ImportDict& object);
bool isFillOnly(const ImportDict& object);
bool isStrokeOnly(const ImportDict& object);
bool hasVisibleFill(const ImportedShapeKeys& keys);
bool hasVisibleStroke(const ImportedShapeKeys& keys);
bool hasThickStroke(const ImportedShapeKeys& keys);
bool isFillOnly(const ImportedShapeKeys& keys);
bool isStrokeOnly(const ImportedShapeKeys& keys);

// Whether a paint key's colour is painted: missing, non-text, "transparent"
// and "none" are not.
bool isVisiblePaint(const ImportDict& object, std::string_view key);
bool isVisiblePaint(const JSONValue* paint);

// The overlap of two rectangles (each read as the rectangle it spans); empty
// when they do not overlap.
CGRect importRectIntersection(const CGRect& a, const CGRect& b);
