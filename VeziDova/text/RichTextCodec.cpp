#include "VeziDova/text/RichTextCodec.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "VeziDova/text/UnderlineStyle.h"

namespace RichTextCodec {

namespace {

void appendEscapedText(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out.push_back(c); break;
        }
    }
}

// The reader decodes character references in attribute values, so quotes
// and markup characters travel as references.
void appendEscapedAttribute(std::string& out, std::string_view value) {
    for (char c : value) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out.push_back(c); break;
        }
    }
}

// A colour inside style="…". A semicolon would end the declaration and let
// the rest of the value set other properties; colour strings read
// semicolons and commas alike (both only separate numbers), so it is
// written as a comma.
void appendEscapedColor(std::string& out, std::string_view color) {
    std::string commas(color);
    std::replace(commas.begin(), commas.end(), ';', ',');
    appendEscapedAttribute(out, commas);
}

void appendSize(std::string& out, double size) {
    char buf[512];
    if (!std::isfinite(size)) {
        // Stored sizes are always small positive numbers; write the default.
        out += "12";
        return;
    }
    if (size == std::round(size)) {
        const auto r = std::to_chars(buf, buf + sizeof buf, size, std::chars_format::fixed, 0);
        out.append(buf, r.ptr);
        return;
    }
    // "%g": six significant digits, in the C locale whatever the user's.
    auto r = std::to_chars(buf, buf + sizeof buf, size, std::chars_format::general, 6);
    const std::string_view g(buf, static_cast<size_t>(r.ptr - buf));
    if (g.find('e') == std::string_view::npos) {
        out.append(g);
        return;
    }
    // The size reader takes no exponent: write the same six digits in full.
    double rounded = 0;
    std::from_chars(g.data(), g.data() + g.size(), rounded);
    r = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed);
    out.append(buf, r.ptr);
}

void appendFragment(std::string& out, const TextLayout::FlatRun& run) {
    const bool sup = run.script && *run.script == "sup";
    const bool sub = run.script && *run.script == "sub";
    if (sup) out += "<sup>";
    if (sub) out += "<sub>";
    const auto underline = UnderlineStyle::normalize(run.underline);
    if (underline) {
        out += "<u data-us=\"";
        out += *underline;
        out += "\" style=\"";
        out += UnderlineStyle::css(*underline);
        out += "\">";
    }
    out += "<span";
    out += faceAttributes(run.face, run.faceName);
    out += " style=\"color:";
    appendEscapedColor(out, run.color);
    out += ";font-weight:";
    out += run.bold ? "bold" : "normal";
    out += ";font-style:";
    out += run.italic ? "italic" : "normal";
    out += ";font-size:";
    appendSize(out, run.sizePt);
    out += "pt\">";
    appendEscapedText(out, run.text);
    out += "</span>";
    if (underline) out += "</u>";
    if (sub) out += "</sub>";
    if (sup) out += "</sup>";
}

// Sizes are typed in decimal: 12.01 lies 0.01 from 12 although its binary
// difference falls a hair short of 0.01.
bool withinHundredth(double a, double b) { return std::fabs(a - b) < 0.01 - 1e-9; }

}  // namespace

