#include "VeziDova/plot/MetalDensityComputeContour.h"

#include <algorithm>
#include <cmath>

#include "base/Dispatch.h"

namespace MetalDensityCompute {

namespace {

constexpr size_t kEventChunk = 65536;
// Grid rows per task of the line pass on large grids.
constexpr int64_t kRowsPerTask = 32;

// Concatenates the pieces in order, whatever order they were made in.
template <class T>
std::vector<T> joined(std::vector<std::vector<T>>& pieces) {
    size_t total = 0;
    for (const auto& p : pieces) total += p.size();
    std::vector<T> out;
    out.reserve(total);
    for (auto& p : pieces) {
        out.insert(out.end(), p.begin(), p.end());
        std::vector<T>().swap(p);
    }
    return out;
}

struct Point {
    double x = 0;
    double y = 0;
};

// The line pass of one level over rows [firstRow, endRow) of squares.
class LevelTracer {
public:
    LevelTracer(const double* grid, int64_t n, const PlotGPUData::Area& area, double level, float lineWidth,
                uint32_t color, std::vector<GeomVertexGPU>& out)
        : g_(grid),
          n_(n),
          level_(level),
          x0_(area.x),
          bottom_(static_cast<double>(area.y) + area.h),
          cw_(static_cast<double>(area.w) / static_cast<double>(n)),
          ch_(static_cast<double>(area.h) / static_cast<double>(n)),
          hw_(static_cast<double>(lineWidth) * 0.5),
          color_(color),
          out_(out) {}

    void trace(int64_t firstRow, int64_t endRow) {
        for (int64_t i = firstRow; i < endRow; ++i) {
            const double* lower = g_ + i * n_;
            const double* upper = lower + n_;
            for (int64_t j = 0; j + 1 < n_; ++j) square(i, j, lower[j], lower[j + 1], upper[j + 1], upper[j]);
        }
    }

private:
    // Where the level crosses from sample a to sample b, 0…1 from a; the
    // middle when the two are (nearly) equal.
    double crossing(double a, double b) const {
        const double d = b - a;
        if (std::abs(d) < 1e-12) return 0.5;
        return clampFraction((level_ - a) / d);
    }

    static double centre(double bl, double br, double tr, double tl) { return (bl + br + tr + tl) / 4; }

    void square(int64_t i, int64_t j, double bl, double br, double tr, double tl) {
        // NaN compares false, so a NaN corner is outside.
        const int kind =
            (bl >= level_ ? 1 : 0) | (br >= level_ ? 2 : 0) | (tr >= level_ ? 4 : 0) | (tl >= level_ ? 8 : 0);
        if (kind == 0 || kind == 15) return;
        const double ci = static_cast<double>(i);
        const double cj = static_cast<double>(j);
        auto bottom = [&] { return Point{x0_ + (cj + 0.5 + crossing(bl, br)) * cw_, bottom_ - (ci + 0.5) * ch_}; };
        auto right = [&] { return Point{x0_ + (cj + 1.5) * cw_, bottom_ - (ci + 0.5 + crossing(br, tr)) * ch_}; };
        auto top = [&] { return Point{x0_ + (cj + 0.5 + crossing(tl, tr)) * cw_, bottom_ - (ci + 1.5) * ch_}; };
        auto left = [&] { return Point{x0_ + (cj + 0.5) * cw_, bottom_ - (ci + 0.5 + crossing(bl, tl)) * ch_}; };
        switch (kind) {
            case 1:
            case 14:
                segment(left(), bottom());
                break;
            case 2:
            case 13:
                segment(bottom(), right());
                break;
            case 3:
            case 12:
                segment(left(), right());
                break;
            case 4:
            case 11:
                segment(right(), top());
                break;
            case 6:
            case 9:
                segment(bottom(), top());
                break;
            case 7:
            case 8:
                segment(left(), top());
                break;
            case 5: {
                // A saddle: a centre at or above the level joins the two
                // inside corners through the middle, a lower one keeps them
                // apart.
                if (centre(bl, br, tr, tl) >= level_) {
                    segment(left(), top());
                    segment(bottom(), right());
                } else {
                    segment(left(), bottom());
                    segment(right(), top());
                }
                break;
            }
            case 10:
                if (centre(bl, br, tr, tl) >= level_) {
                    segment(left(), bottom());
                    segment(right(), top());
                } else {
                    segment(bottom(), right());
                    segment(left(), top());
                }
                break;
            default:
                break;
        }
    }

    void segment(Point p0, Point p1) {
        const double dx = p1.x - p0.x;
        const double dy = p1.y - p0.y;
        const double len = std::sqrt(dx * dx + dy * dy);
        // Too short to see; NaN geometry is dropped the same way.
        if (!(len > 1e-4)) return;
        const double nx = -dy / len * hw_;
        const double ny = dx / len * hw_;
        auto vertex = [&](const Point& p, double sign) {
            return GeomVertexGPU(Float2(static_cast<float>(p.x + sign * nx), static_cast<float>(p.y + sign * ny)),
                                 color_);
        };
        out_.push_back(vertex(p0, 1));
        out_.push_back(vertex(p0, -1));
        out_.push_back(vertex(p1, 1));
        out_.push_back(vertex(p1, 1));
        out_.push_back(vertex(p0, -1));
        out_.push_back(vertex(p1, -1));
    }

