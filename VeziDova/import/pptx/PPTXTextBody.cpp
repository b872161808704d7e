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
#include "VeziDova/model/Annotation.h"
#include "VeziDova/text/LineBreaking.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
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
    // Spacing given as a share of the text's size shrinks with the text.
    bool beforeOfSize = false, afterOfSize = false;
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
        // Text has no gradient of its own: a gradient run (word art) is
        // drawn in its first stop's colour, as a shape's gradient is.
        const pugi::xml_node solid = X::firstChild(rPr, "solidFill");
        const pugi::xml_node grad = X::firstChild(rPr, "gradFill");
        const pugi::xml_node stop = grad ? X::firstDescendant(grad, "gs") : pugi::xml_node();
        holder = solid ? solid : stop ? stop : rPr;
    }
    return importer.firstColor(holder).first.value_or(fallback);
}

// What a placeholder leaves to the body. The size is the body's default
// until its first run gives one of its own.
struct BodyDefaults {
    std::string align = "left";
    double size = 18;
    std::optional<std::string> font;
};

// Placeholder defaults.
BodyDefaults placeholderDefaults(const OrvPPTXImport& importer, pugi::xml_node holder) {
    BodyDefaults out;
    const pugi::xml_node ph = X::firstChild(X::firstChild(X::firstChild(holder, "nvSpPr"), "nvPr"), "ph");
    if (!ph) return out;
    const std::string type = X::attribute(ph, "type").value_or("body");
    const std::string idx = X::attribute(ph, "idx").value_or("");
    // The entry of this very placeholder leaves to the entry of its kind
    // what neither its layout nor its master placeholder says: the
    // kind's entry holds the master's text style.
    std::optional<OrvPPTXImport::PlaceholderTextDefaults> d;
    for (const std::string& key : {type + ":" + idx, type}) {
        const auto found = importer.phDefaults.find(key);
        if (found == importer.phDefaults.end()) continue;
        if (!d) d = found->second;
        if (!d->align) d->align = found->second.align;
        if (!d->sizePt) d->sizePt = found->second.sizePt;
        if (!d->font) d->font = found->second.font;
    }
    if (!d)
        if (const auto found = importer.phDefaults.find("_other"); found != importer.phDefaults.end())
            d = found->second;
    if (d) {
        out.align = OrvPPTXImport::textAlignFromAlgn(d->align).value_or("left");
        if (d->sizePt && *d->sizePt > 0) out.size = *d->sizePt;
        out.font = d->font;
    }
    return out;
}

// Bullets and indents a paragraph leaves out come from its level in the
// list styles it inherits (a body placeholder's bullets are the master's).
// Each level's chain is looked up once per body.
class LevelStyles {
public:
    // A run without a colour of its own takes its level's (the master's text
    // style for a placeholder), else the colour the shape's style gives its
    // text, else black.
    LevelStyles(const OrvPPTXImport& importer, pugi::xml_node holder)
        : importer_(importer),
          holder_(holder),
          styleTextColor_(importer.firstColor(X::firstChild(X::firstChild(holder, "style"), "fontRef"))
                              .first.value_or("#000000")) {}

    const std::vector<pugi::xml_node>& levels(pugi::xml_node pPr) {
        const int64_t level =
            std::clamp<int64_t>(X::integer(X::attribute(pPr, "lvl").value_or("0")).value_or(0), 0, 8);
        auto found = cache_.find(level);
        if (found == cache_.end()) found = cache_.emplace(level, importer_.inheritedLevels(holder_, level)).first;
        return found->second;
    }

    pugi::xml_node bulletSource(pugi::xml_node pPr) {
        auto says = [](pugi::xml_node n) {
            return n && (X::firstChild(n, "buNone") || X::firstChild(n, "buChar") || X::firstChild(n, "buAutoNum"));
        };
        if (says(pPr)) return pPr;
        for (const pugi::xml_node lvl : levels(pPr))
            if (says(lvl)) return lvl;
        return pPr;
    }

    // The bullet's font, size and colour, each from the nearest level
    // that gives it.
    pugi::xml_node bulletProperty(pugi::xml_node pPr, const char* name) {
        pugi::xml_node found = X::firstChild(pPr, name);
        for (const pugi::xml_node lvl : levels(pPr))
            if (!found) found = X::firstChild(lvl, name);
        return found;
    }

    std::string color(pugi::xml_node pPr) {
        for (const pugi::xml_node lvl : levels(pPr))
            if (const auto c = importer_.firstColor(X::firstChild(X::firstChild(lvl, "defRPr"), "solidFill")).first)
                return *c;
        return styleTextColor_;
    }

    // The size of a run without one of its own; 0 where no level gives one.
    double size(pugi::xml_node pPr) {
        double out = 0;
        for (const pugi::xml_node lvl : levels(pPr))
            if (const auto sz = X::numberAttribute(X::firstChild(lvl, "defRPr"), "sz"); sz && out == 0)
                out = *sz / 100;
        return out;
    }

    // A paragraph's own rtl attribute, else a right-to-left level it
    // inherits; masters write rtl="0" into every level as a matter of
    // course, so an inherited left-to-right leaves the paragraph to its text.
    std::optional<std::string> readingDirection(pugi::xml_node pPr) {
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
    }

    // Bold or italic of a run that does not say, from the nearest level
    // whose default run properties say.
    std::optional<bool> runFlag(pugi::xml_node pPr, std::string_view name) {
        for (const pugi::xml_node lvl : levels(pPr))
            if (const auto v = X::attribute(X::firstChild(lvl, "defRPr"), name)) return *v == "1";
        return std::nullopt;
    }

