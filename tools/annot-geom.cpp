// annot-geom triangulate RINGS.json
// annot-geom tessellate WORKSPACE [--layout N] [--zoom Z]
// annot-geom hit WORKSPACE [--layout N] --zoom Z X,Y ...
// annot-geom summary WORKSPACE
// Inspects the annotation geometry, one JSON line per answer, numbers in
// their shortest round-trip form (single-precision values as the float they
// are).
//   triangulate  per ring of a JSON array of rings (each an array of [x, y]):
//                its fill triangles as indices into its points, and whether
//                the fan fallback ran.
//   tessellate   per object of the page in drawing order: its design bounds,
//                its content bounds and its composed triangles as
//                [x, y, "rrggbbaa"] vertices, glow first; then the raster
//                bounds of the page's vector objects and the page's content
//                box (sheet included).
//   hit          per design point: the grid index's candidates in the order
//                it reports them, the winner the layout window picks among
//                those hit (highest z, 2 when unset, then the later object),
//                and the answer of a whole-page hit model built from the
//                page's render records in drawing order.
//   summary      per object of the active page: its design bounds, its
//                triangle count and what a click at its centre hits.
// The page is the workspace's active layout unless --layout names another.
//
// Bad arguments print the usage and exit with 2; a file that cannot be read
// or is not what is expected exits with 1 and names the fault.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/annot/AnnotBBoxGeneral.h"
#include "VeziDova/layout/AnnotBBoxIndex.h"
#include "VeziDova/annot/AnnotGeometryBuilder.h"
#include "VeziDova/annot/AnnotHitModel.h"
#include "VeziDova/layout/AnnotHitPick.h"
#include "VeziDova/annot/AnnotStore.h"
#include "VeziDova/layout/VectorToPngGeometry.h"
#include "VeziDova/layout/LayoutContentBounds.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/layout/LayoutSheetGeom.h"
#include "VeziDova/annot/LayoutZOrder.h"
#include "VeziDova/model/JSONIO.h"
#include "base/CommandLine.h"
#include "base/Overload.h"
#include "tools/ToolSupport.h"

namespace {

using ToolSupport::InputError;

constexpr uint64_t kMaxRingFileBytes = uint64_t{256} << 20;

constexpr const char* kUsage =
    "usage: annot-geom triangulate RINGS.json\n"
                 "       annot-geom tessellate WORKSPACE [--layout N] [--zoom Z]\n"
                 "       annot-geom hit WORKSPACE [--layout N] --zoom Z X,Y ...\n"
                 "       annot-geom summary WORKSPACE\n"
                 "  RINGS.json  an array of rings, each an array of [x, y] points\n"
                 "  N           the page (index into the workspace's layouts; default the active one)\n"
                 "  Z           the view zoom (default 1 for tessellate)\n";

int usage() {
    std::cerr << kUsage;
    return 2;
}

// ----- Numbers -----

// A float as the double its shortest decimal form reads as, so that the JSON
// writer prints that form.
JSONValue floatValue(float f) {
    if (!std::isfinite(f)) return JSONValue(static_cast<double>(f));
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, f);
    return JSONValue(std::strtod(std::string(buf, r.ptr).c_str(), nullptr));
}

