#include "renderer/TextGlyphEmission.h"

#include <algorithm>
#include <cmath>

#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/TextScalars.h"
#include "VeziDova/text/UnderlineStyle.h"
#include "base/Bidi.h"
#include "base/Checked.h"

namespace TextGlyphRequest {

std::optional<Run> forRun(const TextLayout::Run& run) {
    const float p = static_cast<float>(run.px);
    const float twice = p * 2.0f;
    if (!std::isfinite(twice)) return std::nullopt;
    const int32_t n = base::clampToInt32(std::roundf(twice));
    const int32_t px = TextLayout::clampRasterPx(n);
    Run r;
    r.px = px;
    r.flags = (run.bold ? 1 : 0) + (run.italic ? 2 : 0) + (run.fam == 2 ? 4 : 0);
    r.scale = (n == px) ? 0.5f : p / static_cast<float>(px);
    return r;
}

std::optional<Gloss> forGloss(const TextLayout::Gloss& gloss) {
    const float g = static_cast<float>(gloss.w);
    const float twice = g * 2.0f;
    if (!std::isfinite(twice)) return std::nullopt;
    Gloss r;
    r.glossPx = std::max<int64_t>(1, base::clampToInt32(std::roundf(twice)));
    if (gloss.feather >= 1.0) {
        r.fe = 100;
    } else {
        // A NaN feather comes out of max() as NaN and is read as 0.
        const float f = std::max(static_cast<float>(gloss.feather), 0.0f);
        r.fe = std::clamp<int64_t>(base::clampToInt32(std::roundf(100.0f * f), 0), 0, 100);
    }
    return r;
}

}  // namespace TextGlyphRequest

namespace {

// Where a text goes: its box origin, the mirror axes, and the rotation.
struct Frame {
    float X = 0;  // 2x + w: mirroring in x maps left to X - left - width
    float Y = 0;
    bool mirrorX = false;
    bool mirrorY = false;
    bool rotated = false;
    float c = 1;
    float sn = 0;
    Float2 pivot;

    Float2 apply(float px, float py) const {
        if (!rotated) return {px, py};
        const float dx = px - pivot.x;
        const float dy = py - pivot.y;
        return {pivot.x + (c * dx - sn * dy), pivot.y + (sn * dx + c * dy)};
    }

    // Flat-coloured rectangle: top-left, top-right, bottom-right, top-left,
    // bottom-right, bottom-left.
    void rect(std::vector<GeomVertexGPU>& out, float left, float top, float width, float height,
              uint32_t color) const {
        const Float2 tl = apply(left, top);
        const Float2 tr = apply(left + width, top);
        const Float2 br = apply(left + width, top + height);
        const Float2 bl = apply(left, top + height);
        for (const Float2& p : {tl, tr, br, tl, br, bl}) out.emplace_back(p, color);
    }

    void quad(std::vector<AnnotGlyphVertex>& out, const QVGlyphMet& m, float pen, float baseline, float s,
              Float4 color) const {
        float left = pen + s * m.bearingX;
        float top = baseline - s * m.top;
        const float width = s * m.w;
        const float height = s * m.h;
        if (mirrorX) left = X - left - width;
        if (mirrorY) top = Y - top - height;
        if (!rotated) {
            left = std::roundf(left);
            top = std::roundf(top);
        }
        // The corner that shows texture column u1 is the right one unless the
        // quad is mirrored in x; likewise rows.
        auto corner = [&](bool u1, bool v1) {
            return apply((u1 != mirrorX) ? left + width : left, (v1 != mirrorY) ? top + height : top);
        };
        struct Uv {
            bool u1, v1;
        };
        for (const Uv t : {Uv{false, false}, Uv{true, false}, Uv{true, true}, Uv{false, false}, Uv{true, true},
                           Uv{false, true}}) {
            out.emplace_back(corner(t.u1, t.v1), Float2(t.u1 ? m.u1 : m.u0, t.v1 ? m.v1 : m.v0), color);
        }
    }
};

Float4 toFloat4(const TextLayout::RGBA& c) { return Float4(c.r, c.g, c.b, c.a); }

bool finiteRun(const TextLayout::Run& run) { return std::isfinite(run.lx) && std::isfinite(run.ly); }

// The cell of a key: from the table, else rasterised; a full atlas is reset
// and asked once more. A glyph that cannot be drawn leaves the atlas alone.
template <typename Key, typename Table, typename Rasterize>
std::optional<QVGlyphMet> cellFor(WinAnnotGlyphAtlas& atlas, const Key& key, const Table& table, Rasterize rasterize) {
    if (auto it = table.find(key); it != table.end()) return it->second;
    auto r = rasterize(key);
    if (r.met || !r.atlasFull) return r.met;
    atlas.reset();
    return rasterize(key).met;
}

// The pen moves on by the advance the layout measured the character with,
// not by the raster's: that one is hinted to whole pixels of twice the size,
// and summed over a word it drifts from where the layout, the PDF and the
// SVG put the next run, closing or widening word spaces.
float layoutAdvance(AnnotFontResolver& provider, const TextLayout::Run& run, char32_t cp) {
    if (cp == base::bidi::kLigatureFiller) return 0;
    if (cp == U'\t') cp = U' ';
    const double a = run.embeddedFontId
                         ? provider.embeddedAdvance(*run.embeddedFontId, run.fam, run.bold, run.italic, cp, run.px)
                         : provider.advance(run.fam, run.bold, run.italic, cp, run.px);
    return std::isfinite(a) ? static_cast<float>(a) : 0.0f;
}

}  // namespace