    // The paragraph's own spacing element, else the nearest level's.
    pugi::xml_node spacing(pugi::xml_node pPr, const char* name) {
        if (X::firstChild(pPr, name)) return pPr;
        for (const pugi::xml_node lvl : levels(pPr))
            if (X::firstChild(lvl, name)) return lvl;
        return pPr;
    }

    double length(pugi::xml_node pPr, std::string_view name) {
        if (const auto own = X::numberAttribute(pPr, name)) return *own;
        for (const pugi::xml_node lvl : levels(pPr))
            if (const auto v = X::numberAttribute(lvl, name)) return *v;
        return 0.0;
    }

private:
    const OrvPPTXImport& importer_;
    pugi::xml_node holder_;
    std::string styleTextColor_;
    std::map<int64_t, std::vector<pugi::xml_node>> cache_;
};

// Paragraphs and runs, one paragraph after another: a numbered list counts
// on across its paragraphs, and the body's first run sets its default size
// for the paragraphs after it.
class ParagraphReader {
public:
    ParagraphReader(const OrvPPTXImport& importer, LevelStyles& levels, BodyDefaults& defaults)
        : importer_(importer), levels_(levels), defaults_(defaults) {}

    Paragraph read(pugi::xml_node p) {
        Paragraph para;
        const pugi::xml_node pPr = X::firstChild(p, "pPr");
        para.align = OrvPPTXImport::textAlignFromAlgn(X::attribute(pPr, "algn")).value_or(defaults_.align);
        para.direction = levels_.readingDirection(pPr);
        readLineSpacing(para, pPr);
        readBullet(para, pPr);
        const std::string paraColor = levels_.color(pPr);
        const double paraLevelSize = levels_.size(pPr);
        para.marL = levels_.length(pPr, "marL") / kEmuPerPoint;
        para.indent = levels_.length(pPr, "indent") / kEmuPerPoint;
        const pugi::xml_node beforeFrom = levels_.spacing(pPr, "spcBef"), afterFrom = levels_.spacing(pPr, "spcAft");
        para.before = OrvPPTXImport::spacingPt(beforeFrom, "spcBef", defaults_.size);
        para.after = OrvPPTXImport::spacingPt(afterFrom, "spcAft", defaults_.size);
        auto ofSize = [](pugi::xml_node from, const char* name) {
            const pugi::xml_node spacing = X::firstChild(from, name);
            return !X::numberAttribute(X::firstChild(spacing, "spcPts"), "val") &&
                   X::numberAttribute(X::firstChild(spacing, "spcPct"), "val").has_value();
        };
        para.beforeOfSize = ofSize(beforeFrom, "spcBef");
        para.afterOfSize = ofSize(afterFrom, "spcAft");
        if (para.before && *para.before == 0) para.before.reset();
        if (para.after && *para.after == 0) para.after.reset();
        levelBold_ = levels_.runFlag(pPr, "b").value_or(false);
        levelItalic_ = levels_.runFlag(pPr, "i").value_or(false);
        readRuns(para, p, pPr, paraColor, paraLevelSize);
        return para;
    }

private:
    // Spacing in points counts as a multiple of the line the default size
    // gives.
    void readLineSpacing(Paragraph& para, pugi::xml_node pPr) const {
        const pugi::xml_node lnSpc = X::firstChild(pPr, "lnSpc");
        if (const auto pct = X::numberAttribute(X::firstChild(lnSpc, "spcPct"), "val")) {
            para.multiplier = *pct / 100000;
            para.entry = std::pair{std::string("mult"), para.multiplier};
        } else if (const auto pts = X::numberAttribute(X::firstChild(lnSpc, "spcPts"), "val")) {
            const double pt = *pts / 100;
            para.entry = std::pair{std::string("pt"), pt};
            const double line = defaults_.size > 0 ? 1.2 * defaults_.size : 21.6;
            para.multiplier = pt / std::max(1.0, line);
        }
    }

    // A number counts on from the paragraph before while the scheme stays
    // the same; any other paragraph starts the list again.
    void readBullet(Paragraph& para, pugi::xml_node pPr) {
        const pugi::xml_node bulletPr = levels_.bulletSource(pPr);
        if (const pugi::xml_node autoNum = X::firstChild(bulletPr, "buAutoNum")) {
            const std::string scheme = X::attribute(autoNum, "type").value_or("arabicPeriod");
            counter_ = previousScheme_ && *previousScheme_ == scheme && counter_ < INT64_MAX ? counter_ + 1 : 1;
            previousScheme_ = scheme;
        } else {
            previousScheme_.reset();
            counter_ = 0;
        }
        para.bullet = OrvPPTXImport::bulletText(bulletPr, counter_);
        if (para.bullet && X::firstChild(bulletPr, "buChar"))
            // The character means what it shows in the bullet's own font.
            para.bullet = OrvPPTXImport::symbolFontText(
                X::attribute(levels_.bulletProperty(pPr, "buFont"), "typeface").value_or(""), *para.bullet);
        if (const auto pct = X::numberAttribute(levels_.bulletProperty(pPr, "buSzPct"), "val"))
            para.bulletScale = std::clamp(*pct / 100000, 0.25, 4.0);
        if (const auto c = importer_.firstColor(levels_.bulletProperty(pPr, "buClr")).first) para.bulletColor = *c;
    }

