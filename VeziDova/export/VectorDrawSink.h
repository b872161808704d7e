#pragma once
// Where a vector page goes: the renderer of layout pages, plot items and
// objects draws through this interface without knowing whether a PDF page or
// a printer page receives it.
//
// Coordinates are the sink's user space in page design units, origin at the
// bottom-left of the page, y up; the renderer flips design y before calling.
// Colours are fractions 0..1. RGBA buffers are width × height × 4 bytes, rows
// from the top. Matrices (a, b, c, d, tx, ty) map (x, y) to
// (a·x + c·y + tx, b·x + d·y + ty); for images they map the unit square (top
// row of pixels at y = 1) onto the page. Text runs start at a baseline origin;
// a positive rotation turns the text clockwise on the page.
//
// Calling rules the renderer keeps and sinks rely on:
//  1. setPageScale comes first on every page, exactly once.
//  2. A path is ended by one painting call (fillPath, strokePath,
//     fillPathWithGradient, strokePathWithGradient) before the next begins.
//  3. drawRGBAImageTransformed and drawJPEGImage only after
//     supportsImageObjects() answered true; otherwise images arrive through
//     drawRGBAImage. The gradient paintings only after supportsGradients().
//  4. When drawEmbeddedFontGlyphs answers false nothing was written for the
//     run and the caller draws it another way.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "VeziDova/annot/ResolvedGradient.h"

class VectorDrawSink {
public:
    virtual ~VectorDrawSink() = default;

    // Scale from design units to output units for the whole page.
    virtual void setPageScale(double sx, double sy) = 0;

    virtual void moveTo(double x, double y) = 0;
    virtual void lineTo(double x, double y) = 0;
    virtual void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) = 0;
    virtual void closePath() = 0;

    // Fills the current path (even-odd or non-zero winding) and ends it.
    virtual void fillPath(double r, double g, double b, double alpha, bool evenOdd) = 0;
    // Strokes the current path with a solid line and ends it; dashes arrive
    // already cut into their pieces.
    virtual void strokePath(double r, double g, double b, double alpha, double lineWidth) = 0;

    // The pixels into the axis-aligned rectangle with bottom-left (x, y).
    virtual void drawRGBAImage(std::span<const uint8_t> rgba, int64_t width, int64_t height, double x, double y,
                               double w, double h) = 0;
    virtual bool supportsImageObjects() const = 0;
    // False when nothing was drawn.
    virtual bool drawRGBAImageTransformed(std::span<const uint8_t> rgba, int64_t width, int64_t height, double a,
                                          double b, double c, double d, double tx, double ty) = 0;
    // Places the JPEG file bytes unchanged; false (nothing drawn) when they
    // cannot be passed through.
    virtual bool drawJPEGImage(std::span<const uint8_t> jpeg, int64_t width, int64_t height, int components,
                               double a, double b, double c, double d, double tx, double ty) = 0;

    // Whether beginClip cuts what follows; asked before the clip's path is
    // built, since a sink that cannot clip would keep the path.
    virtual bool supportsClipping() const { return false; }
    // What is drawn until endClip shows only inside the current path (even-odd
    // or non-zero winding), which this ends. Pairs never nest.
    virtual void beginClip(bool /*evenOdd*/) {}
    virtual void endClip() {}

    // What is drawn until endTransform is mapped by the matrix first, from
    // sink space to sink space (a text object drawn mirrored); false when
    // the sink cannot (nothing written, and no endTransform follows).
    // Pairs never nest.
    virtual bool beginTransform(double /*a*/, double /*b*/, double /*c*/, double /*d*/, double /*tx*/, double /*ty*/) {
        return false;
    }
    virtual void endTransform() {}

    // One of the eight standard fonts, chosen by the three flags.
    virtual void drawStandardFontText(std::string_view text, bool monospace, bool bold, bool italic,
                                      double fontSize, double x, double y, double rotationDeg, double r, double g,
                                      double b) = 0;
    // Glyphs of one embedded font of the family code (0, 1, or 2 for
    // monospace); false (nothing written) when the run cannot be drawn so.
    virtual bool drawEmbeddedFontGlyphs(std::string_view text, int family, bool bold, bool italic, double fontSize,
                                        double x, double y, double rotationDeg, double r, double g, double b) = 0;
    // The embedded font that would draw one character of the family and
    // style, as a number equal for characters of one font; nothing when no
    // embedded font draws it (and from sinks that embed no fonts). Lets the
    // caller cut a run whose characters come from several fonts.
    virtual std::optional<int64_t> embeddedFontOf(int family, bool bold, bool italic, char32_t scalar) const {
        (void)family, (void)bold, (void)italic, (void)scalar;
        return std::nullopt;
    }

    // Glyphs of the face that came embedded with imported text (content id
    // of the face); false (nothing written) when the sink has no such face or
    // the face lacks a character of the run.
    virtual bool drawImportedFaceGlyphs(std::string_view /*text*/, std::string_view /*contentId*/,
                                        double /*fontSize*/, double /*x*/, double /*y*/, double /*rotationDeg*/,
                                        double /*r*/, double /*g*/, double /*b*/) {
        return false;
    }

    // What is drawn between these two calls is a right-to-left run, its
    // characters in the order they are drawn, each bracket turned to its
    // mirror image: a sink with a text layer gives a bracket the character
    // the run's text holds there, since readers turn the run back without
    // turning its brackets. Calls do not nest.
    virtual void beginRightToLeftRun() {}
    virtual void endRightToLeftRun() {}

    // What is drawn between these two calls is decoration, not content: a
    // sink with a text layer keeps its text out of that layer (search, copy,
    // text extraction) and draws it exactly as otherwise. Calls do not nest.
    virtual void beginDecoration() {}
    virtual void endDecoration() {}

    virtual bool supportsGradients() const = 0;
    virtual bool fillPathWithGradient(const PDFGradientBuilder::ResolvedGradient& gradient, bool evenOdd) = 0;
    virtual bool strokePathWithGradient(const PDFGradientBuilder::ResolvedGradient& gradient, double lineWidth) = 0;
};
