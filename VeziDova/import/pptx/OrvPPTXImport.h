#pragma once
// PowerPoint presentations to layout objects. The importer opens the package,
// reads the slide size, lists the slides in presentation order and, for each
// slide, inherits colours, line widths, fonts and placeholder text defaults
// from its layout, master and theme, then walks the shape tree, handing each
// shape to the converter of its kind. Every object comes back as a
// dictionary with the JSON keys of Annotation, in points from the slide's
// top-left corner; one result dictionary per slide ("annots", "width",
// "height", "unitScale" 4/3, "dropX", "dropY").
//
// The importer decodes no raster format and recognises no text itself: the
// caller hands it hooks for both. Bad content is never reported: what cannot
// be read is skipped, and an empty result is what the caller tells the user.
//
// Each layout, master and theme part is parsed once per import however many
// slides use it. One import per object, on one thread.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "VeziDova/import/ImportReport.h"
#include "VeziDova/import/pdf/PDFPageOCR.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/codecs/PPTXMiniZip.h"
#include "VeziDova/import/pptx/PPTXXml.h"
#include "VeziDova/model/JSONValue.h"
#include "geometry2d/CoreGraphics.h"

// The box of a shape from its xfrm, in points; rotation in degrees clockwise.
struct ShapeXfrm {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    double rot = 0;
    bool flipH = false;
    bool flipV = false;
    bool operator==(const ShapeXfrm&) const = default;

    // A point of the box mirrored and rotated about the centre, then placed
    // through the group transform.
    CGPoint place(double px, double py, const CGAffineTransform& t) const;
};

struct PPTXImportLimits {
    PPTXZipLimits zip;
    PPTXXml::Limits xml;
    // Groups nested deeper than this are left out.
    int maxGroupDepth = 64;
    // Objects of one slide, and slides of one import.
    size_t maxObjectsPerSlide = 200'000;
    size_t maxSlides = 10'000;
};

class OrvPPTXImport {
public:
    using ImageDecode = std::function<std::optional<RgbaImageData>(std::span<const uint8_t> bytes, std::string_view ext)>;
    // A vector picture (an enhanced metafile) read by the program's own
    // importer: its objects (dictionaries with the keys of Annotation) and
    // the frame they were drawn for, in the objects' own unit.
    struct Drawing {
        std::vector<JSONObject> objects;
        double x = 0, y = 0, w = 0, h = 0;
        // What the metafile holds and the drawing leaves out, by name.
        std::vector<std::string> notDrawn;
    };
    using MetafileImport = std::function<std::optional<Drawing>(std::span<const uint8_t> bytes)>;
    using Dict = JSONObject;
    using DictList = std::vector<JSONObject>;

    struct PlaceholderTextDefaults {
        std::optional<std::string> align;
        std::optional<double> sizePt;
        std::optional<std::string> font;
        bool operator==(const PlaceholderTextDefaults&) const = default;
    };
    using PlaceholderTable = std::map<std::string, PlaceholderTextDefaults, std::less<>>;

    struct ResolvedColor {
        std::optional<std::string> hex;  // six (or, as written, eight) upper-case digits
        double opacity = 1;
    };
    struct FillReading {
        std::optional<std::string> color;  // #RRGGBB
        bool noFill = false;
        double opacity = 1;
    };
    struct Outline {
        std::string color = "transparent";
        double width = 0;
        double opacity = 1;
        std::optional<std::string> dash;
    };
    struct LineRef {
        std::string color;
        double width = 1;
        double opacity = 1;
    };

    // Nothing when the package cannot be indexed.
    static std::shared_ptr<OrvPPTXImport> create(std::vector<uint8_t> data, ImageDecode imageDecode = {},
                                                 PDFTextRecogniser ocr = {}, PPTXImportLimits limits = {},
                                                 MetafileImport metafileImport = {});

    // Every slide in presentation order; empty when the package lists none.
    DictList importSlide(double dropX, double dropY, bool ocrEnabled);

    // Package and relationships.
    std::vector<std::string> slidePaths();
    std::vector<std::string> slidePathsByName() const;
    static int64_t slideNumber(std::string_view name);
    static std::string resolveTarget(std::string_view baseFolder, std::string_view target);
    std::map<std::string, std::string> parseRelationshipsXml(const std::string& part, std::string_view baseFolder);
    std::map<std::string, std::string> partRelationships(std::string_view part);
    std::optional<std::string> relationships(std::string_view part, std::string_view typeFragment);
    PPTXXml::Document part(const std::string& name, bool keepSpace = false);
    void readSlideSize();