    void readRuns(Paragraph& para, pugi::xml_node p, pugi::xml_node pPr, const std::string& paraColor,
                  double paraLevelSize) {
        for (const pugi::xml_node child : X::elementChildren(p)) {
            const std::string_view name = X::localName(child.name());
            if (name == "r") {
                const pugi::xml_node rPr = X::firstChild(child, "rPr");
                TextRun run;
                run.text = X::textValue(X::firstChild(child, "t"));
                run.bold = runFlag(rPr, "b", levelBold_);
                run.italic = runFlag(rPr, "i", levelItalic_);
                run.underline = UnderlineStyle::fromDrawingML(X::attribute(rPr, "u"));
                run.color = runColor(importer_, child, rPr, paraColor);
                run.size = X::numberAttribute(rPr, "sz").value_or(0) / 100;
                // A run without a size of its own takes its list level's
                // (a body placeholder's levels shrink down the list).
                if (!(run.size > 0)) run.size = paraLevelSize;
                if (!firstRunSeen_) {
                    firstRunSeen_ = true;
                    if (run.size > 0) defaults_.size = run.size;
                }
                if (run.text.empty()) continue;
                run.font = importer_.themeFont(rPr);
                if (!run.font) run.font = importer_.themeFont(X::firstChild(pPr, "defRPr"));
                run.script = OrvPPTXImport::scriptFromBaseline(rPr);
                para.runs.push_back(std::move(run));
            } else if (name == "br") {
                TextRun run;
                run.text = "\n";
                run.color = paraColor;
                run.underline.reset();
                para.runs.push_back(std::move(run));
            } else if (name == "fld") {
                TextRun run;
                // A slide number shows the slide's own number wherever the
                // field stands (a master's footer among them); any other
                // field, dates too, shows the text it was saved with.
                if (X::attribute(child, "type") == "slidenum") run.text = std::to_string(importer_.shownSlideNumber);
                else run.text = X::textValue(X::firstChild(child, "t"));
                if (run.text.empty()) continue;
                const pugi::xml_node rPr = X::firstChild(child, "rPr");
                run.bold = runFlag(rPr, "b", levelBold_);
                run.italic = runFlag(rPr, "i", levelItalic_);
                run.color = runColor(importer_, child, rPr, paraColor);
                run.size = X::numberAttribute(rPr, "sz").value_or(0) / 100;
                if (!(run.size > 0)) run.size = paraLevelSize;
                run.font = importer_.themeFont(rPr);
                para.runs.push_back(std::move(run));
            }
        }
    }

    static bool runFlag(pugi::xml_node rPr, std::string_view name, bool inherited) {
        const std::optional<std::string> v = X::attribute(rPr, name);
        return v ? *v == "1" : inherited;
    }

    const OrvPPTXImport& importer_;
    LevelStyles& levels_;
    BodyDefaults& defaults_;
    bool levelBold_ = false, levelItalic_ = false;
    bool firstRunSeen_ = false;
    int64_t counter_ = 0;
    std::optional<std::string> previousScheme_;
};

std::vector<Paragraph> readParagraphs(const OrvPPTXImport& importer, pugi::xml_node body, LevelStyles& levels,
                                      BodyDefaults& defaults) {
    ParagraphReader reader(importer, levels, defaults);
    std::vector<Paragraph> paras;
    for (const pugi::xml_node p : X::children(body, "p")) paras.push_back(reader.read(p));
    return paras;
}

// The text of all paragraphs, a line each, without the blank after it. The
// blank paragraphs before the first letters stay as empty lines: they push
// the text down as they do in the deck's own program.
std::string plainText(const std::vector<Paragraph>& paras) {
    std::string joined;
    for (size_t i = 0; i < paras.size(); ++i) {
        if (i) joined += '\n';
        for (const TextRun& r : paras[i].runs) joined += r.text;
    }
    std::string text = trimmed(joined);
    if (text.empty()) return text;
    const size_t start = joined.find_first_not_of(" \t\n\r\f\v");
    const auto feeds = std::count(joined.begin(), joined.begin() + static_cast<std::ptrdiff_t>(start), '\n');
    return std::string(static_cast<size_t>(feeds), '\n') + text;
}

// What the object as a whole is drawn in: what most characters carry, and
// the alignment of the first paragraph that shows anything.
struct SharedFormat {
    std::string color;
    std::optional<std::string> font;
    double size = 0;
    std::string align;
};

// Shared formatting.
SharedFormat sharedFormat(const std::vector<Paragraph>& paras, const BodyDefaults& defaults) {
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
    SharedFormat out;
    out.color = colors.best().value_or("#000000");
    out.font = fonts.best() ? fonts.best() : defaults.font;
    out.size = sizes.best().value_or(defaults.size);
    if (!(out.size > 0)) out.size = defaults.size;
    out.align = paras.empty() ? "left" : paras[0].align;
    for (const Paragraph& p : paras)
        if (p.hasVisible()) {
            out.align = p.align;
            break;
        }
    return out;
}

// Whether the runs need markup, and whether any of them is bold or italic.
struct MixedFormat {
    bool anyBold = false;
    bool anyItalic = false;
    bool mixed = false;
    // Paragraphs with visible text are aligned in more than one way.
    bool severalAligns = false;
};

// Mixed formatting.
MixedFormat mixedFormat(const std::vector<Paragraph>& paras, const SharedFormat& base) {
    MixedFormat out;
    bool plainVisible = false, uprightVisible = false, mixed = false;
    std::vector<std::string> aligns, scripts, underlines;
    auto addDistinct = [](std::vector<std::string>& list, const std::string& v) {
        if (std::find(list.begin(), list.end(), v) == list.end()) list.push_back(v);
    };
    for (const Paragraph& p : paras) {
        if (p.hasVisible()) addDistinct(aligns, p.align);
        for (const TextRun& r : p.runs) {
            out.anyBold |= r.bold;
            out.anyItalic |= r.italic;
            if (!r.visible()) continue;
            plainVisible |= !r.bold;
            uprightVisible |= !r.italic;
            if (r.size > 0 && std::abs(r.size - base.size) > 0.01) mixed = true;
            if (r.color != base.color) mixed = true;
            addDistinct(scripts, r.script.value_or(""));
            addDistinct(underlines, r.underline.value_or(""));
        }
    }
    out.severalAligns = aligns.size() >= 2;
    out.mixed = mixed || (out.anyBold && plainVisible) || (out.anyItalic && uprightVisible) || out.severalAligns ||
                scripts.size() >= 2 || underlines.size() >= 2;
    return out;
}

