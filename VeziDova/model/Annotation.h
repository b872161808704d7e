#pragma once
// One drawing object on a layout page: text box, line or arrow, rectangle,
// ellipse, polygon, Bézier path (parametric shapes included), placed image or
// placed PDF object. Every coded field is optional and the record fills in no
// defaults; `extra` keeps every key of the object that is not coded, so that
// such keys survive a load and a save.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "VeziDova/model/Gradient.h"
#include "VeziDova/model/HeapOptional.h"
#include "VeziDova/model/JSONCoding.h"
#include "VeziDova/model/JSONValue.h"
#include "VeziDova/model/SharedList.h"
#include "VeziDova/model/TextRecords.h"

struct Annotation {
    // The fields a page's render records read come first, up to
    // `fillGradient`, so that converting many objects touches as few cache
    // lines of each as it can. Member order means nothing else: files keep
    // the key order of `codingKeys`. What a plain path never has is held
    // apart (HeapOptional) and the flags sit together, so that the many
    // objects of an imported drawing cost little each.
    std::optional<std::string> id;
    std::optional<std::string> type;  // "text", "rect", "ellipse", "line", "arrow", "polygon", "bezier", "image", "pdf"
    std::optional<double> opacity;
    std::optional<std::string> color;
    std::optional<double> strokeOpacity;
    std::optional<double> fillOpacity;
    std::optional<std::string> fillColor;
    std::optional<double> size;
    std::optional<double> rotation;
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> w;
    std::optional<double> h;
    std::optional<double> x2;
    std::optional<double> y2;
    std::optional<bool> closed;
    std::optional<bool> flipH;
    std::optional<bool> flipV;
    std::optional<std::vector<std::vector<double>>> points;
    std::optional<std::vector<BezierCmd2>> commands;
    std::optional<std::string> lineDash;
    HeapOptional<std::string> arrowHead;
    HeapOptional<std::string> arrowStyle;
    HeapOptional<std::string> arrowSize;
    HeapOptional<std::string> text;
    HeapOptional<std::string> html;
    HeapOptional<Gloss> gloss;
    HeapOptional<Gradient> fillGradient;
    std::optional<double> z;
    std::optional<std::string> groupId;
    std::optional<std::vector<std::string>> groupStack;
    HeapOptional<Gradient> strokeGradient;
    HeapOptional<std::string> shapeKind;
    HeapOptional<std::vector<BezierNode>> nodes;
    HeapOptional<std::string> textAlign;
    HeapOptional<std::string> underline;
    HeapOptional<std::string> script;
    HeapOptional<std::string> fontName;
    HeapOptional<std::string> embeddedFontId;
    HeapOptional<double> lineSpacing;
    HeapOptional<std::string> lineSpacingMode;
    HeapOptional<double> lineSpacingPt;
    HeapOptional<std::vector<ParaSpacing>> paraLineSpacing;
    HeapOptional<std::vector<ParaSpacing>> paraSpaceBefore;
    HeapOptional<std::vector<ParaSpacing>> paraSpaceAfter;
    // The reading direction of each paragraph, in paragraph order: "rtl" or
    // "ltr" where the text's source set it; any other entry, and a paragraph
    // beyond the list, takes the direction of its first strong character.
    HeapOptional<std::vector<std::string>> paraDirection;
    std::optional<double> baselineX;
    std::optional<double> baselineY;
    HeapOptional<double> _pdfW;
    HeapOptional<double> textSize;
    HeapOptional<std::string> textColor;
    HeapOptional<std::string> vAlign;
    // Image data is shared between copies: moving an image or undoing a move
    // copies no image bytes.
    std::optional<SharedText> dataUrl;
    std::optional<SharedText> originalDataUrl;
    HeapOptional<double> imgPxW;
    HeapOptional<double> imgPxH;
    HeapOptional<double> originalPxW;
    HeapOptional<double> originalPxH;
    HeapOptional<double> lockedDpiX;
    HeapOptional<double> lockedDpiY;
    HeapOptional<RoundRectMeta> _roundRect;
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> mono;
    std::optional<bool> autoWidth;
    std::optional<bool> noWrap;
    std::optional<bool> fitWidth;
    std::optional<bool> fitWidthExact;
    std::optional<bool> dpiLocked;
    JSONObject extra;

    // The geometry as plain numbers for editing code: absent reads as 0, and a
    // write makes the field present.
    double xValue() const { return x.value_or(0.0); }
    double yValue() const { return y.value_or(0.0); }
    double wValue() const { return w.value_or(0.0); }
    double hValue() const { return h.value_or(0.0); }
    double rotationValue() const { return rotation.value_or(0.0); }
    void setXValue(double v) { x = v; }
    void setYValue(double v) { y = v; }
    void setWValue(double v) { w = v; }
    void setHValue(double v) { h = v; }
    void setRotationValue(double v) { rotation = v; }

