// The 2-D canvas on RGBA targets: fill rules, pen units under a world scale,
// image channel order and premultiplication, bitmaps, icons and cursors, and
// text measured and drawn with the font layer's slot faces.
// ctest-labels: render

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "native/QVCanvas.h"
#include "native/QVNative.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A transparent RGBA target with one drawing wrapper on it.
class Canvas {
public:
    Canvas(int w, int h) : w_(w), h_(h), target_(qvCanvasTargetCreateRGBA(w, h)) {
        graphics_ = qvGdipGraphicsFromHDC(target_);
    }
    ~Canvas() {
        qvGdipGraphicsFree(graphics_);
        qvCanvasTargetFree(target_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    QVGraphics* g() const { return graphics_; }
    Bytes pixels() const {
        Bytes out(static_cast<size_t>(w_) * h_ * 4);
        EXPECT_EQ(qvCanvasTargetReadRGBA(target_, out.data(), static_cast<int64_t>(out.size())), 1);
        return out;
    }
    uint8_t alpha(const Bytes& px, int x, int y) const { return px[(static_cast<size_t>(y) * w_ + x) * 4 + 3]; }
    int width() const { return w_; }
    int height() const { return h_; }

private:
    int w_, h_;
    QVCanvasTarget* target_;
    QVGraphics* graphics_ = nullptr;
};

struct PathDeleter {
    void operator()(QVPath* p) const { qvGdipPathDelete(p); }
};
using Path = std::unique_ptr<QVPath, PathDeleter>;

Path rectPath(double x0, double y0, double x1, double y1) {
    Path p(qvGdipPathCreate());
    qvGdipPathMoveTo(p.get(), x0, y0);
    qvGdipPathLineTo(p.get(), x0, y0, x1, y0);
    qvGdipPathLineTo(p.get(), x1, y0, x1, y1);
    qvGdipPathLineTo(p.get(), x1, y1, x0, y1);
    qvGdipPathClose(p.get());
    return p;
}

// Coverage of column x in pixels (a line on a pixel edge covers two rows by half).
double inkRows(const Canvas& c, const Bytes& px, int x) {
    double n = 0;
    for (int y = 0; y < c.height(); ++y) n += c.alpha(px, x, y) / 255.0;
    return n;
}

struct InkBox {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool empty() const { return x1 < 0; }
};

InkBox inkBox(const Canvas& c, const Bytes& px) {
    InkBox b;
    for (int y = 0; y < c.height(); ++y) {
        for (int x = 0; x < c.width(); ++x) {
            if (c.alpha(px, x, y) < 64) continue;
            b.x0 = std::min(b.x0, x);
            b.y0 = std::min(b.y0, y);
            b.x1 = std::max(b.x1, x);
            b.y1 = std::max(b.y1, y);
        }
    }
    return b;
}

class CanvasText : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(qvGdiplusStartup(), 1); }
};

// ----- Geometry -----------------------------------------------------------------

TEST(CanvasFill, EvenOddLeavesTheOverlapOpenWindingFillsIt) {
    struct Case {
        int32_t winding;
        uint8_t centreAlpha;
    } cases[] = {{0, 0}, {1, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.winding);
        Canvas canvas(40, 40);
        // Two squares turning the same way: the inner one is covered twice.
        Path p = rectPath(0, 0, 40, 40);
        qvGdipPathMoveTo(p.get(), 10, 10);
        qvGdipPathLineTo(p.get(), 10, 10, 30, 10);
        qvGdipPathLineTo(p.get(), 30, 10, 30, 30);
        qvGdipPathLineTo(p.get(), 30, 30, 10, 30);
        qvGdipPathClose(p.get());
        qvGdipPathFill(canvas.g(), p.get(), 0xFF0000FF, c.winding);
        const Bytes px = canvas.pixels();
        EXPECT_EQ(canvas.alpha(px, 5, 5), 255);
        EXPECT_EQ(canvas.alpha(px, 20, 20), c.centreAlpha);
        EXPECT_EQ(px[0], 0);     // red
        EXPECT_EQ(px[2], 255);   // blue
    }
}

