// ctest-labels: pdfimport
// A drawing as cairo writes SVG art: two flasks joined by a tube, with flat
// fills, linear and radial gradients, and see-through highlights laid over
// the tube and the necks. cairo gives a highlight its stop opacities through
// a soft mask that paints a grey copy of the gradient. The SVG is ours;
// rsvg-convert turns it into PDF, and poppler's rendering of that PDF is the
// independent reading the imported objects are held to.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/model/ColorMath.h"
#include "base/FileIO.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace fs = std::filesystem;

namespace {

// 240 × 160 px: a page of 180 × 120 pt.
constexpr const char* kFlasks = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="240" height="160" viewBox="0 0 240 160">
  <defs>
    <linearGradient id="glass" x1="0" y1="0" x2="1" y2="0">
      <stop offset="0" stop-color="#c8e6c8"/>
      <stop offset="1" stop-color="#64a064"/>
    </linearGradient>
    <radialGradient id="liquid" cx="0.5" cy="0.3" r="0.7">
      <stop offset="0" stop-color="#ffd080"/>
      <stop offset="1" stop-color="#c04000"/>
    </radialGradient>
    <linearGradient id="shine" x1="0" y1="0" x2="1" y2="0">
      <stop offset="0" stop-color="#ffffff" stop-opacity="0.7"/>
      <stop offset="1" stop-color="#ffffff" stop-opacity="0"/>
    </linearGradient>
  </defs>
  <path d="M 50 30 L 50 12 L 190 12 L 190 30 L 182 30 L 182 20 L 58 20 L 58 30 Z" fill="#2050d0"/>
  <path d="M 50 30 L 50 12 L 190 12 L 190 30 L 182 30 L 182 20 L 58 20 L 58 30 Z" fill="url(#shine)"/>
  <path d="M 46 30 L 62 30 L 64 70 L 44 70 Z" fill="#909090"/>
  <path d="M 46 30 L 62 30 L 64 70 L 44 70 Z" fill="url(#shine)"/>
  <path d="M 44 70 L 14 140 L 94 140 L 64 70 Z" fill="url(#glass)"/>
  <path d="M 27 110 L 14 140 L 94 140 L 81 110 Z" fill="url(#liquid)"/>
  <path d="M 178 30 L 194 30 L 196 70 L 176 70 Z" fill="#909090"/>
  <path d="M 178 30 L 194 30 L 196 70 L 176 70 Z" fill="url(#shine)"/>
  <path d="M 176 70 L 146 140 L 226 140 L 196 70 Z" fill="url(#glass)"/>
  <path d="M 159 110 L 146 140 L 226 140 L 213 110 Z" fill="url(#liquid)"/>
</svg>
)svg";

// A graph as a layout program draws it: edges ending in small filled
// arrowheads whose tips touch a node's box, the node's label set so small
// that the arrowheads lie within a couple of points of it. 160 × 100 px: a
// page of 120 × 75 pt.
constexpr const char* kArrowsAtANode = R"svg(<svg xmlns="http://www.w3.org/2000/svg"
     width="160" height="100" viewBox="0 0 160 100">
  <g stroke="#000000" stroke-width="0.15">
    <path d="M 30 10 C 50 20 70 30 76 43.7" fill="none"/>
    <path d="M 75.4 43.8 L 76.9 44 L 76.3 45 Z" fill="#000000"/>
    <path d="M 130 12 C 110 20 90 30 81 43.7" fill="none"/>
    <path d="M 80.4 43.9 L 81.7 43.6 L 80.8 45 Z" fill="#000000"/>
    <path d="M 40 90 C 60 80 70 60 76 51.3" fill="none"/>
    <path d="M 75.4 51.2 L 76.9 51 L 76.3 50 Z" fill="#000000"/>
    <path d="M 120 88 C 100 80 90 60 81 51.3" fill="none"/>
    <path d="M 80.4 51.1 L 81.7 51.4 L 80.8 50 Z" fill="#000000"/>
  </g>
  <rect x="70" y="45" width="18" height="5" fill="#cd5c5c" stroke="#cd5c5c" stroke-width="0.15"/>
  <text x="79" y="48.3" font-family="DejaVu Serif" font-size="2.2" text-anchor="middle">ContMap</text>
</svg>
)svg";

struct Stop {
    double pos;
    std::string color;
    double opacity;
};

std::string text(const JSONObject& o, const char* key) {
    const JSONValue* v = o.find(key);
    return v && v->ifString() ? *v->ifString() : "";
}

