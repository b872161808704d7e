// libFuzzer target: raw rings of 32-bit floats (any bit pattern, NaN and
// infinities included) through the tessellation helpers, the fill
// triangulator, the shape builder, strokes and glows, store records and the
// annotation store, and the hit shapes and whole-page hit index; then pages of
// layout objects, made from the ring or decoded from workspace JSON, through
// design and content bounds, the render records, the bounding-box grid index
// (cold, after a move, and its two query strategies against each other) and
// the whole-page hit model. Triangles must index their ring, vertex lists
// must come in threes, a candidate must be an object of the page reported
// once, and a hit must name a shape that was given.
//
// Input: one byte of flags, one byte of rotation, then the points as pairs
// of little-endian floats. With the flag 128 the bytes after the first are
// instead the JSON of one layout page.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "VeziDova/annot/AnnotGeometryBuilder.h"
#include "VeziDova/annot/AnnotHitModel.h"
#include "VeziDova/annot/AnnotStore.h"
#include "VeziDova/annot/AnnotTessellate.h"
#include "VeziDova/annot/AnnotBBoxGeneral.h"
#include "VeziDova/layout/AnnotBBoxIndex.h"
#include "VeziDova/layout/AnnotHitPick.h"
#include "VeziDova/layout/LayoutContentBounds.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/model/JSONIO.h"
#include "VeziDova/model/Layout.h"

namespace {

// Enough for pathological rings while each input stays well inside the
// timeout under the sanitizers.
constexpr size_t kMaxPoints = 256;

void check(bool ok) {
    if (!ok) std::abort();
}

float floatAt(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, sizeof f);
    return f;
}

void checkTriangles(const std::vector<AnnotGeometryBuilder::Triangle>& tris, size_t n) {
    for (const auto& t : tris)
        for (int64_t i : t) check(i >= 0 && static_cast<size_t>(i) < n);
}

constexpr size_t kMaxObjects = 64;

// Every candidate an object of the page, each once.
void checkCandidates(const std::vector<int32_t>& got, size_t n) {
    std::vector<bool> seen(n, false);
    for (int32_t i : got) {
        check(i >= 0 && static_cast<size_t>(i) < n);
        check(!seen[static_cast<size_t>(i)]);
        seen[static_cast<size_t>(i)] = true;
    }
}

// A page through bounds, records and both hit indexes, clicked at the points.
void clickPage(std::vector<Annotation> objects, const std::vector<Float2>& points, float zoom) {
    // Text layout has fuzz targets of its own and is slow under the
    // sanitizers: text objects stay out.
    std::erase_if(objects, [](const Annotation& a) { return a.type == "text"; });
    if (objects.size() > kMaxObjects) objects.resize(kMaxObjects);
    for (const Annotation& a : objects) {
        (void)AnnotBBoxGeneral::designBounds(a);
        (void)AnnotHitModel::hitShape(a);
    }
    Layout layout;
    layout.setAnnotsList(objects);
    const std::shared_ptr<LayoutDoc> doc = LayoutDoc::make({layout}, 0);
    const SharedList<Annotation>& page = doc->activePage().annotsList();
    (void)LayoutContentBounds::compute(doc->activePage().itemsList(), page);

    AnnotStore store;
    store.apply(LayoutRender::storeRecords(page, 1), {});
    std::vector<std::string> ids;
    std::unordered_set<std::string> given;
    for (const Annotation& a : page)
        if (a.id) ids.push_back(*a.id), given.insert(*a.id);
    AnnotHitModel model;
    model.build(AnnotHitModel::shapesFromStore(ids, store));

    AnnotBBoxIndex index;
    auto clickAll = [&] {
        for (size_t k = 0; k < points.size() && k < 8; ++k) {
            const AnnotHitPick::Pick pick = AnnotHitPick::click(index, doc, page, points[k].x, points[k].y, zoom);
            checkCandidates(pick.candidates, page.size());
            if (pick.winner) check(*pick.winner < page.size());
            if (auto hit = model.hitAt(points[k].x, points[k].y, zoom)) check(given.count(hit->id) == 1);
            // Both query strategies answer alike where walking is affordable.
            const float r = static_cast<float>(k) * 40;
            std::vector<int32_t> walk, contents;
            const bool walked = index.queryByWalk(points[k].x, points[k].y, r, page, [&](int32_t i) { walk.push_back(i); });
            const bool read =
                index.queryByContents(points[k].x, points[k].y, r, page, [&](int32_t i) { contents.push_back(i); });
            check(walked == read && walk == contents);
        }
    };
    clickAll();
    if (!page.empty() && page[0].id) {
        const std::string id = *page[0].id;
        const Float2 to = points.empty() ? Float2{} : points.back();
        doc->updateAnnotation(0, id, std::vector<std::string>{id}, [&](Annotation& a) { a.x = to.x, a.y = to.y; });
        clickAll();
    }
}

