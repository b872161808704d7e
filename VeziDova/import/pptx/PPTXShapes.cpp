// Shapes and connectors: outline objects from the geometry, then the text.
#include <cmath>
#include <numbers>

#include "VeziDova/import/pptx/OrvPPTXImport.h"

namespace X = PPTXXml;

namespace {

constexpr double kEmuPerPoint = 12700;

using Dict = OrvPPTXImport::Dict;
using DictList = OrvPPTXImport::DictList;

bool isVisibleFill(const JSONValue* v) {
    const std::string* s = v ? v->ifString() : nullptr;
    return s && *s != "transparent";
}

// The text object without its bullets, then the bullets.
DictList textWithBullets(Dict text) {
    DictList out;
    JSONValue bullets;
    if (JSONValue* b = text.find("_bullets")) bullets = std::move(*b);
    text.erase("_bullets");
    text.erase("_textHeight");
    out.push_back(std::move(text));
    if (const JSONValue::Array* list = bullets.ifArray())
        for (const JSONValue& b : *list)
            if (const JSONObject* d = b.ifObject()) out.push_back(*d);
    return out;
}

// The theme outline of a shape that has no visible line of its own.
void applyStyleLine(const OrvPPTXImport& importer, pugi::xml_node shape, pugi::xml_node spPr,
                    OrvPPTXImport::Outline& outline) {
    const pugi::xml_node ln = X::firstChild(spPr, "ln");
    if (outline.color != "transparent" || (ln && X::firstChild(ln, "noFill"))) return;
    const std::optional<OrvPPTXImport::LineRef> ref = importer.styleLineRef(shape);
    if (!ref) return;
    outline.color = ref->color;
    outline.opacity = ref->opacity;
    const std::optional<double> w = ln ? X::numberAttribute(ln, "w") : std::nullopt;
    outline.width = std::max(w ? *w / kEmuPerPoint : ref->width, 0.2);
}

}  // namespace

std::optional<DictList> OrvPPTXImport::convertShape(pugi::xml_node sp, const CGAffineTransform& t) const {
    const pugi::xml_node spPr = X::firstChild(sp, "spPr");
    // A placeholder that leaves out its box sits where its layout or master
    // puts it.
    const std::optional<ShapeXfrm> box = inheritedXfrm(sp);
    if (!box) {
        std::optional<Dict> text = convertTextBody(sp, std::nullopt, t);
        if (!text) return std::nullopt;
        return textWithBullets(std::move(*text));
    }
    // SmartArt's shapes keep their text in a box of its own.
    std::optional<ShapeXfrm> textBox = readXfrm(X::firstChild(sp, "txXfrm"));
    if (!textBox) textBox = box;
    std::optional<Dict> text = convertTextBody(sp, textBox, t);
    std::optional<Dict> gradient = readGradientFill(spPr);
    FillReading fill = readFill(spPr);
    // Without a fill of its own a shape is filled as its style says.
    if (!hasOwnFill(spPr))
        if (const auto style = styleFill(X::firstChild(X::firstChild(sp, "style"), "fillRef"))) {
            fill = style->fill;
            gradient = style->gradient;
        }
    Outline outline = readOutline(spPr);
    applyStyleLine(*this, sp, spPr, outline);

    // A picture fill is drawn as the picture cut to the shape, under its outline.
    const pugi::xml_node blipFill = hasOwnFill(spPr) ? X::firstChild(spPr, "blipFill") : pugi::xml_node();
    if (blipFill) {
        gradient.reset();
        fill = FillReading{};
        fill.noFill = true;
    }
    const bool fillAbsent = !blipFill && !gradient && (fill.noFill || !fill.color);
    const bool lineVisible = outline.color != "transparent" && outline.width > 0;
    if (text && fillAbsent && !lineVisible) return textWithBullets(std::move(*text));
    // An empty placeholder shows nothing on the slide (its prompt text lives
    // in the layout).
    if (!text && fillAbsent && !lineVisible && !readShapeXfrm(spPr)) return std::nullopt;

    std::string geometryFill = "transparent";
    if (gradient) {
        if (const auto color = gradientFirstColor(*gradient)) geometryFill = *color;
        else if (fill.color) geometryFill = *fill.color;
    } else if (!fill.noFill && fill.color) {
        geometryFill = *fill.color;
    }

    const pugi::xml_node custGeom = X::firstChild(spPr, "custGeom");
    const pugi::xml_node prstGeom = X::firstChild(spPr, "prstGeom");
    const std::string prst = X::attribute(prstGeom, "prst").value_or("rect");
    auto geometry = [&](const ShapeXfrm& b, const CGAffineTransform& m, const std::string& stroke, double width,
                        const std::string& fillColor) {
        if (custGeom) return customGeometry(custGeom, b, m, stroke, width, fillColor).value_or(DictList{});
        return presetGeometry(prst, b, m, stroke, width, fillColor, evaluateGuides(prstGeom));
    };
    DictList objects;
    if (blipFill && shapeRels_) {
        // The outline in the box's own unturned frame cuts the picture.
        ShapeXfrm local = *box;
        local.rot = 0;
        const bool plainBox = !custGeom && prst == "rect";
        const DictList cut = plainBox ? DictList{} : geometry(local, CGAffineTransform::identity, "transparent", 0, "#000000");
        if (auto picture = pictureFill(blipFill, *box, t, *shapeRels_, plainBox ? nullptr : &cut))
            objects.push_back(std::move(*picture));
    }
    if (!blipFill || lineVisible)
        for (Dict& d : geometry(*box, t, outline.color, outline.width, geometryFill)) objects.push_back(std::move(d));

    if (gradient) {
        const double turn = std::atan2(t.b, t.a) * 180 / std::numbers::pi + box->rot;
        const JSONValue* type = gradient->find("type");
        const std::optional<double> angle = numberValue("angle", *gradient);
        if (std::abs(turn) > 0.01 && type && type->ifString() && *type->ifString() == "linear" && angle)
            gradient->set("angle", std::fmod(*angle + turn, 360.0));
    }
    for (Dict& o : objects) {
        if (!gradient && fill.opacity < 0.999 && isVisibleFill(o.find("fillColor")))
            o.set("fillOpacity", fill.opacity);
        if (outline.opacity < 0.999 && outline.color != "transparent") o.set("strokeOpacity", outline.opacity);
        if (outline.dash && outline.color != "transparent") o.set("lineDash", *outline.dash);
        if (gradient && isVisibleFill(o.find("fillColor"))) o.set("fillGradient", *gradient);
    }
    if (text)
        for (Dict& d : textWithBullets(std::move(*text))) objects.push_back(std::move(d));
    if (objects.empty()) return std::nullopt;
    return objects;
}

