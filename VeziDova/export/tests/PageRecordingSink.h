#pragma once
// A VectorDrawSink for tests that writes every call down as one line of text,
// numbers with six significant digits, so a test can compare the exact call
// sequence; a call it declines is marked "declined". The capability answers
// and the answers of the calls that may decline are settable.

#include <cmath>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "VeziDova/export/VectorDrawSink.h"

class PageRecordingSink : public VectorDrawSink {
public:
    bool imageObjects = true;
    bool gradients = true;
    bool acceptTransformedImages = true;
    bool acceptJPEG = true;
    bool acceptEmbeddedGlyphs = true;
    std::vector<std::string> calls;

    static std::string num(double v) {
        if (v == 0) v = 0;  // no "-0"
        if (std::abs(v) < 5e-10) v = 0;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.6g", v);
        return buf;
    }

    void setPageScale(double sx, double sy) override { log("setPageScale", {sx, sy}); }
    void moveTo(double x, double y) override { log("moveTo", {x, y}); }
    void lineTo(double x, double y) override { log("lineTo", {x, y}); }
    void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) override {
        log("curveTo", {x1, y1, x2, y2, x3, y3});
    }
    void closePath() override { calls.push_back("closePath"); }
    void fillPath(double r, double g, double b, double alpha, bool evenOdd) override {
        log(evenOdd ? "fillPathEO" : "fillPath", {r, g, b, alpha});
    }
    void strokePath(double r, double g, double b, double alpha, double lineWidth) override {
        log("strokePath", {r, g, b, alpha, lineWidth});
    }
    void drawRGBAImage(std::span<const uint8_t> rgba, int64_t width, int64_t height, double x, double y, double w,
                       double h) override {
        log("drawRGBAImage", {double(rgba.size()), double(width), double(height), x, y, w, h});
    }
    bool supportsImageObjects() const override { return imageObjects; }
    bool drawRGBAImageTransformed(std::span<const uint8_t> rgba, int64_t width, int64_t height, double a, double b,
                                  double c, double d, double tx, double ty) override {
        log(declinedIf(!acceptTransformedImages) + "drawRGBAImageTransformed",
            {double(rgba.size()), double(width), double(height), a, b, c, d, tx, ty});
        return acceptTransformedImages;
    }
    bool drawJPEGImage(std::span<const uint8_t> jpeg, int64_t width, int64_t height, int components, double a,
                       double b, double c, double d, double tx, double ty) override {
        log(declinedIf(!acceptJPEG) + "drawJPEGImage",
            {double(jpeg.size()), double(width), double(height), double(components), a, b, c, d, tx, ty});
        return acceptJPEG;
    }
    void drawStandardFontText(std::string_view text, bool monospace, bool bold, bool italic, double fontSize,
                              double x, double y, double rotationDeg, double r, double g, double b) override {
        log("standardText '" + std::string(text) + "'" + flags(monospace, bold, italic),
            {fontSize, x, y, rotationDeg, r, g, b});
    }
    bool drawEmbeddedFontGlyphs(std::string_view text, int family, bool bold, bool italic, double fontSize,
                                double x, double y, double rotationDeg, double r, double g, double b) override {
        log(declinedIf(!acceptEmbeddedGlyphs) + "embeddedGlyphs '" + std::string(text) + "' fam" +
                std::to_string(family) + flags(false, bold, italic),
            {fontSize, x, y, rotationDeg, r, g, b});
        return acceptEmbeddedGlyphs;
    }
    bool supportsGradients() const override { return gradients; }
    bool fillPathWithGradient(const PDFGradientBuilder::ResolvedGradient& gradient, bool evenOdd) override {
        log(std::string(evenOdd ? "fillPathWithGradientEO" : "fillPathWithGradient") + describe(gradient), {});
        return true;
    }
    bool strokePathWithGradient(const PDFGradientBuilder::ResolvedGradient& gradient, double lineWidth) override {
        log("strokePathWithGradient" + describe(gradient), {lineWidth});
        return true;
    }

    // The calls whose text starts with the prefix.
    std::vector<std::string> callsStartingWith(std::string_view prefix) const {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }

private:
    // A call the sink answers false for wrote nothing; it is logged marked so.
    static std::string declinedIf(bool declined) { return declined ? "declined " : ""; }
    static std::string flags(bool mono, bool bold, bool italic) {
        std::string s;
        if (mono) s += " mono";
        if (bold) s += " bold";
        if (italic) s += " italic";
        return s;
    }
    static std::string describe(const PDFGradientBuilder::ResolvedGradient& g) {
        std::string s = std::holds_alternative<PDFGradientBuilder::ResolvedGradient::Radial>(g.geometry)
                            ? " radial"
                            : " linear";
        return s + " stops" + std::to_string(g.stops.size());
    }
    void log(const std::string& name, std::initializer_list<double> values) {
        std::string line = name;
        for (double v : values) line += " " + num(v);
        calls.push_back(std::move(line));
    }
};
