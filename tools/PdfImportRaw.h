#pragma once
// pdfimport's views of what the content interpreter makes of one page, and of
// a calculator function on its own:
//
//   pdfimport FILE --page N --raw            one JSON object: page box, rotation,
//                                            what the page's budget counted and
//                                            the produced dictionaries in paint
//                                            order (image data cut to its size),
//                                            each text object in an embedded face
//                                            with the glyphs that face draws its
//                                            characters with ("drawnGlyphs")
//   pdfimport FILE --page N --images DIR     each image's pixels as DIR/img-K.png
//                                            (K: the object's index in paint order)
//   pdfimport FILE --page N --render OUT.png [--dpi D]
//                                            the objects drawn on white: fills,
//                                            strokes, gradients and images; no text
//   pdfimport calc PROGRAM N X [Y]           the N outputs of the program for the
//                                            inputs, or "none"
//
// The modes may be combined on one page. They are for looking at the work,
// not for importing: nothing here builds a layout.

#include <cairo.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/codecs/PNGEncoder.h"
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFFunction4.h"
#include "VeziDova/import/pdf/PDFPageContent.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/model/ColorMath.h"
#include "VeziDova/model/JSONIO.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "VeziDova/text/OpenTypeFont.h"
#include "base/FileIO.h"
#include "base/Utf.h"
#include "tools/ToolSupport.h"

