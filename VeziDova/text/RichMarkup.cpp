#include "VeziDova/text/RichMarkup.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include <unicode/uchar.h>

#include "VeziDova/text/TextScalars.h"
#include "VeziDova/text/UnderlineStyle.h"
#include "base/Utf.h"

namespace TextLayout {

const std::array<std::pair<std::string_view, std::string_view>, 7> namedEntities = {{
    {"&amp;", "&"},
    {"&lt;", "<"},
    {"&gt;", ">"},
    {"&quot;", "\""},
    {"&#39;", "'"},
    {"&apos;", "'"},
    {"&nbsp;", "\u00A0"},
}};

namespace {

// Deeper nesting than this adds no further styles; the matching closing tags
// still balance. Keeps hostile markup from costing a style copy per byte.
constexpr size_t kMaxStyleDepth = 1024;

bool isLetterOrNumber(char32_t c) {
    const auto u = static_cast<UChar32>(c);
    return u_hasBinaryProperty(u, UCHAR_ALPHABETIC) != 0 ||
           u_getIntPropertyValue(u, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isNumeric(char32_t c) {
    if (c < 0x80) return c >= '0' && c <= '9';
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}


// An unsigned 32-bit number in the given base with an optional leading '+'.
std::optional<uint32_t> parseUInt32(std::string_view s, int base) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    uint32_t v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// A signed 64-bit integer with an optional sign, as CSS weights are written.
std::optional<int64_t> parseInteger(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s.front() == '-' || s.front() == '+') return std::nullopt;
    uint64_t v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    if (!negative && v > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    if (negative && v > static_cast<uint64_t>(INT64_MAX) + 1) return std::nullopt;
    return negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
}

// The code point of a numeric reference body ("65", "x41"), or nothing when
// it names no character a text may hold.
std::optional<char32_t> numericReference(std::string_view body) {
    std::optional<uint32_t> v;
    if (!body.empty() && (body.front() == 'x' || body.front() == 'X')) {
        v = parseUInt32(body.substr(1), 16);
    } else {
        v = parseUInt32(body, 10);
    }
    if (!v || *v >= 0x110000 || (*v >= 0xD800 && *v <= 0xDFFF)) return std::nullopt;
    // A NUL would end the text for every C string consumer downstream.
    if (*v == 0) return std::nullopt;
    return static_cast<char32_t>(*v);
}

bool containsAt(std::string_view s, size_t i, std::string_view what) {
    return s.size() - i >= what.size() && s.compare(i, what.size(), what) == 0;
}

void skipWhiteSpace(std::string_view s, size_t& i) {
    while (i < s.size()) {
        size_t j = i;
        if (!TextScalars::isWhiteSpace(TextScalars::decode(s, j))) return;
        i = j;
    }
}

bool whiteSpaceAt(std::string_view s, size_t i) {
    size_t j = i;
    return TextScalars::isWhiteSpace(TextScalars::decode(s, j));
}

void advanceScalar(std::string_view s, size_t& i) { TextScalars::decode(s, i); }

bool contains(std::string_view s, std::string_view what) { return s.find(what) != std::string_view::npos; }

// Whether the text holds a line break other than LF. Only CR, VT, FF and the
// lead bytes of U+0085, U+2028 and U+2029 can start one.
bool needsLineBreakNormalizing(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        // Most bytes are printable ASCII: one comparison rules them out.
        if (b >= 0x20 && b < 0xC2) continue;
        if (b == '\r' || b == 0x0B || b == 0x0C) return true;
        if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) return true;
        if (b == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            return true;
        }
    }
    return false;
}

StyledRun baseStyle(const Model& model) {
    StyledRun base;
    base.color = model.color.empty() ? std::string("#000") : model.color;
    base.bold = model.bold;
    base.italic = model.italic;
    base.underline = model.underline;
    base.script = model.script;
    const double s = model.sizePt;
    base.sizePt = (std::isfinite(s) && s > 0) ? std::max(s, 1.0) : 12.0;
    return base;
}

}  // namespace

bool looksLikeMarkup(std::string_view text) {
    static constexpr std::string_view openers[] = {"<b",    "<strong", "<i",  "<em",  "<sup", "<sub",
                                                   "<span", "<font",   "<br", "<div", "<p",   "<u"};
    if (text.find('<') == std::string_view::npos) return false;
    // The test runs on the lower-cased text. Outside ASCII only U+0130 and
    // the Kelvin sign lower-case into ASCII letters; any other text can be
    // searched in place, ignoring ASCII case.
    std::string lowered;
    std::string_view t = text;
    if (text.find("\xC4\xB0") != std::string_view::npos || text.find("\xE2\x84\xAA") != std::string_view::npos) {
        lowered = TextScalars::lower(text);
        t = lowered;
    }
    auto matchesAt = [&](size_t at, std::string_view opener) {
        if (t.size() - at < opener.size()) return false;
        for (size_t k = 1; k < opener.size(); ++k) {
            char c = t[at + k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != opener[k]) return false;
        }
        return true;
    };
    // Each opener counts by its first occurrence only; the answer is whether
    // any opener's first occurrence is not the start of a longer word.
    bool seen[std::size(openers)] = {};
    size_t at = t.find('<');
    while (at != std::string_view::npos) {
        for (size_t o = 0; o < std::size(openers); ++o) {
            if (seen[o] || !matchesAt(at, openers[o])) continue;
            seen[o] = true;
            const size_t after = at + openers[o].size();
            if (after == t.size() || !isLetterOrNumber(TextScalars::firstScalar(t.substr(after)))) return true;
        }
        at = t.find('<', at + 1);
    }
    return false;
}

std::string decodeEntities(std::string_view text) {
    if (text.find('&') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    bool numericStopped = false;
    size_t i = 0;
    while (i < text.size()) {
        const size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, amp - i));
        i = amp;
        bool named = false;
        for (const auto& [name, replacement] : namedEntities) {
            if (containsAt(text, i, name)) {
                out.append(replacement);
                i += name.size();
                named = true;
                break;
            }
        }
        if (named) continue;
        if (!numericStopped && containsAt(text, i, "&#")) {
            const size_t semi = text.find(';', i + 2);
            if (semi != std::string_view::npos) {
                if (auto cp = numericReference(text.substr(i + 2, semi - i - 2))) {
                    base::appendUtf8(out, *cp);
                    i = semi + 1;
                    continue;
                }
            }
            numericStopped = true;
        }
        out.push_back('&');
        ++i;
    }
    return out;
}