TEST(CanvasFill, LineFromAwayFromTheLastPointJoinsItAndCurvesClose) {
    Canvas canvas(40, 40);
    Path p(qvGdipPathCreate());
    qvGdipPathMoveTo(p.get(), 0, 0);
    qvGdipPathLineTo(p.get(), 0, 0, 40, 0);
    // Starts at (40, 40): the figure runs (40, 0) → (40, 40) → (0, 40).
    qvGdipPathLineTo(p.get(), 40, 40, 0, 40);
    qvGdipPathClose(p.get());
    qvGdipPathFill(canvas.g(), p.get(), 0xFF000000, 0);
    Bytes px = canvas.pixels();
    EXPECT_EQ(canvas.alpha(px, 35, 35), 255);
    EXPECT_EQ(canvas.alpha(px, 5, 35), 255);

    Canvas round(40, 40);
    Path b(qvGdipPathCreate());
    qvGdipPathMoveTo(b.get(), 0, 20);
    qvGdipPathBezierTo(b.get(), 0, 20, 0, -6, 40, -6, 40, 20);
    qvGdipPathClose(b.get());
    qvGdipPathFill(round.g(), b.get(), 0xFF000000, 0);
    px = round.pixels();
    EXPECT_EQ(round.alpha(px, 20, 10), 255);
    EXPECT_EQ(round.alpha(px, 1, 1), 0);  // outside the arch
    EXPECT_EQ(round.alpha(px, 20, 30), 0);
}

TEST(CanvasStroke, PixelPensIgnoreTheWorldScaleWorldPensFollowIt) {
    struct Case {
        const char* name;
        double width;
        int32_t pixelUnit;
        int rows;
    } cases[] = {
        {"pixel pen", 4, 1, 4},
        {"world pen", 4, 0, 8},
        {"zero width is one pixel", 0, 1, 1},
        {"negative width is one world unit", -3, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(100, 60);
        qvGdipGraphicsSetScale(canvas.g(), 2, 2);
        Path p(qvGdipPathCreate());
        qvGdipPathMoveTo(p.get(), 5, 15);
        qvGdipPathLineTo(p.get(), 5, 15, 45, 15);  // y = 30 on the target
        qvGdipPathStroke(canvas.g(), p.get(), 0xFF000000, c.width, c.pixelUnit);
        const Bytes px = canvas.pixels();
        EXPECT_NEAR(inkRows(canvas, px, 50), c.rows, 0.02);
        EXPECT_EQ(inkRows(canvas, px, 95), 0.0);  // flat caps end at x = 90
    }
}

TEST(CanvasStroke, WidenedOutlineSweepsThePenInPathUnits) {
    Canvas canvas(100, 60);
    qvGdipGraphicsSetScale(canvas.g(), 2, 2);
    Path p(qvGdipPathCreate());
    qvGdipPathMoveTo(p.get(), 5, 15);
    qvGdipPathLineTo(p.get(), 5, 15, 45, 15);
    qvGdipPathStrokeWidened(canvas.g(), p.get(), 0xFF00FF00, 3);
    const Bytes px = canvas.pixels();
    EXPECT_NEAR(inkRows(canvas, px, 50), 6, 0.02);
    EXPECT_EQ(px[(30 * 100 + 50) * 4 + 1], 255);
}

TEST(CanvasScale, RefusesScalesThatCannotBeInverted) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double scales[][2] = {{0, 2}, {2, 0}, {nan, 1}, {1, INFINITY}};
    for (const auto& s : scales) {
        Canvas canvas(20, 20);
        qvGdipGraphicsSetScale(canvas.g(), 2, 2);
        qvGdipGraphicsSetScale(canvas.g(), s[0], s[1]);  // ignored: the scale stays 2, 2
        Path p = rectPath(0, 0, 5, 5);
        qvGdipPathFill(canvas.g(), p.get(), 0xFF000000, 1);
        const Bytes px = canvas.pixels();
        EXPECT_EQ(canvas.alpha(px, 9, 9), 255);
        EXPECT_EQ(canvas.alpha(px, 11, 11), 0);
    }
}

TEST(CanvasPath, NonFiniteCoordinatesAreDropped) {
    Canvas canvas(20, 20);
    Path p = rectPath(0, 0, 10, 10);
    qvGdipPathLineTo(p.get(), 0, 0, NAN, 5);
    qvGdipPathBezierTo(p.get(), 0, 0, 1, 1, 2, 2, INFINITY, 3);
    qvGdipPathFill(canvas.g(), p.get(), 0xFF000000, 1);
    const Bytes px = canvas.pixels();
    EXPECT_EQ(canvas.alpha(px, 5, 5), 255);
    EXPECT_EQ(canvas.alpha(px, 15, 15), 0);
    // The context is still usable.
    Path q = rectPath(12, 12, 20, 20);
    qvGdipPathFill(canvas.g(), q.get(), 0xFF000000, 1);
    EXPECT_EQ(canvas.alpha(canvas.pixels(), 15, 15), 255);
}

