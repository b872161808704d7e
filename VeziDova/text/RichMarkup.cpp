#include "VeziDova/text/RichMarkup.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>

#include <unicode/uchar.h>

#include "VeziDova/text/RunText.h"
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
constexpr size_t kMaxFaceAttributeBytes = 256;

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

// Bytes that may start a character reference or a line break (CR, LF, VT,
// FF, and the lead bytes of U+0085, U+2028 and U+2029); C0 controls are
// included wholesale.
constexpr std::array<bool, 256> kSpecialTextBytes = [] {
    std::array<bool, 256> t{};
    for (int b = 0; b < 0x20; ++b) t[b] = true;
    t['&'] = true;
    t[0xC2] = true;
    t[0xE2] = true;
    return t;
}();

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
    if (!TextScalars::isAscii(text) &&
        (text.find("\xC4\xB0") != std::string_view::npos || text.find("\xE2\x84\xAA") != std::string_view::npos)) {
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

// The bytes of a tag looked at one by one before its end is searched for.
constexpr size_t kPlainTagBytes = 8;

// The tokens of the markup in order: onText(raw text, plain) for text, where
// plain tells that it goes into a run as it stands (not empty, no references
// to decode, no line breaks of any convention); onTag(closing, name
// lower-cased, the text after the name) for a tag.
template <typename OnText, typename OnTag>
void forEachToken(std::string_view markup, OnText&& onText, OnTag&& onTag) {
    size_t i = 0;
    const size_t n = markup.size();
    // Tag names are short and ASCII; longer or other ones are lower-cased
    // into a string.
    char shortName[16];
    std::string name;
    while (i < n) {
        if (markup[i] != '<') {
            // Up to the next tag, noting on the way whether the text needs
            // reference decoding or line-break normalising.
            size_t end = i;
            bool special = false;
            while (end < n && markup[end] != '<') {
                special |= kSpecialTextBytes[static_cast<unsigned char>(markup[end])];
                ++end;
            }
            onText(markup.substr(i, end - i), !special);
            i = end;
            continue;
        }
        if (i + 1 == n) {
            onText(markup.substr(i), false);
            break;
        }
        // Closing tags are short and a plain loop finds their end sooner than
        // a search call; an opening tag with its style (a page's imported
        // text, a span for every change of face) runs to a hundred bytes,
        // which the search takes many at a time.
        size_t gt = i + 1;
        const size_t plainEnd = std::min(n, i + 1 + kPlainTagBytes);
        while (gt < plainEnd && markup[gt] != '>') ++gt;
        if (gt == plainEnd && gt < n) {
            const void* found = std::memchr(markup.data() + gt, '>', n - gt);
            gt = found ? static_cast<size_t>(static_cast<const char*>(found) - markup.data()) : n;
        }
        if (gt == n) {
            onText(markup.substr(i), false);
            break;
        }
        std::string_view inner = TextScalars::trimWhiteSpace(markup.substr(i + 1, gt - i - 1));
        i = gt + 1;
        if (inner.empty() || inner.front() == '!') continue;
        bool closing = false;
        bool cut = false;
        if (inner.front() == '/') {
            closing = true;
            cut = true;
            inner.remove_prefix(1);
        }
        if (!inner.empty() && inner.back() == '/') {
            cut = true;
            inner.remove_suffix(1);
        }
        if (cut) inner = TextScalars::trimWhiteSpace(inner);
        size_t nameEnd = 0;
        bool asciiName = true;
        while (nameEnd < inner.size()) {
            const auto b = static_cast<unsigned char>(inner[nameEnd]);
            if (b < 0x80) {
                if (TextScalars::isAsciiWhiteSpace(b)) break;
                ++nameEnd;
                continue;
            }
            if (whiteSpaceAt(inner, nameEnd)) break;
            asciiName = false;
            advanceScalar(inner, nameEnd);
        }
        if (nameEnd == 0) continue;
        const std::string_view rawName = inner.substr(0, nameEnd);
        std::string_view lowered;
        if (asciiName && rawName.size() <= sizeof(shortName)) {
            for (size_t k = 0; k < rawName.size(); ++k) {
                const char c = rawName[k];
                shortName[k] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            }
            lowered = std::string_view(shortName, rawName.size());
        } else {
            name = TextScalars::lower(rawName);
            lowered = name;
        }
        onTag(closing, lowered, inner.substr(nameEnd));
    }
}

}  // namespace

