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
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/model/ColorMath.h"
#include "VeziDova/text/tests/FontFileTestSupport.h"
#include "base/FileIO.h"
#include "testsupport/PDFFixtureBuilder.h"
#include "testsupport/PNGFile.h"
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

// liberation.py: the widths of q and u in Liberation Sans (thousandths of an
// em), then the outlines of "ququ" set from (40, 60) at 100 points with
// those widths, in PDF path operators: one line a glyph.
const char* kWordOutlinesScript = R"PY(
import sys
from fontTools.ttLib import TTFont
from fontTools.pens.basePen import BasePen
font = TTFont(sys.argv[1])
units = font["head"].unitsPerEm
names = font.getBestCmap()
glyphs = font.getGlyphSet()
widths = {c: round(font["hmtx"][names[ord(c)]][0] * 1000 / units) for c in "qu"}
print(widths["q"], widths["u"])
class Ops(BasePen):
    def __init__(self, place):
        BasePen.__init__(self, glyphs)
        self.place, self.ops = place, []
    def at(self, p):
        x, y = self.place(p)
        return "%.3f %.3f" % (x, y)
    def _moveTo(self, p): self.ops.append(self.at(p) + " m")
    def _lineTo(self, p): self.ops.append(self.at(p) + " l")
    def _curveToOne(self, a, b, c): self.ops.append(" ".join(self.at(q) for q in (a, b, c)) + " c")
    def _qCurveToOne(self, a, b):
        p0 = self._getCurrentPoint()
        c1 = (p0[0] + 2 * (a[0] - p0[0]) / 3, p0[1] + 2 * (a[1] - p0[1]) / 3)
        c2 = (b[0] + 2 * (a[0] - b[0]) / 3, b[1] + 2 * (a[1] - b[1]) / 3)
        self._curveToOne(c1, c2, b)
    def _closePath(self): self.ops.append("h")
pen = 0.0
for c in "ququ":
    x0 = 40 + pen
    ops = Ops(lambda p, x0=x0: (x0 + p[0] * 100 / units, 60 + p[1] * 100 / units))
    glyphs[names[ord(c)]].draw(ops)
    print(" ".join(ops.ops))
    pen += widths[c] * 100 / 1000
)PY";

// A part of a drawing, in pixels from its top-left corner.
testsupport::RgbPicture cropped(const testsupport::RgbPicture& p, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    testsupport::RgbPicture out;
    out.width = std::max<int64_t>(std::min(x1, p.width) - x0, 0);
    out.height = std::max<int64_t>(std::min(y1, p.height) - y0, 0);
    for (int64_t y = y0; y < y0 + out.height; ++y)
        out.rgb.insert(out.rgb.end(), p.rgb.begin() + (y * p.width + x0) * 3,
                       p.rgb.begin() + (y * p.width + x0 + out.width) * 3);
    return out;
}

