/*
 * Carries out single edits on an Annotation or PlotItem in place. Edits that map coordinates run
 * on a copy through commitIfFinite and replace the object only if hasFiniteGeometry accepts the
 * outcome, while the setters for frames, rotation and end points test their arguments before the
 * first write. Text edits read styled runs, let a callback change them and write them back through
 * editRuns, which picks the shape or the text box route by the object's type. Font changes end
 * with reanchorBaseline, because the position is worked out from the object as it then stands.
 */
#include "VeziDova/layout/ObjectMutations.h"

#include <algorithm>
#include <cmath>

#include "VeziDova/annot/AnnotTextEdit.h"
#include "VeziDova/geometry/PolygonRectify.h"
#include "VeziDova/shapes/ParametricShape.h"
#include "VeziDova/text/RichTextCodec.h"
#include "VeziDova/annot/ShapeText.h"
#include "VeziDova/text/UnderlineStyle.h"

namespace ObjectMutations {

namespace {

// A value that is not set counts as finite, so objects that leave coordinates out still pass.
bool finite(const std::optional<double>& v) { return !v || std::isfinite(*v); }

bool finitePoint(const std::vector<double>& p) {
    return std::all_of(p.begin(), p.end(), [](double v) { return std::isfinite(v); });
}

bool finiteCommands(const std::optional<std::vector<BezierCmd2>>& cmds) {
    if (!cmds) return true;
    for (const BezierCmd2& c : *cmds)
        if (!finite(c.x) || !finite(c.y) || !finite(c.x1) || !finite(c.y1) || !finite(c.x2) || !finite(c.y2))
            return false;
    return true;
}

bool finiteNodes(const std::optional<std::vector<BezierNode>>& nodes) {
    if (!nodes) return true;
    for (const BezierNode& n : *nodes) {
        if (!finite(n.x) || !finite(n.y)) return false;
        if (n.inCtrl && !finitePoint(*n.inCtrl)) return false;
        if (n.outCtrl && !finitePoint(*n.outCtrl)) return false;
    }
    return true;
}

bool finitePoints(const std::optional<std::vector<std::vector<double>>>& points) {
    if (!points) return true;
    return std::all_of(points->begin(), points->end(), finitePoint);
}

// Runs `change` on a copy and keeps the result only when its geometry is finite.
bool commitIfFinite(Annotation& a, const std::function<void(Annotation&)>& change) {
    // Finite inputs can still overflow to infinity when added or scaled, so the result is tested
    // and not just the arguments. A non-finite value that was there before and that the change
    // leaves in place makes the edit fail too.
    Annotation edited = a;
    change(edited);
    if (!hasFiniteGeometry(edited)) return false;
    a = std::move(edited);
    return true;
}

bool isText(const TextLayout::FlatRun& r) { return r.text != "\n"; }

// The runs a toggle decides on: those holding text, or all when none does.
template <class Pred>
bool allDecidingRuns(const std::vector<TextLayout::FlatRun>& runs, Pred pred) {
    // With a bold run "A" and a plain run "\n", the break is passed over and a test for bold gives
    // true. In a text of line breaks alone the breaks decide, and an empty list gives true.
    const bool anyText = std::any_of(runs.begin(), runs.end(), isText);
    for (const TextLayout::FlatRun& r : runs) {
        if (anyText && !isText(r)) continue;
        if (!pred(r)) return false;
    }
    return true;
}

}  // namespace

// This is the gate for commitIfFinite: a numeric field that coordinate edits write has to be
// covered here, or an infinite value in it would be committed.
bool hasFiniteGeometry(const Annotation& a) {
    for (const auto* v : {&a.x, &a.y, &a.w, &a.h, &a.x2, &a.y2, &a.baselineX, &a.baselineY, &a.rotation, &a.z,
                          &a.size, &a.opacity})
        if (!finite(*v)) return false;
    return finitePoints(a.points) && finiteCommands(a.commands) && finiteNodes(a.nodes);
}

bool translate(Annotation& a, double dx, double dy) {
    if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
    return commitIfFinite(a, [&](Annotation& t) {
        auto fx = [dx](double v) { return v + dx; };
        auto fy = [dy](double v) { return v + dy; };
        for (auto* v : {&t.x, &t.x2, &t.baselineX})
            if (*v) **v += dx;
        for (auto* v : {&t.y, &t.y2, &t.baselineY})
            if (*v) **v += dy;
        if (t.points)
            for (auto& p : *t.points) p = mapPoint(p, fx, fy);
        if (t.commands) mapCommands(*t.commands, fx, fy);
        if (t.nodes) mapNodes(*t.nodes, fx, fy, true);
    });
}

std::optional<PathBounds> pathPointBounds(const Annotation& a) {
    const std::string type = a.type.value_or("");
    bool any = false;
    PathBounds b;
    auto add = [&](double x, double y) {
        if (!any) {
            // The first pair seeds the box; growing it from the zero defaults would stretch it to
            // the origin. Points (10, 20) and (30, 5) give minimum (10, 5) and maximum (30, 20).
            b = {x, y, x, y};
            any = true;
            return;
        }
        b.minX = std::min(b.minX, x);
        b.minY = std::min(b.minY, y);
        b.maxX = std::max(b.maxX, x);
        b.maxY = std::max(b.maxY, y);
    };
    if (type == "polygon") {
        if (!a.points || a.points->empty() || a.points->front().size() < 2) return std::nullopt;
        for (const auto& p : *a.points)
            if (p.size() >= 2) add(p[0], p[1]);
    } else if (type == "bezier") {
        if (!a.commands || a.commands->empty()) return std::nullopt;
        for (const BezierCmd2& c : *a.commands) {
            // A half-set pair adds nothing. Control points can lie off the curve, so the box may
            // be larger than the drawn path.
            if (c.x && c.y) add(*c.x, *c.y);
            if (c.x1 && c.y1) add(*c.x1, *c.y1);
            if (c.x2 && c.y2) add(*c.x2, *c.y2);
        }
    } else {
        return std::nullopt;
    }
    if (!any) return std::nullopt;
    return b;
}

bool scalePath(Annotation& target, double x0, double y0, double x1, double y1, double w, double h,
               const Annotation& source) {
    // The floor of 0.01 keeps the divisions below away from zero on a flat path. For a vertical
    // line with x0 = x1 = 10 and w = 50, sx is 5000, but v - x0 is 0 and its x values stay at 10.
    // std::max returns its first argument when that is NaN, so a NaN side still reaches the test
    // on the next lines.
    const double w0 = std::max(x1 - x0, 0.01);
    const double h0 = std::max(y1 - y0, 0.01);
    if (!std::isfinite(w0) || !std::isfinite(h0) || !std::isfinite(w) || !std::isfinite(h)) return false;
    // refit works on a copy because the source is read-only here. Of its outcome only points,
    // commands and nodes are taken over, absent ones included.
    Annotation refitted = source;
    if (ParametricShape::refit(refitted, x0, y0, w0, h0, w, h)) {
        return commitIfFinite(target, [&](Annotation& t) {
            t.points = refitted.points;
            t.commands = refitted.commands;
            t.nodes = refitted.nodes;
        });
    }
    const double sx = w / w0, sy = h / h0;
    // With x0 = 10, x1 = 30 and w = 40, sx is 2 and 25 maps to (25 - 10) * 2 + 10 = 40.
    auto fx = [&](double v) { return (v - x0) * sx + x0; };
    auto fy = [&](double v) { return (v - y0) * sy + y0; };
    const std::string type = target.type.value_or("");
    // Coordinates are read from the source, so repeated calls with the same unchanged source do
    // not compound their scaling. The target's type picks the branch; a type other than these two
    // gets no new path, yet the call reports true if the geometry is finite.
    return commitIfFinite(target, [&](Annotation& t) {
        if (type == "polygon") {
            if (!source.points) return;
            std::vector<std::vector<double>> pts = *source.points;
            for (auto& p : pts) p = mapPoint(p, fx, fy);
            t.points = std::move(pts);
        } else if (type == "bezier") {
            if (source.commands) {
                std::vector<BezierCmd2> cmds = *source.commands;
                mapCommands(cmds, fx, fy);
                t.commands = std::move(cmds);
            }
            if (source.nodes) {
                std::vector<BezierNode> nodes = *source.nodes;
                mapNodes(nodes, fx, fy, true);
                t.nodes = std::move(nodes);
            }
        }
    });
}

// Moves path data alone: x, y and the baseline stay, unlike in translate. Passing false to
// mapNodes also keeps further values of a control point, which translate drops.
bool translatePath(Annotation& a, double dx, double dy) {
    if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
    auto fx = [dx](double v) { return v + dx; };
    auto fy = [dy](double v) { return v + dy; };
    const std::string type = a.type.value_or("");
    return commitIfFinite(a, [&](Annotation& t) {
        if (type == "polygon") {
            if (t.points)
                for (auto& p : *t.points) p = mapPoint(p, fx, fy);
        } else if (type == "bezier") {
            if (t.commands) mapCommands(*t.commands, fx, fy);
            if (t.nodes) mapNodes(*t.nodes, fx, fy, false);
        }
    });
}

bool setFrame(Annotation& a, double x, double y, double w, double h) {
    // All four values are tested before the first write, so a refused call leaves no half-changed
    // frame. The object's other numbers are not looked at.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) return false;
    a.x = x;
    a.y = y;
    a.w = w;
    a.h = h;
    return true;
}

bool setFrame(PlotItem& p, double x, double y, double w, double h, std::optional<bool> freeAspect) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) return false;
    p.x = x;
    p.y = y;
    p.w = w;
    p.h = h;
    // When the argument is left out, the item keeps its present setting.
    if (freeAspect) p.freeAspect = *freeAspect;
    return true;
}