// Objects of every kind from the hostile numbers of a ring.
std::vector<Annotation> objectsFrom(const std::vector<Float2>& ring, float rotation) {
    static const char* const kTypes[] = {"rect", "ellipse", "line", "arrow", "polygon", "bezier", "image", "pdf"};
    std::vector<Annotation> out;
    for (size_t i = 0; i + 1 < ring.size() && out.size() < 16; i += 2) {
        Annotation a;
        a.id = "o" + std::to_string(i % 5);  // repeated ids too
        a.type = kTypes[i / 2 % std::size(kTypes)];
        a.x = ring[i].x, a.y = ring[i].y, a.w = ring[i + 1].x, a.h = ring[i + 1].y;
        a.x2 = ring[i + 1].x, a.y2 = ring[i].y;
        a.size = ring[i + 1].y;
        if (i % 3 == 0) a.rotation = rotation;
        if (i % 4 == 1) a.z = ring[i].x;
        a.points = std::vector<std::vector<double>>{{ring[i].x, ring[i].y}, {ring[i + 1].x, ring[i + 1].y}, {0, 0}};
        a.commands = std::vector<BezierCmd2>{BezierCmd2{"M", ring[i].x, ring[i].y, {}, {}, {}, {}},
                                             BezierCmd2{"C", ring[i + 1].x, ring[i + 1].y, 0, 0, ring[i].y, ring[i].x}};
        out.push_back(std::move(a));
    }
    return out;
}

