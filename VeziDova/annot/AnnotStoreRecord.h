#pragma once
// The render record of one layout object: its id and what it draws (a vector
// shape, a text block, an image, a raster box or a gradient-filled ring), with
// an optional glow and optional text placed inside a shape. Records are plain
// values; the layout's record builder fills them, the hit shapes read them and
// the annotation store composes them. They are reached as AnnotStore::Record
// and its companions (AnnotStore.h).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VeziDova/annot/AnnotGeometryBuilder.h"
#include "VeziDova/annot/AnnotTessellate.h"
#include "VeziDova/model/GPUVertex.h"
#include "VeziDova/annot/ShapeText.h"
#include "VeziDova/text/TextLayout.h"
#include "base/Indirect.h"

namespace AnnotStoreRecord {

using AnnotTessellate::BezierCmd;
using AnnotTessellate::ShapeKind;

// A glow around an object. A width of 0 keeps the glow present but draws
// nothing.
struct GlossInput {
    Float4 color;
    float widthPx = 0;
    float feather = 0;
    bool operator==(const GlossInput&) const = default;
};

// A vector shape. For rect and ellipse the box is x, y, w, h; a line or arrow
// runs from (x, y) to (x2, y2). strokeW is in design units.
struct Shape {
    ShapeKind kind = ShapeKind::rect;
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    float x2 = 0;
    float y2 = 0;
    std::vector<Float2> points;
    std::vector<BezierCmd> commands;
    bool closed = false;
    float rotationDeg = 0;
    Float4 fill;
    Float4 stroke;
    float strokeW = 0;
    bool arrowHeadStart = false;
    bool arrowHeadEnd = false;
    std::string arrowStyle;  // "slim", or the classic head for anything else
    float arrowScale = 1;
    std::optional<std::string> lineDash;  // a dash style name; absent is solid
    bool operator==(const Shape&) const = default;
};

// A gradient fill: the gradient's geometry (the points a, b, c and f in
// design units move with the object) and its colour ramp, which is only
// carried here.
struct GradPayload : AnnotGeometryBuilder::GradientSpec {
    std::vector<uint8_t> ramp;
    bool operator==(const GradPayload&) const = default;
};

struct TextBody {
    base::Indirect<TextLayout::Model> model;  // on the heap: records are moved in bulk
    float x = 0;  // the text origin
    float y = 0;
    float rotationDeg = 0;
    bool flipH = false;
    bool flipV = false;
    bool operator==(const TextBody&) const = default;
};

// Drawn as a textured quad.
struct ImageBody {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    float rotationDeg = 0;
    bool flipH = false;
    bool flipV = false;
    bool operator==(const ImageBody&) const = default;
};

// An axis-aligned textured box.
struct RasterBody {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    bool operator==(const RasterBody&) const = default;
};

// A gradient-filled ring with an outline.
struct GradientBody {
    ShapeKind kind = ShapeKind::rect;
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    std::vector<Float2> points;
    std::vector<BezierCmd> commands;
    bool closed = false;
    float rotationDeg = 0;
    Float4 stroke;
    float strokeW = 0;
    GradPayload grad;
    bool operator==(const GradientBody&) const = default;
};

// The cases in tag order: shape, text, image, raster, gradient.
using Body = std::variant<Shape, TextBody, ImageBody, RasterBody, GradientBody>;

// The ring-builder input of a shape or gradient body (they share their
// geometric fields) at a tessellation zoom.
template <class ShapeOrGradient>
AnnotTessellate::RingInput ringInput(const ShapeOrGradient& body, float zoom) {
    AnnotTessellate::RingInput in;
    in.kind = body.kind;
    in.x = body.x;
    in.y = body.y;
    in.w = body.w;
    in.h = body.h;
    in.points = body.points;
    in.commands = body.commands;
    in.closed = body.closed;
    in.rotation = body.rotationDeg;
    in.zoom = zoom;
    return in;
}

struct Record {
    std::string id;
    Body body;
    std::optional<GlossInput> gloss;
    base::OptionalIndirect<ShapeText::Placement> shapeText;  // on the heap, as the text model
};

}  // namespace AnnotStoreRecord
