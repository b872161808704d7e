#include "VeziDova/import/pdf/PDFMeshShading.h"

#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFFunctions.h"
#include "VeziDova/import/pdf/PDFShading.h"
#include "VeziDova/import/pdf/PDFVecState.h"
#include "base/Checked.h"

#include <algorithm>
#include <cmath>

namespace {

// Bits most significant first, with the byte alignment the vertex and patch
// records keep.
class BitReader {
public:
    explicit BitReader(std::span<const uint8_t> data) : data_(data) {}

    bool has(uint64_t bits) const {
        const uint64_t total = uint64_t(data_.size()) * 8;
        return bit_ <= total && bits <= total - bit_;
    }
    // `count` bits (1 to 32); the caller has checked that they are there.
    uint32_t read(int count) {
        uint64_t value = 0;
        int left = count;
        while (left > 0) {
            const uint8_t byte = data_[size_t(bit_ / 8)];
            const int used = int(bit_ % 8);
            const int take = std::min(8 - used, left);
            value = (value << take) | ((byte >> (8 - used - take)) & ((1u << take) - 1));
            bit_ += uint64_t(take);
            left -= take;
        }
        return uint32_t(value);
    }
    void alignToByte() { bit_ = (bit_ + 7) / 8 * 8; }

private:
    std::span<const uint8_t> data_;
    uint64_t bit_ = 0;
};

bool validBits(int bits, std::initializer_list<int> allowed) {
    return std::find(allowed.begin(), allowed.end(), bits) != allowed.end();
}

// A value of `bits` bits read into [lo, hi].
double decoded(uint32_t raw, int bits, double lo, double hi) {
    const double max = bits >= 32 ? 4294967295.0 : double((uint64_t(1) << bits) - 1);
    return lo + double(raw) * (hi - lo) / max;
}

class MeshReader {
public:
    MeshReader(std::span<const uint8_t> data, const PDFMeshLayout& layout, const CGAffineTransform& matrix)
        : bits_(data), layout_(layout), matrix_(matrix) {}

    std::vector<PDFMeshPatch> patches;
    std::vector<double> values;

    void run() {
        switch (layout_.type) {
        case 4: return freeTriangles();
        case 5: return latticeTriangles();
        default: return patchMesh(layout_.type == 7);
        }
    }

private:
    struct Vertex {
        CGPoint point;
        std::vector<double> colour;
    };

    uint64_t pointBits() const { return 2 * uint64_t(layout_.bitsPerCoordinate); }
    uint64_t colourBits() const { return uint64_t(layout_.components) * uint64_t(layout_.bitsPerComponent); }
    bool room() const { return patches.size() < kMaxPDFMeshPatches; }

    CGPoint point() {
        const int b = layout_.bitsPerCoordinate;
        const double x = decoded(bits_.read(b), b, layout_.decode[0], layout_.decode[1]);
        const double y = decoded(bits_.read(b), b, layout_.decode[2], layout_.decode[3]);
        return CGPoint(x, y).applying(matrix_);
    }
    std::vector<double> colour() {
        std::vector<double> c(size_t(layout_.components));
        const int b = layout_.bitsPerComponent;
        for (size_t k = 0; k < c.size(); ++k)
            c[k] = decoded(bits_.read(b), b, layout_.decode[4 + 2 * k], layout_.decode[5 + 2 * k]);
        return c;
    }
    void triangle(const Vertex& a, const Vertex& b, const Vertex& c) {
        PDFMeshPatch p;
        p.triangle = true;
        p.points[0] = a.point;
        p.points[1] = b.point;
        p.points[2] = c.point;
        patches.push_back(p);
        for (const Vertex* v : {&a, &b, &c}) values.insert(values.end(), v->colour.begin(), v->colour.end());
    }

    void freeTriangles() {
        const uint64_t vertexBits = uint64_t(layout_.bitsPerFlag) + pointBits() + colourBits();
        // The last triangle's vertices, or fewer while one is being begun.
        std::vector<Vertex> open;
        while (room() && bits_.has(vertexBits)) {
            const uint32_t flag = bits_.read(layout_.bitsPerFlag) & 3;
            Vertex v{point(), colour()};
            bits_.alignToByte();
            if (open.size() < 3) {
                // A triangle being begun takes its vertices whatever their flags.
                open.push_back(std::move(v));
                if (open.size() == 3) triangle(open[0], open[1], open[2]);
            } else if (flag == 1 || flag == 2) {
                // 1 goes on from the last triangle's edge bc, 2 from its edge ac.
                std::vector<Vertex> next{flag == 1 ? open[1] : open[0], open[2], std::move(v)};
                open = std::move(next);
                triangle(open[0], open[1], open[2]);
            } else {
                open.clear();
                open.push_back(std::move(v));
            }
        }
    }

