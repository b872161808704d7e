#pragma once
// Clipper as the reference for the areas the booleans produce: outlines to
// integer paths at a fixed scale, unions under a fill rule, and their area.

#include <clipper.hpp>

#include <cmath>
#include <vector>

#include "tools/ShapeOutlines.h"

namespace ClipperReference {

inline constexpr double kScale = 1 << 16;

inline ClipperLib::Paths paths(const std::vector<ShapeOutlines::Ring>& rings) {
    ClipperLib::Paths out;
    for (const auto& r : rings) {
        ClipperLib::Path p;
        for (CGPoint q : r) p.emplace_back(std::llround(q.x * kScale), std::llround(q.y * kScale));
        out.push_back(std::move(p));
    }
    return out;
}

inline ClipperLib::Paths unite(const ClipperLib::Paths& subject, ClipperLib::PolyFillType fill) {
    ClipperLib::Clipper c;
    c.AddPaths(subject, ClipperLib::ptSubject, true);
    ClipperLib::Paths out;
    c.Execute(ClipperLib::ctUnion, out, fill, fill);
    return out;
}

inline double area(const ClipperLib::Paths& paths) {
    double a = 0;
    for (const auto& p : paths) a += ClipperLib::Area(p);
    return std::abs(a) / (kScale * kScale);
}

// The area inside the union of the shapes (nonzero), each flattened.
inline double unionArea(const std::vector<Annotation>& shapes) {
    ClipperLib::Paths all;
    for (const Annotation& a : shapes) {
        for (auto& p : paths(ShapeOutlines::outline(a))) {
            // Orientation does not matter to a union of separate shapes.
            if (!ClipperLib::Orientation(p)) ClipperLib::ReversePath(p);
            all.push_back(std::move(p));
        }
    }
    return area(unite(all, ClipperLib::pftNonZero));
}

// The area the outlines enclose under the even-odd rule.
inline double evenOddArea(const std::vector<Annotation>& outlines) {
    ClipperLib::Paths all;
    for (const Annotation& a : outlines) {
        for (auto& p : paths(ShapeOutlines::outline(a))) all.push_back(std::move(p));
    }
    return area(unite(all, ClipperLib::pftEvenOdd));
}

}  // namespace ClipperReference
