#pragma once
// Text carried by rectangles, ellipses, polygons and Bézier paths: the text
// model of a shape's text fields, its place in the shape's inner box (inset 6
// on every side) with vertical alignment and rotation, conversion between the
// shape's text fields and flat runs for the in-place editor, and the free
// standing text object the exporters draw it through.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/text/TextLayout.h"
#include "geometry2d/CoreGraphics.h"

namespace ShapeText {

inline constexpr double inset = 6;
inline constexpr double defaultSizePt = 12;
inline constexpr std::string_view defaultColor = "#000000";

// The frame of a shape and its centre (the rotation pivot).
struct Frame {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    double cx = 0;
    double cy = 0;
    bool operator==(const Frame&) const = default;
};

struct Placement {
    TextLayout::Model model;
    double innerX = 0;
    double innerY = 0;
    double innerW = 0;
    double innerH = 0;
    std::string vAlign;  // "top", "middle" or "bottom"
    double centerX = 0;
    double centerY = 0;
    double rotationDeg = 0;

    // The unrotated y of the laid-out block's top.
    double layoutTop(double bh, double topInset) const;
};

// The style the in-place editor starts typing with.
struct CaretStyle {
    std::string color;
    bool bold = false;
    bool italic = false;
    double sizePt = defaultSizePt;
    std::optional<std::string> script;
    bool operator==(const CaretStyle&) const = default;
};

struct RotatedOrigin {
    CGPoint origin;
    double rotationDeg = 0;
};

bool canHoldText(const std::optional<std::string>& kind);
bool hasShapeText(const Annotation& annotation);
bool runsAreBlank(const std::vector<TextLayout::FlatRun>& runs);
void clearText(Annotation& annotation);

Frame frame(const Annotation& annotation);
std::string align(const Annotation& annotation);
std::string vAlign(const Annotation& annotation);

// The model of a shape that has text to show, or nothing.
std::optional<TextLayout::Model> baseModel(const Annotation& annotation);
// The same model for any annotation, with opacity 1: used while editing.
TextLayout::Model layoutModel(const Annotation& annotation);

std::optional<Placement> placement(const Annotation& annotation);
Placement editPlacement(const Annotation& annotation);

// The design-space origin of the laid-out block after rotation.
CGPoint placementOrigin(const Placement& placement, double bh, double topInset);
CGPoint blockOrigin(const Annotation& annotation, double bh, double topInset);
RotatedOrigin rotatedBlockOrigin(const Annotation& annotation, double bh, double topInset);

CGRect textRect(const Annotation& annotation, const TextLayout::Result& result);
CGPoint textOriginDesign(const Annotation& annotation, const TextLayout::Result& result);
CGPoint editBoxOrigin(const Annotation& annotation);

CaretStyle caretStyle(const Annotation& annotation);
std::vector<TextLayout::FlatRun> styledRuns(const Annotation& annotation);
// Writes edited runs back: plain text always; the shape's style fields when
// the runs share one style, markup otherwise.
void applyRuns(Annotation& annotation, const std::vector<TextLayout::FlatRun>& runs);

// A text object that draws the shape's text on its own, for the exporters.
std::optional<Annotation> renderItem(const Annotation& annotation);

}  // namespace ShapeText
