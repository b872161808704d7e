#include "VeziDova/import/pdf/PDFOutlinedText.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "VeziDova/geometry/VectorBoolean.h"
#include "VeziDova/import/pdf/ImportedGeometry.h"
#include "VeziDova/import/pdf/PDFAnnotationDecode.h"
#include "VeziDova/text/TextScalars.h"
#include "base/Utf.h"

namespace {

// The image is drawn at this many pixels per page unit, unless the pixel
// budget lowers it.
constexpr double kRasterScale = 4;
static_assert(PDFLimits{}.maxRecognitionPixels == uint64_t(VectorBoolean::kMaxImagePixels),
              "the recognition picture is as large as the rasteriser's own bound by default");

struct Candidate {
    CGRect rect;
    size_t textLength = 0;
    ImportDict annot;
};

double area(const CGRect& r) { return r.width() * r.height(); }

bool isAllowedPunctuation(char32_t c) {
    static constexpr std::u32string_view kAllowed = U" .,-_/:;()[]%+#&'\"<>=*@\u00B0\u00B1";
    return kAllowed.find(c) != std::u32string_view::npos;
}

bool isMarkerKind(const ImportDict& object) {
    const std::string* type = importDictString(object, "type");
    return type && (*type == "ellipse" || *type == "polygon" || *type == "bezier");
}

// A lone "0" or "o" read over a marker is the marker itself.
bool liesOnMarker(const CGRect& line, const std::vector<CGRect>& markers) {
    const CGPoint centre(line.minX() + line.width() / 2, line.minY() + line.height() / 2);
    for (const CGRect& marker : markers) {
        const CGRect overlap = importRectIntersection(line, marker);
        if (!overlap.isEmpty()) {
            const double smaller = std::min(area(line), std::max(area(marker), 1.0));
            if (area(overlap) / smaller > 0.25) return true;
        }
        if (marker.contains(centre)) return true;
    }
    return false;
}

ImportDict textObject(const CGRect& r, const std::string& text) {
    ImportDict t;
    t.set("type", JSONValue("text"));
    t.set("x", JSONValue(r.origin.x));
    t.set("y", JSONValue(r.origin.y));
    t.set("w", JSONValue(r.size.width));
    t.set("h", JSONValue(r.size.height));
    t.set("autoWidth", JSONValue(false));
    t.set("fitWidth", JSONValue(true));
    t.set("fitWidthExact", JSONValue(true));
    t.set("noWrap", JSONValue(true));
    t.set("text", JSONValue(text));
    t.set("size", JSONValue(std::max(r.size.height * 0.85, 6.0)));
    t.set("color", JSONValue("#000000"));
    t.set("rotation", JSONValue(0.0));
    t.set("fillColor", JSONValue("transparent"));
    t.set("textAlign", JSONValue("left"));
    return t;
}

bool overlapsByHalf(const CGRect& a, const CGRect& b) {
    const CGRect overlap = importRectIntersection(a, b);
    if (overlap.isEmpty()) return false;
    const double smaller = std::min(area(a), area(b));
    return smaller > 0 && area(overlap) > 0.5 * smaller;
}

}  // namespace

std::vector<CGRect> findMarkerCandidates(const ImportDictList& shapes) {
    std::vector<CGRect> markers;
    for (const ImportDict& object : shapes) {
        if (!isMarkerKind(object)) continue;
        const std::optional<CGRect> bounds = importedShapeBounds(object);
        if (!bounds) continue;
        const double w = bounds->size.width, h = bounds->size.height;
        if (!(w >= 3 && h >= 3)) continue;
        const double ratio = w / std::max(h, 0.1);
        if (ratio < 0.65 || ratio > 1.55 || w * h > 2500) continue;
        if (!isLightColor(importDictString(object, "fillColor")) || !isDarkColor(importDictString(object, "color")))
            continue;
        const double dx = std::max(0.15 * w, 1.0), dy = std::max(0.15 * h, 1.0);
        markers.emplace_back(bounds->origin.x - dx, bounds->origin.y - dy, w + 2 * dx, h + 2 * dy);
    }
    return markers;
}

bool isAcceptedRecognizedText(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const char32_t c = base::decodeUtf8(text, i);
        if (isAllowedPunctuation(c)) continue;
        if ((U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) == 0) return false;
    }
    return true;
}

RecognizedTexts cleanUpImportedTexts(const ImportDictList& shapes, const CGRect& pageRect,
                                     const std::vector<CGRect>& markers, const PDFTextRecogniser& recognise,
                                     uint64_t maxPixels) {
    const double width = pageRect.size.width, height = pageRect.size.height;
    if (!recognise || !(width > 0) || !(height > 0)) return {};
    const std::vector<Annotation> records = decodeImportedAnnotations(shapes);
    const bool anyFilled = std::any_of(records.begin(), records.end(), [](const Annotation& a) {
        return a.fillColor && *a.fillColor != "transparent";
    });
    if (!anyFilled) return {};
    const VectorBoolean::FilledShapesImage image =
        VectorBoolean::filledShapesImage(records, 0, 0, width, height, kRasterScale,
                                         int64_t(std::min<uint64_t>(maxPixels, uint64_t(std::numeric_limits<int64_t>::max()))));
    if (image.width < 1 || image.height < 1) return {};

    std::vector<Candidate> candidates;
    for (const PDFRecognisedLine& line : recognise(image.rgba, image.width, image.height)) {
        const std::string text(TextScalars::trimWhiteSpace(line.text));
        if (text.empty() || !isAcceptedRecognizedText(text)) continue;
        const CGRect r(width * line.x, height * line.y, std::max(width * line.w, 2.0), std::max(height * line.h, 2.0));
        // A recogniser is outside code: a rectangle it cannot place is no line.
        if (!std::isfinite(r.origin.x) || !std::isfinite(r.origin.y) || !std::isfinite(r.size.width) ||
            !std::isfinite(r.size.height))
            continue;
        const std::string lower = TextScalars::lower(text);
        if ((lower == "0" || lower == "o") && liesOnMarker(r, markers)) continue;
        candidates.push_back({r, TextScalars::characterCount(text), textObject(r, text)});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.textLength > b.textLength; });

    RecognizedTexts result;
    for (Candidate& c : candidates) {
        const bool covered = std::any_of(result.rects.begin(), result.rects.end(),
                                         [&](const CGRect& kept) { return overlapsByHalf(c.rect, kept); });
        if (covered) continue;
        result.rects.push_back(c.rect);
        result.texts.push_back(std::move(c.annot));
    }
    return result;
}
