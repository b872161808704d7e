#include "VeziDova/gating/GateDesc.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "base/Checked.h"

namespace {

// The columns one test reads. An index at or past `limit` has no value in
// some column the test needs and is outside.
struct Columns {
    const float* x = nullptr;
    const float* y = nullptr;  // null: no y column
    size_t xSize = 0;
    size_t limit = 0;          // min of the sizes of the columns read

    Columns(std::span<const float> xs, std::optional<std::span<const float>> ys)
        : x(xs.data()), xSize(xs.size()), limit(xs.size()) {
        if (ys) {
            y = ys->data();
            limit = std::min(xs.size(), ys->size());
        }
    }
};

// A test over the event values at an index; y is 0 when HasY is false.
template <bool HasY, class Inside>
struct PointTest {
    const float* xs;
    const float* ys;
    size_t limit;
    Inside inside;

    bool operator()(int64_t i) const {
        if (static_cast<uint64_t>(i) >= limit) return false;
        const double x = xs[i];
        double y = 0;
        if constexpr (HasY) y = ys[i];
        return inside(x, y);
    }

    // A block decided first and kept after: the decisions of successive
    // events then overlap, where deciding and keeping each in turn makes
    // every event wait for the count of the one before.
    void keepBlock(const int32_t* indices, size_t count, uint8_t* keep) const {
        if (limit == 0) {
            std::memset(keep, 0, count);
            return;
        }
        const float* const x0 = xs;
        const float* const y0 = ys;
        const size_t n = limit;
        // Decided into a block of its own: a store through `keep` may alias
        // anything the test reads.
        uint8_t decided[MetalGating::kTestBlock];
        for (size_t j = 0; j < count; ++j) {
            // An event past the columns' end reads the first event's values
            // and is outside.
            const auto i = static_cast<uint64_t>(static_cast<int64_t>(indices[j]));
            const bool present = i < n;
            const uint64_t read = present ? i : 0;
            const double x = x0[read];
            double y = 0;
            if constexpr (HasY) y = y0[read];
            decided[j] = present & inside(x, y) ? 1 : 0;
        }
        std::memcpy(keep, decided, count);
    }

    // keepBlock for the consecutive events first … first + count - 1: read
    // as one stretch of each column, a loop the compiler turns into vector
    // code, where reading through indices it cannot.
    void keepRun(int32_t first, size_t count, uint8_t* keep) const {
        const auto begin = static_cast<uint64_t>(static_cast<int64_t>(first));
        if (begin > limit || count > limit - begin) {
            int32_t indices[MetalGating::kTestBlock];
            for (size_t j = 0; j < count; ++j) indices[j] = static_cast<int32_t>(static_cast<int64_t>(first) + j);
            return keepBlock(indices, count, keep);
        }
        const float* const x0 = xs + begin;
        const float* const y0 = HasY ? ys + begin : nullptr;
        uint8_t decided[MetalGating::kTestBlock];
        const auto decide = [&](size_t j) {
            const double x = x0[j];
            double y = 0;
            if constexpr (HasY) y = y0[j];
            decided[j] = inside(x, y) ? 1 : 0;
        };
        // A whole block has a count the compiler knows.
        if (count == MetalGating::kTestBlock) {
            for (size_t j = 0; j < MetalGating::kTestBlock; ++j) decide(j);
        } else {
            for (size_t j = 0; j < count; ++j) decide(j);
        }
        std::memcpy(keep, decided, count);
    }
};

// A test over every event in turn, as filters over all events (no index
// list) run it: each block they hand it holds consecutive events, from the
// block's first on, so a test that can read a stretch of events at once
// reads them so.
template <class Test>
struct ConsecutiveTest {
    Test test;
    bool operator()(int64_t i) const { return test(i); }
    void keepBlock(const int32_t* indices, size_t count, uint8_t* keep) const {
        if (count > 0) test.keepRun(indices[0], count, keep);
    }
};

// The test for a filter over all events: read a stretch at a time where the
// test can be.
template <class Test>
auto overEveryEvent(const Test& test) {
    if constexpr (requires(const Test& t, uint8_t* keep) { t.keepRun(int32_t{0}, size_t{1}, keep); })
        return ConsecutiveTest<Test>{test};
    else
        return test;
}

// A gate's selection from positions 0 … n-1 read through `at`, as
// filterPositionsWith makes it, except that a split run cuts the positions
// into several pieces per worker, which the workers claim in turn: on a busy
// machine a worker the system holds back then delays one small piece, not a
// whole share that the other workers wait for. The pieces are gathered in
// order, so the list is the same.
template <class At, class Test>
EventIndexList selectPositions(const At& at, size_t n, const Test& test, bool parallel) {
    const MetalGating::SplitPlan plan = MetalGating::splitPlan(n, parallel, MetalGating::activeProcessorCount());
    if (plan.workers == 0) return MetalGating::detail::filterPositionsWith(at, n, test, parallel);
    MetalGating::ScratchIndices staging(n);
    const MetalGating::detail::StagedRuns runs = MetalGating::detail::filterStaged(
        at, n, test, plan.workers, plan.workers * MetalGating::detail::kPiecesPerWorker, staging.data());
    EventIndexList out;
    out.reserve(runs.total);
    for (size_t k = 0; k < runs.pieces; ++k) {
        const int32_t* run = staging.data() + std::min(k * runs.pieceLength, n);
        out.insert(out.end(), run, run + runs.kept[k]);
    }
    return out;
}

template <bool HasY, class Inside>
PointTest<HasY, Inside> pointTest(const float* xs, const float* ys, size_t limit, Inside inside) {
    return {xs, ys, limit, inside};
}

// Data values whose display values lie outside a polygon's bounding box,
// told before they are mapped. Every scale is non-decreasing, so the data
// values below `xLow` map below the box's left edge; the limits are found on
// the mapping itself, by bisection, with a margin that dwarfs both the
// rounding of the scale's table interpolation and that of the even-odd
// rule's crossing points. An event these limits turn away is therefore
// outside by the rule as well; an event they let through is decided by it.
struct DataBox {
    double xLow = -std::numeric_limits<double>::infinity();
    double xHigh = std::numeric_limits<double>::infinity();
    double yLow = -std::numeric_limits<double>::infinity();
    double yHigh = std::numeric_limits<double>::infinity();