    const double* g_;
    const int64_t n_;
    const double level_;
    const double x0_;
    const double bottom_;
    const double cw_;
    const double ch_;
    const double hw_;
    const uint32_t color_;
    std::vector<GeomVertexGPU>& out_;
};

uint32_t levelColor(size_t k, size_t count, bool mono) {
    if (mono) return GeomVertexGPU::packColor(0, 0, 0, 1);
    const double t = count > 1 ? static_cast<double>(k) / static_cast<double>(count - 1) : 0.0;
    const uint32_t rgb = jetColor(t);
    return GeomVertexGPU::packColor(static_cast<float>(rgb & 0xFF) / 255.0f,
                                    static_cast<float>(rgb >> 8 & 0xFF) / 255.0f,
                                    static_cast<float>(rgb >> 16 & 0xFF) / 255.0f, 1.0f);
}

}  // namespace

const std::vector<double>& defaultContourLevels() {
    static const std::vector<double> levels{0.05, 0.15, 0.3, 0.5, 0.7, 0.9};
    return levels;
}

std::vector<double> contourLevels(int64_t count) {
    if (count == 6) return defaultContourLevels();
    const int64_t m = std::min(count >= 3 ? count : 2, kMaxContourLevels);
    std::vector<double> levels(static_cast<size_t>(m));
    for (int64_t k = 0; k < m; ++k)
        levels[static_cast<size_t>(k)] = (static_cast<double>(k) * 0.85) / static_cast<double>(m - 1) + 0.05;
    return levels;
}

std::vector<GeomVertexGPU> contourVertices(std::span<const double> grid, int64_t n, double scaleMax,
                                           const PlotGPUData::Area& area, std::span<const double> levels,
                                           float lineWidth, bool mono) {
    n = usableGridSize(n);
    if (n < 2 || grid.size() < static_cast<size_t>(n * n) || levels.empty()) return {};
    const size_t bands = static_cast<size_t>((n - 2) / kRowsPerTask + 1);
    const size_t tasks = levels.size() * bands;
    auto trace = [&](size_t task, std::vector<GeomVertexGPU>& out) {
        const size_t k = task / bands;
        const int64_t firstRow = static_cast<int64_t>(task % bands) * kRowsPerTask;
        LevelTracer tracer(grid.data(), n, area, levels[k] * scaleMax, lineWidth, levelColor(k, levels.size(), mono),
                           out);
        tracer.trace(firstRow, std::min(firstRow + kRowsPerTask, n - 1));
    };
    if (tasks == levels.size()) {
        std::vector<GeomVertexGPU> out;
        for (size_t task = 0; task < tasks; ++task) trace(task, out);
        return out;
    }
    std::vector<std::vector<GeomVertexGPU>> pieces(tasks);
    base::concurrentFor(tasks, [&](size_t task) { trace(task, pieces[task]); });
    return joined(pieces);
}

namespace {

// The dots of pairs whose cell lies below the threshold; fractions(i, tx, ty)
// gives pair i's clamped fractions.
template <class Fractions>
std::vector<PointVertexGPU> sparseDots(size_t pairs, const Fractions& fractions, const PlotGPUData::Area& area,
                                       int64_t n, std::span<const double> grid, double threshold) {
    n = usableGridSize(n);
    if (pairs == 0 || grid.size() < static_cast<size_t>(n * n)) return {};
    const int32_t cells = static_cast<int32_t>(n);
    const Float4 black{0, 0, 0, 1};
    auto collect = [&](size_t begin, size_t end, std::vector<PointVertexGPU>& out) {
        for (size_t i = begin; i < end; ++i) {
            double tx = 0;
            double ty = 0;
            fractions(i, tx, ty);
            const size_t cell = static_cast<size_t>(cellOf(tx, cells)) +
                                static_cast<size_t>(cellOf(ty, cells)) * static_cast<size_t>(cells);
            if (threshold > grid[cell]) out.emplace_back(plotPosition(tx, ty, area), black);
        }
    };
    if (pairs <= kEventChunk) {
        std::vector<PointVertexGPU> out;
        collect(0, pairs, out);
        return out;
    }
    const size_t pieceCount = (pairs - 1) / kEventChunk + 1;
    std::vector<std::vector<PointVertexGPU>> pieces(pieceCount);
    base::concurrentFor(pieceCount, [&](size_t k) {
        const size_t begin = k * kEventChunk;
        collect(begin, std::min(begin + kEventChunk, pairs), pieces[k]);
    });
    return joined(pieces);
}

}  // namespace

std::vector<PointVertexGPU> contourDotVertices(std::span<const float> x, std::span<const float> y, const AxisMap& fx,
                                               const AxisMap& fy, const PlotGPUData::Area& area, int64_t n,
                                               std::span<const double> grid, double threshold) {
    return sparseDots(
        std::min(x.size(), y.size()),
        [&](size_t i, double& tx, double& ty) {
            tx = clampFraction(fx.mapFloat(x[i]));
            ty = clampFraction(fy.mapFloat(y[i]));
        },
        area, n, grid, threshold);
}

std::vector<PointVertexGPU> contourDotVerticesFromFractions(std::span<const double> tx, std::span<const double> ty,
                                                            const PlotGPUData::Area& area, int64_t n,
                                                            std::span<const double> grid, double threshold) {
    return sparseDots(
        std::min(tx.size(), ty.size()),
        [&](size_t i, double& fx, double& fy) {
            fx = clampFraction(tx[i]);
            fy = clampFraction(ty[i]);
        },
        area, n, grid, threshold);
}

}  // namespace MetalDensityCompute
