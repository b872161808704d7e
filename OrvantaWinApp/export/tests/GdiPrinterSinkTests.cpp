// The printer sink on a bitmap DC: y flipped against the page height, the
// page scale, fill rules, consumed paths, images, colours and rotated text.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "OrvantaWinApp/export/GdiPrinterSink.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/tests/ImportedFaceFixture.h"
#include "platform/HeadlessDriver.h"

namespace {

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
};

class GdiPrinterSinkTest : public ::testing::Test {
protected:
    static constexpr int kSide = 200;
    void SetUp() override {
        qvGdiplusStartup();
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(dc, kSide, kSide);
        SelectObject(dc, bitmap);
        RECT all{0, 0, kSide, kSide};
        HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        FillRect(dc, &all, white);
        DeleteObject(white);
    }
    void TearDown() override {
        sink.reset();
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    // A sink over the bitmap with page height 100 at the given scale.
    GDIPrinterSink& makeSink(double scale = 1, bool penUnitPixel = false) {
        sink = GDIPrinterSink::init(dc, 100, AnnotFontResolver::shared(), penUnitPixel);
        EXPECT_NE(sink, nullptr);
        sink->setPageScale(scale, scale);
        return *sink;
    }
    void square(double x0, double y0, double x1, double y1) {
        sink->moveTo(x0, y0);
        sink->lineTo(x1, y0);
        sink->lineTo(x1, y1);
        sink->lineTo(x0, y1);
        sink->closePath();
    }
    COLORREF at(int x, int y) { return GetPixel(dc, x, y); }
    // Pixels that are not white in the rows given, after the sink is gone.
    Box ink(int fromRow = 0, int toRow = kSide) {
        sink.reset();
        Box b;
        for (int y = fromRow; y < toRow; ++y)
            for (int x = 0; x < kSide; ++x)
                if (at(x, y) != RGB(255, 255, 255)) {
                    b.left = std::min(b.left, x);
                    b.top = std::min(b.top, y);
                    b.right = std::max(b.right, x);
                    b.bottom = std::max(b.bottom, y);
                }
        return b;
    }

    platform::HeadlessDriver driver;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    std::unique_ptr<GDIPrinterSink> sink;
};

}  // namespace

TEST_F(GdiPrinterSinkTest, FlipsYAgainstThePageAndFollowsTheScale) {
    GDIPrinterSink& s = makeSink(2);
    s.moveTo(10, 10);
    EXPECT_DOUBLE_EQ(s.curX(), 10);
    EXPECT_DOUBLE_EQ(s.curY(), 90);
    s.lineTo(30, 10);
    s.curveTo(30, 20, 30, 25, 30, 30);
    EXPECT_DOUBLE_EQ(s.curY(), 70);
    s.lineTo(10, 30);
    s.closePath();
    EXPECT_DOUBLE_EQ(s.curY(), 20 + 50);
    s.fillPath(1, 0, 0, 1, false);
    const Box b = ink();
    // Design y 10..30 up from the bottom of a 100 high page: 70..90 down, doubled.
    EXPECT_NEAR(b.left, 20, 1);
    EXPECT_NEAR(b.right, 59, 1);
    EXPECT_NEAR(b.top, 140, 1);
    EXPECT_NEAR(b.bottom, 179, 1);
    EXPECT_EQ(at(40, 160), RGB(255, 0, 0));
}

TEST_F(GdiPrinterSinkTest, FillRulesAndConsumedPaths) {
    for (const bool evenOdd : {true, false}) {
        SCOPED_TRACE(evenOdd);
        TearDown();
        SetUp();
        GDIPrinterSink& s = makeSink();
        square(10, 10, 90, 90);
        square(40, 40, 60, 60);  // same direction as the outer square
        s.fillPath(0, 0, 1, 1, evenOdd);
        // The path is gone: a second fill draws nothing.
        s.fillPath(1, 0, 0, 1, false);
        s.strokePath(1, 0, 0, 1, 5);
        sink.reset();
        EXPECT_EQ(at(50, 50), evenOdd ? RGB(255, 255, 255) : RGB(0, 0, 255));
        EXPECT_EQ(at(11, 50), RGB(0, 0, 255));  // no stroke after the fill
    }
}

TEST_F(GdiPrinterSinkTest, ZeroWidthStrokesAreOneUnitWide) {
    for (const bool pixelPen : {false, true}) {
        SCOPED_TRACE(pixelPen);
        TearDown();
        SetUp();
        GDIPrinterSink& s = makeSink(4, pixelPen);
        s.moveTo(10, 80);
        s.lineTo(40, 80);
        s.strokePath(0, 0, 0, 1, 0);
        const Box b = ink();
        ASSERT_FALSE(b.empty());
        // A design-pixel pen is scaled with the page: 4 device pixels.
        if (!pixelPen) {
            EXPECT_NEAR(b.bottom - b.top + 1, 4, 1);
        }
        EXPECT_NEAR(b.left, 40, 1);
    }
}