    // NaN passes: the rule puts it outside. Every comparison is made (no
    // short cut), so that the test compiles without branches: about half the
    // events are turned away, in no order a branch could foresee.
    bool excludes(double x, double y) const {
        return (x < xLow) | (x > xHigh) | (y < yLow) | (y > yHigh);
    }

    // Data values whose display point lies in a square around `centre` that
    // no edge comes near: the rule puts every such point inside, as it puts
    // the centre, so they need no mapping. Empty (no value holds) unless set.
    double innerXLow = std::numeric_limits<double>::infinity();
    double innerXHigh = -std::numeric_limits<double>::infinity();
    double innerYLow = std::numeric_limits<double>::infinity();
    double innerYHigh = -std::numeric_limits<double>::infinity();
    CGPoint centre{0, 0};

    // NaN fails: it is mapped and decided by the rule.
    bool holdsInside(double x, double y) const {
        return (x >= innerXLow) & (x <= innerXHigh) & (y >= innerYLow) & (y <= innerYHigh);
    }
};

// Doubles in the order of their values as integers, so that bisection over
// them ends in 64 steps whatever their magnitude.
int64_t orderedKey(double v) {
    int64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits >= 0 ? bits : std::numeric_limits<int64_t>::min() - bits;
}

double fromOrderedKey(int64_t key) {
    const int64_t bits = key >= 0 ? key : std::numeric_limits<int64_t>::min() - key;
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The largest data value whose display value is below `edge` (below: true),
// or the smallest whose display value is above it (below: false); none when
// every finite value, or no value, is on that side.
std::optional<double> limitOf(const PlotTransform::DirectMap& map, double edge, bool below) {
    const double lowest = std::numeric_limits<double>::lowest(), highest = std::numeric_limits<double>::max();
    const auto outside = [&](double v) {
        const double u = map(v);
        return below ? u < edge : u > edge;
    };
    if (below ? !outside(lowest) || outside(highest) : outside(lowest) || !outside(highest)) return std::nullopt;
    // Keys: outside at `in` on one end, not outside at `out` on the other.
    int64_t in = orderedKey(below ? lowest : highest), out = orderedKey(below ? highest : lowest);
    const auto apart = [](int64_t a, int64_t b) {
        return a > b ? static_cast<uint64_t>(a) - static_cast<uint64_t>(b)
                     : static_cast<uint64_t>(b) - static_cast<uint64_t>(a);
    };
    while (apart(in, out) > 1) {
        const int64_t mid = in / 2 + out / 2 + ((in % 2 + out % 2) / 2);
        if (outside(fromOrderedKey(mid)))
            in = mid;
        else
            out = mid;
    }
    return fromOrderedKey(in);
}

// The distance from c to the segment from p to q.
double segmentDistance(CGPoint c, CGPoint p, CGPoint q) {
    const double dx = q.x - p.x, dy = q.y - p.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((c.x - p.x) * dx + (c.y - p.y) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(c.x - (p.x + t * dx), c.y - (p.y + t * dy));
}

// Gives the box an inner square (see DataBox) around the mean of the
// vertices, when the rule puts that point inside and no edge comes near it.
// The square's corners keep a distance of `margin` from every edge, which,
// like the outer limits' margin, dwarfs the rounding of the rule's crossing
// points: on the square no crossing comparison can come out other than the
// geometry says, and as no edge meets it, the rule's parity there is the
// centre's. Its data limits are found on the mappings themselves, so every
// data value inside them maps inside the square.
void setInnerSquare(DataBox& box, std::span<const CGPoint> points, const PlotTransform::DirectMap& tx,
                    const PlotTransform::DirectMap& ty, double margin) {
    CGPoint c{0, 0};
    for (const CGPoint& p : points) c.x += p.x, c.y += p.y;
    c.x /= static_cast<double>(points.size());
    c.y /= static_cast<double>(points.size());
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !MetalGating::pointInPolygon(c.x, c.y, points)) return;
    double nearest = std::numeric_limits<double>::infinity();
    for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++)
        nearest = std::min(nearest, segmentDistance(c, points[j], points[i]));
    // The square's half width: its corners lie within `reach` of the centre.
    const double reach = nearest - 4 * margin;
    if (!(reach > 0) || !std::isfinite(reach)) return;
    const double half = reach / std::sqrt(2.0) * (1 - 1e-9);
    // A side that every finite value is on is bounded by the finite values.
    // Only for rising scales: a reversed one keeps no square.
    const double lowest = std::numeric_limits<double>::lowest(), highest = std::numeric_limits<double>::max();
    if (!(tx(lowest) < tx(highest)) || !(ty(lowest) < ty(highest))) return;
    const auto lowLimit = [&](const PlotTransform::DirectMap& map, double edge) -> std::optional<double> {
        if (map(lowest) > edge) return lowest;
        return limitOf(map, edge, false);
    };
    const auto highLimit = [&](const PlotTransform::DirectMap& map, double edge) -> std::optional<double> {
        if (map(highest) < edge) return highest;
        return limitOf(map, edge, true);
    };
    const auto xLow = lowLimit(tx, c.x - half), xHigh = highLimit(tx, c.x + half);
    const auto yLow = lowLimit(ty, c.y - half), yHigh = highLimit(ty, c.y + half);
    if (!xLow || !xHigh || !yLow || !yHigh) return;
    // The limits themselves must map into the square.
    if (!(tx(*xLow) > c.x - half && tx(*xHigh) < c.x + half && ty(*yLow) > c.y - half && ty(*yHigh) < c.y + half))
        return;
    box.innerXLow = *xLow;
    box.innerXHigh = *xHigh;
    box.innerYLow = *yLow;
    box.innerYHigh = *yHigh;
    box.centre = c;
}

// The data-space limits of a display-space polygon, or nothing when they
// cannot be had safely (a vertex that is not finite, fewer than three).
std::optional<DataBox> dataBoxOf(std::span<const CGPoint> points, const PlotTransform::DirectMap& tx,
                                 const PlotTransform::DirectMap& ty) {
    if (points.size() < 3) return std::nullopt;
    double u0 = points[0].x, u1 = u0, v0 = points[0].y, v1 = v0;
    for (const CGPoint& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
        u0 = std::min(u0, p.x), u1 = std::max(u1, p.x), v0 = std::min(v0, p.y), v1 = std::max(v1, p.y);
    }
    const auto margin = [](double lo, double hi) {
        return 1e-9 * std::max({1.0, std::abs(lo), std::abs(hi), hi - lo});
    };
    const double mu = margin(u0, u1), mv = margin(v0, v1);
    if (!std::isfinite(mu) || !std::isfinite(mv)) return std::nullopt;
    DataBox box;
    if (const auto a = limitOf(tx, u0 - mu, true)) box.xLow = *a;
    if (const auto b = limitOf(tx, u1 + mu, false)) box.xHigh = *b;
    if (const auto a = limitOf(ty, v0 - mv, true)) box.yLow = *a;
    if (const auto b = limitOf(ty, v1 + mv, false)) box.yHigh = *b;
    setInnerSquare(box, points, tx, ty, std::max(mu, mv));
    return box;
}

// A display-space polygon's bounding box cut into kCells × kCells cells,
// each known to lie wholly inside the polygon, wholly outside, or on an edge,
// with the data values that bound the cells, so that an event's cell is
// found from its data values without their mapping. The cell bounds are
// found on the mappings by bisection (limitOf), and a cell is decided only
// when its display rectangle, grown by the data box's margin, meets no edge:
// every point in it then gets from the rule the answer its centre gets.
// Only events in edge cells are mapped and decided by the rule.
class PolygonGrid {
public:
    static constexpr size_t kCells = 64;
    static constexpr uint8_t outside = 0, inside = 1, edge = 2;