void decodedPage(const uint8_t* data, size_t size) {
    try {
        JSONValue value = parseJSON(std::string_view(reinterpret_cast<const char*>(data), size));
        coding::Path path;
        const Layout layout = Layout::decode(value, path);
        std::vector<Float2> points;
        for (const Annotation& a : layout.annotsList())
            points.push_back({static_cast<float>(a.x.value_or(0)), static_cast<float>(a.y.value_or(0))});
        clickPage(layout.annotsList().toVector(), points, 1);
    } catch (const std::exception&) {
        // Input that is no page is the decoder's answer, not a finding.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    if (data[0] & 128) {
        decodedPage(data + 1, size - 1);
        return 0;
    }
    const uint8_t flags = data[0];
    const float rotation = static_cast<float>(static_cast<int8_t>(data[1])) * 3.0f;
    std::vector<Float2> ring;
    for (size_t i = 2; i + 8 <= size && ring.size() < kMaxPoints; i += 8)
        ring.push_back({floatAt(data + i), floatAt(data + i + 4)});
    const bool closed = flags & 1;
    const Float4 fill{0.2f, 0.4f, 0.6f, flags & 2 ? 1.0f : 0.0f};
    const Float4 stroke{0, 0, 0, 1};
    const float strokeW = ring.empty() ? 1.0f : ring[0].x;  // hostile widths too

    // Fill triangulation.
    checkTriangles(AnnotGeometryBuilder::triangulateFill(ring), ring.size());

    // Tessellation helpers on the ring as a polygon and as a path.
    AnnotTessellate::RingInput in;
    in.kind = flags & 4 ? AnnotTessellate::ShapeKind::bezier : AnnotTessellate::ShapeKind::polygon;
    in.points = ring;
    for (size_t i = 0; i < ring.size(); ++i) {
        const Float2 p = ring[i];
        const bool cubic = (i % 3 == 2) && i >= 2;
        // A move every seventh point makes paths of several subpaths.
        in.commands.push_back({i % 7 == 0 ? 'M' : (cubic ? 'C' : 'L'), p.x, p.y, ring[i - cubic * 1].x,
                               ring[i - cubic * 1].y, ring[i - cubic * 2].x, ring[i - cubic * 2].y, cubic});
    }
    in.closed = closed;
    in.rotation = rotation;
    in.zoom = ring.size() > 1 ? ring[1].y : 1;
    for (const auto& r : AnnotTessellate::rings(in)) checkTriangles(AnnotGeometryBuilder::triangulateFill(r), r.size());
    (void)AnnotTessellate::ring(in);
    if (ring.size() >= 2) {
        (void)AnnotTessellate::ellipseSegmentCount(ring[0].x, ring[0].y, ring[1].x);
        const auto arrow = AnnotTessellate::arrowGeometry(ring[0], ring[1], true, true, flags & 8 ? "slim" : "", ring[1].x,
                                                          strokeW);
        check(arrow.heads.size() == 2);
    }

    // Strokes, joins, glows and paths.
    std::vector<GeomVertexGPU> v;
    AnnotGeometryBuilder::joinGeometry(ring, closed, strokeW, stroke, v);
    check(v.size() % 3 == 0);
    check(AnnotGeometryBuilder::strokeTriangles(ring, closed, strokeW, 3, 0.5f, stroke).size() % 3 == 0);
    (void)AnnotGeometryBuilder::buildPath(ring, closed, fill, stroke, strokeW);

    // Records through the store: polygon, bezier, rect, ellipse, line and
    // arrow shapes and a gradient ring, all from the same hostile numbers.
    std::vector<AnnotStore::Record> records;
    const AnnotTessellate::ShapeKind kinds[] = {AnnotTessellate::ShapeKind::polygon, AnnotTessellate::ShapeKind::bezier,
                                                AnnotTessellate::ShapeKind::rect,    AnnotTessellate::ShapeKind::ellipse,
                                                AnnotTessellate::ShapeKind::line,    AnnotTessellate::ShapeKind::arrow};
    const Float2 a = ring.empty() ? Float2{} : ring.front();
    const Float2 b = ring.empty() ? Float2{} : ring.back();
    for (size_t k = 0; k < std::size(kinds); ++k) {
        AnnotStore::Shape s;
        s.kind = kinds[k];
        s.x = a.x;
        s.y = a.y;
        s.w = b.x;
        s.h = b.y;
        s.x2 = b.x;
        s.y2 = b.y;
        s.points = ring;
        s.commands = in.commands;
        s.closed = closed;
        s.rotationDeg = rotation;
        s.fill = fill;
        s.stroke = stroke;
        s.strokeW = strokeW;
        s.arrowHeadStart = flags & 16;
        s.arrowHeadEnd = true;
        s.arrowScale = ring.size() > 2 ? ring[2].x : 1;
        // One dashed shape per input: a hostile pattern costs a full dash
        // walk, and several would outlast the fuzzer's timeout.
        if ((flags & 32) && k == data[1] % std::size(kinds)) s.lineDash = "dashDot";
        AnnotStore::Record r;
        r.id = "s" + std::to_string(k);
        r.body = std::move(s);
        if (flags & 64) r.gloss = AnnotStore::GlossInput{{1, 1, 0, 1}, b.x, a.y};
        records.push_back(std::move(r));
    }
    AnnotStore::GradientBody g;
    g.kind = in.kind;
    g.points = ring;
    g.commands = in.commands;
    g.rotationDeg = rotation;
    g.strokeW = strokeW;
    AnnotStore::Record gr;
    gr.id = "g";
    gr.body = g;
    records.push_back(gr);
    AnnotStore::Record img;
    img.id = "i";
    img.body = AnnotStore::ImageBody{a.x, a.y, b.x, b.y, rotation, bool(flags & 1), bool(flags & 2)};
    img.gloss = AnnotStore::GlossInput{{1, 1, 1, 1}, 2, 0};
    records.push_back(img);

    AnnotStore store;
    store.apply(records, {"missing"});
    std::vector<std::string> ids;
    for (const auto& r : records) ids.push_back(r.id);
    (void)store.compose(ids, a.x, a.y);
    check(store.geometry(ids).size() % 3 == 0);
    (void)store.residentItems(ids, 3, static_cast<int64_t>(flags) * 10);
    (void)store.setTessellationZoom(in.zoom);
    (void)store.residentItemsExcluding(ids, {"s1"}, 3, 500);

    // Hit shapes and the hit index.
    std::vector<AnnotHitModel::HitShape> shapes = AnnotHitModel::shapesFromStore(ids, store);
    for (size_t k = 0; k < shapes.size(); ++k) shapes[k].hitBase = k < ring.size() ? ring[k].y : 14;
    std::unordered_set<std::string> given;
    for (const auto& s : shapes) given.insert(s.id);
    AnnotHitModel model;
    model.build(shapes);
    for (size_t k = 0; k < ring.size() && k < 16; ++k) {
        const double zoom = ring[(k + 1) % ring.size()].x;
        if (auto hit = model.hitAt(ring[k].x, ring[k].y, zoom)) check(given.count(hit->id) == 1);
    }
    clickPage(objectsFrom(ring, rotation), ring, ring.size() > 3 ? ring[3].x : 1);

    if (!shapes.empty()) {
        std::vector<AnnotHitModel::HitShape> moved{shapes.front()};
        moved[0].x = b.y;
        moved[0].rotationDeg = rotation * 7;
        check(model.update({moved[0].id}, moved));
        if (auto hit = model.hitAt(b.y, b.x, 1)) check(given.count(hit->id) == 1);
    }
    return 0;
}
