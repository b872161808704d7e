#pragma once
// Candidate pairs for the line-against-line tests of the polygon geometry:
// two segments meet where their parameters, each divided by the cross
// product of their directions, fall in [0, 1] give or take a small window.
// Testing every pair is quadratic; this search lists, for each segment of a
// first list, the segments of a second list that such a test could find
// meeting or lying on one line with it, so that the test run over the listed
// pairs in order answers exactly as the plain loop over all pairs does:
// - pairs whose crossing lies near both segments meet in a box tree whose
//   boxes are grown by more than rounding can move a computed crossing, as
//   long as the two are not nearly parallel;
// - nearly parallel segments (within kAngle) are listed when the second one
//   starts near the first one's line, wherever along it: the tests call such
//   pairs "on one line" even far apart, and their crossing parameters are
//   ill-conditioned;
// - segments shorter than kShort make those bounds meaningless and are listed
//   against everything.
// The bounds assume parameter windows of at most 1e-6 and finite coordinates
// of magnitude up to 1e100; callers fall back to the plain loop beyond that.

#include <cstdint>
#include <utility>
#include <vector>

#include "VeziDova/geometry/BoxTree.h"
#include "geometry2d/CoreGraphics.h"

class SegmentPairSearch {
public:
    struct Segment {
        CGPoint p0;
        CGPoint p1;
    };

    SegmentPairSearch(const std::vector<Segment>& first, const std::vector<Segment>& second);

    // Replaces `out` with the indices into `second` to test against
    // first[i], ascending and unique.
    void candidates(size_t i, std::vector<uint32_t>& out) const;

    // Whether every coordinate is finite and within the magnitude the bounds
    // above hold for.
    static bool suitable(const std::vector<Segment>& first, const std::vector<Segment>& second);

private:
    static constexpr double kShort = 1e-3;
    static constexpr double kAngle = 1.2e-3;

    bool isShort(const Segment& s) const;
    BoxTree::Box grownBox(const Segment& s) const;
    size_t bucket(const Segment& s) const;
    double key(size_t bucket, CGPoint p) const;

    const std::vector<Segment>& first_;
    size_t secondCount_ = 0;
    CGPoint centre_;
    double diag_ = 0;
    double margin_ = 0;
    double lineBand_ = 0;
    size_t buckets_ = 0;
    BoxTree tree_;
    std::vector<uint32_t> shortSecond_;
    std::vector<std::vector<std::pair<double, uint32_t>>> bucketOf_;
};