void emitAnnotTextGlyphs(const TextLayout::Result& result, float x, float y, float rotation,
                         std::optional<Float2> pivot, bool mirrorX, bool mirrorY, WinAnnotGlyphAtlas& atlas,
                         std::vector<AnnotGlyphVertex>& glyphs, std::vector<GeomVertexGPU>& geometry) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    if (pivot && (!std::isfinite(pivot->x) || !std::isfinite(pivot->y))) return;
    const float boxW = static_cast<float>(result.w);
    const float boxH = static_cast<float>(result.bh);
    if (!std::isfinite(boxW) || !std::isfinite(boxH)) return;

    Frame f;
    // The angle is taken in single precision with pi as the float 0x40490FDA;
    // its cosine and sine are those of that float angle.
    const float a = std::isfinite(rotation) ? rotation * 3.1415925f / 180.0f : 0.0f;
    f.rotated = a != 0.0f;
    f.c = static_cast<float>(std::cos(static_cast<double>(a)));
    f.sn = static_cast<float>(std::sin(static_cast<double>(a)));
    f.pivot = pivot.value_or(Float2(x, y));
    f.X = 2.0f * x + boxW;
    f.Y = 2.0f * y + boxH;
    f.mirrorX = mirrorX;
    f.mirrorY = mirrorY;

    // Mirroring maps the box onto itself, so its fill is never mirrored.
    if (result.boxFill) f.rect(geometry, x, y, boxW, boxH, GeomVertexGPU::packColor(toFloat4(*result.boxFill)));

    auto provider = AnnotFontResolver::shared();
    for (const auto& run : result.runsLocal) {
        if (!finiteRun(run)) continue;
        const uint32_t color = GeomVertexGPU::packColor(toFloat4(run.color));
        for (const auto& bar : UnderlineStyle::rects(run, *provider)) {
            float left = x + static_cast<float>(bar.x);
            float top = y + static_cast<float>(bar.y);
            const float width = static_cast<float>(bar.w);
            const float height = static_cast<float>(bar.h);
            // Underlines follow their glyphs into the mirror image.
            if (mirrorX) left = f.X - left - width;
            if (mirrorY) top = f.Y - top - height;
            f.rect(geometry, left, top, width, height, color);
        }
    }

    const std::optional<TextGlyphRequest::Gloss> glossReq =
        result.gloss ? TextGlyphRequest::forGloss(*result.gloss) : std::nullopt;
    const Float4 glossColor = result.gloss ? toFloat4(result.gloss->color) : Float4();

    auto hold = atlas.lock();
    auto rasterizeGlyph = [&](const WinAnnotGlyphAtlas::GlyphKey& k) { return atlas.rasterizeGlyph(k); };
    auto rasterizeGloss = [&](const WinAnnotGlyphAtlas::GlossKey& k) { return atlas.rasterizeGloss(k); };
    std::vector<AnnotGlyphVertex> glossQuads;
    std::vector<AnnotGlyphVertex> textQuads;
    for (int pass = 0; pass < 3; ++pass) {
        const int64_t generation = atlas.generation();
        glossQuads.clear();
        textQuads.clear();
        for (const auto& run : result.runsLocal) {
            const auto req = TextGlyphRequest::forRun(run);
            if (!req || !finiteRun(run)) continue;
            const Float4 color = toFloat4(run.color);
            float pen = x + static_cast<float>(run.lx);
            const float baseline = y + static_cast<float>(run.ly);
            WinAnnotGlyphAtlas::GlyphKey key{0, req->px, req->flags, run.embeddedFontId};
            WinAnnotGlyphAtlas::GlossKey gkey;
            if (glossReq) {
                gkey = {0, req->px, req->flags, glossReq->glossPx, glossReq->fe, run.embeddedFontId};
            }
            // A face that kerns sets each character by the one before it, as the layout measured the run.
            const bool kerns = run.embeddedFontId && provider->embeddedFaceKerns(*run.embeddedFontId);
            char32_t before = 0;
            TextScalars::forEachScalar(run.text, [&](char32_t cp) {
                key.cp = cp;
                if (kerns && before != 0)
                    pen += static_cast<float>(provider->embeddedKern(*run.embeddedFontId, before, cp, run.px));
                before = cp;
                // A glyph that cannot be drawn leaves its room, as the layout measured it.
                const float at = pen;
                pen = pen + layoutAdvance(*provider, run, cp);
                const auto met = cellFor(atlas, key, atlas.mets(), rasterizeGlyph);
                if (!met) return;
                if (glossReq) {
                    gkey.cp = cp;
                    const auto gm = cellFor(atlas, gkey, atlas.glossMets(), rasterizeGloss);
                    if (gm && gm->w > 0 && gm->h > 0) f.quad(glossQuads, *gm, at, baseline, req->scale, glossColor);
                }
                if (met->w > 0 && met->h > 0) f.quad(textQuads, *met, at, baseline, req->scale, color);
            });
        }
        if (atlas.generation() == generation) {
            glyphs.insert(glyphs.end(), glossQuads.begin(), glossQuads.end());
            glyphs.insert(glyphs.end(), textQuads.begin(), textQuads.end());
            return;
        }
    }
}

