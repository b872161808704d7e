/*
 * Turns the drawing calls of one page into operators in the content text cs_ and, for images,
 * alpha states and gradients, into numbered objects of the document's writer. Path calls append
 * their segments at once and note where the path began and how far it reaches; the painting or
 * clipping call after them ends that path. Text goes to a standard font or through showGlyphRun,
 * which settles fonts and glyphs for the whole run before it appends an operator. The page scale
 * must be set before the first gradient, and the content stream and resources taken after the last
 * drawing call, because both record the state of that moment.
 */
#include "VeziDova/export/PDFPageSink.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "VeziDova/export/PDFGradientBuilder.h"
#include "VeziDova/export/PDFStandardFonts.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "base/Bidi.h"
#include "base/Utf.h"

namespace {

// Alphas from here up are painted as opaque: no state, no "q" … "Q".
constexpr double kOpaqueAlpha = 0.999;

struct TextMatrix {
    double a, b, c, d;
};

// Rotation part of a text matrix; the position is passed on separately. 0° gives the identity (1,
// 0, 0, 1), and 90° gives about (0, -1, 1, 0), so a positive angle turns the baseline from +x
// towards -y.
TextMatrix textMatrix(double rotationDeg) {
    const double theta = rotationDeg * std::numbers::pi / 180;
    const double cosT = std::cos(theta), sinT = std::sin(theta);
    return {cosT, -sinT, sinT, cosT};
}

// width × height pixels of `bytesPerPixel` bytes, or nothing when the count
// does not fit in 64 bits (no buffer can hold that many).
std::optional<uint64_t> pixelBytes(int64_t width, int64_t height, uint64_t bytesPerPixel) {
    const auto w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
    // Dividing first keeps the test itself from overflowing. Both sides must be at least 1, which
    // addImageXObject checks before it calls: a height of 0 would divide by zero, and a negative
    // side would turn into a huge unsigned number.
    if (w > UINT64_MAX / bytesPerPixel / h) return std::nullopt;
    return w * h * bytesPerPixel;
}

PDFValue::Dict imageDict(int64_t width, int64_t height, const char* colorSpace) {
    return {{"Type", PDFValue::name("XObject")},
            {"Subtype", PDFValue::name("Image")},
            {"Width", PDFValue::integer(width)},
            {"Height", PDFValue::integer(height)},
            {"ColorSpace", PDFValue::name(colorSpace)},
            {"BitsPerComponent", PDFValue::integer(8)}};
}

void appendResources(PDFValue::Dict& dict, const std::vector<PDFPageSink::Resource>& resources) {
    for (const PDFPageSink::Resource& r : resources) dict.emplace_back(r.name, PDFValue::ref(r.id));
}

}  // namespace

PDFPageSink::PDFPageSink(PDFWriter& writer, std::vector<int64_t> standardFontIds,
                         std::shared_ptr<EmbeddedFontRegistry> fontEmbedder,
                         std::optional<FontEmbedSource> embedSource)
    : writer_(writer),
      standardFontIds_(std::move(standardFontIds)),
      fontEmbedder_(std::move(fontEmbedder)),
      embedSource_(std::move(embedSource)) {}

// The scale goes into the content text and is also kept, since addGradientPattern needs it again:
// a PDF pattern's matrix maps to the page's initial space, not to the one scaled by operators.
void PDFPageSink::setPageScale(double sx, double sy) {
    pageScale_ = {sx, sy};
    cs_.pageScale(sx, sy);
}

void PDFPageSink::Bounds::add(double x, double y) {
    // std::min and std::max would pass over a NaN here, and the bounds would look smaller than the
    // path is. Once set to everything, the bounds stay so for the rest of the path, which keeps
    // that path from joining another fill.
    if (!std::isfinite(x) || !std::isfinite(y)) {
        *this = everything();
        return;
    }
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
}

// Bounds that touch meet.
bool PDFPageSink::Bounds::meets(const Bounds& o) const {
    // With equal y ranges, bars from x 0 to 1 and from 1 to 2 meet, because 1 > 1 is false; bars
    // from 0 to 1 and from 1.5 to 2 do not.
    return !(minX > o.maxX || o.minX > maxX || minY > o.maxY || o.minY > maxY);
}