// A word in an embedded face with a circle drawn round above it, as a logo
// draws one: the circle in closed, filled pieces, the lowest of which pass
// through the word's em box above its lower-case letters. Those pieces lie
// within the text's rectangle yet clear of its letters' ink, so they are no
// outlines of its glyphs: poppler draws them, and so must we. The
// outlines of the word's own glyphs drawn under it, a path a glyph or one
// path for the word, are its glyphs drawn twice and still go: on a turned
// page too, and under text in a font the PDF leaves to the reader, whose
// glyphs' ink is not known, as before.
TEST(PDFDrawingImport, ACircleThroughAWordsEmBoxAboveItsLettersStays) {
    for (const char* tool : {"pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(tool);
    ORV_REQUIRE(!fonttest::pythonWithFontTools().empty(), "python3-fonttools is not installed");
    const std::string sans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    const std::optional<std::string> sansFile = base::readFile(sans);
    ORV_REQUIRE(sansFile.has_value(), sans + " is missing (tools/setup.sh installs fonts-liberation2)");
    testsupport::ScratchDir dir("circleoverword");
    ASSERT_TRUE(dir.ok());
    const auto outlined = fonttest::runPython(dir, "liberation.py", kWordOutlinesScript, {sans});
    ASSERT_EQ(outlined.exitCode, 0) << outlined.output;
    std::istringstream lines(outlined.output);
    int widthQ = 0, widthU = 0;
    lines >> widthQ >> widthU;
    ASSERT_GT(widthQ, 0);
    std::vector<std::string> glyphPaths;
    lines >> std::ws;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) glyphPaths.push_back(line);
    ASSERT_EQ(glyphPaths.size(), 4u) << outlined.output;

    // The circle about (151, 200), 69 to 71 points from it, in twelve pieces
    // of 30 degrees from its lowest point on; each piece an outer arc, a
    // line in, the inner arc back.
    std::string circle = "0.2 g\n";
    const double pi = std::acos(-1.0), k = 4.0 / 3 * std::tan(pi / 24);
    const auto arc = [&](double r, double from, double to, bool move) {
        const auto at = [&](double a, double rr) {
            return std::to_string(151 + rr * std::sin(a)) + " " + std::to_string(200 - rr * std::cos(a));
        };
        const double s = to > from ? 1 : -1;
        // The control points of a cubic arc from `from` to `to`, k·r along each end's tangent.
        const auto control = [&](double a, double sign) {
            const double x = 151 + r * std::sin(a) + sign * k * r * std::cos(a);
            const double y = 200 - r * std::cos(a) + sign * k * r * std::sin(a);
            return std::to_string(x) + " " + std::to_string(y);
        };
        return (move ? at(from, r) + " m " : at(from, r) + " l ") + control(from, s) + " " + control(to, -s) + " " +
               at(to, r) + " c ";
    };
    for (int piece = 0; piece < 12; ++piece) {
        const double from = (piece * 30 - 15) * pi / 180, to = from + pi / 6;
        circle += arc(71, from, to, true) + arc(69, to, from, false) + "h f\n";
    }
    std::string word;
    for (const std::string& path : glyphPaths) word += path + " ";
    const std::string shown = "BT /F1 100 Tf 40 60 Td (ququ) Tj ET\n";

    const std::string widths = std::to_string(widthQ) + " 0 0 0 " + std::to_string(widthU);
    // The font embedded whole, or Helvetica left to the reader (whose
    // metrics Liberation Sans shares).
    const std::string embedded =
        "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+LiberationSans /Encoding "
        "/WinAnsiEncoding /FirstChar 113 /LastChar 117 /Widths [" +
        widths + "] /FontDescriptor 6 0 R >>";
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    const auto page = [&](const std::string& contents, const std::string& font, const std::string& entries) {
        testsupport::PDFFixtureBuilder b;
        b.object(b.next(), "<< /Type /Catalog /Pages 2 0 R >>");
        b.object(b.next(), "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.object(b.next(), "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] " + entries +
                               " /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>");
        b.stream(b.next(), "", contents);
        b.object(b.next(), font);
        b.object(b.next(),
                 "<< /Type /FontDescriptor /FontName /ABCDEF+LiberationSans /Flags 32 /FontBBox [-203 -303 "
                 "1050 910] /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 688 /StemV 80 /FontFile2 7 0 "
                 "R >>");
        b.stream(b.next(), "", *sansFile);
        b.trailerEntries("/Root 1 0 R");
        b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
        return b.bytes();
    };
    std::string each;
    for (const std::string& path : glyphPaths) each += path + " f\n";
    const struct {
        const char* name;
        std::string contents;
        size_t shapes;  // kept by the import
        const std::string& font;
        std::string entries = "";  // of the page dictionary
    } cases[] = {
        {"a circle round above a word", circle + "0 g " + shown, 12, embedded},
        {"a word over its glyphs' outlines, a path a glyph", "0 g " + each + shown, 0, embedded},
        {"a word over its glyphs' outlines in one path", "0 g " + word + "f\n" + shown, 0, embedded},
        {"a circle round above a word over its glyphs' outlines", circle + "0 g " + word + "f\n" + shown, 12, embedded},
        {"a word over its glyphs' outlines on a page turned a quarter", "0 g " + each + shown, 0, embedded,
         "/Rotate 90"},
        {"a word in a font left to the reader over its glyphs' outlines", "0 g " + each + shown, 0, helvetica},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = page(c.contents, c.font, c.entries);
        const fs::path source = dir.write("source.pdf", file), ours = dir / "ours.pdf";
        const std::optional<std::vector<JSONObject>> imported = importedObjects(file);
        ASSERT_TRUE(imported);
        size_t shapes = 0, words = 0;
        for (const JSONObject& o : *imported) {
            const std::string kind = text(o, "type");
            if (kind == "polygon" || kind == "bezier") ++shapes;
            if (kind == "text" && text(o, "text") == "ququ") ++words;
        }
        EXPECT_EQ(words, 1u);
        EXPECT_EQ(shapes, c.shapes);
        // Readers draw Helvetica in faces of their own, not quite the glyphs outlined.
        if (&c.font == &helvetica) continue;
        const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {source.string(), ours.string()});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        std::string why;
        const auto drawings = testsupport::drawnByReadersAt288Dpi(source, ours, dir.path(), &why);
        ASSERT_TRUE(drawings) << why;
        const auto ink = testsupport::inkBesideReaders(*drawings);
        EXPECT_GT(ink.inked, 1000u);
        EXPECT_GT(ink.mupdf, 0.9);
        EXPECT_GE(ink.ours, ink.mupdf - 0.05);
        // The band of the em box above the letters, 156 to 184 points from
        // the top, where the circle's lowest pieces pass: as poppler draws it
        // (empty under a word alone), 4 pixels a point.
        const auto band = [](const testsupport::RgbPicture& p) {
            return cropped(p, 4 * 70, 4 * 156, 4 * 232, 4 * 184);
        };
        if (!c.entries.empty()) continue;
        size_t bandInked = 0;
        const double inBand = testsupport::inkIoUAt72Dpi(band(drawings->ours), band(drawings->poppler), 4, &bandInked);
        EXPECT_EQ(bandInked > 0, c.shapes > 0);
        EXPECT_GE(inBand, 0.8);
    }
}