    // Nothing when the scales do not rise or a bound cannot be had.
    template <class Inside>
    static std::unique_ptr<PolygonGrid> make(std::span<const CGPoint> points, const PlotTransform::DirectMap& tx,
                                             const PlotTransform::DirectMap& ty, const Inside& rule) {
        if (points.size() < 3) return nullptr;
        double u0 = points[0].x, u1 = u0, v0 = points[0].y, v1 = v0;
        for (const CGPoint& p : points) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return nullptr;
            u0 = std::min(u0, p.x), u1 = std::max(u1, p.x), v0 = std::min(v0, p.y), v1 = std::max(v1, p.y);
        }
        const double margin = 1e-9 * std::max({1.0, std::abs(u0), std::abs(u1), u1 - u0, std::abs(v0), std::abs(v1),
                                               v1 - v0});
        if (!std::isfinite(margin)) return nullptr;
        const double lowest = std::numeric_limits<double>::lowest(), highest = std::numeric_limits<double>::max();
        if (!(tx(lowest) < tx(highest)) || !(ty(lowest) < ty(highest))) return nullptr;
        auto grid = std::make_unique<PolygonGrid>();
        PolygonGrid& g = *grid;
        u0 -= margin, u1 += margin, v0 -= margin, v1 += margin;
        if (!g.setBounds(tx, u0, u1, g.xLines_, g.xBounds_) || !g.setBounds(ty, v0, v1, g.yLines_, g.yBounds_))
            return nullptr;
        setBuckets(g.xBounds_, g.xBucket_);
        setBuckets(g.yBounds_, g.yBucket_);
        for (size_t cy = 0; cy < kCells; ++cy) {
            for (size_t cx = 0; cx < kCells; ++cx) {
                const double xa = g.xLines_[cx] - 2 * margin, xb = g.xLines_[cx + 1] + 2 * margin;
                const double ya = g.yLines_[cy] - 2 * margin, yb = g.yLines_[cy + 1] + 2 * margin;
                uint8_t state = edge;
                if (!anyEdgeMeets(points, xa, xb, ya, yb)) {
                    const double mx = (g.xLines_[cx] + g.xLines_[cx + 1]) / 2, my = (g.yLines_[cy] + g.yLines_[cy + 1]) / 2;
                    state = rule(mx, my) ? inside : outside;
                    if (state == inside && !g.insidePoint_) g.insidePoint_ = CGPoint{mx, my};
                }
                g.cells_[cy * kCells + cx] = state;
            }
        }
        for (size_t cy = 0; cy < kBucketValues; ++cy)
            for (size_t cx = 0; cx < kBucketValues; ++cx) g.settled_[cy * kBucketValues + cx] = g.settledCell(cx, cy);
        return grid;
    }

