// libFuzzer target: SVG import on arbitrary bytes, and the same bytes read as
// path data, a transform list and a paint value. Every object that comes out
// must carry finite numbers only, sampled outlines stay within their bound and
// point lists within what the input can spell.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "VeziDova/import/svg/SVGColor.h"
#include "VeziDova/import/svg/SVGImport.h"
#include "VeziDova/import/svg/SVGPathData.h"
#include "VeziDova/import/svg/SVGTransform.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

bool finiteOrAbsent(const std::optional<double>& v) { return !v || std::isfinite(*v); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    for (const Annotation& a : SVGImport::importDocument(bytes)) {
        check(a.type.has_value());
        for (const auto& v : {a.x, a.y, a.w, a.h, a.x2, a.y2, a.rotation, a.size}) check(finiteOrAbsent(v));
        if (a.points) {
            // Sampled outlines (paths, rounded rectangles) have at most 241
            // points. A points list keeps every pair it gives, and a pair
            // takes at least four bytes of the input ("0,0 ").
            const size_t n = a.points->size();
            check(n >= 2 && (n <= 241 || 4 * n - 1 <= size));
            for (const auto& p : *a.points) check(p.size() == 2 && std::isfinite(p[0]) && std::isfinite(p[1]));
        }
        if (a.type == "ellipse") check(*a.w > 0 && *a.h > 0);
        if (a.type == "rect") check(*a.w >= 0 && *a.h >= 0);
    }

    const auto points = SVGPathData::sampledPoints(bytes);
    check(points.empty() || (points.size() >= 9 && points.size() <= 241));
    for (const CGPoint& p : points) check(std::isfinite(p.x) && std::isfinite(p.y));
    const auto vertices = SVGPathData::parse(bytes);
    for (size_t i = 1; i < vertices.size(); ++i) check(!(vertices[i].len < vertices[i - 1].len));

    SVGTransform::parse(bytes);

    const std::string colour = SVGColor::resolve(bytes);
    check(colour == "transparent" || (colour.size() == 7 && colour[0] == '#'));
    return 0;
}
