#pragma once
// The drawing interface on one PDF page. Every call appends operator lines to
// the page's content text; every image, transparency state and gradient is
// written at once as a numbered object of the document's writer and named on
// the page (GS1, Im1, P1, SM1, … counted per page; object numbers count per
// document). A JPEG file is written once per document, however often and on
// however many pages it is drawn; nothing else is shared between pages: any
// other image drawn twice is written twice.
//
// Page builders call, in this order: the constructor, setPageScale, all
// drawing of the page, writeContentStream, resourcesDictionary. One sink per
// page, used on the document's one thread.

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "VeziDova/export/PDFContentStream.h"
#include "VeziDova/export/PDFWriter.h"
#include "VeziDova/export/VectorDrawSink.h"
#include "VeziDova/export/EmbeddedFontRegistry.h"
#include "VeziDova/text/FontEmbedSource.h"

class PDFPageSink final : public VectorDrawSink {
public:
    // A resource of the page: its name and the object it refers to.
    struct Resource {
        std::string name;
        int64_t id = 0;
        bool operator==(const Resource&) const = default;
    };
    enum class AlphaKind { fill, stroke };
    struct PageScale {
        double sx = 1;
        double sy = 1;
    };

    // standardFontIds: the eight standard font objects F1–F8 (any other count
    // means the document has none and standard-font text is not drawn).
    // Without a registry and a source, no text is embedded.
    PDFPageSink(PDFWriter& writer, std::vector<int64_t> standardFontIds,
                std::shared_ptr<EmbeddedFontRegistry> fontEmbedder, std::optional<FontEmbedSource> embedSource);
    // A sink is one page; a copy would fork its names and counters.
    PDFPageSink(const PDFPageSink&) = delete;
    PDFPageSink& operator=(const PDFPageSink&) = delete;

    void setPageScale(double sx, double sy) override;
    void moveTo(double x, double y) override;
    void lineTo(double x, double y) override;
    void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) override;
    void closePath() override;
    void fillPath(double r, double g, double b, double alpha, bool evenOdd) override;
    void strokePath(double r, double g, double b, double alpha, double lineWidth) override;
    void drawRGBAImage(std::span<const uint8_t> rgba, int64_t width, int64_t height, double x, double y, double w,
                       double h) override;
    bool supportsImageObjects() const override { return true; }
    bool drawRGBAImageTransformed(std::span<const uint8_t> rgba, int64_t width, int64_t height, double a, double b,
                                  double c, double d, double tx, double ty) override;
    bool drawJPEGImage(std::span<const uint8_t> jpeg, int64_t width, int64_t height, int components, double a,
                       double b, double c, double d, double tx, double ty) override;
    bool supportsClipping() const override { return true; }
    void beginClip(bool evenOdd) override;
    void endClip() override;
    bool beginTransform(double a, double b, double c, double d, double tx, double ty) override;
    void endTransform() override;
    void drawStandardFontText(std::string_view text, bool monospace, bool bold, bool italic, double fontSize,
                              double x, double y, double rotationDeg, double r, double g, double b) override;
    bool drawEmbeddedFontGlyphs(std::string_view text, int family, bool bold, bool italic, double fontSize,
                                double x, double y, double rotationDeg, double r, double g, double b) override;
    bool drawImportedFaceGlyphs(std::string_view text, std::string_view contentId, double fontSize, double x,
                                double y, double rotationDeg, double r, double g, double b) override;
    std::optional<int64_t> embeddedFontOf(int family, bool bold, bool italic, char32_t scalar) const override;
    void beginDecoration() override { cs_.beginDecoration(); }
    void endDecoration() override { cs_.endDecoration(); }
    void beginRightToLeftRun() override { rightToLeftRun_ = true; }
    void endRightToLeftRun() override { rightToLeftRun_ = false; }
    bool supportsGradients() const override { return true; }
    bool fillPathWithGradient(const PDFGradientBuilder::ResolvedGradient& gradient, bool evenOdd) override;
    bool strokePathWithGradient(const PDFGradientBuilder::ResolvedGradient& gradient, double lineWidth) override;

    // The content text as a stream object (no filter); its number.
    int64_t writeContentStream();
    // The page's Resources: Font, ExtGState, XObject and Pattern, each only
    // when it has members. Fonts are the standard fonts the page's text uses
    // (a reader lists every font a page names, and none of these is
    // embedded) and the embedded fonts.
    PDFValue resourcesDictionary() const;

    const PDFContentStream& content() const { return cs_; }
    const std::vector<Resource>& xObjects() const { return xObjects_; }
    const std::vector<Resource>& cidFonts() const { return cidFonts_; }
    const std::vector<Resource>& patterns() const { return patterns_; }
    const std::vector<Resource>& smaskGStates() const { return smaskGStates_; }
    PageScale pageScale() const { return pageScale_; }