struct Autofit {
    // The share of the line spacing taken out.
    double reduction = 0;
    // The factor on every run's size.
    double sizeFactor = 1;
};

// Text autofit shrinks every run alike.
Autofit textAutofit(pugi::xml_node body) {
    double fontScale = 1, reduction = 0;
    if (const pugi::xml_node fit = X::firstChild(X::firstChild(body, "bodyPr"), "normAutofit")) {
        fontScale = X::numberAttribute(fit, "fontScale").value_or(100000) / 100000;
        reduction = X::numberAttribute(fit, "lnSpcReduction").value_or(0) / 100000;
    }
    Autofit out;
    out.reduction = reduction;
    out.sizeFactor = std::max(0.05, std::min(1.0, fontScale));
    return out;
}

// The markup of one paragraph, its runs measured against the given size.
std::string paragraphHtml(const Paragraph& p, double againstSize, double sizeFactor, const std::string& baseColor) {
    std::string s;
    for (const TextRun& r : p.runs) {
        if (r.isBreak()) {
            s += "<br>";
            continue;
        }
        std::string piece = OrvPPTXImport::escapeHTML(r.text);
        if (r.italic) piece = "<i>" + piece + "</i>";
        if (r.bold) piece = "<b>" + piece + "</b>";
        if (r.script) piece = "<" + *r.script + ">" + piece + "</" + *r.script + ">";
        if (const auto style = UnderlineStyle::normalize(r.underline))
            piece =
                "<u data-us=\"" + *style + "\" style=\"" + UnderlineStyle::css(*style) + "\">" + piece + "</u>";
        if (r.size > 0 && againstSize > 0 && std::abs(r.size - againstSize) > 0.01)
            // In points: the markup reads a bare or relative size
            // as pixels, so a factor would draw the run a point high.
            piece = "<span style=\"font-size:" + format3(r.size * sizeFactor) + "pt\">" + piece + "</span>";
        if (r.color != baseColor) piece = "<span style=\"color:" + r.color + "\">" + piece + "</span>";
        s += piece;
    }
    return s;
}

// The markup of the whole body: its paragraphs a line each, or a block each
// where they are aligned in more than one way.
std::string bodyHtml(const std::vector<Paragraph>& paras, bool severalAligns, const SharedFormat& base,
                     double sizeFactor) {
    std::vector<std::string> paraHtml;
    for (const Paragraph& p : paras) paraHtml.push_back(paragraphHtml(p, base.size, sizeFactor, base.color));
    std::string out;
    if (!severalAligns) {
        for (size_t i = 0; i < paraHtml.size(); ++i) {
            if (i) out += "<br>";
            out += paraHtml[i];
        }
    } else {
        for (size_t i = 0; i < paraHtml.size(); ++i)
            out += "<div style=\"text-align:" + paras[i].align + ";margin:0\">" +
                   (paraHtml[i].empty() ? std::string("<br>") : paraHtml[i]) + "</div>";
    }
    return out;
}

// The insets are in points.
struct BodyProperties {
    bool cell = false;
    double left = 0, top = 0, bottom = 0, right = 0;
    std::string anchor;
    bool noWrap = false;
    bool shrink = false;
};

// Body properties.
BodyProperties bodyProperties(const OrvPPTXImport& importer, pugi::xml_node holder, pugi::xml_node body,
                              const ShapeXfrm& box) {
    const pugi::xml_node bodyPr = X::firstChild(body, "bodyPr");
    // A table cell keeps its margins and anchor in its cell properties; a
    // placeholder inherits the body properties it leaves out.
    BodyProperties out;
    out.cell = X::localName(holder.name()) == "tc";
    const bool cell = out.cell;
    const pugi::xml_node tcPr = cell ? X::firstChild(holder, "tcPr") : pugi::xml_node();
    auto bodyAttribute = [&](std::string_view name) -> std::optional<std::string> {
        if (cell) {
            static const std::pair<std::string_view, const char*> cellNames[] = {
                {"lIns", "marL"}, {"tIns", "marT"}, {"rIns", "marR"}, {"bIns", "marB"}, {"anchor", "anchor"}};
            for (const auto& [bodyName, cellName] : cellNames)
                if (bodyName == name) return X::attribute(tcPr, cellName);
            return X::attribute(bodyPr, name);
        }
        return importer.inheritedBodyAttribute(holder, name);
    };
    auto inset = [&](std::string_view name, double fallback) {
        const std::optional<std::string> v = bodyAttribute(name);
        const std::optional<double> n = v ? X::number(*v) : std::nullopt;
        return n ? *n / kEmuPerPoint : fallback;
    };
    out.left = box.w > 0 ? inset("lIns", 7.2) : 0;
    out.top = inset("tIns", 3.6);
    out.bottom = inset("bIns", 3.6);
    out.right = inset("rIns", 7.2);
    out.anchor = bodyAttribute("anchor").value_or("t");
    out.noWrap = bodyAttribute("wrap").value_or("") == "none";
    out.shrink = static_cast<bool>(X::firstChild(bodyPr, "spAutoFit"));
    return out;
}