std::vector<Stop> stopsOf(const JSONObject& o) {
    std::vector<Stop> out;
    const JSONValue* g = o.find("fillGradient");
    const JSONValue* stops = g && g->ifObject() ? g->ifObject()->find("stops") : nullptr;
    if (!stops || !stops->ifArray()) return out;
    for (const JSONValue& s : *stops->ifArray()) {
        const JSONObject* stop = s.ifObject();
        const JSONValue* pos = stop ? stop->find("pos") : nullptr;
        const JSONValue* opacity = stop ? stop->find("opacity") : nullptr;
        if (!pos || !pos->ifNumber() || !opacity || !opacity->ifNumber()) continue;
        out.push_back({*pos->ifNumber(), text(*stop, "color"), *opacity->ifNumber()});
    }
    return out;
}

// The horizontal extent of a polygon's points.
std::optional<std::pair<double, double>> xExtent(const JSONObject& o) {
    const JSONValue* points = o.find("points");
    if (!points || !points->ifArray() || points->ifArray()->empty()) return std::nullopt;
    double lo = INFINITY, hi = -INFINITY;
    for (const JSONValue& p : *points->ifArray()) {
        if (!p.ifArray() || p.ifArray()->empty() || !(*p.ifArray())[0].ifNumber()) return std::nullopt;
        lo = std::min(lo, *(*p.ifArray())[0].ifNumber());
        hi = std::max(hi, *(*p.ifArray())[0].ifNumber());
    }
    return std::make_pair(lo, hi);
}

// The opacity of a horizontal gradient across the object's extent at x.
double opacityAt(const JSONObject& o, double x) {
    const auto extent = xExtent(o);
    const std::vector<Stop> stops = stopsOf(o);
    if (!extent || stops.size() != 2 || !(extent->second > extent->first)) return NAN;
    const double t = std::clamp((x - extent->first) / (extent->second - extent->first), 0.0, 1.0);
    return stops[0].opacity + (stops[1].opacity - stops[0].opacity) * (t - stops[0].pos) / (stops[1].pos - stops[0].pos);
}

// A P6 image as pdftoppm writes it: "P6\nW H\n255\n" and the pixels.
struct Pixmap {
    int64_t width = 0, height = 0;
    std::string pixels;
    std::optional<ColorMath::RGB> at(int64_t x, int64_t y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
        const size_t i = size_t((y * width + x) * 3);
        return ColorMath::RGB{uint8_t(pixels[i]), uint8_t(pixels[i + 1]), uint8_t(pixels[i + 2])};
    }
};

std::optional<Pixmap> readP6(const std::string& bytes) {
    Pixmap p;
    int64_t maxValue = 0;
    int consumed = 0;
    if (std::sscanf(bytes.c_str(), "P6 %ld %ld %ld%n", &p.width, &p.height, &maxValue, &consumed) != 3 || maxValue != 255)
        return std::nullopt;
    const size_t start = size_t(consumed) + 1;  // one white-space byte ends the header
    if (p.width <= 0 || p.height <= 0 || p.width > 10000 || p.height > 10000 ||
        bytes.size() < start + size_t(p.width * p.height * 3))
        return std::nullopt;
    p.pixels = bytes.substr(start, size_t(p.width * p.height * 3));
    return p;
}

// The SVG as cairo writes it as PDF (through rsvg-convert), into `dir`.
std::optional<fs::path> cairoPDF(const testsupport::ScratchDir& dir, const std::string& name, std::string_view svg) {
    const fs::path source = dir.write(name + ".svg", svg);
    const fs::path pdf = dir / (name + ".pdf");
    const testsupport::RunResult convert =
        testsupport::run(*testsupport::findProgram("rsvg-convert"), {"-f", "pdf", "-o", pdf.string(), source.string()});
    EXPECT_EQ(convert.exitCode, 0) << convert.err;
    if (convert.exitCode != 0) return std::nullopt;
    return pdf;
}

// The objects the import makes of the PDF's first page, in paint order.
std::optional<std::vector<JSONObject>> importedObjects(const std::string& bytes) {
    const std::shared_ptr<OrvPDFDocument> doc = OrvPDFDocument::create(PDFBytes::copyOf(bytes));
    if (!doc) return std::nullopt;
    const std::optional<OrvPDFPageDictionary> page = doc->convertPage(0, 0, 0, {});
    if (!page) return std::nullopt;
    const JSONValue* annots = page->entries.find("annots");
    if (!annots || !annots->ifArray()) return std::nullopt;
    std::vector<JSONObject> objects;
    for (const JSONValue& a : *annots->ifArray())
        if (a.ifObject()) objects.push_back(*a.ifObject());
    return objects;
}

