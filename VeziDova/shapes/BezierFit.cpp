#include "VeziDova/shapes/BezierFit.h"

#include <algorithm>
#include <cmath>

namespace BezierFit {

namespace {

constexpr int kMaxPasses = 8;

CGPoint operator+(CGPoint a, CGVector v) { return {a.x + v.dx, a.y + v.dy}; }
CGVector operator-(CGPoint a, CGPoint b) { return {a.x - b.x, a.y - b.y}; }
CGVector operator*(double s, CGVector v) { return {s * v.dx, s * v.dy}; }
CGVector operator+(CGVector a, CGVector b) { return {a.dx + b.dx, a.dy + b.dy}; }
CGVector operator-(CGVector v) { return {-v.dx, -v.dy}; }
double dot(CGVector a, CGVector b) { return a.dx * b.dx + a.dy * b.dy; }
double length(CGVector v) { return std::hypot(v.dx, v.dy); }

// The unit vector along v, or the zero vector when v is (nearly) zero.
CGVector unitOrZero(CGVector v) {
    const double len = length(v);
    return len > 1e-9 ? CGVector{v.dx / len, v.dy / len} : CGVector{};
}

CGPoint evaluate(const Cubic& q, double u) {
    const double mu = 1 - u;
    const double b0 = mu * mu * mu, b1 = 3 * u * mu * mu, b2 = 3 * u * u * mu, b3 = u * u * u;
    return {b0 * q.p0.x + b1 * q.c1.x + b2 * q.c2.x + b3 * q.p3.x, b0 * q.p0.y + b1 * q.c1.y + b2 * q.c2.y + b3 * q.p3.y};
}

double squaredDistance(CGPoint a, CGPoint b) {
    const CGVector d = a - b;
    return dot(d, d);
}

// The least-squares control points for the current parameters.
Cubic controlPoints(const std::vector<CGPoint>& points, size_t first, size_t last, CGVector t1, CGVector t2,
                    const std::vector<double>& par) {
    const CGPoint pf = points[first], pl = points[last];
    const double chord = length(pl - pf);
    double c11 = 0, c12 = 0, c22 = 0, x1 = 0, x2 = 0;
    for (size_t i = 0; i + first <= last; ++i) {
        const double u = par[i], mu = 1 - u;
        const double b0 = mu * mu * mu, b1 = 3 * u * mu * mu, b2 = 3 * u * u * mu, b3 = u * u * u;
        const CGVector a1 = b1 * t1, a2 = b2 * t2;
        c11 += dot(a1, a1);
        c12 += dot(a1, a2);
        c22 += dot(a2, a2);
        const CGPoint p = points[first + i];
        const CGVector r{p.x - (pf.x * (b0 + b1) + pl.x * (b2 + b3)), p.y - (pf.y * (b0 + b1) + pl.y * (b2 + b3))};
        x1 += dot(a1, r);
        x2 += dot(a2, r);
    }
    const double det = c11 * c22 - c12 * c12;
    double alphaL = 0, alphaR = 0;
    if (std::fabs(det) > 1e-9) {
        alphaL = (x1 * c22 - x2 * c12) / det;
        alphaR = (c11 * x2 - c12 * x1) / det;
    }
    if (alphaL < 1e-6 * chord || alphaR < 1e-6 * chord) alphaL = alphaR = chord / 3;
    return {pf, pf + alphaL * t1, pl + alphaR * t2, pl};
}

// One Newton step of u towards the point of the curve nearest to p.
double newtonStep(const Cubic& q, CGPoint p, double u) {
    const double mu = 1 - u;
    const CGVector d1 = q.c1 - q.p0, d2 = q.c2 - q.c1, d3 = q.p3 - q.c2;
    const CGVector firstDerivative = (3 * mu * mu) * d1 + (6 * u * mu) * d2 + (3 * u * u) * d3;
    const CGVector secondDerivative = (6 * mu) * (d2 + -d1) + (6 * u) * (d3 + -d2);
    const CGVector diff = evaluate(q, u) - p;
    const double num = dot(diff, firstDerivative);
    const double den = dot(firstDerivative, firstDerivative) + dot(diff, secondDerivative);
    if (std::fabs(den) < 1e-9) return u;
    const double next = u - num / den;
    // Only an overflow could make it NaN; such a step is not taken.
    if (std::isnan(next)) return u;
    return std::max(std::min(next, 1.0), 0.0);
}

struct Range {
    size_t first;
    size_t last;
    CGVector t1;
    CGVector t2;
};

// Chord-length parameters of points[first … last] from the lengths of the
// run's edges, edgeLength[k] being |points[k + 1] − points[k]|.
std::vector<double> parametersFromEdges(const std::vector<double>& edgeLength, size_t first, size_t last) {
    const size_t n = last - first + 1;
    std::vector<double> par(n, 0.0);
    for (size_t k = 1; k < n; ++k) par[k] = par[k - 1] + edgeLength[first + k - 1];
    const double total = par[n - 1];
    if (total <= 1e-9) {
        for (size_t k = 0; k < n; ++k) par[k] = static_cast<double>(k) / static_cast<double>(std::max<size_t>(n - 1, 1));
    } else {
        for (double& d : par) d /= total;
    }
    return par;
}

std::vector<double> edgeLengths(const std::vector<CGPoint>& points, size_t first, size_t last) {
    std::vector<double> lengths(last, 0.0);
    for (size_t k = first; k < last; ++k) lengths[k] = length(points[k + 1] - points[k]);
    return lengths;
}

}  // namespace

std::vector<double> chordLengthParameters(const std::vector<CGPoint>& points, size_t first, size_t last) {
    return parametersFromEdges(edgeLengths(points, first, last), first, last);
}

void fitCubics(const std::vector<CGPoint>& points, size_t first, size_t last, CGVector t1, CGVector t2,
               double bound, std::vector<Cubic>& out) {
    // Ranges still to fit, the next one to fit on top. A split pushes its right
    // half, then its left half, so segments come out in path order.
    // Every range's parameters come from the same edges, measured once.
    const std::vector<double> edges = edgeLengths(points, first, last);
    std::vector<Range> pending{{first, last, t1, t2}};
    while (!pending.empty()) {
        const Range range = pending.back();
        pending.pop_back();
        const CGPoint pf = points[range.first], pl = points[range.last];
        const size_t n = range.last - range.first + 1;
        if (n == 2) {
            const double d = length(pl - pf) / 3;
            out.push_back({pf, pf + d * range.t1, pl + d * range.t2, pl});
            continue;
        }

        std::vector<double> par = parametersFromEdges(edges, range.first, range.last);
        Cubic curve;
        bool accepted = false;
        for (int pass = 1; pass <= kMaxPasses; ++pass) {
            curve = controlPoints(points, range.first, range.last, range.t1, range.t2, par);
            double maxErr = 0;
            for (size_t k = range.first + 1; k < range.last; ++k)
                maxErr = std::max(maxErr, squaredDistance(evaluate(curve, par[k - range.first]), points[k]));
            if (maxErr <= bound) {
                accepted = true;
                break;
            }
            if (maxErr >= 4 * bound) break;
            for (size_t i = 0; i < n; ++i) par[i] = newtonStep(curve, points[range.first + i], par[i]);
        }
        if (accepted) {
            out.push_back(curve);
            continue;
        }

        // Split at the interior point farthest from the curve, the later one on ties.
        size_t split = range.first + n / 2;
        double best = 0;
        for (size_t k = range.first + 1; k < range.last; ++k) {
            const double e = squaredDistance(evaluate(curve, par[k - range.first]), points[k]);
            if (e >= best) {
                split = k;
                best = e;
            }
        }
        split = std::clamp(split, range.first + 1, range.last - 1);
        const CGVector centre = unitOrZero(points[split + 1] - points[split - 1]);
        pending.push_back({split, range.last, centre, range.t2});
        pending.push_back({range.first, split, range.t1, -centre});
    }
}

std::vector<Cubic> fitRun(const std::vector<CGPoint>& points, double tolerance) {
    const size_t n = points.size();
    if (n < 2) return {};
    const CGVector t1 = unitOrZero(points[1] - points[0]);
    const CGVector t2 = unitOrZero(points[n - 2] - points[n - 1]);
    std::vector<Cubic> out;
    fitCubics(points, 0, n - 1, t1, t2, tolerance * tolerance, out);
    return out;
}

}  // namespace BezierFit
