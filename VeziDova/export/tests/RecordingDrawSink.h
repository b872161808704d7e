#pragma once
// A VectorDrawSink for tests that keeps every call in order: the operation's
// name, its numbers and, for text and images, its text or byte count, and
// whether the sink declined it. lines() gives the same log as one line of
// text per call (numbers with six significant digits) for tests that compare
// the exact call sequence as text. The capability answers and the answers of
// the calls that may decline are settable: a fresh sink takes everything, the
// printer's sink (printer()) has no image objects, no gradients and no
// transforms and declines embedded glyphs.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "VeziDova/export/VectorDrawSink.h"

namespace testsupport {

struct SinkCall {
    std::string op;
    std::vector<double> args;
    // Text runs: the text; images: the byte count; gradient paintings: the
    // gradient's kind and stop count.
    std::string text;
    bool flag = false;      // fillPath and fillPathWithGradient: even-odd
    bool declined = false;  // a call that may decline answered false

    SinkCall() = default;
    SinkCall(std::string op, std::vector<double> args, std::string text = {}, bool flag = false)
        : op(std::move(op)), args(std::move(args)), text(std::move(text)), flag(flag) {}
};

class RecordingDrawSink final : public VectorDrawSink {
public:
    bool imageObjects = true;
    bool gradients = true;
    bool acceptTransformedImages = true;
    bool acceptJPEG = true;
    bool acceptEmbeddedGlyphs = true;
    bool acceptImportedFaces = true;
    bool clipping = false;
    bool transforms = true;
    // When set: the embedded font of each character (embeddedFontOf), and
    // the embedded runs accepted (all of them when unset).
    std::function<std::optional<int64_t>(char32_t)> embeddedFont;
    std::function<bool(std::string_view)> acceptEmbeddedText;
    std::vector<SinkCall> calls;

    // The answers of the printer's sink.
    static RecordingDrawSink printer() {
        RecordingDrawSink sink;
        sink.imageObjects = false;
        sink.gradients = false;
        sink.acceptEmbeddedGlyphs = false;
        sink.transforms = false;
        return sink;
    }

    static std::string num(double v) {
        if (v == 0) v = 0;  // no "-0"
        if (std::abs(v) < 5e-10) v = 0;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.6g", v);
        return buf;
    }

    // The operation names in order.
    std::vector<std::string> ops() const {
        std::vector<std::string> out;
        for (const SinkCall& c : calls) out.push_back(c.op);
        return out;
    }
    // The calls of one operation, in order.
    std::vector<SinkCall> only(std::string_view op) const {
        std::vector<SinkCall> out;
        for (const SinkCall& c : calls)
            if (c.op == op) out.push_back(c);
        return out;
    }

    // Every call as a line: the name ("fillPathEO" for even-odd fills, text
    // runs as "standardText 'text'" or "embeddedGlyphs 'text' famN" with
    // their flags), "declined " before a declined call, then the numbers,
    // an image's byte count first.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const SinkCall& c : calls) out.push_back(line(c));
        return out;
    }
    // The lines that start with the prefix.
    std::vector<std::string> callsStartingWith(std::string_view prefix) const {
        std::vector<std::string> out;
        for (std::string& l : lines())
            if (l.rfind(prefix, 0) == 0) out.push_back(std::move(l));
        return out;
    }

    void record(SinkCall call) { calls.push_back(std::move(call)); }