    // The state of the cell holding the data point; edge for values no cell
    // holds (NaN among them) and for those whose bucket (below) a cell
    // bound passes through.
    uint8_t stateOf(float x, float y) const {
        const size_t cx = xBucket_[bucketOf(x)], cy = yBucket_[bucketOf(y)];
        const bool held = (cx - 1 < kCells) & (cy - 1 < kCells);
        return held ? cells_[(cy - 1) * kCells + (cx - 1)] : edge;
    }

    // stateOf with the values beyond the grid on either axis outside: they
    // map beyond the polygon's box by more than the margin, where the rule
    // holds no point, as it holds none beyond the data box's limits (whose
    // margin is at most the grid's). The data box is then not needed.
    uint8_t settledStateOf(float x, float y) const {
        return settled_[size_t{yBucket_[bucketOf(y)]} * kBucketValues + xBucket_[bucketOf(x)]];
    }

    // A display point the rule holds, for events decided inside.
    std::optional<CGPoint> insidePoint() const { return insidePoint_; }

private:
    // settledStateOf for the cells the buckets of x and y name, made once
    // for every pair of bucket entries: an event then costs three lookups.
    uint8_t settledCell(size_t cx, size_t cy) const {
        const bool beyond = (cx == 0) | (cx == kCells + 1) | (cy == 0) | (cy == kCells + 1);
        const bool held = (cx - 1 < kCells) & (cy - 1 < kCells);
        if (beyond) return outside;
        return held ? cells_[(cy - 1) * kCells + (cx - 1)] : edge;
    }

    // Bounds 0 … kCells, then padding that no value is above.
    using Bounds = std::array<double, 2 * kCells>;
    // Floats by their top 16 bits: each bucket holds the values between two
    // floats, a 128th of an octave. A bucket's entry is how many cell bounds
    // lie below its values, the same for all of them, or kSplit.
    static constexpr size_t kBuckets = size_t{1} << 16;
    static constexpr uint8_t kSplit = 255;
    using Buckets = std::array<uint8_t, kBuckets>;
    // Every value a bucket entry can take, kSplit included.
    static constexpr size_t kBucketValues = 256;
    static_assert(kCells + 1 < kSplit && kSplit < kBucketValues);

