// What text bodies are read with (alignments, spacing, insets, the bullets
// and numbers of their paragraphs, the characters of the symbol faces), and
// the text that stands over pictures. The bodies themselves become text
// objects in PPTXTextBody.cpp.
#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <span>

#include "VeziDova/import/pptx/OrvPPTXImport.h"
#include "base/Unicode.h"
#include "base/Utf.h"

namespace X = PPTXXml;

namespace {

// Small readers turn the attributes of paragraphs, runs and text boxes into points, alignments,
// bullet strings and placed boxes for convertTextBody and its helpers. They keep no state between
// calls, and most answer nullopt for a missing or unknown value so that the caller can fall back
// on something inherited. A paragraph's bullet passes through bulletText and, if it is a character
// rather than a number, on through symbolFontText. markTextOverPictures works later in the chain,
// on a list of finished objects whose order is their stacking order.
constexpr double kEmuPerPoint = 12700;
// Beyond this a roman numeral is a wall of m's; the number is written in digits.
constexpr int64_t kLargestRomanNumber = 100000;

using Dict = OrvPPTXImport::Dict;

}  // namespace

// An unknown value gives nullopt like a missing one, so the paragraph takes its placeholder's
// alignment. Justified and distributed text is shown flush left.
std::optional<std::string> OrvPPTXImport::textAlignFromAlgn(const std::optional<std::string>& algn) {
    if (!algn) return std::nullopt;
    if (*algn == "ctr") return "center";
    if (*algn == "r") return "right";
    if (*algn == "l" || *algn == "just" || *algn == "dist") return "left";
    return std::nullopt;
}

// The baseline is in thousandths of a percent: 30000 gives "sup", -25000 gives "sub", and shifts
// of up to 100 either way count as none. The words returned are used as tag names in the markup.
std::optional<std::string> OrvPPTXImport::scriptFromBaseline(pugi::xml_node rPr) {
    const std::optional<double> baseline = X::numberAttribute(rPr, "baseline");
    if (!baseline) return std::nullopt;
    if (*baseline > 100) return "sup";
    if (*baseline < -100) return "sub";
    return std::nullopt;
}

