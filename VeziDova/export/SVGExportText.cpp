#include "VeziDova/export/SVGExportText.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include "VeziDova/text/ImportedFaceAccents.h"
#include "VeziDova/text/ImportedFaceEmbedding.h"
#include "VeziDova/text/ImportedFaceOutlines.h"
#include "VeziDova/export/PDFGradientBuilder.h"
#include "VeziDova/codecs/PNGEncoder.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/export/SVGPathWriter.h"
#include "VeziDova/export/VectorPageText.h"
#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "VeziDova/text/UnderlineStyle.h"
#include "base/Base64.h"
#include "base/NumberFormat.h"
#include "base/Utf.h"

namespace {

using SVGExport::attr;
using SVGExport::num;

// Pictures from this size of URL on are followed by the blanks that let an
// XML reader release them (see imageElement); two read buffers' worth.
constexpr size_t kLargeImageURL = 1 << 20;
constexpr size_t kReaderReleaseBlanks = 8192;

// Rows a strip of a large picture repeats of each neighbour: a reader's
// resampling near the seam reaches into them (about as many rows as it
// shrinks the picture by), so the strip drawn on top, clipped to its own
// rows, meets the one below without a line.
constexpr int64_t kStripOverlapRows = 16;

double unitOpacity(double v) { return std::isnan(v) ? 1.0 : std::clamp(v, 0.0, 1.0); }

// The colour of a paint ("#000" when absent), copied only when it changes:
// the shapes of a page mostly share theirs.
void setPaintColor(std::string& paint, const std::optional<std::string>& color) {
    const std::string_view wanted = color ? std::string_view(*color) : std::string_view("#000");
    if (paint != wanted) paint.assign(wanted);
}

// A stored gradient value; one that is not finite counts as absent.
std::optional<double> finiteValue(const std::optional<double>& v) {
    if (v && std::isfinite(*v)) return v;
    return std::nullopt;
}

double unitOr(const std::optional<double>& v, double fallback) {
    const std::optional<double> f = finiteValue(v);
    return f ? std::clamp(*f, 0.0, 1.0) : fallback;
}

bool hasStops(const std::optional<Gradient>& g) { return g && g->stops && !g->stops->empty(); }

// The transform of an element turned about (px, py) and mirrored there.
std::string transformPart(double px, double py, double rotationDegrees, bool flipH, bool flipV) {
    const bool rotated = !(rotationDegrees == 0);
    if (!flipH && !flipV) {
        if (!rotated) return {};
        return " transform=\"rotate(" + num(rotationDegrees) + " " + num(px) + " " + num(py) + ")\"";
    }
    std::string out = " transform=\"translate(" + num(px) + " " + num(py) + ") ";
    if (rotated) out += "rotate(" + num(rotationDegrees) + ") ";
    out += "scale(" + num(flipH ? -1.0 : 1.0) + " " + num(flipV ? -1.0 : 1.0) + ") translate(" + num(-px) + " " +
           num(-py) + ")\"";
    return out;
}

int colorChannel(float v) { return static_cast<int>(std::clamp(std::round(double(v) * 255.0), 0.0, 255.0)); }

}  // namespace

void SvgCtx::text(double x, double y, double fontSize, std::string_view color, std::string_view content,
                  double rotationDegrees, const TextOpts& options) {
    const double offset = options.baselineOffset.value_or(0.8 * fontSize);
    const double theta = rotationDegrees * std::numbers::pi / 180;
    const double bx = x - std::sin(theta) * offset;
    const double by = y + std::cos(theta) * offset;
    body += "<text x=\"";
    SVGExport::appendNum(body, bx);
    body += "\" y=\"";
    SVGExport::appendNum(body, by);
    body += "\" font-size=\"";
    SVGExport::appendNum(body, fontSize);
    body += "\" font-family=\"";
    body += options.mono ? "'Courier New',Courier,monospace" : "Arial,Helvetica,sans-serif";
    body += "\"";
    if (options.bold) body += " font-weight=\"bold\"";
    if (options.italic) body += " font-style=\"italic\"";
    if (options.rtl) body += " direction=\"rtl\"";
    body += " fill=\"";
    SVGExport::appendAttr(body, color);
    body += '"';
    if (options.gloss) {
        const TextOpts::Gloss& g = *options.gloss;
        body += " stroke=\"";
        SVGExport::appendAttr(body, g.color);
        body += "\" stroke-width=\"";
        SVGExport::appendNum(body, g.width);
        body += '"';
        if (g.opacity && *g.opacity < 1) {
            body += " stroke-opacity=\"";
            SVGExport::appendNum(body, *g.opacity);
            body += '"';
        }
        body += " stroke-linejoin=\"round\" paint-order=\"stroke\"";
    }
    body += transformPart(bx, by, rotationDegrees, options.flipH, options.flipV);
    // Readers drop spaces at the ends of a text and fold runs of them unless told.
    if (content.starts_with(' ') || content.ends_with(' ') || content.find("  ") != std::string_view::npos)
        body += " xml:space=\"preserve\"";
    body += '>';
    SVGExport::appendEscapedText(body, content);
    body += "</text>\n";
}