    // The coded JSON keys in table order.
    static const std::vector<std::string_view>& codingKeys();
    static bool isCodingKey(std::string_view key);

    // Reads one object; may move strings (image data) out of the tree.
    // Throws coding::DecodingError naming the key path.
    static Annotation decode(JSONValue& value, coding::Path& path);
    JSONValue encode() const;
    bool equals(const Annotation& other) const;
};

template <>
struct coding::Fields<Annotation> {
    static constexpr auto list = std::make_tuple(
        coding::field("id", &Annotation::id),
        coding::field("type", &Annotation::type),
        coding::field("z", &Annotation::z),
        coding::field("groupId", &Annotation::groupId),
        coding::field("groupStack", &Annotation::groupStack),
        coding::field("rotation", &Annotation::rotation),
        coding::field("opacity", &Annotation::opacity),
        coding::field("color", &Annotation::color),
        coding::field("size", &Annotation::size),
        coding::field("gloss", &Annotation::gloss),
        coding::field("fillColor", &Annotation::fillColor),
        coding::field("fillOpacity", &Annotation::fillOpacity),
        coding::field("strokeOpacity", &Annotation::strokeOpacity),
        coding::field("fillGradient", &Annotation::fillGradient),
        coding::field("strokeGradient", &Annotation::strokeGradient),
        coding::field("x", &Annotation::x),
        coding::field("y", &Annotation::y),
        coding::field("w", &Annotation::w),
        coding::field("h", &Annotation::h),
        coding::field("x2", &Annotation::x2),
        coding::field("y2", &Annotation::y2),
        coding::field("arrowHead", &Annotation::arrowHead),
        coding::field("arrowStyle", &Annotation::arrowStyle),
        coding::field("arrowSize", &Annotation::arrowSize),
        coding::field("lineDash", &Annotation::lineDash),
        coding::field("points", &Annotation::points),
        coding::field("closed", &Annotation::closed),
        coding::field("shapeKind", &Annotation::shapeKind),
        coding::field("commands", &Annotation::commands),
        coding::field("nodes", &Annotation::nodes),
        coding::field("text", &Annotation::text),
        coding::field("html", &Annotation::html),
        coding::field("textAlign", &Annotation::textAlign),
        coding::field("bold", &Annotation::bold),
        coding::field("italic", &Annotation::italic),
        coding::field("underline", &Annotation::underline),
        coding::field("script", &Annotation::script),
        coding::field("mono", &Annotation::mono),
        coding::field("fontName", &Annotation::fontName),
        coding::field("embeddedFontId", &Annotation::embeddedFontId),
        coding::field("autoWidth", &Annotation::autoWidth),
        coding::field("noWrap", &Annotation::noWrap),
        coding::field("lineSpacing", &Annotation::lineSpacing),
        coding::field("lineSpacingMode", &Annotation::lineSpacingMode),
        coding::field("lineSpacingPt", &Annotation::lineSpacingPt),
        coding::field("paraLineSpacing", &Annotation::paraLineSpacing),
        coding::field("paraSpaceBefore", &Annotation::paraSpaceBefore),
        coding::field("paraSpaceAfter", &Annotation::paraSpaceAfter),
        coding::field("paraDirection", &Annotation::paraDirection),
        coding::field("fitWidth", &Annotation::fitWidth),
        coding::field("fitWidthExact", &Annotation::fitWidthExact),
        coding::field("baselineX", &Annotation::baselineX),
        coding::field("baselineY", &Annotation::baselineY),
        coding::field("_pdfW", &Annotation::_pdfW),
        coding::field("textSize", &Annotation::textSize),
        coding::field("textColor", &Annotation::textColor),
        coding::field("vAlign", &Annotation::vAlign),
        coding::field("dataUrl", &Annotation::dataUrl),
        coding::field("originalDataUrl", &Annotation::originalDataUrl),
        coding::field("imgPxW", &Annotation::imgPxW),
        coding::field("imgPxH", &Annotation::imgPxH),
        coding::field("originalPxW", &Annotation::originalPxW),
        coding::field("originalPxH", &Annotation::originalPxH),
        coding::field("dpiLocked", &Annotation::dpiLocked),
        coding::field("lockedDpiX", &Annotation::lockedDpiX),
        coding::field("lockedDpiY", &Annotation::lockedDpiY),
        coding::field("flipH", &Annotation::flipH),
        coding::field("flipV", &Annotation::flipV),
        coding::field("_roundRect", &Annotation::_roundRect));
};

// Instantiated once, in Annotation.cpp.
template <>
struct coding::Codec<Annotation> {
    static void decode(JSONValue& v, Annotation& out, Path& path);
    static JSONValue encode(const Annotation& a);
    static void stream(JSONStream& out, const Annotation& a);
    static bool equal(const Annotation& a, const Annotation& b);
};

inline bool operator==(const Annotation& a, const Annotation& b) { return a.equals(b); }