struct ParagraphSpacing {
    double dominant = 1;
    std::optional<std::pair<std::string, double>> dominantEntry;
    size_t visibleParas = 0;
    // The paragraphs the text shows: from the first (blank ones before the
    // text are empty lines of it) to the last with visible text; all
    // paragraphs where none has any.
    size_t first = 0, last = 0;
};

// Dominant spacing, counted by paragraphs.
ParagraphSpacing paragraphSpacing(const std::vector<Paragraph>& paras) {
    Tally<double> multipliers;
    Tally<std::pair<std::string, double>> entries;
    ParagraphSpacing out;
    std::optional<size_t> last;
    for (size_t i = 0; i < paras.size(); ++i) {
        if (!paras[i].hasVisible()) continue;
        ++out.visibleParas;
        last = i;
        multipliers.add(paras[i].multiplier, 1);
        if (paras[i].entry) entries.add(*paras[i].entry, 1);
    }
    out.dominant = multipliers.best().value_or(1);
    out.dominantEntry = entries.best();
    out.last = last.value_or(paras.empty() ? 0 : paras.size() - 1);
    return out;
}

// The height the paragraphs with visible text take, each line as high as its
// paragraph's largest run.
double textHeight(const std::vector<Paragraph>& paras, const ParagraphSpacing& spacing, double baseSize,
                  double charsPerLine, bool onePerParagraph) {
    double height = 0;
    for (size_t i = spacing.first; i <= spacing.last && i < paras.size(); ++i) {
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
        height += spacing.dominant * 1.2 * paraSize * lines;
    }
    return std::max(height, spacing.dominant * baseSize * 1.2);
}

// The margin the text is set in from for its bullets: the widest of its
// bulleted paragraphs'.
struct ListMargin {
    double marL = 0;
    bool onTheRight = false;
};

ListMargin listMargin(const std::vector<Paragraph>& paras) {
    ListMargin out;
    for (const Paragraph& p : paras)
        if (p.bullet) {
            out.marL = std::max(out.marL, p.marL);
            out.onTheRight = p.readsRightToLeft();
        }
    // Right-to-left lists keep their bullets and indents on the right.
    for (const Paragraph& p : paras)
        if (p.bullet && !p.readsRightToLeft()) out.onTheRight = false;
    return out;
}

// The text in its box: the size it is drawn at, the width it wraps in and
// where its first line starts, turned with the box.
struct TextFrame {
    ShapeXfrm box;
    CGAffineTransform t;
    double left = 0, right = 0;
    // The transform's horizontal scale.
    double s = 1;
    double size = 0, sizeFactor = 1;
    double innerW = 0;
    bool onePerParagraph = false, noWrap = false;
    double cellTextHeight = 0, marginM = 0;
    double x0 = 0, y0 = 0;
    double theta = 0, cx = 0, cy = 0;
    CGPoint origin;
    double rotation = 0;

    // A point of the unturned box, turned with it about its centre.
    CGPoint turned(double px, double py) const {
        return CGPoint{cx + std::cos(theta) * (px - cx) - std::sin(theta) * (py - cy),
                       cy + std::sin(theta) * (px - cx) + std::cos(theta) * (py - cy)};
    }
};

TextFrame textFrame(const std::vector<Paragraph>& paras, const ShapeXfrm& box, const CGAffineTransform& t,
                    const CGAffineTransform& placement, const BodyProperties& props, const ParagraphSpacing& spacing,
                    double baseSize, double sizeFactor) {
    TextFrame f;
    f.box = box;
    f.t = t;
    f.left = props.left;
    f.right = props.right;
    f.s = std::sqrt(t.a * t.a + t.b * t.b);
    f.size = baseSize * sizeFactor;
    f.sizeFactor = sizeFactor;
    f.innerW = box.w - props.left - props.right;
    f.noWrap = props.noWrap;
    const double charsPerLine = std::max(1.0, std::max(1.0, f.innerW) / std::max(1.0, baseSize) * 0.85);

    const double v = std::sqrt(t.c * t.c + t.d * t.d);
    const std::optional<int64_t> capacity = OrvPPTXImport::autofitLineCapacity(
        props.shrink, box.h, props.top, props.bottom, v, f.size, spacing.dominant);
    f.onePerParagraph = props.noWrap || (props.shrink && capacity &&
                                         static_cast<int64_t>(std::max<size_t>(spacing.visibleParas, 1)) >= *capacity);

    const double height = textHeight(paras, spacing, baseSize, charsPerLine, f.onePerParagraph);
    // A table row grows to the height its cells' text needs.
    // (in the table's own units, which its group may scale).
    if (props.cell)
        f.cellTextHeight = (height + props.top + props.bottom) / std::max(std::hypot(placement.c, placement.d), 1e-9);
    double topOffset = props.top;
    // Centred text that overflows its box overflows both edges alike.
    if (props.anchor == "ctr") topOffset = props.top + (box.h - props.top - props.bottom - height) * 0.5;
    else if (props.anchor == "b") topOffset = std::max(props.top, box.h - props.bottom - height);

    const ListMargin list = listMargin(paras);
    f.marginM = list.marL;
    const double x0 = box.x + props.left + (f.onePerParagraph || list.onTheRight ? 0 : f.marginM);
    f.y0 = box.y + topOffset;
    f.theta = box.rot * std::numbers::pi / 180;
    f.cx = box.x + box.w / 2;
    f.cy = box.y + box.h / 2;
    f.x0 = x0;
    const CGPoint p1 = f.turned(x0, f.y0);
    f.origin = CGPoint{t.a * p1.x + t.c * p1.y + t.tx, t.b * p1.x + t.d * p1.y + t.ty};
    f.rotation = box.rot + std::atan2(t.b, t.a) * 180 / std::numbers::pi;
    return f;
}