namespace {

struct SplitLines {
    std::vector<std::vector<TextLayout::FlatRun>> lines;
    std::vector<TextLayout::ParagraphDirection> directions;  // one per line
};

// The runs cut at their line breaks. A line's direction is that of the first
// run that gives it text or ends it.
SplitLines splitLines(const std::vector<TextLayout::FlatRun>& runs) {
    SplitLines out;
    out.lines.resize(1);
    out.directions.resize(1);
    std::vector<bool> decided(1, false);
    for (const TextLayout::FlatRun& run : runs) {
        const std::string text = TextLayout::normalizeLineBreaks(run.text);
        size_t start = 0;
        bool first = true;
        while (true) {
            const size_t nl = text.find('\n', start);
            const size_t end = nl == std::string::npos ? text.size() : nl;
            if (!first) {
                out.lines.emplace_back();
                out.directions.push_back(TextLayout::ParagraphDirection::automatic);
                decided.push_back(false);
            }
            first = false;
            if ((end > start || nl != std::string::npos) && !decided.back()) {
                out.directions.back() = run.direction;
                decided.back() = true;
            }
            if (end > start) {
                TextLayout::FlatRun piece = run;
                piece.text = text.substr(start, end - start);
                out.lines.back().push_back(std::move(piece));
            }
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
    }
    return out;
}

}  // namespace

std::string html(const std::vector<TextLayout::FlatRun>& runs) {
    const SplitLines split = splitLines(runs);
    std::string out;
    for (size_t i = 0; i < split.lines.size(); ++i) {
        if (i > 0) out += "<br>";
        const TextLayout::ParagraphDirection direction = split.directions[i];
        const bool own = direction != TextLayout::ParagraphDirection::automatic;
        if (own) {
            out += "<p dir=\"";
            out += TextLayout::toString(direction);
            out += "\">";
        }
        for (const TextLayout::FlatRun& run : split.lines[i]) appendFragment(out, run);
        if (own) out += "</p>";
    }
    return out;
}

std::vector<TextLayout::ParagraphDirection> paragraphDirections(const std::vector<TextLayout::FlatRun>& runs) {
    return splitLines(runs).directions;
}

std::optional<std::vector<std::string>> storedDirections(const std::vector<TextLayout::FlatRun>& runs) {
    const std::vector<TextLayout::ParagraphDirection> directions = paragraphDirections(runs);
    size_t used = 0;
    for (size_t i = 0; i < directions.size(); ++i) {
        if (directions[i] != TextLayout::ParagraphDirection::automatic) used = i + 1;
    }
    if (used == 0) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(used);
    for (size_t i = 0; i < used; ++i) out.emplace_back(TextLayout::toString(directions[i]));
    return out;
}

void fillDirections(std::vector<TextLayout::FlatRun>& runs,
                    const std::optional<std::map<int64_t, TextLayout::ParagraphDirection>>& stored) {
    if (!stored || stored->empty()) return;
    int64_t para = 0;
    for (TextLayout::FlatRun& run : runs) {
        const auto it = stored->find(para);
        if (run.direction == TextLayout::ParagraphDirection::automatic && it != stored->end()) {
            run.direction = it->second;
        }
        para += static_cast<int64_t>(std::count(run.text.begin(), run.text.end(), '\n'));
    }
}

std::string faceAttributes(const std::optional<std::string>& face, const std::optional<std::string>& faceName) {
    std::string out;
    if (!face) return out;
    out += " data-face=\"";
    appendEscapedAttribute(out, *face);
    out += '"';
    if (faceName) {
        out += " data-face-name=\"";
        appendEscapedAttribute(out, *faceName);
        out += '"';
    }
    return out;
}

std::string plainText(const std::vector<TextLayout::FlatRun>& runs) {
    std::string out;
    for (const TextLayout::FlatRun& run : runs) out += run.text;
    return out;
}

std::vector<TextLayout::FlatRun> runsFromPlainText(std::string_view text, const TextLayout::FlatRun& style) {
    std::vector<TextLayout::FlatRun> runs;
    if (text.empty()) return runs;
    const std::vector<std::string> lines = TextLayout::paragraphs(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            TextLayout::FlatRun br = style;
            br.text = "\n";
            br.script.reset();
            runs.push_back(std::move(br));
        }
        if (!lines[i].empty()) {
            TextLayout::FlatRun run = style;
            run.text = lines[i];
            runs.push_back(std::move(run));
        }
    }
    return runs;
}

std::optional<UniformStyle> uniformStyle(const std::vector<TextLayout::FlatRun>& runs) {
    std::optional<UniformStyle> candidate;
    for (const TextLayout::FlatRun& run : runs) {
        if (run.text == "\n") continue;
        UniformStyle style{run.color, run.bold, run.italic, UnderlineStyle::normalize(run.underline), run.sizePt,
                           run.script, run.face, run.face ? run.faceName : std::nullopt};
        if (!candidate) {
            candidate = std::move(style);
        } else if (!(style == *candidate)) {
            return std::nullopt;
        }
    }
    return candidate;
}

std::optional<double> uniformSize(const std::vector<TextLayout::FlatRun>& runs) {
    std::optional<double> first;
    for (const TextLayout::FlatRun& run : runs) {
        if (run.text == "\n") continue;
        if (!first) {
            first = run.sizePt;
        } else if (!withinHundredth(run.sizePt, *first)) {
            return std::nullopt;
        }
    }
    return first;
}

}  // namespace RichTextCodec