    // Theme and placeholder defaults.
    void readTheme(const std::optional<std::string>& themePart);
    void readPlaceholderDefaults(const std::string& part, PlaceholderTable& table);
    void readTextStyles(const std::string& master, PlaceholderTable& table);
    PlaceholderTextDefaults readLevelDefaults(pugi::xml_node pPr) const;
    static void mergePlaceholderDefaults(const std::vector<std::string>& keys, const PlaceholderTextDefaults& d,
                                         PlaceholderTable& table);
    std::optional<std::string> themeFont(pugi::xml_node rPr) const;
    std::optional<LineRef> styleLineRef(pugi::xml_node shape) const;

    // Colours, fills and outlines.
    ResolvedColor resolveColor(pugi::xml_node color) const;
    static std::string schemeColorKey(std::string_view name);
    // The theme key of a scheme name under the current slide's colour map.
    std::string mappedSchemeKey(std::string_view name) const;
    // The colour map of a slide: its master's, unless its layout or the slide
    // itself overrides it (roots of the parts; any may be null).
    void readColorMap(pugi::xml_node master, pugi::xml_node layout, pugi::xml_node slide);
    static std::string applyColorModifiers(const std::string& hex, pugi::xml_node color);
    std::pair<std::optional<std::string>, double> firstColor(pugi::xml_node holder) const;
    FillReading readFill(pugi::xml_node props) const;
    // One fill element itself (solidFill, gradFill, grpFill, noFill).
    FillReading readFillElement(pugi::xml_node fill) const;
    std::optional<Dict> readGradientElement(pugi::xml_node gradFill) const;
    // The colour of a gradient's first stop, the colour shown where
    // gradients are not drawn.
    static std::optional<std::string> gradientFirstColor(const Dict& gradient);
    // Whether shape properties name a fill of their own.
    static bool hasOwnFill(pugi::xml_node props);
    // The theme fill a style reference (fillRef, bgRef) points at, in the
    // reference's colour; nothing for index 0 or an entry the theme lacks.
    struct StyleFill {
        FillReading fill;
        std::optional<Dict> gradient;
    };
    std::optional<StyleFill> styleFill(pugi::xml_node ref) const;
    // The background of the current slide (its own, else its layout's, else
    // its master's) as a rectangle over the whole slide, or nothing.
    std::optional<Dict> slideBackground(pugi::xml_node slideRoot, const std::string& slidePart,
                                        const std::optional<std::string>& layout,
                                        const std::optional<std::string>& master);
    // The slide's page as a plain white rectangle over the whole slide.
    Dict plainPage() const;
    Outline readOutline(pugi::xml_node props) const;
    std::optional<Dict> readGradientFill(pugi::xml_node props) const;

    // Frames, groups and geometry.
    static std::optional<ShapeXfrm> readShapeXfrm(pugi::xml_node spPr);
    // The box of an xfrm-like element itself (xfrm, a diagram's txXfrm).
    static std::optional<ShapeXfrm> readXfrm(pugi::xml_node xfrm);

