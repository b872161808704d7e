// Finite point and command lists through the shape code: polygon fitting,
// thinning and corners, every parametric read-back, refitting to a new
// frame, the node conversions and the handles; and the document's shape
// operations (setters, re-fits, handle drags, drawing, drafting, node drags
// and node operations, conversions) on a page of such objects. Nothing may crash, hang or
// hand out a number that is not finite while every input stays below 1e6 in
// magnitude.

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/shapes/ShapeConversion.h"
#include "VeziDova/shapes/BezierNodeConversion.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/ParametricShapeDrawing.h"
#include "VeziDova/shapes/BentArrowGeometry.h"
#include "VeziDova/shapes/BezierFit.h"
#include "VeziDova/shapes/BezierNodeBuilder.h"
#include "VeziDova/shapes/BlockArrowGeometry.h"
#include "VeziDova/shapes/BracketGeometry.h"
#include "VeziDova/shapes/DoubleArrowGeometry.h"
#include "VeziDova/shapes/ElbowArrowGeometry.h"
#include "VeziDova/shapes/ParametricShape.h"
#include "VeziDova/shapes/ParametricShapeEdit.h"
#include "VeziDova/annot/ParametricShapeHandles.h"
#include "VeziDova/shapes/UTurnArrowGeometry.h"

namespace {

// Both caps bound the work of one input. pointList and commandList also stop when the input runs
// dry, so a drawn count of 2000 gives only as many points as the bytes can feed.
constexpr size_t kMaxPoints = 2000;
constexpr size_t kMaxCommands = 64;

// The other check overloads come down to this one. It aborts on NaN and on either infinity, and
// libFuzzer records the abort as a crash together with the input.
void check(double v) {
    if (!std::isfinite(v)) std::abort();
}
// An absent number passes: a command without control points is legal, and only a number that
// exists has to be finite.
void check(const std::optional<double>& v) {
    if (v) check(*v);
}
void check(const CGPoint& p) {
    check(p.x);
    check(p.y);
}
// Node handles are optional lists of numbers. The loop goes by the list's own length, so an empty
// or odd-sized handle is read without assuming an x and y pair.
void check(const std::optional<std::vector<double>>& handle) {
    if (handle)
        for (double v : *handle) check(v);
}
void check(const std::vector<BezierCmd2>& commands) {
    for (const BezierCmd2& c : commands) {
        check(c.x);
        check(c.y);
        check(c.x1);
        check(c.y1);
        check(c.x2);
        check(c.y2);
    }
}
void check(const std::vector<BezierNode>& nodes) {
    for (const BezierNode& n : nodes) {
        check(n.x);
        check(n.y);
        check(n.inCtrl);
        check(n.outCtrl);
    }
}
void check(const std::vector<std::vector<double>>& points) {
    for (const auto& p : points)
        for (double v : p) check(v);
}
// Checks whichever geometry the object holds, then the handle positions computed from it, so the
// handle code runs here even for objects that match no parametric shape.
void check(const Annotation& a) {
    if (a.points) check(*a.points);
    if (a.commands) check(*a.commands);
    if (a.nodes) check(*a.nodes);
    for (const auto& h : ParametricShapeEdit::handles(a)) check(h.position);
}

// Small whole numbers, fractions near them, or anything below 1e6: shapes
// need exact coincidences (closing points, zero lengths) as much as spread.
double value(FuzzedDataProvider& in) {
    // With no bytes left FuzzedDataProvider returns the low end of a range, so a drained input
    // lands in case 0 and yields -64. Case 1 gives multiples of 1/64 from -100 to 100, which a
    // double holds exactly: 97 becomes 1.515625.
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: return in.ConsumeIntegralInRange<int>(-64, 64);
        case 1: return in.ConsumeIntegralInRange<int>(-6400, 6400) / 64.0;
        case 2: return in.ConsumeFloatingPointInRange<double>(-1000, 1000);
        default: return in.ConsumeFloatingPointInRange<double>(-999999, 999999);
    }
}

std::optional<double> maybeValue(FuzzedDataProvider& in) {
    // One draw in sixteen leaves the number out. A drained input draws 0 as well, so from then on
    // the result is absent, where value would give -64.
    if (in.ConsumeIntegralInRange<int>(0, 15) == 0) return std::nullopt;
    return value(in);
}