namespace PdfImportRaw {

// A rendering larger than this many pixels on either side is refused.
inline constexpr int64_t kMaxRenderSide = 16'384;
inline constexpr double kMaxDpi = 2'400;

struct PageOptions {
    int64_t page = 1;  // from 1
    bool raw = false;
    std::optional<std::filesystem::path> imagesDir;
    std::optional<std::filesystem::path> renderPath;
    double dpi = 72;
};

// The dictionary with its image data replaced by the URL's head, which names
// the pixel size: the payload says nothing a reader of the JSON can use.
inline JSONObject withDataCut(const JSONObject& object) {
    JSONObject out = object;
    const JSONValue* url = object.find("dataUrl");
    if (url && url->ifString()) {
        const std::string& text = *url->ifString();
        const size_t payload = text.find(";base64,");
        out.set("dataUrl", text.substr(0, payload));
    }
    return out;
}

// Each character of a text object's text in the face it names: the glyph it
// draws (-1 for a character the face does not reach; white space and
// characters drawn as nothing left out).
inline std::optional<JSONValue> drawnGlyphsOf(
    const JSONObject& object, const PDFPageContentResult& result,
    std::map<std::string, std::map<char32_t, std::optional<uint16_t>>>& faces) {
    const JSONValue* type = object.find("type");
    const JSONValue* id = object.find("embeddedFontId");
    const JSONValue* text = object.find("text");
    if (!type || !type->ifString() || *type->ifString() != "text" || !id || !id->ifString() || !text ||
        !text->ifString())
        return std::nullopt;
    auto face = faces.find(*id->ifString());
    if (face == faces.end()) {
        const auto bytes = result.embeddedFonts.find(*id->ifString());
        if (bytes == result.embeddedFonts.end()) return std::nullopt;
        std::map<char32_t, std::optional<uint16_t>> glyphs;
        for (const auto& [c, glyph] :
             EmbeddedFontImport::unicodeGlyphs(bytes->second).value_or(std::map<char32_t, uint16_t>{}))
            glyphs.emplace(c, EmbeddedFontImport::drawnGlyphOf(bytes->second, glyph));
        face = faces.emplace(*id->ifString(), std::move(glyphs)).first;
    }
    JSONValue::Array out;
    const std::string& t = *text->ifString();
    for (size_t i = 0; i < t.size();) {
        const base::Utf8Step step = base::utf8Step(t, i);
        if (step.length == 0) break;
        i += step.length;
        if (step.scalar == U' ' || step.scalar == U'\n') continue;
        const auto g = face->second.find(step.scalar);
        if (g == face->second.end())
            out.emplace_back(int64_t(-1));
        else if (g->second)
            out.emplace_back(int64_t(*g->second));
    }
    return JSONValue(std::move(out));
}

inline JSONValue pageJSON(const PDFDocument2& doc, const PDFDict& page, int64_t number,
                          const PDFPageContentResult& result) {
    JSONObject out;
    out.set("page", JSONValue(number));
    const PDFPageBox box = doc.pageBox(page);
    out.set("box", JSONValue(JSONValue::Array{JSONValue(box.x), JSONValue(box.y), JSONValue(box.width),
                                              JSONValue(box.height)}));
    out.set("rotation", JSONValue(int64_t(doc.pageRotation(page))));
    JSONObject counts;
    counts.set("operators", JSONValue(int64_t(result.budget.operators)));
    counts.set("objects", JSONValue(int64_t(result.budget.objects)));
    counts.set("pixels", JSONValue(int64_t(result.budget.pixels)));
    out.set("limits", JSONValue(std::move(counts)));
    JSONValue::Array objects;
    objects.reserve(result.annots.size());
    std::map<std::string, std::map<char32_t, std::optional<uint16_t>>> faces;
    for (const JSONObject& o : result.annots) {
        JSONObject cut = withDataCut(o);
        if (auto glyphs = drawnGlyphsOf(o, result, faces)) cut.set("drawnGlyphs", std::move(*glyphs));
        objects.emplace_back(std::move(cut));
    }
    out.set("objects", JSONValue(std::move(objects)));
    return JSONValue(std::move(out));
}

inline std::optional<RgbaImageData> imageOf(const JSONObject& object) {
    const JSONValue* url = object.find("dataUrl");
    if (!url || !url->ifString()) return std::nullopt;
    return decodeRawOrJPEGDataURL(*url->ifString());
}

inline void writeImages(const PDFPageContentResult& result, const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (size_t k = 0; k < result.annots.size(); ++k) {
        const auto image = imageOf(result.annots[k]);
        if (!image) continue;
        const auto png = PNGEncoder::encodeRGBA(image->pixels, image->width, image->height);
        const std::filesystem::path file = dir / ("img-" + std::to_string(k) + ".png");
        if (!png || !base::writeFileAtomically(file, std::string_view(reinterpret_cast<const char*>(png->data()),
                                                                      png->size())))
            throw ToolSupport::InputError("cannot write " + ToolSupport::inQuotes(file.string()));
    }
}

// ---- drawing ---------------------------------------------------------------

inline std::optional<double> number(const JSONObject& o, std::string_view key) {
    const JSONValue* v = o.find(key);
    if (!v || !v->ifNumber() || !std::isfinite(*v->ifNumber())) return std::nullopt;
    return *v->ifNumber();
}

inline std::optional<std::string> text(const JSONObject& o, std::string_view key) {
    const JSONValue* v = o.find(key);
    if (!v || !v->ifString()) return std::nullopt;
    return *v->ifString();
}

// A colour text that paints, with its opacity key; none for "transparent".
inline bool setColour(cairo_t* cr, const std::optional<std::string>& colour, double opacity) {
    if (!colour || colour->empty() || *colour == "transparent") return false;
    const auto rgb = ColorMath::hexValue(*colour);
    cairo_set_source_rgba(cr, rgb.red / 255.0, rgb.green / 255.0, rgb.blue / 255.0, std::clamp(opacity, 0.0, 1.0));
    return true;
}

// Appends the object's outline to the current path; false for kinds without one.
inline bool outline(cairo_t* cr, const JSONObject& o, const std::string& type) {
    if (type == "rect" || type == "ellipse") {
        const auto x = number(o, "x"), y = number(o, "y"), w = number(o, "w"), h = number(o, "h");
        if (!x || !y || !w || !h) return false;
        if (type == "rect") {
            cairo_rectangle(cr, *x, *y, *w, *h);
        } else if (*w > 0 && *h > 0) {
            cairo_save(cr);
            cairo_translate(cr, *x + *w / 2, *y + *h / 2);
            cairo_scale(cr, *w / 2, *h / 2);
            cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
            cairo_restore(cr);
        }
        return true;
    }
    if (type == "polygon") {
        const JSONValue* points = o.find("points");
        if (!points || !points->ifArray()) return false;
        bool first = true;
        for (const JSONValue& p : *points->ifArray()) {
            const auto* xy = p.ifArray();
            if (!xy || xy->size() < 2 || !(*xy)[0].ifNumber() || !(*xy)[1].ifNumber()) continue;
            const double x = *(*xy)[0].ifNumber(), y = *(*xy)[1].ifNumber();
            if (first) {
                cairo_move_to(cr, x, y);
            } else {
                cairo_line_to(cr, x, y);
            }
            first = false;
        }
        const JSONValue* closed = o.find("closed");
        if (!closed || !closed->ifBool() || *closed->ifBool()) cairo_close_path(cr);
        return true;
    }
    if (type == "bezier") {
        const JSONValue* commands = o.find("commands");
        if (!commands || !commands->ifArray()) return false;
        for (const JSONValue& c : *commands->ifArray()) {
            const JSONObject* command = c.ifObject();
            if (!command) continue;
            const auto cmd = text(*command, "cmd");
            const auto x = number(*command, "x"), y = number(*command, "y");
            if (!cmd || !x || !y) continue;
            if (*cmd == "M") {
                cairo_move_to(cr, *x, *y);
            } else if (*cmd == "L") {
                cairo_line_to(cr, *x, *y);
            } else if (*cmd == "C") {
                const auto x1 = number(*command, "x1"), y1 = number(*command, "y1");
                const auto x2 = number(*command, "x2"), y2 = number(*command, "y2");
                if (x1 && y1 && x2 && y2) cairo_curve_to(cr, *x1, *y1, *x2, *y2, *x, *y);
            }
        }
        const JSONValue* closed = o.find("closed");
        if (closed && closed->ifBool() && *closed->ifBool()) cairo_close_path(cr);
        return true;
    }
    if (type == "line" || type == "arrow") {
        const auto x = number(o, "x"), y = number(o, "y"), x2 = number(o, "x2"), y2 = number(o, "y2");
        if (!x || !y || !x2 || !y2) return false;
        cairo_move_to(cr, *x, *y);
        cairo_line_to(cr, *x2, *y2);
        return true;
    }
    return false;
}

// The gradient of a "fillGradient" record over the path's box: linear by its
// angle across the box, radial by centre, focus and radius as fractions of it.
inline cairo_pattern_t* gradientPattern(cairo_t* cr, const JSONObject& form, double opacity) {
    double x0, y0, x1, y1;
    cairo_fill_extents(cr, &x0, &y0, &x1, &y1);
    const double w = x1 - x0, h = y1 - y0;
    if (!(w > 0) || !(h > 0)) return nullptr;
    cairo_pattern_t* pattern = nullptr;
    const auto type = text(form, "type");
    if (type == "radial") {
        const double cx = x0 + number(form, "cx").value_or(0.5) * w, cy = y0 + number(form, "cy").value_or(0.5) * h;
        const double fx = x0 + number(form, "fx").value_or(0.5) * w, fy = y0 + number(form, "fy").value_or(0.5) * h;
        const double r = number(form, "radius").value_or(1) * 0.5 * std::max(w, h);
        pattern = cairo_pattern_create_radial(fx, fy, 0, cx, cy, r);
    } else {
        const double angle = number(form, "angle").value_or(0) * std::numbers::pi / 180;
        const double ux = std::cos(angle), uy = std::sin(angle);
        double lo = INFINITY, hi = -INFINITY;
        for (const auto& [px, py] : {std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x1, y1}, std::pair{x0, y1}}) {
            lo = std::min(lo, px * ux + py * uy);
            hi = std::max(hi, px * ux + py * uy);
        }
        pattern = cairo_pattern_create_linear(ux * lo, uy * lo, ux * hi, uy * hi);
    }
    const JSONValue* stops = form.find("stops");
    if (stops && stops->ifArray()) {
        for (const JSONValue& s : *stops->ifArray()) {
            const JSONObject* stop = s.ifObject();
            if (!stop) continue;
            const auto colour = text(*stop, "color");
            if (!colour) continue;
            const auto rgb = ColorMath::hexValue(*colour);
            cairo_pattern_add_color_stop_rgba(pattern, std::clamp(number(*stop, "pos").value_or(0), 0.0, 1.0),
                                              rgb.red / 255.0, rgb.green / 255.0, rgb.blue / 255.0,
                                              std::clamp(number(*stop, "opacity").value_or(1) * opacity, 0.0, 1.0));
        }
    }
    return pattern;
}