// ----- Images -------------------------------------------------------------------

TEST(CanvasImage, DrawRGBAKeepsChannelOrder) {
    Canvas canvas(4, 4);
    const Bytes image = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 255};
    qvGdipDrawRGBA(canvas.g(), image.data(), 2, 2, 1, 1, 2, 2);
    const Bytes px = canvas.pixels();
    auto at = [&](int x, int y) { return Bytes(px.begin() + (y * 4 + x) * 4, px.begin() + (y * 4 + x) * 4 + 4); };
    EXPECT_EQ(at(1, 1), (Bytes{255, 0, 0, 255}));
    EXPECT_EQ(at(2, 1), (Bytes{0, 255, 0, 255}));
    EXPECT_EQ(at(1, 2), (Bytes{0, 0, 255, 255}));
    EXPECT_EQ(at(2, 2), (Bytes{10, 20, 30, 255}));
    EXPECT_EQ(at(0, 0), (Bytes{0, 0, 0, 0}));
}

TEST(CanvasImage, DrawRGBAScalesIntoTheRectangleUnderTheWorldScale) {
    Canvas canvas(20, 20);
    qvGdipGraphicsSetScale(canvas.g(), 2, 2);
    const Bytes one = {200, 100, 50, 255};
    qvGdipDrawRGBA(canvas.g(), one.data(), 1, 1, 2, 2, 3, 3);  // target pixels 4 … 9
    const Bytes px = canvas.pixels();
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 4 && x < 10 && y >= 4 && y < 10;
            const uint8_t* p = &px[(y * 20 + x) * 4];
            if (inside) {
                EXPECT_EQ(Bytes(p, p + 4), one) << x << "," << y;
            } else {
                EXPECT_EQ(p[3], 0) << x << "," << y;
            }
        }
    }
}

TEST(CanvasImage, DrawRGBASkipsEmptyAndInvalidImages) {
    Canvas canvas(8, 8);
    const Bytes one = {1, 2, 3, 255};
    qvGdipDrawRGBA(canvas.g(), one.data(), 0, 1, 0, 0, 8, 8);
    qvGdipDrawRGBA(canvas.g(), one.data(), 1, -1, 0, 0, 8, 8);
    qvGdipDrawRGBA(canvas.g(), nullptr, 1, 1, 0, 0, 8, 8);
    qvGdipDrawRGBA(canvas.g(), one.data(), 1, 1, 0, 0, NAN, 8);
    qvGdipDrawRGBA(nullptr, one.data(), 1, 1, 0, 0, 8, 8);
    EXPECT_TRUE(inkBox(canvas, canvas.pixels()).empty());
}

TEST(CanvasPixels, PremultipliedToStraightAlphaAtTheEdges) {
    struct Case {
        uint32_t premultiplied;
        Bytes rgba;
    } cases[] = {
        {0x00000000, {0, 0, 0, 0}},
        {0x00FF8040, {0, 0, 0, 0}},            // alpha 0 never keeps colour
        {0x80402000, {128, 64, 0, 128}},       // 64 × 255 / 128 = 127.5 → 128
        {0x80804001, {255, 128, 2, 128}},
        {0x80FF0000, {255, 0, 0, 128}},        // invalid (colour above alpha): clamped
        {0xFF0A141E, {10, 20, 30, 255}},
    };
    for (const Case& c : cases) {
        Bytes out(4);
        qvCairoARGB32ToRGBA(&c.premultiplied, 1, out.data());
        EXPECT_EQ(out, c.rgba) << std::hex << c.premultiplied;
    }
    const struct {
        Bytes rgba;
        uint32_t premultiplied;
    } back[] = {
        {{10, 20, 30, 0}, 0x00000000},
        {{255, 128, 2, 128}, 0x80804001},
        {{10, 20, 30, 255}, 0xFF0A141E},
    };
    for (const auto& b : back) {
        uint32_t out = 0;
        qvRGBAToCairoARGB32(b.rgba.data(), 1, &out);
        EXPECT_EQ(out, b.premultiplied);
    }
}

