#pragma once
// The polygon clipper's entry points. They live in a library of their own,
// which the geometry loads the first time one of its passes falls back to
// the clipper: the clipper is built against the shared C++ runtime, which a
// program that carries its own would otherwise map and bind at every
// start-up, though few runs ever reach the clipper. A static build links
// them in.
//
// Flat C functions on integer points: nothing is thrown across them, and the
// rings they hand out are freed with orvClipperFreeRings.

#include <cstdint>

extern "C" {

// Closed rings: the points of all rings one after another as x, y pairs, and
// the number of points of each ring.
struct OrvClipperRings {
    int64_t* xy;
    uint32_t* counts;
    uint32_t rings;
};

enum : int32_t { kOrvClipperIntersection = 0, kOrvClipperUnion = 1 };
enum : int32_t { kOrvClipperEvenOdd = 0, kOrvClipperNonZero = 1 };
// What orvClipperCombine answers.
enum : int32_t { kOrvClipperRefused = 0, kOrvClipperDone = 1, kOrvClipperOutOfMemory = 2 };

// Combines the subject rings with the clip rings (none: the union of the
// subject rings alone) by `operation`, both filled by `fillRule`.
// kOrvClipperDone with the resulting rings in `out` (none: no rings);
// kOrvClipperRefused when the clipper refuses a coordinate.
int32_t orvClipperCombine(int32_t operation, int32_t fillRule, const int64_t* subjectXY, const uint32_t* subjectCounts,
                          uint32_t subjectRings, const int64_t* clipXY, const uint32_t* clipCounts, uint32_t clipRings,
                          OrvClipperRings* out) noexcept;
using OrvClipperCombineFn = decltype(&orvClipperCombine);

void orvClipperFreeRings(OrvClipperRings* rings) noexcept;
using OrvClipperFreeRingsFn = decltype(&orvClipperFreeRings);

}  // extern "C"
