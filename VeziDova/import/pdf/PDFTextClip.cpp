#include "VeziDova/import/pdf/PDFTextClip.h"

#include "VeziDova/text/ImportedFaceOutlines.h"
#include "VeziDova/import/pdf/PDFPageCleanup.h"
#include "VeziDova/import/pdf/PDFPaintPath.h"
#include "VeziDova/import/pdf/PDFToUnicode.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/EmbeddedFontExtraction.h"
#include "VeziDova/text/OpenTypeFont.h"
#include "base/Utf.h"
#include "base/WhiteSpace.h"
#include "native/QVNative.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

// A system font file larger than this is not one the slots serve.
constexpr uint32_t kMaxSystemFontBytes = 64u << 20;

// The content id under which the system face standing in for fonts that are
// not embedded is registered, once per style; none when it cannot be had.
std::optional<std::string> systemFaceId(bool mono, bool bold, bool italic) {
    static std::mutex lock;
    static std::map<int, std::optional<std::string>> ids;
    const int family = mono ? 2 : 0, key = family * 4 + (bold ? 2 : 0) + (italic ? 1 : 0);
    {
        std::lock_guard<std::mutex> guard(lock);
        if (const auto it = ids.find(key); it != ids.end()) return it->second;
    }
    std::optional<std::string> id;
    const uint32_t size = qvFontGetData(family, bold, italic, 0, nullptr, 0);
    if (size != QV_FONT_DATA_ERROR && size > 0 && size <= kMaxSystemFontBytes) {
        std::vector<uint8_t> bytes(size);
        if (qvFontGetData(family, bold, italic, 0, bytes.data(), int32_t(size)) == size) {
            const std::string contentId = EmbeddedFontImport::makeContentId(bytes);
            if (auto renamed = EmbeddedFontImport::renameFont(bytes, "QV" + contentId)) {
                AnnotFontResolver::shared()->registerEmbeddedFont(contentId, std::move(*renamed));
                if (AnnotFontResolver::shared()->hasEmbeddedFont(contentId)) id = contentId;
            }
        }
    }
    std::lock_guard<std::mutex> guard(lock);
    return ids.try_emplace(key, std::move(id)).first->second;
}

// The face the font's text is drawn in, registered so its outlines can be read.
std::optional<std::string> faceOf(const VecState& s, const std::string& font) {
    const PDFFontTables& fonts = *s.fonts;
    if (const auto it = fonts.fontEmbeddedFont.find(font); it != fonts.fontEmbeddedFont.end() && it->second) {
        AnnotFontResolver::shared()->registerEmbeddedFont(it->second->contentId,
                                                          EmbeddedFontImport::sharedBytesOf(it->second));
        if (AnnotFontResolver::shared()->hasEmbeddedFont(it->second->contentId)) return it->second->contentId;
    }
    PDFFontStyle style;
    if (const auto it = fonts.fontStyle.find(font); it != fonts.fontStyle.end()) style = it->second;
    const auto mono = fonts.fontIsMono.find(font);
    return systemFaceId(mono != fonts.fontIsMono.end() && mono->second, style.bold, style.italic);
}

// Outline segments mapped to page space become subpaths: of the text clip,
// or of the outline a stroking render mode draws.
class ClipBuilder {
public:
    ClipBuilder(std::vector<VecState::Subpath>& out, CGAffineTransform toPage) : out_(out), toPage_(toPage) {}

    void glyph(const ImportedFaceOutlines::Glyph& g, double x, double size) {
        for (const auto& seg : g.segments) {
            auto at = [&](double gx, double gy) { return CGPoint(x + gx * size, gy * size).applying(toPage_); };
            switch (seg.kind) {
            case ImportedFaceOutlines::Segment::Kind::move: {
                const CGPoint p = at(seg.x, seg.y);
                out_.push_back({{p}, {PathCommand::move(p)}, false});
                break;
            }
            case ImportedFaceOutlines::Segment::Kind::line:
                if (!out_.empty()) append(PathCommand::line(at(seg.x, seg.y)));
                break;
            case ImportedFaceOutlines::Segment::Kind::cubic:
                if (!out_.empty())
                    append(PathCommand::curve(at(seg.x1, seg.y1), at(seg.x2, seg.y2), at(seg.x, seg.y)));
                break;
            case ImportedFaceOutlines::Segment::Kind::close:
                if (!out_.empty()) out_.back().closed = true;
                break;
            }
        }
    }