TEST(CanvasBitmap, RGBABecomesBlueGreenRedAlphaAndDecodesBack) {
    const Bytes rgba = {10, 20, 30, 40};
    QVBitmap* bitmap = qvGdipBitmapFromRGBA(rgba.data(), 1, 1);
    ASSERT_NE(bitmap, nullptr);
    int32_t w = 0, h = 0;
    const uint8_t* bgra = qvGdipBitmapPixels(bitmap, &w, &h);
    EXPECT_EQ(Bytes(bgra, bgra + 4), (Bytes{30, 20, 10, 40}));

    uint8_t* px = nullptr;
    double dx = 0, dy = 0;
    ASSERT_EQ(qvImageDecode(bitmap, &px, &w, &h, &dx, &dy), 1);
    EXPECT_EQ(Bytes(px, px + 4), rgba);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(dx, 96.0);
    EXPECT_EQ(dy, 96.0);
    qvFree(px);

    QVIcon* icon = qvGdipIconFromBitmap(bitmap);
    QVCursor* cursor = qvGdipCursorFromBitmap(bitmap, 3, 4);
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(cursor, nullptr);
    const uint8_t* iconPx = qvIconPixels(icon, &w, &h);
    EXPECT_EQ(Bytes(iconPx, iconPx + 4), (Bytes{30, 20, 10, 40}));
    int32_t hx = 0, hy = 0;
    const uint8_t* cursorPx = qvCursorPixels(cursor, &w, &h, &hx, &hy);
    EXPECT_EQ(Bytes(cursorPx, cursorPx + 4), (Bytes{30, 20, 10, 40}));
    EXPECT_EQ(hx, 3);
    EXPECT_EQ(hy, 4);
    qvIconDestroy(icon);
    qvCursorDestroy(cursor);
    qvGdipBitmapFree(bitmap);
}

TEST(CanvasBitmap, RefusesNullAndEmptyInput) {
    const Bytes one = {1, 2, 3, 4};
    EXPECT_EQ(qvGdipBitmapFromRGBA(nullptr, 1, 1), nullptr);
    EXPECT_EQ(qvGdipBitmapFromRGBA(one.data(), 0, 1), nullptr);
    EXPECT_EQ(qvGdipBitmapFromRGBA(one.data(), 1, -5), nullptr);
    EXPECT_EQ(qvGdipBitmapFromRGBA(one.data(), 8001, 8000), nullptr);
    EXPECT_EQ(qvGdipIconFromBitmap(nullptr), nullptr);
    EXPECT_EQ(qvGdipCursorFromBitmap(nullptr, 0, 0), nullptr);
    uint8_t* px = nullptr;
    int32_t w = 0, h = 0;
    double dx = 0, dy = 0;
    EXPECT_EQ(qvImageDecode(nullptr, &px, &w, &h, &dx, &dy), 0);
    EXPECT_EQ(qvCanvasTargetCreateRGBA(0, 5), nullptr);
    EXPECT_EQ(qvCanvasTargetCreateRGBA(40000, 5), nullptr);
    EXPECT_EQ(qvGdipGraphicsFromHDC(nullptr), nullptr);
    qvGdipGraphicsFree(nullptr);
    qvCanvasTargetFree(nullptr);
    qvGdipPathDelete(nullptr);
}

// ----- Text ---------------------------------------------------------------------

TEST_F(CanvasText, MeasuresWithTheFontLayersAdvancesAndCellAscent) {
    Canvas canvas(10, 10);
    double width = -1, ascent = -1;
    qvGdipMeasureString(canvas.g(), u"A", 1, 0, 0, 0, 16.0, &width, &ascent);
    EXPECT_EQ(width, 10.671875);  // 16 × 1366 / 2048
    EXPECT_EQ(ascent, 16.0 * 1854 / 2048);

    // Mixed text, with a character only the CJK slot has and one beyond the BMP.
    const std::u16string text = u"Ag漢 \U0002000B";
    qvGdipMeasureString(canvas.g(), text.data(), static_cast<int32_t>(text.size()), 0, 1, 0, 13.5, &width, &ascent);
    const uint32_t cps[] = {'A', 'g', 0x6F22, ' ', 0x2000B};
    double expected = 0;
    for (uint32_t cp : cps) expected += qvFontCharAdvance(0, 1, 0, cp, 13.5);
    EXPECT_DOUBLE_EQ(width, expected);
}