    static size_t bucketOf(float v) { return std::bit_cast<uint32_t>(v) >> 16; }

    // The buckets in the order of their values (the negative ones from the
    // largest magnitude down, then the others up), so that the count of
    // bounds below each end only ever grows; buckets of infinities and NaNs
    // stay split.
    static void setBuckets(const Bounds& bounds, Buckets& buckets) {
        buckets.fill(kSplit);
        size_t below = 0, belowEnd = 0;
        const auto bucket = [&](uint32_t k, float lowest, float highest) {
            while (below <= kCells && bounds[below] < lowest) ++below;
            belowEnd = std::max(belowEnd, below);
            while (belowEnd <= kCells && bounds[belowEnd] < highest) ++belowEnd;
            if (below == belowEnd) buckets[k] = static_cast<uint8_t>(below);
        };
        constexpr uint32_t kInfinite = 0x7F80;  // the first bucket of infinities and NaNs
        for (uint32_t k = 0x8000 + kInfinite; k-- > 0x8000;)
            bucket(k, std::bit_cast<float>(k << 16 | 0xFFFFu), std::bit_cast<float>(k << 16));
        for (uint32_t k = 0; k < kInfinite; ++k)
            bucket(k, std::bit_cast<float>(k << 16), std::bit_cast<float>(k << 16 | 0xFFFFu));
    }

    // How many bounds lie below v, without a branch on v.
    static size_t countBelow(const Bounds& b, double v) {
        size_t i = 0;
        for (size_t step = kCells; step > 0; step >>= 1) i += b[i + step - 1] < v ? step : 0;
        return i;
    }

    // Display lines lo … hi in kCells equal steps, and for each the largest
    // data value mapped below it: a value above bound k and at or below bound
    // k + 1 maps into [line k, line k + 1) of a rising scale.
    static bool setBounds(const PlotTransform::DirectMap& map, double lo, double hi,
                          std::array<double, kCells + 1>& lines, Bounds& bounds) {
        bounds.fill(std::numeric_limits<double>::infinity());
        double previous = -std::numeric_limits<double>::infinity();
        for (size_t k = 0; k <= kCells; ++k) {
            lines[k] = k == kCells ? hi : lo + (hi - lo) * static_cast<double>(k) / static_cast<double>(kCells);
            double bound;
            if (map(std::numeric_limits<double>::lowest()) >= lines[k]) {
                bound = -std::numeric_limits<double>::max();
            } else if (const std::optional<double> b = limitOf(map, lines[k], true)) {
                bound = *b;
            } else {
                return false;
            }
            if (!(bound >= previous)) return false;
            bounds[k] = previous = bound;
        }
        return true;
    }

    // Whether an edge of the polygon may meet the rectangle: the separating
    // axes of a segment and a box, where no axis separating them is known.
    static bool anyEdgeMeets(std::span<const CGPoint> points, double xa, double xb, double ya, double yb) {
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const CGPoint p = points[j], q = points[i];
            if (std::max(p.x, q.x) < xa || std::min(p.x, q.x) > xb || std::max(p.y, q.y) < ya ||
                std::min(p.y, q.y) > yb)
                continue;
            const double dx = q.x - p.x, dy = q.y - p.y;
            const auto side = [&](double cx, double cy) { return dx * (cy - p.y) - dy * (cx - p.x); };
            const double s1 = side(xa, ya), s2 = side(xb, ya), s3 = side(xa, yb), s4 = side(xb, yb);
            const bool allAbove = s1 > 0 && s2 > 0 && s3 > 0 && s4 > 0;
            const bool allBelow = s1 < 0 && s2 < 0 && s3 < 0 && s4 < 0;
            if (!allAbove && !allBelow) return true;
        }
        return false;
    }

    std::array<double, kCells + 1> xLines_{}, yLines_{};
    Bounds xBounds_{}, yBounds_{};
    Buckets xBucket_{}, yBucket_{};
    std::array<uint8_t, kCells * kCells> cells_{};
    // settledCell(cx, cy) at cy * kBucketValues + cx.
    std::array<uint8_t, kBucketValues * kBucketValues> settled_{};
    std::optional<CGPoint> insidePoint_;
};

// Below this many events the grid costs more than it saves: its bounds take
// a few tens of thousands of mappings.
constexpr size_t kPolygonGridEvents = size_t{1} << 17;