std::string normalizeLineBreaks(std::string_view text) {
    if (!needsLineBreakNormalizing(text)) return std::string(text);
    size_t i = 0;
    std::string out;
    out.reserve(text.size());
    i = 0;
    while (i < text.size()) {
        const size_t start = i;
        const char32_t c = TextScalars::decode(text, i);
        if (c == '\r') {
            if (i < text.size() && text[i] == '\n') ++i;
            out.push_back('\n');
        } else if (TextScalars::isLineBreak(c)) {
            out.push_back('\n');
        } else {
            out.append(text.substr(start, i - start));
        }
    }
    return out;
}

namespace {

// The tokens of the markup, one call each: text (raw), an opening tag (name
// lower-cased, the text after the name for its attributes) or a closing tag.
template <typename F>
void forEachToken(std::string_view markup, F&& f) {
    size_t i = 0;
    const size_t n = markup.size();
    std::string name;
    while (i < n) {
        if (markup[i] != '<') {
            const size_t lt = markup.find('<', i);
            const size_t end = lt == std::string_view::npos ? n : lt;
            f(Tok::Kind::text, markup.substr(i, end - i), std::string_view());
            i = end;
            continue;
        }
        if (i + 1 == n) {
            f(Tok::Kind::text, markup.substr(i), std::string_view());
            break;
        }
        const size_t gt = markup.find('>', i + 1);
        if (gt == std::string_view::npos) {
            f(Tok::Kind::text, markup.substr(i), std::string_view());
            break;
        }
        std::string_view inner = TextScalars::trimWhiteSpace(markup.substr(i + 1, gt - i - 1));
        i = gt + 1;
        if (inner.empty() || inner.front() == '!') continue;
        bool closing = false;
        if (inner.front() == '/') {
            closing = true;
            inner.remove_prefix(1);
        }
        if (!inner.empty() && inner.back() == '/') inner.remove_suffix(1);
        inner = TextScalars::trimWhiteSpace(inner);
        size_t nameEnd = 0;
        while (nameEnd < inner.size() && !whiteSpaceAt(inner, nameEnd)) advanceScalar(inner, nameEnd);
        if (nameEnd == 0) continue;
        name = TextScalars::lower(inner.substr(0, nameEnd));
        f(closing ? Tok::Kind::close : Tok::Kind::open, std::string_view(name), inner.substr(nameEnd));
    }
}

}  // namespace