TEST_F(CanvasText, FamilyIndicesClampToTheSlots) {
    Canvas canvas(10, 10);
    struct Case {
        int32_t family;
        double width;
    } cases[] = {{-1, 10.671875}, {0, 10.671875}, {2, 9.6015625}, {7, 9.6015625}};
    for (const Case& c : cases) {
        double width = 0, ascent = 0;
        qvGdipMeasureString(canvas.g(), u"A", 1, c.family, 0, 0, 16.0, &width, &ascent);
        EXPECT_EQ(width, c.width) << c.family;
    }
    // And they draw the same pixels as the slot they clamp to.
    auto draw = [](int32_t family) {
        Canvas c(60, 30);
        qvGdipDrawStringRotated(c.g(), u"Wi", 2, family, 0, 0, 20.0, 5, 22, 0, 0, 0xFF000000);
        return c.pixels();
    };
    EXPECT_EQ(draw(7), draw(2));
    EXPECT_EQ(draw(-1), draw(0));
    EXPECT_NE(draw(0), draw(2));
}

TEST_F(CanvasText, EmptyTextAndBadSizesMeasureNothing) {
    Canvas canvas(10, 10);
    struct Case {
        const char16_t* text;
        int32_t length;
        double size;
    } cases[] = {{u"", 0, 16}, {u"A", -1, 16}, {nullptr, 3, 16}, {u"A", 1, 0}, {u"A", 1, NAN}, {u"A", 1, -4}};
    for (const Case& c : cases) {
        double width = -1, ascent = -1;
        qvGdipMeasureString(canvas.g(), c.text, c.length, 0, 0, 0, c.size, &width, &ascent);
        EXPECT_EQ(width, 0.0);
        EXPECT_EQ(ascent, 0.0);
    }
    double width = -1, ascent = -1;
    qvGdipMeasureString(nullptr, u"A", 1, 0, 0, 0, 16, &width, &ascent);
    EXPECT_EQ(width, 0.0);
}

TEST(CanvasTextStartup, NothingBeforeStartup) {
    qvGdiplusResetForTesting();
    Canvas canvas(40, 30);
    double width = -1, ascent = -1;
    qvGdipMeasureString(canvas.g(), u"A", 1, 0, 0, 0, 16.0, &width, &ascent);
    EXPECT_EQ(width, 0.0);
    EXPECT_EQ(ascent, 0.0);
    qvGdipDrawStringRotated(canvas.g(), u"A", 1, 0, 0, 0, 16.0, 5, 20, 0, 0, 0xFF000000);
    EXPECT_TRUE(inkBox(canvas, canvas.pixels()).empty());
    qvGdiplusStartup();
    qvGdipDrawStringRotated(canvas.g(), u"A", 1, 0, 0, 0, 16.0, 5, 20, 0, 0, 0xFF000000);
    EXPECT_FALSE(inkBox(canvas, canvas.pixels()).empty());
}

TEST_F(CanvasText, UprightTextSitsOnTheBaseline) {
    // "H" at 40 px: cap height 1409 / 2048 em ≈ 27.5 px, left bearing ≈ 3 px.
    Canvas canvas(80, 80);
    double width = 0, ascent = 0;
    qvGdipMeasureString(canvas.g(), u"H", 1, 0, 0, 0, 40.0, &width, &ascent);
    qvGdipDrawStringRotated(canvas.g(), u"H", 1, 0, 0, 0, 40.0, 10, 60, ascent, 0, 0xFF000000);
    InkBox box = inkBox(canvas, canvas.pixels());
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(box.y1, 59);          // the baseline is y = 60
    EXPECT_NEAR(box.y0, 60 - 27.5, 1.5);
    EXPECT_NEAR(box.x0, 10 + 3, 1.5);
    EXPECT_LE(box.x1, 10 + width);

    // With ascent 0 the line box's top is y, so the baseline drops by the ascent.
    Canvas top(80, 80);
    qvGdipDrawStringRotated(top.g(), u"H", 1, 0, 0, 0, 40.0, 10, 10, 0, 0, 0xFF000000);
    box = inkBox(top, top.pixels());
    EXPECT_NEAR(box.y1 + 1, 10 + ascent, 1.0);
}