// Working byte by byte is fine for UTF-8, as no byte of a longer character equals one of these
// three. Quotes pass unchanged, so the result suits element text and not attribute values.
std::string OrvPPTXImport::escapeHTML(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

std::optional<double> OrvPPTXImport::spacingPt(pugi::xml_node pPr, std::string_view child, double fontSize) {
    const pugi::xml_node spacing = X::firstChild(pPr, child);
    if (!spacing) return std::nullopt;
    // Points are in hundredths, so 600 is 6 points, and they win over a percentage.
    // ParagraphReader decides by the same order whether spacing shrinks with the text, so the two
    // must stay in step.
    if (const auto pts = X::numberAttribute(X::firstChild(spacing, "spcPts"), "val")) return *pts / 100;
    // Percentages are in thousandths and apply to the font size: 20000 at 18 points gives 3.6.
    // Without a usable size, 18 stands in.
    if (const auto pct = X::numberAttribute(X::firstChild(spacing, "spcPct"), "val"))
        return *pct / 100000 * (fontSize > 0 ? fontSize : 18);
    return std::nullopt;
}

double OrvPPTXImport::insetPt(pugi::xml_node bodyPr, std::string_view name, double fallback) {
    const std::optional<double> v = X::numberAttribute(bodyPr, name);
    return v ? *v / kEmuPerPoint : fallback;
}

// How many lines the box holds, or nullopt if the text isn't fitted or the box has no height.
// textFrame compares it with the number of visible paragraphs to choose one line for each.
std::optional<int64_t> OrvPPTXImport::autofitLineCapacity(bool shrink, double boxH, double topInset,
                                                          double bottomInset, double vScale, double fontSize,
                                                          double multiplier) {
    if (!shrink || !(boxH > 0)) return std::nullopt;
    const double v = vScale > 0 ? vScale : 1;
    // A box 100 high with insets of 3.6, size 18 and single spacing gives 92.8 / 21.6, about 4.3,
    // so 4 lines. The lower bound on the divisor prevents a division by zero.
    const double lines = std::round(v * std::max(boxH - topInset - bottomInset, 0.0) /
                                    std::max(fontSize * 1.2 * multiplier, 1.0));
    // Written as a negation so that a NaN also ends up as 1.
    if (!(lines >= 1)) return 1;
    // A double beyond the range of int64_t must not be cast, so huge results are cut off first.
    if (lines > 1e15) return int64_t{1} << 50;
    return static_cast<int64_t>(lines);
}

// Covers first to last inclusive. A paragraph without spacing still gets an empty entry, because
// entries are matched to paragraphs by position: 6, none, 3 becomes three entries with the middle
// one empty. If none is positive there is no list at all.
std::optional<JSONValue::Array> OrvPPTXImport::paraSpacingEntries(const std::vector<std::optional<double>>& spacing,
                                                                 size_t first, size_t last) {
    JSONValue::Array out;
    bool any = false;
    for (size_t i = first; i <= last && i < spacing.size(); ++i) {
        Dict d;
        if (spacing[i] && *spacing[i] > 0) {
            d.set("value", *spacing[i]);
            any = true;
        }
        out.emplace_back(std::move(d));
    }
    if (!any) return std::nullopt;
    return out;
}

// Counts a to z, then aa, ab and so on, with no digit for zero; anything below 1 is written as 1.
std::string OrvPPTXImport::alphaNumber(int64_t n, bool upper) {
    if (n < 2) n = 1;
    std::string out;
    int64_t c = 0;
    do {
        // Taking 1 off in each round makes up for the missing zero. For 28, c is 27, which gives b
        // and leaves n = 1; the next round gives a, so the result is "ab".
        c = n - 1;
        out.insert(out.begin(), static_cast<char>((upper ? 'A' : 'a') + c % 26));
        n = c / 26;
    } while (c > 25);
    return out;
}

std::string OrvPPTXImport::romanNumber(int64_t n, bool upper) {
    if (n < 2) n = 1;
    if (n > kLargestRomanNumber) return std::to_string(n);
    // Must stay in descending order with the subtractive pairs in place, since the loop takes the
    // largest value that fits: 1994 becomes m, cm, xc, iv.
    static const std::pair<int64_t, const char*> table[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"},
                                                           {100, "c"},  {90, "xc"},  {50, "l"},  {40, "xl"},
                                                           {10, "x"},   {9, "ix"},   {5, "v"},   {4, "iv"},
                                                           {1, "i"}};
    std::string out;
    for (const auto& [value, letters] : table)
        while (n >= value) {
            out += letters;
            n -= value;
        }
    if (upper)
        for (char& c : out) c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// counter is the paragraph's 1-based place in its list. An explicit buNone wins over everything,
// then a character, then a number; nullopt means no bullet.
std::optional<std::string> OrvPPTXImport::bulletText(pugi::xml_node pPr, int64_t counter) {
    if (!pPr || X::firstChild(pPr, "buNone")) return std::nullopt;
    // An empty character is passed over, so a numbering scheme beside it can still apply.
    if (const auto ch = X::attribute(X::firstChild(pPr, "buChar"), "char"); ch && !ch->empty()) return ch;
    const pugi::xml_node autoNum = X::firstChild(pPr, "buAutoNum");
    if (!autoNum) return std::nullopt;
    const std::string scheme = X::attribute(autoNum, "type").value_or("arabicPeriod");
    const std::optional<std::string> startText = X::attribute(autoNum, "startAt");
    const int64_t start = startText ? X::integer(*startText).value_or(1) : 1;
    // Both numbers come from the file: saturate rather than wrap.
    int64_t n = 0;
    // The number is counter + startAt - 1: the third paragraph of a list starting at 5 shows 7.
    if (__builtin_add_overflow(counter, start, &n) || __builtin_sub_overflow(n, 1, &n))
        n = start > 0 ? INT64_MAX : INT64_MIN;
    if (scheme == "arabicParenR") return std::to_string(n) + ")";
    if (scheme == "arabicParenBoth") return "(" + std::to_string(n) + ")";
    if (scheme == "alphaLcPeriod") return alphaNumber(n, false) + ".";
    if (scheme == "alphaUcPeriod") return alphaNumber(n, true) + ".";
    if (scheme == "alphaLcParenR") return alphaNumber(n, false) + ")";
    if (scheme == "alphaUcParenR") return alphaNumber(n, true) + ")";
    if (scheme == "romanLcPeriod") return romanNumber(n, false) + ".";
    if (scheme == "romanUcPeriod") return romanNumber(n, true) + ".";
    // Schemes not listed above are written in digits with a full stop.
    return std::to_string(n) + ".";
}

// Splits the transform into a size, a place and a turn: the centre is mapped, the sides are scaled
// by the lengths of the transformed axes, and the angle is added to rot. Under a quarter turn with
// b = 1 and c = -1, a 100 by 50 box at the origin keeps its size, its centre moves to (-25, 50),
// and x and y become -75 and 25. The result is the unturned box, to be rotated about its centre.
ShapeXfrm OrvPPTXImport::placedTextBox(const ShapeXfrm& box, const CGAffineTransform& t) {
    const double cx = box.x + box.w / 2, cy = box.y + box.h / 2;
    ShapeXfrm placed = box;
    placed.w = box.w * std::hypot(t.a, t.b);
    placed.h = box.h * std::hypot(t.c, t.d);
    placed.x = t.a * cx + t.c * cy + t.tx - placed.w / 2;
    placed.y = t.b * cx + t.d * cy + t.ty - placed.h / 2;
    placed.rot = box.rot + std::atan2(t.b, t.a) * 180 / std::numbers::pi;
    return placed;
}

namespace {

// What the characters of the symbol faces show, by their code there (the
// faces put their glyphs at U+0020…U+00FF, or at U+F020…U+F0FF).
struct SymbolGlyph {
    uint8_t code;
    char32_t shows;
};

// Also serves codes from the private range in faces that have no table here. Each table is
// searched from the front, so the first entry for a code counts.
constexpr SymbolGlyph kSymbolFace[] = {
    {'A', U'Α'}, {'B', U'Β'}, {'C', U'Χ'}, {'D', U'Δ'}, {'E', U'Ε'}, {'F', U'Φ'}, {'G', U'Γ'}, {'H', U'Η'},
    {'I', U'Ι'}, {'J', U'ϑ'}, {'K', U'Κ'}, {'L', U'Λ'}, {'M', U'Μ'}, {'N', U'Ν'}, {'O', U'Ο'}, {'P', U'Π'},
    {'Q', U'Θ'}, {'R', U'Ρ'}, {'S', U'Σ'}, {'T', U'Τ'}, {'U', U'Υ'}, {'V', U'ς'}, {'W', U'Ω'}, {'X', U'Ξ'},
    {'Y', U'Ψ'}, {'Z', U'Ζ'}, {'a', U'α'}, {'b', U'β'}, {'c', U'χ'}, {'d', U'δ'}, {'e', U'ε'}, {'f', U'φ'},
    {'g', U'γ'}, {'h', U'η'}, {'i', U'ι'}, {'j', U'ϕ'}, {'k', U'κ'}, {'l', U'λ'}, {'m', U'μ'}, {'n', U'ν'},
    {'o', U'ο'}, {'p', U'π'}, {'q', U'θ'}, {'r', U'ρ'}, {'s', U'σ'}, {'t', U'τ'}, {'u', U'υ'}, {'v', U'ϖ'},
    {'w', U'ω'}, {'x', U'ξ'}, {'y', U'ψ'}, {'z', U'ζ'}, {'-', U'−'}, {'*', U'∗'}, {0xA7, U'♣'}, {0xA8, U'♦'},
    {0xA9, U'♥'}, {0xAA, U'♠'}, {0xAB, U'↔'}, {0xAC, U'←'}, {0xAD, U'↑'}, {0xAE, U'→'}, {0xAF, U'↓'},
    {0xB0, U'°'}, {0xB1, U'±'}, {0xB4, U'×'}, {0xB7, U'•'}, {0xB8, U'÷'}, {0xD7, U'⋅'}, {0xDB, U'⇔'},
    {0xDC, U'⇐'}, {0xDE, U'⇒'}, {0xE0, U'◊'}, {0xE5, U'∑'},
};

constexpr SymbolGlyph kWingdings[] = {
    {'J', U'☺'}, {'K', U'😐'}, {'L', U'☹'}, {'l', U'●'}, {'m', U'❍'}, {'n', U'■'}, {'o', U'□'},
    {'p', U'◻'}, {'q', U'❑'}, {'r', U'❒'}, {'s', U'⬧'}, {'t', U'⧫'}, {'u', U'◆'}, {'v', U'❖'},
    {'w', U'⬥'}, {'x', U'⌧'}, {'z', U'⌘'}, {'{', U'❀'}, {'|', U'✿'}, {0x9F, U'•'}, {0xA1, U'○'},
    {0xA2, U'⭕'}, {0xA4, U'◉'}, {0xA6, U'◯'}, {0xA7, U'▪'}, {0xA8, U'◻'}, {0xAA, U'✦'}, {0xAB, U'★'},
    {0xAC, U'✶'}, {0xAD, U'✴'}, {0xAE, U'✹'}, {0xAF, U'✵'}, {0xD5, U'⌫'}, {0xD8, U'➢'}, {0xDF, U'⇦'},
    {0xE0, U'⇨'}, {0xE8, U'➔'}, {0xEF, U'⇦'}, {0xF0, U'⇨'}, {0xFB, U'✗'}, {0xFC, U'✓'}, {0xFD, U'☒'},
    {0xFE, U'☑'},
};

constexpr SymbolGlyph kWingdings2[] = {
    {'O', U'✗'}, {'P', U'✓'}, {'Q', U'☒'}, {'R', U'☑'}, {'T', U'☒'}, {0x97, U'●'}, {0x98, U'●'},
    {0x9E, U'•'}, {0x9F, U'●'}, {0xA1, U'○'}, {0xA2, U'◯'}, {0xA3, U'◎'}, {0xA7, U'▪'}, {0xA8, U'■'},
    {0xF3, U'❖'},
};

constexpr SymbolGlyph kWingdings3[] = {
    {'}', U'►'}, {'|', U'◄'}, {'p', U'▲'}, {'q', U'▼'}, {'t', U'◄'}, {'u', U'►'}, {0x84, U'▶'},
    {0x85, U'◀'}, {0xC6, U'➔'}, {0xC7, U'⬅'},
};

// Changes ASCII letters only, whatever the locale, and leaves the bytes of other characters in a
// face name alone.
std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

// Maps each character to the Unicode character its glyph looks like, so that the text reads right
// without the symbol face. The face name must match in full, apart from case.
std::string OrvPPTXImport::symbolFontText(std::string_view typeface, std::string_view text) {
    const std::string face = lowerAscii(typeface);
    std::span<const SymbolGlyph> table;
    // A code the table does not know is still a bullet of that face, not the
    // letter its code stands for in other faces.
    char32_t unknown = U'•';
    if (face == "symbol") table = kSymbolFace;
    else if (face == "wingdings") table = kWingdings;
    else if (face == "wingdings 2") table = kWingdings2;
    else if (face == "wingdings 3") table = kWingdings3, unknown = U'►';
    else table = kSymbolFace;
    // Another face's ordinary characters are what they are; only its codes
    // in the symbol faces' private range need reading.
    const bool symbolFace = table.data() != kSymbolFace || face == "symbol";
    std::string out;
    for (size_t i = 0; i < text.size();) {
        // decodeUtf8 moves i on to the next character, which is why the loop header has no step.
        const char32_t original = base::decodeUtf8(text, i);
        char32_t c = original;
        // Both ranges lead to the same code: U+F0B7 becomes 0xB7, which the Symbol table shows as
        // a bullet. In an ordinary face a plain A is copied as it is.
        if (c >= 0xF020 && c <= 0xF0FF) {
            c -= 0xF000;
        } else if (!symbolFace) {
            base::appendUtf8(out, original);
            continue;
        }
        // Spaces stay spaces, and characters above 0xFF are already real Unicode, so neither may
        // turn into the fallback bullet.
        if (c == ' ' || c > 0xFF) {
            base::appendUtf8(out, c);
            continue;
        }
        const auto found = std::find_if(table.begin(), table.end(), [&](const SymbolGlyph& g) { return g.code == c; });
        base::appendUtf8(out, found != table.end() ? found->shows : unknown);
    }
    return out;
}

// Gives plain text objects that overlap a picture beneath them an html form of the same text. Text
// that already has html is left alone.
OrvPPTXImport::DictList OrvPPTXImport::markTextOverPictures(DictList objects) {
    struct Rect {
        size_t index;
        double x0, y0, x1, y1;
    };
    std::vector<Rect> pictures;
    auto typeOf = [](const Dict& d) {
        const JSONValue* v = d.find("type");
        return v && v->ifString() ? *v->ifString() : std::string();
    };
    for (size_t i = 0; i < objects.size(); ++i) {
        if (typeOf(objects[i]) != "image") continue;
        const auto x = numberValue("x", objects[i]), y = numberValue("y", objects[i]);
        const auto w = numberValue("w", objects[i]), h = numberValue("h", objects[i]);
        if (!x || !y || !w || !h) continue;
        // A negative width or height is turned round here, so the overlap test can rely on x0 <=
        // x1 and y0 <= y1.
        pictures.push_back({i, std::min(*x, *x + *w), std::min(*y, *y + *h), std::max(*x, *x + *w),
                            std::max(*y, *y + *h)});
    }
    if (pictures.empty()) return objects;
    for (size_t i = 0; i < objects.size(); ++i) {
        Dict& o = objects[i];
        if (typeOf(o) != "text" || o.contains("html")) continue;
        const auto x = numberValue("x", o), y = numberValue("y", o);
        if (!x || !y) continue;
        const auto size = numberValue("size", o);
        // Text without a width is estimated at 0.55 of its size for each character as a reader
        // counts them: five at size 20 give 55 points. With no size either, 10 is used.
        const double w = numberValue("w", o).value_or(size ? 0.55 * *size * std::max(1.0, [&] {
            const JSONValue* tv = o.find("text");
            return tv && tv->ifString() ? static_cast<double>(base::graphemeCount(*tv->ifString())) : 1.0;
        }()) : 10);
        // The height of a single line, 26 points at size 20, however many lines the text has.
        const double h = size ? *size * 1.3 : 12;
        bool over = false;
        // Only pictures earlier in the list lie under the text. The comparisons are strict, so
        // boxes that merely touch don't overlap.
        for (const Rect& r : pictures)
            if (r.index < i && *x < r.x1 && *x + w > r.x0 && *y < r.y1 && *y + h > r.y0) over = true;
        if (!over) continue;
        const JSONValue* tv = o.find("text");
        // Escaping has to come before the line breaks are put in, or the br tags would be escaped
        // too.
        std::string html = escapeHTML(tv && tv->ifString() ? *tv->ifString() : "");
        std::string withBreaks;
        for (const char c : html) {
            if (c == '\n') withBreaks += "<br>";
            else withBreaks += c;
        }
        o.set("html", withBreaks);
    }
    return objects;
}