inline void drawImage(cairo_t* cr, const JSONObject& o) {
    const auto image = imageOf(o);
    const auto x = number(o, "x"), y = number(o, "y"), w = number(o, "w"), h = number(o, "h");
    if (!image || !x || !y || !w || !h || image->width > kMaxRenderSide * 4 || image->height > kMaxRenderSide * 4)
        return;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(image->width), int(image->height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return;
    }
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int64_t row = 0; row < image->height; ++row) {
        auto* out = reinterpret_cast<uint32_t*>(data + row * stride);
        const uint8_t* in = image->pixels.data() + size_t(row * image->width) * 4;
        for (int64_t col = 0; col < image->width; ++col, in += 4) {
            const uint32_t a = in[3];
            auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
            out[col] = a << 24 | pre(in[0]) << 16 | pre(in[1]) << 8 | pre(in[2]);
        }
    }
    cairo_surface_mark_dirty(surface);
    cairo_save(cr);
    cairo_translate(cr, *x, *y);
    cairo_scale(cr, *w / double(image->width), *h / double(image->height));
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(surface);
}

inline void drawObject(cairo_t* cr, const JSONObject& o) {
    const auto type = text(o, "type");
    if (!type) return;
    if (*type == "image") return drawImage(cr, o);
    cairo_new_path(cr);
    if (!outline(cr, o, *type)) return;
    const double fillOpacity = number(o, "fillOpacity").value_or(1);
    const JSONValue* gradient = o.find("fillGradient");
    if (gradient && gradient->ifObject()) {
        if (cairo_pattern_t* pattern = gradientPattern(cr, *gradient->ifObject(), fillOpacity)) {
            cairo_set_source(cr, pattern);
            cairo_fill_preserve(cr);
            cairo_pattern_destroy(pattern);
        }
    } else if (setColour(cr, text(o, "fillColor"), fillOpacity)) {
        cairo_fill_preserve(cr);
    }
    const double size = number(o, "size").value_or(0);
    if (size > 0 && setColour(cr, text(o, "color"), number(o, "strokeOpacity").value_or(1))) {
        cairo_set_line_width(cr, size);
        cairo_stroke_preserve(cr);
    }
    cairo_new_path(cr);
}

