/*
 * Turns the PDF's shadings, shading patterns and tiling patterns into what the importer can draw:
 * a gradient with colour stops, a mesh, or one average colour. A shading goes from its name or
 * pattern to `readPDFShadingObject`, which picks a reader by ShadingType; the reader samples the
 * function over its domain, converts each result through the shading's colour space and maps the
 * geometry through the given matrix. Input that can't be read comes back as nothing, so callers
 * must test each result. `paintNamedPDFShading` then draws the result, first folding in a soft
 * mask that runs along the same axis. A tiling pattern instead has its cell run into a state of
 * its own, whose painted shapes are averaged by area over white.
 */
#include "VeziDova/import/pdf/PDFShading.h"

#include "VeziDova/import/pdf/ImportDict.h"
#include "VeziDova/import/pdf/PDFContentInterpreter.h"
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFFunctions.h"
#include "VeziDova/import/pdf/PDFGradientFill.h"
#include "VeziDova/import/pdf/PDFMeshShading.h"
#include "VeziDova/import/pdf/PDFPageContent.h"
#include "VeziDova/import/pdf/PDFRasterPaint.h"
#include "VeziDova/model/ColorMath.h"
#include "base/Checked.h"
#include "base/Utf.h"

#include <algorithm>
#include <cmath>

