#pragma once
// The SVG document writer. One SvgCtx accumulates one document: path data is
// built with moveTo/lineTo/curveTo and emitted with strokePath or fillPath in
// the paint set last, gradients land in the defs block, and SVGExport::header
// assembles the finished text. Every writer of SVG in the program (layout
// objects here, plot vectors in SVGPlotExport.h, the selection copy in the
// shell) goes through this context, so all documents share one number format
// ("%.2f", C locale), one path syntax and one gradient id sequence.
//
// Coordinates are design pixels, y down, written without unit. Paint stays
// in force until it is set again; every writer sets what it needs before each
// emit.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "VeziDova/layout/ImageFillTiling.h"
#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/Gradient.h"
#include "VeziDova/text/ImportedFaceOutlines.h"
#include "VeziDova/codecs/RgbaDataURL.h"

// Options of one text element. The default has every flag off and both
// optionals absent.
struct SvgTextOpts {
    // A halo drawn as a stroke behind the glyphs.
    struct Gloss {
        std::string color;
        double width = 0;
        std::optional<double> opacity;
        bool operator==(const Gloss&) const = default;
    };
    bool mono = false;
    bool bold = false;
    bool italic = false;
    // From the given point down to the baseline; absent: 0.8 × font size.
    std::optional<double> baselineOffset;
    std::optional<Gloss> gloss;
    bool flipH = false;
    bool flipV = false;
    // Right-to-left text, given in logical order: the point is the text's
    // right end and readers order and join the characters themselves.
    bool rtl = false;
    bool operator==(const SvgTextOpts&) const = default;
};

class SvgCtx {
public:
    // Options of one text element (defined outside the class so that its
    // default can stand in the member declarations below).
    using TextOpts = SvgTextOpts;

    SvgCtx(double width, double height);

    const double W;
    const double H;
    std::string body;  // drawing elements, each ending in a line feed
    std::string defs;  // gradient definitions, each followed by a line feed
    std::string d;     // path data of the path being built
    std::string strokeColor = "#000";
    double lineWidth = 1;
    std::string fillColor = "#000";
    double fillOpacity = 1;
    double strokeOpacity = 1;
    int64_t nextGradSeq = 0;
    int64_t nextClipSeq = 0;
    // Pixels of a PNG or JPEG data URL; when given, a picture whose URL is
    // too long for one reader attribute is written again in strips.
    std::function<std::optional<RgbaImageData>(std::string_view dataUrl)> decodeImageURL;
    // Glyphs of imported faces written as outlines, each read once.
    ImportedFaceOutlines::GlyphMemo glyphs;

    // Opacity held to 0…1; a value that is not a number becomes 1.
    void setFill(std::string_view color, double opacity);
    void setStroke(std::string_view color, double opacity);

    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void curveTo(double x1, double y1, double x2, double y2, double x, double y);
    void closePath();
    // Top-left, top-right, bottom-right, bottom-left, closed.
    void rectPath(double x, double y, double w, double h);

    // Room for a page of that many objects and plots: the body of a full
    // page runs to megabytes, and each time the body outgrows its buffer
    // everything in it is copied into memory touched afresh. Room reserved is
    // not free either: the heap marks the end of the block, and where the
    // heap lies in huge pages that mark alone costs a whole zeroed page, a
    // quarter of the time of a page of a few objects.
    void reserveForPage(size_t objects);

    // Emit the path built so far and start a new one; a blank path emits
    // nothing and is left as it is.
    void strokePath();
    void fillPath();
    // fillPath that leaves the path as it is, for a stroke of the same
    // outline to emit next.
    void fillPathKeepingOutline();
    // A filled path of many commands (an SvgPathWriter's on the string
    // begin gives) written straight into the body instead of through d:
    // megabytes of glyph outlines are then copied once less. end closes the
    // element in the fill paint set by then, as fillPath would emit it; when
    // `fill` is false it emits nothing and leaves what was written in d, as a
    // path built and not emitted is left. While d holds a path begun before,
    // the commands go on in d.
    std::string& beginFilledPath();
    void endFilledPath(bool fill);

