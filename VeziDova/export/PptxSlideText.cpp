// Text boxes on a slide: fixed box properties, one paragraph per given
// paragraph, and runs that carry their complete character properties so the
// slide never depends on inherited text styles.

#include <string>

#include "VeziDova/export/PptxSlideBuilder.h"
#include "VeziDova/text/UnderlineStyle.h"
#include "base/Bidi.h"

namespace {

void appendInt(std::string& out, int64_t v) { out += std::to_string(v); }

void appendRun(std::string& out, const PptxSlideBuilder& b, const PptxSlideBuilder::TextRun& run,
               const std::optional<std::string>& defaultColor, std::string_view latin, std::string_view glow) {
    out += "<a:r><a:rPr lang=\"ja-JP\" sz=\"";
    appendInt(out, PptxUnits::rounded(run.sizePt * b.pxScale * 100.0));
    out += run.bold ? "\" b=\"1\"" : "\" b=\"0\"";
    out += run.italic ? " i=\"1\"" : " i=\"0\"";
    if (const auto underline = UnderlineStyle::normalize(run.underline)) {
        out += " u=\"";
        out += UnderlineStyle::toDrawingML(*underline);
        out += '"';
    }
    if (run.script == "sup")
        out += " baseline=\"30000\"";
    else if (run.script == "sub")
        out += " baseline=\"-25000\"";
    out += " dirty=\"0\"><a:solidFill><a:srgbClr val=\"";
    out += PptxSlideBuilder::hexColor(run.color ? run.color : defaultColor);
    out += "\"/></a:solidFill>";
    out += glow;
    if (run.typeface) latin = *run.typeface;
    out += "<a:latin typeface=\"";
    out += latin;
    out += "\"/><a:ea typeface=\"";
    out += PptxUnits::eastAsianTypeface;
    out += "\"/><a:cs typeface=\"";
    out += latin;
    out += "\"/></a:rPr><a:t>";
    out += PptxSlideBuilder::escapedText(run.text);
    out += "</a:t></a:r>";
}

// Whether a paragraph reads right to left: as set, else as its first
// strong character.
bool rightToLeft(const std::vector<PptxSlideBuilder::TextRun>& runs, const std::vector<std::string>& directions,
                 size_t index) {
    if (index < directions.size()) {
        if (directions[index] == "rtl") return true;
        if (directions[index] == "ltr") return false;
    }
    for (const PptxSlideBuilder::TextRun& run : runs)
        if (const auto d = base::bidi::firstStrongDirection(std::string_view(run.text)))
            return *d == base::bidi::Direction::rtl;
    return false;
}

}  // namespace

void PptxSlideBuilder::addTextBox(double x, double y, double w, double h, double rotation, std::string_view align,
                                  bool monospace, const std::optional<std::string>& defaultColor,
                                  const std::vector<std::vector<TextRun>>& paragraphs,
                                  const std::vector<ParaSpacing>& spacings, const Gloss& gloss,
                                  const std::vector<std::string>& directions) {
    const int64_t id = nextShapeId++;
    const std::string_view algn = align == "center" ? "ctr" : align == "right" ? "r" : "l";
    const std::string_view latin = monospace ? "Courier New" : "Arial";
    const std::string glow = glowXml(gloss);

    std::string paras;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        const std::vector<TextRun>& runs = paragraphs[i];
        // A right-to-left paragraph's own start is its right edge; readers
        // take algn as a side of the box, so it says "r".
        const bool rtl = rightToLeft(runs, directions, i);
        paras += "<a:p><a:pPr algn=\"";
        paras += rtl && algn == "l" ? std::string_view("r") : algn;
        paras += rtl ? "\" rtl=\"1\">" : "\">";
        if (i < spacings.size()) paras += lineSpacingXml(spacings[i]);
        paras += "</a:pPr>";
        // An empty run is dropped unless it is all the paragraph has, so an
        // empty line keeps its height.
        for (const TextRun& run : runs)
            if (!run.text.empty() || runs.size() == 1) appendRun(paras, *this, run, defaultColor, latin, glow);
        paras += "</a:p>";
    }
    if (paragraphs.empty()) {
        paras += "<a:p><a:pPr algn=\"";
        paras += algn;
        paras += "\"/></a:p>";
    }

    std::string xml;
    xml.reserve(paras.size() + 600);
    xml += "<p:sp><p:nvSpPr><p:cNvPr id=\"";
    appendInt(xml, id);
    xml += "\" name=\"TextBox ";
    appendInt(xml, id);
    xml += "\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr>\n<p:spPr><a:xfrm rot=\"";
    appendInt(xml, PptxUnits::angle(rotation));
    xml += "\">";
    appendOffsetExtent(xml, x, y, w, h);
    xml += "</a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/><a:ln><a:noFill/></a:ln>"
           "</p:spPr>\n<p:txBody><a:bodyPr wrap=\"none\" lIns=\"0\" tIns=\"0\" rIns=\"0\" bIns=\"0\" anchor=\"t\">"
           "<a:noAutofit/></a:bodyPr><a:lstStyle/>";
    xml += paras;
    xml += "</p:txBody></p:sp>";
    bodyXml += xml;
}
