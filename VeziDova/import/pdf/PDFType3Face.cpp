#include "VeziDova/import/pdf/PDFType3Face.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <string_view>

#include "VeziDova/import/pdf/PDFContentInterpreter.h"
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFImageXObject.h"
#include "VeziDova/import/pdf/PDFSetAdvances.h"
#include "VeziDova/text/Type1Program.h"

namespace {

using Type1Program::Outline;

// Bounds on what one glyph may ask for.
constexpr int64_t kMaxBitmapSide = 1024;
constexpr int64_t kMaxBitmapSamples = int64_t{1} << 18;
constexpr size_t kMaxTokens = size_t{1} << 16;
constexpr size_t kMaxMasksPerGlyph = 16;
constexpr size_t kMaxSaves = 32;
// Contour segments of one glyph and of the whole face (a bitmap of
// scattered samples gives four for each).
constexpr size_t kMaxGlyphSegments = size_t{1} << 16;
constexpr size_t kMaxFaceSegments = size_t{1} << 20;

bool isWhite(uint8_t c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool isDelimiter(uint8_t c) { return std::string_view("()<>[]{}/%").find(char(c)) != std::string_view::npos; }

std::optional<int64_t> positiveInteger(const PDFDocument2& doc, const PDFDict& d, std::string_view key) {
    const auto n = doc.resolve(d.get(key)).asNumber();
    if (!n || !(*n >= 1) || !(*n <= double(kMaxBitmapSide)) || *n != std::floor(*n)) return std::nullopt;
    return int64_t(*n);
}

// The squares of one image mask's painted samples, as contours of the
// outline through `toEm` (the unit square of image space to the em). Samples
// of a row are joined into runs, and a run repeated on the rows below into
// one rectangle. False when the image is no one-bit mask this reads.
bool addImageMask(const PDFDocument2& doc, const PDFObj& stream, const CGAffineTransform& toEm, Outline& out) {
    const PDFDict* d = stream.dictionary();
    if (!d || doc.resolve(d->get("ImageMask")).asBool() != true) return false;
    const auto w = positiveInteger(doc, *d, "Width"), h = positiveInteger(doc, *d, "Height");
    if (!w || !h || *w * *h > kMaxBitmapSamples) return false;
    if (const auto bpc = doc.resolve(d->get("BitsPerComponent")).asNumber(); bpc && *bpc != 1) return false;
    // Samples of 0 paint, unless the decode array turns them round.
    bool onePaints = false;
    if (const PDFObj decode = doc.resolve(d->get("Decode")); const PDFArray* a = decode.asArray()) {
        const auto first = a->size() == 2 ? doc.resolve((*a)[0]).asNumber() : std::nullopt;
        if (!first) return false;
        onePaints = *first == 1;
    }
    const size_t rowBytes = size_t((*w + 7) / 8);
    std::optional<PDFBytes> bytes;
    const std::vector<std::string> filters = doc.streamFilters(stream);
    if (std::any_of(filters.begin(), filters.end(), PDFDocument2::isImageCompression)) {
        // A bitmap compressed as images are (Ghostscript writes the glyphs of
        // the bitmap fonts it re-writes as CCITT fax data): the image decoder
        // gives its painted samples, the decode array applied.
        PDFImageContext context;
        context.fill = std::array<uint8_t, 3>{0, 0, 0};
        const auto pixels = decodePDFImageXObject(doc, stream, *d, context);
        if (!pixels || pixels->width != *w || pixels->height != *h ||
            pixels->rgba.size() < size_t(*w) * size_t(*h) * 4)
            return false;
        std::vector<uint8_t> bits(rowBytes * size_t(*h), 0);
        for (int64_t y = 0; y < *h; ++y)
            for (int64_t x = 0; x < *w; ++x)
                if (pixels->rgba[(size_t(y) * size_t(*w) + size_t(x)) * 4 + 3] >= 128)
                    bits[size_t(y) * rowBytes + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        bytes = PDFBytes(std::move(bits));
        onePaints = true;
    } else {
        bytes = doc.decodeStreamData(stream, rowBytes * size_t(*h));
    }
    if (!bytes || bytes->size() < rowBytes * size_t(*h)) return false;
    const std::span<const uint8_t> data = bytes->span();

    bool fits = true;
    const auto emit = [&](int64_t x0, int64_t x1, int64_t r0, int64_t r1) {
        if (out.segments.size() + 4 > kMaxGlyphSegments) {
            fits = false;
            return;
        }
        const double u0 = double(x0) / double(*w), u1 = double(x1) / double(*w);
        const double top = 1 - double(r0) / double(*h), bottom = 1 - double(r1) / double(*h);
        const CGPoint corners[4] = {CGPoint{u0, bottom}.applying(toEm), CGPoint{u1, bottom}.applying(toEm),
                                    CGPoint{u1, top}.applying(toEm), CGPoint{u0, top}.applying(toEm)};
        for (size_t k = 0; k < 4; ++k)
            out.segments.push_back(
                {k == 0 ? Outline::Verb::move : Outline::Verb::line, {corners[k].x, corners[k].y, 0, 0, 0, 0}});
    };
    // Runs open on the row above: (first, past the last sample) → first row.
    std::map<std::pair<int64_t, int64_t>, int64_t> open;
    std::set<std::pair<int64_t, int64_t>> runs;
    for (int64_t r = 0; r <= *h; ++r) {
        runs.clear();
        if (r < *h) {
            const uint8_t* row = data.data() + size_t(r) * rowBytes;
            const auto painted = [&](int64_t x) { return (((row[x / 8] >> (7 - x % 8)) & 1) != 0) == onePaints; };
            for (int64_t x = 0; x < *w;) {
                if (!painted(x)) {
                    ++x;
                    continue;
                }
                const int64_t start = x;
                while (x < *w && painted(x)) ++x;
                runs.insert({start, x});
            }
        }
        for (auto it = open.begin(); it != open.end();) {
            if (runs.count(it->first)) {
                ++it;
                continue;
            }
            emit(it->first.first, it->first.second, it->second, r);
            it = open.erase(it);
        }
        for (const auto& run : runs) open.try_emplace(run, r);
    }
    return fits;
}

// The outline one glyph procedure draws, in the em `toEm` maps glyph space
// into; nothing when the procedure does more than fill paths by the non-zero
// rule and place image masks.
// A procedure whose data damage cut is read as far as its operators came
// out whole, and one whose data gives nothing draws nothing: `lost` then says
// which filter gave out and how far the procedure reads.
std::optional<Outline> glyphOutline(const PDFDocument2& doc, const PDFType3Font& font, const PDFObj& procedure,
                                    const CGAffineTransform& toEm, std::optional<PDFType3Font::LostGlyph>& lost) {
    std::string failed;
    bool cut = false;
    std::optional<PDFBytes> bytes = doc.decodeStreamData(procedure, 0, &failed, &cut);
    if (bytes && cut) bytes = bytes->slice(0, pdfWholeOperatorsLength(bytes->span()));
    if (!bytes || cut) {
        lost = PDFType3Font::LostGlyph{
            {}, failed.empty() ? std::string("glyph procedure") : failed, bytes ? bytes->size() : 0};
        if (!bytes) return Outline{};
    }
    const std::span<const uint8_t> d = bytes->span();
    const PDFDict* resources = font.resources.dictionary();
    const PDFObj xObjects = resources ? doc.resolve(resources->get("XObject")) : PDFObj();
    Outline out;
    std::vector<Outline::Segment> path;  // the path being built, not yet filled
    CGPoint start{0, 0}, current{0, 0};
    bool closed = false;
    std::vector<double> numbers;
    std::string name;
    CGAffineTransform ctm = CGAffineTransform::identity;
    std::vector<CGAffineTransform> saved;
    size_t masks = 0, tokens = 0, i = 0;
    while (i < d.size()) {
        const uint8_t c = d[i];
        if (!isWhite(c) && c != '%' && ++tokens > kMaxTokens) return std::nullopt;
        if (isWhite(c)) {
            ++i;
            continue;
        }
        if (c == '%') {
            while (i < d.size() && d[i] != '\n' && d[i] != '\r') ++i;
            continue;
        }
        size_t end = i + 1;
        if (c == '/') {
            while (end < d.size() && !isWhite(d[end]) && !isDelimiter(d[end])) ++end;
            name.assign(reinterpret_cast<const char*>(d.data()) + i + 1, end - i - 1);
            i = end;
            continue;
        }
        if (isDelimiter(c)) return std::nullopt;  // strings, arrays and dictionaries belong to other operators
        while (end < d.size() && !isWhite(d[end]) && !isDelimiter(d[end])) ++end;
        const std::string_view token(reinterpret_cast<const char*>(d.data()) + i, end - i);
        i = end;
        if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
            double v = 0;
            const char* first = token.data() + (c == '+' ? 1 : 0);
            const auto [ptr, ec] = std::from_chars(first, token.data() + token.size(), v);
            if (ec != std::errc() || ptr != token.data() + token.size() || !std::isfinite(v)) return std::nullopt;
            numbers.push_back(v);
            if (numbers.size() > 6) return std::nullopt;
            continue;
        }
        const CGAffineTransform toGlyph = ctm.concatenating(toEm);
        const auto point = [&](size_t k) { return CGPoint{numbers[k], numbers[k + 1]}.applying(toGlyph); };
        const auto add = [&](Outline::Verb verb, std::initializer_list<CGPoint> points) {
            Outline::Segment segment{verb, {0, 0, 0, 0, 0, 0}};
            size_t k = 0;
            for (const CGPoint& q : points) {
                segment.p[k++] = q.x;
                segment.p[k++] = q.y;
            }
            // A segment after a closed contour starts a new one where that began.
            if (verb != Outline::Verb::move && closed)
                path.push_back({Outline::Verb::move, {start.x, start.y, 0, 0, 0, 0}});
            closed = false;
            path.push_back(segment);
            if (verb == Outline::Verb::move) start = points.begin()[0];
            current = points.begin()[points.size() - 1];
        };
        if (token == "d0" || token == "d1") {
            // The box of d1 says nothing the glyph's own marks do not.
        } else if (token == "m" || token == "l") {
            if (numbers.size() != 2 || (token == "l" && path.empty())) return std::nullopt;
            add(token == "m" ? Outline::Verb::move : Outline::Verb::line, {point(0)});
        } else if (token == "c" || token == "v" || token == "y") {
            const size_t want = token == "c" ? 6 : 4;
            if (numbers.size() != want || path.empty()) return std::nullopt;
            if (token == "c")
                add(Outline::Verb::curve, {point(0), point(2), point(4)});
            else if (token == "v")
                add(Outline::Verb::curve, {current, point(0), point(2)});
            else
                add(Outline::Verb::curve, {point(0), point(2), point(2)});
        } else if (token == "re") {
            if (numbers.size() != 4) return std::nullopt;
            const double x = numbers[0], y = numbers[1], w = numbers[2], h = numbers[3];
            add(Outline::Verb::move, {CGPoint{x, y}.applying(toGlyph)});
            add(Outline::Verb::line, {CGPoint{x + w, y}.applying(toGlyph)});
            add(Outline::Verb::line, {CGPoint{x + w, y + h}.applying(toGlyph)});
            add(Outline::Verb::line, {CGPoint{x, y + h}.applying(toGlyph)});
            current = start;
            closed = true;
        } else if (token == "h") {
            // Contours of a face close themselves.
            current = start;
            closed = !path.empty();
        } else if (token == "f" || token == "F") {
            // The non-zero rule, which a face's outlines are filled by too.
            if (out.segments.size() + path.size() > kMaxGlyphSegments) return std::nullopt;
            out.segments.insert(out.segments.end(), path.begin(), path.end());
            path.clear();
            closed = false;
        } else if (token == "n") {
            path.clear();
            closed = false;
        } else if (token == "cm") {
            if (numbers.size() != 6 || !path.empty()) return std::nullopt;
            ctm = CGAffineTransform(numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5])
                      .concatenating(ctm);
        } else if (token == "q") {
            if (saved.size() >= kMaxSaves) return std::nullopt;
            saved.push_back(ctm);
        } else if (token == "Q") {
            if (saved.empty()) return std::nullopt;
            ctm = saved.back();
            saved.pop_back();
        } else if (token == "BI") {
            ContentScanner scanner(*bytes);
            scanner.i = i;
            std::optional<PDFInlineImage> image = readInlineImage(scanner);
            i = std::max(scanner.i, i);
            if (!image || ++masks > kMaxMasksPerGlyph) return std::nullopt;
            const PDFObj stream = PDFObj::makeStream(image->dict, std::move(image->data));
            if (!addImageMask(doc, stream, ctm.concatenating(toEm), out)) return std::nullopt;
        } else if (token == "Do") {
            const PDFDict* byName = xObjects.dictionary();
            const PDFObj* entry = byName ? byName->find(name) : nullptr;
            if (!entry || ++masks > kMaxMasksPerGlyph) return std::nullopt;
            const PDFObj stream = doc.resolve(*entry);
            const PDFDict* dict = stream.isStream() ? stream.dictionary() : nullptr;
            if (!dict || !doc.resolve(dict->get("Subtype")).isName("Image")) return std::nullopt;
            if (!addImageMask(doc, stream, ctm.concatenating(toEm), out)) return std::nullopt;
        } else {
            return std::nullopt;
        }
        numbers.clear();
        name.clear();
    }
    return out;
}

}  // namespace

