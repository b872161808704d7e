// Text bodies to text objects with rich text where the formatting is mixed:
// the paragraphs and runs with what their list levels and placeholder leave
// to them, placed in their box, with the bullets and the paragraphs of
// several list levels as objects of their own.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>

#include "VeziDova/import/pptx/OrvPPTXImport.h"
#include "VeziDova/import/pptx/DrawingMLColor.h"
#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/UnderlineStyle.h"
#include "base/Bidi.h"
#include "base/Unicode.h"

namespace X = PPTXXml;

namespace {

constexpr double kEmuPerPoint = 12700;

using Dict = OrvPPTXImport::Dict;

struct TextRun {
    std::string text;
    bool bold = false;
    bool italic = false;
    std::string color = "#000000";
    double size = 0;
    std::optional<std::string> font;
    std::optional<std::string> script;
    std::optional<std::string> underline;
    bool isBreak() const { return text == "\n"; }
    bool visible() const {
        const size_t a = text.find_first_not_of(" \t");
        return a != std::string::npos;
    }
};

struct Paragraph {
    std::vector<TextRun> runs;
    std::string align = "left";
    double multiplier = 1;
    std::optional<std::pair<std::string, double>> entry;
    std::optional<std::string> bullet;
    double marL = 0;
    // Where the bullet stands, from marL (negative: to the left of it).
    double indent = 0;
    // The bullet's size as a share of the text's, and its own colour.
    double bulletScale = 1;
    std::optional<std::string> bulletColor;
    std::optional<double> before;
    std::optional<double> after;
    // "rtl" or "ltr" where the deck says so.
    std::optional<std::string> direction;
    bool hasVisible() const {
        return std::any_of(runs.begin(), runs.end(), [](const TextRun& r) { return r.visible(); });
    }
    // Set so, or starting with a right-to-left letter.
    bool readsRightToLeft() const {
        if (direction) return *direction == "rtl";
        for (const TextRun& r : runs)
            if (const auto d = base::bidi::firstStrongDirection(std::string_view(r.text)))
                return *d == base::bidi::Direction::rtl;
        return false;
    }
};

// The value carried by the most characters; the first to reach a count keeps
// a tie.
template <typename T>
struct Tally {
    std::vector<std::pair<T, int64_t>> counts;
    void add(const T& v, int64_t n) {
        for (auto& [k, c] : counts)
            if (k == v) {
                c += n;
                return;
            }
        counts.emplace_back(v, n);
    }
    std::optional<T> best() const {
        std::optional<T> out;
        int64_t most = -1;
        for (const auto& [k, c] : counts)
            if (c > most) most = c, out = k;
        return out;
    }
};

std::string trimmed(std::string_view s) {
    const char* space = " \t\n\r\f\v";
    const size_t a = s.find_first_not_of(space);
    if (a == std::string_view::npos) return {};
    const size_t b = s.find_last_not_of(space);
    return std::string(s.substr(a, b - a + 1));
}

std::string format3(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

std::string runColor(const OrvPPTXImport& importer, pugi::xml_node run, pugi::xml_node rPr,
                     const std::string& fallback) {
    pugi::xml_node holder = run;
    if (rPr) {
        const pugi::xml_node solid = X::firstChild(rPr, "solidFill");
        holder = solid ? solid : rPr;
    }
    return importer.firstColor(holder).first.value_or(fallback);
}

}  // namespace

std::optional<Dict> OrvPPTXImport::convertTextBody(pugi::xml_node holder, const std::optional<ShapeXfrm>& boxIn,
                                                   const CGAffineTransform& placement) const {
    const pugi::xml_node body = X::firstChild(holder, "txBody");
    if (!body) return std::nullopt;
    // A group scales the boxes of its members, not their text: sizes, insets
    // and indents keep their points in the box the group gives the shape.
    const ShapeXfrm box = placedTextBox(boxIn.value_or(ShapeXfrm{}), placement);
    const CGAffineTransform t = CGAffineTransform::identity;

    // Placeholder defaults.
    std::string defaultAlign = "left";
    double defaultSize = 18;
    std::optional<std::string> defaultFont;
    if (const pugi::xml_node ph = X::firstChild(X::firstChild(X::firstChild(holder, "nvSpPr"), "nvPr"), "ph")) {
        const std::string type = X::attribute(ph, "type").value_or("body");
        const std::string idx = X::attribute(ph, "idx").value_or("");
        // The entry of this very placeholder leaves to the entry of its kind
        // what neither its layout nor its master placeholder says: the
        // kind's entry holds the master's text style.
        std::optional<PlaceholderTextDefaults> d;
        for (const std::string& key : {type + ":" + idx, type}) {
            const auto found = phDefaults.find(key);
            if (found == phDefaults.end()) continue;
            if (!d) d = found->second;
            if (!d->align) d->align = found->second.align;
            if (!d->sizePt) d->sizePt = found->second.sizePt;
            if (!d->font) d->font = found->second.font;
        }
        if (!d)
            if (const auto found = phDefaults.find("_other"); found != phDefaults.end()) d = found->second;
        if (d) {
            defaultAlign = textAlignFromAlgn(d->align).value_or("left");
            if (d->sizePt && *d->sizePt > 0) defaultSize = *d->sizePt;
            defaultFont = d->font;
        }
    }

    // Bullets and indents a paragraph leaves out come from its level in the
    // list styles it inherits (a body placeholder's bullets are the master's).
    std::map<int64_t, std::vector<pugi::xml_node>> levelCache;
    auto levels = [&](pugi::xml_node pPr) -> const std::vector<pugi::xml_node>& {
        const int64_t level = std::clamp<int64_t>(X::integer(X::attribute(pPr, "lvl").value_or("0")).value_or(0), 0, 8);
        auto found = levelCache.find(level);
        if (found == levelCache.end()) found = levelCache.emplace(level, inheritedLevels(holder, level)).first;
        return found->second;
    };
    auto bulletSource = [&](pugi::xml_node pPr) {
        auto says = [](pugi::xml_node n) {
            return n && (X::firstChild(n, "buNone") || X::firstChild(n, "buChar") || X::firstChild(n, "buAutoNum"));
        };
        if (says(pPr)) return pPr;
        for (const pugi::xml_node lvl : levels(pPr))
            if (says(lvl)) return lvl;
        return pPr;
    };
    // A run without a colour of its own takes its level's (the master's text
    // style for a placeholder), else the colour the shape's style gives its
    // text, else black.
    const std::string styleTextColor =
        firstColor(X::firstChild(X::firstChild(holder, "style"), "fontRef")).first.value_or("#000000");
    auto levelColor = [&](pugi::xml_node pPr) {
        for (const pugi::xml_node lvl : levels(pPr))
            if (const auto c = firstColor(X::firstChild(X::firstChild(lvl, "defRPr"), "solidFill")).first) return *c;
        return styleTextColor;
    };
    // A paragraph's own rtl attribute, else a right-to-left level it
    // inherits; masters write rtl="0" into every level as a matter of
    // course, so an inherited left-to-right leaves the paragraph to its text.
    auto readingDirection = [&](pugi::xml_node pPr) -> std::optional<std::string> {
        const auto of = [](pugi::xml_node n) -> std::optional<std::string> {
            const std::optional<std::string> v = X::attribute(n, "rtl");
            if (v == "1" || v == "true") return "rtl";
            if (v == "0" || v == "false") return "ltr";
            return std::nullopt;
        };
        if (const auto own = of(pPr)) return own;
        for (const pugi::xml_node lvl : levels(pPr))
            if (of(lvl) == "rtl") return "rtl";
        return std::nullopt;
    };
    auto levelLength = [&](pugi::xml_node pPr, std::string_view name) {
        if (const auto own = X::numberAttribute(pPr, name)) return *own;
        for (const pugi::xml_node lvl : levels(pPr))
            if (const auto v = X::numberAttribute(lvl, name)) return *v;
        return 0.0;
    };

    // Paragraphs and runs.
    std::vector<Paragraph> paras;
    bool firstRunSeen = false;
    int64_t counter = 0;
    std::optional<std::string> previousScheme;
    for (const pugi::xml_node p : X::children(body, "p")) {
        Paragraph para;
        const pugi::xml_node pPr = X::firstChild(p, "pPr");
        para.align = textAlignFromAlgn(X::attribute(pPr, "algn")).value_or(defaultAlign);
        para.direction = readingDirection(pPr);
        const pugi::xml_node lnSpc = X::firstChild(pPr, "lnSpc");
        if (const auto pct = X::numberAttribute(X::firstChild(lnSpc, "spcPct"), "val")) {
            para.multiplier = *pct / 100000;
            para.entry = std::pair{std::string("mult"), para.multiplier};
        } else if (const auto pts = X::numberAttribute(X::firstChild(lnSpc, "spcPts"), "val")) {
            const double pt = *pts / 100;
            para.entry = std::pair{std::string("pt"), pt};
            const double line = defaultSize > 0 ? 1.2 * defaultSize : 21.6;
            para.multiplier = pt / std::max(1.0, line);
        }
        const pugi::xml_node bulletPr = bulletSource(pPr);
        if (const pugi::xml_node autoNum = X::firstChild(bulletPr, "buAutoNum")) {
            const std::string scheme = X::attribute(autoNum, "type").value_or("arabicPeriod");
            counter = previousScheme && *previousScheme == scheme && counter < INT64_MAX ? counter + 1 : 1;
            previousScheme = scheme;
        } else {
            previousScheme.reset();
            counter = 0;
        }
        para.bullet = bulletText(bulletPr, counter);
        // The bullet's font, size and colour, each from the nearest level
        // that gives it.
        auto bulletProperty = [&](const char* name) {
            pugi::xml_node found = X::firstChild(pPr, name);
            for (const pugi::xml_node lvl : levels(pPr))
                if (!found) found = X::firstChild(lvl, name);
            return found;
        };
        if (para.bullet && X::firstChild(bulletPr, "buChar"))
            // The character means what it shows in the bullet's own font.
            para.bullet = symbolFontText(X::attribute(bulletProperty("buFont"), "typeface").value_or(""), *para.bullet);
        if (const auto pct = X::numberAttribute(bulletProperty("buSzPct"), "val"))
            para.bulletScale = std::clamp(*pct / 100000, 0.25, 4.0);
        if (const auto c = firstColor(bulletProperty("buClr")).first) para.bulletColor = *c;
        const std::string paraColor = levelColor(pPr);
        double paraLevelSize = 0;
        for (const pugi::xml_node lvl : levels(pPr))
            if (const auto sz = X::numberAttribute(X::firstChild(lvl, "defRPr"), "sz"); sz && paraLevelSize == 0)
                paraLevelSize = *sz / 100;
        para.marL = levelLength(pPr, "marL") / kEmuPerPoint;
        para.indent = levelLength(pPr, "indent") / kEmuPerPoint;
        para.before = spacingPt(pPr, "spcBef", defaultSize);
        para.after = spacingPt(pPr, "spcAft", defaultSize);
        if (para.before && *para.before == 0) para.before.reset();
        if (para.after && *para.after == 0) para.after.reset();

        for (const pugi::xml_node child : X::elementChildren(p)) {
            const std::string_view name = X::localName(child.name());
            if (name == "r") {
                const pugi::xml_node rPr = X::firstChild(child, "rPr");
                TextRun run;
                run.text = X::textValue(X::firstChild(child, "t"));
                run.bold = X::attribute(rPr, "b").value_or("0") == "1";
                run.italic = X::attribute(rPr, "i").value_or("0") == "1";
                run.underline = UnderlineStyle::fromDrawingML(X::attribute(rPr, "u"));
                run.color = runColor(*this, child, rPr, paraColor);
                run.size = X::numberAttribute(rPr, "sz").value_or(0) / 100;
                // A run without a size of its own takes its list level's
                // (a body placeholder's levels shrink down the list).
                if (!(run.size > 0)) run.size = paraLevelSize;
                if (!firstRunSeen) {
                    firstRunSeen = true;
                    if (run.size > 0) defaultSize = run.size;
                }
                if (run.text.empty()) continue;
                run.font = themeFont(rPr);
                if (!run.font) run.font = themeFont(X::firstChild(pPr, "defRPr"));
                run.script = scriptFromBaseline(rPr);
                para.runs.push_back(std::move(run));
            } else if (name == "br") {
                TextRun run;
                run.text = "\n";
                run.color = paraColor;
                run.underline.reset();
                para.runs.push_back(std::move(run));
            } else if (name == "fld") {
                TextRun run;
                run.text = X::textValue(X::firstChild(child, "t"));
                if (run.text.empty()) continue;
                const pugi::xml_node rPr = X::firstChild(child, "rPr");
                run.color = runColor(*this, child, rPr, paraColor);
                run.font = themeFont(rPr);
                para.runs.push_back(std::move(run));
            }
        }
        paras.push_back(std::move(para));
    }

    std::string joined;
    for (size_t i = 0; i < paras.size(); ++i) {
        if (i) joined += '\n';
        for (const TextRun& r : paras[i].runs) joined += r.text;
    }
    const std::string plain = trimmed(joined);
    if (plain.empty()) return std::nullopt;

    // Shared formatting.
    Tally<std::string> colors, fonts;
    Tally<double> sizes;
    for (const Paragraph& p : paras)
        for (const TextRun& r : p.runs) {
            if (r.isBreak()) continue;
            const auto n = static_cast<int64_t>(base::graphemeCount(r.text));
            colors.add(r.color, n);
            if (r.font && !r.font->empty()) fonts.add(*r.font, n);
            if (r.size > 0) sizes.add(r.size, n);
        }
    const std::string baseColor = colors.best().value_or("#000000");
    const std::optional<std::string> baseFont = fonts.best() ? fonts.best() : defaultFont;
    double baseSize = sizes.best().value_or(defaultSize);
    if (!(baseSize > 0)) baseSize = defaultSize;
    std::string baseAlign = paras.empty() ? "left" : paras[0].align;
    for (const Paragraph& p : paras)
        if (p.hasVisible()) {
            baseAlign = p.align;
            break;
        }

    // Mixed formatting.
    bool anyBold = false, anyItalic = false, plainVisible = false, uprightVisible = false, mixed = false;
    std::vector<std::string> aligns, scripts, underlines;
    auto addDistinct = [](std::vector<std::string>& list, const std::string& v) {
        if (std::find(list.begin(), list.end(), v) == list.end()) list.push_back(v);
    };
    for (const Paragraph& p : paras) {
        if (p.hasVisible()) addDistinct(aligns, p.align);
        for (const TextRun& r : p.runs) {
            anyBold |= r.bold;
            anyItalic |= r.italic;
            if (!r.visible()) continue;
            plainVisible |= !r.bold;
            uprightVisible |= !r.italic;
            if (r.size > 0 && std::abs(r.size - baseSize) > 0.01) mixed = true;
            if (r.color != baseColor) mixed = true;
            addDistinct(scripts, r.script.value_or(""));
            addDistinct(underlines, r.underline.value_or(""));
        }
    }
    mixed = mixed || (anyBold && plainVisible) || (anyItalic && uprightVisible) || aligns.size() >= 2 ||
            scripts.size() >= 2 || underlines.size() >= 2;

    // Text autofit shrinks every run alike.
    double fontScale = 1, reduction = 0;
    if (const pugi::xml_node fit = X::firstChild(X::firstChild(body, "bodyPr"), "normAutofit")) {
        fontScale = X::numberAttribute(fit, "fontScale").value_or(100000) / 100000;
        reduction = X::numberAttribute(fit, "lnSpcReduction").value_or(0) / 100000;
    }
    const double sizeFactor = std::max(0.05, std::min(1.0, fontScale));

    // The markup of one paragraph, its runs measured against the given size.
    auto paragraphHtml = [&](const Paragraph& p, double againstSize) {
        std::string s;
        for (const TextRun& r : p.runs) {
            if (r.isBreak()) {
                s += "<br>";
                continue;
            }
            std::string piece = escapeHTML(r.text);
            if (r.italic) piece = "<i>" + piece + "</i>";
            if (r.bold) piece = "<b>" + piece + "</b>";
            if (r.script) piece = "<" + *r.script + ">" + piece + "</" + *r.script + ">";
            if (const auto style = UnderlineStyle::normalize(r.underline))
                piece = "<u data-us=\"" + *style + "\" style=\"" + UnderlineStyle::css(*style) + "\">" + piece +
                        "</u>";
            if (r.size > 0 && againstSize > 0 && std::abs(r.size - againstSize) > 0.01)
                // In points: the markup reads a bare or relative size
                // as pixels, so a factor would draw the run a point high.
                piece = "<span style=\"font-size:" + format3(r.size * sizeFactor) + "pt\">" + piece + "</span>";
            if (r.color != baseColor) piece = "<span style=\"color:" + r.color + "\">" + piece + "</span>";
            s += piece;
        }
        return s;
    };
    std::optional<std::string> html;
    std::vector<std::string> paraHtml;
    if (mixed) {
        for (const Paragraph& p : paras) paraHtml.push_back(paragraphHtml(p, baseSize));
        std::string out;
        if (aligns.size() < 2) {
            for (size_t i = 0; i < paraHtml.size(); ++i) {
                if (i) out += "<br>";
                out += paraHtml[i];
            }
        } else {
            for (size_t i = 0; i < paraHtml.size(); ++i)
                out += "<div style=\"text-align:" + paras[i].align + ";margin:0\">" +
                       (paraHtml[i].empty() ? std::string("<br>") : paraHtml[i]) + "</div>";
        }
        html = std::move(out);
    }

    // Body properties.
    const pugi::xml_node bodyPr = X::firstChild(body, "bodyPr");
    // A table cell keeps its margins and anchor in its cell properties; a
    // placeholder inherits the body properties it leaves out.
    const bool cell = X::localName(holder.name()) == "tc";
    double cellTextHeight = 0;
    const pugi::xml_node tcPr = cell ? X::firstChild(holder, "tcPr") : pugi::xml_node();
    auto bodyAttribute = [&](std::string_view name) -> std::optional<std::string> {
        if (cell) {
            static const std::pair<std::string_view, const char*> cellNames[] = {
                {"lIns", "marL"}, {"tIns", "marT"}, {"rIns", "marR"}, {"bIns", "marB"}, {"anchor", "anchor"}};
            for (const auto& [bodyName, cellName] : cellNames)
                if (bodyName == name) return X::attribute(tcPr, cellName);
            return X::attribute(bodyPr, name);
        }
        return inheritedBodyAttribute(holder, name);
    };
    auto inset = [&](std::string_view name, double fallback) {
        const std::optional<std::string> v = bodyAttribute(name);
        const std::optional<double> n = v ? X::number(*v) : std::nullopt;
        return n ? *n / kEmuPerPoint : fallback;
    };
    const double left = box.w > 0 ? inset("lIns", 7.2) : 0;
    const double top = inset("tIns", 3.6);
    const double bottom = inset("bIns", 3.6);
    const double right = inset("rIns", 7.2);
    const std::string anchor = bodyAttribute("anchor").value_or("t");
    const bool noWrap = bodyAttribute("wrap").value_or("") == "none";
    const bool shrink = static_cast<bool>(X::firstChild(bodyPr, "spAutoFit"));
    const double s = std::sqrt(t.a * t.a + t.b * t.b);
    const double size = baseSize * sizeFactor;
    const double innerW = box.w - left - right;
    const double charsPerLine = std::max(1.0, std::max(1.0, innerW) / std::max(1.0, baseSize) * 0.85);

    // Dominant spacing, counted by paragraphs.
    Tally<double> multipliers;
    Tally<std::pair<std::string, double>> entries;
    size_t visibleParas = 0;
    std::optional<size_t> first, last;
    for (size_t i = 0; i < paras.size(); ++i) {
        if (!paras[i].hasVisible()) continue;
        ++visibleParas;
        if (!first) first = i;
        last = i;
        multipliers.add(paras[i].multiplier, 1);
        if (paras[i].entry) entries.add(*paras[i].entry, 1);
    }
    const double dominant = multipliers.best().value_or(1);
    const std::optional<std::pair<std::string, double>> dominantEntry = entries.best();
    const size_t f = first.value_or(0);
    const size_t l = last.value_or(paras.empty() ? 0 : paras.size() - 1);

    const double v = std::sqrt(t.c * t.c + t.d * t.d);
    const std::optional<int64_t> capacity = autofitLineCapacity(shrink, box.h, top, bottom, v, size, dominant);
    const bool onePerParagraph =
        noWrap || (shrink && capacity && static_cast<int64_t>(std::max<size_t>(visibleParas, 1)) >= *capacity);

    double height = 0;
    for (size_t i = f; i <= l && i < paras.size(); ++i) {
        double paraSize = 0;
        std::string texts;
        for (const TextRun& r : paras[i].runs) {
            if (r.isBreak()) continue;
            paraSize = std::max(paraSize, r.size > 0 ? r.size : baseSize);
            texts += r.text;
        }
        if (!(paraSize > 0)) paraSize = baseSize;
        const double lines =
            onePerParagraph ? 1 : std::max(1.0, std::ceil(PPTXVectorMath::estimateTextWidth(texts) / charsPerLine));
        height += dominant * 1.2 * paraSize * lines;
    }
    height = std::max(height, dominant * baseSize * 1.2);
    // A table row grows to the height its cells' text needs.
    // (in the table's own units, which its group may scale).
    if (cell) cellTextHeight = (height + top + bottom) / std::max(std::hypot(placement.c, placement.d), 1e-9);
    double topOffset = top;
    if (anchor == "ctr") topOffset = std::max(top, (box.h - height) * 0.5);
    else if (anchor == "b") topOffset = std::max(top, box.h - bottom - height);

    double marginM = 0;
    bool bulletsOnTheRight = false;
    for (const Paragraph& p : paras)
        if (p.bullet) {
            marginM = std::max(marginM, p.marL);
            bulletsOnTheRight = p.readsRightToLeft();
        }
    // Right-to-left lists keep their bullets and indents on the right.
    for (const Paragraph& p : paras)
        if (p.bullet && !p.readsRightToLeft()) bulletsOnTheRight = false;
    const double x0 = box.x + left + (onePerParagraph || bulletsOnTheRight ? 0 : marginM), y0 = box.y + topOffset;
    const double theta = box.rot * std::numbers::pi / 180;
    const double cx = box.x + box.w / 2, cy = box.y + box.h / 2;
    const double x1 = cx + std::cos(theta) * (x0 - cx) - std::sin(theta) * (y0 - cy);
    const double y1 = cy + std::sin(theta) * (x0 - cx) + std::cos(theta) * (y0 - cy);
    const CGPoint origin{t.a * x1 + t.c * y1 + t.tx, t.b * x1 + t.d * y1 + t.ty};
    const double rotation = box.rot + std::atan2(t.b, t.a) * 180 / std::numbers::pi;

    Dict o;
    if (cell) o.set("_textHeight", cellTextHeight);
    o.set("type", "text");
    o.set("x", origin.x);
    o.set("y", origin.y);
    o.set("text", plain);
    o.set("size", size);
    o.set("color", baseColor);
    o.set("fillColor", "transparent");
    o.set("textAlign", baseAlign);
    o.set("rotation", rotation);
    if (baseFont) o.set("fontName", *baseFont);
    if (html) o.set("html", *html);
    if (!dominantEntry) {
        if (reduction > 0.001) {
            o.set("lineSpacingMode", "mult");
            o.set("lineSpacing", 1 - reduction);
        }
    } else if (dominantEntry->first == "pt") {
        o.set("lineSpacingMode", "pt");
        o.set("lineSpacingPt", dominantEntry->second);
    } else {
        const double g = dominantEntry->second * (1 - reduction);
        if (std::abs(g - 1) > 0.01) {
            o.set("lineSpacingMode", "mult");
            o.set("lineSpacing", g);
        } else if (reduction > 0.001) {
            o.set("lineSpacingMode", "mult");
            o.set("lineSpacing", 1 - reduction);
        }
    }
    if (visibleParas > 0) {
        std::vector<std::optional<double>> befores, afters;
        for (const Paragraph& p : paras) befores.push_back(p.before), afters.push_back(p.after);
        if (auto list = paraSpacingEntries(befores, f, l)) o.set("paraSpaceBefore", std::move(*list));
        if (auto list = paraSpacingEntries(afters, f, l)) o.set("paraSpaceAfter", std::move(*list));
    }
    {
        JSONValue::Array directions;
        bool any = false;
        for (size_t i = f; i <= l && i < paras.size(); ++i) {
            any = any || paras[i].direction.has_value();
            directions.emplace_back(paras[i].direction.value_or(""));
        }
        if (any) o.set("paraDirection", std::move(directions));
    }
    {
        JSONValue::Array spacing;
        for (size_t i = f; i <= l && i < paras.size(); ++i) {
            const auto& e = paras[i].entry;
            if (!e) continue;
            const bool differs = !dominantEntry || dominantEntry->first != e->first ||
                                 std::abs(dominantEntry->second - e->second) >= 0.001;
            if (!differs) continue;
            while (spacing.size() < i - f) spacing.emplace_back(Dict{});
            Dict d;
            d.set("mode", e->first);
            d.set("value", e->second);
            spacing.emplace_back(std::move(d));
        }
        if (!spacing.empty()) o.set("paraLineSpacing", std::move(spacing));
    }
    if (!html) {
        if (anyBold) o.set("bold", true);
        if (anyItalic) o.set("italic", true);
        std::optional<std::string> script, underline;
        bool sameScript = true, sameUnderline = true, seen = false;
        for (const Paragraph& p : paras)
            for (const TextRun& r : p.runs) {
                if (r.isBreak()) continue;
                if (!seen) {
                    script = r.script, underline = r.underline, seen = true;
                    continue;
                }
                sameScript &= r.script == script;
                sameUnderline &= r.underline == underline;
            }
        if (seen && sameScript && script && !script->empty()) o.set("script", *script);
        if (seen && sameUnderline && underline && !underline->empty()) o.set("underline", *underline);
    }
    if (onePerParagraph) {
        if ((baseAlign == "center" || baseAlign == "right") && box.w > 14) {
            o.set("w", std::max(8.0, s * innerW));
            o.set("autoWidth", false);
            o.set("noWrap", true);
        } else {
            o.set("autoWidth", true);
        }
    } else if (box.w > 14) {
        o.set("w", std::max(8.0, (shrink ? 1.03 : 1.0) * s * (innerW - marginM)));
        o.set("autoWidth", false);
    } else {
        o.set("autoWidth", true);
    }

    // Bullets sit at the first laid-out line of their paragraphs. Paragraphs
    // of several list levels are indented each by its own margin: they become
    // one object each, at the line the whole body's layout gives them.
    const bool anyBullet = std::any_of(paras.begin(), paras.end(), [](const Paragraph& p) { return p.bullet; });
    std::vector<double> margins;
    for (const Paragraph& p : paras)
        if (p.hasVisible() && std::none_of(margins.begin(), margins.end(), [&](double m) { return std::abs(m - p.marL) < 0.01; }))
            margins.push_back(p.marL);
    const bool indented = margins.size() >= 2 && !onePerParagraph;
    if ((indented || (anyBullet && !noWrap)) && t.a * t.a + t.b * t.b != 0) {
        Annotation a;
        a.type = "text";
        a.text = plain;
        a.size = size;
        if (html) a.html = *html;
        if (baseFont) a.fontName = *baseFont;
        if (const auto w = numberValue("w", o)) a.w = *w;
        if (const JSONValue* aw = o.find("autoWidth"); aw && aw->ifBool()) a.autoWidth = *aw->ifBool();
        if (const JSONValue* m = o.find("lineSpacingMode"); m && m->ifString()) a.lineSpacingMode = *m->ifString();
        if (const auto ls = numberValue("lineSpacing", o)) a.lineSpacing = *ls;
        if (const auto lp = numberValue("lineSpacingPt", o)) a.lineSpacingPt = *lp;
        const TextLayout::Result laid = TextLayout::layoutCore(makeTextLayoutModel(a));
        auto lineTop = [&](size_t i) -> std::optional<double> {
            for (size_t line = 0; line < laid.paraOf.size() && line < laid.lineTops.size(); ++line)
                if (laid.paraOf[line] == static_cast<int64_t>(i)) return laid.lineTops[line] / (4.0 / 3.0);
            return std::nullopt;
        };
        auto turned = [&](double px, double py) {
            return CGPoint{cx + std::cos(theta) * (px - cx) - std::sin(theta) * (py - cy),
                           cy + std::sin(theta) * (px - cx) + std::cos(theta) * (py - cy)};
        };
        JSONValue::Array extra;
        if (indented) {
            std::vector<Dict> pieces;
            for (size_t i = f; i <= l && i < paras.size(); ++i) {
                if (!paras[i].hasVisible()) continue;
                const std::optional<double> ly = lineTop(i);
                if (!ly) continue;
                std::string own;
                for (const TextRun& r : paras[i].runs) own += r.text;
                // Each piece is measured against its own paragraph's size.
                double ownSize = 0;
                for (const TextRun& r : paras[i].runs)
                    if (r.visible() && r.size > 0) {
                        ownSize = r.size;
                        break;
                    }
                if (!(ownSize > 0)) ownSize = baseSize;
                Dict piece = o;
                for (const char* key :
                     {"html", "paraSpaceBefore", "paraSpaceAfter", "paraLineSpacing", "paraDirection"})
                    piece.erase(key);
                if (paras[i].direction)
                    piece.set("paraDirection", JSONValue::Array{JSONValue(*paras[i].direction)});
                piece.set("text", trimmed(own));
                piece.set("size", ownSize * sizeFactor);
                if (html)
                    if (std::string markup = paragraphHtml(paras[i], ownSize); markup.find('<') != std::string::npos)
                        piece.set("html", std::move(markup));
                // A right-to-left paragraph is indented from the right.
                const double indent = paras[i].readsRightToLeft() ? 0.0 : paras[i].marL;
                const CGPoint at = turned(box.x + left + indent, y0 + *ly);
                piece.set("x", at.x);
                piece.set("y", at.y);
                if (box.w > 14) {
                    piece.set("w", std::max(8.0, innerW - paras[i].marL));
                    piece.set("autoWidth", false);
                }
                pieces.push_back(std::move(piece));
            }
            if (!pieces.empty()) {
                o = std::move(pieces.front());
                for (size_t k = 1; k < pieces.size(); ++k) extra.emplace_back(std::move(pieces[k]));
            }
        }
        for (size_t i = 0; i < paras.size() && anyBullet && !noWrap; ++i) {
            if (!paras[i].bullet || paras[i].runs.empty()) continue;
            const std::optional<double> ly = lineTop(i);
            if (!ly) continue;
            std::string color = "#000000";
            for (const TextRun& r : paras[i].runs)
                if (r.visible()) {
                    color = r.color;
                    break;
                }
            if (paras[i].bulletColor) color = *paras[i].bulletColor;
            // As large as its paragraph's first characters, times its own scale.
            double lineSize = baseSize;
            for (const TextRun& r : paras[i].runs)
                if (r.visible() && r.size > 0) {
                    lineSize = r.size;
                    break;
                }
            // The bullet stands at its paragraph's indent, on the line's
            // top, turned with the box; a right-to-left paragraph has its
            // indent on the right, where the bullet ends.
            const double indentAt = std::max(0.0, paras[i].marL + paras[i].indent);
            double bx = box.x + left + indentAt;
            if (paras[i].readsRightToLeft()) {
                Annotation mark;
                mark.type = "text";
                mark.text = *paras[i].bullet;
                mark.size = paras[i].bulletScale * lineSize * sizeFactor;
                const double markW =
                    TextLayout::layoutCore(makeTextLayoutModel(mark)).w / (4.0 / 3.0) / (s > 0 ? s : 1);
                if (std::isfinite(markW)) bx = box.x + box.w - right - indentAt - markW;
            }
            const CGPoint at = turned(bx, y0 + *ly);
            Dict b;
            b.set("type", "text");
            b.set("x", at.x);
            b.set("y", at.y);
            b.set("text", *paras[i].bullet);
            b.set("size", paras[i].bulletScale * lineSize * sizeFactor);
            b.set("color", color);
            b.set("fillColor", "transparent");
            b.set("textAlign", "left");
            b.set("autoWidth", true);
            b.set("rotation", rotation);
            extra.emplace_back(std::move(b));
        }
        if (!extra.empty()) o.set("_bullets", std::move(extra));
    }
    return o;
}
