#pragma once
// The layout editor's pure helpers by name, for layout-script's "eval"
// operation:   eval NAME ARG…   with each argument a number, a word, true,
// false, null or a JSON value. Results are JSON; numbers that are not finite
// print as null. A name or argument that does not fit throws
// std::invalid_argument with the reason.

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "VeziDova/layout/GradientRecents.h"
#include "VeziDova/layout/GridSnap.h"
#include "VeziDova/layout/ImageCropGeometry.h"
#include "VeziDova/layout/ImportPlacement.h"
#include "VeziDova/layout/LayoutPasteGeom.h"
#include "VeziDova/layout/LayoutSheetGeom.h"
#include "VeziDova/layout/LayoutToolbarPresets.h"
#include "VeziDova/layout/LineSpacingRange.h"
#include "VeziDova/layout/NumberFormat.h"
#include "VeziDova/layout/ObjectFinder.h"
#include "VeziDova/layout/RecentFiles.h"
#include "VeziDova/layout/RulerMetrics.h"
#include "VeziDova/layout/SelectionInkBounds.h"
#include "VeziDova/model/JSONCoding.h"
#include "VeziDova/model/Layout.h"

namespace LayoutEditEval {

class Args {
public:
    explicit Args(std::span<const JSONValue> values) : values_(values) {}
    void expect(size_t n) const {
        if (values_.size() != n)
            throw std::invalid_argument("expects " + std::to_string(n) + " arguments, got " + std::to_string(values_.size()));
    }
    double number(size_t i) const {
        const double* v = values_[i].ifNumber();
        if (!v) throw std::invalid_argument("argument " + std::to_string(i + 1) + " must be a number");
        return *v;
    }
    std::optional<double> optionalNumber(size_t i) const {
        if (values_[i].isNull()) return std::nullopt;
        return number(i);
    }
    int64_t integer(size_t i) const {
        const double v = number(i);
        if (v != std::floor(v) || std::fabs(v) > 9.0e15)
            throw std::invalid_argument("argument " + std::to_string(i + 1) + " must be a whole number");
        return static_cast<int64_t>(v);
    }
    std::string text(size_t i) const {
        const std::string* s = values_[i].ifString();
        if (!s) throw std::invalid_argument("argument " + std::to_string(i + 1) + " must be a word");
        return *s;
    }
    std::optional<std::string> optionalText(size_t i) const {
        if (values_[i].isNull()) return std::nullopt;
        return text(i);
    }
    bool isText(size_t i) const { return values_[i].isString(); }
    bool flag(size_t i) const {
        const bool* b = values_[i].ifBool();
        if (!b) throw std::invalid_argument("argument " + std::to_string(i + 1) + " must be true or false");
        return *b;
    }
    template <class T>
    T decoded(size_t i) const {
        JSONValue copy = values_[i];
        coding::Path path;
        T out{};
        try {
            coding::Codec<T>::decode(copy, out, path);
        } catch (const coding::DecodingError& e) {
            throw std::invalid_argument(std::string("argument ") + std::to_string(i + 1) + ": " + e.what());
        }
        return out;
    }
    template <class T>
    std::optional<T> optionalDecoded(size_t i) const {
        if (values_[i].isNull()) return std::nullopt;
        return decoded<T>(i);
    }

private:
    std::span<const JSONValue> values_;
};

inline JSONValue num(double v) { return std::isfinite(v) ? JSONValue(v) : JSONValue(); }
inline JSONValue nums(std::initializer_list<double> vs) {
    JSONValue::Array a;
    for (double v : vs) a.push_back(num(v));
    return JSONValue(std::move(a));
}
template <class T>
JSONValue optional(const std::optional<T>& v) {
    return v ? JSONValue(*v) : JSONValue();
}
template <class T>
JSONValue encoded(const T& v) {
    return coding::Codec<T>::encode(v);
}
inline JSONValue point(const CGPoint& p) { return nums({p.x, p.y}); }
inline JSONValue size(const CGSize& s) { return nums({s.width, s.height}); }
inline JSONValue draft(const ImageCropDraft& d) { return nums({d.l, d.t, d.r, d.b}); }
inline ImageCropDraft draftArg(const Args& a, size_t i) {
    const auto v = a.decoded<std::vector<double>>(i);
    if (v.size() != 4) throw std::invalid_argument("a crop draft is [l, t, r, b]");
    return {v[0], v[1], v[2], v[3]};
}
inline JSONValue texts(const std::vector<std::string>& list) {
    JSONValue::Array a;
    for (const std::string& s : list) a.emplace_back(s);
    return JSONValue(std::move(a));
}
template <class T>
JSONValue numberList(std::span<const T> list) {
    JSONValue::Array a;
    for (const T& v : list) a.push_back(num(static_cast<double>(v)));
    return JSONValue(std::move(a));
}
inline JSONValue ticks(const std::vector<RulerMetrics::Tick>& list) {
    JSONValue::Array a;
    for (const RulerMetrics::Tick& t : list) a.push_back(JSONValue(JSONValue::Array{num(t.designPx), optional(t.label)}));
    return JSONValue(std::move(a));
}

using Helper = std::function<JSONValue(const Args&, const Layout& page)>;

inline const std::map<std::string, Helper>& helpers() {
    static const std::map<std::string, Helper> table = [] {
        std::map<std::string, Helper> m;
        // Grid snapping.
        m["gridChoices"] = [](const Args& a, const Layout&) { a.expect(0); return numberList(GridSnap::choices()); };
        m["gridStepPx"] = [](const Args& a, const Layout&) { a.expect(1); return num(GridSnap::stepPx(a.integer(0))); };
        m["gridLabel"] = [](const Args& a, const Layout&) { a.expect(1); return optional(GridSnap::gridLabel(a.integer(0))); };
        m["snapToGrid"] = [](const Args& a, const Layout&) {
            a.expect(4);
            return point(GridSnap::snapToGrid({a.number(0), a.number(1)}, a.integer(2), a.flag(3)));
        };
        m["snapPointToGrid"] = [](const Args& a, const Layout&) {
            a.expect(6);
            return point(GridSnap::snapPointToGrid({a.number(0), a.number(1)}, {a.number(2), a.number(3)}, a.integer(4), a.flag(5)));
        };
        // Sheet geometry ("page" takes the active page's paper).
        const auto paper = [](const Args& a, size_t i, const Layout& page) -> std::optional<std::string> {
            if (a.isText(i) && a.text(i) == "page") return page.paper;
            return a.optionalText(i);
        };
        m["sheetSize"] = [paper](const Args& a, const Layout& page) {
            a.expect(1);
            const std::optional<std::string> p = paper(a, 0, page);
            return size(LayoutSheetGeom::sheetSize(p ? std::optional<std::string_view>(*p) : std::nullopt));
        };
        m["orientedPaper"] = [paper](const Args& a, const Layout& page) {
            a.expect(3);
            const std::optional<std::string> p = paper(a, 0, page);
            return optional(LayoutSheetGeom::orientedPaper(p ? std::optional<std::string_view>(*p) : std::nullopt, a.number(1), a.number(2)));
        };
        m["fitPrintScale"] = [paper](const Args& a, const Layout& page) {
            a.expect(3);
            const std::optional<std::string> p = paper(a, 0, page);
            return optional(LayoutSheetGeom::fitPrintScale(p ? std::optional<std::string_view>(*p) : std::nullopt, a.number(1), a.number(2)));
        };
        m["sheetHandleHit"] = [](const Args& a, const Layout&) {
            a.expect(4);
            return optional(LayoutSheetGeom::sheetHandleHit(a.number(0), a.number(1), a.number(2), a.number(3)));
        };
        m["guideHit"] = [](const Args& a, const Layout&) {
            a.expect(4);
            return optional(LayoutSheetGeom::guideHit(a.number(0), a.number(1), a.optionalNumber(2), a.optionalNumber(3)));
        };
        m["defaultImageSize"] = [](const Args& a, const Layout&) {
            a.expect(4);
            return size(LayoutSheetGeom::defaultImageSize(a.number(0), a.number(1), a.optionalNumber(2), a.optionalNumber(3)));
        };
        m["scaleRatio"] = [](const Args& a, const Layout&) { a.expect(2); return num(LayoutSheetGeom::scaleRatio(a.number(0), a.number(1))); };
        // Image crop.
        m["cropDragHandle"] = [](const Args& a, const Layout&) {
            a.expect(4);
            return draft(ImageCropGeometry::dragHandle(draftArg(a, 0), a.text(1), a.number(2), a.number(3)));
        };
        m["cropClamp"] = [](const Args& a, const Layout&) {
            a.expect(3);
            return draft(ImageCropGeometry::clamp(draftArg(a, 0), a.number(1), a.number(2)));
        };
        // Paste and recognised text.
        m["objectOrigin"] = [](const Args& a, const Layout&) { a.expect(1); return point(LayoutPasteGeom::objectOrigin(a.decoded<Annotation>(0))); };
        m["pasteOffset"] = [](const Args& a, const Layout&) {
            a.expect(6);
            const auto items = a.decoded<std::vector<PlotItem>>(0);
            const auto annots = a.decoded<std::vector<Annotation>>(1);
            std::optional<CGPoint> anchor;
            if (const auto v = a.optionalDecoded<std::vector<double>>(4); v && v->size() >= 2) anchor = CGPoint((*v)[0], (*v)[1]);
            const LayoutPasteGeom::PasteOffset o =
                LayoutPasteGeom::pasteOffset(items, annots, a.optionalText(2), a.optionalText(3), anchor, a.integer(5));
            return JSONValue(JSONValue::Array{num(o.dx), num(o.dy), JSONValue(o.anchorUsed), JSONValue(o.pasteCount)});
        };
        m["placeOcrLine"] = [](const Args& a, const Layout&) {
            a.expect(10);
            const LayoutPasteGeom::TextPlacement p = LayoutPasteGeom::placeOcrLine(
                {a.text(0), a.number(1), a.number(2), a.number(3), a.number(4)}, a.number(5), a.number(6), a.number(7),
                a.number(8), a.flag(9));
            return JSONValue(JSONValue::Array{JSONValue(p.text), num(p.x), num(p.y), num(p.size)});
        };
        m["pastedTextAnnotation"] = [](const Args& a, const Layout&) {
            a.expect(9);
            return LayoutPasteGeom::pastedTextAnnotation(a.text(0), a.number(1), a.number(2), a.text(3), a.optionalNumber(4),
                                                         a.optionalText(5), a.flag(6), a.flag(7), a.optionalText(8))
                .encode();
        };
        // Line spacing ranges: mode "mult" or "pt", the typed value.
        m["lineSpacingField"] = [](const Args& a, const Layout&) {
            a.expect(2);
            const LineSpacingRange::Range& r =
                a.text(0) == "pt" ? LineSpacingRange::pointField : LineSpacingRange::multiplierField;
            return num(r.clamp(a.number(1)));
        };
        // Import placement: annotations, x, y, fit [w, h] or null, scale.
        m["placeAnnotations"] = [](const Args& a, const Layout&) {
            a.expect(5);
            std::optional<ImportPlacement::FitWithin> fit;
            if (const auto v = a.optionalDecoded<std::vector<JSONValue>>(3)) {
                if (v->size() != 2) throw std::invalid_argument("a fit box is [w, h]");
                const Args box(*v);
                fit = ImportPlacement::FitWithin{box.optionalNumber(0), box.optionalNumber(1)};
            }
            return encoded(ImportPlacement::placeAnnotations(a.decoded<std::vector<Annotation>>(0), a.number(1), a.number(2), fit, a.number(4)));
        };
        // Number formatting.
        m["significantDigits"] = [](const Args& a, const Layout&) { a.expect(2); return JSONValue(NumberFormat::significantDigits(a.number(0), a.integer(1))); };
        m["compactString"] = [](const Args& a, const Layout&) { a.expect(1); return JSONValue(NumberFormat::compactString(a.number(0))); };
        m["decimalPlacesForStep"] = [](const Args& a, const Layout&) { a.expect(2); return JSONValue(NumberFormat::decimalPlacesForStep(a.number(0), a.number(1))); };
        m["parseNumber"] = [](const Args& a, const Layout&) { a.expect(1); return optional(NumberFormat::parseNumber(a.text(0))); };
        // Rulers: start, end, zoom, units per inch, print scale ("page" for the page's), least spacing.
        m["rulerTicks"] = [](const Args& a, const Layout& page) {
            a.expect(6);
            const double scale = a.isText(4) && a.text(4) == "page" ? page.printScale.value_or(100) : a.number(4);
            const RulerMetrics::Ticks t = RulerMetrics::ticks(a.number(0), a.number(1), a.number(2), a.number(3), scale, a.number(5));
            JSONObject o;
            o.set("major", ticks(t.major));
            o.set("minor", ticks(t.minor));
            return JSONValue(std::move(o));
        };
        m["rulerLabel"] = [](const Args& a, const Layout&) { a.expect(2); return JSONValue(RulerMetrics::label(a.number(0), a.integer(1))); };
        // Gradients.
        m["defaultGradient"] = [](const Args& a, const Layout&) { a.expect(1); return encoded(GradientRecents::defaultGradient(a.text(0))); };
        m["normalizedGradient"] = [](const Args& a, const Layout&) { a.expect(1); return encoded(GradientRecents::normalized(a.decoded<Gradient>(0))); };
        m["addRecentGradient"] = [](const Args& a, const Layout&) {
            a.expect(2);
            return encoded(GradientRecents::adding(a.decoded<std::vector<Gradient>>(0), a.decoded<Gradient>(1)));
        };
        // Toolbar presets and recent files.
        m["toolbarPresets"] = [](const Args& a, const Layout&) {
            a.expect(0);
            JSONObject o;
            o.set("fontSizes", numberList(LayoutToolbarPresets::fontSizes()));
            o.set("lineWidths", numberList(LayoutToolbarPresets::lineWidths()));
            o.set("paperValues", texts({LayoutToolbarPresets::paperValues().begin(), LayoutToolbarPresets::paperValues().end()}));
            o.set("paperLabels", texts(LayoutToolbarPresets::paperLabels()));
            o.set("batchOrderLabels", texts(LayoutToolbarPresets::batchOrderLabels()));
            JSONValue::Array arrows;
            for (const auto& p : LayoutToolbarPresets::arrowPresets())
                arrows.push_back(JSONValue(JSONValue::Array{JSONValue(p.style), JSONValue(p.size), JSONValue(p.label)}));
            o.set("arrowPresets", JSONValue(std::move(arrows)));
            return JSONValue(std::move(o));
        };
        m["addRecentFile"] = [](const Args& a, const Layout&) {
            a.expect(2);
            return texts(RecentFiles::adding(a.decoded<std::vector<std::string>>(0), a.text(1)));
        };
        // Object finder over the active page: the ids, or every object of the page for null.
        m["findGroups"] = [](const Args& a, const Layout& page) {
            a.expect(1);
            std::vector<std::string> ids;
            if (const auto v = a.optionalDecoded<std::vector<std::string>>(0)) {
                ids = *v;
            } else {
                for (const Annotation& an : page.annotsList())
                    if (an.id) ids.push_back(*an.id);
            }
            JSONValue::Array out;
            for (const ObjectFinder::Group& g : ObjectFinder::findGroups(ids, page.annotsList())) {
                JSONObject o;
                o.set("key", JSONValue(g.key));
                o.set("label", JSONValue(ObjectFinder::kindLabel(g.type)));
                o.set("detail", JSONValue(g.detailText()));
                o.set("ids", texts(g.ids));
                out.push_back(JSONValue(std::move(o)));
            }
            return JSONValue(std::move(out));
        };
        // Ink bounds of a plot item: item, payload or null, labels as [role, text, x, y, rotate, fontPt, color, bold, box].
        m["plotItemInk"] = [](const Args& a, const Layout&) {
            a.expect(3);
            const PlotItem item = a.decoded<PlotItem>(0);
            const auto payload = a.optionalDecoded<JSONValue>(1);
            std::vector<PlotLabels::Label> labels;
            for (const JSONValue& l : a.decoded<std::vector<JSONValue>>(2)) {
                const JSONValue::Array* f = l.ifArray();
                if (!f || f->size() != 9) throw std::invalid_argument("a label is [role, text, x, y, rotate, fontPt, color, bold, box]");
                const Args la(*f);
                labels.push_back({la.text(0), la.text(1), la.number(2), la.number(3), la.number(4), la.number(5), la.text(6), la.flag(7), la.flag(8)});
            }
            const JSONObject* object = payload ? payload->ifObject() : nullptr;
            const SelectionInkBounds::Bounds b = SelectionInkBounds::plotItemInk(item, object, labels);
            return nums({b.left, b.top, b.right, b.bottom});
        };
        return m;
    }();
    return table;
}

inline JSONValue run(const std::string& name, std::span<const JSONValue> args, const Layout& page) {
    const auto it = helpers().find(name);
    if (it == helpers().end()) throw std::invalid_argument("no helper named " + name);
    return it->second(Args(args), page);
}

}  // namespace LayoutEditEval
