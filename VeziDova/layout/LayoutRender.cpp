#include "VeziDova/layout/LayoutRender.h"

#include <algorithm>
#include <cctype>

#include "VeziDova/text/TextFloat.h"
#include "VeziDova/text/UnderlineStyle.h"
#include "geometry2d/Extent.h"

namespace {

float f(std::optional<double> v) { return TextFloat::narrow(v.value_or(0.0)); }

}  // namespace

TextLayout::Model makeTextLayoutModel(const Annotation& a) {
    TextLayout::Model m;
    m.text = a.text.value_or("");
    m.html = a.html;
    m.sizePt = a.size.value_or(12.0);
    m.color = a.color.value_or("#000000");
    m.bold = a.bold.value_or(false);
    m.italic = a.italic.value_or(false);
    m.mono = a.mono.value_or(false);
    m.underline = UnderlineStyle::normalize(a.underline);
    m.script = a.script;
    m.align = a.textAlign.value_or("left");
    m.autoWidth = a.autoWidth.value_or(true);
    m.w = a.w.value_or(0.0);
    m.noWrap = a.noWrap.value_or(false);
    m.opacity = a.opacity.value_or(1.0);
    m.fillColor = a.fillColor;
    m.lineSpacingMode = a.lineSpacingMode;
    m.lineSpacingPt = a.lineSpacingPt;
    m.lineSpacing = a.lineSpacing;
    if (a.paraLineSpacing) {
        std::map<int64_t, TextLayout::LineSpacing> entries;
        for (size_t i = 0; i < a.paraLineSpacing->size(); ++i) {
            const ParaSpacing& p = (*a.paraLineSpacing)[i];
            if (p.mode && p.value) entries[static_cast<int64_t>(i)] = {*p.mode, *p.value};
        }
        if (!entries.empty()) m.paraLineSpacing = std::move(entries);
    }
    m.paraSpaceBefore = LayoutRender::paraSpacingPx(a.paraSpaceBefore);
    m.paraSpaceAfter = LayoutRender::paraSpacingPx(a.paraSpaceAfter);
    m.fitWidth = a.fitWidth.value_or(false);
    m.fitWidthExact = a.fitWidthExact.value_or(false);
    if (a.gloss) {
        const std::string color = a.gloss->color.value_or("");
        m.gloss = TextLayout::GlossSpec{color.empty() ? std::string("#fff") : color, a.gloss->sizePt, a.gloss->opacity};
    }
    m.embeddedFontId = a.embeddedFontId;
    return m;
}

namespace LayoutRender {

std::optional<std::map<int64_t, double>> paraSpacingPx(const std::optional<std::vector<ParaSpacing>>& spacing) {
    if (!spacing) return std::nullopt;
    std::map<int64_t, double> out;
    for (size_t i = 0; i < spacing->size(); ++i) {
        const auto& value = (*spacing)[i].value;
        if (value && *value > 0) out[static_cast<int64_t>(i)] = *value * TextLayout::pxPerPt;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::optional<Bounds> localBounds(const Annotation& a) {
    const std::string type = a.type.value_or("");
    if (type == "rect" || type == "ellipse") {
        const float x = f(a.x), y = f(a.y);
        return Bounds{x, y, x + f(a.w), y + f(a.h)};
    }
    Extent<float> e;
    if (type == "polygon") {
        if (!a.points || a.points->empty() || a.points->front().size() < 2) return std::nullopt;
        for (const auto& p : *a.points) {
            if (p.size() >= 2) e.add(TextFloat::narrow(p[0]), TextFloat::narrow(p[1]));
        }
    } else if (type == "bezier") {
        if (!a.commands || a.commands->empty()) return std::nullopt;
        for (const BezierCmd2& c : *a.commands) {
            e.add(f(c.x), f(c.y));
            std::string cmd = c.cmd.value_or("");
            for (char& ch : cmd) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            if (cmd == "C") {
                e.add(f(c.x1), f(c.y1));
                e.add(f(c.x2), f(c.y2));
            }
        }
    } else {
        return std::nullopt;
    }
    if (!e.any) return std::nullopt;
    return Bounds{e.minX, e.minY, e.maxX, e.maxY};
}

std::optional<AnchorBox> anchorPoint(const Annotation& a) {
    const std::string type = a.type.value_or("");
    if (type == "rect" || type == "ellipse" || type == "image" || type == "pdf") {
        const float x = f(a.x), y = f(a.y), w = f(a.w), h = f(a.h);
        return AnchorBox{x, y, x + w, y + h, x + w / 2, y + h / 2};
    }
    if (type == "polygon" || type == "bezier") {
        const auto b = localBounds(a);
        if (!b) return std::nullopt;
        return AnchorBox{b->minX, b->minY, b->maxX, b->maxY, (b->minX + b->maxX) / 2, (b->minY + b->maxY) / 2};
    }
    return std::nullopt;
}

}  // namespace LayoutRender