    // Placeholders: a slide's placeholder shape takes what it leaves out from
    // the placeholder of its layout (found by index, else by kind), and that
    // one from the master's placeholder of its kind and the master's text
    // style for that kind.
    struct PlaceholderChain {
        pugi::xml_node layout;     // a shape of the layout's tree, or null
        pugi::xml_node master;     // a shape of the master's tree, or null
        pugi::xml_node textStyle;  // titleStyle, bodyStyle or otherStyle, or null
    };
    // The ph element of any shape kind (sp, pic, graphicFrame, cxnSp), or null.
    static pugi::xml_node placeholderOf(pugi::xml_node shape);
    PlaceholderChain placeholderChain(pugi::xml_node shape) const;
    // Sets the current slide's layout and master trees and the master's text
    // styles (any may be null), and indexes their placeholders.
    void setPlaceholderSources(pugi::xml_node layoutTree, pugi::xml_node masterTree, pugi::xml_node textStyles);
    // The shape's own box, else its layout placeholder's, else its master's.
    std::optional<ShapeXfrm> inheritedXfrm(pugi::xml_node shape) const;
    // An attribute of the text body's bodyPr, looked for along the same chain.
    std::optional<std::string> inheritedBodyAttribute(pugi::xml_node shape, std::string_view name) const;
    // The paragraph-level properties (lvlNpPr) of a level (0-based), nearest
    // first: the shape's own list style, the layout's, the master's, the
    // master's text style.
    std::vector<pugi::xml_node> inheritedLevels(pugi::xml_node shape, int64_t level) const;
    static CGAffineTransform groupTransform(pugi::xml_node grpSp, const CGAffineTransform& parent);
    static std::map<std::string, double> evaluateGuides(pugi::xml_node prstGeom);
    static DictList presetGeometry(const std::string& prst, const ShapeXfrm& box, const CGAffineTransform& t,
                                   const std::string& stroke, double strokeWidth, const std::string& fill,
                                   const std::map<std::string, double>& adjust);
    static std::optional<DictList> customGeometry(pugi::xml_node custGeom, const ShapeXfrm& box,
                                                  const CGAffineTransform& t, const std::string& stroke,
                                                  double strokeWidth, const std::string& fill);
    static std::vector<CGPoint> blockArrowPoints(const std::string& prst, const ShapeXfrm& box,
                                                 const std::map<std::string, double>& adjust);
    static Dict ellipseBezier(const ShapeXfrm& box, const CGAffineTransform& t, const std::string& stroke,
                              double strokeWidth, const std::string& fill);
    static Dict roundRectBezier(const ShapeXfrm& box, const CGAffineTransform& t, const std::string& stroke,
                                double strokeWidth, const std::string& fill,
                                const std::map<std::string, double>& adjust);
    static std::optional<Dict> arcBezier(const std::string& prst, const ShapeXfrm& box, const CGAffineTransform& t,
                                         const std::map<std::string, double>& adjust, const std::string& stroke,
                                         double strokeWidth, const std::string& fill);
    static std::optional<Dict> ringArcBezier(const std::string& prst, const ShapeXfrm& box,
                                             const CGAffineTransform& t, const std::map<std::string, double>& adjust,
                                             const std::string& stroke, double strokeWidth, const std::string& fill);
    static Dict heartBezier(const ShapeXfrm& box, const CGAffineTransform& t, const std::string& stroke,
                            double strokeWidth, const std::string& fill);
    static Dict cloudBezier(const ShapeXfrm& box, const CGAffineTransform& t, const std::string& stroke,
                            double strokeWidth, const std::string& fill);

    // Object builders.
    static void transformAnnotation(Dict& object, double k, const CGAffineTransform& t, double ox, double oy,
                                    double x0, double y0, double sx, double sy);
    struct Bounds {
        double minX, minY, maxX, maxY;
    };
    static std::optional<Bounds> annotationBounds(const Dict& object);
    static std::optional<double> numberValue(std::string_view key, const Dict& object);
    static double estimatedTextWidth(double size, const Dict& object);
    static std::optional<std::string> idAttribute(pugi::xml_node node);
    static std::optional<std::tuple<std::vector<uint8_t>, int64_t, int64_t>> cropRGBA(
        std::span<const uint8_t> rgba, int64_t w, int64_t h, double l, double t, double r, double b);

    // Shapes, connectors and text.
    std::optional<DictList> convertShape(pugi::xml_node sp, const CGAffineTransform& t) const;
    std::optional<DictList> convertConnector(pugi::xml_node cxnSp, const CGAffineTransform& t) const;
    // For a table cell (tc) the object also carries "_textHeight", the height
    // in points its text and margins need, which the table takes out.
    std::optional<Dict> convertTextBody(pugi::xml_node holder, const std::optional<ShapeXfrm>& box,
                                        const CGAffineTransform& t) const;
    static DictList markTextOverPictures(DictList objects);
    // The box of a shape as its group places it on the slide: centre mapped,
    // sides scaled, the group's turn added.
    static ShapeXfrm placedTextBox(const ShapeXfrm& box, const CGAffineTransform& t);
    static std::optional<std::string> textAlignFromAlgn(const std::optional<std::string>& algn);
    static std::optional<std::string> scriptFromBaseline(pugi::xml_node rPr);
    static std::string escapeHTML(std::string_view text);
    static std::optional<double> spacingPt(pugi::xml_node pPr, std::string_view child, double fontSize);
    static double insetPt(pugi::xml_node bodyPr, std::string_view name, double fallback);
    static std::optional<int64_t> autofitLineCapacity(bool shrink, double boxH, double topInset, double bottomInset,
                                                      double vScale, double fontSize, double multiplier);
    static std::optional<JSONValue::Array> paraSpacingEntries(const std::vector<std::optional<double>>& spacing,
                                                             size_t first, size_t last);