// Must run before the segment's operator is appended: the text size is then the offset at which
// the path's first operator will stand, and fillPath compares that offset with the end of the last
// paint.
void PDFPageSink::extendPath(double x, double y) {
    if (!pathFrom_) {
        pathFrom_ = cs_.text().size();
        pathBounds_ = {};
    }
    pathBounds_.add(x, y);
}

void PDFPageSink::moveTo(double x, double y) {
    extendPath(x, y);
    cs_.moveTo(x, y);
}

void PDFPageSink::lineTo(double x, double y) {
    extendPath(x, y);
    cs_.lineTo(x, y);
}

void PDFPageSink::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    // A Bézier curve lies within the hull of its end points and control points, so adding the
    // control points gives bounds that may be too large but never too small.
    extendPath(x1, y1);
    extendPath(x2, y2);
    extendPath(x3, y3);
    cs_.curveTo(x1, y1, x2, y2, x3, y3);
}

void PDFPageSink::closePath() { cs_.closePath(); }

// A result of true means that a "q" is open, and the caller must call restoreState after painting.
// The state therefore ends with that one paint.
bool PDFPageSink::applyAlpha(std::optional<double> fillAlpha, std::optional<double> strokeAlpha) {
    const AlphaKind kind = fillAlpha ? AlphaKind::fill : AlphaKind::stroke;
    double alpha = fillAlpha ? *fillAlpha : strokeAlpha.value_or(1);
    if (!(alpha < kOpaqueAlpha)) return false;  // NaN paints opaque as well
    // Readers take ca and CA only from 0 to 1; below 0 is invisible.
    alpha = std::max(alpha, 0.0);
    cs_.saveState();

    // States are shared per kind and whole percent, and the first alpha of a percent is the one
    // written. After 0.5 has made the state for key 50, an alpha of 0.504 also rounds to 50 and
    // reuses that state.
    const std::pair key{kind, static_cast<int64_t>(std::lround(alpha * 100))};
    auto it = extGStates_.find(key);
    if (it == extGStates_.end()) {
        ++nextGSIndex_;
        Resource state{"GS" + std::to_string(nextGSIndex_), 0};
        state.id = writer_.add(PDFValue::dict({{"Type", PDFValue::name("ExtGState")},
                                               {kind == AlphaKind::fill ? "ca" : "CA", PDFValue::number(alpha)}}));
        it = extGStates_.emplace(key, std::move(state)).first;
    }
    cs_.setExtGState(it->second.name);
    return true;
}

void PDFPageSink::fillPath(double r, double g, double b, double alpha, bool evenOdd) {
    // Taken before endPath, which clears pathFrom_. A fill with no path begun has no known extent,
    // so it counts as meeting everything.
    const std::optional<size_t> from = pathFrom_;
    const Bounds bounds = from ? pathBounds_ : Bounds::everything();
    endPath();
    // The path must begin exactly where the last paint ended, so that no other operator lies
    // between the two. Bounds that meet rule out joining, because in one path overlapping parts
    // can cancel each other: under the even-odd rule, or under the nonzero rule when they wind in
    // opposite directions.
    if (!(alpha < kOpaqueAlpha) && from && lastFill_ && *from == lastFill_->paintTo && lastFill_->r == r &&
        lastFill_->g == g && lastFill_->b == b && lastFill_->evenOdd == evenOdd &&
        !lastFill_->bounds.meets(bounds)) {
        // The last fill's paint goes; this path joins its path.
        cs_.erase(lastFill_->paintFrom, lastFill_->paintTo);
        // The union is one box around both paths, gaps included. After bars at x 0 to 1 and 4 to 5
        // the box spans 0 to 5, so a bar of the same height at 2 to 3 meets it and starts a fill
        // of its own.
        lastFill_->bounds.add(bounds.minX, bounds.minY);
        lastFill_->bounds.add(bounds.maxX, bounds.maxY);
        // Erasing moved the new path forward, so the offsets are taken afresh. With the old paint
        // at 40 to 60 and the new path at 60 to 100, the path now lies at 40 to 80 and the paint
        // starts at 80.
        lastFill_->paintFrom = cs_.text().size();
        cs_.setFillRGB(r, g, b);
        cs_.fill(evenOdd);
        lastFill_->paintTo = cs_.text().size();
        return;
    }
    const bool state = applyAlpha(alpha, std::nullopt);
    const size_t paintFrom = cs_.text().size();
    cs_.setFillRGB(r, g, b);
    cs_.fill(evenOdd);
    if (state) {
        cs_.restoreState();
        // A fill inside "q" … "Q" is not offered for joining: its paint is tied to the state
        // around it and cannot be erased on its own.
        lastFill_.reset();
    } else {
        lastFill_ = OpaqueFill{r, g, b, evenOdd, bounds, paintFrom, cs_.text().size()};
    }
}