namespace {

std::string opacityPart(double opacity) {
    return opacity < 1 ? " opacity=\"" + num(std::max(opacity, 0.0)) + "\"" : std::string();
}

// A placement factor in full precision: rounded to hundredths it would move
// the far rows of a large picture by whole pixels.
std::string factor(double v) { return base::formatFixed(v, 9); }

void imageElement(std::string& body, std::string_view url, const std::string& x, const std::string& y,
                  const std::string& w, const std::string& h, const std::string& more) {
    // The URL goes straight into the body: it may be megabytes.
    body += "<image x=\"" + x + "\" y=\"" + y + "\" width=\"" + w + "\" height=\"" + h + "\" href=\"";
    SVGExport::appendAttr(body, url);
    body += "\" preserveAspectRatio=\"none\"" + more + "/>\n";
    // libxml2 (behind xmllint and rsvg-convert) drops text it has read only
    // while it walks character data to the end of what it has buffered, and
    // refuses a document once it holds 10 MB it could not drop: a page of
    // large pictures back to back fails although each attribute is allowed.
    // A run of blanks longer than its 4000-byte reads after a large picture
    // lets it drop the picture; blanks between elements draw nothing.
    if (url.size() >= kLargeImageURL) body += std::string(kReaderReleaseBlanks, ' ') + "\n";
}

}  // namespace

void SvgCtx::image(std::string_view dataUrl, double x, double y, double w, double h, double opacity,
                   double rotationDegrees, bool flipH, bool flipV) {
    // Raw pixels are never readable elsewhere; a stored PNG or JPEG only when
    // its URL is beyond one attribute, and then only if it decodes — a URL
    // that does not is left for readers to judge.
    const bool raw = dataUrl.starts_with("data:image/x-qv-rgba");
    if (raw || (dataUrl.size() > SVGExport::kMaxImageURL && decodeImageURL)) {
        const std::optional<RgbaImageData> image = raw ? parseRgbaDataURL(dataUrl) : decodeImageURL(dataUrl);
        if (image &&
            imagePixels(image->pixels, image->width, image->height, x, y, w, h, opacity, rotationDegrees, flipH, flipV))
            return;
        if (raw) return;
    }
    imageElement(body, dataUrl, num(x), num(y), num(w), num(h),
                 opacityPart(opacity) + transformPart(x + w / 2, y + h / 2, rotationDegrees, flipH, flipV));
}

