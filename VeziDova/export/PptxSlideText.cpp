// Text boxes on a slide: fixed box properties, one paragraph per given
// paragraph, and runs that carry their complete character properties so the
// slide never depends on inherited text styles. A run whose text changes
// script is written as one run per script, each tagged with its language.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "VeziDova/export/PptxSlideBuilder.h"
#include "VeziDova/text/UnderlineStyle.h"
#include "base/Bidi.h"
#include "base/Utf.h"

namespace {

// The sizes the file format allows a run, in hundredths of a point.
constexpr int64_t kMinRunSize = 100;
constexpr int64_t kMaxRunSize = 400000;

void appendInt(std::string& out, int64_t v) { out += std::to_string(v); }

void appendRunPiece(std::string& out, const PptxSlideBuilder& b, const PptxSlideBuilder::TextRun& run,
                    std::string_view lang, const std::optional<std::string>& defaultColor, std::string_view latin,
                    std::string_view glow) {
    out += "<a:r><a:rPr lang=\"";
    out += lang;
    out += "\" sz=\"";
    appendInt(out, std::clamp(PptxUnits::rounded(run.sizePt * b.pxScale * 100.0), kMinRunSize, kMaxRunSize));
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

// The language a character's script names; nothing for characters every
// script shares (digits, spaces, punctuation, symbols).
std::optional<std::string_view> scriptLanguage(char32_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) ||
        (c >= 0x1E00 && c <= 0x1EFF))
        return "en-US";
    if ((c >= 0x0590 && c <= 0x05FF) || (c >= 0xFB1D && c <= 0xFB4F)) return "he-IL";
    if ((c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
        (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF))
        return "ar-SA";
    if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF) ||
        (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF66 && c <= 0xFF9F) ||
        (c >= 0x20000 && c <= 0x3FFFF))
        return "ja-JP";
    return std::nullopt;
}

// The text cut where its script changes, each piece with its language.
// Characters of no script stay with the piece before them (with the one after
// them at the start); a text of none at all takes the neutral language.
std::vector<std::pair<std::string, std::string_view>> languagePieces(std::string_view text,
                                                                     std::string_view neutral) {
    std::vector<std::pair<std::string, std::string_view>> pieces;
    std::string pending;
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        const std::optional<std::string_view> lang = scriptLanguage(base::decodeUtf8(text, i));
        const std::string_view bytes = text.substr(start, i - start);
        if (!lang) {
            (pieces.empty() ? pending : pieces.back().first) += bytes;
            continue;
        }
        if (pieces.empty() || pieces.back().second != *lang) pieces.emplace_back(std::string(), *lang);
        if (!pending.empty()) pieces.back().first += std::exchange(pending, {});
        pieces.back().first += bytes;
    }
    if (pieces.empty()) pieces.emplace_back(std::move(pending), neutral);
    return pieces;
}

void appendRun(std::string& out, const PptxSlideBuilder& b, const PptxSlideBuilder::TextRun& run,
               const std::optional<std::string>& defaultColor, std::string_view latin, std::string_view glow) {
    for (const auto& [text, lang] : languagePieces(run.text, b.neutralLanguage)) {
        PptxSlideBuilder::TextRun piece = run;
        piece.text = text;
        appendRunPiece(out, b, piece, lang, defaultColor, latin, glow);
    }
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
                                  const std::vector<ParaSpacing>& spacings, const Gloss& gloss, TextWrap wrap,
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
           "</p:spPr>\n<p:txBody><a:bodyPr wrap=\"";
    xml += wrap == TextWrap::square ? "square" : "none";
    xml += "\" lIns=\"0\" tIns=\"0\" rIns=\"0\" bIns=\"0\" anchor=\"t\"><a:noAutofit/></a:bodyPr><a:lstStyle/>";
    xml += paras;
    xml += "</p:txBody></p:sp>";
    bodyXml += xml;
}
