#pragma once
// Which handle of a selected object lies under a design point: the eight
// resize handles of a box, the frame handles of a plot item, the width
// handles of a text box, the two ends of a line, the rotate handle, and the
// nodes and control handles of a path being node-edited. Also the small
// helpers the resize and rotate drags use to work in an object's own
// (unrotated) frame, the start of a whole-group rotation, and the two
// selection shortcuts of the right-click menu.
//
// Tolerances are screen pixels divided by the zoom gLayoutFit (taken as at
// least 0.001), so handles are hit where they are drawn at any zoom; a hit is
// a square test, equality included. Box handles are tried in HandleFracs
// order and the first within tolerance wins. Design pixels; current
// document, UI thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/layoutinput/PathNodeLists.h"
#include "VeziDova/annot/HandleFracs.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/model/Annotation.h"
#include "geometry2d/CoreGraphics.h"

// A resize handle and the box the drag starts from.
struct ResizeHandleHitWin {
    std::string handle;
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    bool operator==(const ResizeHandleHitWin&) const = default;
};

// A frame handle of a plot item: the frame box (its plot area grown by the
// frame padding) and the item's own box, absent values 0.
struct PlotFrameHandleHitWin {
    std::string handle;
    bool isEdge = false;
    double frameX = 0;
    double frameY = 0;
    double frameW = 0;
    double frameH = 0;
    double itemX = 0;
    double itemY = 0;
    double itemW = 0;
    double itemH = 0;
    bool operator==(const PlotFrameHandleHitWin&) const = default;
};

// An end of a line or arrow: which end ("p1" or "p2"), the other end where
// it is drawn, whether the line runs more across than up, both stored ends
// and the rotation.
struct LineEndpointHitWin {
    std::string which;
    double fixedX = 0;
    double fixedY = 0;
    bool horizontal = false;
    double p1x = 0;
    double p1y = 0;
    double p2x = 0;
    double p2y = 0;
    double rotation = 0;
    bool operator==(const LineEndpointHitWin&) const = default;
};

// A control handle of the node selected for editing.
struct NodeHandleHitWin {
    int64_t index = 0;
    std::string which;
    bool operator==(const NodeHandleHitWin&) const = default;
};

// k screen pixels in design pixels at the current zoom.
double handleToleranceWin(double screenPixels);

// The first of the box's eight handles within tolerance, in HandleFracs order.
const HandleFracs::Handle* boxHandleHitWin(const CGRect& box, double x, double y, double tolerance);

// A group's frame: its bounds 6 design pixels out on every side, at least 1
// each way; nothing for a group without members.
std::optional<CGRect> groupBoxRectWin(LayoutDoc& doc, const std::string& groupId);

// A resize handle of the object: for a plot item only its corners (its edges
// adjust the frame padding instead); none for lines, arrows and texts. A
// rotated annotation is hit where its handles are drawn, the box returned is
// its unrotated frame. Without a frame the object's bounds (at least 1 each
// way) stand in.
std::optional<ResizeHandleHitWin> resizeHandleHitWin(const std::string& id, LayoutDoc& doc, double x, double y);
// Any of the eight frame handles of a plot item.
std::optional<PlotFrameHandleHitWin> plotItemHandleHitWin(const std::string& itemId, LayoutDoc& doc, double x,
                                                          double y);
// Only the edge handles of a plot item's frame ("n", "e", "s", "w").
std::optional<std::string> plotItemEdgeHandleHitWin(const std::string& itemId, LayoutDoc& doc, double x, double y);
// 0 for a left and 1 for a right corner of a text box's own frame.
std::optional<int64_t> textWidthHandleHitWin(const std::string& id, LayoutDoc& doc, double x, double y);
std::optional<LineEndpointHitWin> lineEndpointHitWin(const std::string& id, LayoutDoc& doc, double x, double y);
// The rotate handle, 32 screen pixels beyond the object.
bool rotationHandleHitWin(const std::string& id, LayoutDoc& doc, double x, double y);

using PointListWin = std::function<std::vector<CGPoint>(const std::string&, LayoutDoc&)>;
using HandleListWin = std::function<std::vector<nodeHandle>(const std::string&, LayoutDoc&)>;

// The first node of a node-based path within 7 screen pixels.
std::optional<int64_t> bezierNodeHitWin(const std::string& pathId, LayoutDoc& doc, double x, double y);
// The first point of the list within 7 screen pixels.
std::optional<int64_t> pointListHitWin(const std::string& id, LayoutDoc& doc, double x, double y,
                                       const PointListWin& points);
// The first handle of the list within 6 screen pixels, with the index of the
// node selected for editing; none while no node is selected.
std::optional<NodeHandleHitWin> handleListHitWin(const std::string& id, LayoutDoc& doc, double x, double y,
                                                 const HandleListWin& handles);
std::optional<int64_t> polygonVertexHitWin(const std::string& id, LayoutDoc& doc, double x, double y);
std::optional<int64_t> bezierCmdVertexHitWin(const std::string& id, LayoutDoc& doc, double x, double y);
std::optional<NodeHandleHitWin> bezierNodeControlHitWin(const std::string& id, LayoutDoc& doc, double x, double y);
std::optional<NodeHandleHitWin> bezierCmdControlHitWin(const std::string& id, LayoutDoc& doc, double x, double y);

// Opens the document's rotation of the whole selected group about the
// group's centre and records the centre, the handle's distance and the
// starting angle in the gesture fields; nothing when the selection shows no
// group rotate handle. The caller arms the gesture.
void beginGroupRotateWin(LayoutDoc& doc);

// A drag movement in the object's own axes: turned back by the rotation of
// an annotation that has a frame, unchanged otherwise.
CGVector dragDeltaInObjectFrameWin(const std::string& id, bool isAnnotation, double dx, double dy);
// The proposed box of a rotated annotation moved so that the point opposite
// the dragged handle stays where it is drawn; unchanged otherwise.
CGRect anchoredRotatedResizeWin(const std::string& id, bool isAnnotation, const std::string& handle,
                                const CGRect& startBox, const CGRect& proposedBox);
// The point in the annotation's own frame: turned back about its frame's
// centre when it is rotated and has a frame, unchanged otherwise.
CGPoint unrotateAgainstAnnotationWin(const Annotation& annotation, float x, float y);

// Before the object menu opens on a right-click: the object under the client
// point, made the selection unless it is selected already; none on empty
// paper (the selection is left alone).
std::optional<std::string> selectObjectAtClientPointWin(float clientX, float clientY);
// Before the page menu opens: clears a selection that is not empty.
void clearLayoutSelectionWin();
bool isBlockArrowAdjustActiveWin();
