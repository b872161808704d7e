/*
 * Hands rings to the clipper through a C-style interface: they are flattened into plain arrays,
 * combined by the engine, and copied back into vectors. The engine's functions are looked up on
 * the first call and kept for the rest of the run. The result arrays belong to the engine and go
 * back to it once copied.
 */
#include "VeziDova/geometry/ClipperLink.h"

#include <cstdio>
#include <filesystem>
#include <new>

#include "VeziDova/geometry/clipper/ClipperEngine.h"

#ifndef ORV_CLIPPER_LINKED_IN
#include <dlfcn.h>

#include "base/SystemFacts.h"
#endif

namespace ClipperLink {

namespace {

// Either both pointers are set or neither is, so combine() tests just one.
struct Engine {
    OrvClipperCombineFn combine = nullptr;
    OrvClipperFreeRingsFn freeRings = nullptr;
};

// The clipper's entry points, loaded once; none when its library is missing.
const Engine& engine() {
    // Initialised once even when threads race here. A failed load is kept as well, so later calls
    // neither retry nor print again.
    static const Engine loaded = [] {
        Engine e;
#ifdef ORV_CLIPPER_LINKED_IN
        e.combine = &orvClipperCombine;
        e.freeRings = &orvClipperFreeRings;
#else
        const std::filesystem::path library =
            base::folderHoldingCode(reinterpret_cast<const void*>(&engine)) / "liborv_clipper.so";
        // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a call. The
        // handle stays open because the pointers lead into the library.
        void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle) {
            e.combine = reinterpret_cast<OrvClipperCombineFn>(dlsym(handle, "orvClipperCombine"));
            e.freeRings = reinterpret_cast<OrvClipperFreeRingsFn>(dlsym(handle, "orvClipperFreeRings"));
        }
        if (!e.combine || !e.freeRings) {
            e = {};
            std::printf("Geometry: the polygon clipper %s could not be loaded\n", library.c_str());
        }
#endif
        return e;
    }();
    return loaded;
}

// A triangle and a square give 14 numbers in xy and {3, 4} in counts; an empty ring keeps its
// place as a 0.
struct FlatRings {
    std::vector<int64_t> xy;
    std::vector<uint32_t> counts;
};

FlatRings flatten(const std::vector<IntRing>& rings) {
    FlatRings flat;
    size_t points = 0;
    for (const IntRing& ring : rings) points += ring.size();
    flat.xy.reserve(points * 2);
    flat.counts.reserve(rings.size());
    for (const IntRing& ring : rings) {
        for (const IntPoint& p : ring) {
            flat.xy.push_back(p.x);
            flat.xy.push_back(p.y);
        }
        flat.counts.push_back(static_cast<uint32_t>(ring.size()));
    }
    return flat;
}

}  // namespace

std::optional<std::vector<IntRing>> combine(Operation operation, FillRule rule, const std::vector<IntRing>& subject,
                                            const std::vector<IntRing>& clip) {
    const Engine& e = engine();
    if (!e.combine) return std::nullopt;
    // The interface counts in 32 bits, so larger sizes are refused before flatten() narrows them.
    for (const std::vector<IntRing>* rings : {&subject, &clip}) {
        if (rings->size() > UINT32_MAX) return std::nullopt;
        for (const IntRing& ring : *rings)
            if (ring.size() > UINT32_MAX) return std::nullopt;
    }
    const FlatRings s = flatten(subject), c = flatten(clip);
    OrvClipperRings out{};
    const int32_t answer = e.combine(operation == Operation::unite ? kOrvClipperUnion : kOrvClipperIntersection,
                                     rule == FillRule::nonZero ? kOrvClipperNonZero : kOrvClipperEvenOdd, s.xy.data(),
                                     s.counts.data(), static_cast<uint32_t>(s.counts.size()), c.xy.data(),
                                     c.counts.data(), static_cast<uint32_t>(c.counts.size()), &out);
    if (answer == kOrvClipperOutOfMemory) throw std::bad_alloc();
    if (answer != kOrvClipperDone) return std::nullopt;
    std::vector<IntRing> rings;
    // The copy allocates and may throw; the engine's arrays must be released on that path too.
    try {
        rings.reserve(out.rings);
        // Runs on across rings, as xy has no gaps: after a first ring of 3 points the second
        // starts at 6.
        size_t at = 0;
        for (uint32_t r = 0; r < out.rings; ++r) {
            IntRing ring;
            ring.reserve(out.counts[r]);
            for (uint32_t i = 0; i < out.counts[r]; ++i, at += 2) ring.push_back({out.xy[at], out.xy[at + 1]});
            rings.push_back(std::move(ring));
        }
    } catch (...) {
        e.freeRings(&out);
        throw;
    }
    e.freeRings(&out);
    return rings;
}

}  // namespace ClipperLink