void PDFPageSink::strokePath(double r, double g, double b, double alpha, double lineWidth) {
    // lastFill_ may stay: the operators appended here put the next path's start past paintTo, so
    // that path cannot join the earlier fill.
    endPath();
    const bool state = applyAlpha(std::nullopt, alpha);
    cs_.setStrokeRGB(r, g, b);
    cs_.setLineWidth(lineWidth);
    cs_.stroke();
    if (state) cs_.restoreState();
}

// Each call makes a new name, even for an object already on the page: one JPEG drawn twice can be
// Im1 and Im2 with the same object number.
std::string PDFPageSink::addXObject(int64_t id) {
    ++nextXIndex_;
    std::string name = "Im" + std::to_string(nextXIndex_);
    xObjects_.push_back({name, id});
    return name;
}

std::optional<std::string> PDFPageSink::addImageXObject(std::span<const uint8_t> rgba, int64_t width,
                                                        int64_t height) {
    if (width < 1 || height < 1) return std::nullopt;
    const std::optional<uint64_t> needed = pixelBytes(width, height, 4);
    // A longer buffer is accepted and its tail ignored. A 2 × 2 image needs 16 bytes, which become
    // 12 bytes of colour and, if some pixel is not opaque, a mask of 4 bytes.
    if (!needed || rgba.size() < *needed) return std::nullopt;

    const size_t pixels = static_cast<size_t>(*needed / 4);
    std::vector<uint8_t> rgb, alpha;
    rgb.reserve(pixels * 3);
    alpha.reserve(pixels);
    bool opaque = true;
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* p = rgba.data() + i * 4;
        rgb.insert(rgb.end(), p, p + 3);
        alpha.push_back(p[3]);
        opaque = opaque && p[3] == 255;
    }

    PDFValue::Dict dict = imageDict(width, height, "DeviceRGB");
    if (!opaque) {
        // The mask is added first because the image's dictionary refers to it by number. An opaque
        // image writes no mask, and its alpha bytes are dropped.
        const int64_t mask =
            writer_.add(PDFValue::stream(imageDict(width, height, "DeviceGray"), std::move(alpha), "RunLengthDecode"));
        dict.emplace_back("SMask", PDFValue::ref(mask));
    }
    return addXObject(writer_.add(PDFValue::stream(std::move(dict), std::move(rgb), "RunLengthDecode")));
}

void PDFPageSink::placeXObject(const std::string& name, double a, double b, double c, double d, double tx,
                               double ty) {
    // The picture's matrix multiplies into the current one, so without the save and restore it
    // would also move everything drawn later.
    cs_.saveState();
    cs_.concatPicture(a, b, c, d, tx, ty);
    cs_.drawXObject(name);
    cs_.restoreState();
}

void PDFPageSink::drawRGBAImage(std::span<const uint8_t> rgba, int64_t width, int64_t height, double x, double y,
                                double w, double h) {
    // A buffer that is empty or too short draws nothing, and the caller is not told;
    // drawRGBAImageTransformed returns false in that case.
    if (auto name = addImageXObject(rgba, width, height)) cs_.drawImage(*name, x, y, w, h);
}

bool PDFPageSink::drawRGBAImageTransformed(std::span<const uint8_t> rgba, int64_t width, int64_t height, double a,
                                           double b, double c, double d, double tx, double ty) {
    auto name = addImageXObject(rgba, width, height);
    if (!name) return false;
    placeXObject(*name, a, b, c, d, tx, ty);
    return true;
}