TEST_F(GdiPrinterSinkTest, ImagesNeedAllTheirBytes) {
    GDIPrinterSink& s = makeSink();
    std::vector<uint8_t> px(16, 0);
    for (size_t i = 0; i < 16; i += 4) px[i + 3] = 255;  // opaque black
    s.drawRGBAImage(std::span(px).first(15), 2, 2, 0, 0, 50, 50);
    s.drawRGBAImage(px, 0, 2, 0, 0, 50, 50);
    EXPECT_EQ(at(10, 90), RGB(255, 255, 255));
    // Bottom-left at (10, 20), 30 × 40: rows 40..80 of the page from the top.
    s.drawRGBAImage(px, 2, 2, 10, 20, 30, 40);
    const Box b = ink();
    EXPECT_NEAR(b.left, 10, 1);
    EXPECT_NEAR(b.right, 39, 1);
    EXPECT_NEAR(b.top, 40, 1);
    EXPECT_NEAR(b.bottom, 79, 1);
}

TEST_F(GdiPrinterSinkTest, ColoursClampAndCapabilitiesAreOff) {
    EXPECT_EQ(GDIPrinterSink::argb(1.2, -0.1, 0.5, 1), 0xFFFF0080u);
    EXPECT_EQ(GDIPrinterSink::argb(0, 0, 0, 0.5), 0x80000000u);
    GDIPrinterSink& s = makeSink();
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(s.supportsGradients());
        EXPECT_FALSE(s.supportsImageObjects());
    }
    std::vector<uint8_t> jpeg(10, 0);
    EXPECT_FALSE(s.drawJPEGImage(jpeg, 1, 1, 3, 1, 0, 0, 1, 0, 0));
    EXPECT_FALSE(s.drawEmbeddedFontGlyphs("a", 0, false, false, 12, 0, 0, 0, 0, 0, 0));
    EXPECT_TRUE(ink().empty());
}

TEST_F(GdiPrinterSinkTest, RotatedTextTurnsClockwiseAndLeavesTheScale) {
    GDIPrinterSink& s = makeSink(2);
    // Baseline origins (20, 90) and (20, 30) on the page: (40, 20) and (40, 140) on the bitmap.
    s.drawStandardFontText("MMMM", false, false, false, 10, 20, 90, 90, 0, 0, 0);
    s.drawStandardFontText("MMMM", true, true, false, 10, 20, 30, 0, 0, 0, 0);
    s.drawStandardFontText("", false, false, false, 10, 0, 0, 0, 0, 0, 0);
    const Box turned = ink(0, 110);
    const Box flat = ink(110, kSide);
    ASSERT_FALSE(turned.empty());
    ASSERT_FALSE(flat.empty());
    // Clockwise on the page, as the PDF page turns it: the run reads
    // downwards from its origin, the glyphs standing to the right of it.
    EXPECT_GE(turned.top, 18);
    EXPECT_GE(turned.left, 38);
    EXPECT_GT(turned.bottom - turned.top, 2 * (turned.right - turned.left));
    EXPECT_GT(turned.bottom - turned.top, 40);  // 4 em-wide glyphs of 10 px, doubled
    // The next run is flat again at the page scale: right of its origin,
    // above its baseline.
    EXPECT_GE(flat.left, 38);
    EXPECT_LE(flat.bottom, 142);
    EXPECT_GT(flat.right - flat.left, 2 * (flat.bottom - flat.top));
    EXPECT_GT(flat.bottom - flat.top, 10);
}

// Text in a face imported with a PDF is filled as that face's outlines (the
// canvas cannot take the face into a print job or a metafile); a face that
// is not registered, or lacks a character, draws nothing and says so.
TEST_F(GdiPrinterSinkTest, ImportedFaceTextIsFilledAsTheFacesOutlines) {
    const std::optional<std::string> id = importedfacetest::registerHIFace();
    ASSERT_TRUE(id) << importedfacetest::kSerif << " is not installed (tools/setup.sh)";

    GDIPrinterSink& s = makeSink();
    EXPECT_FALSE(s.drawImportedFaceGlyphs("HI", "0000000000000000", 40, 20, 40, 0, 0, 0, 0));
    EXPECT_FALSE(s.drawImportedFaceGlyphs("HX", *id, 40, 20, 40, 0, 0, 0, 0));
    EXPECT_TRUE(ink().empty());

    GDIPrinterSink& again = makeSink();
    EXPECT_TRUE(again.drawImportedFaceGlyphs("HI", *id, 40, 20, 40, 0, 0, 0, 0));
    // Baseline at page y 40, so device row 60; capitals 40 px high stand on it.
    const Box b = ink();
    ASSERT_FALSE(b.empty());
    EXPECT_NEAR(b.bottom, 60, 1);
    EXPECT_NEAR(b.top, 60 - 0.65 * 40, 3);
    EXPECT_NEAR(b.left, 20, 2);
    EXPECT_GT(b.right - b.left, 30);
}
