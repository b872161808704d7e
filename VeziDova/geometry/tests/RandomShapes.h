/*
 * Draws one random closed shape per call and returns it as an Annotation built by ShapeFixtures.
 * The caller owns the generator, and a call advances it by a number of draws that depends on the
 * kind and the corner count, so a seed repeats a run only while the calls and the draws inside
 * them keep their order.
 */
#pragma once
// Random vector shapes for the differential tests and benchmarks of the
// booleans: ellipses, turned rectangles, star polygons and smooth closed
// Bézier blobs, sized between the given bounds, reproducible from the seed.

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "VeziDova/geometry/tests/ShapeFixtures.h"
#include "geometry2d/CoreGraphics.h"

namespace RandomShapes {

enum class Kind { ellipse, rect, polygon, blob };

inline Annotation make(std::mt19937_64& rng, Kind kind, CGPoint centre, double minSize, double maxSize) {
    std::uniform_real_distribution<double> u(0, 1);
    const double w = minSize + u(rng) * (maxSize - minSize), h = minSize + u(rng) * (maxSize - minSize);
    switch (kind) {
        case Kind::ellipse: return ShapeFixtures::ellipse(centre.x - w / 2, centre.y - h / 2, w, h, u(rng) * 180);
        case Kind::rect: return ShapeFixtures::rect(centre.x - w / 2, centre.y - h / 2, w, h, u(rng) * 180);
        case Kind::polygon: {
            // Gives 5 to 24 corners, as u stays below 1. Equal angle steps with radii of 0.35 to 1
            // times the half size keep the outline from crossing itself.
            const int n = 5 + static_cast<int>(u(rng) * 20);
            std::vector<std::vector<double>> pts;
            for (int i = 0; i < n; ++i) {
                const double t = 2 * std::numbers::pi * i / n, r = 0.35 + 0.65 * u(rng);
                pts.push_back({centre.x + r * w / 2 * std::cos(t), centre.y + r * h / 2 * std::sin(t)});
            }
            return ShapeFixtures::polygon(pts);
        }
        case Kind::blob:
        default: {
            // Star-shaped knots joined by cubics along the Catmull–Rom tangents.
            const int n = 5 + static_cast<int>(u(rng) * 6);
            std::vector<CGPoint> k;
            for (int i = 0; i < n; ++i) {
                const double t = 2 * std::numbers::pi * i / n, r = 0.6 + 0.4 * u(rng);
                k.emplace_back(centre.x + r * w / 2 * std::cos(t), centre.y + r * h / 2 * std::sin(t));
            }
            std::vector<BezierCmd2> cmds{ShapeFixtures::move(k[0].x, k[0].y)};
            for (int i = 0; i < n; ++i) {
                // The indices wrap round; n is added before subtracting so that i = 0 gives n - 1.
                // The last cubic ends on k[0], where the path began.
                const CGPoint p0 = k[i], p1 = k[(i + 1) % n], prev = k[(i + n - 1) % n], next = k[(i + 2) % n];
                // The tangent at a knot is half the chord between its neighbours, and a Bézier
                // handle is a third of the tangent, hence the 6.
                cmds.push_back(ShapeFixtures::cubic(p0.x + (p1.x - prev.x) / 6, p0.y + (p1.y - prev.y) / 6,
                                                    p1.x - (next.x - p0.x) / 6, p1.y - (next.y - p0.y) / 6, p1.x, p1.y));
            }
            return ShapeFixtures::bezier(cmds);
        }
    }
}

}  // namespace RandomShapes