void SvgCtx::tiledImage(std::string_view dataUrl, const ImageFillTiling::Tiling& tiling, double x, double y,
                        double w, double h, double opacity, double rotationDegrees, bool flipH, bool flipV) {
    if (!(w > 0) || !(h > 0)) return;
    const bool raw = dataUrl.starts_with("data:image/x-qv-rgba");
    if (raw || dataUrl.size() > SVGExport::kMaxImageURL) {
        const std::optional<RgbaImageData> tile =
            raw ? parseRgbaDataURL(dataUrl) : decodeImageURL ? decodeImageURL(dataUrl) : std::nullopt;
        if (!tile) return;
        const ImageFillTiling::PixelSize size =
            ImageFillTiling::pixelSize(tile->width, tile->height, tiling, w, h, ImageFillTiling::kMaxShownPixels);
        const RgbaImageData shown = ImageFillTiling::render(*tile, tiling, w, h, size.width, size.height);
        if (!shown.pixels.empty())
            imagePixels(shown.pixels, shown.width, shown.height, x, y, w, h, opacity, rotationDegrees, flipH, flipV);
        return;
    }
    // One period of the pattern holds a copy and, where copies are mirrored,
    // its mirror images beside and below it.
    const std::string id = "tile" + std::to_string(++nextClipSeq);
    const int across = tiling.flipX ? 2 : 1, down = tiling.flipY ? 2 : 1;
    defs += "<pattern id=\"" + id + "\" patternUnits=\"userSpaceOnUse\" x=\"" + num(x + tiling.x) + "\" y=\"" +
            num(y + tiling.y) + "\" width=\"" + num(tiling.w * across) + "\" height=\"" + num(tiling.h * down) +
            "\">\n";
    for (int j = 0; j < down; ++j)
        for (int i = 0; i < across; ++i) {
            std::string mirror;
            if (i == 1 || j == 1)
                mirror = " transform=\"matrix(" + num(i == 1 ? -1.0 : 1.0) + " 0 0 " + num(j == 1 ? -1.0 : 1.0) + " " +
                         num(i == 1 ? 2 * tiling.w : 0.0) + " " + num(j == 1 ? 2 * tiling.h : 0.0) + ")\"";
            imageElement(defs, dataUrl, "0", "0", num(tiling.w), num(tiling.h), mirror);
        }
    defs += "</pattern>\n";
    std::string clip;
    if (!tiling.outline.empty()) {
        const std::string clipId = "cut" + std::to_string(++nextClipSeq);
        defs += "<clipPath id=\"" + clipId + "\"><path clip-rule=\"evenodd\" d=\"";
        for (const ImageFillTiling::Ring& ring : tiling.outline) {
            for (size_t i = 0; i < ring.size(); ++i)
                defs += (i == 0 ? "M" : "L") + num(x + ring[i].x * w) + " " + num(y + ring[i].y * h);
            defs += "Z";
        }
        defs += "\"/></clipPath>\n";
        clip = " clip-path=\"url(#" + clipId + ")\"";
    }
    body += "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(w) + "\" height=\"" + num(h) +
            "\" fill=\"url(#" + id + ")\"" + clip + opacityPart(opacity) +
            transformPart(x + w / 2, y + h / 2, rotationDegrees, flipH, flipV) + "/>\n";
}

bool SvgCtx::imagePixels(std::span<const uint8_t> rgba, int64_t width, int64_t height, double x, double y, double w,
                         double h, double opacity, double rotationDegrees, bool flipH, bool flipV) {
    if (width <= 0 || height <= 0) return false;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    if (rgba.size() / rowBytes < static_cast<size_t>(height)) return false;
    std::optional<std::string> whole = SVGExport::pngDataURL(rgba, width, height);
    if (!whole) return false;
    const std::string turn = transformPart(x + w / 2, y + h / 2, rotationDegrees, flipH, flipV);
    if (whole->size() <= SVGExport::kMaxImageURL) {
        imageElement(body, *whole, num(x), num(y), num(w), num(h), opacityPart(opacity) + turn);
        return true;
    }
    // Horizontal strips, each a PNG under the limit, in the picture's own
    // pixel grid so that every seam lies on a whole source row. The group
    // carries the opacity, so overlapping rows are not blended twice.
    const double budget = 0.8 * static_cast<double>(SVGExport::kMaxImageURL);
    int64_t rows = std::max<int64_t>(
        1, static_cast<int64_t>(static_cast<double>(height) * budget / static_cast<double>(whole->size())));
    whole.reset();
    body += "<g" + opacityPart(opacity) + turn + ">\n";
    body += "<g transform=\"translate(" + num(x) + " " + num(y) + ") scale(" + factor(w / double(width)) + " " +
            factor(h / double(height)) + ")\">\n";
    const std::string widthText = std::to_string(width);
    for (int64_t top = 0; top < height;) {
        int64_t count = std::min(rows, height - top);
        int64_t from = 0, to = 0;
        std::optional<std::string> url;
        for (;;) {
            from = std::max<int64_t>(0, top - kStripOverlapRows);
            to = std::min(height, top + count + kStripOverlapRows);
            url = SVGExport::pngDataURL(rgba.subspan(static_cast<size_t>(from) * rowBytes,
                                                     static_cast<size_t>(to - from) * rowBytes),
                                        width, to - from);
            if (!url || url->size() <= SVGExport::kMaxImageURL || count == 1) break;
            count = std::max<int64_t>(1, count / 2);
            rows = count;
        }
        if (!url) break;
        std::string clip;
        if (top > 0) {
            // Only the strip's own rows show; the rows it shares with the
            // strip above lie under that strip's lower edge.
            const std::string id = "strip" + std::to_string(++nextClipSeq);
            defs += "<clipPath id=\"" + id + "\"><rect x=\"0\" y=\"" + std::to_string(top) + "\" width=\"" + widthText +
                    "\" height=\"" + std::to_string(to - top) + "\"/></clipPath>\n";
            clip = " clip-path=\"url(#" + id + ")\"";
        }
        imageElement(body, *url, "0", std::to_string(from), widthText, std::to_string(to - from), clip);
        top += count;
    }
    body += "</g>\n</g>\n";
    return true;
}