namespace {

// An entry that is missing or not a number gives nothing, which equals no type number, so a test
// such as `typeOf(...) == 4` fails for it without a check of its own.
std::optional<int64_t> typeOf(const PDFDocument2& doc, const PDFDict& d, std::string_view key) {
    const auto n = doc.resolve(d.get(key)).asNumber();
    return n ? base::checkedToInt64(*n) : std::nullopt;
}

// Returns a copy, since the resolved object lives only as long as this call. Null and values that
// are no dictionary give an empty one, so lookups in the result simply find nothing.
PDFDict dictOf(const PDFDocument2& doc, const PDFObj* value) {
    if (!value) return {};
    const PDFObj v = doc.resolve(*value);
    if (const PDFDict* d = v.dictionary()) return *d;
    return {};
}

// A shading's colour space with the number of components to fall back on. `components` matters
// when `resolved` is empty or its conversion gives no colour.
struct Space {
    std::optional<OrvPDFColorSpace::Resolved> resolved;
    int64_t components = 3;
};

Space shadingColorSpace(const PDFDocument2& doc, const PDFDict& shading, const PDFDict& resources,
                        PDFPageCache* caches) {
    Space s;
    if (const PDFObj* cs = shading.find("ColorSpace"))
        s.resolved = OrvPDFColorSpace::resolvePDFColorSpace(doc, *cs, resources, 0, caches ? &caches->colorSpaces : nullptr);
    s.components = shadingComponentCount(doc, shading);
    return s;
}

// Tries the real colour space first, then reads the bare components as grey, RGB or CMYK, so a
// stop gets a colour even in a space that can't be read.
RGBAColor stopColour(const PDFDocument2& doc, const Space& space, const std::vector<double>& comps,
                     PDFFunctionCache* functions) {
    if (space.resolved)
        if (const auto c = OrvPDFColorSpace::pdfColorToRGB(doc, *space.resolved, comps, functions)) return *c;
    return componentsToRGBFallback(comps, space.components);
}

CGPoint apply(const CGAffineTransform& m, double x, double y) { return CGPoint(x, y).applying(m); }

// Reads types 2 (axial) and 3 (radial). Stop positions run from 0 to 1 along the axis while the
// function is fed values of Domain: with Domain 2 to 4, position 0.5 is sampled at 3. Function and
// Coords are required.
std::optional<ImportedGradient> axialOrRadial(const PDFDocument2& doc, const PDFDict& sh, int64_t type,
                                              const CGAffineTransform& m, const PDFDict& resources, bool uniform,
                                              PDFPageCache* caches) {
    PDFFunctionCache* functions = caches ? &caches->functions : nullptr;
    const Space space = shadingColorSpace(doc, sh, resources, caches);
    double d0 = 0, d1 = 1;
    if (const auto domain = pdfNumberArray(sh, "Domain", doc); domain && domain->size() >= 2) {
        d0 = (*domain)[0];
        d1 = (*domain)[1];
    }
    const PDFObj* function = sh.find("Function");
    const auto coords = pdfNumberArray(sh, "Coords", doc);
    if (!function || !coords) return std::nullopt;
    std::vector<ImportedGradient::Stop> stops;
    // A sample the function can't be evaluated at is left out rather than given a made-up colour,
    // which is why the number of stops is tested again below.
    auto sample = [&](double pos, double t) {
        if (const auto out = evaluatePDFFunctions(doc, *function, t, functions))
            stops.push_back({pos, stopColour(doc, space, *out, functions)});
    };
    // Thirty-three even samples, with no thinning and no regard to where the function breaks.
    if (uniform) {
        for (int i = 0; i <= 32; ++i) sample(i / 32.0, d0 + (d1 - d0) * (i / 32.0));
    } else {
        // A stitched function needs a stop just where one piece meets the next; between them the
        // gradient is taken as straight. With a domain of 0 to 2, a break at 0.5 lands at position
        // 0.25.
        if (const auto points = stitchingBreakpoints(doc, *function, d0, d1))
            for (double b : *points) sample(d0 < d1 ? (b - d0) / (d1 - d0) : 0, b);
        // No usable breaks, or too few of them could be evaluated: sample 49 points and drop those
        // that a straight blend gives within the tolerance. The partial stops are cleared first so
        // that the two sets don't mix.
        if (stops.size() < 2) {
            stops.clear();
            for (int i = 0; i <= 48; ++i) sample(i / 48.0, d0 + (d1 - d0) * (i / 48.0));
            stops = simplifyGradientStops(stops, 0.035);
        }
    }
    if (stops.size() < 2) return std::nullopt;
    // Coordinates missing from a short Coords array count as 0 instead of being read past its end.
    auto c = [&](size_t k) { return k < coords->size() ? (*coords)[k] : 0.0; };
    ImportedGradient g;
    g.stops = std::move(stops);
    if (type == 2) {
        g.kind = ImportedGradient::Kind::linear;
        g.p0 = apply(m, c(0), c(1));
        g.p1 = apply(m, c(2), c(3));
    } else {
        // A radius has no direction, so it is scaled by the mean length of the matrix's two axes:
        // a matrix that scales by 2 across and 4 up multiplies both radii by 3, and the circles
        // stay circles.
        const double s = (std::hypot(m.a, m.b) + std::hypot(m.c, m.d)) / 2;
        g.kind = ImportedGradient::Kind::radial;
        g.p0 = apply(m, c(0), c(1));
        g.p1 = apply(m, c(3), c(4));
        g.r0 = c(2) * s;
        g.r1 = c(5) * s;
    }
    return g;
}

// Reads type 1, whose colour depends on x and y both. It is approximated by a linear gradient
// along the diagonal of the domain, from (x0, y0) to (x1, y1), with 13 samples; colour changes off
// that diagonal are not seen.
std::optional<ImportedGradient> functionShading(const PDFDocument2& doc, const PDFDict& sh,
                                                const CGAffineTransform& m, const PDFDict& resources,
                                                PDFPageCache* caches) {
    const PDFObj* function = sh.find("Function");
    // Domain is ordered x0, x1, y0, y1 and is the unit square when absent.
    const auto domain = pdfNumberArray(sh, "Domain", doc).value_or(std::vector<double>{0, 1, 0, 1});
    if (!function || domain.size() < 4) return std::nullopt;
    const CGAffineTransform own = pdfMatrix(doc, sh, "Matrix").value_or(CGAffineTransform::identity);
    PDFFunctionCache* functions = caches ? &caches->functions : nullptr;
    const Space space = shadingColorSpace(doc, sh, resources, caches);
    const double x0 = domain[0], x1 = domain[1], y0 = domain[2], y1 = domain[3];
    // A calculator function of two inputs is parsed once for all samples.
    std::optional<PDFFunction4::Program> program;
    size_t outputs = 0;
    const PDFObj fn = doc.resolve(*function);
    if (const PDFDict* fd = fn.dictionary(); fd && typeOf(doc, *fd, "FunctionType") == 4) {
        const auto range = pdfNumberArray(*fd, "Range", doc);
        const auto data = doc.decodeStreamData(fn);
        // Range holds a low and a high per output, so six numbers mean three outputs. Without it
        // the number of results is unknown and no program is made; the count is capped at what the
        // stack can hold.
        if (data && range && range->size() >= 2) {
            program = PDFFunction4::parse(base::repairUtf8(data->view()));
            outputs = std::min<size_t>(range->size() / 2, PDFFunction4::kMaxStack);
        }
    }
    std::vector<ImportedGradient::Stop> stops;
    for (int i = 0; i <= 12; ++i) {
        const double e = i / 12.0;
        const double x = x0 + e * (x1 - x0), y = y0 + e * (y1 - y0);
        std::optional<std::vector<double>> out;
        // The program takes the point itself. Where there is none, or its run gives nothing, the
        // general evaluator is tried with the share of the way along the diagonal as its one
        // input.
        if (program) out = PDFFunction4::run(*program, {x, y}, int(outputs));
        if (!out) out = evaluatePDFFunctions(doc, *function, e, functions);
        if (out) stops.push_back({e, stopColour(doc, space, *out, functions)});
    }
    if (stops.size() < 2) return std::nullopt;
    ImportedGradient g;
    g.kind = ImportedGradient::Kind::linear;
    g.stops = std::move(stops);
    // The shading's own Matrix applies before the outer one: it takes the domain to the shading's
    // space, which `m` then takes onward. Swapping them would misplace any shading that has both.
    g.p0 = CGPoint(x0, y0).applying(own).applying(m);
    g.p1 = CGPoint(x1, y1).applying(own).applying(m);
    return g;
}

// Gives types 4 to 7 a flat gradient of one colour standing for the whole mesh, with the mesh
// attached when the caller has read it. The colour comes from Background, else from Function at
// 0.5, else from the mesh's average; with none of these there is no result.
std::optional<ImportedGradient> meshShading(const PDFDocument2& doc, const PDFDict& sh, const CGAffineTransform& m,
                                            const PDFDict& resources, PDFPageCache* caches,
                                            std::shared_ptr<const PDFMesh> mesh = nullptr) {
    PDFFunctionCache* functions = caches ? &caches->functions : nullptr;
    const Space space = shadingColorSpace(doc, sh, resources, caches);
    std::optional<std::vector<double>> comps;
    if (const auto bg = pdfNumberArray(sh, "Background", doc); bg && !bg->empty()) {
        comps = bg;
    } else if (const PDFObj* f = sh.find("Function")) {
        comps = evaluatePDFFunctions(doc, *f, 0.5, functions);
    }
    if (!comps && !mesh) return std::nullopt;
    // Background and Function leave the extent open, so the axis is laid across BBox, or the unit
    // square without one. A BBox of fewer than four numbers keeps its start, missing numbers as 0,
    // and ends at (1, 1).
    const auto bbox = pdfNumberArray(sh, "BBox", doc).value_or(std::vector<double>{0, 0, 1, 1});
    auto at = [&](size_t k) { return k < bbox.size() ? bbox[k] : 0.0; };
    const bool full = bbox.size() >= 4;
    // Without a Background or Function the mesh's own colours stand for it.
    const RGBAColor colour = comps ? stopColour(doc, space, *comps, functions) : mesh->average;
    ImportedGradient g;
    g.kind = ImportedGradient::Kind::linear;
    g.p0 = apply(m, at(0), at(1));
    g.p1 = full ? apply(m, at(2), at(3)) : apply(m, 1, 1);
    // Two equal stops make the flat colour an ordinary gradient, with the two stops the other
    // readers give at least.
    g.stops = {{0, colour}, {1, colour}};
    g.mesh = std::move(mesh);
    return g;
}

// Straight-line distance in RGB with channels from 0 to 1; alpha is not counted.
double channelDistance(const RGBAColor& a, const RGBAColor& b) {
    return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b));
}

}  // namespace