std::optional<EmbeddedFontImport::Extracted> pdfType3GlyphFace(const PDFDocument2& doc, const PDFType3Font& font,
                                                               const std::vector<PDFType3FaceGlyph>& glyphs,
                                                               std::map<uint32_t, PDFType3Font::LostGlyph>* lost) {
    const double em = font.textSizeScale;
    if (glyphs.empty() || glyphs.size() > 255 || !(em > 1e-6) || !(em < 1e6)) return std::nullopt;
    // Glyph space → text space, upright → the face's 1000-unit em, which is
    // the font's text size scale of text space.
    const CGAffineTransform toEm = font.uprightMatrix().concatenating(CGAffineTransform::scale(1000 / em, 1000 / em));
    std::vector<Type1Program::NamedOutline> outlines;
    std::vector<uint8_t> codes;
    std::set<std::string> names;
    bool painted = false;
    size_t segments = 0;
    std::map<std::string, PDFType3Font::LostGlyph> lostByName;
    for (const PDFType3FaceGlyph& g : glyphs) {
        if (g.code > 0xFF) return std::nullopt;
        // Codes of one name draw one glyph, which the Differences give them all.
        if (!names.insert(g.name).second) continue;
        std::optional<PDFType3Font::LostGlyph> damage;
        auto outline = glyphOutline(doc, font, g.procedure, toEm, damage);
        // What came out of a broken procedure may stop inside what it was
        // drawing (a bitmap's samples): the glyph then draws nothing.
        if (!outline && damage) outline = Outline{};
        if (!outline && g.blank) continue;
        if (!outline) return std::nullopt;
        if (damage) {
            damage->name = g.name;
            lostByName.emplace(g.name, std::move(*damage));
        }
        segments += outline->segments.size();
        if (segments > kMaxFaceSegments) return std::nullopt;
        painted = painted || !outline->segments.empty();
        outline->advance = std::isfinite(g.advance) ? g.advance / em : 0;
        outlines.push_back({g.name, std::move(*outline)});
        codes.push_back(uint8_t(g.code));
    }
    if (!painted) return std::nullopt;
    const auto cff = Type1Program::outlinesToCFF("Type3", outlines, codes);
    if (!cff) return std::nullopt;
    auto face =
        EmbeddedFontImport::extractFont(std::nullopt, std::span<const uint8_t>(*cff), std::string_view("Type1C"));
    if (face && lost)
        for (const PDFType3FaceGlyph& g : glyphs)
            if (const auto it = lostByName.find(g.name); it != lostByName.end()) lost->emplace(g.code, it->second);
    return face;
}