bool setRotation(Annotation& a, double degrees) {
    if (!std::isfinite(degrees)) return false;
    a.rotation = degrees;
    return true;
}

namespace {

template <class Object>
void joinGroupOf(Object& o, const std::string& groupId) {
    // An object in group "A" that joins "B" ends with groupId "B" and "A" on top of the stack;
    // popGroupOf then restores "A".
    if (o.groupId) {
        if (!o.groupStack) o.groupStack.emplace();
        o.groupStack->push_back(*o.groupId);
    }
    o.groupId = groupId;
}

template <class Object>
void popGroupOf(Object& o) {
    if (o.groupStack && !o.groupStack->empty()) {
        o.groupId = o.groupStack->back();
        o.groupStack->pop_back();
        // Removing the emptied stack means that joining and then popping brings an object that had
        // no stack back to having none.
        if (o.groupStack->empty()) o.groupStack.reset();
    } else {
        o.groupId.reset();
    }
}

}  // namespace

void joinGroup(Annotation& a, const std::string& groupId) { joinGroupOf(a, groupId); }
void joinGroup(PlotItem& p, const std::string& groupId) { joinGroupOf(p, groupId); }
void popGroupLevel(Annotation& a) { popGroupOf(a); }
void popGroupLevel(PlotItem& p) { popGroupOf(p); }

