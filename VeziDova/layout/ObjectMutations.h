#pragma once
// The changes the layout document's operations make to one object: moving,
// framing, grouping, restyling, rewriting its text runs, scaling a path.
// Each works in place on a record the document has made private; none of
// them writes a number that is not finite: an edit whose result would hold
// one leaves the object as it was and reports false.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/PlotItem.h"
#include "VeziDova/text/TextLayout.h"

namespace ObjectMutations {

// The box spanned by a polygon's points or a Bézier path's defining points
// (control points included).
struct PathBounds {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool operator==(const PathBounds&) const = default;
};

// Coordinate maps shared by every operation that moves, scales or mirrors
// paths: fx for x values, fy for y values.

// A point of two or more values becomes the two mapped values; shorter ones stay.
inline std::vector<double> mapPoint(const std::vector<double>& p, const auto& fx, const auto& fy) {
    if (p.size() < 2) return p;
    return {fx(p[0]), fy(p[1])};
}

inline void mapCommands(std::vector<BezierCmd2>& cmds, const auto& fx, const auto& fy) {
    for (BezierCmd2& c : cmds) {
        if (c.x) c.x = fx(*c.x);
        if (c.x1) c.x1 = fx(*c.x1);
        if (c.x2) c.x2 = fx(*c.x2);
        if (c.y) c.y = fy(*c.y);
        if (c.y1) c.y1 = fy(*c.y1);
        if (c.y2) c.y2 = fy(*c.y2);
    }
}

// Control points of nodes: the first two values move; with `dropExtra`
// (scaling) the list keeps only those two, otherwise further values stay.
inline void mapNodes(std::vector<BezierNode>& nodes, const auto& fx, const auto& fy, bool dropExtra) {
    auto mapCtrl = [&](std::optional<std::vector<double>>& ctrl) {
        if (!ctrl || ctrl->size() < 2) return;
        if (dropExtra) {
            ctrl = std::vector<double>{fx((*ctrl)[0]), fy((*ctrl)[1])};
        } else {
            (*ctrl)[0] = fx((*ctrl)[0]);
            (*ctrl)[1] = fy((*ctrl)[1]);
        }
    };
    for (BezierNode& n : nodes) {
        if (n.x) n.x = fx(*n.x);
        if (n.y) n.y = fy(*n.y);
        mapCtrl(n.inCtrl);
        mapCtrl(n.outCtrl);
    }
}

// Moves every absolute coordinate: x, x2, baselineX by dx and y, y2,
// baselineY by dy where set, every point with two or more values (kept as
// the two moved values), every set coordinate of the path commands, and the
// nodes with their control points. Sizes, rotation and style stay.
bool translate(Annotation& a, double dx, double dy);

// "polygon": over its points with coordinates, provided the first has them;
// "bezier": over every fully set (x, y), (x1, y1), (x2, y2) pair. Other kinds
// have none.
std::optional<PathBounds> pathPointBounds(const Annotation& a);
// The source path scaled from the box (x0, y0)–(x1, y1) to width w and height
// h about the box's top-left corner, written into the target. A parametric
// shape is rebuilt for the new box instead.
bool scalePath(Annotation& target, double x0, double y0, double x1, double y1, double w, double h,
               const Annotation& source);
bool translatePath(Annotation& a, double dx, double dy);

// The same three under their other names.
inline std::optional<PathBounds> vertexShapeBounds(const Annotation& a) { return pathPointBounds(a); }
inline bool scaleVertexShape(Annotation& target, const PathBounds& from, double w, double h, const Annotation& source) {
    return scalePath(target, from.minX, from.minY, from.maxX, from.maxY, w, h, source);
}
inline bool translateVertexShape(Annotation& a, double dx, double dy) { return translatePath(a, dx, dy); }

bool setFrame(Annotation& a, double x, double y, double w, double h);
bool setFrame(PlotItem& p, double x, double y, double w, double h, std::optional<bool> freeAspect = std::nullopt);
bool setRotation(Annotation& a, double degrees);

// Nesting into a new group keeps the old one on the stack.
void joinGroup(Annotation& a, const std::string& groupId);
void joinGroup(PlotItem& p, const std::string& groupId);
// One level of grouping off: the last stacked group comes back, or none.
void popGroupLevel(Annotation& a);
void popGroupLevel(PlotItem& p);

// "line" makes a line without head; anything else an arrow with its head at
// the start for "arrow-start", else at the end, and the given head style.
void setArrowHead(Annotation& a, const std::string& kind, const std::string& arrowStyle, const std::string& arrowSize);
// "p1" moves the first end point, any other name the second.
bool setEndPoint(Annotation& a, const std::string& endPoint, double x, double y);
// The text box keeps its first baseline where it was recorded.
void reanchorBaseline(Annotation& a);
void setMono(Annotation& a, bool mono);
void dropEmbeddedFont(Annotation& a);
// Whole-box line spacing: mode "mult" sets the multiplier, any other mode the
// line height in points; the other value and the paragraph entries stay.
void setLineSpacing(Annotation& a, const std::string& mode, double value);
// Paragraphs paraStart…paraEnd (inclusive) take {mode, value}; the list is
// padded with empty entries up to paraEnd. A range outside
// 0 ≤ paraStart ≤ paraEnd < maxParagraphEntries changes nothing (false).
constexpr int64_t maxParagraphEntries = int64_t(1) << 16;
bool setParagraphLineSpacing(Annotation& a, int64_t paraStart, int64_t paraEnd, const std::string& mode, double value);
// 1 or more is fully opaque, stored as no opacity.
void setOpacity(Annotation& a, double opacity);
// target "fill" sets the fill, anything else the stroke; a plain colour
// replaces a gradient of the same part.
void setColorByTarget(Annotation& a, const std::string& target, const std::string& color);
void setGradientByTarget(Annotation& a, const std::string& target, const Gradient& gradient);
// A polygon of exactly two points becomes a line.
bool twoPointPolygonToLine(Annotation& a);
// A filled polygon tracing a rectangular frame becomes the stroked rectangle
// along the frame's centre line (tolerance 0.9).
bool polygonToRectangle(Annotation& a);
// Whether polygonToRectangle would convert the object.
bool isRectifiable(const Annotation& a);
void setCommandsAndNodes(Annotation& a, std::vector<BezierCmd2> commands, std::vector<BezierNode> nodes);

// The object's text as styled runs, changed by `edit` and written back:
// shapes through their shape text (blank text leaves the shape without
// text), anything else as a text box, re-measured.
using RunEdit = std::function<void(std::vector<TextLayout::FlatRun>&)>;
void editRuns(Annotation& a, const RunEdit& edit);
// The styled runs the text commands act on.
std::vector<TextLayout::FlatRun> styledRuns(const Annotation& a);

// Run edits over all runs of one object. Toggles decide on the runs that
// hold text (line breaks carry no style of their own).
void toggleBold(std::vector<TextLayout::FlatRun>& runs);
void toggleItalic(std::vector<TextLayout::FlatRun>& runs);
void toggleScript(std::vector<TextLayout::FlatRun>& runs, const std::string& script);
void toggleUnderline(std::vector<TextLayout::FlatRun>& runs, const std::string& style);
void setUnderline(std::vector<TextLayout::FlatRun>& runs, const std::string& style);
void setSize(std::vector<TextLayout::FlatRun>& runs, double sizePt);

// Whether every number of the object that geometry reads is finite.
bool hasFiniteGeometry(const Annotation& a);

}  // namespace ObjectMutations
