/*
 * Builds the XML of one slide by appending finished shapes to bodyXml, so later shapes lie above
 * earlier ones. Shapes draw their ids from one counter, and pictures also register a relationship
 * whose id their XML embeds; slideXml and relationshipsXml therefore have to be written as a pair
 * from the same builder. Lengths pass through pxScale and saturating rounding into EMU, while
 * colours and text are repaired and escaped before they enter the markup. Groups are made by
 * taking the body out, adding the children and calling closeGroup with the part taken out.
 */
#include "VeziDova/export/PptxSlideBuilder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/AppLocalization.h"
#include "VeziDova/layout/GradientRecents.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "VeziDova/text/TextScalars.h"
#include "base/Checked.h"
#include "base/Unicode.h"
#include "base/Utf.h"

namespace {

// NaN reads as 0 and out-of-range values saturate, so a damaged coordinate
// yields a slide that still opens instead of undefined arithmetic.
int64_t roundSaturating(double v) {
    if (std::isnan(v)) return 0;
    // roundToInt64 gives no value when the result does not fit, infinities included; the sign then
    // picks the end of the range.
    if (const auto r = base::roundToInt64(v)) return *r;
    return v > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

void appendInt(std::string& out, int64_t v) { out += std::to_string(v); }

std::string upperCased(std::string_view s) {
    // Plain ASCII, the usual case for a hex colour, needs just the byte loop; changing bytes one
    // by one would not work for letters of several bytes, so other text goes to base::toUpper.
    if (!TextScalars::isAscii(s)) return base::toUpper(s);
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Colours come from workspace files, so whatever text they hold has to be
// made safe for a quoted attribute: markup characters as references, and
// characters XML cannot carry at all as U+FFFD. The text is valid UTF-8 here.
std::string attributeSafe(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const size_t start = i;
        // decodeUtf8 advances i, so start to i spans the bytes of this character and they can be
        // copied over unchanged.
        const char32_t c = base::decodeUtf8(s, i);
        switch (c) {
            case '&': out += "&amp;"; continue;
            case '<': out += "&lt;"; continue;
            case '>': out += "&gt;"; continue;
            case '"': out += "&quot;"; continue;
            // Written as references so that attribute normalisation does not
            // turn them into blanks.
            case '\t': out += "&#9;"; continue;
            case '\n': out += "&#10;"; continue;
            case '\r': out += "&#13;"; continue;
            default: break;
        }
        // Tab, line feed and carriage return were handled above, so the first test meets only the
        // control characters that XML 1.0 forbids.
        if (c < 0x20 || c == 0xFFFE || c == 0xFFFF) {
            base::appendUtf8(out, 0xFFFD);
        } else {
            out.append(s.substr(start, i - start));
        }
    }
    return out;
}

// Opacity is written in thousandths of a percent: 0.5 becomes 50000.
std::string alphaElement(double opacity) {
    std::string out = "<a:alpha val=\"";
    appendInt(out, PptxUnits::fraction(opacity));
    out += "\"/>";
    return out;
}

// The id must be unique on the slide; it also numbers the name PowerPoint lists for the object.
void appendPictureHead(std::string& out, int64_t id) {
    out += "<p:pic><p:nvPicPr><p:cNvPr id=\"";
    appendInt(out, id);
    out += "\" name=\"Picture ";
    appendInt(out, id);
    out += "\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>\n";
}

// The picture's blip, faded by opacity below 1, left open for what fills
// with it.
void appendBlip(std::string& out, std::string_view rId, std::optional<double> opacity) {
    out += "<a:blip r:embed=\"";
    out += rId;
    // Full or absent opacity needs no child element. An opacity of 0.25 writes an amount of 25000.
    if (opacity && *opacity < 1) {
        out += "\"><a:alphaModFix amt=\"";
        appendInt(out, PptxUnits::fraction(*opacity));
        out += "\"/></a:blip>";
    } else {
        out += "\"/>";
    }
}

// The opening of a frame's transform: its mirrorings and its turn.
void appendTransformHead(std::string& out, double rotation, bool flipH, bool flipV) {
    out += "<a:xfrm";
    if (flipH) out += " flipH=\"1\"";
    if (flipV) out += " flipV=\"1\"";
    // Leaves the element open: the caller adds offset and extent and then the closing tag.
    out += " rot=\"";
    appendInt(out, PptxUnits::angle(rotation));
    out += "\">";
}

// Begins by closing the transform, so it has to come directly after the offset and extent.
constexpr std::string_view kPictureTail =
    "</a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>";

}  // namespace

namespace PptxUnits {

int64_t rounded(double v) { return roundSaturating(v); }

int64_t emu(double px) { return roundSaturating(px * static_cast<double>(emuPerPx)); }

int64_t emuFromPoints(double pt) { return roundSaturating(pt * static_cast<double>(emuPerPt)); }

// DrawingML counts angles in 60000ths of a degree, and the result is brought into one positive
// turn: -90 becomes 16200000 and 450 becomes 5400000.
int64_t angle(double degrees) {
    const double units = degrees * 60000.0;
    // Tests the product and not the input, so a finite angle so large that the multiplication
    // overflows also reads as 0.
    if (!std::isfinite(units)) return 0;
    // The rounded value is a whole number and fmod of whole numbers is exact,
    // so turns of any size reduce without leaving 64 bits.
    double reduced = std::fmod(std::round(units), static_cast<double>(fullCircle));
    if (reduced < 0) reduced += static_cast<double>(fullCircle);
    return static_cast<int64_t>(reduced);
}

int64_t fraction(double v) {
    // Written as a negated comparison so that NaN counts as a full 100000, as does anything from 1
    // up. Below that, negative values become 0.
    if (!(v < 1)) return 100000;
    return roundSaturating(std::max(v, 0.0) * 100000.0);
}

}  // namespace PptxUnits

PptxSlideBuilder::PptxSlideBuilder(double widthPx, double heightPx, double pxScale)
    : widthPx(widthPx), heightPx(heightPx), pxScale(pxScale) {}

// Sets the neutral language to "en-US" unless the application runs in Japanese. A builder made
// directly with the constructor keeps the member's initial value.
std::shared_ptr<PptxSlideBuilder> PptxSlideBuilder::create(double widthPx, double heightPx, double pxScale) {
    auto builder = std::make_shared<PptxSlideBuilder>(widthPx, heightPx, pxScale);
    if (!AppLocalization::shared()->isJapanese()) builder->neutralLanguage = "en-US";
    return builder;
}

// Slide lengths given in design pixels go through here, so pxScale is applied in one place and
// exactly once.
int64_t PptxSlideBuilder::scaledEmu(double v) const { return PptxUnits::emu(v * pxScale); }

// Zero, negative or NaN sizes become 1 EMU, so a shape is never written with an empty or negative
// extent.
int64_t PptxSlideBuilder::scaledExtent(double v) const { return std::max<int64_t>(scaledEmu(v), 1); }

void PptxSlideBuilder::append(std::string_view xml) { bodyXml += xml; }

// The first half of making a group: the caller keeps the returned text and hands it back to
// closeGroup. Until then, whatever is added goes into the emptied body.
std::string PptxSlideBuilder::takeBody() { return std::exchange(bodyXml, std::string()); }

// Expects bodyXml to hold just the children and outer what takeBody returned before them. The
// corners are in design pixels, like the coordinates of the children.
void PptxSlideBuilder::closeGroup(std::string outer, double x0, double y0, double x1, double y1) {
    // Puts the outer body back and takes the children out in one step, so the finished group is
    // appended after all that was drawn before it.
    std::string children = std::exchange(bodyXml, std::move(outer));
    const int64_t id = nextShapeId++;
    const int64_t offX = scaledEmu(x0);
    const int64_t offY = scaledEmu(y0);
    const int64_t cx = scaledExtent(x1 - x0);
    const int64_t cy = scaledExtent(y1 - y0);
    // Both strings include the end of their tag, since each is used twice: once for the group's
    // frame and once for its child space.
    std::string off = "x=\"" + std::to_string(offX) + "\" y=\"" + std::to_string(offY) + "\"/>";
    std::string ext = "cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"/>";

    std::string xml;
    xml.reserve(children.size() + 320);
    xml += "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"";
    appendInt(xml, id);
    xml += "\" name=\"Group ";
    appendInt(xml, id);
    xml += "\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm><a:off ";
    xml += off;
    xml += "<a:ext ";
    xml += ext;
    // Child space equals the group's own, so the children keep the slide
    // coordinates they were written with.
    xml += "<a:chOff ";
    xml += off;
    xml += "<a:chExt ";
    xml += ext;
    xml += "</a:xfrm></p:grpSpPr>";
    xml += children;
    xml += "</p:grpSp>";
    bodyXml += xml;
}

// Each call makes a new relationship, even for a medium used before: two pictures of one file get
// two ids with the same target. The target is relative to the folder of the slide part.
std::string PptxSlideBuilder::addImageRelationship(std::string_view mediaName) {
    std::string rId = "rId" + std::to_string(nextRelNum++);
    imageRelTargets.push_back({rId, "../media/" + std::string(mediaName)});
    return rId;
}

// The position is the unturned frame; rotation is in degrees and PowerPoint applies it about the
// frame's centre. The medium is only named here, so its bytes must be added to the package
// separately.
void PptxSlideBuilder::addPicture(double x, double y, double w, double h, double rotation, std::string_view mediaName,
                                  bool flipH, bool flipV, std::optional<double> opacity) {
    const int64_t id = nextShapeId++;
    const std::string rId = addImageRelationship(mediaName);

    std::string xml;
    appendPictureHead(xml, id);
    xml += "<p:blipFill>";
    appendBlip(xml, rId, opacity);
    xml += "<a:stretch><a:fillRect/></a:stretch></p:blipFill>\n<p:spPr>";
    appendTransformHead(xml, rotation, flipH, flipV);
    appendOffsetExtent(xml, x, y, w, h);
    xml += kPictureTail;
    bodyXml += xml;
}

// A repeated picture is written as an ordinary shape with a tiled picture fill, which can also
// take a custom outline. The tiling's position and copy size are in design pixels relative to the
// box.
void PptxSlideBuilder::addTiledPicture(double x, double y, double w, double h, double rotation,
                                       std::string_view mediaName, int64_t pixelW, int64_t pixelH,
                                       const ImageFillTiling::Tiling& tiling, bool flipH, bool flipV,
                                       std::optional<double> opacity) {
    const int64_t id = nextShapeId++;
    const std::string rId = addImageRelationship(mediaName);

    std::string xml = "<p:sp><p:nvSpPr><p:cNvPr id=\"";
    appendInt(xml, id);
    xml += "\" name=\"Picture ";
    appendInt(xml, id);
    xml += "\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>\n<p:spPr>";
    appendTransformHead(xml, rotation, flipH, flipV);
    appendOffsetExtent(xml, x, y, w, h);
    xml += "</a:xfrm>";
    if (tiling.outline.empty()) {
        xml += "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>";
    } else {
        // The outline's fractions of the box on a path grid of 100000.
        xml += "<a:custGeom><a:avLst/><a:gdLst/><a:ahLst/><a:cxnLst/><a:rect l=\"0\" t=\"0\" r=\"r\" b=\"b\"/>"
               "<a:pathLst><a:path w=\"100000\" h=\"100000\">";
        // Each ring becomes a closed subpath of the same path, so a shape may consist of several
        // pieces. A point at (0.5, 0.25) is written as 50000, 25000.
        for (const ImageFillTiling::Ring& ring : tiling.outline) {
            for (size_t i = 0; i < ring.size(); ++i) {
                xml += i == 0 ? "<a:moveTo><a:pt x=\"" : "<a:lnTo><a:pt x=\"";
                appendInt(xml, PptxUnits::rounded(ring[i].x * 100000));
                xml += "\" y=\"";
                appendInt(xml, PptxUnits::rounded(ring[i].y * 100000));
                xml += i == 0 ? "\"/></a:moveTo>" : "\"/></a:lnTo>";
            }
            xml += "<a:close/>";
        }
        xml += "</a:path></a:pathLst></a:custGeom>";
    }
    xml += "<a:blipFill rotWithShape=\"1\">";
    appendBlip(xml, rId, opacity);
    // The copies' scale is to the picture at 96 pixels an inch. Their offset
    // is given from the alignment that needs the least of it, whole periods
    // taken off: readers that take offsets only within one copy (or not at
    // all) then still place the copies right, a centred tiling among them.
    auto scale = [&](double shown, int64_t pixels) {
        // The percentage is in thousandths: a picture 200 pixels wide shown 50 wide at a pxScale
        // of 1 gives 25000, a quarter. A pixel count of zero or less is taken as 1 to avoid
        // dividing by zero.
        return PptxUnits::rounded(static_cast<double>(scaledEmu(shown)) /
                                  (static_cast<double>(std::max<int64_t>(pixels, 1)) * PptxUnits::emuPerPx) * 100000);
    };
    // With mirroring, every second copy is flipped, so the pattern repeats only after two: copies
    // 40 wide have a period of 80.
    const double periodX = tiling.w * (tiling.flipX ? 2 : 1), periodY = tiling.h * (tiling.flipY ? 2 : 1);
    // One anchor position of the tile element, with the name written to the file.
    struct Alignment {
        const char* name;
        double x, y;  // where it puts the first copy, as fractions of the room left beside it
    };
    static constexpr Alignment kAlignments[] = {{"tl", 0, 0}, {"t", 0.5, 0},   {"tr", 1, 0},
                                                {"l", 0, 0.5}, {"ctr", 0.5, 0.5}, {"r", 1, 0.5},
                                                {"bl", 0, 1}, {"b", 0.5, 1},   {"br", 1, 1}};
    // Starts from the top left with the offset as given. The first pass of the loop tries the same
    // alignment again with whole periods removed.
    const Alignment* best = &kAlignments[0];
    double bestX = tiling.x, bestY = tiling.y;
    for (const Alignment& a : kAlignments) {
        // In a box 100 wide with copies 30 wide starting at 35, the top left alignment leaves 5
        // after one period is removed. The centred "t" puts a copy at 35 by itself and leaves 0,
        // so it wins when the vertical offsets are equal.
        const double rx = std::remainder(tiling.x - a.x * (w - tiling.w), periodX);
        const double ry = std::remainder(tiling.y - a.y * (h - tiling.h), periodY);
        // A period of zero makes the remainder NaN; with no usable alignment, the top left and the
        // given offset remain.
        if (!std::isfinite(rx) || !std::isfinite(ry)) continue;
        // A hair's difference is rounding, not a reason to leave the first.
        if (std::abs(rx) + std::abs(ry) < std::abs(bestX) + std::abs(bestY) - 1e-6) {
            best = &a;
            bestX = rx;
            bestY = ry;
        }
    }
    xml += "<a:srcRect/><a:tile tx=\"";
    // The offset is a length on the slide and is scaled like any other, but it may be zero or
    // negative, hence not scaledExtent.
    appendInt(xml, scaledEmu(bestX));
    xml += "\" ty=\"";
    appendInt(xml, scaledEmu(bestY));
    xml += "\" sx=\"";
    appendInt(xml, scale(tiling.w, pixelW));
    xml += "\" sy=\"";
    appendInt(xml, scale(tiling.h, pixelH));
    xml += "\" flip=\"";
    xml += tiling.flipX && tiling.flipY ? "xy" : tiling.flipX ? "x" : tiling.flipY ? "y" : "none";
    xml += "\" algn=\"";
    xml += best->name;
    xml += "\"/></a:blipFill><a:ln><a:noFill/></a:ln></p:spPr></p:sp>";
    bodyXml += xml;
}

// The raster image is the regular picture and the SVG hangs on it as an extension, so a reader
// that does not know the extension still shows the raster. Both need a relationship of their own.
void PptxSlideBuilder::addPictureWithSvg(double x, double y, double w, double h, double rotation,
                                         std::string_view rasterName, std::string_view svgName) {
    const int64_t id = nextShapeId++;
    const std::string rIdRaster = addImageRelationship(rasterName);
    const std::string rIdSvg = addImageRelationship(svgName);

    std::string xml;
    appendPictureHead(xml, id);
    xml += "<p:blipFill><a:blip r:embed=\"";
    xml += rIdRaster;
    // The extension's namespace is declared on its own element, because the slide root declares
    // only the a, r and p prefixes.
    xml += "\"><a:extLst><a:ext uri=\"{96DAC541-7B7A-43D3-8B79-37D633B846F1}\"><asvg:svgBlip xmlns:asvg=\"";
    xml += PptxXmlText::svgNamespace;
    xml += "\" r:embed=\"";
    xml += rIdSvg;
    xml += "\"/></a:ext></a:extLst></a:blip><a:stretch><a:fillRect/></a:stretch></p:blipFill>\n"
           "<p:spPr><a:xfrm rot=\"";
    appendInt(xml, PptxUnits::angle(rotation));
    xml += "\">";
    appendOffsetExtent(xml, x, y, w, h);
    xml += kPictureTail;
    bodyXml += xml;
}

// Wraps the body as it is and changes nothing, so it can be called repeatedly. Between takeBody
// and closeGroup it would contain just the shapes of the open group.
std::string PptxSlideBuilder::slideXml() const {
    std::string xml;
    xml.reserve(bodyXml.size() + 900);
    xml += PptxXmlText::declaration;
    xml += "<p:sld xmlns:a=\"";
    xml += PptxXmlText::drawingMLNamespace;
    xml += "\" xmlns:r=\"";
    xml += PptxXmlText::relationshipsNamespace;
    xml += "\" xmlns:p=\"";
    xml += PptxXmlText::presentationMLNamespace;
    // Each slide paints its own white background rather than trusting the
    // master's.
    xml += "\"><p:cSld><p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"FFFFFF\"/></a:solidFill><a:effectLst/></p:bgPr>"
           "</p:bg><p:spTree>";
    // The shape tree must begin with its own group properties, ahead of the first shape.
    xml += PptxXmlText::emptyGroupBlock;
    xml += bodyXml;
    xml += "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
    return xml;
}

std::string PptxSlideBuilder::relationshipsXml() const {
    std::string xml;
    xml += PptxXmlText::declaration;
    xml += "<Relationships xmlns=\"";
    xml += PptxXmlText::packageRelationshipsNamespace;
    // The layout's id has no number, so it cannot collide with the numbered ids of the images.
    xml += "\"><Relationship Id=\"rIdLayout\" Type=\"";
    xml += PptxXmlText::slideLayoutRelationshipType;
    xml += "\" Target=\"../slideLayouts/slideLayout1.xml\"/>";
    for (const ImageRelTarget& rel : imageRelTargets) {
        xml += "<Relationship Id=\"";
        xml += rel.rId;
        xml += "\" Type=\"";
        xml += PptxXmlText::imageRelationshipType;
        xml += "\" Target=\"";
        xml += rel.target;
        xml += "\"/>";
    }
    xml += "</Relationships>";
    return xml;
}

std::string PptxSlideBuilder::hexColor(const std::optional<std::string>& color) {
    // An absent colour reads as black here; callers that want no fill at all have to decide that
    // beforehand, as solidFillXml does.
    if (!color || color->empty()) return "000000";
    // Repaired first, because both the character loop below and attributeSafe expect valid UTF-8.
    std::string text = base::repairUtf8(*color);
    if (!text.empty() && text.front() == '#') text.erase(0, 1);

    // "abc" becomes "aabbcc"; characters, not bytes, are counted and doubled.
    std::vector<std::string_view> characters;
    // Stops after a fourth character, which is enough to know that the text is not the short form.
    for (size_t i = 0; i < text.size() && characters.size() <= 3;) {
        const size_t start = i;
        base::decodeUtf8(text, i);
        characters.push_back(std::string_view(text).substr(start, i - start));
    }
    if (characters.size() == 3) {
        std::string doubled;
        for (const std::string_view c : characters) {
            doubled += c;
            doubled += c;
        }
        text = std::move(doubled);
    }
    // The digits themselves are not checked; other text is passed on in upper case and escaped, so
    // it cannot break out of the attribute.
    return attributeSafe(upperCased(text));
}

// Without a colour, or with "none" or "transparent", an explicit noFill is written. Opacity adds
// an alpha element only below 1: "#abc" at 0.5 gives AABBCC with an alpha of 50000.
std::string PptxSlideBuilder::solidFillXml(const std::optional<std::string>& color, std::optional<double> opacity) {
    if (!color || *color == "none" || *color == "transparent") return "<a:noFill/>";
    std::string xml = "<a:solidFill><a:srgbClr val=\"";
    xml += hexColor(color);
    if (opacity && *opacity < 1) {
        xml += "\">";
        xml += alphaElement(*opacity);
        xml += "</a:srgbClr></a:solidFill>";
    } else {
        xml += "\"/></a:solidFill>";
    }
    return xml;
}

std::string PptxSlideBuilder::gradientStopXml(const LayoutRender::ExportStop& stop) {
    std::string xml = "<a:gs pos=\"";
    // Positions are fractions of the gradient's length, limited to 0 to 100000, so a stop at 0.3
    // is written as 30000.
    appendInt(xml, PptxUnits::fraction(stop.position));
    xml += "\"><a:srgbClr val=\"";
    xml += hexColor(stop.color);
    xml += "\">";
    if (stop.opacity < 1) xml += alphaElement(stop.opacity);
    xml += "</a:srgbClr></a:gs>";
    return xml;
}

std::string PptxSlideBuilder::gradientFillXml(const Gradient& gradient) {
    // Works on a normalised copy, so the caller's gradient stays as it is. Fields still missing
    // afterwards take the defaults given below.
    const Gradient g = GradientRecents::normalized(gradient);
    std::vector<ResolvedGradientStop> stops;
    if (g.stops) {
        stops.reserve(g.stops->size());
        for (const GradientStop& s : *g.stops)
            stops.push_back({s.pos.value_or(0), s.color.value_or("#000000"), s.opacity.value_or(1), s.mid.value_or(0.5)});
    }
    std::string xml = "<a:gradFill flip=\"none\" rotWithShape=\"1\"><a:gsLst>";
    // The midpoint of a stop has no counterpart in the markup written here, so
    // resolvedGradientStops turns the stops with their midpoints into the plain list that is
    // exported.
    for (const LayoutRender::ExportStop& stop : LayoutRender::resolvedGradientStops(stops)) xml += gradientStopXml(stop);
    xml += "</a:gsLst>";

    if (g.type == "radial") {
        const double cx = g.cx.value_or(0.5);
        const double cy = g.cy.value_or(0.5);
        // The rectangle is given as insets from the four edges. The defaults make h 0.375 and each
        // inset 12500. With the centre moved to x 0.1, the left inset would be -0.275 and becomes
        // 0, while the right one is 52500.
        const double h = g.radius.value_or(0.75) / 2;
        xml += "<a:path path=\"circle\"><a:fillToRect l=\"";
        appendInt(xml, PptxUnits::fraction(cx - h));
        xml += "\" t=\"";
        appendInt(xml, PptxUnits::fraction(cy - h));
        xml += "\" r=\"";
        appendInt(xml, PptxUnits::fraction(1 - cx - h));
        xml += "\" b=\"";
        appendInt(xml, PptxUnits::fraction(1 - cy - h));
        xml += "\"/></a:path></a:gradFill>";
    } else {
        xml += "<a:lin ang=\"";
        // Without an angle the gradient runs at 90 degrees, which is from top to bottom in
        // DrawingML.
        appendInt(xml, PptxUnits::angle(g.angle.value_or(90)));
        xml += "\" scaled=\"1\"/></a:gradFill>";
    }
    return xml;
}

std::string PptxSlideBuilder::glowXml(const Gloss& gloss) {
    // A glow needs both a colour and a size above zero; the negated comparison also turns away
    // NaN. The empty result means that no effect list is written.
    if (!gloss.color || !gloss.sizePt || !(*gloss.sizePt > 0)) return {};
    // This opacity is a percentage, unlike the fractions elsewhere in this class: 40 becomes
    // 40000. Absent, NaN or 100 and more means opaque.
    const int64_t alpha = gloss.opacity && *gloss.opacity < 100
                              ? roundSaturating(std::max(*gloss.opacity, 0.0) * 1000.0)
                              : 100000;
    std::string xml = "<a:effectLst><a:glow rad=\"";
    appendInt(xml, PptxUnits::emuFromPoints(*gloss.sizePt));
    xml += "\"><a:srgbClr val=\"";
    xml += hexColor(gloss.color);
    if (alpha >= 100000) {
        xml += "\"/>";
    } else {
        xml += "\"><a:alpha val=\"";
        appendInt(xml, alpha);
        xml += "\"/></a:srgbClr>";
    }
    xml += "</a:glow></a:effectLst>";
    return xml;
}

std::string PptxSlideBuilder::lineSpacingXml(const std::optional<ParaSpacing>& spacing) const {
    // An empty result leaves the line spacing to PowerPoint's default.
    if (!spacing || !spacing->mode || !spacing->value || !(*spacing->value > 0)) return {};
    const double value = *spacing->value;
    std::string xml;
    // Points are written in hundredths and follow pxScale: 14 at a scale of 1 gives 1400. Any
    // other mode is taken as a multiple of the line height, which needs no scaling: 1.5 gives
    // 150000.
    if (*spacing->mode == "pt") {
        xml = "<a:lnSpc><a:spcPts val=\"";
        appendInt(xml, roundSaturating(value * pxScale * 100.0));
    } else {
        xml = "<a:lnSpc><a:spcPct val=\"";
        appendInt(xml, roundSaturating(value * 100000.0));
    }
    xml += "\"/></a:lnSpc>";
    return xml;
}

// The entry for text of unknown validity, since attributeSafe itself relies on valid UTF-8.
std::string PptxSlideBuilder::attributeText(std::string_view text) { return attributeSafe(base::repairUtf8(text)); }

// For text between tags, not for attributes: tabs and line breaks stay as they are, where
// attributeSafe has to write them as references.
std::string PptxSlideBuilder::escapedText(std::string_view text) {
    const std::string valid = base::repairUtf8(text);
    std::string out;
    out.reserve(valid.size());
    size_t i = 0;
    while (i < valid.size()) {
        const size_t start = i;
        // As i moves past the character here, a continue in the switch or below goes straight on
        // to the next one.
        const char32_t c = base::decodeUtf8(valid, i);
        switch (c) {
            case '&': out += "&amp;"; continue;
            case '<': out += "&lt;"; continue;
            case '>': out += "&gt;"; continue;
            case '"': out += "&quot;"; continue;
            case '\t':
            case '\n':
            case '\r': out += static_cast<char>(c); continue;
            default: break;
        }
        // A glyph an imported page drew without any text reaches its face
        // through a private character; a slide has no such face and would
        // show a box for it.
        if (EmbeddedFontImport::isGlyphWithoutText(c)) continue;
        // A control character would make the whole slide unreadable; a
        // glyph whose text its PDF did not know reads as that.
        if (c < 0x20 || c == 0xFFFE || c == 0xFFFF || EmbeddedFontImport::isGlyphOfUnknownText(c)) {
            base::appendUtf8(out, 0xFFFD);
        } else {
            out.append(valid, start, i - start);
        }
    }
    return out;
}

// Writes the two children of an open transform in the order the schema asks for, offset before
// extent. Offsets may be negative for shapes that start off the slide, while extents are at least
// 1 EMU.
void PptxSlideBuilder::appendOffsetExtent(std::string& out, double x, double y, double w, double h) const {
    out += "<a:off x=\"";
    appendInt(out, scaledEmu(x));
    out += "\" y=\"";
    appendInt(out, scaledEmu(y));
    out += "\"/><a:ext cx=\"";
    appendInt(out, scaledExtent(w));
    out += "\" cy=\"";
    appendInt(out, scaledExtent(h));
    out += "\"/>";
}