    // One text element whose top-left lies at (x, y) (the baseline offset
    // applied along the rotated vertical), turned about its baseline point.
    void text(double x, double y, double fontSize, std::string_view color, std::string_view text,
              double rotationDegrees, const TextOpts& options = {});
    // One raster image stretched to the box, turned about its centre.
    void image(std::string_view dataUrl, double x, double y, double w, double h, double opacity,
               double rotationDegrees, bool flipH, bool flipV);
    // A tiled picture: the URL is one copy, repeated over the box by a
    // pattern and cut to the tiling's outline (or the box), the whole turned
    // and mirrored as a stretched picture is. A raw or overlong URL is
    // repeated into pixels instead.
    void tiledImage(std::string_view dataUrl, const ImageFillTiling::Tiling& tiling, double x, double y, double w,
                    double h, double opacity, double rotationDegrees, bool flipH, bool flipV);
    // The same as `image` for pixels (RGBA, rows top down); a picture whose PNG would
    // pass what XML readers take in one attribute is written in strips.
    // False when the pixels could not be written (nothing was).
    bool imagePixels(std::span<const uint8_t> rgba, int64_t width, int64_t height, double x, double y, double w,
                     double h, double opacity, double rotationDegrees, bool flipH, bool flipV);

    // The paint of a closed shape: a gradient with stops gets a fresh id and
    // a definition in defs; otherwise the colour ("#000" when absent).
    void applyFillPaint(const std::optional<std::string>& color, double opacity,
                        const std::optional<Gradient>& gradient, double minX, double minY, double maxX, double maxY);
    void applyStrokePaint(const std::optional<std::string>& color, double opacity,
                          const std::optional<Gradient>& gradient, double minX, double minY, double maxX,
                          double maxY);

private:
    template <size_t N>
    void appendCommand(char letter, const double (&numbers)[N]);
    void emit(bool filled);
    // emit without clearing d; false when d is blank and nothing was written.
    bool emitKeeping(bool filled);
    // The attributes of a path element after its data, and its end.
    void closePathElement(bool filled);
    // Before `more` bytes are added to the body: it grows by several times at
    // once, so that little of it is ever copied.
    void roomInBody(size_t more);

    // Where the body's path element of beginFilledPath starts; absent while
    // its commands go to d.
    std::optional<size_t> pathInBody_;
    // The text after the data of the last filled and the last stroked path,
    // with the paint it was written for.
    struct PathTail {
        std::string color;
        double width = 0;
        double opacity = 0;
        std::string text;
    };
    PathTail fillTail_, strokeTail_;
};

namespace SVGExport {

// One object as a standalone document, with the layout point its (0, 0)
// stands for and its size.
struct StandaloneSVG {
    std::string text;
    double originX = 0;
    double originY = 0;
    double width = 0;
    double height = 0;
    bool operator==(const StandaloneSVG&) const = default;
};

// The number format of every SVG number: "%.2f" in the C locale, with a
// negative zero written "0.00".
std::string num(double v);

// Appends num(v) to out without a temporary string.
void appendNum(std::string& out, double v);

// An attribute value made safe to stand between double quotes. Colours,
// gradient references and data URLs come through unchanged.
std::string attr(std::string_view value);

// Appends attr(value) to out.
void appendAttr(std::string& out, std::string_view value);

// The complete document text of the context.
std::string header(const SvgCtx& ctx);
// The same from a context that is done with: the document is written into
// the body's own buffer when it has room, and the body is left empty.
std::string header(SvgCtx&& ctx);

// Writes one object shifted so that the layout point (originX, originY)
// becomes the document's (0, 0). An object that cannot be written (no
// bounds, no type, a kind without vector form) adds nothing.
void writeObject(SvgCtx& ctx, const Annotation& annotation, double originX, double originY);

// One object as a document sized to its bounds plus halo and stroke margins;
// nothing when the object has no bounds.
std::optional<StandaloneSVG> exportObject(const Annotation& annotation);

// The dashed outline of a closed kind (rect, ellipse, polygon, bezier) in the
// context's current stroke width; false when the object is not dashed or the
// pattern leaves no piece, so the caller writes the solid outline.
bool dashedOutline(SvgCtx& ctx, const Annotation& annotation);

// The outline the halo rings follow; false when it wrote nothing.
bool haloOutline(SvgCtx& ctx, const Annotation& annotation);
// Six fading rings under a shape with a gloss.
void writeHalo(SvgCtx& ctx, const Annotation& annotation);

}  // namespace SVGExport