void setArrowHead(Annotation& a, const std::string& kind, const std::string& arrowStyle, const std::string& arrowSize) {
    if (kind == "line") {
        a.type = "line";
        // Only the head is cleared; arrowStyle and arrowSize keep their values on the line.
        a.arrowHead.reset();
        return;
    }
    a.type = "arrow";
    a.arrowHead = kind == "arrow-start" ? "start" : "end";
    a.arrowStyle = arrowStyle;
    a.arrowSize = arrowSize;
}

bool setEndPoint(Annotation& a, const std::string& endPoint, double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    if (endPoint == "p1") {
        a.x = x;
        a.y = y;
    } else {
        a.x2 = x;
        a.y2 = y;
    }
    return true;
}

void reanchorBaseline(Annotation& a) {
    // The origin is computed from the object as it is now, so callers change the font first and
    // call this last. Without an origin, or with a non-finite one, the position stays.
    if (auto origin = TextLayout::firstBaselineOrigin(a)) {
        if (std::isfinite(origin->x) && std::isfinite(origin->y)) {
            a.x = origin->x;
            a.y = origin->y;
        }
    }
}

void setMono(Annotation& a, bool mono) {
    a.mono = mono;
    reanchorBaseline(a);
}

void dropEmbeddedFont(Annotation& a) {
    a.embeddedFontId.reset();
    // Runs are rewritten only when the HTML mentions a face; otherwise the text is spared the
    // round trip through editRuns.
    if (a.html && a.html->find("data-face") != std::string::npos) {
        editRuns(a, [](std::vector<TextLayout::FlatRun>& runs) {
            for (TextLayout::FlatRun& r : runs) {
                r.face.reset();
                r.faceName.reset();
            }
        });
    }
    reanchorBaseline(a);
}