bool PDFPageSink::drawJPEGImage(std::span<const uint8_t> jpeg, int64_t width, int64_t height, int components,
                                double a, double b, double c, double d, double tx, double ty) {
    // Only grey (1) and RGB (3) files are taken; a file with 4 components returns false before
    // anything is written. The JPEG bytes are not decoded here, so width, height and components
    // must describe them correctly.
    if (width < 1 || height < 1 || jpeg.empty() || (components != 1 && components != 3)) return false;
    // addShared instead of add lets later draws of the same file, on this page or another, refer
    // to the one object.
    const int64_t id = writer_.addShared(PDFValue::stream(
        imageDict(width, height, components == 1 ? "DeviceGray" : "DeviceRGB"),
        std::vector<uint8_t>(jpeg.begin(), jpeg.end()), "DCTDecode"));
    placeXObject(addXObject(id), a, b, c, d, tx, ty);
    return true;
}

// The path built so far becomes the clip. The saved state stays open until endClip, so the two
// calls must come in pairs and nest properly with transforms.
void PDFPageSink::beginClip(bool evenOdd) {
    endPath();
    cs_.saveState();
    cs_.clip(evenOdd);
}

void PDFPageSink::endClip() { cs_.restoreState(); }

// Fills on either side of the state's bounds are in spaces of their own:
// none joins the last fill's path.
bool PDFPageSink::beginTransform(double a, double b, double c, double d, double tx, double ty) {
    // A matrix with determinant 0 flattens the plane and has no inverse, for example (2, 4, 1, 2)
    // with 2·2 − 4·1 = 0. After false no state is open, so endTransform must not be called.
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d) || !std::isfinite(tx) ||
        !std::isfinite(ty) || a * d - b * c == 0)
        return false;
    endPath();
    lastFill_.reset();
    cs_.saveState();
    cs_.concat(a, b, c, d, tx, ty);
    return true;
}

void PDFPageSink::endTransform() {
    endPath();
    lastFill_.reset();
    cs_.restoreState();
}

void PDFPageSink::drawStandardFontText(std::string_view text, bool monospace, bool bold, bool italic,
                                       double fontSize, double x, double y, double rotationDeg, double r, double g,
                                       double b) {
    // Text is drawn only with a full set of standard fonts, because fontIndex may pick any of them
    // and resourcesDictionary uses the index to look up the object number.
    if (text.empty() || standardFontIds_.size() != PDFStandardFonts::baseFontNames.size()) return;
    const int index = PDFStandardFonts::fontIndex(monospace, bold, italic);
    const std::string font = PDFStandardFonts::resourceName(index);
    const TextMatrix m = textMatrix(rotationDeg);
    // Text outside WinAnsi appends nothing here; the renderer sends such runs
    // to the embedded fonts first.
    const size_t before = cs_.text().size();
    cs_.showText(font, fontSize, m.a, m.b, m.c, m.d, x, y, text, r, g, b);
    // The font is listed only if the text grew, so the page's resources do not name a font that
    // draws nothing.
    if (cs_.text().size() != before) usedStandardFonts_.insert(index);
}

bool PDFPageSink::drawEmbeddedFontGlyphs(std::string_view text, int family, bool bold, bool italic, double fontSize,
                                         double x, double y, double rotationDeg, double r, double g, double b) {
    if (text.empty() || !fontEmbedder_ || !embedSource_ || !embedSource_->resolveGlyph) return false;
    const auto& resolve = embedSource_->resolveGlyph;
    return showGlyphRun(
        text, [&](char32_t scalar) { return resolve(family, bold, italic, scalar); }, fontSize, x, y, rotationDeg, r,
        g, b);
}

bool PDFPageSink::drawImportedFaceGlyphs(std::string_view text, std::string_view contentId, double fontSize, double x,
                                         double y, double rotationDeg, double r, double g, double b) {
    if (text.empty() || !fontEmbedder_ || !embedSource_ || !embedSource_->resolveImportedGlyph) return false;
    const auto& resolve = embedSource_->resolveImportedGlyph;
    // An imported face draws a glyph its PDF gave no text through a
    // character that stands for it: the glyph is written as the PDF had it,
    // without text.
    return showGlyphRun(
        text, [&](char32_t scalar) { return resolve(contentId, scalar); }, fontSize, x, y, rotationDeg, r, g, b,
        false);
}