void SvgCtx::applyFillPaint(const std::optional<std::string>& color, double opacity,
                            const std::optional<Gradient>& gradient, double minX, double minY, double maxX,
                            double maxY) {
    if (hasStops(gradient))
        fillColor = SVGExport::defineGradient(*this, "fg", *gradient, minX, minY, maxX, maxY);
    else
        setPaintColor(fillColor, color);
    fillOpacity = unitOpacity(opacity);
}

void SvgCtx::applyStrokePaint(const std::optional<std::string>& color, double opacity,
                              const std::optional<Gradient>& gradient, double minX, double minY, double maxX,
                              double maxY) {
    if (hasStops(gradient))
        strokeColor = SVGExport::defineGradient(*this, "sg", *gradient, minX, minY, maxX, maxY);
    else
        setPaintColor(strokeColor, color);
    strokeOpacity = unitOpacity(opacity);
}

namespace SVGExport {

std::optional<std::string> pngDataURL(std::span<const uint8_t> rgba, int64_t width, int64_t height) {
    const std::optional<std::vector<uint8_t>> png = PNGEncoder::encodeRGBACompressed(rgba, width, height);
    if (!png) return std::nullopt;
    return "data:image/png;base64," + base::base64Encode(std::span<const uint8_t>(*png));
}

std::string escapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendEscapedText(out, text);
    return out;
}

void appendEscapedText(std::string& out, std::string_view text) {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out.push_back(c); break;
        }
    }
}

std::string gradientStop(double position, std::string_view color, double opacity) {
    const TextLayout::RGBA c = TextLayout::parseColor(color, 1);
    std::string out = "<stop offset=\"" + num(position * 100) + "%\" stop-color=\"rgb(" +
                      std::to_string(colorChannel(c.r)) + "," + std::to_string(colorChannel(c.g)) + "," +
                      std::to_string(colorChannel(c.b)) + ")\"";
    if (opacity < 1) out += " stop-opacity=\"" + base::formatFixed(opacity, 3) + "\"";
    out += "/>";
    return out;
}