    void latticeTriangles() {
        const uint64_t vertexBits = pointBits() + colourBits();
        const size_t perRow = size_t(layout_.verticesPerRow);
        std::vector<Vertex> previous, row;
        while (room() && bits_.has(vertexBits)) {
            row.push_back({point(), colour()});
            bits_.alignToByte();
            if (row.size() < perRow) continue;
            if (!previous.empty())
                for (size_t k = 0; k + 1 < perRow && room(); ++k) {
                    triangle(previous[k], previous[k + 1], row[k]);
                    triangle(previous[k + 1], row[k + 1], row[k]);
                }
            previous = std::move(row);
            row.clear();
        }
    }

    void patchMesh(bool tensor) {
        // The boundary points in the order the data gives them, as p(i, j).
        static constexpr int kBoundary[12] = {0, 1, 2, 3, 7, 11, 15, 14, 13, 12, 8, 4};
        static constexpr int kInterior[4] = {5, 6, 10, 9};
        const int given = tensor ? 16 : 12;
        std::optional<PDFMeshPatch> last;
        std::vector<std::vector<double>> lastColours;
        while (room()) {
            if (!bits_.has(uint64_t(layout_.bitsPerFlag))) break;
            const uint32_t flag = bits_.read(layout_.bitsPerFlag) & 3;
            const bool shared = flag != 0 && last;
            const int points = shared ? given - 4 : given;
            const int colours = shared ? 2 : 4;
            if (!bits_.has(uint64_t(points) * pointBits() + uint64_t(colours) * colourBits())) break;
            PDFMeshPatch p;
            std::vector<std::vector<double>> c(4);
            int first = 0;
            if (shared) {
                // The edge the flag names, from the last patch: its four points
                // begin this patch's boundary, its two corners its colours.
                const int from = 3 * int(flag);
                for (int k = 0; k < 4; ++k) p.points[size_t(kBoundary[k])] = last->points[size_t(kBoundary[(from + k) % 12])];
                c[0] = lastColours[size_t(flag) % 4];
                c[1] = lastColours[(size_t(flag) + 1) % 4];
                first = 4;
            }
            for (int k = first; k < 12; ++k) p.points[size_t(kBoundary[k])] = point();
            if (tensor)
                for (const int k : kInterior) p.points[size_t(k)] = point();
            for (int k = shared ? 2 : 0; k < 4; ++k) c[size_t(k)] = colour();
            bits_.alignToByte();
            if (!tensor) coonsInterior(p);
            patches.push_back(p);
            for (const auto& v : c) values.insert(values.end(), v.begin(), v.end());
            last = p;
            lastColours = std::move(c);
        }
    }

    // The interior points that make a tensor-product patch of a Coons patch.
    static void coonsInterior(PDFMeshPatch& p) {
        auto q = [&](int i, int j) { return p.points[size_t(4 * i + j)]; };
        auto inner = [](CGPoint a, CGPoint b1, CGPoint b2, CGPoint c1, CGPoint c2, CGPoint d1, CGPoint d2, CGPoint e) {
            return CGPoint((-4 * a.x + 6 * (b1.x + b2.x) - 2 * (c1.x + c2.x) + 3 * (d1.x + d2.x) - e.x) / 9,
                           (-4 * a.y + 6 * (b1.y + b2.y) - 2 * (c1.y + c2.y) + 3 * (d1.y + d2.y) - e.y) / 9);
        };
        p.points[5] = inner(q(0, 0), q(0, 1), q(1, 0), q(0, 3), q(3, 0), q(3, 1), q(1, 3), q(3, 3));
        p.points[6] = inner(q(0, 3), q(0, 2), q(1, 3), q(0, 0), q(3, 3), q(3, 2), q(1, 0), q(3, 0));
        p.points[9] = inner(q(3, 0), q(3, 1), q(2, 0), q(3, 3), q(0, 0), q(0, 1), q(2, 3), q(0, 3));
        p.points[10] = inner(q(3, 3), q(3, 2), q(2, 3), q(3, 0), q(0, 3), q(2, 0), q(0, 2), q(0, 0));
    }

    BitReader bits_;
    const PDFMeshLayout& layout_;
    CGAffineTransform matrix_;
};

std::optional<int> bitsEntry(const PDFDocument2& doc, const PDFDict& d, std::string_view key) {
    const auto n = doc.resolve(d.get(key)).asNumber();
    if (!n) return std::nullopt;
    const auto v = base::checkedToInt64(*n);
    if (!v || *v < 0 || *v > 32) return std::nullopt;
    return int(*v);
}

}  // namespace

std::optional<PDFMeshVertexData> readPDFMeshData(std::span<const uint8_t> data, const PDFMeshLayout& layout,
                                                 const CGAffineTransform& matrix) {
    if (layout.type < 4 || layout.type > 7) return std::nullopt;
    if (!validBits(layout.bitsPerCoordinate, {1, 2, 4, 8, 12, 16, 24, 32})) return std::nullopt;
    if (!validBits(layout.bitsPerComponent, {1, 2, 4, 8, 12, 16})) return std::nullopt;
    if (layout.type != 5 && !validBits(layout.bitsPerFlag, {2, 4, 8})) return std::nullopt;
    if (layout.type == 5 && (layout.verticesPerRow < 2 || layout.verticesPerRow > 1'000'000)) return std::nullopt;
    if (layout.components < 1 || layout.components > 32) return std::nullopt;
    if (layout.decode.size() < 4 + 2 * size_t(layout.components)) return std::nullopt;
    for (const double v : layout.decode)
        if (!std::isfinite(v)) return std::nullopt;
    for (const double v : {matrix.a, matrix.b, matrix.c, matrix.d, matrix.tx, matrix.ty})
        if (!std::isfinite(v)) return std::nullopt;
    MeshReader reader(data, layout, matrix);
    reader.run();
    return PDFMeshVertexData{std::move(reader.patches), std::move(reader.values)};
}