TEST_F(CanvasText, PositiveAnglesTurnCounterClockwise) {
    struct Case {
        double angle;
        // Expected ink relative to the origin (40, 40): text runs along the
        // turned baseline, glyphs stand on its left.
        bool leftOfX, aboveY;
    } cases[] = {{90, true, true}, {-90, false, false}, {180, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        Canvas canvas(80, 80);
        double width = 0, ascent = 0;
        qvGdipMeasureString(canvas.g(), u"HH", 2, 0, 0, 0, 16.0, &width, &ascent);
        qvGdipDrawStringRotated(canvas.g(), u"HH", 2, 0, 0, 0, 16.0, 40, 40, ascent, c.angle, 0xFF000000);
        const InkBox box = inkBox(canvas, canvas.pixels());
        ASSERT_FALSE(box.empty());
        if (c.angle == 90) {  // reads upward: baseline x = 40, glyphs to its left
            EXPECT_LE(box.x1, 40);
            EXPECT_GE(box.x0, 40 - 13);
            EXPECT_LE(box.y1, 40);
            EXPECT_NEAR(box.y0, 40 - width, 2.5);
        } else if (c.angle == -90) {  // reads downward, glyphs to the right
            EXPECT_GE(box.x0, 40);
            EXPECT_GE(box.y0, 40);
            EXPECT_NEAR(box.y1, 40 + width, 2.5);
        } else {  // upside down: runs left, glyphs below the baseline
            EXPECT_LE(box.x1, 40);
            EXPECT_GE(box.y0, 40);
        }
    }
}

TEST_F(CanvasText, RotatedDrawingLeavesTheWorldScale) {
    Canvas canvas(60, 60);
    qvGdipGraphicsSetScale(canvas.g(), 2, 2);
    qvGdipDrawStringRotated(canvas.g(), u"A", 1, 0, 0, 0, 8.0, 25, 25, 0, 30, 0xFF0000FF);
    Path p = rectPath(0, 0, 5, 5);
    qvGdipPathFill(canvas.g(), p.get(), 0xFF00FF00, 1);
    const Bytes px = canvas.pixels();
    EXPECT_EQ(canvas.alpha(px, 9, 9), 255);  // 5 world units = 10 pixels
    EXPECT_EQ(canvas.alpha(px, 11, 11), 0);
    EXPECT_EQ(px[(9 * 60 + 9) * 4 + 1], 255);
}

TEST_F(CanvasText, ColourAndAlphaOfTheText) {
    Canvas canvas(120, 60);
    qvGdipDrawStringRotated(canvas.g(), u"\u2588\u2588", 2, 0, 0, 0, 48.0, 5, 50, 0, 0, 0x80FF8000);
    // U+2588 FULL BLOCK: solid ink in the middle of the glyph.
    const Bytes px = canvas.pixels();
    const InkBox box = inkBox(canvas, px);
    ASSERT_FALSE(box.empty());
    const int cx = (box.x0 + box.x1) / 2, cy = (box.y0 + box.y1) / 2;
    const uint8_t* p = &px[(cy * 120 + cx) * 4];
    EXPECT_EQ(p[3], 128);
    EXPECT_EQ(p[0], 255);
    EXPECT_NEAR(p[1], 128, 1);
    EXPECT_EQ(p[2], 0);
}

}  // namespace

namespace {

// What a recording target handed over.
struct Recorded {
    std::vector<std::string> calls;
    std::vector<QVPathSegment> segments;
    std::vector<double> matrix;
    double baselineX = 0, baselineY = 0;

    static Recorded& of(void* c) { return *static_cast<Recorded*>(c); }
    void keep(const char* call, const double* m) {
        calls.push_back(call);
        matrix.assign(m, m + 6);
    }
    QVCanvasRecorder recorder() {
        QVCanvasRecorder r{};
        r.context = this;
        r.fillPath = [](void* c, const double* m, const QVPathSegment* s, int32_t n, uint32_t, int32_t) {
            of(c).keep("fill", m);
            of(c).segments.assign(s, s + n);
        };
        r.strokePath = [](void* c, const double* m, const QVPathSegment*, int32_t, uint32_t, double, int32_t) {
            of(c).keep("stroke", m);
        };
        r.drawRGBA = [](void* c, const double* m, const uint8_t*, int32_t, int32_t, double, double, double,
                        double) { of(c).keep("image", m); };
        r.drawText = [](void* c, const double* m, const char16_t*, int32_t, int32_t, int32_t, int32_t, double,
                        double x, double y, double, uint32_t) {
            of(c).keep("text", m);
            of(c).baselineX = x;
            of(c).baselineY = y;
        };
        return r;
    }
};

}  // namespace