std::string gradientElement(const Gradient& g, double minX, double minY, double maxX, double maxY,
                            std::string_view id) {
    const double w = std::max(maxX - minX, 0.000001);
    const double h = std::max(maxY - minY, 0.000001);
    const bool radial = g.type == "radial";
    const double cx = unitOr(g.cx, 0.5);
    const double cy = unitOr(g.cy, 0.5);
    const double fx = unitOr(g.fx, cx);
    const double fy = unitOr(g.fy, cy);
    const std::optional<double> radiusValue = finiteValue(g.radius);
    const double radius = radiusValue && *radiusValue > 0 ? *radiusValue : 0.75;
    const std::optional<double> aspectValue = finiteValue(g.aspect);
    const double aspect = aspectValue && *aspectValue > 0 ? *aspectValue : 1.0;
    const double angle = finiteValue(g.angle).value_or(90);

    std::vector<ResolvedGradientStop> stops;
    for (const GradientStop& s : g.stops.value_or(std::vector<GradientStop>{}))
        stops.push_back({unitOr(s.pos, 0), s.color.value_or("#000000"), unitOr(s.opacity, 1), unitOr(s.mid, 0.5)});
    stops = PDFGradientBuilder::sortStops(std::move(stops));
    if (stops.size() < 2) stops = {{0, "#ffffff", 1, 0.5}, {1, "#1565c0", 1, 0.5}};
    std::string stopText;
    for (const LayoutRender::ExportStop& s : LayoutRender::resolvedGradientStops(stops))
        stopText += gradientStop(s.position, s.color, s.opacity);

    const std::string idText = attr(id);
    if (!radial) {
        const double theta = angle * std::numbers::pi / 180;
        const double mx = (minX + maxX) / 2, my = (minY + maxY) / 2;
        double half = (w * std::fabs(std::cos(theta)) + h * std::fabs(std::sin(theta))) / 2;
        if (!(half > 0)) half = 1;
        const double x1 = mx - std::cos(theta) * half, y1 = my - std::sin(theta) * half;
        const double x2 = mx + std::cos(theta) * half, y2 = my + std::sin(theta) * half;
        return "<linearGradient id=\"" + idText + "\" gradientUnits=\"userSpaceOnUse\" x1=\"" + num(x1) +
               "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" + num(y2) + "\">" + stopText +
               "</linearGradient>";
    }
    const double CX = minX + cx * w, CY = minY + cy * h;
    const double FX = minX + fx * w, FY = minY + fy * h;
    const double R = radius * std::max(w, h) * 0.5;
    std::string transform;
    if (std::fabs(aspect - 1) > 0.01)
        transform = " gradientTransform=\"translate(" + num(CX) + " " + num(CY) + ") scale(1 " + num(aspect) +
                    ") translate(" + num(-CX) + " " + num(-CY) + ")\"";
    return "<radialGradient id=\"" + idText + "\" gradientUnits=\"userSpaceOnUse\" cx=\"" + num(CX) + "\" cy=\"" +
           num(CY) + "\" r=\"" + num(R) + "\" fx=\"" + num(FX) + "\" fy=\"" + num(FY) + "\"" + transform + ">" +
           stopText + "</radialGradient>";
}

std::string defineGradient(SvgCtx& ctx, std::string_view prefix, const Gradient& gradient, double minX, double minY,
                           double maxX, double maxY) {
    ++ctx.nextGradSeq;
    const std::string id = std::string(prefix) + std::to_string(ctx.nextGradSeq);
    ctx.defs += gradientElement(gradient, minX, minY, maxX, maxY, id);
    ctx.defs += "\n";
    return "url(#" + id + ")";
}

std::string runColor(const TextLayout::RGBA& color) {
    // "#rrggbb" in lower-case hexadecimal, written digit by digit: pages of
    // text ask for it once per run.
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(7, '#');
    const int channels[3] = {colorChannel(color.r), colorChannel(color.g), colorChannel(color.b)};
    for (int i = 0; i < 3; ++i) {
        out[1 + 2 * i] = kHex[channels[i] >> 4];
        out[2 + 2 * i] = kHex[channels[i] & 0xf];
    }
    return out;
}

namespace {

// The glyphs of each character of text in the face of contentId, taken from
// the memo; false when the face lacks one of them.
bool memoGlyphs(std::string_view text, const std::string& contentId, ImportedFaceOutlines::GlyphMemo& memo,
                std::vector<const ImportedFaceOutlines::Glyph*>& glyphs) {
    glyphs.clear();
    for (size_t i = 0; i < text.size();) {
        const std::optional<ImportedFaceOutlines::Glyph>& g = memo.find(contentId, base::decodeUtf8(text, i));
        if (!g) return false;
        glyphs.push_back(&*g);
    }
    return true;
}

// Box-local points of a laid-out text on the page: mirrored in the box, then
// turned about the object's origin.
struct BoxPlacement {
    double x0 = 0, y0 = 0;
    double w = 0, bh = 0;
    double cosT = 1, sinT = 0;
    bool flipH = false, flipV = false;