namespace {

// Thousandths of text space a writer rounds the advances it sets to.
constexpr double kMoveRounding = 4;
// Uses kept per font.
constexpr size_t kMostMoves = size_t{1} << 16;

// One string or array of a font: each glyph followed by another is a use,
// the moves between them taken off its width.
void gatherShown(const PDFArray& items, const PDFCodeWidthMap& widths, PDFType3Moves& out) {
    const double* pendingWidth = nullptr;
    uint32_t pendingCode = 0;
    double move = 0;
    for (const PDFObj& item : items) {
        if (const auto n = item.asNumber()) {
            if (std::isfinite(*n)) move += *n;
            continue;
        }
        const std::string* bytes = item.asString();
        if (!bytes) continue;
        for (const char byte : *bytes) {
            if (pendingWidth) {
                ++out.steps;
                if (std::fabs(move) > kMoveRounding / 2) ++out.moved;
                if (out.steps <= kMostMoves) out.advancesOfCode[pendingCode].push_back(*pendingWidth - move);
            }
            pendingCode = uint8_t(byte);
            pendingWidth = widths.find(pendingCode);
            move = 0;
        }
    }
}

}  // namespace

std::map<std::string, PDFType3Moves> gatherPDFType3Moves(const PDFBytes& content, const PDFFontTables& fonts) {
    std::map<std::string, PDFType3Moves> out;
    std::map<std::string, const PDFCodeWidthMap*> read;
    for (const auto& [name, type3] : fonts.fontType3) {
        const auto face = fonts.fontEmbeddedFont.find(name);
        const auto widths = fonts.fontWidthMaps.find(name);
        if (type3 && face != fonts.fontEmbeddedFont.end() && face->second && widths != fonts.fontWidthMaps.end() &&
            widths->second && !widths->second->empty())
            read.emplace(name, widths->second.get());
    }
    if (read.empty()) return out;
    scanPDFShownArrays(content, [&](const PDFArray& items, const PDFShownTextState& t) {
        const auto widths = read.find(t.font);
        if (widths == read.end() || t.charSpacing != 0 || t.wordSpacing != 0 || t.horizontalScale != 100) return;
        gatherShown(items, *widths->second, out[t.font]);
    });
    return out;
}

