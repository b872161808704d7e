#include "VeziDova/import/pdf/PDFArabicForms.h"

#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "base/Bidi.h"

#include <unicode/uchar.h>

#include <cmath>

namespace {

// Where the text position lies along the text's x axis, in text space units.
double penOf(const VecState& s) {
    const CGAffineTransform& m = s.gstate.textMatrix;
    const double length = std::hypot(m.a, m.b);
    if (!(length > 0) || !std::isfinite(length)) return 0;
    return (m.tx * m.a + m.ty * m.b) / length;
}

}  // namespace

void endPDFArabicWord(PDFArabicDrawing& drawing) {
    auto& letters = drawing.letters;
    const auto face = drawing.faces.find(drawing.face);
    if (!letters.empty() && face != drawing.faces.end()) {
        // Drawn left to right, the word's letters read the other way.
        std::u16string units;
        units.reserve(letters.size());
        for (auto it = letters.rbegin(); it != letters.rend(); ++it) units.push_back(char16_t(it->first));
        const std::u16string forms = base::bidi::shapeArabic(units);
        if (forms.size() == units.size()) {
            for (size_t i = 0; i < units.size(); ++i) {
                const char16_t form = forms[i];
                // Lam-alef ligatures are drawn from two glyphs of the PDF's, not one.
                if (form == units[i] || form == base::bidi::kLigatureFiller || (form >= 0xFEF5 && form <= 0xFEFC))
                    continue;
                face->second.forms.try_emplace(char32_t(form), letters[letters.size() - 1 - i].second);
            }
        }
    }
    letters.clear();
    drawing.face.clear();
}

void notePDFArabicShow(VecState& s, std::span<const uint8_t> bytes) {
    PDFArabicDrawing& drawing = s.arabicDrawing;
    const std::string& name = s.gstate.textFontResource;
    const auto font = s.fonts->fontArabicGlyphs.find(name);
    const auto face = s.fonts->fontEmbeddedFont.find(name);
    if (font == s.fonts->fontArabicGlyphs.end() || !font->second || face == s.fonts->fontEmbeddedFont.end() ||
        !face->second) {
        if (!drawing.letters.empty()) endPDFArabicWord(drawing);
        return;
    }
    const PDFArabicGlyphs& glyphs = *font->second;
    const std::string& id = face->second->contentId;
    const size_t step = glyphs.codeBytes;
    const auto codeAt = [&](size_t i) {
        uint32_t code = 0;
        for (size_t k = 0; k < step; ++k) code = code << 8 | bytes[i + k];
        return code;
    };
    // Marks are set over the letter before them, wherever the PDF moves to
    // draw them.
    bool marksOnly = true;
    for (size_t i = 0; i + step <= bytes.size() && marksOnly; i += step) {
        const auto letter = glyphs.letterOfCode.find(codeAt(i));
        marksOnly = letter != glyphs.letterOfCode.end() &&
                    u_charType(UChar32(letter->second.first)) == U_NON_SPACING_MARK;
    }
    // A string that starts back along the line (a line below, or glyphs drawn
    // right to left) starts another word.
    const double pen = penOf(s);
    const double slack = 0.01 * std::max(std::fabs(s.gstate.textFontSize), 1.0);
    if (drawing.face != id || (!marksOnly && pen < drawing.pen - slack)) endPDFArabicWord(drawing);
    drawing.faces.try_emplace(id, PDFArabicDrawing::Face{font->second, {}});
    drawing.face = id;
    if (!marksOnly) drawing.pen = pen;
    for (size_t i = 0; i + step <= bytes.size(); i += step) {
        const auto letter = glyphs.letterOfCode.find(codeAt(i));
        if (letter == glyphs.letterOfCode.end()) {
            endPDFArabicWord(drawing);
            drawing.face = id;
            continue;
        }
        drawing.letters.push_back(letter->second);
    }
}

void usePDFArabicForms(PDFArabicDrawing& drawing, std::vector<JSONObject>& annots,
                       std::vector<std::shared_ptr<const EmbeddedFontImport::Extracted>>& faces) {
    endPDFArabicWord(drawing);
    std::map<std::string, std::string> renamed;
    for (auto& [id, face] : drawing.faces) {
        if (face.forms.empty() || !face.glyphs || !face.glyphs->program) continue;
        EmbeddedFontImport::TextGlyphs merged = face.glyphs->glyphs;
        bool added = false;
        for (const auto& [form, glyph] : face.forms) added |= merged.glyphOfScalar.try_emplace(form, glyph).second;
        if (!added) continue;
        auto rebuilt = EmbeddedFontImport::withTextGlyphs(*face.glyphs->program, merged);
        if (!rebuilt) continue;
        auto shared = std::make_shared<const EmbeddedFontImport::Extracted>(std::move(*rebuilt));
        for (auto& f : faces)
            if (f && f->contentId == id) f = shared;
        renamed[id] = shared->contentId;
    }
    drawing.faces.clear();
    if (renamed.empty()) return;
    for (JSONObject& o : annots) {
        JSONValue* v = o.find("embeddedFontId");
        const std::string* id = v ? v->ifString() : nullptr;
        if (!id) continue;
        if (const auto it = renamed.find(*id); it != renamed.end()) o.set("embeddedFontId", it->second);
    }
}