std::optional<double> parseNumber(std::string_view s) {
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

JSONValue boundsValue(const std::optional<AnnotBBoxGeneral::Bounds>& b) {
    if (!b) return JSONValue();
    return JSONValue(JSONValue::Array{JSONValue(b->minX), JSONValue(b->minY), JSONValue(b->maxX), JSONValue(b->maxY)});
}

JSONValue rectValue(const CGRect& r) {
    return JSONValue(JSONValue::Array{JSONValue(r.origin.x), JSONValue(r.origin.y), JSONValue(r.size.width),
                                      JSONValue(r.size.height)});
}

JSONValue optionalId(const std::optional<std::string>& id) { return id ? JSONValue(*id) : JSONValue(); }

void printLine(JSONObject line) { std::cout << writeJSON(JSONValue(std::move(line))) << "\n"; }

// ----- triangulate -----

std::vector<std::vector<Float2>> readRings(const std::string& path) {
    std::string readError;
    const std::optional<std::string> bytes = base::readFile(path, kMaxRingFileBytes, &readError);
    if (!bytes) throw InputError(path + ": cannot read the rings: " + readError);
    JSONValue doc;
    try {
        doc = parseJSON(*bytes);
    } catch (const JSONParseError& e) {
        throw InputError(path + ": not JSON at byte " + std::to_string(e.offset) + ": " + e.what());
    }
    const JSONValue::Array* rings = doc.ifArray();
    if (!rings) throw InputError(path + ": the top level is not an array of rings");
    std::vector<std::vector<Float2>> out;
    out.reserve(rings->size());
    for (size_t r = 0; r < rings->size(); ++r) {
        const JSONValue::Array* points = (*rings)[r].ifArray();
        if (!points) throw InputError(path + ": ring " + std::to_string(r) + " is not an array of points");
        std::vector<Float2> ring;
        ring.reserve(points->size());
        for (size_t i = 0; i < points->size(); ++i) {
            const JSONValue::Array* p = (*points)[i].ifArray();
            const std::optional<double> x = p && p->size() >= 2 ? (*p)[0].doubleValue() : std::nullopt;
            const std::optional<double> y = p && p->size() >= 2 ? (*p)[1].doubleValue() : std::nullopt;
            if (!x || !y)
                throw InputError(path + ": point " + std::to_string(i) + " of ring " + std::to_string(r) +
                                 " is not [x, y]");
            ring.push_back({static_cast<float>(*x), static_cast<float>(*y)});
        }
        out.push_back(std::move(ring));
    }
    return out;
}

int triangulate(const std::string& path) {
    const std::vector<std::vector<Float2>> rings = readRings(path);
    for (size_t r = 0; r < rings.size(); ++r) {
        bool fan = false;
        const std::vector<AnnotGeometryBuilder::Triangle> tris = AnnotGeometryBuilder::triangulateFill(rings[r], &fan);
        JSONValue::Array list;
        list.reserve(tris.size());
        for (const AnnotGeometryBuilder::Triangle& t : tris)
            list.emplace_back(JSONValue::Array{JSONValue(t[0]), JSONValue(t[1]), JSONValue(t[2])});
        JSONObject line;
        line.set("ring", JSONValue(static_cast<int64_t>(r)));
        line.set("triangles", JSONValue(std::move(list)));
        line.set("fan", JSONValue(fan));
        printLine(std::move(line));
    }
    return 0;
}

// ----- The page -----

struct Page {
    std::shared_ptr<LayoutDoc> doc;
    // Object indices in drawing order.
    std::vector<size_t> order;
    const SharedList<Annotation>& objects() const { return doc->activePage().annotsList(); }
    const Layout& layout() const { return doc->activePage(); }
};

Page openPage(const std::string& path, std::optional<int64_t> layoutIndex) {
    ToolSupport::LoadedWorkspace w = ToolSupport::readWorkspace(path);
    std::vector<Layout> layouts = w.workspace.layouts.value_or(std::vector<Layout>{});
    const int64_t index = layoutIndex.value_or(w.workspace.activeLayout.value_or(0));
    if (layouts.empty()) throw InputError(path + ": the workspace has no layout");
    if (index < 0 || static_cast<uint64_t>(index) >= layouts.size())
        throw InputError(path + ": no layout " + std::to_string(index) + " (the workspace has " +
                         std::to_string(layouts.size()) + ")");
    Page page;
    page.doc = LayoutDoc::make(std::move(layouts), index);
    for (const auto& [kind, i] : LayoutZOrder::drawOrder(page.layout().itemsList(), page.objects()))
        if (kind == LayoutZOrder::Kind::annot) page.order.push_back(i);
    return page;
}

// The page's objects composed by an annotation store at the zoom.
AnnotStore composedStore(const Page& page, float zoom) {
    AnnotStore store;
    store.setTessellationZoom(zoom);
    std::vector<AnnotStore::Record> records;
    for (size_t i : page.order)
        if (auto r = LayoutRender::storeRecord(page.objects()[i])) records.push_back(std::move(*r));
    store.apply(records, {});
    return store;
}

// The flat-coloured triangles of an object, glow first.
std::vector<GeomVertexGPU> trianglesOf(const AnnotStore& store, const std::optional<std::string>& id) {
    std::vector<GeomVertexGPU> out;
    const AnnotStore::Cached* c = id ? store.cached(*id) : nullptr;
    if (!c) return out;
    std::visit(base::Overload{
                   [&](const AnnotStore::CachedShape& s) {
                       out = s.gloss;
                       out.insert(out.end(), s.body.begin(), s.body.end());
                   },
                   [&](const AnnotStore::CachedTex& t) { out = t.gloss; },
                   [](const auto&) {},
               },
               *c);
    return out;
}

std::string rgbaHex(uint32_t packed) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x", packed & 0xFFu, (packed >> 8) & 0xFFu, (packed >> 16) & 0xFFu,
                  (packed >> 24) & 0xFFu);
    return buf;
}

