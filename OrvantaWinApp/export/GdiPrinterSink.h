#pragma once
// The vector page drawn onto a device context through the native canvas: the
// printer's page (and any DC the canvas can wrap). The renderer speaks in
// page units with y up; every y is flipped against the page height here, so
// the page comes out upright in the DC's y-down space. Paths, solid fills
// and strokes, RGBA images and standard-font text are drawn; transformed
// images, JPEG pass-through, gradients and embedded-font glyphs are not
// offered, and the renderer draws those another way.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "VeziDova/export/VectorDrawSink.h"
#include "VeziDova/text/TextMetricsProvider.h"
#include "native/QVCanvas.h"
#include "platform/Win32.h"

class GDIPrinterSink final : public VectorDrawSink {
public:
    // Nothing when the DC has no canvas to draw on. pageHDesignPx is the page
    // height in design pixels; with penUnitPixel strokes are outlines of a
    // pen in device pixels, else pens are in design pixels and follow the
    // page scale.
    static std::unique_ptr<GDIPrinterSink> init(HDC dc, double pageHDesignPx,
                                                std::shared_ptr<TextMetricsProvider> metrics, bool penUnitPixel);
    ~GDIPrinterSink() override;
    GDIPrinterSink(const GDIPrinterSink&) = delete;
    GDIPrinterSink& operator=(const GDIPrinterSink&) = delete;

    // Replaces the world transform by this scale (design pixels to device pixels).
    void setPageScale(double sx, double sy) override;

    void moveTo(double x, double y) override;
    void lineTo(double x, double y) override;
    void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) override;
    void closePath() override;
    void fillPath(double r, double g, double b, double alpha, bool evenOdd) override;
    void strokePath(double r, double g, double b, double alpha, double lineWidth) override;

    void drawRGBAImage(std::span<const uint8_t> rgba, int64_t width, int64_t height, double x, double y, double w,
                       double h) override;
    bool supportsImageObjects() const override { return false; }
    bool drawRGBAImageTransformed(std::span<const uint8_t>, int64_t, int64_t, double, double, double, double, double,
                                  double) override {
        return false;
    }
    bool drawJPEGImage(std::span<const uint8_t>, int64_t, int64_t, int, double, double, double, double, double,
                       double) override {
        return false;
    }

    void drawStandardFontText(std::string_view text, bool monospace, bool bold, bool italic, double fontSize,
                              double x, double y, double rotationDeg, double r, double g, double b) override;
    bool drawEmbeddedFontGlyphs(std::string_view, int, bool, bool, double, double, double, double, double, double,
                                double) override {
        return false;
    }
    // Imported text goes out as the outlines of its own face: the canvas has
    // no way to carry a font from memory into a metafile or a print job.
    bool drawImportedFaceGlyphs(std::string_view text, std::string_view contentId, double fontSize, double x,
                                double y, double rotationDeg, double r, double g, double b) override;
    bool supportsGradients() const override { return false; }
    bool fillPathWithGradient(const PDFGradientBuilder::ResolvedGradient&, bool) override { return false; }
    bool strokePathWithGradient(const PDFGradientBuilder::ResolvedGradient&, double) override { return false; }

    // The current point in flipped design coordinates.
    double curX() const { return curX_; }
    double curY() const { return curY_; }
    double pageHDesignPx() const { return pageHDesignPx_; }
    bool penUnitPixel() const { return penUnitPixel_; }

    // ARGB of colour fractions, each clamped to 0..255 after rounding.
    static uint32_t argb(double r, double g, double b, double alpha);

private:
    GDIPrinterSink(QVGraphics* ctx, double pageHDesignPx, std::shared_ptr<TextMetricsProvider> metrics,
                   bool penUnitPixel);
    QVPath* ensurePath();
    void dropPath();

    QVGraphics* ctx_ = nullptr;
    double pageHDesignPx_ = 0;
    std::shared_ptr<TextMetricsProvider> metrics_;
    QVPath* path_ = nullptr;
    double curX_ = 0;
    double curY_ = 0;
    bool penUnitPixel_ = false;
};
