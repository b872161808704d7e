/*
 * Draws vector page content through a native canvas wrapped around a device context. Move, line
 * and curve calls collect in one pending path, with y flipped against the page height, and a fill
 * or a stroke paints that path and then discards it. A shape that needs both therefore has to be
 * sent twice. Images and standard text bypass the path and go straight to the canvas, while
 * imported faces are handed to the page renderer together with this sink.
 */
#include "OrvantaWinApp/export/GdiPrinterSink.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "VeziDova/export/VectorPageText.h"
#include "base/Utf.h"

namespace {

uint32_t byteOf(double c) {
    if (!std::isfinite(c)) return 0;
    return static_cast<uint32_t>(std::clamp(std::round(c * 255.0), 0.0, 255.0));
}

// Family slots of the native canvas.
constexpr int32_t kFamilySans = 0;
constexpr int32_t kFamilyMono = 2;

}  // namespace

std::unique_ptr<GDIPrinterSink> GDIPrinterSink::init(HDC dc, double pageHDesignPx,
                                                     std::shared_ptr<TextMetricsProvider> metrics,
                                                     bool penUnitPixel) {
    QVCanvasTarget* target = platform::canvasTargetOfDC(dc);
    if (!target) return nullptr;
    // The sink built below owns this context and frees it in its destructor.
    QVGraphics* ctx = qvGdipGraphicsFromHDC(target);
    if (!ctx) return nullptr;
    return std::unique_ptr<GDIPrinterSink>(new GDIPrinterSink(ctx, pageHDesignPx, std::move(metrics), penUnitPixel));
}

GDIPrinterSink::GDIPrinterSink(QVGraphics* ctx, double pageHDesignPx, std::shared_ptr<TextMetricsProvider> metrics,
                               bool penUnitPixel)
    : ctx_(ctx), pageHDesignPx_(pageHDesignPx), metrics_(std::move(metrics)), penUnitPixel_(penUnitPixel) {}

GDIPrinterSink::~GDIPrinterSink() {
    // A path that was begun but not painted is still held here.
    dropPath();
    qvGdipGraphicsFree(ctx_);
}

uint32_t GDIPrinterSink::argb(double r, double g, double b, double alpha) {
    // Alpha sits in the top byte, then red, green and blue: opaque (1, 0.5, 0) gives 0xFFFF8000.
    return byteOf(alpha) << 24 | byteOf(r) << 16 | byteOf(g) << 8 | byteOf(b);
}

void GDIPrinterSink::setPageScale(double sx, double sy) { qvGdipGraphicsSetScale(ctx_, sx, sy); }

// Creates the path on the first segment after a paint. The result is null when the canvas cannot
// make one; callers then skip the segment and leave the current point unchanged.
QVPath* GDIPrinterSink::ensurePath() {
    if (!path_) path_ = qvGdipPathCreate();
    return path_;
}

void GDIPrinterSink::dropPath() {
    if (path_) qvGdipPathDelete(path_);
    path_ = nullptr;
}

void GDIPrinterSink::moveTo(double x, double y) {
    QVPath* p = ensurePath();
    if (!p) return;
    // On a page 1000 high, y 200 becomes 800.
    const double fy = pageHDesignPx_ - y;
    qvGdipPathMoveTo(p, x, fy);
    curX_ = x;
    curY_ = fy;
}

void GDIPrinterSink::lineTo(double x, double y) {
    QVPath* p = ensurePath();
    if (!p) return;
    const double fy = pageHDesignPx_ - y;
    // The canvas call needs both ends of the line. The start is the stored current point, which is
    // already flipped and must not be flipped again.
    qvGdipPathLineTo(p, curX_, curY_, x, fy);
    curX_ = x;
    curY_ = fy;
}

void GDIPrinterSink::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    QVPath* p = ensurePath();
    if (!p) return;
    const double H = pageHDesignPx_;
    qvGdipPathBezierTo(p, curX_, curY_, x1, H - y1, x2, H - y2, x3, H - y3);
    curX_ = x3;
    curY_ = H - y3;
}

void GDIPrinterSink::closePath() {
    if (path_) qvGdipPathClose(path_);
}

void GDIPrinterSink::fillPath(double r, double g, double b, double alpha, bool evenOdd) {
    if (!path_) return;
    // The canvas takes the fill rule as a number, 0 for even-odd.
    qvGdipPathFill(ctx_, path_, argb(r, g, b, alpha), evenOdd ? 0 : 1);
    dropPath();
}

void GDIPrinterSink::strokePath(double r, double g, double b, double alpha, double lineWidth) {
    if (!path_) return;
    // Zero, negative and NaN widths all fail this comparison and become 1.
    const double width = lineWidth > 0 ? lineWidth : 1.0;
    if (penUnitPixel_)
        qvGdipPathStrokeWidened(ctx_, path_, argb(r, g, b, alpha), width);
    else
        qvGdipPathStroke(ctx_, path_, argb(r, g, b, alpha), width, 0);
    dropPath();
}

void GDIPrinterSink::drawRGBAImage(std::span<const uint8_t> rgba, int64_t width, int64_t height, double x, double y,
                                   double w, double h) {
    constexpr int64_t kMaxSide = std::numeric_limits<int32_t>::max();
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return;
    // Both sides fit in 31 bits, so the byte count fits in 64.
    if (static_cast<uint64_t>(rgba.size()) < static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4) return;
    // y is the image's bottom edge with y up, but the canvas wants the top edge with y down. For a
    // page height of 1000, y 200 and h 300, the top is 500.
    qvGdipDrawRGBA(ctx_, rgba.data(), static_cast<int32_t>(width), static_cast<int32_t>(height), x,
                   pageHDesignPx_ - (y + h), w, h);
}

bool GDIPrinterSink::drawImportedFaceGlyphs(std::string_view text, std::string_view contentId, double fontSize,
                                            double x, double y, double rotationDeg, double r, double g, double b) {
    return VectorPageRenderer::fillImportedFaceOutlines(*this, text, contentId, fontSize, x, y, rotationDeg, r, g, b);
}

void GDIPrinterSink::drawStandardFontText(std::string_view text, bool monospace, bool bold, bool italic,
                                          double fontSize, double x, double y, double rotationDeg, double r,
                                          double g, double b) {
    if (text.empty()) return;
    const int32_t family = monospace ? kFamilyMono : kFamilySans;
    // Without metrics the ascent is 0 and the text is still drawn.
    const double ascent = metrics_ ? metrics_->ascentDescent(family, bold, italic, fontSize).ascent : 0.0;
    const std::u16string units = base::utf8ToUtf16(text);
    if (units.empty()) return;
    // The canvas takes the length as a 32-bit count of UTF-16 units, so longer text is cut at that
    // limit.
    const auto n = static_cast<int32_t>(std::min<size_t>(units.size(), std::numeric_limits<int32_t>::max()));
    // The renderer turns a positive rotation clockwise on the page, as the PDF
    // page does; the canvas turns a positive angle counter-clockwise.
    qvGdipDrawStringRotated(ctx_, units.data(), n, family, bold ? 1 : 0, italic ? 1 : 0, fontSize, x,
                            pageHDesignPx_ - y, ascent, -rotationDeg, argb(r, g, b, 1.0));
}