void setLineSpacing(Annotation& a, const std::string& mode, double value) {
    if (mode == "mult") {
        a.lineSpacingMode = "mult";
        a.lineSpacing = value;
    } else {
        a.lineSpacingMode = "pt";
        a.lineSpacingPt = value;
    }
}

bool setParagraphLineSpacing(Annotation& a, int64_t paraStart, int64_t paraEnd, const std::string& mode,
                             double value) {
    // The upper bound is tested before the list grows, so it also limits the allocation and keeps
    // paraEnd + 1 from overflowing.
    if (paraStart < 0 || paraStart > paraEnd || paraEnd >= maxParagraphEntries) return false;
    std::vector<ParaSpacing> list = a.paraLineSpacing.value_or(std::vector<ParaSpacing>{});
    // The list grows but does not shrink. Range 2 to 3 on an empty list gives four entries, with 0
    // and 1 left at their defaults; in a longer list the entries after paraEnd survive.
    if (static_cast<int64_t>(list.size()) < paraEnd + 1) list.resize(static_cast<size_t>(paraEnd + 1));
    for (int64_t i = paraStart; i <= paraEnd; ++i) list[static_cast<size_t>(i)] = ParaSpacing{mode, value};
    a.paraLineSpacing = std::move(list);
    return true;
}

void setOpacity(Annotation& a, double opacity) {
    // NaN fails the comparison with 1, so without this line it would be stored as the opacity.
    if (std::isnan(opacity)) return;
    if (opacity >= 1)
        a.opacity.reset();
    else
        a.opacity = opacity;
}

void setColorByTarget(Annotation& a, const std::string& target, const std::string& color) {
    if (target == "fill") {
        a.fillColor = color;
        a.fillGradient.reset();
    } else {
        a.color = color;
        a.strokeGradient.reset();
    }
}

void setGradientByTarget(Annotation& a, const std::string& target, const Gradient& gradient) {
    // Here "stroke" is the name tested and anything else means the fill, the reverse of
    // setColorByTarget. The plain colour stays on the object beside the gradient.
    if (target == "stroke")
        a.strokeGradient = gradient;
    else
        a.fillGradient = gradient;
}

bool twoPointPolygonToLine(Annotation& a) {
    if (!a.points || a.points->size() != 2) return false;
    // A point with too few values gives 0 for the missing coordinate.
    auto coord = [](const std::vector<double>& p, size_t i) { return i < p.size() ? p[i] : 0.0; };
    // Both names refer into a.points, so all four coordinates must be read before the points are
    // reset below.
    const auto& p0 = (*a.points)[0];
    const auto& p1 = (*a.points)[1];
    a.type = "line";
    a.x = coord(p0, 0);
    a.y = coord(p0, 1);
    a.x2 = coord(p1, 0);
    a.y2 = coord(p1, 1);
    a.points.reset();
    a.closed.reset();
    return true;
}

// The tolerance has to match the one in polygonToRectangle, or the two would disagree on which
// polygons convert.
bool isRectifiable(const Annotation& a) { return PolygonRectify::rectifyAnnotation(a, 0.9).has_value(); }

bool polygonToRectangle(Annotation& a) {
    // The rectangle is worked out in full before the first write, so a refusal leaves the polygon
    // as it was.
    const auto rect = PolygonRectify::rectifyAnnotation(a, 0.9);
    if (!rect) return false;
    a.type = "rect";
    a.points.reset();
    a.x = rect->x;
    a.y = rect->y;
    a.w = rect->w;
    a.h = rect->h;
    a.size = rect->size;
    a.color = rect->color;
    a.fillColor = rect->fillColor;
    return true;
}