TEST(CanvasRecording, CallsGoToTheRecorderAsFiguresUnderTheWorldTransform) {
    Recorded rec;
    const QVCanvasRecorder r = rec.recorder();
    QVCanvasTarget* t = qvCanvasTargetCreateRecording(&r);
    ASSERT_NE(t, nullptr);
    int32_t w = -1, h = -1;
    EXPECT_EQ(qvCanvasTargetSize(t, &w, &h), 0);
    QVGraphics* g = qvGdipGraphicsFromHDC(t);
    ASSERT_NE(g, nullptr);
    qvGdipGraphicsSetScale(g, 3, 2);
    QVPath* p = qvGdipPathCreate();
    // A line with no move first starts its own figure; one that starts away
    // from the last point is joined to it; after a close the next starts anew.
    qvGdipPathLineTo(p, 0, 0, 10, 0);
    qvGdipPathLineTo(p, 20, 0, 20, 10);
    qvGdipPathClose(p);
    qvGdipPathBezierTo(p, 5, 5, 6, 6, 7, 7, 8, 8);
    qvGdipPathFill(g, p, 0xFF000000u, 1);
    qvGdipPathStroke(g, p, 0xFF000000u, 1, 0);
    qvGdipPathDelete(p);
    const uint8_t px[4] = {1, 2, 3, 4};
    qvGdipDrawRGBA(g, px, 1, 1, 0, 0, 1, 1);
    qvGdipGraphicsFree(g);
    qvCanvasTargetFree(t);

    EXPECT_EQ(rec.calls, (std::vector<std::string>{"fill", "stroke", "image"}));
    EXPECT_EQ(rec.matrix, (std::vector<double>{3, 0, 0, 2, 0, 0}));
    std::vector<std::pair<int32_t, std::vector<double>>> got;
    for (const QVPathSegment& s : rec.segments)
        got.emplace_back(s.kind, std::vector<double>(s.v, s.v + (s.kind == 2 ? 6 : s.kind == 3 ? 0 : 2)));
    const std::vector<std::pair<int32_t, std::vector<double>>> want = {
        {0, {0, 0}}, {1, {10, 0}}, {1, {20, 0}}, {1, {20, 10}}, {3, {}}, {0, {5, 5}}, {2, {6, 6, 7, 7, 8, 8}}};
    EXPECT_EQ(got, want);
}

TEST_F(CanvasText, RecordedTextArrivesAtItsBaselineOriginTurnedWithTheText) {
    Recorded rec;
    const QVCanvasRecorder r = rec.recorder();
    QVCanvasTarget* t = qvCanvasTargetCreateRecording(&r);
    QVGraphics* g = qvGdipGraphicsFromHDC(t);
    double width = 0, cellAscent = 0;
    qvGdipMeasureString(g, u"A", 1, 0, 0, 0, 20, &width, &cellAscent);
    ASSERT_GT(cellAscent, 0);
    // With an ascent of 0 the baseline lies the font's ascent below (x, y),
    // and turns with the text: at 90 degrees it lies to the right.
    qvGdipDrawStringRotated(g, u"A", 1, 0, 0, 0, 20, 50, 60, 0, 0, 0xFF000000u);
    EXPECT_NEAR(rec.baselineX, 50, 1e-9);
    EXPECT_NEAR(rec.baselineY, 60 + cellAscent, 1e-9);
    qvGdipDrawStringRotated(g, u"A", 1, 0, 0, 0, 20, 50, 60, 0, 90, 0xFF000000u);
    EXPECT_NEAR(rec.baselineX, 50 + cellAscent, 1e-9);
    EXPECT_NEAR(rec.baselineY, 60, 1e-9);
    qvGdipGraphicsFree(g);
    qvCanvasTargetFree(t);
    EXPECT_EQ(qvCanvasTargetCreateRecording(nullptr), nullptr);
}