std::map<uint32_t, double> pdfType3SetAdvancesOf(const PDFType3Moves& moves, const PDFCodeWidthMap& widths) {
    std::map<uint32_t, double> out;
    if (moves.steps < 10 || double(moves.moved) < 0.75 * double(moves.steps)) return out;
    std::vector<double> sorted;
    for (const auto& [code, uses] : moves.advancesOfCode) {
        const double* width = widths.find(code);
        if (!width || uses.empty()) continue;
        sorted.assign(uses.begin(), uses.end());
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted[sorted.size() / 2];
        const auto agreeing = std::count_if(sorted.begin(), sorted.end(),
                                            [&](double a) { return std::fabs(a - median) <= kMoveRounding; });
        if (double(agreeing) < 0.75 * double(sorted.size())) continue;
        if (!(median > 0) || std::fabs(median - *width) <= kMoveRounding) continue;
        if (sorted.size() == 1 && median > *width) continue;
        out.emplace(code, median);
    }
    return out;
}

bool pdfType3SetRightToLeft(const PDFType3Moves& moves) {
    size_t uses = 0, back = 0;
    for (const auto& [code, advances] : moves.advancesOfCode)
        for (const double a : advances) {
            ++uses;
            if (a < -kMoveRounding) ++back;
        }
    return uses >= 10 && double(back) >= 0.75 * double(uses);
}