std::vector<Tok> tokenizeMarkup(std::string_view markup) {
    std::vector<Tok> tokens;
    forEachToken(markup, [&](Tok::Kind kind, std::string_view text, std::string_view attrs) {
        Tok tok{kind, std::string(text), {}};
        if (kind == Tok::Kind::open) tok.attrs = parseTagAttributes(attrs);
        tokens.push_back(std::move(tok));
    });
    return tokens;
}

MarkupAttributes parseTagAttributes(std::string_view s) {
    MarkupAttributes attrs;
    const size_t n = s.size();
    auto store = [&](std::string_view name, std::string value) {
        if (name.empty()) return;
        attrs[TextScalars::lower(name)] = std::move(value);
    };
    size_t i = 0;
    while (true) {
        skipWhiteSpace(s, i);
        if (i >= n) break;
        const size_t nameStart = i;
        while (i < n && s[i] != '=' && !whiteSpaceAt(s, i)) advanceScalar(s, i);
        const std::string_view name = s.substr(nameStart, i - nameStart);
        skipWhiteSpace(s, i);
        if (i >= n) {
            store(name, std::string());
            break;
        }
        if (s[i] != '=') {
            store(name, std::string());
            continue;
        }
        ++i;
        skipWhiteSpace(s, i);
        std::string_view value;
        if (i < n && (s[i] == '"' || s[i] == '\'')) {
            const char quote = s[i];
            ++i;
            const size_t close = s.find(quote, i);
            const size_t end = close == std::string_view::npos ? n : close;
            value = s.substr(i, end - i);
            i = close == std::string_view::npos ? n : close + 1;
        } else {
            const size_t start = i;
            while (i < n && !whiteSpaceAt(s, i)) advanceScalar(s, i);
            value = s.substr(start, i - start);
        }
        store(name, decodeEntities(value));
    }
    return attrs;
}

std::optional<double> parseFontSizePt(std::string_view value) {
    size_t i = 0;
    skipWhiteSpace(value, i);
    const size_t start = i;
    while (i < value.size()) {
        size_t j = i;
        const char32_t c = TextScalars::decode(value, j);
        if (!(c == '-' || c == '.' || isNumeric(c))) break;
        i = j;
    }
    const auto number = TextScalars::parsePlainDecimal(value.substr(start, i - start));
    // An overflowing size would reach integer pixel sizes as an infinity.
    if (!number || !std::isfinite(*number)) return std::nullopt;
    const std::string unit = TextScalars::lower(TextScalars::trimBlanks(value.substr(i)));
    if (unit.rfind("pt", 0) == 0) return *number;
    return *number * 0.75;
}

namespace {

void applyDeclaration(StyledRun& style, std::string_view declaration) {
    const size_t colon = declaration.find(':');
    if (colon == std::string_view::npos) return;
    const std::string property = TextScalars::lower(TextScalars::trimBlanks(declaration.substr(0, colon)));
    // The value keeps any further colons.
    const std::string_view rawValue = TextScalars::trimBlanks(declaration.substr(colon + 1));
    if (property == "color") {
        if (!rawValue.empty()) style.color = std::string(rawValue);
    } else if (property == "font-weight") {
        const std::string v = TextScalars::lower(rawValue);
        const auto weight = parseInteger(v);
        if (v == "bold" || (weight && *weight >= 600)) {
            style.bold = true;
        } else if (v == "normal" || (weight && *weight >= 1 && *weight <= 599)) {
            style.bold = false;
        }
    } else if (property == "font-style") {
        const std::string v = TextScalars::lower(rawValue);
        style.italic = v == "italic" || v == "oblique";
    } else if (property == "font-size") {
        if (auto pt = parseFontSizePt(rawValue); pt && *pt > 0) style.sizePt = *pt;
    } else if (property == "text-decoration" || property == "text-decoration-line") {
        const std::string v = TextScalars::lower(rawValue);
        if (contains(v, "none")) {
            style.underline.reset();
        } else if (contains(v, "underline")) {
            style.underline = contains(v, "double")   ? "double"
                              : contains(v, "dotted") ? "dotted"
                              : contains(v, "dashed") ? "dashed"
                                                      : "single";
        }
    } else if (property == "text-decoration-style") {
        if (style.underline) {
            const std::string v = TextScalars::lower(rawValue);
            style.underline = contains(v, "double")   ? "double"
                              : contains(v, "dotted") ? "dotted"
                              : contains(v, "dashed") ? "dashed"
                                                      : "single";
        }
    }
}

}  // namespace

