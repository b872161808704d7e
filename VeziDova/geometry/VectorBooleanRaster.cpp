#include "VeziDova/geometry/VectorBooleanRaster.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <unordered_map>

#include "VeziDova/geometry/PolygonMath.h"
#include "VeziDova/shapes/ShapeConversion.h"
#include "VeziDova/shapes/ShapeCenters.h"
#include "VeziDova/shapes/BezierFit.h"
#include "base/Dispatch.h"

namespace VectorBoolean {

namespace {

bool rotated(const Annotation& a) { return a.rotation && !(*a.rotation == 0.0); }

std::string upper(const std::optional<std::string>& s) {
    std::string out = s.value_or("");
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The largest scale not above `start` whose size(scale) stays within the cap,
// found by halving the interval: robust where the products overflow.
double largestScaleWithin(double start, double cap, const std::function<double(double)>& size) {
    if (size(start) <= cap) return start;
    double lo = 0, hi = start;
    for (int i = 0; i < 200; ++i) {
        const double mid = lo + (hi - lo) / 2;
        if (mid <= lo || mid >= hi) break;
        (size(mid) <= cap ? lo : hi) = mid;
    }
    return lo;
}

// Rows are handed out in bands so that a worker keeps to its own rows.
constexpr int64_t kBandRows = 32;

}  // namespace

std::optional<RasterGrid> rasterGrid(const std::vector<Annotation>& shapes) {
    const std::optional<CombinedBounds> b = combinedBounds(shapes);
    if (!b || !std::isfinite(b->minX) || !std::isfinite(b->minY)) return std::nullopt;
    const double w = b->width, h = b->height;
    if (!(std::isfinite(w) && w > 0 && std::isfinite(h) && h > 0)) return std::nullopt;
    double scale = 4;
    const double longSide = std::max(w, h);
    if (longSide * 4 > 2200) scale = std::max(2200 / longSide, 1.0);
    // Sized in doubles before anything is allocated: past 4096 cells across
    // the scale drops below 1 rather than the grid outgrowing memory.
    scale = largestScaleWithin(scale, static_cast<double>(kMaxGridSide),
                               [&](double s) { return std::ceil(std::max(w, h) * s) + 8; });
    if (!(scale > 0)) return std::nullopt;
    RasterGrid g;
    g.scale = scale;
    g.width = static_cast<int64_t>(std::ceil(w * scale)) + 8;
    g.height = static_cast<int64_t>(std::ceil(h * scale)) + 8;
    g.originX = b->minX - 4 / scale;
    g.originY = b->minY - 4 / scale;
    return g;
}

std::vector<std::vector<CGPoint>> shapeRings(const Annotation& a, double ox, double oy, double scale) {
    auto G = [&](double x, double y) { return CGPoint((x - ox) * scale, (y - oy) * scale); };
    const double theta = a.rotationValue() * std::numbers::pi / 180.0;
    const double cs = std::cos(theta), sn = std::sin(theta);
    auto turn = [&](CGPoint p, CGPoint c) {
        const double dx = p.x - c.x, dy = p.y - c.y;
        return CGPoint(c.x + cs * dx - sn * dy, c.y + sn * dx + cs * dy);
    };
    std::vector<std::vector<CGPoint>> rings;
    if (a.type == "rect") {
        const double x = a.xValue(), y = a.yValue(), w = a.wValue(), h = a.hValue();
        const CGPoint centre(x + w / 2, y + h / 2);
        std::vector<CGPoint> ring;
        for (CGPoint p : {CGPoint(x, y), CGPoint(x + w, y), CGPoint(x + w, y + h), CGPoint(x, y + h)}) {
            if (rotated(a)) p = turn(p, centre);
            ring.push_back(G(p.x, p.y));
        }
        rings.push_back(std::move(ring));
    } else if (a.type == "ellipse") {
        const CGPoint C(a.xValue() + a.wValue() / 2, a.yValue() + a.hValue() / 2);
        const double rx = std::abs(a.wValue()) / 2, ry = std::abs(a.hValue()) / 2;
        const CGPoint g = G(C.x, C.y);
        std::vector<CGPoint> ring;
        ring.reserve(96);
        for (int i = 0; i < 96; ++i) {
            const double phi = 2 * std::numbers::pi * i / 96;
            ring.emplace_back(g.x + scale * (cs * rx * std::cos(phi) - sn * ry * std::sin(phi)),
                              g.y + scale * (sn * rx * std::cos(phi) + cs * ry * std::sin(phi)));
        }
        rings.push_back(std::move(ring));
    } else if (a.type == "polygon") {
        if (!a.points) return rings;
        std::vector<CGPoint> pts;
        for (const std::vector<double>& p : *a.points) {
            if (p.size() >= 2) pts.emplace_back(p[0], p[1]);
        }
        if (pts.empty()) return rings;
        if (rotated(a)) {
            if (const std::optional<CGPoint> c = polygonPointsCenter(*a.points)) {
                for (CGPoint& p : pts) p = turn(p, *c);
            }
        }
        if (pts.size() < 3) return rings;
        std::vector<CGPoint> ring;
        ring.reserve(pts.size());
        for (CGPoint p : pts) ring.push_back(G(p.x, p.y));
        rings.push_back(std::move(ring));
    } else if (a.type == "bezier") {
        const std::vector<BezierCmd2> commands = a.commands.value_or(std::vector<BezierCmd2>{});
        std::optional<CGPoint> centre;
        if (rotated(a)) centre = bezierCommandsCenter(commands);
        auto at = [&](const std::optional<double>& x, const std::optional<double>& y) {
            CGPoint p(x.value_or(0), y.value_or(0));
            if (centre) p = turn(p, *centre);
            return G(p.x, p.y);
        };
        std::vector<CGPoint> ring;
        CGPoint cur(0, 0);
        for (const BezierCmd2& c : commands) {
            const std::string name = upper(c.cmd);
            if (name == "M") {
                if (ring.size() >= 2) rings.push_back(std::move(ring));
                ring.clear();
                cur = at(c.x, c.y);
                ring.push_back(cur);
            } else if (name == "L") {
                cur = at(c.x, c.y);
                ring.push_back(cur);
            } else if (name == "C") {
                const CGPoint P0 = cur, P1 = at(c.x1, c.y1), P2 = at(c.x2, c.y2), P3 = at(c.x, c.y);
                for (int j = 1; j <= 16; ++j) ring.push_back(PolygonMath::cubicPoint(P0, P1, P2, P3, j / 16.0));
                cur = P3;
            } else if (name == "Q") {
                const CGPoint P0 = cur, P1 = at(c.x1, c.y1), P2 = at(c.x, c.y);
                for (int j = 1; j <= 16; ++j) ring.push_back(PolygonMath::quadPoint(P0, P1, P2, j / 16.0));
                cur = P2;
            }
        }
        if (ring.size() >= 2) rings.push_back(std::move(ring));
    }
    return rings;
}

std::vector<Span> ringSpans(const std::vector<std::vector<CGPoint>>& rings, int64_t width, int64_t height) {
    // The edges that cross rows, each with the rows it may cross: a row's
    // cell centres lie at y = r + 0.5, and an edge crosses when
    // y0 ≤ y < y1 or y1 ≤ y < y0. The range is taken one row wide on each side
    // and the exact test decides, so rounding of the range cannot drop a row.
    struct Edge {
        double x0, y0, x1, y1;
        int64_t first, last;
    };
    std::vector<Edge> edges;
    for (const std::vector<CGPoint>& ring : rings) {
        const size_t n = ring.size();
        if (n < 2) continue;
        for (size_t k = 1; k <= n; ++k) {
            const CGPoint p = ring[k - 1], q = ring[k % n];
            if (!(p.y != q.y)) continue;  // horizontal edges, and NaN, never cross
            const double lo = std::min(p.y, q.y), hi = std::max(p.y, q.y);
            const double first = std::clamp(std::ceil(lo - 0.5) - 1, -1.0, static_cast<double>(height));
            const double last = std::clamp(std::ceil(hi - 0.5), -1.0, static_cast<double>(height));
            const int64_t f = std::max<int64_t>(0, static_cast<int64_t>(first));
            const int64_t l = std::min<int64_t>(height - 1, static_cast<int64_t>(last));
            if (f > l) continue;
            edges.push_back({p.x, p.y, q.x, q.y, f, l});
        }
    }
    std::vector<Span> spans;
    if (edges.empty()) return spans;
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.first < b.first; });
    struct Crossing {
        double x;
        int dir;
    };
    std::vector<size_t> active;
    std::vector<Crossing> xs;
    size_t next = 0;
    int64_t row = edges.front().first;
    while (row < height && (next < edges.size() || !active.empty())) {
        if (active.empty() && next < edges.size() && edges[next].first > row) row = edges[next].first;
        while (next < edges.size() && edges[next].first <= row) active.push_back(next++);
        const double y = static_cast<double>(row) + 0.5;
        xs.clear();
        size_t keep = 0;
        for (size_t e : active) {
            const Edge& E = edges[e];
            if (E.last < row) continue;
            active[keep++] = e;
            if ((E.y0 <= y && y < E.y1) || (E.y1 <= y && y < E.y0)) {
                const double x = E.x0 + (E.x1 - E.x0) * (y - E.y0) / (E.y1 - E.y0);
                // A crossing that is not a number cannot be placed in the row.
                if (!std::isnan(x)) xs.push_back({x, E.y1 > E.y0 ? 1 : -1});
            }
        }
        active.resize(keep);
        if (xs.size() >= 2) {
            std::sort(xs.begin(), xs.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
            int winding = 0;
            const double maxCell = static_cast<double>(width - 1);
            for (size_t j = 0; j + 1 < xs.size(); ++j) {
                winding += xs[j].dir;
                if (winding == 0) continue;
                // Clamped as doubles before any conversion.
                const double c0 = std::max(0.0, std::ceil(xs[j].x - 0.5));
                const double c1 = std::min(maxCell, std::ceil(xs[j + 1].x - 0.5) - 1);
                if (!(c1 >= c0)) continue;
                spans.push_back({static_cast<int32_t>(row), static_cast<int32_t>(c0), static_cast<int32_t>(c1)});
            }
        }
        ++row;
    }
    return spans;
}

std::vector<uint8_t> rasterizeShape(const Annotation& a, int64_t width, int64_t height, double ox, double oy,
                                    double scale) {
    std::vector<uint8_t> mask(static_cast<size_t>(std::max<int64_t>(width, 0) * std::max<int64_t>(height, 0)), 0);
    if (width <= 0 || height <= 0) return mask;
    for (const Span& s : ringSpans(shapeRings(a, ox, oy, scale), width, height)) {
        std::fill(mask.begin() + s.row * width + s.c0, mask.begin() + s.row * width + s.c1 + 1, uint8_t{1});
    }
    return mask;
}

// ------------------------------------------------------------------ labels

uint32_t LabelMap::at(int64_t c, int64_t r) const {
    if (r < 0 || r >= static_cast<int64_t>(rows.size())) return 0;
    const std::vector<LabelRun>& runs = rows[static_cast<size_t>(r)];
    auto it = std::upper_bound(runs.begin(), runs.end(), c, [](int64_t col, const LabelRun& run) { return col < run.c0; });
    if (it == runs.begin()) return 0;
    --it;
    return c <= it->c1 ? it->label : 0;
}

LabelFolder::LabelFolder(int64_t width, int64_t height, bool isUnion) : union_(isUnion) {
    map_.width = width;
    map_.height = height;
    map_.rows.resize(static_cast<size_t>(std::max<int64_t>(height, 0)));
    map_.sets.push_back({});
    parent_.push_back(0);
    last_.push_back(0);
    memo_.push_back(0);
    memoStamp_.push_back(UINT32_MAX);
    if (union_) map_.sets.push_back({0});
}

// A label is a set of shapes, built by adding shapes in increasing order, so
// (label, shape) names the new set: one label per distinct set. The memo maps
// each label met in this shape's cells to its successor.
uint32_t LabelFolder::successor(uint32_t from, uint32_t shape) {
    if (union_) return 1;
    if (memoStamp_[from] != shape) {
        memoStamp_[from] = shape;
        memo_[from] = static_cast<uint32_t>(parent_.size());
        parent_.push_back(from);
        last_.push_back(shape);
        memo_.push_back(0);
        memoStamp_.push_back(UINT32_MAX);
    }
    return memo_[from];
}

void LabelFolder::fold(uint32_t shape, const std::vector<Span>& spans) {
    for (const Span& span : spans) {
        std::vector<LabelRun>& runs = map_.rows[static_cast<size_t>(span.row)];
        std::vector<LabelRun>& out = scratch_;
        out.clear();
        auto push = [&](int32_t c0, int32_t c1, uint32_t label) {
            if (!out.empty() && out.back().label == label && out.back().c1 + 1 == c0) {
                out.back().c1 = c1;
            } else {
                out.push_back({c0, c1, label});
            }
        };
        size_t i = 0;
        for (; i < runs.size() && runs[i].c1 < span.c0; ++i) push(runs[i].c0, runs[i].c1, runs[i].label);
        int32_t pos = span.c0;
        for (; i < runs.size() && runs[i].c0 <= span.c1; ++i) {
            const LabelRun r = runs[i];
            if (r.c0 > pos) push(pos, r.c0 - 1, successor(0, shape));
            if (r.c0 < span.c0) push(r.c0, span.c0 - 1, r.label);
            push(std::max(r.c0, span.c0), std::min(r.c1, span.c1), successor(r.label, shape));
            if (r.c1 > span.c1) push(span.c1 + 1, r.c1, r.label);
            pos = r.c1 + 1;
        }
        if (pos <= span.c1) push(pos, span.c1, successor(0, shape));
        for (; i < runs.size(); ++i) push(runs[i].c0, runs[i].c1, runs[i].label);
        runs.swap(out);
    }
}

LabelMap LabelFolder::take() {
    if (!union_) {
        map_.sets.resize(parent_.size());
        for (size_t id = 1; id < parent_.size(); ++id) {
            map_.sets[id] = map_.sets[parent_[id]];
            map_.sets[id].push_back(last_[id]);
        }
    }
    return std::move(map_);
}

LabelMap coverageLabels(int64_t width, int64_t height, const std::vector<std::vector<uint8_t>>& masks,
                        const std::string& operation) {
    LabelFolder folder(width, height, operation == "union");
    for (uint32_t j = 0; j < masks.size(); ++j) {
        std::vector<Span> spans;
        for (int64_t r = 0; r < height; ++r) {
            for (int64_t c = 0; c < width; ++c) {
                if (!masks[j][static_cast<size_t>(r * width + c)]) continue;
                const int64_t start = c;
                while (c + 1 < width && masks[j][static_cast<size_t>(r * width + c + 1)]) ++c;
                spans.push_back({static_cast<int32_t>(r), static_cast<int32_t>(start), static_cast<int32_t>(c)});
            }
        }
        folder.fold(j, spans);
    }
    return folder.take();
}

std::vector<uint32_t> labelsInOrder(const LabelMap& labels) {
    std::vector<uint8_t> present(labels.sets.size(), 0);
    for (const std::vector<LabelRun>& row : labels.rows) {
        for (const LabelRun& run : row) {
            if (run.label < present.size()) present[run.label] = 1;
        }
    }
    std::vector<uint32_t> out;
    for (uint32_t id = 1; id < present.size(); ++id) {
        if (present[id]) out.push_back(id);
    }
    // As numbers with bit j for shape j: the set with the larger highest shape
    // not in the other is the larger.
    std::sort(out.begin(), out.end(), [&](uint32_t a, uint32_t b) {
        const auto& sa = labels.sets[a];
        const auto& sb = labels.sets[b];
        return std::lexicographical_compare(sa.rbegin(), sa.rend(), sb.rbegin(), sb.rend());
    });
    return out;
}

// ------------------------------------------------------------------ tracing

namespace {

// Every boundary edge is one side of one cell: seq = cell × 4 + side, sides in
// the order top, right, bottom, left, which is the order the edges are added.
enum Side : uint32_t { kTop = 0, kRight = 1, kBottom = 2, kLeft = 3 };

// Column ranges c0 … c1, inclusive.
using Ranges = std::vector<std::pair<int32_t, int32_t>>;

// Where, within c0 … c1, the neighbouring row's label differs from `label`.
void differing(const std::vector<LabelRun>* other, int32_t c0, int32_t c1, uint32_t label, Ranges& out) {
    out.clear();
    if (!other) {
        out.push_back({c0, c1});
        return;
    }
    int32_t pos = c0;
    auto it = std::lower_bound(other->begin(), other->end(), c0, [](const LabelRun& run, int32_t col) { return run.c1 < col; });
    for (; it != other->end() && it->c0 <= c1; ++it) {
        if (it->label != label) continue;
        if (it->c0 > pos) out.push_back({pos, it->c0 - 1});
        pos = std::max(pos, it->c1 + 1);
    }
    if (pos <= c1) out.push_back({pos, c1});
}

// Bit `side` of a cell records that its boundary edge has been followed;
// cells are kept in a hash of 64-cell blocks, as only outline cells are
// ever marked. A cell belongs to one label, so labels traced at the same
// time never touch the same block.
class TakenEdges {
public:
    bool taken(uint64_t seq) const {
        const auto it = blocks_.find(seq / 256);
        return it != blocks_.end() && ((it->second[(seq / 64) % 4] >> (seq % 64)) & 1);
    }
    void take(uint64_t seq) { blocks_[seq / 256][(seq / 64) % 4] |= uint64_t{1} << (seq % 64); }

private:
    std::unordered_map<uint64_t, std::array<uint64_t, 4>> blocks_;
};

class Tracer {
public:
    explicit Tracer(const LabelMap& labels) : L_(labels), W_(labels.width), H_(labels.height) {}

