#pragma once
// One PowerPoint slide under construction, and the unit conversions every
// slide writer shares.
//
// A slide is text: each writer appends its shape elements, one after another,
// to the builder's body, which becomes the content of the slide's shape tree.
// The first element written lies at the back. Beside the body the builder
// keeps the shape id counter (id 1 is the shape tree's own group, so shapes
// start at 2) and the slide's image relationships (rId1, rId2 … in the order
// they were made).
//
// Numbers in the XML are plain decimal integers: positions and sizes in EMU
// (9525 per design pixel, after multiplying by pxScale), angles in 60000ths of
// a degree, amounts in thousandths of a percent. Rounding is to the nearest
// integer, halves away from zero. NaN converts as 0, an angle that is not
// finite as 0, and anything else too large for 64 bits saturates, so a damaged
// value can neither stop an export nor wrap around.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/model/Gradient.h"
#include "VeziDova/layout/ImageFillTiling.h"
#include "VeziDova/model/TextRecords.h"

namespace PptxUnits {

inline constexpr int64_t emuPerPx = 9525;   // 914400 per inch at 96 design pixels per inch
inline constexpr int64_t emuPerPt = 12700;  // 914400 per inch at 72 points per inch
inline constexpr int64_t fullCircle = 21600000;

// The typeface for East Asian text, written into every text run and the theme.
inline constexpr std::string_view eastAsianTypeface = "Meiryo";

// round(v) by the rules above: halves away from zero, NaN as 0, saturating.
int64_t rounded(double v);

// Design pixels to EMU: round(px × 9525).
int64_t emu(double px);

// Points to EMU: round(pt × 12700).
int64_t emuFromPoints(double pt);

// Degrees (clockwise) to DrawingML angle units: round(deg × 60000), brought
// into 0 … 21599999.
int64_t angle(double degrees);

// A fraction 0 … 1 in thousandths of a percent (opacities, stop positions,
// fill rectangles): round(max(v, 0) × 100000) below 1, 100000 from 1 on.
int64_t fraction(double v);

}  // namespace PptxUnits

class PptxSlideBuilder {
public:
    // One command of a custom-geometry path, in builder pixels.
    struct PathCmd {
        struct MoveTo {
            double x = 0;
            double y = 0;
            bool operator==(const MoveTo&) const = default;
        };
        struct LineTo {
            double x = 0;
            double y = 0;
            bool operator==(const LineTo&) const = default;
        };
        struct CubicTo {
            double x1 = 0;
            double y1 = 0;
            double x2 = 0;
            double y2 = 0;
            double x3 = 0;  // end point
            double y3 = 0;
            bool operator==(const CubicTo&) const = default;
        };

        std::variant<MoveTo, LineTo, CubicTo> command;

        static PathCmd moveTo(double x, double y) { return {MoveTo{x, y}}; }
        static PathCmd lineTo(double x, double y) { return {LineTo{x, y}}; }
        static PathCmd cubicTo(double x1, double y1, double x2, double y2, double x3, double y3) {
            return {CubicTo{x1, y1, x2, y2, x3, y3}};
        }
        bool operator==(const PathCmd&) const = default;
    };

    // One run of text in a text box; `text` is unescaped.
    struct TextRun {
        std::string text;
        std::optional<std::string> color;
        bool bold = false;
        bool italic = false;
        std::optional<std::string> underline;
        double sizePt = 0;
        std::optional<std::string> script;  // "sup", "sub" or none
        // The run's own Latin typeface (text imported with a face of its own);
        // none: the box's family.
        std::optional<std::string> typeface;
        bool operator==(const TextRun&) const = default;
    };

    struct ImageRelTarget {
        std::string rId;
        std::string target;  // "../media/" and the media name
        bool operator==(const ImageRelTarget&) const = default;
    };

    PptxSlideBuilder(double widthPx, double heightPx, double pxScale);
    static std::shared_ptr<PptxSlideBuilder> create(double widthPx, double heightPx, double pxScale);