std::shared_ptr<const PDFMesh> readPDFMesh(const PDFDocument2& doc, const PDFObj& shading,
                                           const CGAffineTransform& matrix, const PDFDict& colorSpaceResources,
                                           PDFPageCache* caches) {
    if (!shading.isStream()) return nullptr;
    const PDFDict& d = *shading.dictionary();
    PDFMeshLayout layout;
    const auto type = doc.resolve(d.get("ShadingType")).asNumber();
    if (!type) return nullptr;
    layout.type = base::checkedToInt64(*type).value_or(0);
    if (layout.type < 4 || layout.type > 7) return nullptr;
    layout.bitsPerCoordinate = bitsEntry(doc, d, "BitsPerCoordinate").value_or(0);
    layout.bitsPerComponent = bitsEntry(doc, d, "BitsPerComponent").value_or(0);
    layout.bitsPerFlag = bitsEntry(doc, d, "BitsPerFlag").value_or(0);
    if (const auto n = doc.resolve(d.get("VerticesPerRow")).asNumber())
        layout.verticesPerRow = base::checkedToInt64(*n).value_or(0);
    layout.decode = pdfNumberArray(d, "Decode", doc).value_or(std::vector<double>{});
    const PDFObj* function = d.find("Function");
    std::optional<OrvPDFColorSpace::Resolved> space;
    if (const PDFObj* cs = d.find("ColorSpace"))
        space = OrvPDFColorSpace::resolvePDFColorSpace(doc, *cs, colorSpaceResources, 0,
                                                       caches ? &caches->colorSpaces : nullptr);
    const int64_t spaceComponents = shadingComponentCount(doc, d);
    layout.components = function ? 1 : int(std::clamp<int64_t>(spaceComponents, 1, 32));
    const std::optional<PDFBytes> data = doc.decodeStreamData(shading);
    if (!data) return nullptr;
    std::optional<PDFMeshVertexData> read = readPDFMeshData(data->span(), layout, matrix);
    if (!read || read->patches.empty()) return nullptr;

    PDFFunctionCache* functions = caches ? &caches->functions : nullptr;
    auto rgb = [&](std::span<const double> values) {
        std::vector<double> comps(values.begin(), values.end());
        if (function) comps = evaluatePDFFunctions(doc, *function, values[0], functions).value_or(std::vector<double>{});
        if (space)
            if (const auto c = OrvPDFColorSpace::pdfColorToRGB(doc, *space, comps, functions)) return *c;
        return componentsToRGBFallback(comps, spaceComponents);
    };
    auto mesh = std::make_shared<PDFMesh>();
    mesh->patches = std::move(read->patches);
    const size_t n = size_t(layout.components);
    size_t at = 0;
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    double sr = 0, sg = 0, sb = 0, count = 0;
    for (PDFMeshPatch& p : mesh->patches) {
        const size_t corners = p.triangle ? 3 : 4;
        for (size_t k = 0; k < corners && at + n <= read->values.size(); ++k, at += n) {
            p.colours[k] = rgb(std::span<const double>(read->values).subspan(at, n));
            sr += p.colours[k].r;
            sg += p.colours[k].g;
            sb += p.colours[k].b;
            ++count;
        }
        for (size_t k = 0; k < (p.triangle ? 3 : 16); ++k) {
            minX = std::min(minX, p.points[k].x);
            minY = std::min(minY, p.points[k].y);
            maxX = std::max(maxX, p.points[k].x);
            maxY = std::max(maxY, p.points[k].y);
        }
    }
    mesh->bounds = CGRect(minX, minY, maxX - minX, maxY - minY);
    mesh->average = count > 0 ? RGBAColor{sr / count, sg / count, sb / count, 1} : RGBAColor{0, 0, 0, 1};
    if (const auto bg = pdfNumberArray(d, "Background", doc); bg && !bg->empty()) {
        mesh->background = componentsToRGBFallback(*bg, spaceComponents);
        if (space)
            if (const auto c = OrvPDFColorSpace::pdfColorToRGB(doc, *space, *bg, functions)) mesh->background = *c;
    }
    if (const auto box = pdfNumberArray(d, "BBox", doc); box && box->size() >= 4) {
        const double x0 = (*box)[0], y0 = (*box)[1], x1 = (*box)[2], y1 = (*box)[3];
        mesh->clipRing = std::vector<CGPoint>{CGPoint(x0, y0).applying(matrix), CGPoint(x1, y0).applying(matrix),
                                              CGPoint(x1, y1).applying(matrix), CGPoint(x0, y1).applying(matrix)};
    }
    return mesh;
}