    void setPageScale(double sx, double sy) override { record({"setPageScale", {sx, sy}}); }
    void moveTo(double x, double y) override { record({"moveTo", {x, y}}); }
    void lineTo(double x, double y) override { record({"lineTo", {x, y}}); }
    void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) override {
        record({"curveTo", {x1, y1, x2, y2, x3, y3}});
    }
    void closePath() override { record({"closePath", {}}); }
    void fillPath(double r, double g, double b, double alpha, bool evenOdd) override {
        record({"fillPath", {r, g, b, alpha}, {}, evenOdd});
    }
    void strokePath(double r, double g, double b, double alpha, double lineWidth) override {
        record({"strokePath", {r, g, b, alpha, lineWidth}});
    }
    void drawRGBAImage(std::span<const uint8_t> rgba, int64_t width, int64_t height, double x, double y, double w,
                       double h) override {
        record({"drawRGBAImage", {static_cast<double>(width), static_cast<double>(height), x, y, w, h},
                std::to_string(rgba.size())});
    }
    bool supportsImageObjects() const override { return imageObjects; }
    bool drawRGBAImageTransformed(std::span<const uint8_t> rgba, int64_t width, int64_t height, double a, double b,
                                  double c, double d, double tx, double ty) override {
        recordAnswer({"drawRGBAImageTransformed",
                      {static_cast<double>(width), static_cast<double>(height), a, b, c, d, tx, ty},
                      std::to_string(rgba.size())},
                     acceptTransformedImages);
        return acceptTransformedImages;
    }
    bool drawJPEGImage(std::span<const uint8_t> jpeg, int64_t width, int64_t height, int components, double a,
                       double b, double c, double d, double tx, double ty) override {
        recordAnswer({"drawJPEGImage",
                      {static_cast<double>(width), static_cast<double>(height), static_cast<double>(components), a,
                       b, c, d, tx, ty},
                      std::to_string(jpeg.size())},
                     acceptJPEG);
        return acceptJPEG;
    }
    bool supportsClipping() const override { return clipping; }
    void beginClip(bool evenOdd) override { record({evenOdd ? "beginClipEO" : "beginClip", {}}); }
    void endClip() override { record({"endClip", {}}); }
    bool beginTransform(double a, double b, double c, double d, double tx, double ty) override {
        if (!transforms) return false;
        record({"beginTransform", {a, b, c, d, tx, ty}});
        return true;
    }
    void endTransform() override { record({"endTransform", {}}); }
    void drawStandardFontText(std::string_view text, bool monospace, bool bold, bool italic, double fontSize,
                              double x, double y, double rotationDeg, double r, double g, double b) override {
        record({"drawStandardFontText",
                {fontSize, x, y, rotationDeg, r, g, b, monospace ? 1.0 : 0.0, bold ? 1.0 : 0.0, italic ? 1.0 : 0.0},
                std::string(text)});
    }
    bool drawEmbeddedFontGlyphs(std::string_view text, int family, bool bold, bool italic, double fontSize,
                                double x, double y, double rotationDeg, double r, double g, double b) override {
        recordAnswer({"drawEmbeddedFontGlyphs",
                      {fontSize, x, y, rotationDeg, r, g, b, static_cast<double>(family), bold ? 1.0 : 0.0,
                       italic ? 1.0 : 0.0},
                      std::string(text)},
                     accepts(text));
        return accepts(text);
    }
    std::optional<int64_t> embeddedFontOf(int, bool, bool, char32_t scalar) const override {
        return embeddedFont ? embeddedFont(scalar) : std::nullopt;
    }
    bool drawImportedFaceGlyphs(std::string_view text, std::string_view contentId, double fontSize, double x,
                                double y, double rotationDeg, double r, double g, double b) override {
        recordAnswer({"drawImportedFaceGlyphs", {fontSize, x, y, rotationDeg, r, g, b},
                      std::string(contentId) + " '" + std::string(text) + "'"},
                     acceptImportedFaces);
        return acceptImportedFaces;
    }
    bool supportsGradients() const override { return gradients; }
    bool fillPathWithGradient(const PDFGradientBuilder::ResolvedGradient& gradient, bool evenOdd) override {
        record({"fillPathWithGradient", {}, describe(gradient), evenOdd});
        return gradients;
    }
    bool strokePathWithGradient(const PDFGradientBuilder::ResolvedGradient& gradient, double lineWidth) override {
        record({"strokePathWithGradient", {lineWidth}, describe(gradient)});
        return gradients;
    }

private:
    bool accepts(std::string_view text) const {
        return acceptEmbeddedGlyphs && (!acceptEmbeddedText || acceptEmbeddedText(text));
    }
    void recordAnswer(SinkCall call, bool accepted) {
        call.declined = !accepted;
        record(std::move(call));
    }

    static std::string describe(const PDFGradientBuilder::ResolvedGradient& g) {
        std::string s = std::holds_alternative<PDFGradientBuilder::ResolvedGradient::Radial>(g.geometry)
                            ? " radial"
                            : " linear";
        return s + " stops" + std::to_string(g.stops.size());
    }
    static std::string flags(bool mono, bool bold, bool italic) {
        std::string s;
        if (mono) s += " mono";
        if (bold) s += " bold";
        if (italic) s += " italic";
        return s;
    }
    static std::string numbers(std::string line, std::span<const double> values) {
        for (double v : values) line += " " + num(v);
        return line;
    }

    static std::string line(const SinkCall& c) {
        const std::string declined = c.declined ? "declined " : "";
        const std::span<const double> args(c.args);
        if (c.op == "fillPath") return numbers(c.flag ? "fillPathEO" : "fillPath", args);
        if (c.op == "drawRGBAImage" || c.op == "drawRGBAImageTransformed" || c.op == "drawJPEGImage")
            return numbers(declined + c.op + " " + num(std::stod(c.text)), args);
        if (c.op == "drawStandardFontText")
            return numbers("standardText '" + c.text + "'" + flags(args[7] != 0, args[8] != 0, args[9] != 0),
                           args.first(7));
        if (c.op == "drawEmbeddedFontGlyphs")
            return numbers(declined + "embeddedGlyphs '" + c.text + "' fam" +
                               std::to_string(static_cast<int>(args[7])) + flags(false, args[8] != 0, args[9] != 0),
                           args.first(7));
        if (c.op == "drawImportedFaceGlyphs") return numbers(declined + "importedFace " + c.text, args);
        if (c.op == "fillPathWithGradient")
            return numbers((c.flag ? "fillPathWithGradientEO" : "fillPathWithGradient") + c.text, args);
        if (c.op == "strokePathWithGradient") return numbers(c.op + c.text, args);
        return numbers(c.op, args);
    }
};

}  // namespace testsupport
