/*
 * Runs one Clipper union or intersection on flat integer arrays and returns the rings in malloc'd
 * arrays of the same layout. orvClipperCombine reads both inputs into Clipper paths, executes, and
 * has writeRings copy the solution out. Exceptions end there as status codes. `out` holds rings
 * only with kOrvClipperDone and is empty otherwise.
 */
#include "VeziDova/geometry/clipper/ClipperEngine.h"

#include <clipper.hpp>

#include <cstdlib>
#include <new>

namespace {

// The counts cut up the shared point array: with counts 3 and 4, the second ring starts at index
// 6. With zero rings neither pointer is read.
ClipperLib::Paths readRings(const int64_t* xy, const uint32_t* counts, uint32_t rings) {
    ClipperLib::Paths paths(rings);
    size_t at = 0;
    for (uint32_t r = 0; r < rings; ++r) {
        ClipperLib::Path& path = paths[r];
        path.reserve(counts[r]);
        for (uint32_t i = 0; i < counts[r]; ++i, at += 2) path.emplace_back(xy[at], xy[at + 1]);
    }
    return paths;
}

// The rings in memory the caller frees through orvClipperFreeRings; false
// when memory runs out.
bool writeRings(const ClipperLib::Paths& paths, OrvClipperRings* out) {
    size_t points = 0;
    for (const ClipperLib::Path& path : paths) points += path.size();
    *out = {};
    if (paths.empty()) return true;
    // The extra byte keeps the size above zero when all paths are empty; malloc(0) may return
    // null, which would pass for a lack of memory.
    out->xy = static_cast<int64_t*>(std::malloc(points * 2 * sizeof(int64_t) + 1));
    out->counts = static_cast<uint32_t*>(std::malloc(paths.size() * sizeof(uint32_t)));
    if (!out->xy || !out->counts) {
        orvClipperFreeRings(out);
        return false;
    }
    size_t at = 0;
    for (const ClipperLib::Path& path : paths) {
        for (const ClipperLib::IntPoint& q : path) {
            out->xy[at++] = q.X;
            out->xy[at++] = q.Y;
        }
        out->counts[out->rings++] = static_cast<uint32_t>(path.size());
    }
    return true;
}

}  // namespace

extern "C" {

int32_t orvClipperCombine(int32_t operation, int32_t fillRule, const int64_t* subjectXY, const uint32_t* subjectCounts,
                          uint32_t subjectRings, const int64_t* clipXY, const uint32_t* clipCounts, uint32_t clipRings,
                          OrvClipperRings* out) noexcept {
    *out = {};
    try {
        ClipperLib::Paths solution;
        {
            // The block destroys the clipper, and frees its working memory, before the result is
            // copied.
            ClipperLib::Clipper clipper;
            for (const ClipperLib::Path& path : readRings(subjectXY, subjectCounts, subjectRings))
                clipper.AddPath(path, ClipperLib::ptSubject, true);
            for (const ClipperLib::Path& path : readRings(clipXY, clipCounts, clipRings))
                clipper.AddPath(path, ClipperLib::ptClip, true);
            // Any value other than kOrvClipperNonZero means even-odd; likewise, any operation but
            // union intersects.
            const ClipperLib::PolyFillType rule =
                fillRule == kOrvClipperNonZero ? ClipperLib::pftNonZero : ClipperLib::pftEvenOdd;
            clipper.Execute(operation == kOrvClipperUnion ? ClipperLib::ctUnion : ClipperLib::ctIntersection, solution,
                            rule, rule);
        }
        return writeRings(solution, out) ? kOrvClipperDone : kOrvClipperOutOfMemory;
    } catch (const ClipperLib::clipperException&) {
        return kOrvClipperRefused;
    } catch (const std::bad_alloc&) {
        return kOrvClipperOutOfMemory;
    } catch (...) {
        return kOrvClipperRefused;
    }
}

// Accepts empty rings, since free ignores null, and the reset makes a second call harmless.
void orvClipperFreeRings(OrvClipperRings* rings) noexcept {
    std::free(rings->xy);
    std::free(rings->counts);
    *rings = {};
}

}  // extern "C"