// The two lists are stored as given and neither is derived from the other, so the caller must pass
// commands and nodes that describe the same path.
void setCommandsAndNodes(Annotation& a, std::vector<BezierCmd2> commands, std::vector<BezierNode> nodes) {
    a.commands = std::move(commands);
    a.nodes = std::move(nodes);
}

std::vector<TextLayout::FlatRun> styledRuns(const Annotation& a) {
    // Uses the same test as editRuns, so the runs a command reads come from the route an edit
    // would take.
    if (ShapeText::canHoldText(a.type)) return ShapeText::styledRuns(a);
    return AnnotTextEdit::styledRuns(a);
}

void editRuns(Annotation& a, const RunEdit& edit) {
    if (ShapeText::canHoldText(a.type)) {
        std::vector<TextLayout::FlatRun> runs = ShapeText::styledRuns(a);
        edit(runs);
        const std::string plain = RichTextCodec::plainText(runs);
        // Blankness is judged after the edit and by these ASCII characters alone: runs reading "
        // \n" clear the shape's text, while an ideographic space counts as text.
        const auto first = plain.find_first_not_of(" \t\r\n\v\f");
        if (first != std::string::npos) {
            ShapeText::applyRuns(a, runs);
        } else {
            a.text.reset();
            a.html.reset();
        }
        return;
    }
    // The text box route has no blank test; whatever the edit leaves is handed to applyRuns.
    std::vector<TextLayout::FlatRun> runs = AnnotTextEdit::styledRuns(a);
    edit(runs);
    AnnotTextEdit::applyRuns(a, runs);
}

void toggleBold(std::vector<TextLayout::FlatRun>& runs) {
    // Decided once, before the first write, since the loop overwrites the flags it depends on. A
    // mix of bold and plain becomes all bold, and the next call makes it all plain. Line breaks
    // take the new value too.
    const bool all = allDecidingRuns(runs, [](const TextLayout::FlatRun& r) { return r.bold; });
    for (auto& r : runs) r.bold = !all;
}

void toggleItalic(std::vector<TextLayout::FlatRun>& runs) {
    const bool all = allDecidingRuns(runs, [](const TextLayout::FlatRun& r) { return r.italic; });
    for (auto& r : runs) r.italic = !all;
}

void toggleScript(std::vector<TextLayout::FlatRun>& runs, const std::string& script) {
    // A run in a different script counts as not matching, so toggling "super" over "sub" text
    // replaces the script and does not clear it.
    const bool all = allDecidingRuns(runs, [&](const TextLayout::FlatRun& r) { return r.script == script; });
    for (auto& r : runs) {
        if (all)
            r.script.reset();
        else
            r.script = script;
    }
}

void toggleUnderline(std::vector<TextLayout::FlatRun>& runs, const std::string& style) {
    // Both sides of the comparison are normalised, so different spellings of one style match. If
    // the requested style normalises to nothing, all is false and the loop assigns that nothing,
    // which removes the underline.
    const std::optional<std::string> normalized = UnderlineStyle::normalize(style);
    const bool all = normalized && allDecidingRuns(runs, [&](const TextLayout::FlatRun& r) {
                         return UnderlineStyle::normalize(r.underline) == normalized;
                     });
    for (auto& r : runs) r.underline = all ? std::nullopt : normalized;
}

void setUnderline(std::vector<TextLayout::FlatRun>& runs, const std::string& style) {
    // Unlike toggleUnderline this ignores the present state, so a second call with the same style
    // changes nothing.
    const std::optional<std::string> normalized = UnderlineStyle::normalize(style);
    for (auto& r : runs) r.underline = normalized;
}

void setSize(std::vector<TextLayout::FlatRun>& runs, double sizePt) {
    // Line-break runs take the size as well.
    for (auto& r : runs) r.sizePt = sizePt;
}

}  // namespace ObjectMutations