    const double widthPx;
    const double heightPx;
    // Every builder coordinate, font size and point line spacing is multiplied
    // by this before conversion.
    const double pxScale;
    std::string bodyXml;
    std::vector<ImageRelTarget> imageRelTargets;
    int64_t nextShapeId = 2;
    // The language of runs whose characters belong to no particular script
    // (digits, punctuation): the program's own.
    std::string neutralLanguage = "ja-JP";
    int64_t nextRelNum = 1;

    // Builder pixels to EMU by the transform rule: round(v × pxScale × 9525).
    int64_t scaledEmu(double v) const;
    // The same for a width or height, never below 1.
    int64_t scaledExtent(double v) const;

    void append(std::string_view xml);

    // Hands out the body and leaves it empty, so that what is written next can
    // become the children of a group.
    std::string takeBody();

    // Wraps everything written since takeBody() into a group with the given
    // bounds, puts the outer text back in front and appends the group after
    // it. The group takes its id now, after its children.
    void closeGroup(std::string outer, double x0, double y0, double x1, double y1);

    // A new relationship id for "../media/" followed by the name; the same
    // name asked for twice gets two relationships.
    std::string addImageRelationship(std::string_view mediaName);

    // A picture stretched over the box, turned by `rotation` degrees about its
    // centre. An opacity below 1 fades the picture.
    void addPicture(double x, double y, double w, double h, double rotation, std::string_view mediaName, bool flipH,
                    bool flipV, std::optional<double> opacity);

    // A shape filled with the picture repeated as the tiling says (its copies
    // pixelW × pixelH pixels large at 96 an inch), cut to the tiling's
    // outline or the box, turned by `rotation` degrees about its centre.
    void addTiledPicture(double x, double y, double w, double h, double rotation, std::string_view mediaName,
                         int64_t pixelW, int64_t pixelH, const ImageFillTiling::Tiling& tiling, bool flipH,
                         bool flipV, std::optional<double> opacity);

    // A raster picture whose SVG twin newer readers draw instead.
    void addPictureWithSvg(double x, double y, double w, double h, double rotation, std::string_view rasterName,
                           std::string_view svgName);

    // How a text box breaks its lines: not at all (labels whose width is an
    // estimate), or at the box's width (text the program wraps itself).
    enum class TextWrap { none, square };

    // A text box without insets or autofit, turned by `rotation`
    // degrees. `align` is "center", "right" or left for anything else.
    // Paragraph i gets spacings[i] as its line spacing when there is one. Every
    // run carries its full character properties: size scaled with the slide,
    // the default colour when it has none of its own, and the gloss as halo.
    // Paragraph i reads right to left when directions[i] is "rtl", left to
    // right when it is "ltr", else as its first strong character does; a
    // right-to-left paragraph is marked so, and starts at the right edge
    // unless it is centred.
    void addTextBox(double x, double y, double w, double h, double rotation, std::string_view align, bool monospace,
                    const std::optional<std::string>& defaultColor, const std::vector<std::vector<TextRun>>& paragraphs,
                    const std::vector<ParaSpacing>& spacings, const Gloss& gloss,
                    TextWrap wrap = TextWrap::none, const std::vector<std::string>& directions = {});

    // A preset-geometry shape (`preset` is the DrawingML preset name). The fill
    // gradient, when given, replaces the fill colour; the outline gradient
    // replaces the outline colour. Outline widths are points; `dash`, as for
    // lines and freeforms, a DrawingML preset dash.
    void addShape(std::string_view preset, double x, double y, double w, double h, double rotation,
                  const std::string& fillColor, std::optional<double> fillOpacity,
                  const std::optional<std::string>& outlineColor, std::optional<double> outlineWidth,
                  double outlineOpacity, const std::optional<Gradient>& fillGradient = std::nullopt,
                  const std::optional<Gradient>& outlineGradient = std::nullopt,
                  const std::optional<Gloss>& halo = std::nullopt, const std::optional<std::string>& dash = std::nullopt);