    CGPoint operator()(double lx, double ly) const {
        if (flipH) lx = w - lx;
        if (flipV) ly = bh - ly;
        return CGPoint(x0 + cosT * lx - sinT * ly, y0 + sinT * lx + cosT * ly);
    }
    // Neither turned nor mirrored: a point then lands at (x0 + lx, y0 + ly),
    // the same numbers the turn gives (cos 1, sin ±0) up to the sign of a
    // zero, which is written alike.
    bool upright() const { return cosT == 1 && sinT == 0 && !flipH && !flipV; }
};

// The outlines of glyphs set one after another, each moved along by the
// advances before it (as ImportedFaceOutlines::textOutlineInto places them):
// `at`(pen, x, y) places a glyph's point on the page as it is written.
// Whether any contour was begun.
template <typename At>
bool writeGlyphOutlines(SvgPathWriter& path, std::span<const ImportedFaceOutlines::Glyph* const> glyphs, double size,
                        const At& at) {
    bool any = false;
    double pen = 0;
    for (const ImportedFaceOutlines::Glyph* g : glyphs) {
        for (const ImportedFaceOutlines::Segment& seg : g->segments) {
            using Kind = ImportedFaceOutlines::Segment::Kind;
            if (seg.kind == Kind::move) {
                const CGPoint p = at(pen, seg.x, seg.y);
                path.moveTo(p.x, p.y);
                any = true;
            } else if (seg.kind == Kind::line) {
                const CGPoint p = at(pen, seg.x, seg.y);
                path.lineTo(p.x, p.y);
            } else if (seg.kind == Kind::cubic) {
                const CGPoint c1 = at(pen, seg.x1, seg.y1), c2 = at(pen, seg.x2, seg.y2), p = at(pen, seg.x, seg.y);
                path.curveTo(c1.x, c1.y, c2.x, c2.y, p.x, p.y);
            } else {
                path.closePath();
            }
        }
        pen += g->advanceEm * size;
    }
    return any;
}

// Text imported with its own face: what the face draws becomes the face's
// outlines (an SVG reader has no way to the face itself), the characters it
// lacks become text elements where the layout put them.
void writeImportedFaceRun(SvgCtx& ctx, const TextLayout::Run& run, const ImportedFaceEmbedding::FaceGlyphs& face,
                          const BoxPlacement& place, double rotationDegrees, const SvgCtx::TextOpts& options,
                          std::vector<const ImportedFaceOutlines::Glyph*>& glyphs) {
    const std::string color = runColor(run.color);
    const bool upright = place.upright();
    const auto fillGlyphs = [&](double lx, double ly) {
        const double size = run.px;
        // The box-local point of glyph point (x, y) with the pen at `pen`.
        const auto local = [&](double pen, double x, double y) {
            return CGPoint(lx + (pen + x * size), ly - y * size);
        };
        bool any = false;
        std::string& out = ctx.beginFilledPath();
        {
            SvgPathWriter path(out);
            if (upright) {
                any = writeGlyphOutlines(path, glyphs, size, [&](double pen, double x, double y) {
                    const CGPoint p = local(pen, x, y);
                    const CGPoint q(place.x0 + p.x, place.y0 + p.y);
                    // Beyond finite numbers the turn's products differ (0 × ∞).
                    if (!std::isfinite(q.x) || !std::isfinite(q.y)) [[unlikely]]
                        return place(p.x, p.y);
                    return q;
                });
            } else {
                any = writeGlyphOutlines(path, glyphs, size, [&](double pen, double x, double y) {
                    const CGPoint p = local(pen, x, y);
                    return place(p.x, p.y);
                });
            }
        }
        if (any) ctx.setFill(color, 1);
        ctx.endFilledPath(any);
    };
    for (const VectorPageRenderer::ImportedFaceSpan& piece : VectorPageRenderer::splitImportedFaceSpans(run, face)) {
        if (piece.accented) {
            // A letter the face lacks, drawn as its letter with its accent over it.
            std::u32string scalars;
            for (size_t i = 0; i < piece.text.size();) scalars.push_back(base::decodeUtf8(piece.text, i));
            const auto at = ImportedFaceAccents::placement(*run.embeddedFontId, scalars);
            std::string letter, accent;
            if (at) {
                base::appendUtf8(letter, at->parts.base);
                base::appendUtf8(accent, at->parts.accent);
            }
            std::vector<const ImportedFaceOutlines::Glyph*> accentGlyphs;
            if (at && memoGlyphs(letter, *run.embeddedFontId, ctx.glyphs, glyphs) &&
                memoGlyphs(accent, *run.embeddedFontId, ctx.glyphs, accentGlyphs)) {
                fillGlyphs(piece.lx, run.ly);
                glyphs.swap(accentGlyphs);
                fillGlyphs(piece.lx + at->accentX * run.px, run.ly - at->accentY * run.px);
                continue;
            }
        } else if (piece.inFace && memoGlyphs(piece.text, *run.embeddedFontId, ctx.glyphs, glyphs)) {
            fillGlyphs(piece.lx, run.ly);
            continue;
        }
        if (std::all_of(piece.text.begin(), piece.text.end(), [](char c) { return c == ' '; })) continue;
        const CGPoint p = place(piece.lx, run.ly);
        ctx.text(p.x, p.y, run.px, color, piece.text, rotationDegrees, options);
    }
}

}  // namespace

