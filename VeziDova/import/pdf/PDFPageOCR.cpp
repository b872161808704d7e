/*
 * Turns lines recognised in a page's images into text objects. The bounds of the page's existing
 * text are gathered first, then each image with held pixels and a full position goes to the
 * recogniser, and a line is kept only where that text leaves its place free.
 */
#include "VeziDova/import/pdf/PDFPageOCR.h"

#include "VeziDova/import/pdf/ImportDict.h"
#include "VeziDova/import/pdf/ImportedGeometry.h"
#include "VeziDova/import/pdf/PDFHeldPixels.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "base/Utf.h"
#include "base/WhiteSpace.h"

#include <algorithm>
#include <cmath>

namespace {

bool hasCJK(const std::string& s) {
    // No increment here: decodeUtf8 moves i past each character it reads.
    for (size_t i = 0; i < s.size();) {
        const char32_t c = base::decodeUtf8(s, i);
        if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xFF00 && c <= 0xFFEF)) return true;
    }
    return false;
}

bool coveredByText(const CGRect& r, const std::vector<CGRect>& texts) {
    for (const CGRect& e : texts) {
        const double x0 = std::max(r.minX(), e.minX()), x1 = std::min(r.maxX(), e.maxX());
        const double y0 = std::max(r.minY(), e.minY()), y1 = std::min(r.maxY(), e.maxY());
        // Written as negated tests so that a NaN extent is skipped as well as an empty overlap.
        if (!(x1 - x0 > 0) || !(y1 - y0 > 0)) continue;
        // Measured against the smaller box, so a short word inside a long line counts: 20×10
        // within 200×10 gives 200/200 = 1, over 0.3.
        const double smaller = std::min(e.width() * e.height(), r.width() * r.height());
        if (smaller > 0 && (x1 - x0) * (y1 - y0) / smaller > 0.3) return true;
    }
    return false;
}

}  // namespace

std::vector<JSONObject> ocrPDFPageImages(std::vector<JSONObject> annots, const PDFTextRecogniser& recognise) {
    // Calling an empty std::function would throw.
    if (!recognise) return annots;
    std::vector<CGRect> texts;
    for (const JSONObject& o : annots) {
        const JSONValue* type = o.find("type");
        if (type && type->ifString() && *type->ifString() == "text")
            if (const auto r = importedTextBounds(o)) texts.push_back(*r);
    }
    // Kept apart because growing annots inside the loop would invalidate o; texts isn't extended
    // either, so recognised lines are not tested against each other.
    std::vector<JSONObject> added;
    for (const JSONObject& o : annots) {
        const JSONValue* type = o.find("type");
        if (!type || !type->ifString() || *type->ifString() != "image") continue;
        const JSONValue* url = o.find("dataUrl");
        if (!url || !url->ifString()) continue;
        const auto image = PDFHeldPixels::pixels(*url->ifString());
        if (!image || image->width < 1 || image->height < 1) continue;
        const auto x = importDictNumber(o, "x"), y = importDictNumber(o, "y");
        const auto w = importDictNumber(o, "w"), h = importDictNumber(o, "h");
        if (!x || !y || !w || !h) continue;
        for (const PDFRecognisedLine& line : recognise(image->pixels, image->width, image->height)) {
            const std::string text(base::trimWhiteSpaceAndNewlines(line.text));
            if (text.empty()) continue;
            // Fractions become page coordinates: x 100, w 400 and line.x 0.25 give 200.
            const CGRect r(*x + line.x * *w, *y + line.y * *h, std::max(line.w * *w, 2.0), std::max(line.h * *h, 2.0));
            if (coveredByText(r, texts)) continue;
            // A height of 20 gives size 15, or 13 with CJK characters; low lines stop at 6.
            const double size = std::max(std::round(r.height() * (hasCJK(text) ? 0.66 : 0.75)), 6.0);
            JSONObject t;
            t.set("type", "text");
            t.set("x", r.origin.x);
            t.set("y", r.origin.y);
            t.set("text", text);
            t.set("size", size);
            t.set("color", "#000000");
            t.set("fillColor", "transparent");
            t.set("textAlign", "left");
            t.set("noWrap", true);
            t.set("w", 2.0);
            t.set("autoWidth", true);
            t.set("rotation", 0.0);
            added.push_back(std::move(t));
        }
    }
    // Appended last, leaving the existing objects' order unchanged.
    for (auto& t : added) annots.push_back(std::move(t));
    return annots;
}