Dict textObject(const std::string& plain, const std::optional<std::string>& html, const SharedFormat& base,
                const TextFrame& frame, bool cell) {
    Dict o;
    if (cell) o.set("_textHeight", frame.cellTextHeight);
    o.set("type", "text");
    o.set("x", frame.origin.x);
    o.set("y", frame.origin.y);
    o.set("text", plain);
    o.set("size", frame.size);
    o.set("color", base.color);
    o.set("fillColor", "transparent");
    o.set("textAlign", base.align);
    o.set("rotation", frame.rotation);
    if (base.font) o.set("fontName", *base.font);
    if (html) o.set("html", *html);
    return o;
}

// The dominant paragraphs' line spacing, less what autofit takes out.
// Autofit takes its reduction off the spacing (0.9 less 0.2 is 0.7), and
// what it shortens is the line of 1.2 times the size the text is shrunk
// to, whatever the font's own ascent and descent.
void setLineSpacing(Dict& o, const ParagraphSpacing& spacing, double reduction, double shrunkSize) {
    const std::optional<std::pair<std::string, double>>& dominantEntry = spacing.dominantEntry;
    if (dominantEntry && dominantEntry->first == "pt") {
        o.set("lineSpacingMode", "pt");
        o.set("lineSpacingPt", dominantEntry->second);
        return;
    }
    const double multiple = dominantEntry ? dominantEntry->second : 1;
    if (reduction > 0.001 && shrunkSize > 0) {
        o.set("lineSpacingMode", "pt");
        o.set("lineSpacingPt", std::max(0.1, multiple - reduction) * 1.2 * shrunkSize);
    } else if (std::abs(multiple - 1) > 0.01) {
        o.set("lineSpacingMode", "mult");
        o.set("lineSpacing", multiple);
    }
}

// The spacing around, the direction and the line spacing of each paragraph
// from the first to the last with visible text, where any has its own.
void setParagraphSpacing(Dict& o, const std::vector<Paragraph>& paras, const ParagraphSpacing& spacing) {
    const size_t f = spacing.first, l = spacing.last;
    if (spacing.visibleParas > 0) {
        std::vector<std::optional<double>> befores, afters;
        for (const Paragraph& p : paras) befores.push_back(p.before), afters.push_back(p.after);
        if (auto list = OrvPPTXImport::paraSpacingEntries(befores, f, l)) o.set("paraSpaceBefore", std::move(*list));
        if (auto list = OrvPPTXImport::paraSpacingEntries(afters, f, l)) o.set("paraSpaceAfter", std::move(*list));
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
        const std::optional<std::pair<std::string, double>>& dominantEntry = spacing.dominantEntry;
        JSONValue::Array lineSpacing;
        for (size_t i = f; i <= l && i < paras.size(); ++i) {
            const auto& e = paras[i].entry;
            if (!e) continue;
            const bool differs = !dominantEntry || dominantEntry->first != e->first ||
                                 std::abs(dominantEntry->second - e->second) >= 0.001;
            if (!differs) continue;
            while (lineSpacing.size() < i - f) lineSpacing.emplace_back(Dict{});
            Dict d;
            d.set("mode", e->first);
            d.set("value", e->second);
            lineSpacing.emplace_back(std::move(d));
        }
        if (!lineSpacing.empty()) o.set("paraLineSpacing", std::move(lineSpacing));
    }
}