void writeLaidOutText(SvgCtx& ctx, const TextLayout::Result& layout, double x0, double y0, double rotationDegrees,
                      bool mono, bool flipH, bool flipV) {
    const double theta = rotationDegrees * std::numbers::pi / 180;
    const BoxPlacement place{x0, y0, layout.w, layout.bh, std::cos(theta), std::sin(theta), flipH, flipV};
    SvgCtx::TextOpts options;
    options.mono = mono;
    options.baselineOffset = 0;  // run positions are baselines
    options.flipH = flipH;
    options.flipV = flipV;
    const std::shared_ptr<AnnotFontResolver> fonts = AnnotFontResolver::shared();
    // The glyphs of one run after another, in one buffer.
    std::vector<const ImportedFaceOutlines::Glyph*> glyphs;
    // The face of the runs before, looked up again only when a run names another.
    std::optional<ImportedFaceEmbedding::FaceGlyphs> face;
    const std::string* faceOf = nullptr;
    for (const TextLayout::Run& run : layout.runsLocal) {
        options.bold = run.bold;
        options.italic = run.italic;
        options.rtl = false;
        if (run.embeddedFontId) {
            if (!faceOf || *faceOf != *run.embeddedFontId) {
                face.emplace(*run.embeddedFontId);
                faceOf = &*run.embeddedFontId;
            }
            writeImportedFaceRun(ctx, run, *face, place, rotationDegrees, options, glyphs);
            continue;
        }
        // Right-to-left runs go out as stored, anchored at their right end.
        options.rtl = run.rtl;
        const double anchor = run.rtl ? run.lx + UnderlineStyle::runWidth(run, *fonts) : run.lx;
        const CGPoint p = place(anchor, run.ly);
        ctx.text(p.x, p.y, run.px, runColor(run.color), run.rtl ? TextLayout::storedText(run) : run.text,
                 rotationDegrees, options);
    }
    for (const TextLayout::Run& run : layout.runsLocal) {
        const std::vector<TextLayout::UnderlineRect> rects = UnderlineStyle::rects(run, *fonts);
        if (rects.empty()) continue;
        ctx.setFill(runColor(run.color), run.color.a);
        for (const TextLayout::UnderlineRect& r : rects) {
            const CGPoint corners[] = {place(r.x, r.y), place(r.x + r.w, r.y), place(r.x + r.w, r.y + r.h),
                                       place(r.x, r.y + r.h)};
            ctx.moveTo(corners[0].x, corners[0].y);
            for (int i = 1; i < 4; ++i) ctx.lineTo(corners[i].x, corners[i].y);
            ctx.closePath();
        }
        ctx.fillPath();
    }
}

void writeRichText(SvgCtx& ctx, const Annotation& a) {
    const TextLayout::Result layout = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a));
    writeLaidOutText(ctx, layout, a.x.value_or(0), a.y.value_or(0), a.rotation.value_or(0), a.mono.value_or(false),
                     a.flipH.value_or(false), a.flipV.value_or(false));
}

}  // namespace SVGExport