    uint32_t label(int64_t c, int64_t r) const { return c < 0 || c >= W_ ? 0 : L_.at(c, r); }

    // The boundary edges of the wanted labels in one row, in the order added:
    // only the cells at the ends of runs and those under or over another label
    // are looked at.
    void rowEdges(int64_t r, const std::vector<int32_t>& slotOf, std::vector<std::pair<uint32_t, uint64_t>>& out) const {
        const std::vector<LabelRun>* above = r > 0 ? &L_.rows[static_cast<size_t>(r - 1)] : nullptr;
        const std::vector<LabelRun>* below = r + 1 < H_ ? &L_.rows[static_cast<size_t>(r + 1)] : nullptr;
        Ranges tops, bottoms;
        for (const LabelRun& run : L_.rows[static_cast<size_t>(r)]) {
            if (run.label >= slotOf.size() || slotOf[run.label] < 0) continue;
            const uint32_t slot = static_cast<uint32_t>(slotOf[run.label]);
            differing(above, run.c0, run.c1, run.label, tops);
            differing(below, run.c0, run.c1, run.label, bottoms);
            // The next column at or after c inside a list of ranges.
            auto nextIn = [](const Ranges& ranges, size_t& k, int64_t c) -> int64_t {
                while (k < ranges.size() && ranges[k].second < c) ++k;
                if (k == ranges.size()) return INT64_MAX;
                return std::max<int64_t>(ranges[k].first, c);
            };
            size_t t = 0, b = 0;
            int64_t c = run.c0;
            while (c <= run.c1) {
                const bool top = nextIn(tops, t, c) == c;
                const bool bottom = nextIn(bottoms, b, c) == c;
                const uint64_t cell = static_cast<uint64_t>(r * W_ + c);
                if (top) out.push_back({slot, cell * 4 + kTop});
                if (c == run.c1 && (c == W_ - 1 || label(c + 1, r) != run.label)) out.push_back({slot, cell * 4 + kRight});
                if (bottom) out.push_back({slot, cell * 4 + kBottom});
                if (c == run.c0 && (c == 0 || label(c - 1, r) != run.label)) out.push_back({slot, cell * 4 + kLeft});
                if (c == run.c1) break;
                // On to the next cell with an edge: the run's last cell at the latest.
                c = std::min({nextIn(tops, t, c + 1), nextIn(bottoms, b, c + 1), static_cast<int64_t>(run.c1)});
            }
        }
    }