// Formula typesetters set a formula's letters in a Type 3 font as text and
// draw its other symbols as forms between them (a Greek letter between two
// subscript digits), inside the text's box. A shape that lies in the gap
// between two glyphs is no outline of either: poppler draws it, and so must
// we. An outline of the font's own glyphs drawn under the text still goes.
TEST(PDFDrawingImport, ASymbolBetweenTheGlyphsOfAType3TextStays) {
    for (const char* tool : {"pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(tool);
    testsupport::ScratchDir dir("type3gap");
    ASSERT_TRUE(dir.ok());
    // Glyph A: a 600 × 700 block in a 1000-unit em, 700 wide; shown at 7
    // points at (40, 100) and again 11.6 points on: the glyphs span 40.35 to
    // 44.55 and 51.95 to 56.15 points across, 100 to 104.9 up; the form X1
    // draws a triangle in its 1000-unit square.
    const auto page = [](const std::string& contents) {
        testsupport::PDFFixtureBuilder b;
        b.object(b.next(), "<< /Type /Catalog /Pages 2 0 R >>");
        b.object(b.next(), "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.object(b.next(),
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 150] /Resources << /Font << /T3 5 0 R >> "
                 "/XObject << /X1 7 0 R >> >> /Contents 4 0 R >>");
        b.stream(b.next(), "", contents);
        b.object(b.next(),
                 "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 700 700] "
                 "/CharProcs << /A 6 0 R >> /Encoding << /Type /Encoding /Differences [65 /A] >> /FirstChar 65 "
                 "/LastChar 65 /Widths [700] >>");
        b.stream(b.next(), "", "700 0 50 0 650 700 d1 50 0 600 700 re f");
        b.stream(b.next(), "/Type /XObject /Subtype /Form /BBox [0 0 1000 1000]", "0 0 m 1000 0 l 500 1000 l h f");
        b.trailerEntries("/Root 1 0 R");
        b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
        return b.bytes();
    };
    const std::string shown = "0 g BT /T3 7 Tf 40 100 Td (A) Tj 11.6 0 Td (A) Tj ET\n";
    // The symbol in the gap, 45.6 to 50.9 points across, 99 to 106 up.
    const std::string symbol = "0 g q 0.0053 0 0 0.007 45.6 99 cm /X1 Do Q\n";
    const std::string outlines = "0 g 41 100.5 m 44 100.5 l 42.5 104 l h 52.5 100.5 m 55.5 100.5 l 54 104 l h f\n";
    const struct {
        const char* name;
        std::string contents;
        size_t shapes;  // kept by the import
        bool gapInked;  // poppler inks the gap
    } cases[] = {
        {"a symbol between the glyphs", shown + symbol, 1, true},
        {"a symbol between the glyphs, drawn before them", symbol + shown, 1, true},
        {"the glyphs' outlines under the text", outlines + shown, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = page(c.contents);
        const fs::path source = dir.write("source.pdf", file), ours = dir / "ours.pdf";
        const std::optional<std::vector<JSONObject>> imported = importedObjects(file);
        ASSERT_TRUE(imported);
        size_t shapes = 0, texts = 0;
        for (const JSONObject& o : *imported) {
            const std::string kind = text(o, "type");
            if (kind == "polygon" || kind == "bezier" || kind == "rect") ++shapes;
            if (kind == "text") ++texts;
        }
        EXPECT_EQ(texts, 1u);
        EXPECT_EQ(shapes, c.shapes);
        const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {source.string(), ours.string()});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        std::string why;
        const auto drawings = testsupport::drawnByReadersAt288Dpi(source, ours, dir.path(), &why);
        ASSERT_TRUE(drawings) << why;
        // The gap, 45 to 51 points across and 43 to 51 from the top, as
        // poppler draws it, 4 pixels a point.
        const auto gap = [](const testsupport::RgbPicture& p) { return cropped(p, 4 * 45, 4 * 43, 4 * 51, 4 * 51); };
        size_t gapInked = 0;
        const double inGap = testsupport::inkIoUAt72Dpi(gap(drawings->ours), gap(drawings->poppler), 4, &gapInked);
        EXPECT_EQ(gapInked > 0, c.gapInked);
        EXPECT_GE(inGap, 0.8);
        EXPECT_GE(testsupport::inkIoUAt72Dpi(drawings->ours, drawings->poppler, 4),
                  testsupport::inkIoUAt72Dpi(drawings->mupdf, drawings->poppler, 4) - 0.05);
    }
}

// matplotlib paints a hatch's lines with one operator that fills and
// strokes: each line is a subpath of two points, whose fill covers nothing.
// poppler and MuPDF draw the lines alone; a fill of such a subpath made into
// a box of the line's extent would cover the hatch's other lines with the
// fill colour (a hatch pattern whose cell fills its background and then its
// lines comes out as a few lines on a solid square).
TEST(PDFDrawingImport, LinesFilledAndStrokedDrawOnlyTheirLines) {
    for (const char* tool : {"pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(tool);
    testsupport::ScratchDir dir("filledlines");
    ASSERT_TRUE(dir.ok());
    // Diagonals 18 units apart across a 72-unit cell, both ways, reaching
    // past the cell at both ends as matplotlib draws them, the fill in a
    // medium blue that inks the drawing where it lands.
    std::string lines;
    for (int k = -4; k <= 4; ++k) {
        const int d = 18 * k;
        lines += std::to_string(d - 36) + " -36 m " + std::to_string(d + 108) + " 108 l ";
        lines += std::to_string(d - 36) + " 108 m " + std::to_string(d + 108) + " -36 l ";
    }
    const std::string blueAndBlack = "0.12 0.47 0.71 rg 0 G 2 w ";
    const auto page = [](const std::string& contents, const std::string& pattern) {
        testsupport::PDFFixtureBuilder b;
        b.object(b.next(), "<< /Type /Catalog /Pages 2 0 R >>");
        b.object(b.next(), "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.object(b.next(),
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Pattern << /H1 5 0 R >> >> "
                 "/Contents 4 0 R >>");
        b.stream(b.next(), "", contents);
        b.stream(b.next(),
                 "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 72 72] /XStep 72 /YStep 72 "
                 "/Resources << >>",
                 pattern);
        b.trailerEntries("/Root 1 0 R");
        b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
        return b.bytes();
    };
    const std::string whiteCell = "1 1 1 rg 0 0 72 72 re f 0 G 2 w " + lines + "B";
    // A pattern's cell is drawn into a picture of two pixels a unit, which
    // puts its lines up to a quarter of a unit off poppler's: there the ink
    // is judged by its amount alone.
    const struct {
        const char* name;
        std::string contents, pattern;
        bool judgedByPlace;
    } cases[] = {
        {"lines under a clip", "q 1 0 0 1 30 30 cm 0 0 72 72 re W n " + blueAndBlack + lines + "B Q", whiteCell, true},
        {"lines without a clip", "q 1 0 0 1 30 30 cm " + blueAndBlack + lines + "B Q", whiteCell, true},
        {"a hatch pattern", "/Pattern cs /H1 scn 20 20 150 150 re f", whiteCell, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = page(c.contents, c.pattern);
        const fs::path source = dir.write("source.pdf", file), ours = dir / "ours.pdf";
        const std::optional<std::vector<JSONObject>> imported = importedObjects(file);
        ASSERT_TRUE(imported);
        for (const JSONObject& o : *imported) EXPECT_NE(text(o, "type"), "rect") << text(o, "fillColor");
        const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {source.string(), ours.string()});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        std::string why;
        const auto drawings = testsupport::drawnByReadersAt288Dpi(source, ours, dir.path(), &why);
        ASSERT_TRUE(drawings) << why;
        size_t inked = 0, oursInked = 0, popplerInked = 0;
        const double readers = testsupport::inkIoUAt72Dpi(drawings->mupdf, drawings->poppler, 4, &inked);
        EXPECT_GT(inked, 100u);
        // As much ink as poppler draws: a fill over the lines would leave
        // few of them.
        testsupport::inkIoUAt72Dpi(drawings->ours, drawings->ours, 4, &oursInked);
        testsupport::inkIoUAt72Dpi(drawings->poppler, drawings->poppler, 4, &popplerInked);
        EXPECT_NEAR(double(oursInked) / double(std::max<size_t>(popplerInked, 1)), 1, 0.15)
            << oursInked << " blocks against " << popplerInked;
        if (c.judgedByPlace) {
            EXPECT_GE(testsupport::inkIoUAt72Dpi(drawings->ours, drawings->poppler, 4), readers - 0.05);
        }
    }
}

}  // namespace
