#include "VeziDova/geometry/SegmentPairSearch.h"

#include "VeziDova/geometry/PolygonMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

bool SegmentPairSearch::suitable(const std::vector<Segment>& first, const std::vector<Segment>& second) {
    for (const std::vector<Segment>* list : {&first, &second}) {
        for (const Segment& s : *list) {
            for (CGPoint p : {s.p0, s.p1}) {
                // Also false for NaN.
                if (!(std::abs(p.x) <= 1e100 && std::abs(p.y) <= 1e100)) return false;
            }
        }
    }
    return true;
}

SegmentPairSearch::SegmentPairSearch(const std::vector<Segment>& first, const std::vector<Segment>& second)
    : first_(first), secondCount_(second.size()) {
    PolygonMath::Extent e;
    for (const std::vector<Segment>* list : {&first, &second}) {
        for (const Segment& s : *list) {
            e.add(s.p0);
            e.add(s.p1);
        }
    }
    const double maxAbs = e.maxAbs;
    centre_ = {(e.minX + e.maxX) / 2, (e.minY + e.maxY) / 2};
    diag_ = std::hypot(e.width(), e.height());
    // Rounding moves a computed crossing by a few ulps of the distances
    // involved, amplified by at most 1 / sin(kAngle) away from parallel.
    const double scale = diag_ + maxAbs + 1;
    margin_ = 1e-9 * scale;
    lineBand_ = 1e-6 + 1e-10 * scale;
    buckets_ = static_cast<size_t>(std::ceil(std::numbers::pi / kAngle));

    std::vector<BoxTree::Box> boxes(second.size());
    bucketOf_.assign(buckets_, {});
    for (size_t j = 0; j < second.size(); ++j) {
        boxes[j] = grownBox(second[j]);
        if (isShort(second[j])) {
            shortSecond_.push_back(static_cast<uint32_t>(j));
            continue;
        }
        const size_t k = bucket(second[j]);
        bucketOf_[k].push_back({key(k, second[j].p0), static_cast<uint32_t>(j)});
    }
    for (auto& list : bucketOf_) std::sort(list.begin(), list.end());
    tree_ = BoxTree(std::move(boxes));
}

void SegmentPairSearch::candidates(size_t i, std::vector<uint32_t>& out) const {
    const Segment& s = first_[i];
    if (isShort(s)) {
        out.resize(secondCount_);
        for (size_t j = 0; j < secondCount_; ++j) out[j] = static_cast<uint32_t>(j);
        return;
    }
    tree_.overlapping(grownBox(s), out);
    out.insert(out.end(), shortSecond_.begin(), shortSecond_.end());
    // The offset of a start point along a neighbouring bucket's normal differs
    // from its distance to this segment's line by at most the angle between
    // the two directions (under 2.5 kAngle) times the distance of the points.
    const size_t k = bucket(s);
    const double window = lineBand_ + 2.5 * kAngle * diag_;
    for (size_t dk : {buckets_ - 1, size_t{0}, size_t{1}}) {
        const size_t kk = (k + dk) % buckets_;
        const auto& list = bucketOf_[kk];
        const double at = key(kk, s.p0);
        auto it = std::lower_bound(list.begin(), list.end(), std::pair<double, uint32_t>{at - window, 0});
        for (; it != list.end() && it->first <= at + window; ++it) out.push_back(it->second);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

bool SegmentPairSearch::isShort(const Segment& s) const { return std::hypot(s.p1.x - s.p0.x, s.p1.y - s.p0.y) < kShort; }

BoxTree::Box SegmentPairSearch::grownBox(const Segment& s) const {
    const CGPoint p = s.p0, q = s.p1;
    const double m = 1e-5 * (std::abs(q.x - p.x) + std::abs(q.y - p.y)) + margin_;
    return {std::min(p.x, q.x) - m, std::min(p.y, q.y) - m, std::max(p.x, q.x) + m, std::max(p.y, q.y) + m};
}

// Direction modulo a half turn, in buckets kAngle wide.
size_t SegmentPairSearch::bucket(const Segment& s) const {
    double t = std::atan2(s.p1.y - s.p0.y, s.p1.x - s.p0.x);
    if (t < 0) t += std::numbers::pi;
    if (t >= std::numbers::pi) t -= std::numbers::pi;
    return std::min(static_cast<size_t>(t / kAngle), buckets_ - 1);
}

// Offset of a point along the normal of the bucket's middle direction.
double SegmentPairSearch::key(size_t k, CGPoint p) const {
    const double t = (static_cast<double>(k) + 0.5) * kAngle;
    return -std::sin(t) * (p.x - centre_.x) + std::cos(t) * (p.y - centre_.y);
}