    // The advance box of a glyph without an outline, from 0.2 em below the
    // baseline to 0.8 em above it.
    void box(double x, double width, double size) {
        const CGPoint a = CGPoint(x, -0.2 * size).applying(toPage_), b = CGPoint(x + width, -0.2 * size).applying(toPage_);
        const CGPoint c = CGPoint(x + width, 0.8 * size).applying(toPage_), d = CGPoint(x, 0.8 * size).applying(toPage_);
        out_.push_back({{a, b, c, d},
                               {PathCommand::move(a), PathCommand::line(b), PathCommand::line(c), PathCommand::line(d)},
                               true});
    }

private:
    void append(const PathCommand& c) {
        out_.back().commands.push_back(c);
        out_.back().points.push_back(c.point);
    }
    std::vector<VecState::Subpath>& out_;
    CGAffineTransform toPage_;
};

// What appendGlyphOutlines tells beside the outlines: where each glyph's
// subpaths start in `out`, the string's advance, and how many glyphs that
// draw something had no outline.
struct GlyphOutlinesShown {
    std::vector<size_t>* glyphStarts = nullptr;
    double advance = 0;
    uint64_t withoutOutline = 0;
};

// The outlines of the glyphs of one shown string, in page space, appended to
// `out`; a glyph without an outline adds its advance box when `boxes` is
// set, and nothing otherwise. False when some glyph had no outline.
bool appendGlyphOutlines(VecState& s, std::span<const uint8_t> bytes, double penOffset,
                         std::vector<VecState::Subpath>& out, bool boxes, GlyphOutlinesShown* shown = nullptr) {
    const auto& g = s.gstate;
    bool all = true;
    const std::string& font = g.textFontResource;
    const PDFFontTables& fonts = *s.fonts;
    const bool twoByte = fonts.fontTwoByte.count(font) > 0;
    const auto w = fonts.fontWidthMaps.find(font);
    const PDFCodeWidthMap* widths = w != fonts.fontWidthMaps.end() ? w->second.get() : nullptr;
    const std::optional<std::string> face = faceOf(s, font);
    // Text space: x already scaled horizontally, y from the baseline.
    const CGAffineTransform toPage = g.textMatrix.concatenating(g.ctm);
    ClipBuilder clip(out, CGAffineTransform{g.textHorizontalScale, 0, 0, 1, 0, g.textRise}.concatenating(toPage));
    const double size = g.textFontSize;
    double pen = g.textHorizontalScale != 0 ? penOffset / g.textHorizontalScale : 0;
    const size_t step = twoByte ? 2 : 1;
    for (size_t i = 0; i + step <= bytes.size(); i += step) {
        if (out.size() > s.budget->limits.maxPathPoints) break;
        const std::span<const uint8_t> code = bytes.subspan(i, step);
        const uint32_t value = twoByte ? uint32_t(code[0]) << 8 | code[1] : code[0];
        const std::string text = decodePDFTextString(code, font, fonts).value_or("");
        double faceAdvance = 0, x = pen;
        bool outlined = !text.empty() && face;
        std::vector<std::pair<ImportedFaceOutlines::Glyph, double>> glyphs;
        for (size_t k = 0; outlined && k < text.size();) {
            const auto glyph = ImportedFaceOutlines::glyph(*face, base::decodeUtf8(text, k));
            if (!glyph) {
                outlined = false;
                break;
            }
            glyphs.emplace_back(*glyph, x);
            x += glyph->advanceEm * size;
            faceAdvance += glyph->advanceEm * size;
        }
        const double* width = widths ? widths->widthOf(value) : nullptr;
        const double advance = width ? *width / 1000 * size : widths ? (twoByte ? 1.0 : 0.6) * size : faceAdvance;
        if (outlined) {
            for (const auto& [glyph, at] : glyphs) {
                if (shown && shown->glyphStarts) shown->glyphStarts->push_back(out.size());
                clip.glyph(glyph, at, size);
            }
        } else {
            const bool blank = base::trimWhiteSpaceAndNewlines(text).empty() && !text.empty();
            if (advance > 0) {
                if (boxes) clip.box(pen, advance, size);
                all = all && blank;
            }
            if (shown && !blank) ++shown->withoutOutline;
        }
        pen += advance + g.textCharSpacing + (!twoByte && value == ' ' ? g.textWordSpacing : 0);
    }
    if (shown) shown->advance = pen * g.textHorizontalScale - penOffset;
    return all;
}

}  // namespace