    std::pair<int32_t, int32_t> source(uint64_t seq) const {
        const int64_t cell = static_cast<int64_t>(seq / 4), c = cell % W_, r = cell / W_;
        switch (seq % 4) {
            case kTop: return {int32_t(c), int32_t(r)};
            case kRight: return {int32_t(c + 1), int32_t(r)};
            case kBottom: return {int32_t(c + 1), int32_t(r + 1)};
            default: return {int32_t(c), int32_t(r + 1)};
        }
    }
    std::pair<int32_t, int32_t> target(uint64_t seq) const {
        const int64_t cell = static_cast<int64_t>(seq / 4), c = cell % W_, r = cell / W_;
        switch (seq % 4) {
            case kTop: return {int32_t(c + 1), int32_t(r)};
            case kRight: return {int32_t(c + 1), int32_t(r + 1)};
            case kBottom: return {int32_t(c), int32_t(r + 1)};
            default: return {int32_t(c), int32_t(r)};
        }
    }

    // The first-added edge of the label still leaving vertex (x, y): the top of
    // the cell below-right, the right side of the cell below-left, the bottom
    // of the cell above-left, or the left side of the cell above-right. Each
    // side is there when the cell across it (one of the same four cells, or
    // outside the grid, which reads as 0) carries another label.
    std::optional<uint64_t> firstOut(int64_t x, int64_t y, uint32_t l, const TakenEdges& taken) const {
        const uint32_t belowRight = label(x, y), belowLeft = label(x - 1, y);
        const uint32_t aboveLeft = label(x - 1, y - 1), aboveRight = label(x, y - 1);
        std::optional<uint64_t> best;
        auto consider = [&](int64_t c, int64_t r, uint32_t side) {
            const uint64_t seq = static_cast<uint64_t>(r * W_ + c) * 4 + side;
            if (taken.taken(seq)) return;
            if (!best || seq < *best) best = seq;
        };
        if (belowRight == l && aboveRight != l) consider(x, y, kTop);
        if (belowLeft == l && belowRight != l) consider(x - 1, y, kRight);
        if (aboveLeft == l && belowLeft != l) consider(x - 1, y - 1, kBottom);
        if (aboveRight == l && aboveLeft != l) consider(x, y - 1, kLeft);
        return best;
    }

