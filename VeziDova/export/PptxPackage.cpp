/*
 * Builds the XML parts of a PowerPoint package as strings and puts them into a zip together with
 * slides and media. One route takes all slides and media at once and returns the bytes; the other
 * takes them one by one and adds the shared parts at the end, when the slide count and media
 * extensions are known. Both use the same part builders, so they differ in the order of the zip
 * entries, not in the shared parts' form. Slide numbers, relationship ids and part names are
 * computed separately in several builders and must stay in step.
 */
#include "VeziDova/export/PptxPackage.h"

#include "VeziDova/codecs/PPTXMiniZip.h"

#include <cmath>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <tuple>

#include "VeziDova/codecs/ZipWriter.h"

namespace PptxPackage {

namespace {

constexpr std::string_view kContentTypesNamespace = "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr std::string_view kRelationshipTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Leaves the root element open, so each caller appends the matching end tag itself. The attributes
// follow the element name directly and must therefore begin with a space.
std::string declaredRoot(std::string_view element, std::string_view attributes) {
    std::string xml(PptxXmlText::declaration);
    xml += '<';
    xml += element;
    xml += attributes;
    xml += '>';
    return xml;
}

// xmlns:a, xmlns:r and xmlns:p, in that order.
std::string presentationMLNamespaces() {
    std::string out = " xmlns:a=\"";
    out += PptxXmlText::drawingMLNamespace;
    out += "\" xmlns:r=\"";
    out += PptxXmlText::relationshipsNamespace;
    out += "\" xmlns:p=\"";
    out += PptxXmlText::presentationMLNamespace;
    out += '"';
    return out;
}

// The arguments go in without escaping, so they must already be valid attribute text. An internal
// target is resolved against the folder of the part that owns the relationships, which is why the
// same slide master is named differently from the presentation and from the layout.
std::string relationship(std::string_view id, std::string_view type, std::string_view target) {
    std::string out = "<Relationship Id=\"";
    out += id;
    out += "\" Type=\"";
    out += type;
    out += "\" Target=\"";
    out += target;
    out += "\"/>";
    return out;
}

std::string officeRelationshipType(std::string_view name) { return std::string(kRelationshipTypes) + std::string(name); }

std::string relationshipsPart(std::string_view relationships) {
    std::string xml = declaredRoot("Relationships", " xmlns=\"" + std::string(PptxXmlText::packageRelationshipsNamespace) + "\"");
    xml += relationships;
    xml += "</Relationships>";
    return xml;
}

// Part names here are absolute within the package and start with a slash, unlike the zip entry
// names, which have none.
std::string overrideElement(std::string_view partName, std::string_view contentType) {
    std::string out = "<Override PartName=\"";
    out += partName;
    out += "\" ContentType=\"";
    out += contentType;
    out += "\"/>";
    return out;
}

// Media get their type by extension, and only for extensions that occur. The XML parts need an
// override each, because the default for "xml" is the generic type, which does not tell a slide
// from a theme.
std::string contentTypesXml(size_t slideCount, const std::set<std::string>& extensions) {
    std::string xml = declaredRoot("Types", " xmlns=\"" + std::string(kContentTypesNamespace) + "\"");
    xml += "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
    if (extensions.contains("png")) xml += "<Default Extension=\"png\" ContentType=\"image/png\"/>";
    if (extensions.contains("jpeg") || extensions.contains("jpg"))
        xml += "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>";
    // A part without a content type makes the whole package unreadable, so a
    // medium named .jpg gets its own default beside the .jpeg one.
    if (extensions.contains("jpg")) xml += "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>";
    if (extensions.contains("gif")) xml += "<Default Extension=\"gif\" ContentType=\"image/gif\"/>";
    if (extensions.contains("svg")) xml += "<Default Extension=\"svg\" ContentType=\"image/svg+xml\"/>";
    xml += overrideElement("/ppt/presentation.xml",
                           "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml");
    xml += overrideElement("/ppt/slideMasters/slideMaster1.xml",
                           "application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml");
    xml += overrideElement("/ppt/slideLayouts/slideLayout1.xml",
                           "application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml");
    xml += overrideElement("/ppt/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml");
    xml += overrideElement("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
    xml += overrideElement("/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml");
    // Covers slide1.xml up to slide number slideCount, the very names under which the slides are
    // stored; the count must equal the number of slides written.
    for (size_t n = 1; n <= slideCount; ++n)
        xml += overrideElement("/ppt/slides/slide" + std::to_string(n) + ".xml",
                               "application/vnd.openxmlformats-officedocument.presentationml.slide+xml");
    xml += "</Types>";
    return xml;
}

// The entry point of the package: a reader finds the presentation through the officeDocument
// relationship, not by its path. The targets are relative to the package root.
std::string packageRelationshipsXml() {
    return relationshipsPart(
        relationship("rId1", officeRelationshipType("officeDocument"), "ppt/presentation.xml") +
        relationship("rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                     "docProps/core.xml") +
        relationship("rId3", officeRelationshipType("extended-properties"), "docProps/app.xml"));
}

std::string corePropertiesXml() {
    std::string xml = declaredRoot(
        "cp:coreProperties",
        " xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\""
        " xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\""
        " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"");
    xml += "<dc:title>Orvanta Layout</dc:title><dc:creator>Orvanta</dc:creator>"
           "<cp:lastModifiedBy>Orvanta</cp:lastModifiedBy></cp:coreProperties>";
    return xml;
}

// Depends on the slide count, so it is built for each package and is not among the fixed parts.
std::string appPropertiesXml(size_t slideCount) {
    std::string xml = declaredRoot(
        "Properties",
        " xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\""
        " xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\"");
    xml += "<Slides>";
    xml += std::to_string(slideCount);
    xml += "</Slides><Application>Orvanta</Application></Properties>";
    return xml;
}

// Slide i (from 0) gets the id 256 + i, as the format reserves smaller ids, and the relationship
// rId(i + 2), as rId1 is the master. Three slides thus have the ids 256 to 258 and rId2 to rId4.
// The child elements stand in the order the schema demands.
std::string presentationXml(size_t slideCount, int64_t cx, int64_t cy) {
    std::string xml = declaredRoot("p:presentation", presentationMLNamespaces());
    xml += "<p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst><p:sldIdLst>";
    for (size_t i = 0; i < slideCount; ++i) {
        xml += "<p:sldId id=\"";
        xml += std::to_string(256 + i);
        xml += "\" r:id=\"rId";
        xml += std::to_string(i + 2);
        xml += "\"/>";
    }
    xml += "</p:sldIdLst><p:sldSz cx=\"";
    xml += std::to_string(cx);
    xml += "\" cy=\"";
    xml += std::to_string(cy);
    // The notes size is a required element; in EMU, at 914400 to the inch, it is 7.5 by 10 inches
    // whatever the slide size.
    xml += "\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/></p:presentation>";
    return xml;
}

// Must number the slides just as the presentation part does: i = 0 gives rId2 and
// slides/slide1.xml. A shift in only one of the two would make the slide list point to the wrong
// parts.
std::string presentationRelationshipsXml(size_t slideCount) {
    std::string rels = relationship("rId1", officeRelationshipType("slideMaster"), "slideMasters/slideMaster1.xml");
    const std::string slideType = officeRelationshipType("slide");
    for (size_t i = 0; i < slideCount; ++i)
        rels += relationship("rId" + std::to_string(i + 2), slideType, "slides/slide" + std::to_string(i + 1) + ".xml");
    return relationshipsPart(rels);
}

std::string themeXml() {
    std::string xml =
        declaredRoot("a:theme", " xmlns:a=\"" + std::string(PptxXmlText::drawingMLNamespace) + "\" name=\"Orvanta Theme\"");
    xml += "<a:themeElements><a:clrScheme name=\"Orvanta\">"
           "<a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1>"
           "<a:lt1><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:lt1>";
    // The schema fixes the order of the colour elements: dark 1 and light 1, written above as
    // system colours, then these ten.
    const std::pair<std::string_view, std::string_view> colors[] = {
        {"dk2", "1F497D"},     {"lt2", "EEECE1"},     {"accent1", "2F6FED"}, {"accent2", "E8453C"},
        {"accent3", "1AA06D"}, {"accent4", "F0A000"}, {"accent5", "9B59B6"}, {"accent6", "16A2B8"},
        {"hlink", "0563C1"},   {"folHlink", "954F72"},
    };
    for (const auto& [name, hex] : colors) {
        xml += "<a:";
        xml += name;
        xml += "><a:srgbClr val=\"";
        xml += hex;
        xml += "\"/></a:";
        xml += name;
        xml += '>';
    }
    xml += "</a:clrScheme><a:fontScheme name=\"Orvanta\">";
    for (const std::string_view font : {"majorFont", "minorFont"}) {
        xml += "<a:";
        xml += font;
        xml += "><a:latin typeface=\"Arial\"/><a:ea typeface=\"";
        xml += PptxUnits::eastAsianTypeface;
        xml += "\"/><a:cs typeface=\"\"/></a:";
        xml += font;
        xml += '>';
    }
    // phClr stands for the colour of whatever shape refers to the style, so the theme's fills and
    // lines fix no colour of their own. Each of the four style lists below needs at least three
    // entries to be valid, hence the repeats.
    constexpr std::string_view phFill = "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>";
    xml += "</a:fontScheme><a:fmtScheme name=\"Orvanta\"><a:fillStyleLst>";
    for (int i = 0; i < 3; ++i) xml += phFill;
    xml += "</a:fillStyleLst><a:lnStyleLst>";
    // Line widths in EMU, 12700 to the point: 0.5, 1 and 1.5 pt.
    for (const std::string_view w : {"6350", "12700", "19050"}) {
        xml += "<a:ln w=\"";
        xml += w;
        xml += "\">";
        xml += phFill;
        xml += "</a:ln>";
    }
    xml += "</a:lnStyleLst><a:effectStyleLst>";
    for (int i = 0; i < 3; ++i) xml += "<a:effectStyle><a:effectLst/></a:effectStyle>";
    xml += "</a:effectStyleLst><a:bgFillStyleLst>";
    for (int i = 0; i < 3; ++i) xml += phFill;
    xml += "</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>";
    return xml;
}

// The background reference 1001 picks the first background fill of the theme and paints it in bg1,
// which the colour map below turns into lt1. The layout's id follows the master's own id in the
// presentation part, since the two kinds share one number space and must not collide.
std::string slideMasterXml() {
    std::string xml = declaredRoot("p:sldMaster", presentationMLNamespaces());
    xml += "<p:cSld><p:bg><p:bgRef idx=\"1001\"><a:schemeClr val=\"bg1\"/></p:bgRef></p:bg><p:spTree>";
    xml += PptxXmlText::emptyGroupBlock;
    xml += "</p:spTree></p:cSld><p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" "
           "accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" "
           "hlink=\"hlink\" folHlink=\"folHlink\"/><p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/>"
           "</p:sldLayoutIdLst></p:sldMaster>";
    return xml;
}

// A blank layout that takes over the master's colour map. It holds only the empty group block, so
// slides inherit no placeholders from it.
std::string slideLayoutXml() {
    std::string xml = declaredRoot("p:sldLayout", presentationMLNamespaces() + " type=\"blank\" preserve=\"1\"");
    xml += "<p:cSld name=\"Blank\"><p:spTree>";
    xml += PptxXmlText::emptyGroupBlock;
    xml += "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>";
    return xml;
}

// Built once; the texts never change.
struct FixedParts {
    std::string packageRels = packageRelationshipsXml();
    std::string core = corePropertiesXml();
    std::string theme = themeXml();
    std::string master = slideMasterXml();
    // Master and layout refer to each other. The master's rId1 must be the layout, because the
    // master's layout list names that id.
    std::string masterRels = relationshipsPart(
        relationship("rId1", officeRelationshipType("slideLayout"), "../slideLayouts/slideLayout1.xml") +
        relationship("rId2", officeRelationshipType("theme"), "../theme/theme1.xml"));
    std::string layout = slideLayoutXml();
    std::string layoutRels = relationshipsPart(
        relationship("rId1", officeRelationshipType("slideMaster"), "../slideMasters/slideMaster1.xml"));
};

const FixedParts& fixedParts() {
    // Built on the first call; C++ guarantees that this happens once even when several threads
    // arrive together. Afterwards the parts are only read.
    static const FixedParts parts;
    return parts;
}

// One side of the slide in EMU; a size that cannot be written falls back to
// the default page.
std::optional<int64_t> slideExtent(double px, double scale) {
    const double emu = px * scale * static_cast<double>(PptxUnits::emuPerPx);
    // The limit lies just below the largest int64_t, about 9.22e18, so that the rounding cannot
    // overflow. The finite test also catches a NaN, which the comparison alone would let through.
    if (!std::isfinite(emu) || std::abs(emu) >= 9.2e18) return std::nullopt;
    return PptxUnits::rounded(emu);
}

void addText(ZipWriter& zip, std::string_view name, std::string_view text) {
    zip.addFile(name, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// The presentation's size in EMU: the first slide's, when it has a size
// that can be written.
std::pair<int64_t, int64_t> presentationSize(const PptxSlideBuilder* first) {
    // Width and height are taken together or not at all: if one side cannot be written, both come
    // from the default page, so the proportions never mix two sources.
    if (first) {
        const auto w = slideExtent(first->widthPx, first->pxScale);
        const auto h = slideExtent(first->heightPx, first->pxScale);
        if (w && h) return {*w, *h};
    }
    return {defaultSlideCx, defaultSlideCy};
}

// `n` and `extensions` must describe exactly the slides and media of the package, whether those
// were added before this call or follow it.
void addPackageParts(ZipWriter& zip, size_t n, std::pair<int64_t, int64_t> size,
                     const std::set<std::string>& extensions) {
    const FixedParts& fixed = fixedParts();
    addText(zip, "[Content_Types].xml", contentTypesXml(n, extensions));
    addText(zip, "_rels/.rels", fixed.packageRels);
    addText(zip, "docProps/core.xml", fixed.core);
    addText(zip, "docProps/app.xml", appPropertiesXml(n));
    addText(zip, "ppt/presentation.xml", presentationXml(n, size.first, size.second));
    addText(zip, "ppt/_rels/presentation.xml.rels", presentationRelationshipsXml(n));
    addText(zip, "ppt/theme/theme1.xml", fixed.theme);
    addText(zip, "ppt/slideMasters/slideMaster1.xml", fixed.master);
    addText(zip, "ppt/slideMasters/_rels/slideMaster1.xml.rels", fixed.masterRels);
    addText(zip, "ppt/slideLayouts/slideLayout1.xml", fixed.layout);
    addText(zip, "ppt/slideLayouts/_rels/slideLayout1.xml.rels", fixed.layoutRels);
}

// Slide number `number` (from 1) with its relationships.
void addSlideParts(ZipWriter& zip, size_t number, const PptxSlideBuilder* slide) {
    // A null slide is written as an empty one instead of being skipped, since the presentation
    // lists every number up to the count and a gap would leave a relationship without its part.
    static const PptxSlideBuilder empty(960, 540, 1);
    const PptxSlideBuilder& s = slide ? *slide : empty;
    const std::string n = std::to_string(number);
    addText(zip, "ppt/slides/slide" + n + ".xml", s.slideXml());
    addText(zip, "ppt/slides/_rels/slide" + n + ".xml.rels", s.relationshipsXml());
}

}  // namespace

// The extensions are collected before anything is written, because the content types are the first
// entry and must already cover the media that come last.
std::vector<uint8_t> write(const std::vector<std::shared_ptr<PptxSlideBuilder>>& slides, const Media& media) {
    std::set<std::string> extensions;
    for (const auto& [name, bytes] : media) extensions.insert(PPTXMiniZip::mediaExtension(name));

    const size_t n = slides.size();
    ZipWriter zip;
    addPackageParts(zip, n, presentationSize(slides.empty() ? nullptr : slides.front().get()), extensions);
    for (size_t i = 0; i < n; ++i) addSlideParts(zip, i + 1, slides[i].get());
    for (const auto& [name, bytes] : media) zip.addFile("ppt/media/" + name, bytes);
    return zip.finish();
}

StreamWriter::StreamWriter(ZipWriter::Output output) : zip_(std::move(output)) {}

// The order of the calls gives the slide numbers. The first slide alone sets the size of the
// presentation; later slides of another size do not change it, and a null first slide gives the
// default size.
void StreamWriter::addSlide(const PptxSlideBuilder* slide) {
    if (slides_ == 0) std::tie(cx_, cy_) = presentationSize(slide);
    addSlideParts(zip_, slides_ + 1, slide);
    ++slides_;
}

// The extension is kept because the content types are written only at the end. Media and slides
// may therefore be added in any order before that.
void StreamWriter::addMedium(std::string_view name, std::span<const uint8_t> bytes) {
    zip_.addFile("ppt/media/" + std::string(name), bytes);
    extensions_.insert(PPTXMiniZip::mediaExtension(name));
}

// Must come after the last slide and medium: the parts written here state the final slide count
// and list the extensions seen so far, and the zip is closed right after them.
void StreamWriter::finish() {
    addPackageParts(zip_, slides_, {cx_, cy_}, extensions_);
    zip_.finish();
}

}  // namespace PptxPackage