inline void render(const PDFDocument2& doc, const PDFDict& page, const PDFPageContentResult& result,
                   const std::filesystem::path& out, double dpi) {
    const PDFPageBox box = doc.pageBox(page);
    const int rotation = doc.pageRotation(page);
    const bool quarter = rotation == 90 || rotation == 270;
    const double scale = dpi / 72;
    const double w = std::ceil((quarter ? box.height : box.width) * scale);
    const double h = std::ceil((quarter ? box.width : box.height) * scale);
    if (!(w >= 1 && h >= 1 && w <= kMaxRenderSide && h <= kMaxRenderSide))
        throw ToolSupport::InputError("the page at this resolution is no image of 1 to " +
                                      std::to_string(kMaxRenderSide) + " pixels a side");
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h));
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, scale, scale);
    for (const JSONObject& o : result.annots) drawObject(cr, o);
    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png(surface, out.string().c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        throw ToolSupport::InputError("cannot write " + ToolSupport::inQuotes(out.string()));
}

// ---- modes -----------------------------------------------------------------

inline int runPage(const PDFDocument2& doc, const PageOptions& options) {
    const std::vector<PDFDict> pages = doc.pages();
    if (options.page < 1 || uint64_t(options.page) > pages.size())
        throw ToolSupport::InputError("the file has no page " + std::to_string(options.page) + " (it has " +
                                      std::to_string(pages.size()) + ")");
    const PDFDict& page = pages[size_t(options.page - 1)];
    const PDFPageContentResult result = convertPDFPageContent(doc, page);
    if (options.raw) std::cout << writeJSON(pageJSON(doc, page, options.page, result)) << "\n";
    if (options.imagesDir) writeImages(result, *options.imagesDir);
    if (options.renderPath) render(doc, page, result, *options.renderPath, options.dpi);
    return 0;
}

inline std::optional<double> parseNumber(std::string_view s) {
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

inline std::string formatNumber(double v) {
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return ec == std::errc() ? std::string(buffer, end) : "nan";
}

// args: PROGRAM N X [Y]. Exit status 0 with outputs or "none", 2 for wrong arguments.
inline int runCalc(const std::vector<std::string>& args) {
    if (args.size() < 3 || args.size() > 4) {
        std::cerr << "usage: pdfimport calc PROGRAM N X [Y]\n";
        return 2;
    }
    const auto count = parseNumber(args[1]);
    std::vector<double> inputs;
    for (size_t k = 2; k < args.size(); ++k) {
        const auto v = parseNumber(args[k]);
        if (!v) {
            std::cerr << "pdfimport: " << ToolSupport::inQuotes(args[k]) << " is no number\n";
            return 2;
        }
        inputs.push_back(*v);
    }
    if (!count || *count < 1 || *count > double(PDFFunction4::kMaxStack) || *count != std::trunc(*count)) {
        std::cerr << "pdfimport: the output count must be a whole number from 1 to " << PDFFunction4::kMaxStack
                  << "\n";
        return 2;
    }
    const auto outputs = PDFFunction4::evaluate(args[0], inputs, int(*count));
    if (!outputs) {
        std::cout << "none\n";
        return 0;
    }
    for (size_t k = 0; k < outputs->size(); ++k) std::cout << (k ? " " : "") << formatNumber((*outputs)[k]);
    std::cout << "\n";
    return 0;
}

}  // namespace PdfImportRaw