std::vector<Tok> tokenizeMarkup(std::string_view markup) {
    std::vector<Tok> tokens;
    forEachToken(
        markup, [&](std::string_view text, bool) { tokens.push_back({Tok::Kind::text, std::string(text), {}}); },
        [&](bool closing, std::string_view name, std::string_view attrs) {
            Tok tok{closing ? Tok::Kind::close : Tok::Kind::open, std::string(name), {}};
            if (!closing) tok.attrs = parseTagAttributes(attrs);
            tokens.push_back(std::move(tok));
        });
    return tokens;
}

namespace {

// Calls f(name, value) for each attribute of the text after a tag's name, in
// order: the name as written, the value before reference decoding (empty
// for a bare name). Names may be empty; callers skip those.
template <typename F>
void forEachAttribute(std::string_view s, F&& f) {
    const size_t n = s.size();
    size_t i = 0;
    while (true) {
        skipWhiteSpace(s, i);
        if (i >= n) break;
        const size_t nameStart = i;
        while (i < n && s[i] != '=' && !whiteSpaceAt(s, i)) advanceScalar(s, i);
        const std::string_view name = s.substr(nameStart, i - nameStart);
        skipWhiteSpace(s, i);
        if (i >= n) {
            f(name, std::string_view());
            break;
        }
        if (s[i] != '=') {
            f(name, std::string_view());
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
        f(name, value);
    }
}

}  // namespace

MarkupAttributes parseTagAttributes(std::string_view s) {
    MarkupAttributes attrs;
    forEachAttribute(s, [&](std::string_view name, std::string_view value) {
        if (name.empty()) return;
        attrs[TextScalars::lower(name)] = decodeEntities(value);
    });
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

namespace {

// The attributes that style a run; null where the tag lacks one.
struct StyleValues {
    const std::string* css = nullptr;
    const std::string* dataUs = nullptr;
    const std::string* color = nullptr;
    const std::string* face = nullptr;
    const std::string* faceName = nullptr;
};

void applyStyleValues(StyledRun& style, std::string_view tagName, const StyleValues& values) {
    const std::string* css = values.css;
    const std::string* dataUs = values.dataUs;
    const std::string* color = values.color;
    if (css != nullptr) {
        const std::string_view text = *css;
        size_t start = 0;
        while (start <= text.size()) {
            const size_t semi = text.find(';', start);
            const size_t end = semi == std::string_view::npos ? text.size() : semi;
            applyDeclaration(style, text.substr(start, end - start));
            if (semi == std::string_view::npos) break;
            start = semi + 1;
        }
    }
    if (dataUs != nullptr) style.underline = UnderlineStyle::normalize(*dataUs);
    if (tagName == "font" && color != nullptr && !color->empty()) style.color = *color;
    // A face id is a hash of the font file, and a font name is short: longer
    // values are no face this program wrote and are ignored. An empty id asks
    // for the system faces inside a box drawn in an embedded one.
    if (values.face != nullptr && values.face->size() <= kMaxFaceAttributeBytes) style.face = *values.face;
    if (values.faceName != nullptr && !values.faceName->empty() && values.faceName->size() <= kMaxFaceAttributeBytes)
        style.faceName = *values.faceName;
}

}  // namespace

void applyStyleAttributes(StyledRun& style, std::string_view tagName, const MarkupAttributes& attrs) {
    auto value = [&](const char* name) -> const std::string* {
        const auto it = attrs.find(name);
        return it == attrs.end() ? nullptr : &it->second;
    };
    applyStyleValues(style, tagName,
                     {value("style"), value("data-us"), value("color"), value("data-face"), value("data-face-name")});
}

std::optional<RunLines> parseMarkupRuns(const Model& model, std::string_view markup) {
    detail::RunText text;
    detail::SpanLines lines;
    if (!detail::parseMarkupInto(model, markup, text, lines)) return std::nullopt;
    return detail::toRunLines(text, lines);
}

namespace detail {

namespace {

// The tag names the reader tells apart; every other name is a neutral container.
enum class TagName : uint8_t { other, b, strong, i, em, u, ins, sup, sub, font, br, div, p };

inline bool nameIs(std::string_view n, const char (&literal)[3]) { return n[0] == literal[0] && n[1] == literal[1]; }
inline bool nameIs(std::string_view n, const char (&literal)[4]) {
    return n[0] == literal[0] && n[1] == literal[1] && n[2] == literal[2];
}

inline TagName tagName(std::string_view n) {
    switch (n.size()) {
        case 1:
            switch (n[0]) {
                case 'b': return TagName::b;
                case 'i': return TagName::i;
                case 'u': return TagName::u;
                case 'p': return TagName::p;
                default: return TagName::other;
            }
        case 2:
            if (nameIs(n, "em")) return TagName::em;
            if (nameIs(n, "br")) return TagName::br;
            return TagName::other;
        case 3:
            if (nameIs(n, "sup")) return TagName::sup;
            if (nameIs(n, "sub")) return TagName::sub;
            if (nameIs(n, "ins")) return TagName::ins;
            if (nameIs(n, "div")) return TagName::div;
            return TagName::other;
        case 4: return n == "font" ? TagName::font : TagName::other;
        case 6: return n == "strong" ? TagName::strong : TagName::other;
        default: return TagName::other;
    }
}

// What a tag does to the style by its name alone.
enum class TagEffect : uint8_t { none, bold, italic, underline, sup, sub };

TagEffect tagEffect(TagName name) {
    switch (name) {
        case TagName::b:
        case TagName::strong: return TagEffect::bold;
        case TagName::i:
        case TagName::em: return TagEffect::italic;
        case TagName::u:
        case TagName::ins: return TagEffect::underline;
        case TagName::sup: return TagEffect::sup;
        case TagName::sub: return TagEffect::sub;
        default: return TagEffect::none;
    }
}

// A style an opening tag derived from the style it was opened in. The
// derived style depends only on that style, the tag's effect, whether it is a
// font tag and its attribute text, so a repeated tag reuses it.
struct DerivedStyle {
    size_t parent;
    TagEffect effect;
    bool font;
    uint64_t fingerprint;
    std::string_view attributes;
    size_t style;
};

// The style stack: indices into the styles, its first levels without an
// allocation.
class StyleStack {
public:
    size_t size() const { return size_; }
    size_t back() const { return size_ <= kInline ? inline_[size_ - 1] : more_.back(); }
    void push(size_t style) {
        if (size_ < kInline) {
            inline_[size_] = style;
        } else {
            more_.push_back(style);
        }
        ++size_;
    }
    void pop() {
        if (size_ > kInline) more_.pop_back();
        --size_;
    }

private:
    static constexpr size_t kInline = 32;
    std::array<size_t, kInline> inline_;
    std::vector<size_t> more_;
    size_t size_ = 0;
};

// A cheap stand-in for an attribute text, compared before the text itself:
// its length and its last eight bytes (where the values that set tags apart
// mostly sit).
uint64_t attributeFingerprint(std::string_view a) {
    if (a.empty()) return 0;
    uint64_t tail = 0;
    const size_t n = std::min<size_t>(a.size(), sizeof tail);
    std::memcpy(&tail, a.data() + a.size() - n, n);
    return tail ^ (static_cast<uint64_t>(a.size()) * 0x9e3779b97f4a7c15ull);
}

// Styles derived by tags with attributes, remembered across the layouts of a
// thread: the same few styled spans recur in text after text, and reading
// their CSS costs far more than comparing. Direct-mapped on the attribute
// text; only short keys are kept, so the cache stays small.
class DerivationCache {
public:
    // Made on the heap at a thread's first layout: every thread of the
    // process clears its whole block of thread-local storage when it starts,
    // and the cache held in place was more than half of it.
    static DerivationCache& forThread() {
        thread_local const std::unique_ptr<DerivationCache> cache = std::make_unique<DerivationCache>();
        return *cache;
    }

    const StyledRun* find(const StyledRun& parent, TagEffect effect, bool font, std::string_view attributes,
                          uint64_t fingerprint) const {
        const Entry& e = entries_[slot(effect, font, fingerprint)];
        if (!e.used || e.effect != effect || e.font != font || e.attributes != attributes || !(e.parent == parent)) {
            return nullptr;
        }
        return &e.result;
    }

    void store(const StyledRun& parent, TagEffect effect, bool font, std::string_view attributes,
               uint64_t fingerprint, const StyledRun& result) {
        if (!small(parent) || !small(result) || attributes.size() > kMaxBytes) return;
        Entry& e = entries_[slot(effect, font, fingerprint)];
        e.used = true;
        e.parent = parent;
        e.effect = effect;
        e.font = font;
        e.attributes.assign(attributes);
        e.result = result;
    }

private:
    static constexpr size_t kEntries = 64;  // slot() gives six bits
    static constexpr size_t kMaxBytes = 256;

    struct Entry {
        bool used = false;
        StyledRun parent;
        TagEffect effect = TagEffect::none;
        bool font = false;
        std::string attributes;
        StyledRun result;
    };

    static bool small(const StyledRun& s) {
        const size_t underline = s.underline ? s.underline->size() : 0;
        const size_t script = s.script ? s.script->size() : 0;
        const size_t face = (s.face ? s.face->size() : 0) + (s.faceName ? s.faceName->size() : 0);
        return s.text.size() + s.color.size() + underline + script + face <= kMaxBytes;
    }

    // The top six bits of a multiplicative hash: one of the 64 entries.
    static size_t slot(TagEffect effect, bool font, uint64_t fingerprint) {
        const uint64_t h = fingerprint ^ (static_cast<uint64_t>(effect) << 1) ^ (font ? 1u : 0u);
        return static_cast<size_t>((h * 0xff51afd7ed558ccdull) >> 58);
    }

    std::array<Entry, kEntries> entries_;
};

// The attributes of one tag that style a run, the last of each name winning.
struct StyleAttributes {
    std::string css;
    std::string dataUs;
    std::string color;
    std::string face;
    std::string faceName;
    bool hasCss = false;
    bool hasDataUs = false;
    bool hasColor = false;
    bool hasFace = false;
    bool hasFaceName = false;

    void read(std::string_view attrText) {
        hasCss = hasDataUs = hasColor = hasFace = hasFaceName = false;
        forEachAttribute(attrText, [&](std::string_view name, std::string_view value) {
            if (name.empty()) return;
            const std::string key = TextScalars::lower(name);
            if (key == "style") {
                css = decodeEntities(value);
                hasCss = true;
            } else if (key == "data-us") {
                dataUs = decodeEntities(value);
                hasDataUs = true;
            } else if (key == "color") {
                color = decodeEntities(value);
                hasColor = true;
            } else if (key == "data-face") {
                face = decodeEntities(value);
                hasFace = true;
            } else if (key == "data-face-name") {
                faceName = decodeEntities(value);
                hasFaceName = true;
            }
        });
    }
};

// A dir attribute on the tag that opens a paragraph sets the direction of
// that paragraph (the line being filled); "auto" and unknown values leave it
// to its first strong character.
void noteDirection(std::string_view attrText, SpanLines& lines) {
    forEachAttribute(attrText, [&](std::string_view name, std::string_view value) {
        if (TextScalars::lower(name) != "dir") return;
        const auto direction = paragraphDirectionFromString(TextScalars::lower(decodeEntities(value)));
        if (!direction || *direction == ParagraphDirection::automatic) return;
        const auto para = static_cast<int64_t>(lines.lineCount());
        if (!lines.directions.empty() && lines.directions.back().first == para) {
            lines.directions.back().second = *direction;
        } else {
            lines.directions.emplace_back(para, *direction);
        }
    });
}

}  // namespace

namespace {

bool readMarkupInto(const StyledRun& base, std::string_view markup, RunText& out, SpanLines& lines) {
    out.clear();
    lines.clear();
    // Decoding only shortens text, so the markup's size bounds the buffer.
    out.text.reserve(markup.size());
    out.styles.push_back(base);
    const double baseSize = out.styles.front().sizePt;
    // The style stack holds indices into out.styles; a tag that changes
    // nothing shares the style below it.
    StyleStack stack;
    stack.push(0);
    size_t ignoredDepth = 0;

    std::string decoded;
    std::string normalized;
    StyleAttributes attributes;
    DerivedStyle derived[16];  // [0, derivedCount) in use
    size_t derivedCount = 0;
    auto onOpen = [&](std::string_view text, std::string_view attrText) {
        const TagName name = tagName(text);
        if (name == TagName::br) {
            lines.endLine();
            return;
        }
        if (name == TagName::div || name == TagName::p) {
            if (!lines.openLineEmpty()) lines.endLine();
            if (!attrText.empty()) noteDirection(attrText, lines);
        }
        if (stack.size() >= kMaxStyleDepth) {
            ++ignoredDepth;
            return;
        }
        const size_t top = stack.back();
        const bool hasAttributes = !attrText.empty() && !TextScalars::trimWhiteSpace(attrText).empty();
        const TagEffect effect = tagEffect(name);
        if (!hasAttributes && effect == TagEffect::none) {
            stack.push(top);
            return;
        }
        const bool font = name == TagName::font;
        const std::string_view attributesKey = hasAttributes ? attrText : std::string_view();
        const uint64_t fingerprint = attributeFingerprint(attributesKey);
        for (size_t k = 0; k < derivedCount; ++k) {
            const DerivedStyle& d = derived[k];
            if (d.parent == top && d.effect == effect && d.font == font && d.fingerprint == fingerprint &&
                d.attributes == attributesKey) {
                stack.push(d.style);
                return;
            }
        }
        DerivationCache& cache = DerivationCache::forThread();
        if (hasAttributes) {
            if (const StyledRun* known = cache.find(out.styles[top], effect, font, attrText, fingerprint)) {
                size_t child = top;
                if (!(*known == out.styles[top])) {
                    out.styles.push_back(*known);
                    child = out.styles.size() - 1;
                }
                if (derivedCount < std::size(derived)) {
                    derived[derivedCount++] = {top, effect, font, fingerprint, attributesKey, child};
                }
                stack.push(child);
                return;
            }
        }
        StyledRun style = out.styles[top];
        switch (effect) {
            case TagEffect::bold: style.bold = true; break;
            case TagEffect::italic: style.italic = true; break;
            case TagEffect::underline: style.underline = "single"; break;
            case TagEffect::sup: style.script = "sup"; break;
            case TagEffect::sub: style.script = "sub"; break;
            case TagEffect::none: break;
        }
        if (hasAttributes) {
            attributes.read(attrText);
            applyStyleValues(style, text,
                             {attributes.hasCss ? &attributes.css : nullptr,
                              attributes.hasDataUs ? &attributes.dataUs : nullptr,
                              attributes.hasColor ? &attributes.color : nullptr,
                              attributes.hasFace ? &attributes.face : nullptr,
                              attributes.hasFaceName ? &attributes.faceName : nullptr});
            cache.store(out.styles[top], effect, font, attrText, fingerprint, style);
        }
        size_t child = top;
        if (!(style == out.styles[top])) {
            out.styles.push_back(std::move(style));
            child = out.styles.size() - 1;
        }
        if (derivedCount < std::size(derived)) {
            derived[derivedCount++] = {top, effect, font, fingerprint, attributesKey, child};
        }
        stack.push(child);
    };
    auto onClose = [&](std::string_view text) {
        if (text.size() == 2 && tagName(text) == TagName::br) return;
        if (ignoredDepth > 0) {
            --ignoredDepth;
        } else if (stack.size() > 1) {
            stack.pop();
        }
    };
    forEachToken(
        markup,
        [&](std::string_view text, bool plainText) {
            const size_t style = stack.back();
            const size_t at = out.text.size();
            if (plainText) {
                out.text.append(text);
                lines.spans.push_back({at, at + text.size(), style});
                return;
            }
            // Most text has neither references nor unusual line breaks: no copies then.
            std::string_view plain = text;
            if (text.find('&') != std::string_view::npos) {
                decoded = decodeEntities(text);
                plain = decoded;
            }
            if (needsLineBreakNormalizing(plain)) {
                normalized = normalizeLineBreaks(plain);
                plain = normalized;
            }
            out.text.append(plain);
            size_t start = 0;
            while (true) {
                const size_t nl = plain.find('\n', start);
                const size_t end = nl == std::string_view::npos ? plain.size() : nl;
                if (end > start) lines.spans.push_back({at + start, at + end, style});
                if (nl == std::string_view::npos) break;
                lines.endLine();
                start = nl + 1;
            }
        },
        [&](bool closing, std::string_view name, std::string_view attrText) {
            if (closing) {
                onClose(name);
            } else {
                onOpen(name, attrText);
            }
        });
    lines.endLine();
    if (lines.spans.empty()) return false;

    // Markup whose runs all carry one size follows the model's size, so that
    // resizing a text object rescales markup written at a single size.
    const double firstSize = out.styles[lines.spans.front().style].sizePt;
    bool uniform = true;
    for (const RunSpan& span : lines.spans) {
        if (!(std::fabs(out.styles[span.style].sizePt - firstSize) <= 0.01)) {
            uniform = false;
            break;
        }
    }
    if (uniform && !(std::fabs(firstSize - baseSize) < 0.01)) {
        for (StyledRun& style : out.styles) style.sizePt = baseSize;
    }
    return true;
}

// Markup read lately on this thread and what it read into. A page's text
// boxes are each laid out several times (measured as they are imported,
// placed, drawn) in passes over all of them, so a box's markup comes back
// after that of every other box of its page. Direct-mapped on the markup's
// length and a few of its bytes, and compared whole; long markup is read
// every time, so the cache stays small.
class ReadMarkupCache {
public:
    // Made on the heap at first use, as the derivation cache is, to keep the
    // block of thread-local storage every thread clears at its start small.
    static ReadMarkupCache& forThread() {
        thread_local const std::unique_ptr<ReadMarkupCache> cache = std::make_unique<ReadMarkupCache>();
        return *cache;
    }

    bool read(const StyledRun& base, std::string_view markup, RunText& out, SpanLines& lines) {
        if (markup.size() > kMaxBytes) return readMarkupInto(base, markup, out, lines);
        Entry& e = entries_[slot(markup)];
        if (!e.used || e.markup != markup || !(e.base == base)) {
            e.used = false;
            e.visible = readMarkupInto(base, markup, e.text, e.lines);
            e.markup.assign(markup);
            e.base = base;
            e.used = true;
        }
        out = e.text;
        lines = e.lines;
        return e.visible;
    }

private:
    static constexpr size_t kEntries = 256;  // slot() gives eight bits
    static constexpr size_t kMaxBytes = 4096;

    struct Entry {
        bool used = false;
        std::string markup;
        StyledRun base;
        bool visible = false;
        RunText text;
        SpanLines lines;
    };

    // The length and the first, middle and last eight bytes, mixed: markup
    // of one page differs in its text, its sizes and its length.
    static size_t slot(std::string_view m) {
        uint64_t h = static_cast<uint64_t>(m.size()) * 0x9e3779b97f4a7c15ull;
        const auto mix = [&](size_t at) {
            uint64_t w = 0;
            std::memcpy(&w, m.data() + at, std::min<size_t>(sizeof w, m.size() - at));
            h = (h ^ w) * 0xff51afd7ed558ccdull;
        };
        if (!m.empty()) {
            mix(0);
            mix(m.size() / 2);
            mix(m.size() - std::min<size_t>(m.size(), 8));
        }
        return static_cast<size_t>(h >> 56);
    }

    std::array<Entry, kEntries> entries_;
};

}  // namespace

bool parseMarkupInto(const Model& model, std::string_view markup, RunText& out, SpanLines& lines) {
    return ReadMarkupCache::forThread().read(baseStyle(model), markup, out, lines);
}

void RunText::classify() {
    oneCharPerByte = TextScalars::isOneCharPerByte(text);
    if (oneCharPerByte) {
        scalarsAreCharacters = charactersAreLeadBytes = true;
        return;
    }
    // One pass over the scalars: none may join a neighbour; noted on the
    // way, whether every sequence is well-formed and no CR occurs.
    bool wellFormed = true;
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            wellFormed = wellFormed && b != '\r';
            ++i;
            continue;
        }
        const size_t start = i;
        const char32_t c = TextScalars::decode(text, i);
        // An ill-formed byte reads as U+FFFD on its own; the character
        // itself takes three bytes.
        if (c == 0xFFFD && i - start == 1) wellFormed = false;
        if (TextScalars::mayCluster(c)) {
            scalarsAreCharacters = charactersAreLeadBytes = false;
            return;
        }
    }
    scalarsAreCharacters = true;
    charactersAreLeadBytes = wellFormed;
}

std::string_view normalizedLineBreaks(std::string_view text, std::string& storage) {
    if (!needsLineBreakNormalizing(text)) return text;
    storage = normalizeLineBreaks(text);
    return storage;
}

RunLines toRunLines(const RunText& text, const SpanLines& lines) {
    RunLines out(lines.lineCount());
    for (size_t i = 0; i < lines.lineCount(); ++i) {
        const auto spans = lines.line(i);
        std::vector<StyledRun>& line = out[i];
        line.reserve(spans.size());
        for (const RunSpan& span : spans) {
            const StyledRun& s = text.styleOf(span);
            line.push_back({std::string(text.textOf(span)), s.color, s.bold, s.italic, s.underline, s.sizePt, s.script,
                            s.face, s.faceName});
        }
    }
    return out;
}

void fromRunLines(const RunLines& lines, RunText& text, SpanLines& out) {
    text.clear();
    out.clear();
    for (const auto& line : lines) {
        for (const StyledRun& run : line) {
            const size_t at = text.text.size();
            text.text.append(run.text);
            text.styles.push_back({std::string(), run.color, run.bold, run.italic, run.underline, run.sizePt, run.script,
                                   run.face, run.faceName});
            out.spans.push_back({at, text.text.size(), text.styles.size() - 1});
        }
        out.endLine();
    }
}

}  // namespace detail

}  // namespace TextLayout