// The test of a display-space form: the event's values are mapped through
// the axis transforms and `inside` decides on the mapped point. y is 0 when
// HasY is false, and is mapped all the same. Events past the columns' end
// are outside. With a data box, blocks map only the events inside it: the
// others are outside without the cost of their mapping.
// The blocks' arrays are filled up to their counts only, and read no
// further, which the compiler cannot always follow through the inlined maps.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <bool HasY, class Inside>
struct MappedTest {
    const float* xs;
    const float* ys;
    size_t limit;
    const PlotTransform::DirectMap* tx;
    const PlotTransform::DirectMap* ty;
    Inside inside;
    const DataBox* box = nullptr;
    const PolygonGrid* grid = nullptr;  // only with a box

    bool operator()(int64_t i) const {
        if (static_cast<uint64_t>(i) >= limit) return false;
        const double x = xs[i];
        double y = 0;
        if constexpr (HasY) y = ys[i];
        if (box && box->excludes(x, y)) return false;
        return inside((*tx)(x), (*ty)(y));
    }
    // A whole block settled at once: its values mapped in one loop per
    // axis, so that the lookups of successive values overlap, then decided
    // by the rule. With a box (and a grid), only the events these leave
    // undecided are gathered and mapped; the others are kept or dropped as
    // they were sorted, without a pass over the block that branches on each.
    void keepBlock(const int32_t* indices, size_t count, uint8_t* keep) const {
        if (limit == 0) {
            std::memset(keep, 0, count);
            return;
        }
        if (box) {
            if (grid) return keepBlockInBox<true>(indices, count, keep);
            return keepBlockInBox<false>(indices, count, keep);
        }
        double u[MetalGating::kTestBlock], v[MetalGating::kTestBlock];
        uint8_t present[MetalGating::kTestBlock];
        for (size_t j = 0; j < count; ++j) {
            // An event past the columns' end reads the first event's values
            // and is outside.
            const auto i = static_cast<uint64_t>(static_cast<int64_t>(indices[j]));
            present[j] = i < limit ? 1 : 0;
            const uint64_t read = present[j] ? i : 0;
            u[j] = xs[read];
            v[j] = 0;
            if constexpr (HasY) v[j] = ys[read];
        }
        tx->mapMany(u, u, count);
        ty->mapMany(v, v, count);
        for (size_t j = 0; j < count; ++j) keep[j] = present[j] & inside(u[j], v[j]) ? 1 : 0;
    }
    template <bool Gridded>
    void keepBlockInBox(const int32_t* indices, size_t count, uint8_t* keep) const {
        // Read through copies and decided into a block of its own: a store
        // through `keep` may alias anything, and would make the compiler load
        // every limit of the box again for each event.
        const DataBox b = *box;
        const PolygonGrid* const g = grid;
        const float* const x0 = xs;
        const float* const y0 = ys;
        const size_t n = limit;
        double gx[MetalGating::kTestBlock], gy[MetalGating::kTestBlock];
        uint8_t at[MetalGating::kTestBlock];
        uint8_t decided[MetalGating::kTestBlock];
        size_t kept = 0;
        for (size_t j = 0; j < count; ++j) {
            // An event past the columns' end reads the first event's values
            // and is settled outside.
            const auto i = static_cast<uint64_t>(static_cast<int64_t>(indices[j]));
            const bool present = i < n;
            const uint64_t read = present ? i : 0;
            const float xf = x0[read];
            float yf = 0;
            if constexpr (HasY) yf = y0[read];
            const double x = xf, y = yf;
            bool inner = false, settled = false;
            if constexpr (Gridded) {
                const uint8_t state = g->settledStateOf(xf, yf);
                inner = present & (state == PolygonGrid::inside);
                settled = !present | (state != PolygonGrid::edge);
            } else {
                inner = present & b.holdsInside(x, y);
                settled = !present | b.excludes(x, y) | inner;
            }
            decided[j] = inner ? 1 : 0;
            gx[kept] = x;
            gy[kept] = y;
            at[kept] = static_cast<uint8_t>(j);
            kept += settled ? 0 : 1;
        }
        tx->mapMany(gx, gx, kept);
        ty->mapMany(gy, gy, kept);
        for (size_t k = 0; k < kept; ++k) decided[at[k]] = inside(gx[k], gy[k]) ? 1 : 0;
        std::memcpy(keep, decided, count);
    }
};
#pragma GCC diagnostic pop

