#pragma once
// The marks drawn over the layout page for whatever is selected: blue frames
// with square resize handles, the end handles of lines, rotate handles, the
// yellow adjust handles of parametric shapes, the nodes of a path being
// node-edited, the single frame of a very large selection, and the crop frame
// of an image being cropped. Everything is flat-coloured triangles in design
// pixels; handle sizes are screen pixels divided by the zoom (gLayoutFit,
// taken as at least 0.001), so handles keep their size on screen. Current
// document, UI thread.

#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/GPUVertex.h"
#include "geometry2d/CoreGraphics.h"

class LayoutDoc;

// gSelTile: every mark of the selection as one page tile over the layout's
// content bounds, or, in crop mode, only the crop marks. Absent without a
// layout document or render backend, with nothing selected, while the only
// selected object is the text being edited, and whenever nothing would be
// drawn. Replaced on every call, never patched.
void rebuildSelOverlay();

// The vertices rebuildSelOverlay uploads, still in page coordinates.
std::vector<GeomVertexGPU> selOverlayGeometryWin();

// The marks of one selected object: the vertex handles of a polygon being
// vertex-edited, the nodes of a path being node-edited, the frame and handles
// of a plot item, the two end handles of a line or arrow, or the (rotated)
// frame with its resize handles, rotate handle (with showRotate) and adjust
// handles. Nothing for an id that names nothing.
void appendObjectHandles(const std::string& id, LayoutDoc& doc, std::vector<GeomVertexGPU>& verts, bool showRotate);

// A group's frame, 6 design pixels outside its members, with eight handles;
// nothing for a group without members.
void appendGroupFrameHandlesWin(const std::string& groupId, LayoutDoc& doc, std::vector<GeomVertexGPU>& verts);

// One translucent green frame around the whole selection, at least 12 screen
// pixels each way, without handles.
void appendSelectionSnapFrameWin(std::vector<GeomVertexGPU>& verts);

// The image being cropped: its cut-away margins dimmed, the kept part framed
// in orange with eight handles. Nothing when not cropping.
void appendCropOverlayWin(std::vector<GeomVertexGPU>& verts);

// The node markers and control handles of the path being node-edited.
void appendBezierNodeHandlesWin(const std::string& id, LayoutDoc& doc, std::vector<GeomVertexGPU>& verts);

// One node of a node-edited path as drawn: "corner" nodes are cream and
// amber, every other kind white and blue.
struct BezierNodeMarkWin {
    float x = 0;
    float y = 0;
    std::string kind;
    bool operator==(const BezierNodeMarkWin&) const = default;
};
// A control handle and the node it belongs to.
struct BezierControlMarkWin {
    float x = 0;
    float y = 0;
    float nodeX = 0;
    float nodeY = 0;
    bool operator==(const BezierControlMarkWin&) const = default;
};
// The node squares, then for each control handle a dashed line from its node
// and a mint square; what appendBezierNodeHandlesWin draws once it has the
// path's lists.
void appendBezierNodeMarksWin(const std::vector<BezierNodeMarkWin>& nodes,
                              const std::vector<BezierControlMarkWin>& controls, std::vector<GeomVertexGPU>& verts);

// The rotate handle centred on (x, y): a white disc in a grey ring with a
// black three-quarter arrow, 7.8 screen pixels in radius.
void appendRotateHandleWin(float x, float y, std::vector<GeomVertexGPU>& verts);

// A dashed teal line, dashes and gaps 2 screen pixels long and 1 wide,
// starting with a dash.
void appendDashedSegmentWin(float x0, float y0, float x1, float y1, std::vector<GeomVertexGPU>& verts);

// An adjust handle of a parametric shape where it is drawn.
struct ShapeAdjustHandleWin {
    float x = 0;
    float y = 0;
    std::string id;
    bool operator==(const ShapeAdjustHandleWin&) const = default;
};
// The adjust handles of a parametric shape, turned with it; empty for other
// objects.
std::vector<ShapeAdjustHandleWin> shapeAdjustHandlesWin(const Annotation& annotation);

// The top-left corner of a group's frame on the active page; absent without
// a layout document or for a group without members.
std::optional<CGPoint> groupFrameOriginWin(const std::string& groupId);

// The first handle of a group's frame, in the order nw, n, ne, e, se, s, sw,
// w, whose centre lies within 5.5 screen pixels of the design point on both
// axes; absent otherwise and for a group without members.
std::optional<std::string> groupFrameHandleHitWin(const std::string& groupId, float x, float y);

// A length in screen pixels as design pixels at the current zoom.
float designLengthForScreenWin(float screenLength);
