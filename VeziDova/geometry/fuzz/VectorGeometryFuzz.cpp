// Bytes become 1 to 40 vector shapes (rect, ellipse, polygon, bezier; any
// rotation, "Q" and lower-case commands, missing coordinates, magnitudes from
// 1e-9 to 1e15) that go through the three union engines in union or
// decomposition,
// the shape bounds, the PDF shape repair and the rectification; and become
// rings and polygon pairs for clipping, intersection, fill regions under both
// rules and hole bridging. Nothing may crash, and what the operations promise
// about their results is checked.

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "VeziDova/geometry/PathFillRegions.h"
#include "VeziDova/geometry/PdfShapeRepair.h"
#include "VeziDova/geometry/PolygonClip.h"
#include "VeziDova/geometry/PolygonIntersect.h"
#include "VeziDova/geometry/PolygonRectify.h"
#include "VeziDova/geometry/VectorBoolean.h"
#include "VeziDova/geometry/VectorBooleanRaster.h"

namespace {

// Aborts directly instead of using assert, so the checks also hold in builds with NDEBUG, and the
// fuzzer reports a failure as a crash.
void check(bool ok) {
    if (!ok) std::abort();
}

// A finite number whose magnitude lies between 1e-9 and 1e15, or 0.
double value(FuzzedDataProvider& in) {
    // Of the 256 kinds, 16 give zero, 144 an everyday number within ±1000, and 96 a magnitude
    // spread evenly over the exponents. The low bit is the sign there: kind 161 with exponent 3
    // gives -1000. Once the input is used up the kind reads as 0, so the value is 0.
    const uint8_t kind = in.ConsumeIntegral<uint8_t>();
    if (kind < 16) return 0;
    if (kind < 160) return in.ConsumeFloatingPointInRange<double>(-1000, 1000);
    const double exponent = in.ConsumeFloatingPointInRange<double>(-9, 15);
    const double magnitude = std::pow(10.0, exponent);
    return kind & 1 ? -magnitude : magnitude;
}

// Absent for 24 of 256 draws, and also once the input has run out, as the byte then reads as 0.
std::optional<double> maybe(FuzzedDataProvider& in) {
    if (in.ConsumeIntegral<uint8_t>() < 24) return std::nullopt;
    return value(in);
}

std::optional<std::string> color(FuzzedDataProvider& in) {
    static const char* const kColors[] = {"#000000", "#ffffff", " #000000 ", "transparent", "none", "#ff0000",
                                          "#f5f5f5", "White",   "",          "rgba(0,0,0,0)"};
    const uint8_t k = in.ConsumeIntegral<uint8_t>();
    // 56 of the 256 draws leave the color unset; the other 200 fall evenly on the ten entries, 20
    // each.
    if (k >= 200) return std::nullopt;
    return kColors[k % 10];
}

Annotation shape(FuzzedDataProvider& in, int index) {
    static const char* const kTypes[] = {"rect", "ellipse", "polygon", "bezier"};
    static const char* const kCommands[] = {"M", "L", "C", "Q", "m", "l", "c", "q", "Z", ""};
    Annotation a;
    a.id = "a" + std::to_string(index % 30);  // some identifiers repeat
    a.type = kTypes[in.ConsumeIntegralInRange<int>(0, 3)];
    a.x = maybe(in);
    a.y = maybe(in);
    a.w = maybe(in);
    a.h = maybe(in);
    // Half of the shapes get a rotation; of those, half take any magnitude and half stay within
    // two turns either way.
    if (in.ConsumeBool()) a.rotation = in.ConsumeBool() ? value(in) : in.ConsumeFloatingPointInRange<double>(-720, 720);
    a.size = maybe(in);
    a.color = color(in);
    a.fillColor = color(in);
    if (in.ConsumeBool()) a.closed = in.ConsumeBool();
    // The type was set above, so it can be dereferenced. Only polygons get points and only beziers
    // get commands; rects and ellipses keep both unset.
    if (*a.type == "polygon") {
        std::vector<std::vector<double>> pts;
        const int n = in.ConsumeIntegralInRange<int>(0, 24);
        for (int i = 0; i < n; ++i) {
            std::vector<double> p;
            // A point may have no coordinates, too few, or one too many, so code that reads the
            // first two must check the size.
            const int dims = in.ConsumeIntegralInRange<int>(0, 3);
            for (int d = 0; d < dims; ++d) p.push_back(value(in));
            pts.push_back(std::move(p));
        }
        a.points = std::move(pts);
    } else if (*a.type == "bezier") {
        std::vector<BezierCmd2> cmds;
        const int n = in.ConsumeIntegralInRange<int>(0, 24);
        for (int i = 0; i < n; ++i) {
            BezierCmd2 c;
            c.cmd = kCommands[in.ConsumeIntegralInRange<int>(0, 9)];
            c.x = maybe(in);
            c.y = maybe(in);
            c.x1 = maybe(in);
            c.y1 = maybe(in);
            c.x2 = maybe(in);
            c.y2 = maybe(in);
            cmds.push_back(std::move(c));
        }
        a.commands = std::move(cmds);
    }
    return a;
}

std::vector<CGPoint> points(FuzzedDataProvider& in, int most) {
    std::vector<CGPoint> out;
    const int n = in.ConsumeIntegralInRange<int>(0, most);
    for (int i = 0; i < n; ++i) out.emplace_back(value(in), value(in));
    return out;
}

// One operation per input, named by the input: both are reached across the
// corpus without paying for both on every input.
void booleans(const std::vector<Annotation>& shapes, const char* op) {
    // The counter is shared, so copies of the generator go on counting together: n1, n2, n3. A
    // counter held by value would restart in each copy and hand out the same identifiers again.
    auto n = std::make_shared<int>(0);
    const VectorBoolean::IdGenerator ids = [n] { return "n" + std::to_string(++*n); };
    // Both engines run before the first result is checked, and they draw from one identifier
    // sequence. An empty result means there is nothing to check.
    for (const auto& made : {VectorBoolean::combineSimpleShapes(op, shapes, ids),
                             VectorBoolean::combineRectWithEllipse(op, shapes, ids)}) {
        if (!made) continue;
        for (const Annotation& a : *made) check(a.type == "bezier" && a.closed == true && a.commands);
    }
    for (const Annotation& a : VectorBoolean::combineByRaster(op, shapes)) {
        // The raster engine's results are checked for nodes, not commands; a closed outline needs
        // at least three of them.
        check(a.type == "bezier" && a.closed == true && a.nodes && a.nodes->size() >= 3);
    }
    if (const auto grid = VectorBoolean::rasterGrid(shapes)) {
        check(grid->width <= VectorBoolean::kMaxGridSide && grid->height <= VectorBoolean::kMaxGridSide);
    }
}

void repairAndBounds(const std::vector<Annotation>& shapes) {
    std::set<std::string> ids;
    for (const Annotation& a : shapes) {
        // Leaves a7, a17 and a27 out of the set, so the repair also meets shapes whose identifier
        // is not listed. Calling back() is fine because shape() never makes an empty identifier.
        if (a.id && a.id->back() != '7') ids.insert(*a.id);
    }
    const PdfShapeRepair::RepairResult r = PdfShapeRepair::repair(shapes, ids);
    // Shapes may not vanish silently: if the repair reports no change, those kept and those
    // removed must add up to the input, as 3 kept and 2 removed do for 5.
    check(r.annots.size() + r.removedIds.size() >= shapes.size() || r.changed > 0);
    for (const Annotation& a : shapes) {
        (void)VectorBoolean::shapeBounds(a);
        (void)PolygonRectify::rectifyAnnotation(a, 0.9);
    }
    (void)VectorBoolean::combinedBounds(shapes);
}

void polygons(FuzzedDataProvider& in) {
    const std::vector<CGPoint> a = points(in, 40), b = points(in, 40);
    (void)PolygonClip::clip(a, b);
    // Width and height come from the same source as the corner, so they may be zero, negative or
    // huge.
    const CGRect rect(value(in), value(in), value(in), value(in));
    // A run of fewer than two points would draw no line, so none may come back; the intersection
    // below owes at least three points per polygon.
    for (const auto& run : PolygonClip::clipPolyline(a, in.ConsumeBool(), rect)) check(run.size() >= 2);
    for (const auto& p : PolygonIntersect::intersect(a, b)) check(p.size() >= 3);

    std::vector<PathFillRegions::Ring> rings;
    const int count = in.ConsumeIntegralInRange<int>(0, 8);
    for (int k = 0; k < count; ++k) {
        PathFillRegions::Ring r;
        const std::vector<CGPoint> pts = points(in, 12);
        // A ring needs a start point, so an empty draw is skipped and fewer than `count` rings may
        // remain.
        if (pts.empty()) continue;
        r.start = pts[0];
        for (size_t i = 1; i < pts.size(); ++i) {
            if (in.ConsumeBool()) {
                r.commands.push_back(PathFillRegions::Cmd::line(pts[i]));
            } else {
                r.commands.push_back(PathFillRegions::Cmd::curve({value(in), value(in)}, {value(in), value(in)}, pts[i]));
            }
        }
        // About half of the rings return to their start explicitly; the others leave the closing
        // edge to the code under test.
        if (in.ConsumeBool()) r.commands.push_back(PathFillRegions::Cmd::line(pts[0]));
        // Derived from the finished commands, after the optional closing line, so that the two
        // forms of the ring agree.
        r.flattened = PathFillRegions::flatten(r.start, r.commands);
        rings.push_back(std::move(r));
    }
    // The same rings go through both rules, and each region found is bridged; here the only demand
    // is that nothing crashes.
    for (bool evenOdd : {true, false}) {
        for (const PathFillRegions::Region& region : PathFillRegions::fillRegions(rings, evenOdd)) {
            (void)PathFillRegions::bridgeHoles(region);
        }
    }
}

}  // namespace

// The first boolean picks the path: shapes for the booleans and the repair, or raw points for the
// polygon operations. An empty input reads as false and takes the second.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool()) {
        const char* op = in.ConsumeBool() ? "union" : "decompose";
        std::vector<Annotation> shapes;
        const int count = in.ConsumeIntegralInRange<int>(1, 40);
        // Stops when the bytes run out, so there may be fewer shapes than `count`, even none; the
        // operations must accept an empty list too.
        for (int i = 0; i < count && in.remaining_bytes() > 0; ++i) shapes.push_back(shape(in, i));
        booleans(shapes, op);
        repairAndBounds(shapes);
    } else {
        polygons(in);
    }
    return 0;
}
