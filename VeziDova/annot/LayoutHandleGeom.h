#pragma once
// Geometry of the handles of selected objects: the eight resize handles of a
// box, the rotation handle of a shape or a line, resizing a box from a handle
// (4 design pixels at least, optionally keeping the aspect), keeping the
// opposite handle in place when a rotated box is resized, dragging one end of
// a rotated line, and turning a mouse movement into an object's own frame.
// Design pixels and degrees, clockwise on screen; pure functions.

#include <optional>
#include <string_view>
#include <utility>

#include "VeziDova/annot/HandleFracs.h"
#include "VeziDova/model/Annotation.h"
#include "geometry2d/CoreGraphics.h"

namespace LayoutHandleGeom {

// The same eight handles as HandleFracs::all, in the same order.
inline constexpr const auto& resizeHandles = HandleFracs::all;

inline constexpr double kMinSize = 4;

// p turned by `degrees` about `center`; p itself for an angle of 0.
CGPoint rotatePoint(CGPoint p, CGPoint center, double degrees);
// The vector turned by minus the angle; itself for an angle of 0.
CGVector unrotateVector(double dx, double dy, double degrees);

// The box resized by dragging the named handle by (dx, dy). The handle name
// is read by the letters it holds ("n", "e", "s", "w").
CGRect resizeRect(const CGRect& box, std::string_view handle, double dx, double dy, bool keepAspect);

// newBox moved so that the handle opposite the dragged one stays where it
// was on the screen when both boxes are drawn rotated about their centres.
CGRect anchorResizedRect(std::string_view handle, const CGRect& oldBox, const CGRect& newBox, double degrees);

// A line stored by its ends and drawn rotated about their midpoint: the
// dragged end follows the target while the other end stays on the screen.
// Returns (new start, new end).
std::pair<CGPoint, CGPoint> moveRotatedLineEndpoint(CGPoint start, CGPoint end, bool draggingStart, CGPoint target,
                                                    double degrees);

struct RotationHandle {
    CGPoint center;
    CGPoint handle;
    bool operator==(const RotationHandle&) const = default;
};

// The rotation handle of a text, rect, ellipse, polygon or bezier object,
// `offset` beyond the object; nothing for other kinds or a path with no
// point.
std::optional<RotationHandle> rotationHandle(const Annotation& annotation, double offset);

struct LineEnds {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
};
struct LineHandleOverride {
    double centerX = 0;
    double centerY = 0;
    double distance = 0;
    double degrees = 0;
};
std::optional<RotationHandle> lineRotationHandle(const std::optional<LineEnds>& ends, double degrees, double offset,
                                                 const std::optional<LineHandleOverride>& override);

}  // namespace LayoutHandleGeom
