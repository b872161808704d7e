// Render records of layout objects: one object becomes a shape, a text, an
// image or a gradient-filled shape with its glow and shape text. The batch
// form converts large pages on a concurrent loop.

#include <algorithm>
#include <cmath>

#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/annot/ShapeText.h"
#include "VeziDova/text/TextFloat.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "base/SystemFacts.h"

namespace LayoutRender {

namespace {

using AnnotTessellate::ShapeKind;

float f(const std::optional<double>& v) { return TextFloat::narrow(v.value_or(0.0)); }

Float4 rgba(const TextLayout::RGBA& c) { return {c.r, c.g, c.b, c.a}; }

// An empty stop list counts as no gradient, so the object falls back to its plain fill colour.
bool hasGradientStops(const Annotation& a) { return a.fillGradient && a.fillGradient->stops && !a.fillGradient->stops->empty(); }

std::vector<Float2> pointsOf(const Annotation& a) {
    std::vector<Float2> out;
    if (!a.points) return out;
    out.reserve(a.points->size());
    // Points with fewer than two numbers are dropped, as localBounds does, so the drawn outline
    // and its box rest on the same points.
    for (const auto& p : *a.points)
        if (p.size() >= 2) out.push_back({TextFloat::narrow(p[0]), TextFloat::narrow(p[1])});
    return out;
}

std::vector<AnnotTessellate::BezierCmd> commandsOf(const Annotation& a) {
    std::vector<AnnotTessellate::BezierCmd> out;
    if (!a.commands) return out;
    out.reserve(a.commands->size());
    for (const BezierCmd2& c : *a.commands) out.push_back(bezierCmd(c));
    return out;
}

// Objects are large and a conversion reads a field here and there across
// their first few hundred bytes, each read a cache miss the hardware does not
// see coming; fetching the object after next meanwhile hides most of them.
constexpr size_t kPrefetchAhead = 2;

void prefetchObject(const Annotation& a) {
    // The fields a record reads lead the object; of the fill gradient, only
    // whether it is there (its last bytes) unless it is.
    const char* const from = reinterpret_cast<const char*>(&a);
    const char* const to = reinterpret_cast<const char*>(&a.fillGradient);
    // Steps by 64 bytes, a common cache line size. This depends on the order of the fields in
    // Annotation: one moved behind fillGradient is no longer fetched early, which costs time but
    // can't change a result.
    for (const char* p = from; p < to; p += 64) __builtin_prefetch(p);
    __builtin_prefetch(to + sizeof(a.fillGradient) - 1);
}

constexpr size_t kParallelFrom = 512;
constexpr size_t kMaxChunks = 8;

}  // namespace

const std::map<std::string, float, std::less<>>& arrowScales() {
    static const std::map<std::string, float, std::less<>> table{{"small", 0.9f}, {"medium", 1.22f}, {"large", 1.55f}};
    return table;
}

float strokeWidthPx(const Annotation& a) {
    // A given size is used as it is, including 0, so only an absent size gets the default: 2.67
    // pixels for a polygon and 1.33 for a rectangle.
    if (a.size) return TextFloat::narrow(*a.size * TextLayout::pxPerPt);
    const bool path = a.type == "polygon" || a.type == "bezier";
    return TextFloat::narrow((path ? 2.0 : 1.0) * TextLayout::pxPerPt);
}

bool hasFill(const Annotation& a) {
    // A gradient counts as a fill whatever fillColor says. The two names below are matched
    // exactly, lower case only.
    if (hasGradientStops(a)) return true;
    return a.fillColor && !a.fillColor->empty() && *a.fillColor != "none" && *a.fillColor != "transparent";
}

std::optional<AnnotStoreRecord::GlossInput> glossInput(const Annotation& a) {
    if (!a.gloss) return std::nullopt;
    // Without a size the glow is 4 pixels wide, not 4 points. The test that follows is written as
    // a negation so that NaN is rejected along with 0 and negative widths.
    const float width = a.gloss->sizePt ? TextFloat::narrow(*a.gloss->sizePt * TextLayout::pxPerPt) : 4.0f;
    if (!(width > 0)) return std::nullopt;
    // The opacity stored with the glow is a percentage and becomes the feather, 40 giving 0.4. The
    // transparency of the glow colour comes from the object's own opacity instead.
    const float feather =
        a.gloss->opacity ? std::clamp(TextFloat::narrow(*a.gloss->opacity / 100.0), 0.0f, 1.0f) : 0.0f;
    const std::string color = a.gloss->color && !a.gloss->color->empty() ? *a.gloss->color : "#fff";
    const double factor = std::clamp(a.opacity.value_or(1.0), 0.0, 1.0);
    return AnnotStoreRecord::GlossInput{rgba(TextLayout::parseColor(color, factor)), width, feather};
}

// Texts, images and pdf objects have no shape kind, so the result may be dereferenced only after
// the type has been checked, as storeRecord does.
std::optional<ShapeKind> shapeKind(const std::string& type) {
    if (type == "rect") return ShapeKind::rect;
    if (type == "ellipse") return ShapeKind::ellipse;
    if (type == "line") return ShapeKind::line;
    if (type == "arrow") return ShapeKind::arrow;
    if (type == "polygon") return ShapeKind::polygon;
    if (type == "bezier") return ShapeKind::bezier;
    return std::nullopt;
}

AnnotTessellate::BezierCmd bezierCmd(const BezierCmd2& c) {
    AnnotTessellate::BezierCmd out;
    const std::string name = c.cmd.value_or("");
    // Only the first letter counts, in either case, and a missing name is read as a move. The cast
    // to unsigned char is needed because toupper is undefined for negative values.
    out.op = name.empty() ? 'M' : static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    out.hasC = out.op == 'C';
    out.x = f(c.x);
    out.y = f(c.y);
    out.x1 = f(c.x1);
    out.y1 = f(c.y1);
    out.x2 = f(c.x2);
    out.y2 = f(c.y2);
    return out;
}

std::optional<AnnotStoreRecord::GradPayload> gradPayload(const Annotation& a) {
    if (!hasGradientStops(a)) return std::nullopt;
    const auto box = localBounds(a);
    if (!box) return std::nullopt;
    const Gradient& g = *a.fillGradient;
    AnnotStoreRecord::GradPayload p;
    // The floor keeps both sizes above zero for a flat path, such as a polygon whose points share
    // one y.
    const float width = std::max(box->maxX - box->minX, 1e-6f), height = std::max(box->maxY - box->minY, 1e-6f);
    const Float2 centre{(box->minX + box->maxX) / 2, (box->minY + box->maxY) / 2};
    // Object and fill opacity are combined here, while the opacity of the single stops is already
    // in the ramp's alpha bytes.
    p.alpha = TextFloat::narrow(a.opacity.value_or(1.0) * a.fillOpacity.value_or(1.0));
    p.ramp = gradientRamp(*g.stops);
    Float2 first, second;
    if (g.type.value_or("linear") == "radial") {
        const float cx = f(g.cx.value_or(0.5)), cy = f(g.cy.value_or(0.5));
        // The focal point falls back to the centre for each coordinate separately. All four values
        // are fractions of the unrotated box.
        const float fx = g.fx ? f(g.fx) : cx, fy = g.fy ? f(g.fy) : cy;
        first = {box->minX + cx * width, box->minY + cy * height};
        second = {box->minX + fx * width, box->minY + fy * height};
        // The radius is a fraction of half the longer side: a 200 × 100 box with the default 0.75
        // gets 75 pixels.
        p.radius = f(g.radius.value_or(0.75)) * std::max(width, height) * 0.5f;
        p.aspect = f(g.aspect.value_or(1.0));
        p.radial = true;
    } else {
        const AnnotTessellate::Turn dir = AnnotTessellate::turnFor(f(g.angle.value_or(90.0)));
        // Half the box's extent along the gradient direction, so the blend starts and ends level
        // with the outermost corners. A 200 × 100 box gives 100 at 0 degrees, 50 at 90 and about
        // 106 at 45. The default of 90 runs from the top edge to the bottom.
        float half = (std::fabs(dir.cos) * width + std::fabs(dir.sin) * height) / 2;
        if (!(half > 0)) half = 1;
        first = {centre.x - dir.cos * half, centre.y - dir.sin * half};
        second = {centre.x + dir.cos * half, centre.y + dir.sin * half};
        p.radius = 1;
        p.aspect = 1;
        p.radial = false;
    }
    const float rot = f(a.rotation);
    // The gradient is laid out in the unrotated box first and then turned with the object about
    // the same centre as in rotatedBounds. Turning earlier would mix page coordinates with
    // fractions of the unrotated box.
    if (rot != 0) {
        const AnnotTessellate::Turn t = AnnotTessellate::turnFor(rot);
        first = AnnotTessellate::turnPoint(first, t, centre);
        second = AnnotTessellate::turnPoint(second, t, centre);
    }
    // Just the coordinates of the gradient's own kind are filled in; the other set keeps its
    // defaults, so p.radial must be read first.
    if (p.radial) {
        p.cx = first.x;
        p.cy = first.y;
        p.fx = second.x;
        p.fy = second.y;
    } else {
        p.ax = first.x;
        p.ay = first.y;
        p.bx = second.x;
        p.by = second.y;
    }
    return p;
}

std::optional<Record> storeRecord(const Annotation& a) {
    if (!a.type || !a.id) return std::nullopt;
    const std::string& type = *a.type;
    const double opacity = a.opacity.value_or(1.0);
    // Stroke and fill each multiply their own opacity with the object's, so fading the object
    // fades both.
    const Float4 stroke = rgba(TextLayout::parseColor(a.color.value_or("#000"), opacity * a.strokeOpacity.value_or(1.0)));
    const double fillAlpha = opacity * a.fillOpacity.value_or(1.0);
    const auto gloss = glossInput(a);
    const float x = f(a.x), y = f(a.y), w = f(a.w), h = f(a.h), rot = f(a.rotation);
    const auto kind = shapeKind(type);
    const bool closedKind = type == "rect" || type == "ellipse" || type == "polygon" || type == "bezier";

    if (closedKind && hasGradientStops(a)) {
        // Without a payload, for instance when the path has no usable bounds, control falls
        // through to the plain shape below and the outline is still drawn.
        if (auto payload = gradPayload(a)) {
            AnnotStoreRecord::GradientBody body;
            body.kind = *kind;
            body.x = x;
            body.y = y;
            body.w = w;
            body.h = h;
            body.points = pointsOf(a);
            body.commands = commandsOf(a);
            body.closed = a.closed.value_or(false);
            body.rotationDeg = rot;
            body.stroke = stroke;
            body.strokeW = strokeWidthPx(a);
            body.grad = std::move(*payload);
            return Record{*a.id, std::move(body), gloss, ShapeText::placement(a)};
        }
    }

    if (type == "line" || type == "arrow") {
        // The ends come back already turned, so rotationDeg isn't set for this record; passing the
        // angle on as well would apply it twice.
        const auto [start, end] = lineEnds(a);
        AnnotStoreRecord::Shape s;
        s.kind = *kind;
        s.x = start.x;
        s.y = start.y;
        s.x2 = end.x;
        s.y2 = end.y;
        s.stroke = stroke;
        s.strokeW = strokeWidthPx(a);
        s.arrowStyle = "classic";
        s.arrowScale = 1.0f;
        s.arrowHeadStart = false;
        s.arrowHeadEnd = true;
        if (type == "line") {
            // The dash pattern is passed on for lines but not for arrows.
            s.lineDash = a.lineDash;
        } else {
            const AnnotTessellate::HeadEnds ends =
                AnnotTessellate::arrowHeadEnds(a.arrowHead ? std::optional<std::string_view>(*a.arrowHead) : std::nullopt);
            s.arrowHeadStart = ends.start;
            s.arrowHeadEnd = ends.end;
            s.arrowStyle = a.arrowStyle.value_or("classic");
            const auto& scales = arrowScales();
            // An absent size means medium, 1.22, whereas a name that isn't in the table gives 1.0.
            const auto it = scales.find(a.arrowSize.value_or("medium"));
            s.arrowScale = it != scales.end() ? it->second : 1.0f;
        }
        return Record{*a.id, std::move(s), gloss, std::nullopt};
    }

    if (closedKind) {
        AnnotStoreRecord::Shape s;
        s.kind = *kind;
        if (type == "rect" || type == "ellipse") {
            s.x = x;
            s.y = y;
            s.w = w;
            s.h = h;
        } else if (type == "polygon") {
            s.points = pointsOf(a);
            s.closed = a.closed.value_or(false);
        } else {
            s.commands = commandsOf(a);
            s.closed = a.closed.value_or(false);
        }
        // Unlike a line, a closed shape is handed over unturned with its angle beside it, so its
        // coordinates here are those of the unrotated frame.
        s.rotationDeg = rot;
        s.stroke = stroke;
        s.strokeW = strokeWidthPx(a);
        s.arrowHeadStart = false;
        s.arrowHeadEnd = true;
        s.arrowStyle = "classic";
        s.arrowScale = 1.0f;
        s.lineDash = a.lineDash;
        // A gradient whose payload failed leaves the fill transparent.
        if (hasFill(a) && !hasGradientStops(a)) s.fill = rgba(TextLayout::parseColor(a.fillColor.value_or(""), fillAlpha));
        return Record{*a.id, std::move(s), gloss, ShapeText::placement(a)};
    }

    if (type == "text") {
        AnnotStoreRecord::TextBody body{TextLayout::makeTextLayoutModel(a), x, y, rot, a.flipH.value_or(false),
                                        a.flipV.value_or(false)};
        // A text record carries neither glow nor shape text, even if the object has a glow set.
        return Record{*a.id, std::move(body), std::nullopt, std::nullopt};
    }

    if (type == "image" || type == "pdf") {
        AnnotStoreRecord::ImageBody body{x, y, w, h, rot, a.flipH.value_or(false), a.flipV.value_or(false)};
        return Record{*a.id, body, gloss, std::nullopt};
    }
    return std::nullopt;
}

ChunkPlan storeRecordChunks(size_t n, size_t processors) {
    if (n < kParallelFrom) return {1, n};
    // Rounding up gives 1 worker for 512 objects, hence the serial loop, and 2 for 513. A
    // processor count of 0 is treated as 1.
    const size_t workers = std::min(std::max<size_t>(processors, 1), (n + kParallelFrom - 1) / kParallelFrom);
    if (workers < 2) return {1, n};
    const size_t chunks = std::min(workers, kMaxChunks);
    // The chunk size is rounded up so that the chunks cover all objects. 10,000 objects on 16
    // processors make 8 chunks of 1,250; 1,025 objects make 3 chunks of at most 342.
    return {chunks, (n + chunks - 1) / chunks};
}

// With more than one chunk, `at` is called concurrently, and an object may be asked for twice,
// once to prefetch and once to convert. It must therefore be cheap, repeatable and free of
// unsynchronised state, and the objects must stay in place until the build returns.
RecordList storeRecords(size_t n, const std::function<const Annotation&(size_t)>& at,
                        std::optional<size_t> processors) {
    const ChunkPlan plan = storeRecordChunks(n, processors.value_or(base::processorCount()));
    return RecordList::build(n, plan, [&](size_t i) {
        // The bound keeps `at` from being called past the end; the last two objects have nothing
        // to fetch ahead.
        if (i + kPrefetchAhead < n) prefetchObject(at(i + kPrefetchAhead));
        return storeRecord(at(i));
    });
}

}  // namespace LayoutRender