private:
    // Opens "q" and selects the state for an alpha below 0.999; false (nothing
    // written) for an opaque one. Exactly one of the two is given.
    bool applyAlpha(std::optional<double> fillAlpha, std::optional<double> strokeAlpha);
    // The image as an XObject (with a soft mask when some pixel is not
    // opaque); nothing, and no object, for an empty or short buffer.
    std::optional<std::string> addImageXObject(std::span<const uint8_t> rgba, int64_t width, int64_t height);
    struct PatternNames {
        std::string pattern;
        std::optional<std::string> softMask;
    };
    // Resolves every character of the text, registers the glyphs with their
    // one font and shows them; false (nothing written) when a character has
    // no glyph, two fonts would be needed or the font cannot be embedded.
    // `standInsAreText` false: a character that stands for a glyph
    // without text (EmbeddedFontImport::isGlyphWithoutText) draws the glyph
    // and gives it no text; one that stands for a glyph of unknown text
    // (EmbeddedFontImport::isGlyphOfUnknownText) gives it U+FFFD.
    bool showGlyphRun(std::string_view text, const std::function<std::optional<ResolvedGlyph>(char32_t)>& resolve,
                      double fontSize, double x, double y, double rotationDeg, double r, double g, double b,
                      bool standInsAreText = true);
    PatternNames addGradientPattern(const PDFGradientBuilder::ResolvedGradient& gradient);
    std::string addXObject(int64_t id);
    void placeXObject(const std::string& name, double a, double b, double c, double d, double tx, double ty);

    // Opaque fills of one colour and rule whose paths follow each other with
    // nothing between them, and whose bounds do not meet, are written as one
    // path, as a page that fills a hatch of many thin bars at once draws it:
    // readers that snap a lone rectangle's edges to whole pixels would draw
    // each bar of its own a pixel wide. The bounds of the path being built
    // (control points included), where it begins in the text, and the last
    // opaque fill: its colour, rule, bounds and where its paint operators lie.
    struct Bounds {
        double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
        // A point that is not a number makes the bounds meet everything.
        void add(double x, double y);
        bool meets(const Bounds& other) const;
        static Bounds everything() { return {-INFINITY, -INFINITY, INFINITY, INFINITY}; }
    };
    struct OpaqueFill {
        double r, g, b;
        bool evenOdd;
        Bounds bounds;
        size_t paintFrom, paintTo;
    };
    void extendPath(double x, double y);
    void endPath() { pathFrom_.reset(); }
    std::optional<size_t> pathFrom_;
    Bounds pathBounds_;
    std::optional<OpaqueFill> lastFill_;

    PDFWriter& writer_;
    PDFContentStream cs_;
    std::map<std::pair<AlphaKind, int64_t>, Resource> extGStates_;
    std::vector<Resource> xObjects_;
    std::vector<Resource> cidFonts_;
    std::vector<Resource> patterns_;
    std::vector<Resource> smaskGStates_;
    int64_t nextGSIndex_ = 0;
    int64_t nextXIndex_ = 0;
    int64_t nextPatternIndex_ = 0;
    int64_t nextSMIndex_ = 0;
    PageScale pageScale_;
    std::vector<int64_t> standardFontIds_;
    std::set<int> usedStandardFonts_;  // indices into standardFontIds_
    std::shared_ptr<EmbeddedFontRegistry> fontEmbedder_;
    std::optional<FontEmbedSource> embedSource_;
    bool rightToLeftRun_ = false;  // between beginRightToLeftRun and endRightToLeftRun
};