    std::vector<Contour> trace(uint32_t l, const std::vector<uint64_t>& edges) const {
        std::vector<Contour> out;
        TakenEdges taken;
        const int64_t budget = W_ * H_ * 8;
        for (uint64_t first : edges) {
            if (taken.taken(first)) continue;
            const auto S = source(first);
            Contour contour{S};
            auto current = S;
            for (int64_t step = 0; step < budget; ++step) {
                const std::optional<uint64_t> e = firstOut(current.first, current.second, l, taken);
                if (!e) break;
                taken.take(*e);
                const auto N = target(*e);
                if (N == S) break;
                contour.push_back(N);
                current = N;
            }
            if (contour.size() >= 4) out.push_back(std::move(contour));
        }
        return out;
    }

private:
    const LabelMap& L_;
    int64_t W_, H_;
};

}  // namespace

std::vector<std::vector<Contour>> traceLabelsContours(const LabelMap& labels, const std::vector<uint32_t>& wanted) {
    std::vector<std::vector<Contour>> result(wanted.size());
    const int64_t W = labels.width, H = labels.height;
    if (W <= 0 || H <= 0 || wanted.empty() || static_cast<int64_t>(labels.rows.size()) != H) return result;
    const Tracer tracer(labels);
    std::vector<int32_t> slotOf(labels.sets.size(), -1);
    for (size_t k = 0; k < wanted.size(); ++k) {
        if (wanted[k] < slotOf.size() && slotOf[wanted[k]] < 0) slotOf[wanted[k]] = static_cast<int32_t>(k);
    }
    // One pass over the rows collects every wanted label's edges, band by band
    // in parallel; the bands are joined in row order.
    const size_t bands = static_cast<size_t>((H + kBandRows - 1) / kBandRows);
    std::vector<std::vector<std::pair<uint32_t, uint64_t>>> bandEdges(bands);
    base::concurrentFor(bands, [&](size_t b) {
        const int64_t r0 = static_cast<int64_t>(b) * kBandRows, r1 = std::min(H, r0 + kBandRows);
        for (int64_t r = r0; r < r1; ++r) tracer.rowEdges(r, slotOf, bandEdges[b]);
    });
    std::vector<std::vector<uint64_t>> edgesOf(wanted.size());
    for (const auto& band : bandEdges) {
        for (const auto& [slot, seq] : band) edgesOf[slot].push_back(seq);
    }
    bandEdges.clear();
    // Labels own disjoint cells, so each is traced on its own.
    base::concurrentFor(wanted.size(), [&](size_t k) {
        if (wanted[k] < slotOf.size() && slotOf[wanted[k]] == static_cast<int32_t>(k)) {
            result[k] = tracer.trace(wanted[k], edgesOf[k]);
        }
    });
    // A label asked for twice gets the contours traced for its first slot.
    for (size_t k = 0; k < wanted.size(); ++k) {
        if (wanted[k] < slotOf.size() && slotOf[wanted[k]] >= 0 && slotOf[wanted[k]] != static_cast<int32_t>(k)) {
            result[k] = result[static_cast<size_t>(slotOf[wanted[k]])];
        }
    }
    return result;
}

std::vector<Contour> traceLabelContours(const LabelMap& labels, uint32_t label) {
    return traceLabelsContours(labels, {label})[0];
}

std::vector<CGPoint> contourToDesignPolygon(const Contour& contour, double ox, double oy, double scale,
                                            double tolerance) {
    std::vector<CGPoint> pts;
    pts.reserve(contour.size());
    for (const auto& [c, r] : contour) {
        const CGPoint p(c / scale + ox, r / scale + oy);
        if (pts.empty()) {
            pts.push_back(p);
            continue;
        }
        // Grid neighbours are mostly far apart; the exact distance decides
        // only near the threshold.
        const double dx = p.x - pts.back().x, dy = p.y - pts.back().y, d2 = dx * dx + dy * dy;
        if (d2 > 0.0026 || (d2 > 0.0024 && PolygonMath::distance(pts.back(), p) > 0.05)) pts.push_back(p);
    }
    if (pts.size() > 2 && PolygonMath::distance(pts.front(), pts.back()) < 0.05) pts.pop_back();
    if (pts.empty()) return pts;
    std::vector<CGPoint> closed = pts;
    closed.push_back(pts.front());
    std::vector<CGPoint> simple = BezierFit::simplifyPolyline(closed, tolerance);
    if (!simple.empty()) simple.pop_back();
    if (simple.size() >= 3) return simple;
    return pts;
}

// ------------------------------------------------------------------ engine

std::vector<Annotation> combineByRaster(const std::string& operation, const std::vector<Annotation>& shapes) {
    const std::optional<RasterGrid> grid = rasterGrid(shapes);
    if (!grid) return {};
    const bool isUnion = operation == "union";
    const int64_t W = grid->width, H = grid->height;

    // Shapes are scan-filled in parallel in batches and folded in input order,
    // so only a batch of span lists is alive at a time, never a mask per shape.
    constexpr size_t kBatch = 64;
    std::vector<std::vector<Span>> spans;
    auto eachBatch = [&](const std::function<void(uint32_t, const std::vector<Span>&)>& fold) {
        for (size_t first = 0; first < shapes.size(); first += kBatch) {
            const size_t count = std::min(kBatch, shapes.size() - first);
            spans.assign(count, {});
            base::concurrentFor(count, [&](size_t k) {
                spans[k] = ringSpans(shapeRings(shapes[first + k], grid->originX, grid->originY, grid->scale), W, H);
            });
            for (size_t k = 0; k < count; ++k) fold(static_cast<uint32_t>(first + k), spans[k]);
        }
    };
    LabelFolder folder(W, H, isUnion);
    eachBatch([&](uint32_t shape, const std::vector<Span>& list) { folder.fold(shape, list); });
    const LabelMap labels = folder.take();
    const std::vector<std::vector<Contour>> contours =
        traceLabelsContours(labels, isUnion ? std::vector<uint32_t>{1} : labelsInOrder(labels));
    const ShapeConversion::Style style = ShapeConversion::pickStyle(shapes);

    // Every contour of every label is turned into an outline in one parallel
    // loop; the outlines keep the order of labels and contours.
    std::vector<const Contour*> all;
    for (const std::vector<Contour>& ofLabel : contours) {
        for (const Contour& c : ofLabel) all.push_back(&c);
    }
    // Outlines are large records: only the ones kept are made, and each is
    // moved once into the result.
    std::vector<std::unique_ptr<Annotation>> made(all.size());
    base::concurrentFor(all.size(), [&](size_t k) {
        std::vector<CGPoint> pts = contourToDesignPolygon(*all[k], grid->originX, grid->originY, grid->scale, 0.18);
        if (pts.size() < 3) return;
        const double area = PolygonMath::signedArea(pts);
        if (std::abs(area) < 4) return;
        if (area < 0) std::reverse(pts.begin(), pts.end());
        made[k] = std::make_unique<Annotation>(ShapeConversion::bezierAnnotation(pts, style));
    });
    std::vector<Annotation> result;
    result.reserve(static_cast<size_t>(std::count_if(made.begin(), made.end(), [](const auto& a) { return a != nullptr; })));
    for (std::unique_ptr<Annotation>& a : made) {
        if (a) result.push_back(std::move(*a));
    }
    return result;
}

FilledShapesImage filledShapesImage(const std::vector<Annotation>& shapes, double minX, double minY, double width,
                                    double height, double scale, int64_t maxPixels) {
    FilledShapesImage image;
    auto pixels = [&](double s) {
        return std::max(1.0, std::ceil(width * s)) * std::max(1.0, std::ceil(height * s));
    };
    if (!(std::isfinite(width * scale) && std::isfinite(height * scale) && scale > 0)) {
        // Nothing sensible to draw: one white pixel.
        image.width = image.height = 1;
        image.rgba.assign(4, 255);
        return image;
    }
    // A large page at the requested scale would take gigabytes; the caller
    // reads positions as fractions of the image, so a smaller scale serves.
    image.scale = largestScaleWithin(scale, static_cast<double>(std::max<int64_t>(maxPixels, 1)), pixels);
    image.width = static_cast<int64_t>(std::max(1.0, std::ceil(width * image.scale)));
    image.height = static_cast<int64_t>(std::max(1.0, std::ceil(height * image.scale)));
    image.rgba.assign(static_cast<size_t>(image.width * image.height * 4), 255);

    std::vector<const Annotation*> filled;
    for (const Annotation& a : shapes) {
        if (a.fillColor && *a.fillColor != "transparent") filled.push_back(&a);
    }
    std::vector<std::vector<Span>> spans(filled.size());
    base::concurrentFor(filled.size(), [&](size_t k) {
        spans[k] = ringSpans(shapeRings(*filled[k], minX, minY, image.scale), image.width, image.height);
    });
    for (const std::vector<Span>& list : spans) {
        for (const Span& s : list) {
            uint8_t* px = image.rgba.data() + (s.row * image.width + s.c0) * 4;
            for (int32_t c = s.c0; c <= s.c1; ++c, px += 4) px[0] = px[1] = px[2] = 0;
        }
    }
    return image;
}

}  // namespace VectorBoolean