// Wants exactly six numbers. Any other count gives nothing, which the callers here turn into the
// identity.
std::optional<CGAffineTransform> pdfMatrix(const PDFDocument2& doc, const PDFDict& dict, std::string_view key) {
    const auto v = pdfNumberArray(dict, key, doc);
    if (!v || v->size() != 6) return std::nullopt;
    return CGAffineTransform{(*v)[0], (*v)[1], (*v)[2], (*v)[3], (*v)[4], (*v)[5]};
}

// Counts components from the colour space's name or array head, without resolving the space
// itself. What it doesn't recognise counts as 3, as does a missing ColorSpace.
int64_t shadingComponentCount(const PDFDocument2& doc, const PDFDict& shading) {
    const PDFObj* csValue = shading.find("ColorSpace");
    if (!csValue) return 3;
    const PDFObj cs = doc.resolve(*csValue);
    // A name is judged by its text, not looked up in the resources: one containing "CMYK" gives 4,
    // one containing "Gray" gives 1.
    if (const std::string* name = cs.asName()) {
        if (name->find("CMYK") != std::string::npos) return 4;
        if (name->find("Gray") != std::string::npos) return 1;
        return 3;
    }
    const PDFArray* a = cs.asArray();
    const std::string* head = a && !a->empty() ? doc.resolve((*a)[0]).asName() : nullptr;
    if (!head) return 3;
    // An ICC profile states its component count as N in its stream's dictionary; 3 is taken when N
    // is missing or doesn't convert to an integer.
    if (*head == "ICCBased" && a->size() >= 2) {
        const PDFObj second = doc.resolve((*a)[1]);
        if (const PDFDict* d = second.dictionary()) {
            const auto n = doc.resolve(d->get("N")).asNumber();
            return n ? base::checkedToInt64(*n).value_or(3) : 3;
        }
    }
    if (*head == "CalGray") return 1;
    // DeviceN lists its colorants by name, one component for each.
    if (*head == "DeviceN" && a->size() >= 2) {
        const PDFObj names = doc.resolve((*a)[1]);
        if (names.isArray()) return int64_t(names.asArray()->size());
    }
    if (*head == "Separation") return 1;
    return 3;
}

