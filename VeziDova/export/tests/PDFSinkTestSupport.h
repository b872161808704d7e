#pragma once
// Reading back what the PDF page sink and the document builder wrote: objects
// of a writer as PDF text, stream parts, and a scripted embedded-font source.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "VeziDova/export/PDFValue.h"
#include "VeziDova/export/PDFWriter.h"
#include "VeziDova/text/FontEmbedSource.h"

namespace pdftest {

inline std::string ser(const PDFValue& v) {
    std::vector<uint8_t> out;
    v.serialize(out);
    return std::string(out.begin(), out.end());
}

inline const PDFValue* object(const PDFWriter& w, int64_t id) {
    auto it = w.objects().find(id);
    return it == w.objects().end() ? nullptr : &it->second;
}

inline const PDFValue::Stream* stream(const PDFWriter& w, int64_t id) {
    const PDFValue* v = object(w, id);
    return v ? std::get_if<PDFValue::Stream>(&v->value) : nullptr;
}

// The object as written; for a stream only its own dictionary (without the
// Filter and Length the writer adds).
inline std::string text(const PDFWriter& w, int64_t id) {
    const PDFValue* v = object(w, id);
    if (!v) return "(missing)";
    if (const auto* s = std::get_if<PDFValue::Stream>(&v->value)) return ser(PDFValue::dict(s->dict));
    return ser(*v);
}

inline std::string str(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// Glyphs by character; every key embeddable unless refused.
struct ScriptedFonts {
    std::map<char32_t, ResolvedGlyph> glyphs;
    std::set<int64_t> refused;

    FontEmbedSource source() const {
        FontEmbedSource s;
        auto table = glyphs;
        auto no = refused;
        s.resolveGlyph = [table](int64_t, bool, bool, char32_t c) -> std::optional<ResolvedGlyph> {
            auto it = table.find(c);
            if (it == table.end()) return std::nullopt;
            return it->second;
        };
        s.isEmbeddable = [no](int64_t key) { return !no.count(key); };
        s.subsetFont = [no](int64_t key, const std::set<uint16_t>&) -> std::optional<SubsetFontResult> {
            if (no.count(key)) return std::nullopt;
            TrueTypeSubsetter::Result r;
            r.fontData = {'F', 'O', 'N', 'T'};
            r.unitsPerEm = 1000;
            r.ascentEm = 800;
            r.descentEm = -200;
            r.advanceWidth = [](uint16_t) { return 500.0; };
            return SubsetFontResult::trueType(std::move(r));
        };
        return s;
    }
};

}  // namespace pdftest