void addPDFTextClipOutlines(VecState& s, std::span<const uint8_t> bytes, double penOffset) {
    if (!pdfRenderModeClips(s.gstate.textRenderMode) || bytes.empty()) return;
    s.textClipShown = true;
    appendGlyphOutlines(s, bytes, penOffset, s.textClip, true);
}

void appendPDFTextStrokeOutlines(VecState& s, std::span<const uint8_t> bytes, std::vector<VecState::Subpath>& out,
                                 double penOffset) {
    if (!pdfRenderModeStrokes(s.gstate.textRenderMode) || bytes.empty()) return;
    if (!appendGlyphOutlines(s, bytes, penOffset, out, false))
        s.caches->report.add(ImportOmissionKind::unsupportedContent, "text outline");
}

void strokePDFTextOutlines(VecState& s, std::vector<VecState::Subpath>&& outlines) {
    if (outlines.empty()) return;
    // A title or two outlined is a few hundred outlines; a page whose body
    // text is outlined (to embolden it) would be shapes by the thousand:
    // beyond this many its text stays filled and its outlines are named.
    constexpr uint64_t kMaxOutlinesAPage = 5'000;
    uint64_t& stroked = s.caches->strokedTextOutlines;
    if (stroked + outlines.size() > kMaxOutlinesAPage) {
        s.caches->report.add(ImportOmissionKind::unsupportedContent, "text outline");
        return;
    }
    stroked += outlines.size();
    // Each outline is ink of the text it strokes, as the text's face draws it.
    for (const VecState::Subpath& path : outlines) {
        double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
        const auto take = [&](CGPoint p) {
            const CGPoint q = s.pageToLayoutPoint(p);
            minX = std::min(minX, q.x);
            maxX = std::max(maxX, q.x);
            minY = std::min(minY, q.y);
            maxY = std::max(maxY, q.y);
        };
        for (const PathCommand& c : path.commands) {
            take(c.point);
            if (c.kind == PathCommand::Kind::curve) {
                take(c.control1);
                take(c.control2);
            }
        }
        if (std::isfinite(minX) && std::isfinite(minY) && std::isfinite(maxX) && std::isfinite(maxY))
            s.shownGlyphs.strokedOutlines.emplace_back(minX - 0.5, minY - 0.5, maxX - minX + 1, maxY - minY + 1);
    }
    // The outlines are stroked as a path of their own, whatever path the
    // text object holds (none, in a well-formed one).
    std::vector<VecState::Subpath> held = std::move(s.path);
    s.path = std::move(outlines);
    const size_t first = s.annots.size();
    paintPDFPath(s, true, false, false);
    // The stroke widens the letters the text record fills: it is ink of its
    // own, no copy of the glyphs for the page's clean-up to drop.
    for (size_t k = first; k < s.annots.size(); ++k) s.annots[k].set(kPDFTextStrokeKey, true);
    s.path = std::move(held);
}

double appendPDFTextOutlines(VecState& s, std::span<const uint8_t> bytes, PDFTextOutlines& out, double penOffset) {
    GlyphOutlinesShown shown{&out.glyphStarts};
    appendGlyphOutlines(s, bytes, penOffset, out.subpaths, false, &shown);
    const int64_t mode = s.gstate.textRenderMode;
    if (mode != 3 && mode != 7) s.textGlyphsWithoutOutline += shown.withoutOutline;
    // A shown string's advance leaves out the spacing after its last glyph.
    return bytes.empty() ? 0 : shown.advance - s.gstate.textCharSpacing * s.gstate.textHorizontalScale;
}

void paintPDFTextOutlines(VecState& s, PDFTextOutlines&& outlines) {
    const int64_t mode = s.gstate.textRenderMode;
    const bool fill = mode == 0 || mode == 2 || mode == 4 || mode == 6, stroke = pdfRenderModeStrokes(mode);
    if ((!fill && !stroke) || outlines.subpaths.empty()) return;
    // Each glyph is a path of its own, as a page that draws its letters as
    // paths draws them: a letter's counters are holes in it.
    std::vector<VecState::Subpath> held = std::move(s.path);
    const auto& starts = outlines.glyphStarts;
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t from = starts[k], to = k + 1 < starts.size() ? starts[k + 1] : outlines.subpaths.size();
        if (from >= to) continue;
        s.path.assign(std::make_move_iterator(outlines.subpaths.begin() + std::ptrdiff_t(from)),
                      std::make_move_iterator(outlines.subpaths.begin() + std::ptrdiff_t(to)));
        paintPDFPath(s, stroke, fill, false);
    }
    s.path = std::move(held);
}