std::optional<int64_t> layoutOption(const std::vector<std::string_view>& args, size_t& k) {
    if (args[k] != "--layout" || k + 1 >= args.size()) return std::nullopt;
    const std::optional<double> v = parseNumber(args[k + 1]);
    if (!v || *v != std::floor(*v) || *v < 0 || *v > 1e9) throw InputError("--layout needs a page index");
    ++k;
    return static_cast<int64_t>(*v);
}

// ----- tessellate -----

int tessellate(const std::string& path, std::optional<int64_t> layout, double zoom) {
    const Page page = openPage(path, layout);
    const AnnotStore store = composedStore(page, static_cast<float>(zoom));
    for (size_t i : page.order) {
        const Annotation& a = page.objects()[i];
        JSONValue::Array vertices;
        for (const GeomVertexGPU& v : trianglesOf(store, a.id))
            vertices.emplace_back(
                JSONValue::Array{floatValue(v.position.x), floatValue(v.position.y), JSONValue(rgbaHex(v.packedColor))});
        JSONObject line;
        line.set("id", optionalId(a.id));
        line.set("type", optionalId(a.type));
        line.set("design", boundsValue(AnnotBBoxGeneral::designBounds(a)));
        line.set("content", boundsValue(LayoutContentBounds::objectBounds(a)));
        line.set("triangles", JSONValue(std::move(vertices)));
        printLine(std::move(line));
    }
    const CGSize sheet = LayoutSheetGeom::sheetSize(page.layout().paper);
    LayoutContentBoundsCache::State cache;
    JSONObject line;
    line.set("page", JSONValue(page.doc->activeLayout()));
    // The area a conversion of the page's vector objects to a picture covers.
    std::vector<Annotation> vector;
    for (const Annotation& a : page.objects())
        if (a.type && (*a.type == "rect" || *a.type == "ellipse" || *a.type == "polygon" || *a.type == "bezier" ||
                       *a.type == "line" || *a.type == "arrow" || *a.type == "text"))
            vector.push_back(a);
    const auto raster = VectorToPngGeometry::rasterBounds(vector);
    line.set("rasterBounds", raster ? JSONValue(JSONValue::Array{JSONValue(raster->x), JSONValue(raster->y),
                                                                 JSONValue(raster->w), JSONValue(raster->h)})
                                    : JSONValue());
    line.set("contentBox", rectValue(LayoutContentBoundsCache::bounds(cache, *page.doc, sheet.width, sheet.height)));
    printLine(std::move(line));
    return 0;
}

// ----- hit -----

