// The drawing elements of a slide besides pictures and text boxes: preset
// shapes, custom-geometry freeforms and straight connectors.

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>

#include "VeziDova/export/PptxSlideBuilder.h"

namespace {

void appendInt(std::string& out, int64_t v) { out += std::to_string(v); }

bool isDrawnColor(const std::optional<std::string>& color) {
    return color && *color != "none" && *color != "transparent";
}

void appendShapeHead(std::string& out, int64_t id, std::string_view kind) {
    out += "<p:sp><p:nvSpPr><p:cNvPr id=\"";
    appendInt(out, id);
    out += "\" name=\"";
    out += kind;
    out += ' ';
    appendInt(out, id);
    out += "\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>\n<p:spPr><a:xfrm rot=\"";
}

constexpr std::string_view kShapeTail = "</p:spPr>\n<p:txBody><a:bodyPr/><a:lstStyle/><a:p/></p:txBody></p:sp>";

void appendPoint(std::string& out, const PptxSlideBuilder& b, double x, double y) {
    out += "<a:pt x=\"";
    appendInt(out, b.scaledEmu(x));
    out += "\" y=\"";
    appendInt(out, b.scaledEmu(y));
    out += "\"/>";
}

void appendLineEnd(std::string& out, std::string_view element, std::string_view type, std::string_view size) {
    const std::string sizeText = PptxSlideBuilder::attributeText(size);
    out += '<';
    out += element;
    out += " type=\"";
    out += PptxSlideBuilder::attributeText(type);
    out += "\" w=\"";
    out += sizeText;
    out += "\" len=\"";
    out += sizeText;
    out += "\"/>";
}

}  // namespace

std::string PptxSlideBuilder::outlineXml(const std::optional<std::string>& color, std::optional<double> width,
                                         double opacity, const std::optional<Gradient>& gradient,
                                         std::string_view lineEnds) const {
    const bool hasWidth = width && *width > 0;
    if (!hasWidth || (!gradient && !isDrawnColor(color))) return "<a:ln w=\"0\"><a:noFill/></a:ln>";
    std::string xml = "<a:ln w=\"";
    appendInt(xml, PptxUnits::emuFromPoints(*width * pxScale));
    xml += "\">";
    if (gradient) {
        xml += gradientFillXml(*gradient);
    } else {
        xml += "<a:solidFill><a:srgbClr val=\"";
        xml += hexColor(color);
        if (opacity < 1) {
            xml += "\"><a:alpha val=\"";
            appendInt(xml, PptxUnits::fraction(opacity));
            xml += "\"/></a:srgbClr></a:solidFill>";
        } else {
            xml += "\"/></a:solidFill>";
        }
    }
    xml += lineEnds;
    xml += "</a:ln>";
    return xml;
}

namespace {

// The preset dash inside an outline; nothing for a solid one.
std::string dashXml(const std::optional<std::string>& dash) {
    if (!dash) return {};
    return "<a:prstDash val=\"" + PptxSlideBuilder::attributeText(*dash) + "\"/>";
}

}  // namespace

void PptxSlideBuilder::addShape(std::string_view preset, double x, double y, double w, double h, double rotation,
                                const std::string& fillColor, std::optional<double> fillOpacity,
                                const std::optional<std::string>& outlineColor, std::optional<double> outlineWidth,
                                double outlineOpacity, const std::optional<Gradient>& fillGradient,
                                const std::optional<Gradient>& outlineGradient, const std::optional<Gloss>& halo,
                                const std::optional<std::string>& dash) {
    const int64_t id = nextShapeId++;
    std::string xml;
    appendShapeHead(xml, id, "Shape");
    appendInt(xml, PptxUnits::angle(rotation));
    xml += "\">";
    appendOffsetExtent(xml, x, y, w, h);
    xml += "</a:xfrm><a:prstGeom prst=\"";
    xml += attributeText(preset);
    xml += "\"><a:avLst/></a:prstGeom>";
    xml += fillGradient ? gradientFillXml(*fillGradient) : solidFillXml(fillColor, fillOpacity);
    xml += outlineXml(outlineColor, outlineWidth, outlineOpacity, outlineGradient, dashXml(dash));
    if (halo) xml += glowXml(*halo);
    xml += kShapeTail;
    bodyXml += xml;
}