// Both the declared count and the number of values decide the reading, so four values are taken as
// CMYK even where the count says 3. Missing and NaN components become 0 and the rest are clamped
// to 0 to 1.
RGBAColor componentsToRGBFallback(const std::vector<double>& c, int64_t count) {
    auto at = [&](size_t k) { return std::clamp(k < c.size() && !std::isnan(c[k]) ? c[k] : 0.0, 0.0, 1.0); };
    if (count >= 4 || c.size() >= 4) {
        // Each ink and black darken by multiplying: (0, 0.5, 1, 0.2) gives red 1 × 0.8 = 0.8,
        // green 0.5 × 0.8 = 0.4 and blue 0.
        const double k = at(3);
        return {(1 - at(0)) * (1 - k), (1 - at(1)) * (1 - k), (1 - at(2)) * (1 - k), 1};
    }
    if (count == 1 || c.size() == 1) return {at(0), at(0), at(0), 1};
    return {at(0), at(1), at(2), 1};
}

// Gives the input values where a stitching function (type 3) changes from one piece to the next,
// ends included, in the shading's domain d0 to d1. Of an array of functions the first alone is
// looked at. Nothing tells the caller to sample evenly instead.
std::optional<std::vector<double>> stitchingBreakpoints(const PDFDocument2& doc, const PDFObj& functionValue,
                                                        double d0, double d1) {
    PDFObj f = doc.resolve(functionValue);
    if (const PDFArray* a = f.asArray()) {
        if (a->empty()) return std::nullopt;
        f = doc.resolve((*a)[0]);
    }
    const PDFDict* d = f.dictionary();
    if (!d || typeOf(doc, *d, "FunctionType") != 3) return std::nullopt;
    const PDFObj fns = doc.resolve(d->get("Functions"));
    const PDFArray* list = fns.asArray();
    if (!list || list->empty() || list->size() > kMaxPDFStitchingBreakpoints) return std::nullopt;
    const auto bounds = pdfNumberArray(*d, "Bounds", doc).value_or(std::vector<double>{});
    // Pieces meet at one bound fewer than there are pieces; a list that doesn't fit that can't be
    // matched to them.
    if (bounds.size() != list->size() - 1) return std::nullopt;
    double fd0 = 0, fd1 = 1;
    if (const auto domain = pdfNumberArray(*d, "Domain", doc); domain && domain->size() >= 2) {
        fd0 = (*domain)[0];
        fd1 = (*domain)[1];
    }
    std::vector<double> points{fd0};
    points.insert(points.end(), bounds.begin(), bounds.end());
    points.push_back(fd1);
    // Equal domains need no mapping. Otherwise the function's domain is stretched over the
    // shading's: from 0 to 1 onto 0 to 2, a bound of 0.25 becomes 0.5. The test that fd0 is below
    // fd1 also keeps the division from being by zero.
    if (fd0 == d0 && fd1 == d1) return points;
    if (!(fd0 < fd1)) return std::nullopt;
    for (double& p : points) p = d0 + (d1 - d0) * ((p - fd0) / (fd1 - fd0));
    return points;
}