int hit(const std::string& path, std::optional<int64_t> layout, double zoom, const std::vector<CGPoint>& points) {
    const Page page = openPage(path, layout);
    const AnnotStore store = composedStore(page, static_cast<float>(zoom));
    std::vector<std::string> ids;
    for (size_t i : page.order)
        if (page.objects()[i].id) ids.push_back(*page.objects()[i].id);
    AnnotHitModel model;
    model.build(AnnotHitModel::shapesFromStore(ids, store));
    AnnotBBoxIndex index;
    for (const CGPoint& p : points) {
        const AnnotHitPick::Pick pick = AnnotHitPick::click(index, page.doc, page.objects(), p.x, p.y, zoom);
        JSONValue::Array candidates;
        for (int32_t c : pick.candidates) candidates.push_back(optionalId(page.objects()[static_cast<size_t>(c)].id));
        const std::optional<AnnotHitModel::HitResult> answer = model.hitAt(p.x, p.y, zoom);
        JSONObject line;
        line.set("point", JSONValue(JSONValue::Array{JSONValue(p.x), JSONValue(p.y)}));
        line.set("candidates", JSONValue(std::move(candidates)));
        line.set("winner", pick.winner ? optionalId(page.objects()[*pick.winner].id) : JSONValue());
        line.set("hitAt", answer ? JSONValue(answer->id) : JSONValue());
        printLine(std::move(line));
    }
    return 0;
}

// ----- summary -----

int summary(const std::string& path) {
    const Page page = openPage(path, std::nullopt);
    const AnnotStore store = composedStore(page, 1);
    AnnotBBoxIndex index;
    for (size_t i : page.order) {
        const Annotation& a = page.objects()[i];
        const std::optional<AnnotBBoxGeneral::Bounds> b = AnnotBBoxGeneral::designBounds(a);
        JSONObject line;
        line.set("id", optionalId(a.id));
        line.set("type", optionalId(a.type));
        line.set("bounds", boundsValue(b));
        line.set("triangles", JSONValue(static_cast<int64_t>(trianglesOf(store, a.id).size() / 3)));
        JSONValue hits;
        if (b) {
            const AnnotHitPick::Pick pick =
                AnnotHitPick::click(index, page.doc, page.objects(), (b->minX + b->maxX) / 2, (b->minY + b->maxY) / 2, 1);
            if (pick.winner) hits = optionalId(page.objects()[*pick.winner].id);
        }
        line.set("centreHits", std::move(hits));
        printLine(std::move(line));
    }
    return 0;
}

std::optional<CGPoint> parsePoint(std::string_view s) {
    const size_t comma = s.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const std::optional<double> x = parseNumber(s.substr(0, comma));
    const std::optional<double> y = parseNumber(s.substr(comma + 1));
    if (!x || !y) return std::nullopt;
    return CGPoint(*x, *y);
}

int run(const std::vector<std::string_view>& args) {
    if (args.size() == 2 && args[0] == "triangulate") return triangulate(std::string(args[1]));
    if (args.size() == 2 && args[0] == "summary") return summary(std::string(args[1]));
    if (args.size() < 2 || (args[0] != "tessellate" && args[0] != "hit")) return usage();
    std::optional<int64_t> layout;
    std::optional<double> zoom;
    std::vector<CGPoint> points;
    for (size_t k = 2; k < args.size(); ++k) {
        if (args[k] == "--layout" && k + 1 < args.size()) {
            layout = layoutOption(args, k);
        } else if (args[k] == "--zoom" && k + 1 < args.size()) {
            zoom = parseNumber(args[++k]);
            if (!zoom || !(*zoom > 0)) throw InputError("--zoom needs a number above 0");
        } else if (args[0] == "hit" && parsePoint(args[k])) {
            points.push_back(*parsePoint(args[k]));
        } else {
            return usage();
        }
    }
    if (args[0] == "tessellate") return tessellate(std::string(args[1]), layout, zoom.value_or(1));
    if (!zoom || points.empty()) return usage();
    return hit(std::string(args[1]), layout, *zoom, points);
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto done = base::cli::answerStandardSwitches("annot-geom", kUsage, argc, argv, {{"--layout", 1}, {"--zoom", 1}})) return *done;
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    return ToolSupport::runTool("annot-geom", [&] { return run(args); });
}