// Arity 0 makes a point with a single coordinate, 1 to 14 the usual pair, and 15 adds a third
// number, so readers meet malformed points too.
std::vector<std::vector<double>> pointList(FuzzedDataProvider& in) {
    const size_t n = in.ConsumeIntegralInRange<size_t>(0, kMaxPoints);
    std::vector<std::vector<double>> points;
    // Without the test for remaining bytes a large n would pad the list with identical points at
    // -64.
    for (size_t i = 0; i < n && in.remaining_bytes() > 0; ++i) {
        const int arity = in.ConsumeIntegralInRange<int>(0, 15);
        std::vector<double> p{value(in)};
        if (arity > 0) p.push_back(value(in));
        if (arity == 15) p.push_back(value(in));
        points.push_back(std::move(p));
    }
    return points;
}

std::vector<BezierCmd2> commandList(FuzzedDataProvider& in) {
    static const char* const letters[] = {"M", "L", "C", "c", "Q", "Z"};
    const size_t n = in.ConsumeIntegralInRange<size_t>(0, kMaxCommands);
    std::vector<BezierCmd2> commands;
    for (size_t i = 0; i < n && in.remaining_bytes() > 0; ++i) {
        BezierCmd2 c;
        // Seven outcomes for six letters: 6 leaves cmd as a new command has it. The lowercase "c"
        // stands beside "C" so that readers also meet a letter in the other case.
        const int letter = in.ConsumeIntegralInRange<int>(0, 6);
        if (letter < 6) c.cmd = letters[letter];
        c.x = maybeValue(in);
        c.y = maybeValue(in);
        // Control fields are drawn independently of the letter, so a "C" may lack them, an "L" may
        // carry them, and a group may be only partly filled.
        if (in.ConsumeBool()) {
            c.x1 = maybeValue(in);
            c.y1 = maybeValue(in);
            c.x2 = maybeValue(in);
            c.y2 = maybeValue(in);
        }
        commands.push_back(std::move(c));
    }
    return commands;
}

// Drops points with a single coordinate and ignores a third one. Positions in the result can
// therefore differ from those in the list, and corner indices have to be compared with this
// result.
std::vector<CGPoint> asPoints(const std::vector<std::vector<double>>& list) {
    std::vector<CGPoint> out;
    for (const auto& p : list)
        if (p.size() >= 2) out.emplace_back(p[0], p[1]);
    return out;
}