// Thins stops by splitting: the stop furthest in colour from a straight blend between the ends is
// kept if it lies beyond the tolerance, and each side is treated the same way. The first and last
// stops survive, and the stops must be in position order.
std::vector<ImportedGradient::Stop> simplifyGradientStops(const std::vector<ImportedGradient::Stop>& stops,
                                                          double tolerance) {
    if (stops.size() < 3) return stops;
    const auto& F = stops.front();
    const auto& L = stops.back();
    const double span = L.pos - F.pos;
    double best = -1;
    size_t m = 0;
    for (size_t k = 1; k + 1 < stops.size(); ++k) {
        const double u = span > 0 ? (stops[k].pos - F.pos) / span : 0;
        const RGBAColor e{F.color.r + u * (L.color.r - F.color.r), F.color.g + u * (L.color.g - F.color.g),
                          F.color.b + u * (L.color.b - F.color.b), 1};
        const double dist = channelDistance(stops[k].color, e);
        if (dist > best) {
            best = dist;
            m = k;
        }
    }
    // Nothing in between strays far enough, so the ends stand for the whole run. Written as a
    // negation so that a NaN distance ends up here too.
    if (!(best > tolerance)) return {F, L};
    // Both halves hold stop m, so it is taken off the left one before joining. As m is never an
    // end, each half is shorter than the input and the recursion ends.
    auto left = simplifyGradientStops({stops.begin(), stops.begin() + std::ptrdiff_t(m) + 1}, tolerance);
    const auto right = simplifyGradientStops({stops.begin() + std::ptrdiff_t(m), stops.end()}, tolerance);
    left.pop_back();
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// Works from the dictionary alone. Mesh types therefore get no mesh here, since their patches are
// in the stream's data, and yield a colour only from Background or Function.
std::optional<ImportedGradient> readPDFShading(const PDFDocument2& doc, const PDFDict& shading,
                                               const CGAffineTransform& matrix, const PDFDict& resources,
                                               bool uniformStops, PDFPageCache* caches) {
    const auto type = typeOf(doc, shading, "ShadingType");
    if (!type || *type < 1 || *type > 7) return std::nullopt;
    if (*type == 1) return functionShading(doc, shading, matrix, resources, caches);
    if (*type >= 4) return meshShading(doc, shading, matrix, resources, caches);
    return axialOrRadial(doc, shading, *type, matrix, resources, uniformStops, caches);
}

// Takes the whole object rather than its dictionary so that a mesh's stream can be read. If
// reading the mesh gives null, the flat colour may still come from the dictionary; other types go
// on to `readPDFShading`.
std::optional<ImportedGradient> readPDFShadingObject(const PDFDocument2& doc, const PDFObj& shading,
                                                     const CGAffineTransform& matrix, const PDFDict& resources,
                                                     bool uniformStops, PDFPageCache* caches) {
    const PDFDict* d = shading.dictionary();
    if (!d) return std::nullopt;
    const auto type = typeOf(doc, *d, "ShadingType");
    if (type && *type >= 4 && *type <= 7)
        return meshShading(doc, *d, matrix, resources, caches, readPDFMesh(doc, shading, matrix, resources, caches));
    return readPDFShading(doc, *d, matrix, resources, uniformStops, caches);
}

// Accepts PatternType 2 alone, so a tiling pattern of that name gives nothing here. The pattern's
// own Matrix places the shading, the identity when it has none, and the current transform plays no
// part.
std::optional<ImportedGradient> readPDFShadingPattern(const PDFDocument2& doc, const std::string& name,
                                                      const PDFDict& patterns, const PDFDict& resources,
                                                      PDFPageCache* caches) {
    const PDFObj* entry = patterns.find(name);
    if (!entry) return std::nullopt;
    const PDFObj value = doc.resolve(*entry);
    const PDFDict* p = value.dictionary();
    if (!p || typeOf(doc, *p, "PatternType") != 2) return std::nullopt;
    const CGAffineTransform m = pdfMatrix(doc, *p, "Matrix").value_or(CGAffineTransform::identity);
    const PDFObj sh = doc.resolve(p->get("Shading"));
    return readPDFShadingObject(doc, sh, m, resources, false, caches);
}

// Unlike a pattern, a shading painted by name is placed by the current transform. The soft mask
// probe flag also asks for evenly spaced stops. An unknown name or an unreadable shading paints
// nothing.
void paintNamedPDFShading(const PDFDocument2& doc, const std::string& name, VecState& state) {
    const PDFObj* entry = state.shadingResources.find(name);
    if (!entry) return;
    const PDFObj value = doc.resolve(*entry);
    const PDFDict* d = value.dictionary();
    if (!d) return;
    std::optional<ImportedGradient> g = readPDFShadingObject(doc, value, state.gstate.ctm, state.colorSpaceResources,
                                                             state.softMaskProbe, state.caches.get());
    if (!g) return;
    // A mesh is drawn from its patches; a soft mask's probe takes its colour.
    if (g->mesh && !state.softMaskProbe) return paintPDFMesh(state, *g->mesh);
    // Writers give a gradient stops of their own opacity by masking the
    // colour shading with a grey copy of it along the same axis.
    if (!state.softMaskProbe)
        if (const auto mask = state.effectiveSoftMaskGradient())
            if (auto masked = maskedPDFGradient(*g, *mask)) g = std::move(masked);
    // Reached with the plain gradient too: without a mask gradient, or with one along another
    // axis, the colours are painted as they were read.
    paintPDFShading(state, *g);
}

// Moves the points and scales the radii by the matrix's mean scale, as the radial reader does.
// Stop positions are shares of the axis, so they carry over unchanged.
ImportedGradient transformedPDFGradient(const ImportedGradient& gradient, const CGAffineTransform& matrix) {
    ImportedGradient out = gradient;
    out.p0 = gradient.p0.applying(matrix);
    out.p1 = gradient.p1.applying(matrix);
    const double s = (std::hypot(matrix.a, matrix.b) + std::hypot(matrix.c, matrix.d)) / 2;
    out.r0 = gradient.r0 * s;
    out.r1 = gradient.r1 * s;
    return out;
}

namespace {

// The stops' colour at a position, straight between the neighbouring stops
// and flat beyond the ends; the stops are in position order.
RGBAColor gradientColorAt(const std::vector<ImportedGradient::Stop>& stops, double t) {
    // The list must not be empty. Where two stops share a position, the earlier one's colour is
    // given at it: with stops at 0, 0.5, 0.5 and 1, a position of 0.5 ends at the second.
    if (t <= stops.front().pos) return stops.front().color;
    for (size_t k = 1; k < stops.size(); ++k) {
        if (t > stops[k].pos) continue;
        const auto& a = stops[k - 1];
        const auto& b = stops[k];
        const double span = b.pos - a.pos;
        const double u = span > 0 ? (t - a.pos) / span : 1;
        return {a.color.r + u * (b.color.r - a.color.r), a.color.g + u * (b.color.g - a.color.g),
                a.color.b + u * (b.color.b - a.color.b), a.color.a + u * (b.color.a - a.color.a)};
    }
    return stops.back().color;
}

// The stable sort keeps stops at one position in their written order, which decides the colour on
// each side of a hard edge.
std::vector<ImportedGradient::Stop> sortedStops(std::vector<ImportedGradient::Stop> stops) {
    std::stable_sort(stops.begin(), stops.end(), [](const auto& a, const auto& b) { return a.pos < b.pos; });
    return stops;
}

// A NaN coordinate makes the comparison false, so such points never count as near.
bool near(CGPoint a, CGPoint b, double tolerance) { return std::hypot(a.x - b.x, a.y - b.y) <= tolerance; }

}  // namespace

// Merges a mask's alpha into a colour gradient as stops of their own opacity. It works only when
// both have the same kind and the same geometry, since then a position means the same place in
// both; otherwise it gives nothing.
std::optional<ImportedGradient> maskedPDFGradient(const ImportedGradient& colour, const ImportedGradient& mask) {
    if (colour.kind != mask.kind || colour.stops.empty() || mask.stops.empty()) return std::nullopt;
    const double extent = colour.kind == ImportedGradient::Kind::linear
                              ? std::hypot(colour.p1.x - colour.p0.x, colour.p1.y - colour.p0.y)
                              : std::max(std::abs(colour.r0), std::abs(colour.r1));
    // One hundredth of the axis length, or of the larger radius, but at least 0.01: an axis 200
    // long lets the ends differ by 2.
    const double tolerance = 0.01 * std::max(extent, 1.0);
    // An infinite tolerance would let any two axes match, so it is refused first.
    if (!std::isfinite(tolerance) || !near(colour.p0, mask.p0, tolerance) || !near(colour.p1, mask.p1, tolerance))
        return std::nullopt;
    if (colour.kind == ImportedGradient::Kind::radial &&
        !(std::abs(colour.r0 - mask.r0) <= tolerance && std::abs(colour.r1 - mask.r1) <= tolerance))
        return std::nullopt;
    const auto colours = sortedStops(colour.stops), alphas = sortedStops(mask.stops);
    // Either gradient may bend at its own stops, so the result is sampled at the positions of
    // both: colour stops at 0 and 1 with mask stops at 0, 0.4 and 1 give 0, 0.4 and 1.
    std::vector<double> positions;
    positions.reserve(colours.size() + alphas.size());
    for (const auto& s : colours) positions.push_back(s.pos);
    for (const auto& s : alphas) positions.push_back(s.pos);
    std::sort(positions.begin(), positions.end());
    std::vector<ImportedGradient::Stop> all;
    for (double t : positions) {
        // Positions found in both lists would yield the same stop twice; those within a billionth
        // count as one.
        if (!std::isfinite(t) || (!all.empty() && t - all.back().pos <= 1e-9)) continue;
        RGBAColor c = gradientColorAt(colours, t);
        // The colour's own opacity is kept as a factor: 0.8 under a mask of 0.5 gives 0.4.
        c.a = std::clamp(c.a * gradientColorAt(alphas, t).a, 0.0, 1.0);
        all.push_back({t, c});
    }
    // A stop that its neighbours already give adds nothing; a linear mask
    // over a two-stop shading comes out as two stops again.
    auto givenBy = [&](size_t from, size_t to, size_t k) {
        const RGBAColor e = gradientColorAt({all[from], all[to]}, all[k].pos);
        const RGBAColor& c = all[k].color;
        // Half a step of an 8-bit channel, a difference too small to show once colours are rounded
        // to bytes.
        constexpr double kChannel = 0.5 / 255;
        return std::abs(e.r - c.r) <= kChannel && std::abs(e.g - c.g) <= kChannel && std::abs(e.b - c.b) <= kChannel &&
               std::abs(e.a - c.a) <= kChannel;
    };
    std::vector<ImportedGradient::Stop> kept;
    size_t last = 0;
    for (size_t k = 0; k < all.size(); ++k) {
        if (k > 0 && k + 1 < all.size()) {
            bool redundant = true;
            // Every stop dropped since the last kept one is tested again against the longer span,
            // not just stop k. Testing k alone would let small errors add up along a slow curve
            // until the dropped stops were far off.
            for (size_t j = last + 1; j <= k && redundant; ++j) redundant = givenBy(last, k + 1, j);
            if (redundant) continue;
        }
        kept.push_back(all[k]);
        last = k;
    }
    ImportedGradient out = colour;
    out.stops = std::move(kept);
    return out;
}

// Reduces a tiling pattern to one opaque colour: its cell is drawn into a state of its own, the
// colours found are averaged by the area they cover, and the bare part of the cell counts as
// white. Gives nothing when the cell paints no measurable colour.
std::optional<RGBAColor> readPDFTilingPattern(const PDFDocument2& doc, const std::string& name,
                                              const PDFDict& patterns, const CGRect& pageBounds, int depth,
                                              const VecState* caller) {
    // A cell may itself paint with patterns, even its own; the cell is run at one level deeper, so
    // this test ends the nesting.
    if (depth > kMaxPDFTilingDepth || patterns.empty()) return std::nullopt;
    const PDFObj* entry = patterns.find(name);
    if (!entry) return std::nullopt;
    const PDFObj stream = doc.resolve(*entry);
    if (!stream.isStream() || stream.dictionary()->empty()) return std::nullopt;
    const PDFDict& p = *stream.dictionary();
    if (typeOf(doc, p, "PatternType") != 1) return std::nullopt;
    // The cell's colour from the operators that came out whole of data that
    // breaks off (its tile, drawn from the same part, names it).
    const auto data = pdfContentStreamData(doc, stream, nullptr, nullptr);
    if (!data) return std::nullopt;
    std::vector<double> box;
    const PDFObj bboxValue = doc.resolve(p.get("BBox"));
    if (!bboxValue.isArray()) return std::nullopt;
    for (const PDFObj& e : *bboxValue.asArray())
        if (const auto n = doc.resolve(e).asNumber()) box.push_back(*n);
    if (box.size() != 4) return std::nullopt;
    const double bw = std::fabs(box[2] - box[0]), bh = std::fabs(box[3] - box[1]);
    const auto xStep = doc.resolve(p.get("XStep")).asNumber(), yStep = doc.resolve(p.get("YStep")).asNumber();
    // Steps may be negative, which only turns the tiling's direction, so their size is used. A
    // missing or zero step falls back to the box, so tiles stand edge to edge.
    double xs = xStep ? std::fabs(*xStep) : bw, ys = yStep ? std::fabs(*yStep) : bh;
    if (xs == 0) xs = bw;
    if (ys == 0) ys = bh;
    // A step wider than the box leaves a gap that belongs to the cell as bare ground: a box 4 wide
    // with a step of 10 makes a cell 10 wide.
    const double cellW = std::max(xs, bw), cellH = std::max(ys, bh);
    if (!(cellW > 0) || !(cellH > 0)) return std::nullopt;
    // The cell draws into its own state so that its shapes are collected apart from the page's,
    // while the caller's budget and caches are handed on to it.
    VecState cell(pageBounds, 0, caller ? caller->budget : nullptr, caller ? caller->caches : nullptr);
    const PDFDict resources = dictOf(doc, p.find("Resources"));
    cell.patternResources = dictOf(doc, resources.find("Pattern"));
    cell.shadingResources = dictOf(doc, resources.find("Shading"));
    cell.colorSpaceResources = dictOf(doc, resources.find("ColorSpace"));
    // The cell's text is read with the fonts of its own resources only.
    cell.useFonts(pdfOwnFontTables(doc, resources, *cell.caches));
    const PDFDict xObjects = dictOf(doc, resources.find("XObject"));
    const PDFDict extGStates = dictOf(doc, resources.find("ExtGState"));
    ContentScanner sc(*data, cell.budget->limits.maxOperands);
    runFormContent(PDFRun{sc, cell, doc, depth + 1, extGStates, xObjects});
    double sumW = 0, sr = 0, sg = 0, sb = 0;
    for (const JSONObject& o : cell.annots) {
        const JSONValue* colourValue = o.find("fillColor");
        // The fill colour is preferred; an object without one as a string is counted by its
        // `color`.
        if (!colourValue || !colourValue->ifString()) colourValue = o.find("color");
        if (!colourValue || !colourValue->ifString()) continue;
        const std::string& colour = *colourValue->ifString();
        if (colour == "transparent") continue;
        const auto rgb = ColorMath::hexValue(colour);
        double weight = std::fabs(importDictNumber(o, "w").value_or(0) * importDictNumber(o, "h").value_or(0));
        // A straight horizontal or vertical line has a box without area, yet it inks the cell. It
        // is weighed by its length times its thickness, at least 0.5: 10 long at size 0.2 counts
        // 5.
        if (weight == 0) {
            if (const JSONValue* pts = o.find("points"); pts && pts->ifArray() && pts->ifArray()->size() >= 2) {
                std::vector<CGPoint> line;
                for (const JSONValue& e : *pts->ifArray()) {
                    const auto* xy = e.ifArray();
                    if (xy && xy->size() >= 2 && (*xy)[0].ifNumber() && (*xy)[1].ifNumber())
                        line.push_back({*(*xy)[0].ifNumber(), *(*xy)[1].ifNumber()});
                }
                if (line.size() >= 2) {
                    double length = 0;
                    for (size_t k = 1; k < line.size(); ++k)
                        length += std::hypot(line[k].x - line[k - 1].x, line[k].y - line[k - 1].y);
                    weight = length * std::max(importDictNumber(o, "size").value_or(1.0), 0.5);
                }
            }
        }
        // An infinite or NaN weight would spoil the whole average, so that shape is passed over.
        if (!(weight > 0) || !std::isfinite(weight)) continue;
        sumW += weight;
        sr += rgb.red * weight;
        sg += rgb.green * weight;
        sb += rgb.blue * weight;
    }
    if (!(sumW > 0)) return std::nullopt;
    // The share of the cell covered, capped at 1 because overlapping shapes are each counted in
    // full. Pure red over 25 of 100 gives 0.25, so the result is red 1 with green and blue at
    // 0.75.
    const double c = std::min(sumW / (cellW * cellH), 1.0);
    return RGBAColor{(1 - c) + c * (sr / sumW / 255), (1 - c) + c * (sg / sumW / 255), (1 - c) + c * (sb / sumW / 255),
                     1};
}