// Poppler's rendering of the PDF's first page at `dpi`.
std::optional<Pixmap> popplerPixmap(const testsupport::ScratchDir& dir, const fs::path& pdf, int dpi) {
    const testsupport::RunResult render = testsupport::run(
        *testsupport::findProgram("pdftoppm"),
        {"-r", std::to_string(dpi), "-singlefile", pdf.string(), (dir / "render").string()});
    EXPECT_EQ(render.exitCode, 0) << render.err;
    const std::optional<std::string> ppm = base::readFile(dir / "render.ppm");
    return ppm ? readP6(*ppm) : std::nullopt;
}

TEST(PDFDrawingImport, FlatFillsUnderSeeThroughHighlightsStay) {
    ORV_REQUIRE_PROGRAM("rsvg-convert");
    ORV_REQUIRE_PROGRAM("pdftoppm");
    testsupport::ScratchDir dir("flasks");
    ASSERT_TRUE(dir.ok());
    const std::optional<fs::path> pdf = cairoPDF(dir, "flasks", kFlasks);
    ASSERT_TRUE(pdf);
    const std::optional<std::string> bytes = base::readFile(*pdf);
    ASSERT_TRUE(bytes);
    ASSERT_NE(bytes->find("cairo"), std::string::npos) << "not written by cairo";
    const std::optional<std::vector<JSONObject>> imported = importedObjects(*bytes);
    ASSERT_TRUE(imported);
    const std::vector<JSONObject>& objects = *imported;

    // Paint order; a flat fill has no stops.
    const std::vector<Stop> shine = {{0, "#FFFFFF", 0.7}, {1, "#FFFFFF", 0}};
    const std::vector<Stop> glass = {{0, "#C8E6C8", 1}, {1, "#64A064", 1}};
    const std::vector<Stop> liquid = {{0, "#FFD080", 1}, {1, "#C04000", 1}};
    const struct {
        const char* what;
        const char* fill;
        std::vector<Stop> stops;
    } want[] = {
        {"tube", "#2050D0", {}},    {"tube highlight", "#FFFFFF", shine},
        {"left neck", "#909090", {}}, {"left neck highlight", "#FFFFFF", shine},
        {"left glass", "#C8E6C8", glass}, {"left liquid", "#FFD080", liquid},
        {"right neck", "#909090", {}}, {"right neck highlight", "#FFFFFF", shine},
        {"right glass", "#C8E6C8", glass}, {"right liquid", "#FFD080", liquid},
    };
    ASSERT_EQ(objects.size(), std::size(want));
    for (size_t k = 0; k < objects.size(); ++k) {
        SCOPED_TRACE(want[k].what);
        const JSONObject& o = objects[k];
        EXPECT_EQ(text(o, "type"), "polygon");
        EXPECT_EQ(text(o, "fillColor"), want[k].fill);
        EXPECT_EQ(text(o, "color"), "transparent");
        EXPECT_EQ(o.find("fillOpacity"), nullptr);
        const std::vector<Stop> stops = stopsOf(o);
        ASSERT_EQ(stops.size(), want[k].stops.size());
        for (size_t s = 0; s < stops.size(); ++s) {
            EXPECT_NEAR(stops[s].pos, want[k].stops[s].pos, 1e-9);
            EXPECT_EQ(stops[s].color, want[k].stops[s].color);
            EXPECT_NEAR(stops[s].opacity, want[k].stops[s].opacity, 0.01);  // cairo keeps 8 bits
        }
    }
    for (const size_t k : {size_t{4}, size_t{5}}) {
        const JSONValue* g = objects[k].find("fillGradient");
        ASSERT_TRUE(g && g->ifObject());
        EXPECT_EQ(text(*g->ifObject(), "type"), k == 4 ? "linear" : "radial");
    }

    // Where poppler shows the tube and the necks through their highlights,
    // the flat fill under the highlight's opacity there gives the same colour.
    const std::optional<Pixmap> pixmap = popplerPixmap(dir, *pdf, 72);
    ASSERT_TRUE(pixmap);
    ASSERT_EQ(pixmap->width, 180);
    ASSERT_EQ(pixmap->height, 120);
    const struct {
        const char* what;
        size_t fill;  // the flat fill; its highlight follows it
        int64_t x, y; // pixel, 1 pt wide
    } samples[] = {
        {"tube", 0, 90, 12}, {"tube's right leg", 0, 139, 18},
        {"left neck", 2, 40, 45}, {"left neck's right edge", 2, 46, 45},
        {"right neck", 6, 138, 40},
    };
    for (const auto& s : samples) {
        SCOPED_TRACE(s.what);
        const std::optional<ColorMath::RGB> seen = pixmap->at(s.x, s.y);
        ASSERT_TRUE(seen);
        const ColorMath::RGB base = ColorMath::hexValue(text(objects[s.fill], "fillColor"));
        const double a = opacityAt(objects[s.fill + 1], double(s.x) + 0.5);
        ASSERT_TRUE(a >= 0 && a <= 1) << a;
        auto over = [&](int channel) { return channel + a * (255 - channel); };
        EXPECT_NEAR(seen->red, over(base.red), 6);
        EXPECT_NEAR(seen->green, over(base.green), 6);
        EXPECT_NEAR(seen->blue, over(base.blue), 6);
    }
}

