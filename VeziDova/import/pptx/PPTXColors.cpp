// DrawingML colours with their modifiers, fills, outlines and gradients.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "VeziDova/import/pptx/DrawingMLColor.h"
#include "VeziDova/import/pptx/OrvPPTXImport.h"
#include "VeziDova/annot/LineDashStyle.h"

namespace X = PPTXXml;
namespace M = PPTXVectorMath;

namespace {

constexpr double kEmuPerPoint = 12700;

bool isHexDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// Six digits, or eight as some writers put alpha in front; anything else is
// not a colour that may be written into a colour string or a style.
std::optional<std::string> hexColorValue(const std::optional<std::string>& value) {
    if (!value || (value->size() != 6 && value->size() != 8) || !isHexDigits(*value)) return std::nullopt;
    std::string out = *value;
    for (char& c : out)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string byteHex(double r, double g, double b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X", M::unitToByte(r), M::unitToByte(g), M::unitToByte(b));
    return buf;
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Tints and shades mix light, not coded values: a channel is decoded from
// its sRGB curve, mixed, and coded again. Mixed on the coded values, a
// quarter tint of black came out far darker than it shows in other readers.
double linearFromSRGB(double c) {
    c = clamp01(c);
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double sRGBFromLinear(double c) {
    c = clamp01(c);
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

}  // namespace

std::string OrvPPTXImport::schemeColorKey(std::string_view name) {
    if (name == "tx1") return "dk1";
    if (name == "bg1") return "lt1";
    if (name == "tx2") return "dk2";
    if (name == "bg2") return "lt2";
    if (name == "phClr") return "accent1";
    return std::string(name);
}

std::string OrvPPTXImport::mappedSchemeKey(std::string_view name) const {
    if (const auto found = colorMap.find(name); found != colorMap.end()) return found->second;
    return schemeColorKey(name);
}

void OrvPPTXImport::readColorMap(pugi::xml_node master, pugi::xml_node layout, pugi::xml_node slide) {
    colorMap.clear();
    // The master maps the slide's background and text names onto the
    // theme's dark and light colours; a layout or slide may map them anew.
    // The nearest map given wins whole.
    pugi::xml_node map = X::firstChild(master, "clrMap");
    for (const pugi::xml_node part : {layout, slide})
        if (const pugi::xml_node own = X::firstChild(X::firstChild(part, "clrMapOvr"), "overrideClrMapping"))
            map = own;
    static const char* const kMapped[] = {"bg1",     "tx1",     "bg2",     "tx2",     "accent1", "accent2",
                                          "accent3", "accent4", "accent5", "accent6", "hlink",   "folHlink"};
    for (const char* name : kMapped)
        if (const auto to = X::attribute(map, name); to && pptxDefaultThemeColors().contains(*to))
            colorMap[name] = *to;
}

OrvPPTXImport::ResolvedColor OrvPPTXImport::resolveColor(pugi::xml_node color) const {
    ResolvedColor out;
    const std::string_view kind = X::localName(color.name());
    std::optional<std::string> base;
    if (kind == "srgbClr") {
        base = hexColorValue(X::attribute(color, "val"));
    } else if (kind == "schemeClr") {
        if (const auto val = X::attribute(color, "val"); val && *val == "phClr" && styleColor_) {
            base = *styleColor_;
        } else if (val) {
            const auto found = themeColors.find(mappedSchemeKey(*val));
            if (found != themeColors.end()) base = found->second;
        }
    } else if (kind == "sysClr") {
        if (const auto last = X::attribute(color, "lastClr")) {
            base = hexColorValue(last);
        } else if (const auto val = X::attribute(color, "val")) {
            base = M::presetColorHex(*val);
        }
    } else if (kind == "prstClr") {
        if (const auto val = X::attribute(color, "val")) base = M::presetColorHex(*val);
    } else if (kind == "scrgbClr") {
        const auto r = X::numberAttribute(color, "r");
        const auto g = X::numberAttribute(color, "g");
        const auto b = X::numberAttribute(color, "b");
        if (r && g && b) base = byteHex(*r / 100000, *g / 100000, *b / 100000);
    } else if (kind == "hslClr") {
        const auto hue = X::numberAttribute(color, "hue");
        const auto sat = X::numberAttribute(color, "sat");
        const auto lum = X::numberAttribute(color, "lum");
        if (hue && sat && lum) {
            const M::RGB rgb = M::rgbFromHSL(*hue / 60000 / 360, *sat / 100000, *lum / 100000);
            base = byteHex(rgb.red, rgb.green, rgb.blue);
        }
    }
    if (!base) return out;
    out.hex = applyColorModifiers(*base, color);
    if (const auto alpha = X::numberAttribute(X::firstChild(color, "alpha"), "val")) out.opacity = clamp01(*alpha / 100000);
    return out;
}

std::string OrvPPTXImport::applyColorModifiers(const std::string& hex, pugi::xml_node color) {
    if (hex.size() != 6 || !isHexDigits(hex)) return hex;
    const std::optional<M::RGB> start = M::rgbFromHex(hex);
    if (!start) return hex;
    double r = start->red, g = start->green, b = start->blue;
    for (const pugi::xml_node mod : X::elementChildren(color)) {
        const auto val = X::numberAttribute(mod, "val");
        if (!val) continue;
        const double v = *val / 100000;
        const std::string_view name = X::localName(mod.name());
        auto viaHSL = [&](auto change) {
            M::HSL hsl = M::hslFromRGB(r, g, b);
            change(hsl);
            const M::RGB rgb = M::rgbFromHSL(hsl.hue, hsl.saturation, hsl.lightness);
            r = rgb.red, g = rgb.green, b = rgb.blue;
        };
        if (name == "lumMod") {
            viaHSL([&](M::HSL& c) { c.lightness = clamp01(c.lightness * v); });
        } else if (name == "lumOff") {
            viaHSL([&](M::HSL& c) { c.lightness = clamp01(c.lightness + v); });
        } else if (name == "satMod") {
            viaHSL([&](M::HSL& c) { c.saturation = clamp01(c.saturation * v); });
        } else if (name == "lum") {
            viaHSL([&](M::HSL& c) { c.lightness = clamp01(v); });
        } else if (name == "shade") {
            const double f = clamp01(v);
            for (double* c : {&r, &g, &b}) *c = sRGBFromLinear(linearFromSRGB(*c) * f);
        } else if (name == "tint") {
            const double f = clamp01(v);
            for (double* c : {&r, &g, &b}) *c = sRGBFromLinear(linearFromSRGB(*c) * f + (1 - f));
        }
    }
    return byteHex(r, g, b);
}

std::pair<std::optional<std::string>, double> OrvPPTXImport::firstColor(pugi::xml_node holder) const {
    for (const pugi::xml_node child : X::elementChildren(holder)) {
        const ResolvedColor c = resolveColor(child);
        if (c.hex) return {"#" + *c.hex, c.opacity};
    }
    return {std::nullopt, 1};
}

OrvPPTXImport::FillReading OrvPPTXImport::readFill(pugi::xml_node props) const {
    FillReading out;
    if (!props) return out;
    if (X::firstChild(props, "noFill")) {
        out.noFill = true;
        return out;
    }
    if (const pugi::xml_node solid = X::firstChild(props, "solidFill")) return readFillElement(solid);
    if (const pugi::xml_node grad = X::firstChild(props, "gradFill"))
        if (X::firstDescendant(grad, "gs")) return readFillElement(grad);
    if (const pugi::xml_node group = X::firstChild(props, "grpFill")) return readFillElement(group);
    return out;
}

OrvPPTXImport::FillReading OrvPPTXImport::readFillElement(pugi::xml_node fill) const {
    FillReading out;
    const std::string_view kind = X::localName(fill.name());
    if (kind == "noFill") {
        out.noFill = true;
    } else if (kind == "solidFill") {
        std::tie(out.color, out.opacity) = firstColor(fill);
    } else if (kind == "gradFill") {
        if (const pugi::xml_node gs = X::firstDescendant(fill, "gs")) std::tie(out.color, out.opacity) = firstColor(gs);
    } else if (kind == "grpFill") {
        if (!groupFillStack.empty()) out.color = groupFillStack.back();
    }
    return out;
}

bool OrvPPTXImport::hasOwnFill(pugi::xml_node props) {
    for (const char* name : {"noFill", "solidFill", "gradFill", "grpFill", "blipFill", "pattFill"})
        if (X::firstChild(props, name)) return true;
    return false;
}

std::optional<OrvPPTXImport::StyleFill> OrvPPTXImport::styleFill(pugi::xml_node ref) const {
    const std::optional<int64_t> idx = X::integer(X::attribute(ref, "idx").value_or(""));
    if (!ref || !idx || *idx < 1) return std::nullopt;
    // 1 to 999 count into the theme's fill styles, 1001 on into its
    // background fills; the reference's colour stands for phClr in them.
    const char* list = *idx >= 1001 ? "bgFillStyleLst" : "fillStyleLst";
    const int64_t n = *idx >= 1001 ? *idx - 1001 : *idx - 1;
    if (n < 0 || n > 64) return std::nullopt;
    const std::vector<pugi::xml_node> entries = X::elementChildren(X::firstChild(themeFormatScheme, list));
    if (static_cast<size_t>(n) >= entries.size()) return std::nullopt;
    const pugi::xml_node entry = entries[static_cast<size_t>(n)];
    const std::optional<std::string> color = firstColor(ref).first;
    const std::optional<std::string> saved = styleColor_;
    if (color) styleColor_ = color->substr(1);
    StyleFill out{readFillElement(entry), X::localName(entry.name()) == "gradFill" ? readGradientElement(entry)
                                                                                   : std::nullopt};
    styleColor_ = saved;
    if (!out.fill.color && !out.fill.noFill) return std::nullopt;
    return out;
}

OrvPPTXImport::Outline OrvPPTXImport::readOutline(pugi::xml_node props) const {
    const pugi::xml_node ln = X::firstChild(props, "ln");
    if (!props || !ln || X::firstChild(ln, "noFill")) return {};
    double width = 0.75;
    if (const auto w = X::numberAttribute(ln, "w")) width = std::max(*w / kEmuPerPoint, 0.2);
    const std::optional<std::string> preset = X::attribute(X::firstChild(ln, "prstDash"), "val");
    std::optional<std::string> dash =
        LineDashStyle::fromPresetDash(preset ? std::optional<std::string_view>(*preset) : std::nullopt);
    const FillReading fill = readFill(ln);
    if (!fill.color) return {};
    return Outline{*fill.color, width, fill.opacity, std::move(dash)};
}

std::optional<OrvPPTXImport::Dict> OrvPPTXImport::readGradientFill(pugi::xml_node props) const {
    return readGradientElement(X::firstChild(props, "gradFill"));
}

std::optional<OrvPPTXImport::Dict> OrvPPTXImport::readGradientElement(pugi::xml_node grad) const {
    const pugi::xml_node list = X::firstChild(grad, "gsLst");
    if (!grad || !list) return std::nullopt;
    struct Stop {
        double pos;
        std::string color;
        double opacity;
    };
    std::vector<Stop> stops;
    for (const pugi::xml_node gs : X::children(list, "gs")) {
        const double pos = clamp01(X::numberAttribute(gs, "pos").value_or(0) / 100000);
        const auto [color, opacity] = firstColor(gs);
        stops.push_back({pos, color.value_or("#000000"), opacity});
    }
    if (stops.size() < 2) return std::nullopt;
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& l, const Stop& r) { return l.pos < r.pos; });
    JSONValue::Array stopList;
    for (const Stop& s : stops) {
        Dict d;
        d.set("pos", s.pos);
        d.set("color", s.color);
        d.set("opacity", s.opacity);
        d.set("mid", 0.5);
        stopList.emplace_back(std::move(d));
    }
    Dict out;
    if (const pugi::xml_node lin = X::firstChild(grad, "lin")) {
        out.set("type", "linear");
        out.set("angle", X::numberAttribute(lin, "ang").value_or(0) / 60000);
    } else if (const pugi::xml_node path = X::firstChild(grad, "path")) {
        const pugi::xml_node rect = X::firstChild(path, "fillToRect");
        auto edge = [&](const char* name) {
            const auto v = X::numberAttribute(rect, name);
            return v ? *v / 100000 : 0.5;
        };
        const double l = edge("l"), t = edge("t"), r = edge("r"), b = edge("b");
        const double cx = clamp01((l + 1 - r) / 2);
        const double cy = clamp01((t + 1 - b) / 2);
        const double radius = std::max(0.5, 1.42 * std::max(std::max(cx, 1 - cx), std::max(cy, 1 - cy)));
        out.set("type", "radial");
        out.set("cx", cx);
        out.set("cy", cy);
        out.set("fx", cx);
        out.set("fy", cy);
        out.set("radius", radius);
        out.set("aspect", 1.0);
    } else {
        out.set("type", "linear");
        out.set("angle", 90.0);
    }
    out.set("stops", std::move(stopList));
    return out;
}

std::optional<std::string> OrvPPTXImport::gradientFirstColor(const Dict& gradient) {
    const JSONValue* stops = gradient.find("stops");
    const JSONValue::Array* list = stops ? stops->ifArray() : nullptr;
    const JSONObject* first = list && !list->empty() ? (*list)[0].ifObject() : nullptr;
    const JSONValue* color = first ? first->find("color") : nullptr;
    if (!color || !color->ifString()) return std::nullopt;
    return *color->ifString();
}