// An outline of a kind from fuzzed parameters, or a fuzzed list where the
// kind keeps its outline.
Annotation shape(FuzzedDataProvider& in, const std::string& kind) {
    Annotation a;
    a.shapeKind = kind;
    // The kind decides whether the outline is kept as points or as path commands. One time in
    // eight the type is set to the opposite one, so readers also see a shape kind on the wrong
    // type of object.
    const bool polygon = ParametricShape::polygonKinds().count(kind) > 0;
    a.type = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? (polygon ? "bezier" : "polygon") : (polygon ? "polygon" : "bezier");
    // Nine numbers are drawn for any kind, as many as the longest outline call takes. The choices
    // that follow then read the same bytes whichever kind was picked.
    double p[9];
    for (double& v : p) v = value(in);
    if (in.ConsumeBool()) {
        if (kind == "blockarrow") a.points = BlockArrowGeometry::outline(p[0], p[1], p[2], p[3], p[4], p[5]);
        if (kind == "doublearrow") a.points = DoubleArrowGeometry::outline(p[0], p[1], p[2], p[3], p[4], p[5]);
        if (kind == "elbowarrow") a.points = ElbowArrowGeometry::outline(p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
        BezierOutline o;
        if (kind == "bentarrow") o = BentArrowGeometry::outline(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
        if (kind == "uturnarrow") o = UTurnArrowGeometry::outline(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
        if (kind == "roundrect") o = BracketGeometry::roundRectOutline(p[0], p[1], p[2], p[3], p[4]);
        if (kind == "bracket") o = BracketGeometry::bracketOutline(p[0], p[1], p[2], p[3], p[4]);
        if (kind == "brace") o = BracketGeometry::braceOutline(p[0], p[1], p[2], p[3], p[4], p[5]);
        // For the polygon kinds o stays empty and the points were set above. The path kinds are
        // checked here, before the move empties o and before the nudge below changes a coordinate.
        if (!polygon) {
            check(o.commands);
            check(o.nodes);
            a.commands = std::move(o.commands);
            a.nodes = std::move(o.nodes);
        }
        if (a.points) check(*a.points);
        // Nudge one coordinate so that read-backs see outlines near the edge of their tolerance.
        if (in.ConsumeBool() && a.points && !a.points->empty()) {
            // The second index is 0 or 1, which relies on outline points holding at least two
            // coordinates. The emptiness test in the condition matters as well, since size() - 1
            // would wrap around for an empty list.
            auto& pt = (*a.points)[in.ConsumeIntegralInRange<size_t>(0, a.points->size() - 1)];
            pt[in.ConsumeIntegralInRange<size_t>(0, 1)] += in.ConsumeFloatingPointInRange<double>(-1, 1);
        }
        if (in.ConsumeBool() && a.commands && !a.commands->empty()) {
            // Only the commands are nudged. The nodes keep the exact outline, so the two
            // descriptions of the path can now differ by up to 1 in one y.
            auto& c = (*a.commands)[in.ConsumeIntegralInRange<size_t>(0, a.commands->size() - 1)];
            if (c.y) *c.y += in.ConsumeFloatingPointInRange<double>(-1, 1);
        }
    } else if (polygon) {
        a.points = pointList(in);
    } else {
        a.commands = commandList(in);
    }
    if (in.ConsumeBool()) a.rotation = value(in);
    return a;
}

// Puts the object to each reader whatever its kind says. A reader that does not recognise the
// outline returns nothing, which is fine; one that accepts it must return finite parameters.
void readBacks(const Annotation& a) {
    const auto finite = [](std::initializer_list<double> values) {
        for (double v : values) check(v);
    };
    if (const auto p = BlockArrowGeometry::params(a))
        finite({p->x, p->y, p->w, p->h, p->thicknessFraction, p->headLengthFraction});
    if (const auto p = DoubleArrowGeometry::params(a))
        finite({p->x, p->y, p->w, p->h, p->thicknessFraction, p->headLengthFraction});
    if (const auto p = ElbowArrowGeometry::params(a))
        finite({p->x, p->y, p->w, p->h, p->thickness, p->headWidth, p->headLength});
    if (const auto p = BentArrowGeometry::params(a))
        finite({p->x, p->y, p->w, p->h, p->thickness, p->radius, p->headWidth, p->headLength});
    if (const auto p = UTurnArrowGeometry::params(a))
        finite({p->x, p->y, p->w, p->h, p->thickness, p->radius, p->headWidth, p->headLength, p->headPosition});
    if (const auto p = BracketGeometry::roundRectParams(a)) finite({p->x, p->y, p->w, p->h, p->radius});
    if (const auto p = BracketGeometry::bracketParams(a)) finite({p->x, p->y, p->w, p->h, p->radius});
    if (const auto p = BracketGeometry::braceParams(a)) finite({p->x, p->y, p->w, p->h, p->curve, p->middle});
    // Handle specs are checked apart from the handles that check(a) goes through, so both handle
    // calls run on the object.
    for (const auto& h : ParametricShapeEdit::handleSpecs(a)) finite({h.x, h.y});
    check(a);
}

}  // namespace

// A page of a parametric shape, a polygon, a node path and a command-only
// path, then a run of the document's shape operations on them.
void documentOperations(FuzzedDataProvider& in) {
    // The first object can be any parametric kind, with its outline either generated or fuzzed.
    // The ids set below have to match kIds, through which the steps address the objects.
    const auto& kinds = ParametricShape::allKinds();
    Annotation shapeObject = shape(in, kinds[in.ConsumeIntegralInRange<size_t>(0, kinds.size() - 1)]);
    shapeObject.id = "s";
    Annotation poly;
    poly.id = "p";
    poly.type = "polygon";
    poly.closed = in.ConsumeBool();
    poly.points = pointList(in);
    Annotation nodePath;
    nodePath.id = "n";
    nodePath.type = "bezier";
    nodePath.closed = in.ConsumeBool();
    // Commands are rebuilt from the nodes, so this path starts with both descriptions in
    // agreement. The path "c" below has commands and no nodes, which sends the node operations a
    // different kind of object.
    nodePath.nodes = BezierNodeBuilder::nodesFromCommands(commandList(in), {});
    nodePath.commands = bezierCommandsFromNodes(*nodePath.nodes, nodePath.closed);
    Annotation cmdPath;
    cmdPath.id = "c";
    cmdPath.type = "bezier";
    cmdPath.closed = in.ConsumeBool();
    cmdPath.commands = commandList(in);
    Layout page;
    page.annots = SharedList<Annotation>(std::vector<Annotation>{shapeObject, poly, nodePath, cmdPath});
    page.selSet = std::vector<std::string>{"s", "p", "n", "c"};
    LayoutDoc doc({page}, 0);
    static const char* const kIds[] = {"s", "p", "n", "c"};
    static const char* const kHandles[] = {"shaft", "head", "thickness", "headLength", "headWidth",
                                           "radius", "headPosition", "middle"};
    // The step count is drawn once, and the loop ends early when the bytes run out, so a short
    // input does not repeat operations on default values.
    for (int step = 0, steps = in.ConsumeIntegralInRange<int>(1, 12); step < steps && in.remaining_bytes(); ++step) {
        const std::string id = kIds[in.ConsumeIntegralInRange<int>(0, 3)];
        // Starts at -1 and goes up to 12, so the node operations meet a negative index and, on
        // short paths, one past the end.
        const int64_t index = in.ConsumeIntegralInRange<int64_t>(-1, 12);
        // Drawn before the switch for each step, used or not. Declarators are evaluated in order,
        // which fixes which bytes go to a, b, c and d.
        const double a = value(in), b = value(in), c = value(in), d = value(in);
        switch (in.ConsumeIntegralInRange<int>(0, 17)) {
            case 0: doc.setBlockArrowParams(id, maybeValue(in), maybeValue(in)); break;
            case 1: doc.setDoubleArrowParams(id, maybeValue(in), maybeValue(in)); break;
            case 2: doc.setElbowArrowParams(id, maybeValue(in), maybeValue(in), maybeValue(in)); break;
            case 3: doc.setBentArrowParams(id, maybeValue(in), maybeValue(in), maybeValue(in), maybeValue(in)); break;
            case 4:
                doc.setUTurnArrowParams(id, maybeValue(in), maybeValue(in), maybeValue(in), maybeValue(in),
                                        maybeValue(in));
                break;
            case 5: doc.setBracketShapeParams(id, maybeValue(in), maybeValue(in)); break;
            case 6:
                // The kind is drawn afresh and need not be the one the object has, and the object
                // may be the plain polygon or one of the paths.
                ParametricShape::updateDrawing(doc, id, kinds[in.ConsumeIntegralInRange<size_t>(0, kinds.size() - 1)],
                                               a, b, c, d);
                break;
            case 7: ParametricShapeEdit::dragHandle(doc, id, kHandles[in.ConsumeIntegralInRange<int>(0, 7)], a, b); break;
            case 8: doc.moveBezierNode(id, index, a, b); break;
            case 9: doc.moveBezierNodeHandle(id, index, in.ConsumeBool() ? "prev" : "next", a, b); break;
            case 10: doc.moveBezierCommandVertex(id, index, a, b); break;
            case 11: doc.insertBezierNodeAt(id, a, b); break;
            case 12: doc.openBezierAt(id, index); break;
            case 13: doc.deleteBezierPoint(id, index); break;
            case 14: doc.addBezierNodeHandles(id, index); break;
            case 15: doc.smoothBezierCommandVertex(id, index); break;
            case 16:
                if (doc.beginPolygonBezierAdjust()) {
                    // For a magnitude of up to 1000 the angle lies between 90 and 179: a = 500
                    // gives 134.5. Larger values run far beyond that, as 999999 gives about 89090,
                    // so the adjustment also meets angles out of range. Update and commit run only
                    // after a begin that succeeded.
                    doc.updatePolygonBezierAdjust(90 + std::abs(a) / 1000 * 89);
                    doc.commitPolygonBezierAdjust();
                }
                break;
            default:
                // The second point is added twice, so the draft holds a segment of zero length
                // when it is finished, either open or closed as a drawn flag may ask.
                doc.beginDraft(in.ConsumeBool() ? "bezier" : "polygon", a, b, "#000000", 1);
                doc.addDraftPoint(c, d);
                doc.addDraftPoint(c, d);
                doc.finishDraft(in.ConsumeBool());
                break;
        }
    }
    // Checked once after the last step, over the page as it is then, which takes in objects that
    // were added by drafts. A bad number made by an early step shows up here only if later steps
    // leave it in place.
    for (const Annotation& x : doc.activePage().annotsList()) check(x);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // FuzzedDataProvider takes integers from the end of the input, so the last byte picks the
    // case, modulo 5: a last byte of 7 gives case 2. Empty input gives case 0 with an empty
    // polygon.
    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
        case 4:
            documentOperations(in);
            break;
        case 0: {  // a polygon fitted into a Bézier path
            Annotation poly;
            poly.type = "polygon";
            poly.closed = in.ConsumeBool();
            // Both tolerances may be exactly 0, and the angle goes past 180, more than two
            // segments can turn. They are drawn before the points because the point list may use
            // up the remaining bytes.
            const double fitTolerance = in.ConsumeFloatingPointInRange<double>(0, 10);
            const double simplifyTolerance = in.ConsumeFloatingPointInRange<double>(0, 5);
            const double angle = in.ConsumeFloatingPointInRange<double>(0, 200);
            poly.points = pointList(in);
            if (const auto fitted = BezierFit::fitAnnotation(poly, fitTolerance, simplifyTolerance, angle)) {
                // A fit that succeeds must carry commands, which is why they are read without a
                // test, while nodes may be absent.
                check(*fitted->commands);
                if (fitted->nodes) check(*fitted->nodes);
            }
            const std::vector<CGPoint> pts = asPoints(*poly.points);
            // The fitting steps are also called directly on the points, so they run even when
            // fitAnnotation returns nothing.
            for (const auto& s : BezierFit::fitRun(pts, fitTolerance)) {
                check(s.p0);
                check(s.c1);
                check(s.c2);
                check(s.p3);
            }
            for (const CGPoint& p : BezierFit::simplifyPolyline(pts, simplifyTolerance)) check(p);
            // Corners come back as signed positions in pts. A negative one or one past the end
            // would make a caller read outside the list.
            for (const int64_t i : BezierFit::detectCorners(pts, simplifyTolerance, angle))
                if (i < 0 || static_cast<size_t>(i) >= pts.size()) std::abort();
            check(ShapeConversion::nodesFromPoints(pts));
            break;
        }
        case 1: {  // a parametric shape read back, handled and refitted
            const auto& kinds = ParametricShape::allKinds();
            const std::string kind = kinds[in.ConsumeIntegralInRange<size_t>(0, kinds.size() - 1)];
            Annotation a = shape(in, kind);
            readBacks(a);
            double f[6];
            // Drawn with value, so the six refit arguments can be zero, negative or very large.
            for (double& v : f) v = value(in);
            // refit edits the object in place, so the copy has to be taken before the call for the
            // comparison after a refusal.
            const Annotation before = a;
            if (ParametricShape::refit(a, f[0], f[1], f[2], f[3], f[4], f[5])) {
                readBacks(a);
            } else if (!(a == before)) {
                std::abort();  // a refused refit leaves the object alone
            }
            break;
        }
        case 2: {  // path commands and nodes, both ways
            const std::vector<BezierCmd2> commands = commandList(in);
            std::vector<std::string> modes;
            // Up to 8 modes against up to 64 commands, so the mode list can be shorter or longer
            // than the path, or empty.
            for (size_t i = 0, n = in.ConsumeIntegralInRange<size_t>(0, 8); i < n; ++i)
                modes.push_back(in.ConsumeBool() ? "corner" : "smooth");
            const std::vector<BezierNode> nodes = BezierNodeBuilder::nodesFromCommands(commands, modes);
            check(nodes);
            // The index runs from -2 to 70, past both ends of even the longest list of 64
            // commands. The nodes passed in belong to the same commands.
            const std::vector<BezierNode> free = freeNodesFromCommands(
                commands, nodes, in.ConsumeBool(), in.ConsumeIntegralInRange<int64_t>(-2, 70), in.ConsumeBool(), "free");
            check(free);
            // Both node lists are turned back into commands, each with its own draw for the flag,
            // so open and closed paths are covered independently.
            check(bezierCommandsFromNodes(nodes, in.ConsumeBool()));
            check(bezierCommandsFromNodes(free, in.ConsumeBool()));
            if (const auto b = ShapeConversion::commandBounds(commands)) {
                check(b->origin);
                check(b->size.width);
                check(b->size.height);
            }
            // The same commands are offered under each kind, including those kept as points, for
            // which the type "bezier" is the wrong one. No nodes are set, so the readers have only
            // the commands to go by.
            for (const auto& kind : ParametricShape::allKinds()) {
                Annotation a;
                a.type = "bezier";
                a.shapeKind = kind;
                a.commands = commands;
                readBacks(a);
            }
            break;
        }
        default: {  // point lists through the polygon readers
            const std::vector<std::vector<double>> points = pointList(in);
            // These are the kinds whose outline is kept as points. The list is drawn once and
            // shared, so all three readers judge the same outline.
            for (const char* kind : {"blockarrow", "doublearrow", "elbowarrow"}) {
                Annotation a;
                a.type = "polygon";
                a.shapeKind = kind;
                a.points = points;
                readBacks(a);
            }
            break;
        }
    }
    return 0;
}