void PptxSlideBuilder::addFreeform(double x, double y, double w, double h, double rotation, bool closed,
                                   const std::vector<PathCmd>& path, const std::optional<std::string>& fillColor,
                                   std::optional<double> fillOpacity, const std::optional<std::string>& outlineColor,
                                   std::optional<double> outlineWidth, double outlineOpacity,
                                   const std::optional<Gradient>& fillGradient,
                                   const std::optional<Gradient>& outlineGradient, const std::optional<Gloss>& halo,
                                   const std::optional<std::string>& dash) {
    const int64_t id = nextShapeId++;
    const std::string cx = std::to_string(scaledExtent(w));
    const std::string cy = std::to_string(scaledExtent(h));

    std::string xml;
    xml.reserve(400 + path.size() * 60);
    appendShapeHead(xml, id, "Freeform");
    appendInt(xml, PptxUnits::angle(rotation));
    xml += "\">";
    appendOffsetExtent(xml, x, y, w, h);
    xml += "</a:xfrm>";
    // The path's coordinate space is the shape's extent, so path points are
    // offsets from the corner in the same EMU.
    xml += "<a:custGeom><a:avLst/><a:gdLst/><a:ahLst/><a:cxnLst/><a:rect l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>"
           "<a:pathLst><a:path w=\"" + cx + "\" h=\"" + cy + "\">";
    for (const PathCmd& cmd : path) {
        if (const auto* m = std::get_if<PathCmd::MoveTo>(&cmd.command)) {
            xml += "<a:moveTo>";
            appendPoint(xml, *this, m->x, m->y);
            xml += "</a:moveTo>";
        } else if (const auto* l = std::get_if<PathCmd::LineTo>(&cmd.command)) {
            xml += "<a:lnTo>";
            appendPoint(xml, *this, l->x, l->y);
            xml += "</a:lnTo>";
        } else if (const auto* c = std::get_if<PathCmd::CubicTo>(&cmd.command)) {
            xml += "<a:cubicBezTo>";
            appendPoint(xml, *this, c->x1, c->y1);
            appendPoint(xml, *this, c->x2, c->y2);
            appendPoint(xml, *this, c->x3, c->y3);
            xml += "</a:cubicBezTo>";
        }
    }
    if (closed) xml += "<a:close/>";
    xml += "</a:path></a:pathLst></a:custGeom>";
    if (fillGradient)
        xml += gradientFillXml(*fillGradient);
    else if (!isDrawnColor(fillColor))
        xml += "<a:noFill/>";
    else
        xml += solidFillXml(fillColor, fillOpacity);
    xml += outlineXml(outlineColor, outlineWidth, outlineOpacity, outlineGradient, dashXml(dash));
    if (halo) xml += glowXml(*halo);
    xml += kShapeTail;
    bodyXml += xml;
}

void PptxSlideBuilder::addLine(double x1, double y1, double x2, double y2,
                               const std::optional<std::string>& outlineColor, std::optional<double> outlineWidth,
                               double outlineOpacity, bool headEnd, bool tailEnd, std::string_view arrowType,
                               std::string_view arrowSize, const std::optional<std::string>& dash,
                               const std::optional<Gradient>& outlineGradient, const std::optional<Gloss>& halo) {
    const int64_t id = nextShapeId++;

    std::string ends = dashXml(dash);
    if (headEnd) appendLineEnd(ends, "a:headEnd", arrowType, arrowSize);
    if (tailEnd) appendLineEnd(ends, "a:tailEnd", arrowType, arrowSize);

    std::string xml = "<p:cxnSp><p:nvCxnSpPr><p:cNvPr id=\"";
    appendInt(xml, id);
    xml += "\" name=\"Line ";
    appendInt(xml, id);
    xml += "\"/><p:cNvCxnSpPr/><p:nvPr/></p:nvCxnSpPr>\n<p:spPr><a:xfrm";
    if (x1 > x2) xml += " flipH=\"1\"";
    if (y1 > y2) xml += " flipV=\"1\"";
    // A horizontal or vertical line keeps a hair of extent across it.
    xml += "><a:off x=\"";
    appendInt(xml, scaledEmu(std::min(x1, x2)));
    xml += "\" y=\"";
    appendInt(xml, scaledEmu(std::min(y1, y2)));
    xml += "\"/><a:ext cx=\"";
    appendInt(xml, scaledEmu(std::max(std::abs(x2 - x1), 0.01)));
    xml += "\" cy=\"";
    appendInt(xml, scaledEmu(std::max(std::abs(y2 - y1), 0.01)));
    xml += "\"/></a:xfrm><a:prstGeom prst=\"line\"><a:avLst/></a:prstGeom>";
    xml += outlineXml(outlineColor, outlineWidth, outlineOpacity, outlineGradient, ends);
    if (halo) xml += glowXml(*halo);
    xml += "</p:spPr></p:cxnSp>";
    bodyXml += xml;
}