    // A custom-geometry shape; the path is relative to the box's top-left
    // corner. An absent, "none" or "transparent" fill colour leaves it unfilled.
    void addFreeform(double x, double y, double w, double h, double rotation, bool closed,
                     const std::vector<PathCmd>& path, const std::optional<std::string>& fillColor,
                     std::optional<double> fillOpacity, const std::optional<std::string>& outlineColor,
                     std::optional<double> outlineWidth, double outlineOpacity,
                     const std::optional<Gradient>& fillGradient = std::nullopt,
                     const std::optional<Gradient>& outlineGradient = std::nullopt,
                     const std::optional<Gloss>& halo = std::nullopt,
                     const std::optional<std::string>& dash = std::nullopt);

    // A straight connector from (x1, y1) to (x2, y2). `arrowType` is a
    // DrawingML line end type and `arrowSize` its width and length ("sm",
    // "med", "lg"); `dash` a DrawingML preset dash.
    void addLine(double x1, double y1, double x2, double y2, const std::optional<std::string>& outlineColor,
                 std::optional<double> outlineWidth, double outlineOpacity, bool headEnd, bool tailEnd,
                 std::string_view arrowType, std::string_view arrowSize, const std::optional<std::string>& dash,
                 const std::optional<Gradient>& outlineGradient = std::nullopt,
                 const std::optional<Gloss>& halo = std::nullopt);

    // The complete slide part and its relationship part.
    // The offset and extent elements of a shape's transform, in scaled EMU.
    void appendOffsetExtent(std::string& out, double x, double y, double w, double h) const;

    std::string slideXml() const;
    std::string relationshipsXml() const;

    // ----- Fragments: text to embed in other elements -----

    // The colour as it goes into a `val` attribute: "#" dropped, three digits
    // doubled, upper case; "000000" when absent or empty. Text that is not a
    // colour is kept, but as attribute text that cannot end the attribute.
    static std::string hexColor(const std::optional<std::string>& color);

    // `a:noFill` for an absent, "none" or "transparent" colour, else a solid
    // fill with an alpha when the opacity is below 1.
    static std::string solidFillXml(const std::optional<std::string>& color, std::optional<double> opacity);

    static std::string gradientFillXml(const Gradient& gradient);
    static std::string gradientStopXml(const LayoutRender::ExportStop& stop);

    // The halo of text; empty without a colour or a positive size.
    static std::string glowXml(const Gloss& gloss);

    // `a:lnSpc`, or empty when the spacing gives no positive value.
    std::string lineSpacingXml(const std::optional<ParaSpacing>& spacing) const;

    // The outline of a shape or line: `a:ln` with the width in points scaled
    // with the slide and a gradient or solid fill, or the empty outline
    // `<a:ln w="0"><a:noFill/></a:ln>` when there is nothing to draw.
    // `lineEnds` goes inside the outline after its fill.
    std::string outlineXml(const std::optional<std::string>& color, std::optional<double> width, double opacity,
                           const std::optional<Gradient>& gradient, std::string_view lineEnds = {}) const;

    // Text for element content: the markup characters as references, and
    // characters XML cannot carry as U+FFFD.
    static std::string escapedText(std::string_view text);

    // Attribute text that cannot end its attribute.
    static std::string attributeText(std::string_view text);
};

// Fixed texts of PresentationML parts that the slide and the package share.
namespace PptxXmlText {

inline constexpr std::string_view declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
inline constexpr std::string_view drawingMLNamespace = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr std::string_view relationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view presentationMLNamespace =
    "http://schemas.openxmlformats.org/presentationml/2006/main";
inline constexpr std::string_view packageRelationshipsNamespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view svgNamespace = "http://schemas.microsoft.com/office/drawing/2016/SVG/main";
inline constexpr std::string_view slideLayoutRelationshipType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout";
inline constexpr std::string_view imageRelationshipType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// The opening of every shape tree: its own group, id 1, at the origin.
inline constexpr std::string_view emptyGroupBlock =
    "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm>"
    "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/><a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"0\" cy=\"0\"/>"
    "</a:xfrm></p:grpSpPr>";

}  // namespace PptxXmlText