void applyStyleAttributes(StyledRun& style, std::string_view tagName, const MarkupAttributes& attrs) {
    if (auto it = attrs.find("style"); it != attrs.end()) {
        const std::string_view css = it->second;
        size_t start = 0;
        while (start <= css.size()) {
            const size_t semi = css.find(';', start);
            const size_t end = semi == std::string_view::npos ? css.size() : semi;
            applyDeclaration(style, css.substr(start, end - start));
            if (semi == std::string_view::npos) break;
            start = semi + 1;
        }
    }
    if (auto it = attrs.find("data-us"); it != attrs.end()) {
        style.underline = UnderlineStyle::normalize(it->second);
    }
    if (tagName == "font") {
        if (auto it = attrs.find("color"); it != attrs.end() && !it->second.empty()) style.color = it->second;
    }
}

std::optional<RunLines> parseMarkupRuns(const Model& model, std::string_view markup) {
    const StyledRun base = baseStyle(model);
    RunLines lines(1);
    std::vector<StyledRun> stack{base};
    size_t ignoredDepth = 0;

    std::string decoded;
    forEachToken(markup, [&](Tok::Kind kind, std::string_view text, std::string_view attrText) {
        switch (kind) {
            case Tok::Kind::open: {
                if (text == "br") {
                    lines.emplace_back();
                    return;
                }
                if ((text == "div" || text == "p") && !lines.back().empty()) lines.emplace_back();
                if (stack.size() >= kMaxStyleDepth) {
                    ++ignoredDepth;
                    return;
                }
                StyledRun style = stack.back();
                if (text == "b" || text == "strong") {
                    style.bold = true;
                } else if (text == "i" || text == "em") {
                    style.italic = true;
                } else if (text == "u" || text == "ins") {
                    style.underline = "single";
                } else if (text == "sup") {
                    style.script = "sup";
                } else if (text == "sub") {
                    style.script = "sub";
                }
                if (!TextScalars::trimWhiteSpace(attrText).empty()) {
                    applyStyleAttributes(style, text, parseTagAttributes(attrText));
                }
                stack.push_back(std::move(style));
                return;
            }
            case Tok::Kind::close:
                if (text == "br") return;
                if (ignoredDepth > 0) {
                    --ignoredDepth;
                } else if (stack.size() > 1) {
                    stack.pop_back();
                }
                return;
            case Tok::Kind::text: {
                // Most text has neither references nor unusual line breaks: no copies then.
                std::string_view plain = text;
                if (text.find('&') != std::string_view::npos) {
                    decoded = decodeEntities(text);
                    plain = decoded;
                }
                std::string normalized;
                if (needsLineBreakNormalizing(plain)) {
                    normalized = normalizeLineBreaks(plain);
                    plain = normalized;
                }
                const StyledRun& top = stack.back();
                size_t start = 0;
                bool first = true;
                while (true) {
                    const size_t nl = plain.find('\n', start);
                    const std::string_view piece =
                        plain.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
                    if (!first) lines.emplace_back();
                    first = false;
                    if (!piece.empty()) {
                        std::vector<StyledRun>& line = lines.back();
                        if (line.capacity() == 0) line.reserve(8);
                        line.push_back({std::string(piece), top.color, top.bold, top.italic, top.underline, top.sizePt,
                                        top.script});
                    }
                    if (nl == std::string_view::npos) break;
                    start = nl + 1;
                }
                return;
            }
        }
    });

    bool visible = false;
    for (const auto& line : lines) {
        for (const auto& run : line) visible = visible || !run.text.empty();
    }
    if (!visible) return std::nullopt;

    // Markup whose runs all carry one size follows the model's size, so that
    // resizing a text object rescales markup written at a single size.
    const StyledRun* firstRun = nullptr;
    bool uniform = true;
    for (const auto& line : lines) {
        for (const auto& run : line) {
            if (firstRun == nullptr) {
                firstRun = &run;
            } else if (!(std::fabs(run.sizePt - firstRun->sizePt) <= 0.01)) {
                uniform = false;
            }
        }
    }
    if (firstRun != nullptr && uniform && !(std::fabs(firstRun->sizePt - base.sizePt) < 0.01)) {
        for (auto& line : lines) {
            for (auto& run : line) run.sizePt = base.sizePt;
        }
    }
    return lines;
}

}  // namespace TextLayout