    // Graphic frames and tables.
    DictList convertGraphicFrame(pugi::xml_node frame, const CGAffineTransform& t,
                                 const std::map<std::string, std::string>& rels);
    // The preview an embedded object keeps in the legacy (VML) drawing of
    // the part that holds it.
    std::optional<DictList> legacyPreview(const std::vector<pugi::xml_node>& oleObjects, const ShapeXfrm& frameBox,
                                          const CGAffineTransform& t, const std::map<std::string, std::string>& rels);
    // A picture without a box of its own (an embedded object's preview)
    // takes `fallbackBox`.
    DictList convertPicture(pugi::xml_node pic, const CGAffineTransform& t,
                            const std::map<std::string, std::string>& rels,
                            const std::optional<ShapeXfrm>& fallbackBox = std::nullopt);
    // The objects of a drawing whose page or frame (x0, y0, pw, ph) is
    // stretched onto the box, cut to the crop window (fractions l, t, r, b).
    DictList placeDrawing(const std::vector<JSONObject>& objects, double x0, double y0, double pw, double ph,
                          double x, double y, double w, double h, const CGAffineTransform& t,
                          const std::optional<std::array<double, 4>>& crop) const;
    // The shapes SmartArt was drawn as, from the drawing part the frame's
    // data part names.
    std::optional<DictList> convertDiagram(pugi::xml_node frame, double x, double y, const CGAffineTransform& t,
                                           const std::map<std::string, std::string>& rels, int depth);
    // The first page of a PDF stretched onto the frame; with a crop window
    // (fractions l, t, r, b) only what lies in the window. Nothing when the
    // bytes give no usable page.
    std::optional<DictList> placePDFPage(std::span<const uint8_t> bytes, double x, double y, double w, double h,
                                         const CGAffineTransform& t,
                                         const std::optional<std::array<double, 4>>& crop) const;
    // The picture of a blipFill: decoded, its effects applied, cropped by its
    // srcRect; nothing when the part is missing or does not decode. The
    // media type (the part's extension) is told either way; fileURL is given
    // the part's own PNG, JPEG or GIF bytes as a data URL when the pixels are
    // the file's, untouched.
    std::optional<RgbaImageData> blipImage(pugi::xml_node blipFill, const std::map<std::string, std::string>& rels,
                                           std::string* mediaType = nullptr,
                                           std::optional<std::string>* fileURL = nullptr) const;
    // A picture fill over the box: stretched (into its fillRect) or tiled,
    // placed as the group places the box; with an outline (in the box's
    // unturned frame) the pixels outside it are clear.
    std::optional<Dict> pictureFill(pugi::xml_node blipFill, const ShapeXfrm& box, const CGAffineTransform& t,
                                    const std::map<std::string, std::string>& rels,
                                    const DictList* outline) const;
    std::optional<std::vector<uint8_t>> applyImageEffects(std::span<const uint8_t> rgba, int64_t w, int64_t h,
                                                          pugi::xml_node blip) const;
    DictList convertChart(pugi::xml_node root, double x, double y, double w, double h,
                          const CGAffineTransform& t) const;
    // What a chart shows that its redrawing leaves out (title, legend, axis
    // titles, category and data labels, gridlines, further chart kinds), in
    // the order a reader meets them.
    static std::vector<std::string> chartPartsNotDrawn(pugi::xml_node root);
    DictList convertTable(pugi::xml_node tbl, double x, double y, double w, double h,
                          const CGAffineTransform& t) const;
    // The table style a table names (from the package's table styles) and
    // which of its special rows, columns and bands the table turns on.
    struct TableStyleParts {
        pugi::xml_node style;
        bool firstRow = false, lastRow = false, firstCol = false, lastCol = false, bandRow = false, bandCol = false;
        // The parts of the style (wholeTbl, bands, first and last rows and
        // columns) that apply to the cell spanning rows r … endRow − 1 and
        // columns c … endCol − 1, later ones overriding earlier ones.
        std::vector<pugi::xml_node> forCell(size_t r, size_t c, size_t endRow, size_t endCol, size_t nrows,
                                            size_t ncols) const;
    };
    TableStyleParts tableStyleParts(pugi::xml_node tbl) const;

