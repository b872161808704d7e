#include "VeziDova/import/pdf/PDFTextShow.h"

#include "VeziDova/model/ColorMath.h"
#include "base/Unicode.h"
#include "base/Utf.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

bool containsAny(std::string_view haystack, std::initializer_list<std::string_view> needles) {
    return std::any_of(needles.begin(), needles.end(),
                       [&](std::string_view n) { return haystack.find(n) != std::string_view::npos; });
}

bool isSpaceScalar(char32_t c) {
    return c == 0x09 || c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x20 || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The text without leading and trailing white space, and whether there was any at either end.
struct Trimmed {
    std::string text;
    bool leading = false, trailing = false;
};

Trimmed trim(std::string_view s) {
    size_t start = 0, end = s.size();
    Trimmed t;
    while (start < end) {
        size_t i = start;
        if (!isSpaceScalar(base::decodeUtf8(s, i))) break;
        start = i;
        t.leading = true;
    }
    // Walk forward to find the last non-space scalar's end.
    size_t lastEnd = start;
    for (size_t i = start; i < end;) {
        const char32_t c = base::decodeUtf8(s, i);
        if (!isSpaceScalar(c)) lastEnd = i;
    }
    t.trailing = lastEnd < end;
    t.text = std::string(s.substr(start, lastEnd - start));
    return t;
}

CGPoint mapPoint(const VecState& s, CGPoint p) {
    return s.pageToLayoutPoint(p.applying(s.gstate.textMatrix).applying(s.gstate.ctm));
}

}  // namespace

bool pdfFontNameIsBold(std::string_view name) {
    return containsAny(lower(name), {"bold", "heavy", "black", "demi", "ultra", "extrab"});
}

bool pdfFontNameIsItalic(std::string_view name) { return containsAny(lower(name), {"italic", "oblique", "slanted"}); }

std::optional<std::string> stripPDFSubsetPrefix(std::string_view name) {
    Trimmed t = trim(name);
    if (t.text.empty()) return std::nullopt;
    std::string s = t.text;
    if (s.size() >= 7 && s[6] == '+' && std::all_of(s.begin(), s.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
        s.erase(0, 7);
    std::replace(s.begin(), s.end(), ',', ' ');
    std::replace(s.begin(), s.end(), '-', ' ');
    s = trim(s).text;
    return s;
}

void showPDFText(const std::string& text, std::optional<double> advance, VecState& state) {
    auto& g = state.gstate;
    const bool invisible = g.textRenderMode == 3 || g.textRenderMode == 7;
    Trimmed t = trim(text);
    if (!invisible && !t.text.empty()) {
        std::string shown = t.text;
        // A run of "!" in a symbol font is a star glyph drawn from that font;
        // elsewhere an exclamation mark is an exclamation mark.
        if (shown.find_first_not_of('!') == std::string::npos &&
            containsAny(lower(g.textFontName), {"zapfdingbats", "dingbats", "symbol"})) {
            std::string stars;
            for (size_t k = 0; k < shown.size(); ++k) stars += "\xE2\x9C\xB1";
            shown = stars;
        }
        if (t.leading) shown.insert(shown.begin(), ' ');
        if (t.trailing) shown.push_back(' ');

        const CGPoint O = mapPoint(state, {0, g.textRise});
        const CGPoint Z = mapPoint(state, {0, 0}), P1 = mapPoint(state, {1, 0}), P2 = mapPoint(state, {0, 1});
        const double ux = P1.x - Z.x, uy = P1.y - Z.y, vlen = std::hypot(P2.x - Z.x, P2.y - Z.y);
        double rotation = std::atan2(uy, ux) * 180 / std::numbers::pi;
        if (rotation > 180) rotation -= 360;
        if (rotation <= -180) rotation += 360;
        const double sx = std::max(std::hypot(ux, uy), 0.0001);
        const double scale = vlen < 0.0001 ? sx : std::max(sx, vlen);
        const double size = std::max(g.textFontSize * scale, 0.1);

        double alpha = state.effectiveFillAlpha();
        RGBAColor c = g.fillColor;
        if (alpha < 0.999) {
            alpha = std::clamp(alpha, 0.0, 1.0);
            c = {c.r * alpha + (1 - alpha), c.g * alpha + (1 - alpha), c.b * alpha + (1 - alpha), 1};
        }
        auto truncated = [](double v) {
            const double x = std::trunc(v * 255);
            return int(x > 0 ? (x < 255 ? x : 255) : 0);
        };
        const std::string colour = ColorMath::hexStringUpper(truncated(c.r), truncated(c.g), truncated(c.b));
        const double theta = rotation * std::numbers::pi / 180, ascent = 0.85 * size;

        const std::string& font = g.textFontResource;
        bool bold = pdfFontNameIsBold(g.textFontName), italic = pdfFontNameIsItalic(g.textFontName);
        if (const auto it = state.fontStyle.find(font); it != state.fontStyle.end()) {
            bold = it->second.first;
            italic = it->second.second;
        }
        std::string fontName = stripPDFSubsetPrefix(g.textFontName).value_or("");
        if (const auto it = state.fontBaseFontName.find(font); it != state.fontBaseFontName.end()) fontName = it->second;
        const auto mono = state.fontIsMono.find(font);

        JSONObject o;
        o.set("type", "text");
        o.set("x", O.x + std::sin(theta) * ascent);
        o.set("y", O.y - std::cos(theta) * ascent);
        o.set("baselineX", O.x);
        o.set("baselineY", O.y);
        o.set("text", shown);
        o.set("size", size);
        o.set("fontName", fontName);
        o.set("mono", mono != state.fontIsMono.end() && mono->second);
        o.set("color", colour);
        o.set("rotation", rotation);
        o.set("fillColor", "transparent");
        o.set("textAlign", "left");
        if (bold) o.set("bold", true);
        if (italic) o.set("italic", true);
        if (g.textFontSize > 0) {
            const double ratio = g.textRise / g.textFontSize;
            if (ratio > 0.25) o.set("script", "sup");
            if (ratio < -0.15) o.set("script", "sub");
        }
        if (const auto it = state.fontEmbeddedContentId.find(font); it != state.fontEmbeddedContentId.end())
            o.set("embeddedFontId", it->second);
        if (advance && *advance > 0) {
            o.set("w", std::max(sx * *advance, 2.0));
            o.set("autoWidth", false);
            o.set("fitWidth", true);
            o.set("fitWidthExact", true);
            o.set("noWrap", true);
        } else {
            o.set("w", 2.0);
            o.set("autoWidth", true);
        }
        if (!state.budget->objectsExhausted()) {
            state.annots.push_back(std::move(o));
            ++state.budget->objects;
        }
    }
    if (advance && *advance > 0) {
        g.textMatrix.tx += *advance * g.textMatrix.a;
        g.textMatrix.ty += *advance * g.textMatrix.b;
    }
}