// Without markup the object carries the styles of its runs itself: bold and
// italic where any run has them, a script and an underline where every run
// has the same.
void setUniformStyle(Dict& o, const std::vector<Paragraph>& paras, const MixedFormat& mix) {
    if (mix.anyBold) o.set("bold", true);
    if (mix.anyItalic) o.set("italic", true);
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

// A box too narrow to wrap in leaves the text its own width; one line per
// paragraph wraps nowhere, but is aligned in the box's width.
void setWidth(Dict& o, const TextFrame& frame, const std::string& baseAlign, bool shrink) {
    const double boxW = frame.box.w;
    if (frame.onePerParagraph) {
        if ((baseAlign == "center" || baseAlign == "right") && boxW > 14) {
            o.set("w", std::max(8.0, frame.s * frame.innerW));
            o.set("autoWidth", false);
            o.set("noWrap", true);
        } else {
            o.set("autoWidth", true);
        }
    } else if (boxW > 14) {
        o.set("w", std::max(8.0, (shrink ? 1.03 : 1.0) * frame.s * (frame.innerW - frame.marginM)));
        o.set("autoWidth", false);
    } else {
        o.set("autoWidth", true);
    }
}

// The object laid out as the program lays it out, for the tops of its lines:
// all of it, its paragraphs' spacing and its bold included, so that a bullet
// or an indented paragraph lands on the line the whole text has there.
TextLayout::Result layOut(const Dict& o) {
    JSONObject copy = o;
    std::vector<std::string> internal;
    for (const auto& member : copy)
        if (member.first.starts_with("_")) internal.push_back(member.first);
    for (const std::string& key : internal) copy.erase(key);
    JSONValue value(std::move(copy));
    try {
        coding::Path path;
        return TextLayout::layoutCore(TextLayout::makeTextLayoutModel(Annotation::decode(value, path)));
    } catch (const coding::DecodingError&) {
        return {};
    }
}

// Where each paragraph starts among the laid-out text's paragraphs: a line
// break inside a paragraph starts a new one there.
std::vector<std::optional<int64_t>> laidParagraphs(const std::vector<Paragraph>& paras) {
    std::vector<std::optional<int64_t>> out;
    int64_t feeds = 0;  // line feeds of the joined text before each paragraph
    for (size_t i = 0; i < paras.size(); ++i) {
        if (i) ++feeds;
        out.push_back(feeds);
        for (const TextRun& r : paras[i].runs)
            if (r.isBreak()) ++feeds;
    }
    return out;
}

// The top of a laid-out paragraph's first line, in points from the text's top.
std::optional<double> lineTop(const TextLayout::Result& laid, std::optional<int64_t> para) {
    if (!para) return std::nullopt;
    for (size_t line = 0; line < laid.paraOf.size() && line < laid.lineTops.size(); ++line)
        if (laid.paraOf[line] == *para) return laid.lineTops[line] / (4.0 / 3.0);
    return std::nullopt;
}

// The paragraphs with visible text as objects of their own, each at its
// line of the whole body's layout and set in by its own margin.
std::vector<Dict> indentedPieces(const Dict& o, const std::vector<Paragraph>& paras, const TextLayout::Result& laid,
                                 const std::vector<std::optional<int64_t>>& laidIndex, bool withHtml, const SharedFormat& base, const ParagraphSpacing& spacing,
                                 const TextFrame& frame) {
    std::vector<Dict> pieces;
    for (size_t i = spacing.first; i <= spacing.last && i < paras.size(); ++i) {
        if (!paras[i].hasVisible()) continue;
        const std::optional<double> ly = lineTop(laid, laidIndex[i]);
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
        if (!(ownSize > 0)) ownSize = base.size;
        Dict piece = o;
        for (const char* key : {"html", "paraSpaceBefore", "paraSpaceAfter", "paraLineSpacing", "paraDirection"})
            piece.erase(key);
        if (paras[i].direction) piece.set("paraDirection", JSONValue::Array{JSONValue(*paras[i].direction)});
        piece.set("text", trimmed(own));
        piece.set("size", ownSize * frame.sizeFactor);
        if (withHtml)
            if (std::string markup = paragraphHtml(paras[i], ownSize, frame.sizeFactor, base.color);
                markup.find('<') != std::string::npos)
                piece.set("html", std::move(markup));
        // A right-to-left paragraph is indented from the right.
        const double indent = paras[i].readsRightToLeft() ? 0.0 : paras[i].marL;
        const CGPoint at = frame.turned(frame.box.x + frame.left + indent, frame.y0 + *ly);
        piece.set("x", at.x);
        piece.set("y", at.y);
        if (frame.box.w > 14) {
            piece.set("w", std::max(8.0, frame.innerW - paras[i].marL));
            piece.set("autoWidth", false);
        }
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

// The bullets of the paragraphs, each an object at its paragraph's first line.
void appendBullets(JSONValue::Array& extra, const std::vector<Paragraph>& paras, const TextLayout::Result& laid,
                   const std::vector<std::optional<int64_t>>& laidIndex, double baseSize, const TextFrame& frame) {
    const ShapeXfrm& box = frame.box;
    for (size_t i = 0; i < paras.size(); ++i) {
        // An empty paragraph shows no bullet.
        if (!paras[i].bullet || !paras[i].hasVisible()) continue;
        const std::optional<double> ly = lineTop(laid, laidIndex[i]);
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
        double bx = box.x + frame.left + indentAt;
        if (paras[i].readsRightToLeft()) {
            Annotation mark;
            mark.type = "text";
            mark.text = *paras[i].bullet;
            mark.size = paras[i].bulletScale * lineSize * frame.sizeFactor;
            const double markW =
                TextLayout::layoutCore(TextLayout::makeTextLayoutModel(mark)).w / (4.0 / 3.0) / (frame.s > 0 ? frame.s : 1);
            if (std::isfinite(markW)) bx = box.x + box.w - frame.right - indentAt - markW;
        }
        const CGPoint at = frame.turned(bx, frame.y0 + *ly);
        Dict b;
        b.set("type", "text");
        b.set("x", at.x);
        b.set("y", at.y);
        b.set("text", *paras[i].bullet);
        b.set("size", paras[i].bulletScale * lineSize * frame.sizeFactor);
        b.set("color", color);
        b.set("fillColor", "transparent");
        b.set("textAlign", "left");
        b.set("autoWidth", true);
        b.set("rotation", frame.rotation);
        extra.emplace_back(std::move(b));
    }
}

// Bullets sit at the first laid-out line of their paragraphs. Paragraphs
// of several list levels are indented each by its own margin: they become
// one object each, at the line the whole body's layout gives them.
void placeBulletsAndIndents(Dict& o, const std::vector<Paragraph>& paras, const std::optional<std::string>& html, const SharedFormat& base,
                            const ParagraphSpacing& spacing, const TextFrame& frame) {
    const bool anyBullet = std::any_of(paras.begin(), paras.end(), [](const Paragraph& p) { return p.bullet; });
    std::vector<double> margins;
    for (const Paragraph& p : paras)
        if (p.hasVisible() &&
            std::none_of(margins.begin(), margins.end(), [&](double m) { return std::abs(m - p.marL) < 0.01; }))
            margins.push_back(p.marL);
    const bool indented = margins.size() >= 2 && !frame.onePerParagraph;
    const CGAffineTransform& t = frame.t;
    if (!((indented || (anyBullet && !frame.noWrap)) && t.a * t.a + t.b * t.b != 0)) return;
    const TextLayout::Result laid = layOut(o);
    const std::vector<std::optional<int64_t>> laidIndex = laidParagraphs(paras);
    JSONValue::Array extra;
    if (indented) {
        std::vector<Dict> pieces = indentedPieces(o, paras, laid, laidIndex, html.has_value(), base, spacing, frame);
        if (!pieces.empty()) {
            o = std::move(pieces.front());
            for (size_t k = 1; k < pieces.size(); ++k) extra.emplace_back(std::move(pieces[k]));
        }
    }
    if (anyBullet && !frame.noWrap) appendBullets(extra, paras, laid, laidIndex, base.size, frame);
    if (!extra.empty()) o.set("_bullets", std::move(extra));
}

// Text anchored at the middle or the bottom of its box stands where its
// laid-out lines put it, not where an estimate of their number would: the
// object is laid out as the program will draw it and moved to the place
// its height gives.
// A presentation's line of single spacing is 1.2 times its size in every
// font, not the font's own ascent and descent (a text of 18 points steps 21.6
// points a line, in a face whose ascent and descent give 20.25 as in one whose
// tall marks give 36): the spacing factors are written against the pitch the
// program's layout gives the text's face, so that the lines step 1.2 times
// the size times the paragraph's spacing. Table cells keep the face's own
// pitch, as presentation programs lay out table text.
void spaceLinesByTheirSize(Dict& o, const BodyProperties& props) {
    if (props.cell) return;
    const JSONValue* mode = o.find("lineSpacingMode");
    if (mode && mode->ifString() && *mode->ifString() == "pt") return;
    const std::optional<double> size = OrvPPTXImport::numberValue("size", o);
    if (!size || !(*size > 0)) return;
    JSONObject copy = o;
    std::vector<std::string> internal;
    for (const auto& member : copy)
        if (member.first.starts_with("_")) internal.push_back(member.first);
    for (const std::string& key : internal) copy.erase(key);
    JSONValue value(std::move(copy));
    double factor = 1;
    try {
        coding::Path path;
        const TextLayout::Model model = TextLayout::makeTextLayoutModel(Annotation::decode(value, path));
        const double px = *size * 4.0 / 3.0;
        const AscentDescent metrics = TextLayout::fontMetrics(model, px);
        const double pitch = std::max({metrics.ascent + metrics.descent, 2.0, 0.82 * px});
        factor = 1.2 * px / pitch;
    } catch (const coding::DecodingError&) {
        return;
    }
    if (!std::isfinite(factor) || !(factor > 0) || std::abs(factor - 1) < 1e-4) return;
    const double multiple = OrvPPTXImport::numberValue("lineSpacing", o).value_or(1);
    o.set("lineSpacingMode", "mult");
    o.set("lineSpacing", multiple * factor);
    if (JSONValue* list = o.find("paraLineSpacing"); list && list->ifArray())
        for (JSONValue& entry : *list->ifArray())
            if (JSONObject* e = entry.ifObject(); e && e->find("mode") && e->find("mode")->ifString() &&
                                                  *e->find("mode")->ifString() == "mult")
                if (const std::optional<double> v = OrvPPTXImport::numberValue("value", *e)) e->set("value", *v * factor);
}

void anchorOnLaidLines(Dict& o, TextFrame& frame, const BodyProperties& props) {
    if (props.cell || (props.anchor != "ctr" && props.anchor != "b")) return;
    JSONObject copy = o;
    std::vector<std::string> internal;
    for (const auto& member : copy)
        if (member.first.starts_with("_")) internal.push_back(member.first);
    for (const std::string& key : internal) copy.erase(key);
    JSONValue value(std::move(copy));
    double height = 0;
    try {
        coding::Path path;
        height = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(Annotation::decode(value, path))).bh / (4.0 / 3.0);
    } catch (const coding::DecodingError&) {
        return;
    }
    if (!(height > 0) || !std::isfinite(height)) return;
    const ShapeXfrm& box = frame.box;
    const double top = props.anchor == "ctr" ? props.top + (box.h - props.top - props.bottom - height) * 0.5
                                             : std::max(props.top, box.h - props.bottom - height);
    frame.y0 = box.y + top;
    const CGPoint p1 = frame.turned(frame.x0, frame.y0);
    const CGAffineTransform& t = frame.t;
    frame.origin = CGPoint{t.a * p1.x + t.c * p1.y + t.tx, t.b * p1.x + t.d * p1.y + t.ty};
    o.set("x", frame.origin.x);
    o.set("y", frame.origin.y);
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

    BodyDefaults defaults = placeholderDefaults(*this, holder);
    LevelStyles levels(*this, holder);
    std::vector<Paragraph> paras = readParagraphs(*this, body, levels, defaults);
    const std::string plain = plainText(paras);
    if (plain.empty()) return std::nullopt;

    const SharedFormat base = sharedFormat(paras, defaults);
    const MixedFormat mix = mixedFormat(paras, base);
    const Autofit fit = textAutofit(body);
    // Text shrunk to fit its box keeps its spacing in proportion to the size
    // it is shown at.
    for (Paragraph& p : paras) {
        if (p.before && p.beforeOfSize) *p.before *= fit.sizeFactor;
        if (p.after && p.afterOfSize) *p.after *= fit.sizeFactor;
    }
    std::optional<std::string> html;
    if (mix.mixed) html = bodyHtml(paras, mix.severalAligns, base, fit.sizeFactor);

    const BodyProperties props = bodyProperties(*this, holder, body, box);
    const ParagraphSpacing spacing = paragraphSpacing(paras);
    TextFrame frame = textFrame(paras, box, t, placement, props, spacing, base.size, fit.sizeFactor);

    Dict o = textObject(plain, html, base, frame, props.cell);
    setLineSpacing(o, spacing, fit.reduction, frame.size);
    setParagraphSpacing(o, paras, spacing);
    if (!html) setUniformStyle(o, paras, mix);
    spaceLinesByTheirSize(o, props);
    setWidth(o, frame, base.align, props.shrink);
    anchorOnLaidLines(o, frame, props);
    placeBulletsAndIndents(o, paras, html, base, spacing, frame);
    return o;
}