std::optional<DictList> OrvPPTXImport::convertConnector(pugi::xml_node cxnSp, const CGAffineTransform& t) const {
    const pugi::xml_node spPr = X::firstChild(cxnSp, "spPr");
    const std::optional<ShapeXfrm> box = readShapeXfrm(spPr);
    if (!box) return std::nullopt;
    Outline outline = readOutline(spPr);
    applyStyleLine(*this, cxnSp, spPr, outline);
    const CGPoint a = box->place(box->x, box->y, t);
    const CGPoint b = box->place(box->x + box->w, box->y + box->h, t);

    Dict d;
    const pugi::xml_node ln = X::firstChild(spPr, "ln");
    const pugi::xml_node headEnd = X::firstChild(ln, "headEnd"), tailEnd = X::firstChild(ln, "tailEnd");
    const std::optional<std::string> headType = X::attribute(headEnd, "type");
    const std::optional<std::string> tailType = X::attribute(tailEnd, "type");
    const bool head = headType && *headType != "none", tail = tailType && *tailType != "none";
    d.set("type", head || tail ? "arrow" : "line");
    d.set("x", a.x);
    d.set("y", a.y);
    d.set("x2", b.x);
    d.set("y2", b.y);
    d.set("color", outline.color == "transparent" ? std::string("#000000") : outline.color);
    d.set("size", std::max(outline.width, 0.5));
    if (head || tail) {
        d.set("arrowHead", head && tail ? "both" : head ? "start" : "end");
        const pugi::xml_node end = head && !tail ? headEnd : tailEnd;
        const std::string style = X::attribute(end, "type").value_or("triangle");
        d.set("arrowStyle", style == "stealth" || style == "arrow" ? "slim" : "classic");
        auto score = [&](const char* name) {
            const std::string v = X::attribute(end, name).value_or("");
            return v == "sm" ? 0 : v == "lg" ? 2 : 1;
        };
        const int n = static_cast<int>(std::round((score("w") + score("len")) / 2.0));
        d.set("arrowSize", n == 0 ? "small" : n == 1 ? "medium" : "large");
    }
    if (outline.opacity < 0.999) d.set("strokeOpacity", outline.opacity);
    if (outline.dash) d.set("lineDash", *outline.dash);
    return DictList{std::move(d)};
}