// The arrowheads are drawing, not outlines of the label's glyphs: poppler
// draws every one, and every one is imported where poppler draws it.
TEST(PDFDrawingImport, ArrowheadsBesideATinyLabelStay) {
    ORV_REQUIRE_PROGRAM("rsvg-convert");
    ORV_REQUIRE_PROGRAM("pdftoppm");
    testsupport::ScratchDir dir("arrows");
    ASSERT_TRUE(dir.ok());
    const std::optional<fs::path> pdf = cairoPDF(dir, "arrows", kArrowsAtANode);
    ASSERT_TRUE(pdf);
    const std::optional<std::string> bytes = base::readFile(*pdf);
    ASSERT_TRUE(bytes);
    const std::optional<std::vector<JSONObject>> imported = importedObjects(*bytes);
    ASSERT_TRUE(imported);
    std::vector<std::vector<std::pair<double, double>>> heads;
    bool label = false;
    for (const JSONObject& object : *imported) {
        const JSONObject* o = &object;
        if (text(*o, "type") == "text" && text(*o, "text") == "ContMap") label = true;
        const JSONValue* points = o->find("points");
        if (text(*o, "type") != "polygon" || text(*o, "fillColor") != "#000000" || !points || !points->ifArray())
            continue;
        std::vector<std::pair<double, double>> head;
        for (const JSONValue& p : *points->ifArray())
            if (p.ifArray() && p.ifArray()->size() == 2 && (*p.ifArray())[0].ifNumber() && (*p.ifArray())[1].ifNumber())
                head.emplace_back(*(*p.ifArray())[0].ifNumber(), *(*p.ifArray())[1].ifNumber());
        heads.push_back(std::move(head));
    }
    EXPECT_TRUE(label);

    const std::optional<Pixmap> pixmap = popplerPixmap(dir, *pdf, 288);
    ASSERT_TRUE(pixmap);
    ASSERT_EQ(pixmap->width, 480);  // 4 px a point
    // Each head by its three corners in the drawing's pixels (0.75 pt each,
    // from the top left); the import keeps page points from the top left.
    const double drawn[4][3][2] = {
        {{75.4, 43.8}, {76.9, 44}, {76.3, 45}},
        {{80.4, 43.9}, {81.7, 43.6}, {80.8, 45}},
        {{75.4, 51.2}, {76.9, 51}, {76.3, 50}},
        {{80.4, 51.1}, {81.7, 51.4}, {80.8, 50}},
    };
    ASSERT_EQ(heads.size(), std::size(drawn));
    for (size_t k = 0; k < std::size(drawn); ++k) {
        SCOPED_TRACE("arrowhead " + std::to_string(k));
        double cx = 0, cy = 0;
        for (const auto& corner : drawn[k]) {
            cx += corner[0] * 0.75 / 3;
            cy += corner[1] * 0.75 / 3;
        }
        const std::optional<ColorMath::RGB> seen = pixmap->at(int64_t(cx * 4), int64_t(cy * 4));
        ASSERT_TRUE(seen);
        EXPECT_LT(int(seen->red) + seen->green + seen->blue, 3 * 96) << "poppler draws no head there";
        ASSERT_EQ(heads[k].size(), 3u);
        for (size_t c = 0; c < 3; ++c) {
            EXPECT_NEAR(heads[k][c].first, drawn[k][c][0] * 0.75, 0.01);
            EXPECT_NEAR(heads[k][c].second, drawn[k][c][1] * 0.75, 0.01);
        }
    }
}

}  // namespace