void collectGlyphKeys(const TextLayout::Result& result, WinAnnotGlyphAtlas::GlyphKeySet& keys) {
    for (const auto& run : result.runsLocal) {
        const auto req = TextGlyphRequest::forRun(run);
        if (!req) continue;
        WinAnnotGlyphAtlas::GlyphKey key{0, req->px, req->flags, run.embeddedFontId};
        TextScalars::forEachScalar(run.text, [&](char32_t cp) {
            key.cp = cp;
            keys.insert(key);
        });
    }
}

std::vector<PlotLabelGlyphInput> plotLabelGlyphInputs(const std::vector<PlotLabels::Label>& labels,
                                                      const std::optional<TextLayout::GlossSpec>& halo) {
    std::vector<PlotLabelGlyphInput> inputs;
    inputs.reserve(labels.size());
    for (const PlotLabels::Label& label : labels) {
        PlotLabelGlyphInput input;
        input.x = label.x;
        input.y = label.y;
        input.rotate = label.rotate;
        input.model = PlotLabels::textModel(label);
        if (halo) input.model.gloss = *halo;
        inputs.push_back(std::move(input));
    }
    return inputs;
}

void requestPlotLabelGlyphs(const std::vector<PlotLabelGlyphInput>& labels, WinAnnotGlyphAtlas::GlyphKeySet& keys) {
    for (const auto& label : labels) {
        if (label.model.text.empty()) continue;
        collectGlyphKeys(TextLayout::layout(label.model), keys);
    }
}

std::vector<AnnotGlyphVertex> buildPlotLabelGlyphs(const std::vector<PlotLabelGlyphInput>& labels,
                                                   WinAnnotGlyphAtlas& atlas) {
    std::vector<AnnotGlyphVertex> glyphs;
    std::vector<GeomVertexGPU> scratch;
    for (const auto& label : labels) {
        if (label.model.text.empty()) continue;
        const TextLayout::Result laid = TextLayout::layout(label.model);
        emitAnnotTextGlyphs(laid, static_cast<float>(label.x), static_cast<float>(label.y),
                            static_cast<float>(label.rotate), std::nullopt, false, false, atlas, glyphs, scratch);
        scratch.clear();
    }
    return glyphs;
}