    // Bullets and numbering.
    static std::optional<std::string> bulletText(pugi::xml_node pPr, int64_t counter);
    static std::string alphaNumber(int64_t n, bool upper);
    static std::string romanNumber(int64_t n, bool upper);
    // A bullet character of a symbol face (Symbol, Wingdings 1–3) as the
    // Unicode character it shows. Text of any other face comes back as it
    // is, but for the symbol faces' private codes (U+F020…U+F0FF), which
    // read as the Symbol face's.
    static std::string symbolFontText(std::string_view typeface, std::string_view text);

    void walkShapeTree(pugi::xml_node tree, const CGAffineTransform& t, const std::map<std::string, std::string>& rels,
                       DictList& out, int depth = 0);

    double slideWidthPt = 720;
    double slideHeightPt = 540;
    // The number the slide being converted shows in its slide-number
    // fields: its place in the deck from the deck's first number on.
    int64_t firstSlideNumber = 1;
    int64_t shownSlideNumber = 1;
    std::map<std::string, std::string, std::less<>> themeColors;
    // Scheme names (bg1, tx1, …) to theme keys for the current slide; a name
    // not in it maps as schemeColorKey says.
    std::map<std::string, std::string, std::less<>> colorMap;
    std::vector<double> themeLineWidths{1.0, 1.5, 2.0};
    std::vector<std::string> groupFillStack;
    // The theme's fmtScheme (fill, line and background styles), or null.
    pugi::xml_node themeFormatScheme;
    std::optional<std::string> themeMajorFont;
    std::optional<std::string> themeMinorFont;
    PlaceholderTable phDefaults;
    // The shape trees of the current slide's layout and master and the
    // master's text styles; null outside a slide (the parts stay parsed in
    // the cache while the import lives).
    pugi::xml_node slideLayoutTree;
    pugi::xml_node slideMasterTree;
    pugi::xml_node masterTextStyles;
    // The root of the package's table styles part, or null.
    pugi::xml_node tableStyleList;
    bool ocrEnabled = false;

    PPTXMiniZip& zip() { return zip_; }
    // Notes something of the current slide that is not drawn.
    void leaveOut(ImportOmissionKind kind, std::string_view detail, int64_t count = 1) const {
        slideReport_.add(kind, detail, count);
    }
    // How many parts have been parsed so far (each at most once per import).
    size_t partsParsed() const { return partsParsed_; }

private:
    OrvPPTXImport(PPTXMiniZip zip, PPTXImportLimits limits) : zip_(std::move(zip)), limits_(limits) {}

    // Reading an entry caches its bytes; the package itself never changes.
    mutable PPTXMiniZip zip_;
    PPTXImportLimits limits_;
    ImageDecode imageDecode_;
    MetafileImport metafileImport_;
    PDFTextRecogniser ocr_;
    std::map<std::string, PPTXXml::Document, std::less<>> parsed_[2];
    size_t partsParsed_ = 0;
    // While a master's or layout's own shapes are walked: their placeholders
    // are left out.
    bool skipPlaceholders_ = false;
    // Diagrams being drawn inside one another.
    int diagramDepth_ = 0;
    // The relationships of the part whose shapes are being converted.
    const std::map<std::string, std::string>* shapeRels_ = nullptr;
    // What the current slide leaves out.
    mutable ImportReport slideReport_;
    // The placeholders of the current layout by index and by kind, and the
    // master's by the kind they stand for.
    std::map<std::string, pugi::xml_node, std::less<>> layoutByIndex_, layoutByType_, masterByKind_;
    // While a style reference is resolved: the colour its theme entry's
    // phClr stands for (six hex digits).
    mutable std::optional<std::string> styleColor_;
};

// The extensions (lower case, without the dot) of the packages the importer
// reads: presentations, macro-enabled presentations, templates and shows
// hold their slides the same way.
inline constexpr std::string_view kPresentationExtensions[] = {"pptx", "pptm", "potx", "ppsx"};
bool isPresentationExtension(std::string_view lowerExtension);

// The default theme colour scheme, name → six upper-case hex digits.
const std::map<std::string, std::string, std::less<>>& pptxDefaultThemeColors();
