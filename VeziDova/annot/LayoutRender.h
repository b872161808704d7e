#pragma once
// Questions about a layout object asked all over the program: where its
// unrotated frame and its rotation centre lie, which box it covers on the
// page, its gradient ramps, and the render record the tile builder, the hit
// shapes and the annotation store draw it from. The text settings its text is
// laid out with come from TextLayout::makeTextLayoutModel (text/TextLayoutModel.h).
// Pure functions, safe on any thread; results in design pixels, computed in
// single precision as the renderer draws.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VeziDova/annot/AnnotStoreRecord.h"
#include "VeziDova/annot/RecordList.h"
#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/Gradient.h"
#include "VeziDova/model/SharedList.h"
#include "VeziDova/text/TextLayout.h"

namespace LayoutRender {

struct Bounds {
    float minX = 0;
    float minY = 0;
    float maxX = 0;
    float maxY = 0;
    bool operator==(const Bounds&) const = default;
};

// An unrotated box and the centre the object turns about.
struct AnchorBox {
    float minX = 0;
    float minY = 0;
    float maxX = 0;
    float maxY = 0;
    float centerX = 0;
    float centerY = 0;
    bool operator==(const AnchorBox&) const = default;
};

// The unrotated geometry box of rect, ellipse, polygon and bezier objects.
std::optional<Bounds> localBounds(const Annotation& annotation);

// The box turned by `degrees` about its centre, as the box of its corners.
Bounds rotatedBounds(const Bounds& box, float degrees);

// The end points of a line or arrow as drawn: turned by its rotation about
// their midpoint.
std::pair<Float2, Float2> lineEnds(const Annotation& annotation);

// The axis-aligned box the object covers, rotation and half the stroke width
// of rectangles and ellipses included; nothing for kinds without an extent.
std::optional<Bounds> annotationBounds(const Annotation& annotation);

// The unrotated frame and the centre the object turns about: rect, ellipse,
// image and pdf objects their box and its centre; polygon and bezier objects
// their path's bounds and its centre; text its laid-out box (top inset
// excluded) turning about its position. Nothing for other kinds and for
// paths that bound nothing.
std::optional<AnchorBox> unrotatedFrame(const Annotation& annotation);
inline std::optional<AnchorBox> anchorPoint(const Annotation& annotation) { return unrotatedFrame(annotation); }

// ----- Gradient ramps -----

// A gradient stop as the exporters write it.
struct ExportStop {
    double position = 0;
    std::string color;
    double opacity = 1;
    bool operator==(const ExportStop&) const = default;
};

// Stops in position order, with seven stops added between two stops whose
// midpoint is moved away from the middle, so that any writer of plain
// two-colour blends reproduces the eased blend.
std::vector<ExportStop> resolvedGradientStops(const std::vector<ResolvedGradientStop>& stops);

// 256 RGBA entries of one byte per channel (1,024 bytes), entry i for
// position i / 255.
inline constexpr size_t kRampBytes = 1024;
std::vector<uint8_t> gradientRamp(const std::vector<GradientStop>& stops);

// The colour of a stop list at a position, for the colour picker's preview.
std::string sampleGradientColor(const std::vector<std::pair<double, std::string>>& stops, double position);
// Upper-case "#RRGGBB" of the two colours mixed at t.
std::string mixColors(const std::string& a, const std::string& b, float t);
// Lower-case "#rrggbb" with the alpha beside it, each channel clamped to 0…1.
std::pair<std::string, double> hexColor(const TextLayout::RGBA& color);
int channelByte(float a, float b, float t);

// ----- Render records -----

// Arrow size name → head scale ("small", "medium", "large").
const std::map<std::string, float, std::less<>>& arrowScales();

// Stroke width in design pixels: size in points × 4/3, else 2 pt for
// polygons and Bézier paths and 1 pt for everything else.
float strokeWidthPx(const Annotation& annotation);
bool hasFill(const Annotation& annotation);
std::optional<AnnotStoreRecord::GlossInput> glossInput(const Annotation& annotation);
std::optional<AnnotStoreRecord::GradPayload> gradPayload(const Annotation& annotation);
std::optional<AnnotTessellate::ShapeKind> shapeKind(const std::string& type);
AnnotTessellate::BezierCmd bezierCmd(const BezierCmd2& command);

// The record of one object; nothing without an id or a type, or for a type
// it cannot draw.
std::optional<Record> storeRecord(const Annotation& annotation);
inline std::optional<Record> annotationRecord(const Annotation& annotation) { return storeRecord(annotation); }

// How the batch form splits n objects on a machine with `processors`
// processors: from 512 objects on, at most one chunk per 512 objects and at
// most 8 chunks; one chunk means the serial loop.
ChunkPlan storeRecordChunks(size_t count, size_t processors);

// The records of the objects that have one, in input order, whatever the
// number of chunks. `processors` absent: the machine's processor count.
RecordList storeRecords(size_t count, const std::function<const Annotation&(size_t)>& at,
                        std::optional<size_t> processors = std::nullopt);
inline RecordList storeRecords(const std::vector<Annotation>& objects,
                               std::optional<size_t> processors = std::nullopt) {
    return storeRecords(objects.size(), [&](size_t i) -> const Annotation& { return objects[i]; }, processors);
}
inline RecordList storeRecords(const SharedList<Annotation>& objects,
                               std::optional<size_t> processors = std::nullopt) {
    return storeRecords(objects.size(), [&](size_t i) -> const Annotation& { return objects[i]; }, processors);
}

}  // namespace LayoutRender
