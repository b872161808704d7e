#pragma once
// The design-space extent of a layout object from its stored geometry, with
// its rotation applied: the box used wherever a box around an object is
// needed outside the hit index (drag snapping, group bounds, the extent of an
// export). Shapes with an outline of their own take the vector geometry's
// shape bounds (half the stroke included there); lines, arrows, images, PDF
// objects and text are measured here, without stroke or arrow heads.
// Pure functions, safe on any thread.

#include <optional>
#include <span>

#include "VeziDova/geometry/VectorBoolean.h"
#include "VeziDova/model/Annotation.h"
#include "geometry2d/CoreGraphics.h"

namespace AnnotBBoxGeneral {

// minX, minY, maxX, maxY: the box the vector geometry measures shapes in.
using Bounds = VectorBoolean::Bounds;

// Nothing for an object without a type or of a kind without an extent
// (type compared exactly: "Rect" is no rectangle). A rotation that is not a
// number turns the handled kinds into NaN bounds, as it is stored.
std::optional<Bounds> designBounds(const Annotation& annotation);

// The laid-out text box from y + topInset to y + bh, turned about the
// anchor (x, y) when rotated.
std::optional<Bounds> textBounds(const Annotation& annotation);

// The end points of a line or arrow, turned about their midpoint when
// rotated; the box (x, y, x + w, y + h) of an image or PDF object as stored
// (a negative width stays inverted), its corners turned about its centre
// when rotated. Shared by every extent that measures these kinds alike.
Bounds lineBounds(const Annotation& annotation);
Bounds boxBounds(const Annotation& annotation);

// The box of the points turned by `degrees` about `center`; the points' own
// box for an angle of 0.
Bounds turnedBounds(std::span<const CGPoint> points, CGPoint center, double degrees);

}  // namespace AnnotBBoxGeneral
