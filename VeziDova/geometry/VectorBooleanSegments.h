#pragma once
// The exact outline of a shape as straight and cubic segments tagged with the
// shape they came from, where two segments cross, and how a segment is cut
// at parameters. Cubics are flattened adaptively into chords that remember
// their parameter range, so a crossing of chords maps back onto the curves.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VeziDova/geometry/BoxTree.h"
#include "VeziDova/geometry/SearchMode.h"
#include "VeziDova/geometry/VectorBoolean.h"
#include "VeziDova/model/Annotation.h"
#include "geometry2d/CoreGraphics.h"

namespace VectorBoolean {

struct GSeg {
    enum class Kind { line, cubic };
    Kind kind = Kind::line;
    CGPoint p0;  // start
    CGPoint c1;  // cubic only
    CGPoint c2;  // cubic only
    CGPoint p1;  // end
    std::string owner;

    static GSeg line(CGPoint p0, CGPoint p1, std::string owner) { return {Kind::line, p0, {}, {}, p1, std::move(owner)}; }
    static GSeg cubic(CGPoint p0, CGPoint c1, CGPoint c2, CGPoint p1, std::string owner) {
        return {Kind::cubic, p0, c1, c2, p1, std::move(owner)};
    }
    bool isCubic() const { return kind == Kind::cubic; }
    bool operator==(const GSeg&) const = default;
};

// A straight piece of a flattened segment standing for its parameters t0..t1.
struct Chord {
    double t0 = 0, t1 = 0;
    CGPoint start, end;
};

// A crossing of segment A at tA with segment B at tB, at a point on A.
struct Hit {
    double tA = 0, tB = 0;
    CGPoint point;
};

std::vector<GSeg> segments(const Annotation& a, const std::string& owner);
std::vector<GSeg> ellipseSegments(const Annotation& a, const std::string& owner);
Bounds controlBounds(const GSeg& s);
double cubicFlatness(const GSeg& s);
std::optional<std::pair<GSeg, GSeg>> splitCubic(const GSeg& s, double t);
void flattenSegment(const GSeg& s, double t0, double t1, int depth, std::vector<Chord>& chords);
std::vector<Hit> segmentIntersections(const GSeg& a, const GSeg& b);
std::vector<double> sortedUnique(std::vector<double> values, double tolerance);
std::vector<GSeg> splitSegment(const GSeg& s, const std::vector<double>& parameters);

// The chords of one segment in a box tree, each box grown by more than
// rounding can move a computed crossing of two chords that are not parallel:
// chord pairs whose grown boxes do not meet cannot cross.
class ChordIndex {
public:
    explicit ChordIndex(const std::vector<Chord>& chords);
    const BoxTree& tree() const { return tree_; }

private:
    BoxTree tree_;
};

// The crossings of two segments already flattened (chords of flattenSegment
// over 0..1), for callers that test one segment against many: the chords of
// each, and their indexes when given, are made once. The pruned search visits
// the chord pairs whose boxes meet, in the plain loop's order.
std::vector<Hit> segmentIntersections(const GSeg& a, const std::vector<Chord>& chordsA, const GSeg& b,
                                      const std::vector<Chord>& chordsB, SearchMode search = SearchMode::pruned,
                                      const ChordIndex* indexA = nullptr, const ChordIndex* indexB = nullptr);

// Whether the control boxes of two segments lie more than 0.3 apart: such
// segments do not cross.
bool controlBoundsApart(const GSeg& a, const GSeg& b);

// Whether a pair of chord lists is large enough for the pruned search to pay.
bool worthIndexing(size_t chordsA, size_t chordsB);

}  // namespace VectorBoolean