// Runs `run` with the display-space test of `inside` (always reading y when
// there is a column). Mappings that go through a function object of unknown
// kind are called one event at a time, for events inside the columns only.
// A data box, where given, turns events away before their mapping.
template <class Inside, class Run>
auto runMappedTest(const Columns& c, const PlotTransform::DirectMap& tx, const PlotTransform::DirectMap& ty,
                   Inside inside, const Run& run, const DataBox* box = nullptr, const PolygonGrid* grid = nullptr) {
    if (tx.isDirect() && ty.isDirect()) {
        if (c.y) return run(MappedTest<true, Inside>{c.x, c.y, c.limit, &tx, &ty, inside, box, box ? grid : nullptr});
        return run(MappedTest<false, Inside>{c.x, nullptr, c.xSize, &tx, &ty, inside, box});
    }
    auto mapped = [&tx, &ty, inside](double x, double y) { return inside(tx(x), ty(y)); };
    if (c.y) return run(pointTest<true>(c.x, c.y, c.limit, mapped));
    return run(pointTest<false>(c.x, nullptr, c.xSize, mapped));
}

// Runs `run` with the test of `inside`, reading y only when useY is set and
// a y column is there.
template <class Inside, class Run>
auto runTest(const Columns& c, bool useY, Inside inside, const Run& run) {
    if (useY && c.y) return run(pointTest<true>(c.x, c.y, c.limit, inside));
    return run(pointTest<false>(c.x, nullptr, c.xSize, inside));
}

struct EllipseRule {
    double cx, cy, cosA, sinA, rx2, ry2;

    explicit EllipseRule(const GateDesc& d)
        : cx(d.cx), cy(d.cy), cosA(std::cos(d.angle)), sinA(std::sin(d.angle)), rx2(d.rx * d.rx), ry2(d.ry * d.ry) {}

    bool operator()(double px, double py) const {
        const double dx = px - cx;
        const double dy = py - cy;
        const double a = cosA * dx + sinA * dy;
        const double b = cosA * dy - sinA * dx;
        return a * a / rx2 + b * b / ry2 <= 1;
    }
};

// A channel coordinate as a whole number; nothing when it is not finite or
// does not fit 64 bits, which puts the event outside.
std::optional<int64_t> channelPoint(const std::function<double(double)>& map, double v) {
    return base::roundToInt64(map(v));
}

// Whether a polygon is worth sorting into bands for this many events: the
// bands cost about one pass over the edges per vertex to build.
bool worthBands(size_t events, size_t vertices) { return vertices >= 4 && events >= 8 * vertices; }

// Below this many events a data box costs more than it saves.
constexpr size_t kDataBoxEvents = 4096;