// Works in two stages: everything that can fail comes first and returns false with the content
// text untouched, so the caller can draw the same run another way; the operators follow. The text
// must not be empty, since fontKey is read after the loop; both callers check this.
bool PDFPageSink::showGlyphRun(std::string_view text,
                               const std::function<std::optional<ResolvedGlyph>(char32_t)>& resolve, double fontSize,
                               double x, double y, double rotationDeg, double r, double g, double b,
                               bool standInsAreText) {
    // One run is one font: a run whose characters come from two fonts goes
    // back to the caller, which splits or draws it another way.
    std::vector<uint16_t> glyphs;
    // glyphs, scalars and later texts run in step: the same index means the same character in all
    // three.
    std::vector<char32_t> scalars;
    std::optional<int64_t> fontKey;
    for (size_t i = 0; i < text.size();) {
        const char32_t scalar = base::decodeUtf8(text, i);
        const std::optional<ResolvedGlyph> glyph = resolve(scalar);
        if (!glyph || (fontKey && *fontKey != glyph->fontKey)) return false;
        fontKey = glyph->fontKey;
        glyphs.push_back(glyph->glyphId);
        scalars.push_back(scalar);
    }

    const auto textOf = [&](char32_t scalar) -> std::optional<char32_t> {
        if (!standInsAreText && EmbeddedFontImport::isGlyphWithoutText(scalar)) return std::nullopt;
        if (!standInsAreText && EmbeddedFontImport::isGlyphOfUnknownText(scalar)) return char32_t(0xFFFD);
        // Within a right-to-left run the text recorded for a glyph is the character's mirror
        // image, while the glyph itself was resolved from the character as given.
        return rightToLeftRun_ ? base::bidi::mirrorImage(scalar) : scalar;
    };
    // The run names the font, or copies of it whose maps read the run's
    // glyphs as the characters they are drawn for here: a face may draw one
    // glyph for two characters (a space for a no-break space, a sign set
    // before its consonant drawn under the consonant's character).
    std::vector<std::optional<char32_t>> texts;
    texts.reserve(scalars.size());
    for (const char32_t scalar : scalars) texts.push_back(textOf(scalar));
    const std::optional<EmbeddedFontRegistry::RunFonts> run = fontEmbedder_->runFonts(writer_, *fontKey, glyphs, texts);
    if (!run) return false;

    std::vector<PDFContentStream::GlyphPiece> pieces;
    size_t at = 0;
    for (const EmbeddedFontRegistry::RunPiece& piece : run->pieces) {
        const EmbeddedFontResource& font = piece.font;
        // A font may serve many runs on the page but is listed once, since a name may occur only
        // once in the Font dictionary.
        const bool listed = std::any_of(cidFonts_.begin(), cidFonts_.end(),
                                        [&](const Resource& f) { return f.name == font.resourceName; });
        if (!listed) cidFonts_.push_back({font.resourceName, font.objId});
        // The pieces divide the run in order: 5 glyphs in pieces of 3 and 2 give the ranges 0 to 3
        // and 3 to 5. The minimum keeps a range from passing the end of the glyphs.
        const size_t end = std::min(glyphs.size(), at + piece.glyphCount);
        pieces.push_back({font.resourceName, std::vector<uint16_t>(glyphs.begin() + at, glyphs.begin() + end)});
        at = end;
    }

    // Where no map can read the run, the run says what it reads as.
    std::string replacement;
    if (!run->readsAsText)
        for (const std::optional<char32_t>& own : texts)
            if (own) base::appendUtf8(replacement, *own);
    const TextMatrix m = textMatrix(rotationDeg);
    if (!run->readsAsText) cs_.beginReplacementText(replacement);
    if (pieces.size() == 1)
        cs_.showGlyphs(pieces[0].fontName, fontSize, m.a, m.b, m.c, m.d, x, y, pieces[0].glyphs, r, g, b);
    else
        cs_.showGlyphPieces(pieces, fontSize, m.a, m.b, m.c, m.d, x, y, r, g, b);
    if (!run->readsAsText) cs_.endReplacementText();
    return true;
}

