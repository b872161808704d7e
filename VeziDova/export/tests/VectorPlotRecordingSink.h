/*
 * Each drawing call becomes one SinkCall appended to a single vector, so a test can inspect the
 * sequence as data after rendering. The drawing overrides feed the vector through record, while
 * ops and only read it and hand back copies. The capability queries answer false and leave no
 * entry. The transformed image, JPEG, glyph and gradient calls are recorded and then return false,
 * so an attempt stays visible next to whatever the caller draws instead. Nothing here empties the
 * vector, so a sink reused for another rendering still holds the earlier calls.
 */
#pragma once
// A drawing sink for renderer tests that keeps every call in order: the
// operation's name, its numbers and, for text and images, its text or byte
// count. Embedded glyphs are declined, as the printer sink does.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VeziDova/export/VectorDrawSink.h"

namespace testsupport {

struct SinkCall {
    std::string op;
    // An index has a meaning only together with op: args[4] is the line width in strokePath but
    // the red component in drawStandardFontText.
    std::vector<double> args;
    std::string text;  // drawStandardFontText: the text; drawRGBAImage: the byte count
    bool flag = false;  // fillPath: even-odd

    SinkCall() = default;
    // The two defaults let geometry calls be written as a name and a list of numbers. Inside the
    // parentheses a name means the parameter, so each value is moved from the argument into the
    // member.
    SinkCall(std::string op, std::vector<double> args, std::string text = {}, bool flag = false)
        : op(std::move(op)), args(std::move(args)), text(std::move(text)), flag(flag) {}
};

class PlotRecordingSink final : public VectorDrawSink {
public:
    std::vector<SinkCall> calls;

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

    void record(SinkCall call) { calls.push_back(std::move(call)); }

    void setPageScale(double sx, double sy) override { record({"setPageScale", {sx, sy}}); }
    void moveTo(double x, double y) override { record({"moveTo", {x, y}}); }
    void lineTo(double x, double y) override { record({"lineTo", {x, y}}); }
    void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) override {
        record({"curveTo", {x1, y1, x2, y2, x3, y3}});
    }
    void closePath() override { record({"closePath", {}}); }
    void fillPath(double r, double g, double b, double alpha, bool evenOdd) override {
        // The empty braces hold the place of text, so that evenOdd lands in flag.
        record({"fillPath", {r, g, b, alpha}, {}, evenOdd});
    }
    void strokePath(double r, double g, double b, double alpha, double lineWidth) override {
        record({"strokePath", {r, g, b, alpha, lineWidth}});
    }
    void drawRGBAImage(std::span<const uint8_t> rgba, int64_t width, int64_t height, double x, double y, double w,
                       double h) override {
        // The byte count stands for the pixels, so two images of equal size and placement give
        // equal records whatever their content.
        record({"drawRGBAImage",
                         {static_cast<double>(width), static_cast<double>(height), x, y, w, h},
                         std::to_string(rgba.size())});
    }
    bool supportsImageObjects() const override { return false; }
    bool drawRGBAImageTransformed(std::span<const uint8_t>, int64_t, int64_t, double, double, double, double,
                                  double, double) override {
        record({"drawRGBAImageTransformed", {}});
        return false;
    }
    bool drawJPEGImage(std::span<const uint8_t>, int64_t, int64_t, int, double, double, double, double, double,
                       double) override {
        record({"drawJPEGImage", {}});
        return false;
    }
    void drawStandardFontText(std::string_view text, bool monospace, bool bold, bool italic, double fontSize,
                              double x, double y, double rotationDeg, double r, double g, double b) override {
        // The style flags are moved behind the colour as 1.0 or 0.0, which puts monospace, bold
        // and italic at args[7], args[8] and args[9].
        record({"drawStandardFontText",
                         {fontSize, x, y, rotationDeg, r, g, b, monospace ? 1.0 : 0.0, bold ? 1.0 : 0.0,
                          italic ? 1.0 : 0.0},
                         std::string(text)});
    }
    bool drawEmbeddedFontGlyphs(std::string_view text, int, bool, bool, double, double, double, double, double,
                                double, double) override {
        record({"drawEmbeddedFontGlyphs", {}, std::string(text)});
        return false;
    }
    bool supportsGradients() const override { return false; }
    bool fillPathWithGradient(const PDFGradientBuilder::ResolvedGradient&, bool) override {
        record({"fillPathWithGradient", {}});
        return false;
    }
    bool strokePathWithGradient(const PDFGradientBuilder::ResolvedGradient&, double) override {
        record({"strokePathWithGradient", {}});
        return false;
    }
};

}  // namespace testsupport