// Builds the gate's test once (kind and form decided here, not per event) and
// hands it to run. Only for kinds that classify, on reachable channels. The
// rectangle and range tests make every comparison (& rather than &&): with
// no short cut they compile without branches, which on events in no order
// would be foreseen wrongly about every other time.
template <class Run>
auto classify(const GateDesc& d, size_t events, std::span<const float> xs, std::optional<std::span<const float>> ys,
              const Run& run) {
    const Columns cols(xs, ys);
    const GateKind kind = d.kind();

    if (isBoxKind(kind)) {
        const double x0 = d.x0, x1 = d.x1, y0 = d.y0, y1 = d.y1;
        if (cols.y) {
            return runTest(cols, true,
                           [=](double x, double y) -> bool { return (x0 <= x) & (x <= x1) & (y0 <= y) & (y <= y1); }, run);
        }
        return runTest(cols, false, [=](double x, double) -> bool { return (x0 <= x) & (x <= x1); }, run);
    }
    if (isPolygonKind(kind)) {
        if (!d.polyChan.empty() && d.fjChanX && d.fjChanY) {
            const auto& fx = d.fjChanX;
            const auto& fy = d.fjChanY;
            const std::span<const CGPoint> points = d.polyChan;
            return runTest(
                cols, true,
                [&fx, &fy, points](double x, double y) {
                    const auto gx = channelPoint(fx, x);
                    const auto gy = channelPoint(fy, y);
                    if (!gx || !gy) return false;
                    return MetalGating::pointOnOrInPolygon(static_cast<double>(*gx), static_cast<double>(*gy),
                                                           points);
                },
                run);
        }
        const bool display = !d.polyDisp.empty() && d.xTrans && d.yTrans;
        const std::span<const CGPoint> points = display ? std::span<const CGPoint>(d.polyDisp) : d.poly;
        std::optional<MetalGating::PolygonBands> bands;
        if (worthBands(events, points.size())) bands.emplace(points);
        const MetalGating::PolygonBands* banded = bands && bands->usable() ? &*bands : nullptr;
        if (display) {
            const PlotTransform::DirectMap tx(*d.xTrans);
            const PlotTransform::DirectMap ty(*d.yTrans);
            // Half the events that reach a polygon commonly lie outside its
            // box; the box pays for its limits' few hundred mappings on long
            // lists only.
            std::optional<DataBox> box;
            if (cols.y && tx.isDirect() && ty.isDirect() && events >= kDataBoxEvents) box = dataBoxOf(points, tx, ty);
            const DataBox* boxed = box ? &*box : nullptr;
            // On long lists most events are decided by the grid's cells.
            std::unique_ptr<PolygonGrid> grid;
            const auto gridFor = [&](const auto& rule) -> const PolygonGrid* {
                if (boxed && events >= kPolygonGridEvents) grid = PolygonGrid::make(points, tx, ty, rule);
                return grid.get();
            };
            if (banded) {
                const auto rule = [banded](double u, double v) { return banded->contains(u, v); };
                return runMappedTest(cols, tx, ty, rule, run, boxed, gridFor(rule));
            }
            const auto rule = [points](double u, double v) { return MetalGating::pointInPolygon(u, v, points); };
            return runMappedTest(cols, tx, ty, rule, run, boxed, gridFor(rule));
        }
        if (banded) {
            return runTest(cols, true, [banded](double x, double y) { return banded->contains(x, y); }, run);
        }
        return runTest(cols, true, [points](double x, double y) { return MetalGating::pointInPolygon(x, y, points); },
                       run);
    }
    if (kind == GateKind::ellipse) {
        if (d.ellRaster && d.fjChanX && d.fjChanY) {
            const auto& fx = d.fjChanX;
            const auto& fy = d.fjChanY;
            const FjEllipseRaster& raster = *d.ellRaster;
            return runTest(
                cols, true,
                [&fx, &fy, &raster](double x, double y) {
                    const auto gx = channelPoint(fx, x);
                    const auto gy = channelPoint(fy, y);
                    return gx && gy && raster.contains(*gx, *gy);
                },
                run);
        }
        const EllipseRule rule(d);
        if (d.space == "disp" && d.xTrans && d.yTrans) {
            const PlotTransform::DirectMap tx(*d.xTrans);
            const PlotTransform::DirectMap ty(*d.yTrans);
            return runMappedTest(cols, tx, ty, rule, run);
        }
        return runTest(cols, true, rule, run);
    }
    if (kind == GateKind::range) {
        const double x0 = d.x0, x1 = d.x1;
        return runTest(cols, false, [=](double x, double) -> bool { return (x0 <= x) & (x <= x1); }, run);
    }
    // GateKind::bisector
    const double c = d.c;
    if (d.sideHi) return runTest(cols, false, [=](double x, double) { return x >= c; }, run);
    return runTest(cols, false, [=](double x, double) { return x < c; }, run);
}

}  // namespace

bool GateDesc::classifies() const {
    return kind() != GateKind::other;
}

bool GateDesc::ellipseContains(double x, double y) const { return EllipseRule(*this)(x, y); }

EventIndexList GateDesc::selectEvents(std::span<const int32_t> indices, std::span<const float> x,
                                      std::optional<std::span<const float>> y, bool parallel) const {
    if (!classifies()) return EventIndexList(indices.begin(), indices.end());
    if (badChannel) return {};
    return classify(*this, indices.size(), x, y, [&](const auto& test) {
        return selectPositions(MetalGating::detail::ListAt{indices.data()}, indices.size(), test, parallel);
    });
}

EventIndexList GateDesc::selectAll(int64_t n, std::span<const float> x, std::optional<std::span<const float>> y,
                                   bool parallel) const {
    if (!classifies()) return MetalGating::allIndices(n);
    if (badChannel) return {};
    const auto count = static_cast<size_t>(std::clamp<int64_t>(n, 0, MetalGating::kMaxEventCount));
    return classify(*this, count, x, y, [&](const auto& test) {
        return selectPositions(MetalGating::detail::IdentityAt{}, count, overEveryEvent(test), parallel);
    });
}

EventIndexList GateDesc::selectEventsSerial(std::span<const int32_t> indices, std::span<const float> x,
                                            std::optional<std::span<const float>> y) const {
    return selectEvents(indices, x, y, false);
}

size_t GateDesc::selectInto(const int32_t* indices, size_t n, std::span<const float> x,
                            std::optional<std::span<const float>> y, bool parallel, int32_t* out,
                            int32_t* staging) const {
    if (!classifies()) {
        if (indices) {
            if (indices != out) std::memmove(out, indices, n * sizeof(int32_t));
        } else {
            for (size_t p = 0; p < n; ++p) out[p] = static_cast<int32_t>(p);
        }
        return n;
    }
    if (badChannel) return 0;
    return classify(*this, n, x, y, [&](const auto& test) {
        if (!indices) return MetalGating::filterInto(indices, n, overEveryEvent(test), parallel, out, staging);
        return MetalGating::filterInto(indices, n, test, parallel, out, staging);
    });
}