// Gives the key that showGlyphRun compares, without writing anything, so a caller can find where a
// text changes font and split it there. A key does not promise that the font can be embedded; that
// shows only when the run is drawn.
std::optional<int64_t> PDFPageSink::embeddedFontOf(int family, bool bold, bool italic, char32_t scalar) const {
    if (!fontEmbedder_ || !embedSource_ || !embedSource_->resolveGlyph) return std::nullopt;
    const std::optional<ResolvedGlyph> glyph = embedSource_->resolveGlyph(family, bold, italic, scalar);
    if (!glyph) return std::nullopt;
    return glyph->fontKey;
}

PDFPageSink::PatternNames PDFPageSink::addGradientPattern(const PDFGradientBuilder::ResolvedGradient& gradient) {
    ++nextPatternIndex_;
    PatternNames names{"P" + std::to_string(nextPatternIndex_), std::nullopt};
    // The scale is fixed in the pattern object at this point; a later setPageScale does not change
    // patterns already written.
    const PDFGradientBuilder::PatternObjects objects =
        PDFGradientBuilder::writePattern(gradient, pageScale_.sx, pageScale_.sy, writer_);
    patterns_.push_back({names.pattern, objects.pattern});
    if (objects.softMaskState) {
        ++nextSMIndex_;
        names.softMask = "SM" + std::to_string(nextSMIndex_);
        smaskGStates_.push_back({*names.softMask, *objects.softMaskState});
    }
    return names;
}

bool PDFPageSink::fillPathWithGradient(const PDFGradientBuilder::ResolvedGradient& gradient, bool evenOdd) {
    endPath();
    const PatternNames names = addGradientPattern(gradient);
    // The soft mask would stay in force for all later drawing, so it is selected inside its own
    // "q" … "Q". A gradient without one needs no saved state.
    if (names.softMask) {
        cs_.saveState();
        cs_.setExtGState(*names.softMask);
    }
    cs_.setFillPattern(names.pattern);
    cs_.fill(evenOdd);
    if (names.softMask) cs_.restoreState();
    return true;
}

bool PDFPageSink::strokePathWithGradient(const PDFGradientBuilder::ResolvedGradient& gradient, double lineWidth) {
    endPath();
    const PatternNames names = addGradientPattern(gradient);
    if (names.softMask) {
        cs_.saveState();
        cs_.setExtGState(*names.softMask);
    }
    cs_.setStrokePattern(names.pattern);
    cs_.setLineWidth(lineWidth);
    cs_.stroke();
    if (names.softMask) cs_.restoreState();
    return true;
}

int64_t PDFPageSink::writeContentStream() {
    // Takes the content text as it stands; operators appended afterwards are not in the object.
    return writer_.add(PDFValue::stream({}, cs_.bytes()));
}

PDFValue PDFPageSink::resourcesDictionary() const {
    PDFValue::Dict resources;

    PDFValue::Dict fonts;
    // The set is ordered, so the standard fonts come out by index whatever order the page used
    // them in, and the same page gives the same bytes.
    for (int i : usedStandardFonts_)
        fonts.emplace_back(PDFStandardFonts::resourceName(i), PDFValue::ref(standardFontIds_[static_cast<size_t>(i)]));
    appendResources(fonts, cidFonts_);
    if (!fonts.empty()) resources.emplace_back("Font", PDFValue::dict(std::move(fonts)));

    // Alpha states by name in plain string order (GS10 before GS2), then the
    // soft masks of gradients.
    std::vector<Resource> states;
    // The map's order is by kind and percent, not by name, hence the sort that follows.
    for (const auto& [key, state] : extGStates_) states.push_back(state);
    std::sort(states.begin(), states.end(), [](const Resource& a, const Resource& b) { return a.name < b.name; });
    PDFValue::Dict gstates;
    appendResources(gstates, states);
    appendResources(gstates, smaskGStates_);
    if (!gstates.empty()) resources.emplace_back("ExtGState", PDFValue::dict(std::move(gstates)));

    if (!xObjects_.empty()) {
        PDFValue::Dict x;
        appendResources(x, xObjects_);
        resources.emplace_back("XObject", PDFValue::dict(std::move(x)));
    }
    if (!patterns_.empty()) {
        PDFValue::Dict p;
        appendResources(p, patterns_);
        resources.emplace_back("Pattern", PDFValue::dict(std::move(p)));
    }
    return PDFValue::dict(std::move(resources));
}
