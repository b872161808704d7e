#pragma once
// Which object of the active layout page lies on top under a design point:
// plot items by their boxes, annotations through the page's hit index and
// their exact hit shapes; the highest stacking value wins, then the object
// drawn later. Also the text body test that tells a click that opens an
// in-place edit from one on the band that moves the text. Current document,
// UI thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/layout/AnnotBBoxIndex.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "geometry2d/CoreGraphics.h"

struct LayoutHitWin {
    std::optional<std::string> id;
    bool isItem = false;  // the id names a plot item
    bool operator==(const LayoutHitWin&) const = default;
};

// The process's hit index of the layout page, kept in step by itself.
AnnotBBoxIndex& layoutHitIndex();

// The topmost object under (dx, dy), design units, at the view's zoom gLayoutFit.
LayoutHitWin layoutHitTest(float dx, float dy, const std::shared_ptr<const LayoutDoc>& doc);

// A design point in the frame of a text object of the active page (its
// origin, turned back by its rotation), with the width and height of its
// laid-out text; none for any other object.
struct TextLocalPointWin {
    double lx = 0;
    double ly = 0;
    double w = 0;
    double bh = 0;
};
std::optional<TextLocalPointWin> textLocalPointWin(const std::string& annotationId, double x, double y);

// The point lies in the text's core, more than 8 screen pixels inside its
// laid-out box (anywhere in a box too small for that).
bool isTextEditCoreWin(const std::string& annotationId, double x, double y);

// The corners of the rectangle turned about its origin, and the even-odd
// point-in-polygon rule, for the scenario runner.
std::vector<CGPoint> rotatedRectCornersWin(double x, double y, double w, double h, double angleDegrees);
bool pointInPolygonWin(double x, double y, const std::vector<CGPoint>& polygon);
