// ctest-labels: export
#include <gtest/gtest.h>

#include <cmath>

#include "VeziDova/annot/AnnotTessellate.h"
#include "VeziDova/export/VectorPageRenderer.h"
#include "VeziDova/export/tests/RecordingDrawSink.h"
#include "VeziDova/layout/ImageFillTiling.h"
#include "VeziDova/text/TextMetricsProvider.h"
#include "base/Base64.h"

namespace {

using testsupport::RecordingDrawSink;
using VectorPageRenderer::DecodedImage;
using VectorPageRenderer::ImageDecoder;
using VectorPageRenderer::renderAnnotation;
using Calls = std::vector<std::string>;

// Fixed numbers in place of real font metrics, because renderAnnotation takes a provider whatever
// kind it draws. The objects rendered below carry no text, so no expected call depends on these
// values.
class HalfEmMetrics : public TextMetricsProvider {
public:
    double advance(int, bool, bool, char32_t, double px) override { return px / 2; }
    AscentDescent ascentDescent(int, bool, bool, double px) override { return {px * 0.8, px * 0.2}; }
};


// The calls that the white page must produce, for comparison with everything a sink recorded. Sink
// y grows upwards, so the page hangs down from pageTop: background(1, 1, 100) covers y 99 to 100,
// and background(801, 600, 600) covers 0 to 600.
Calls background(double w, double h, double pageTop) {
    using S = RecordingDrawSink;
    // The path starts at the lower left corner and goes round by the lower right one. Whole lists
    // are compared, so the order counts as much as the numbers.
    return {"moveTo 0 " + S::num(pageTop - h), "lineTo " + S::num(w) + " " + S::num(pageTop - h),
            "lineTo " + S::num(w) + " " + S::num(pageTop), "lineTo 0 " + S::num(pageTop), "closePath",
            "fillPath 1 1 1 1"};
}

// Leaves everything but the id, the type and the optional z at its default, so each test shows
// exactly the fields it depends on. Without a z, the place in the stack comes from the renderer's
// own default.
Annotation annot(std::string id, std::string type, std::optional<double> z = std::nullopt) {
    Annotation a;
    a.id = std::move(id);
    a.type = std::move(type);
    a.z = z;
    return a;
}

PlotItem item(std::string id, std::optional<double> z = std::nullopt) {
    PlotItem p;
    p.id = std::move(id);
    p.z = z;
    return p;
}

// ----- The page -----

TEST(VectorPageRendererPage, EmptyLayoutStillGetsAtLeastOnePixelOfWhitePage) {
    // Both corners are the same point, so the page has no extent and is widened to one pixel each
    // way. The page is painted even though there is nothing to draw on it.
    RecordingDrawSink sink;
    VectorPageRenderer::renderLayoutPage(sink, 100, Layout{}, 5, 5, 5, 5, nullptr, nullptr, [] { return false; });
    EXPECT_EQ(sink.lines(), background(1, 1, 100));

    // The extent is 800.2 by 600. The width is rounded up to 801 so that the last partial pixel
    // stays on the page; the height is whole and stays as it is. A null cancel function is
    // accepted here as well.
    RecordingDrawSink wide;
    VectorPageRenderer::renderLayoutPage(wide, 600, Layout{}, 10, 20, 810.2, 620, nullptr, nullptr, nullptr);
    EXPECT_EQ(wide.lines(), background(801, 600, 600));

    // A NaN width and a negative height must both end as one pixel. This guards the clamp: NaN
    // fails every ordinary comparison, so a carelessly ordered one would let it through into the
    // path.
    RecordingDrawSink broken;
    VectorPageRenderer::renderLayoutPage(broken, 100, Layout{}, 0, 0, std::nan(""), -5, nullptr, nullptr, nullptr);
    EXPECT_EQ(broken.lines(), background(1, 1, 100));
}

TEST(VectorPageRendererPage, DrawsInStackingOrderAndTheFirstObjectOfAnIdWins) {
    Layout layout;
    // P1 has no z and P2 has 3. In the expected order, the objects without a z come after the line
    // at 0.5 and before P2, with the item ahead of the annotations.
    layout.setItemsList(std::vector<PlotItem>{item("P1"), item("P2", 3)});
    Annotation first = annot("A1", "rect");
    first.x = 1;
    // Shares its id with the annotation above but has another x, which shows which of the two gets
    // drawn. Both entries keep their turn in the order, yet each draws the first one, hence "annot
    // A1 x1" twice and no x2.
    Annotation sameId = annot("A1", "rect");
    sameId.x = 2;
    // An annotation without an id is skipped. The closures below rely on that, since they
    // dereference the id without checking it.
    Annotation noId;
    noId.type = "rect";
    layout.setAnnotsList(std::vector<Annotation>{first, sameId, annot("A3", "line", 0.5), noId});

    std::vector<std::string> drawn;
    RecordingDrawSink sink;
    VectorPageRenderer::renderLayoutPage(
        sink, 100, layout, 0, 0, 100, 100, [&](const PlotItem& p) { drawn.push_back("item " + *p.id); },
        [&](const Annotation& a) { drawn.push_back("annot " + *a.id + " x" + RecordingDrawSink::num(*a.x)); },
        [] { return false; });
    EXPECT_EQ(drawn, (std::vector<std::string>{"annot A3 x0", "item P1", "annot A1 x1", "annot A1 x1", "item P2"}));
    EXPECT_EQ(sink.lines(), background(100, 100, 100));  // the closures draw, not the page
}

TEST(VectorPageRendererPage, CancellationStopsBeforeTheNextObject) {
    Layout layout;
    layout.setAnnotsList(std::vector<Annotation>{annot("a", "rect"), annot("b", "rect"), annot("c", "rect")});
    // The cancel function answers false `allowed` times and then true. With 2 it is asked three
    // times and a and b are drawn; with 0 the first question already ends the run.
    for (int allowed : {0, 2}) {
        int asked = 0;
        std::vector<std::string> drawn;
        RecordingDrawSink sink;
        VectorPageRenderer::renderLayoutPage(
            sink, 100, layout, 0, 0, 10, 10, nullptr, [&](const Annotation& a) { drawn.push_back(*a.id); },
            [&] { return asked++ >= allowed; });
        EXPECT_EQ(drawn.size(), size_t(allowed));
        // One question per drawn object and one more that stops the loop: asking after the
        // drawing, or twice per object, would change this count.
        EXPECT_EQ(asked, allowed + 1);
        // The white page comes before the first question, so even a run cancelled at once leaves a
        // complete background.
        EXPECT_EQ(sink.lines(), background(10, 10, 100));
    }
}

// ----- Objects: preparation and dispatch -----

TEST(VectorPageRendererObject, UnsetAndUnknownKindsComeBackInPageCoordinates) {
    HalfEmMetrics metrics;
    // What renderAnnotation returns is the work it leaves to its caller, already moved by the page
    // origin, here (100, 200). So x 110 becomes 10, y 220 becomes 20 and x2 5 becomes -95, while
    // the unset y2 stays unset instead of turning into -200.
    Annotation pdf = annot("p", "pdf");
    pdf.x = 110;
    pdf.y = 220;
    pdf.x2 = 5;
    // Points are cut to two coordinates and moved: {101, 202, 7} becomes {1, 2}. The point with a
    // single coordinate is dropped, so two of the three remain.
    pdf.points = std::vector<std::vector<double>>{{101, 202, 7}, {1}, {103, 204}};
    BezierCmd2 cmd;
    // The fields of a path command move one by one by their own axis: x 150 gives 50, y1 250 gives
    // 50, and the unset y stays unset.
    cmd.cmd = "C";
    cmd.x = 150;
    cmd.y1 = 250;
    pdf.commands = std::vector<BezierCmd2>{cmd};
    pdf.gloss = Gloss{};  // the halo pass runs and finds no outline
    Annotation untyped = pdf;
    untyped.type.reset();
    for (const Annotation& a : {pdf, untyped}) {
        RecordingDrawSink sink;
        const std::vector<Annotation> back = renderAnnotation(sink, metrics, 1000, a, 100, 200, nullptr);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_TRUE(sink.lines().empty());
        const Annotation& c = back[0];
        EXPECT_EQ(c.type, a.type);
        EXPECT_EQ(c.x, 10);
        EXPECT_EQ(c.y, 20);
        EXPECT_EQ(c.x2, -95);
        EXPECT_FALSE(c.y2);
        EXPECT_EQ(*c.points, (std::vector<std::vector<double>>{{1, 2}, {3, 4}}));
        EXPECT_EQ((*c.commands)[0].x, 50);
        EXPECT_EQ((*c.commands)[0].y1, 50);
        EXPECT_FALSE((*c.commands)[0].y);
    }
}

// Two stops are the fewest that fakeResolver accepts, and they are what "stops2" in the expected
// calls counts.
Gradient twoStopGradient() {
    Gradient g;
    g.type = "linear";
    GradientStop a, b;
    a.pos = 0;
    a.color = "#ff0000";
    b.pos = 1;
    b.color = "#0000ff";
    g.stops = std::vector<GradientStop>{a, b};
    return g;
}

// The arguments of one resolver call, kept so that a test can check the box and rotation it was
// given, and also that no call was made.
struct ResolveCall {
    double minX, minY, maxX, maxY, rotation, pageTop;
};

// The returned function holds a reference to `log`, so the vector must outlive it. A call is
// logged before the stops are looked at, which means that gradients resolving to nothing are
// recorded too.
VectorPageRenderer::GradientResolver fakeResolver(std::vector<ResolveCall>& log) {
    return [&log](const Gradient& g, double minX, double minY, double maxX, double maxY, double rotation,
                  double pageTop) -> std::optional<PDFGradientBuilder::ResolvedGradient> {
        log.push_back({minX, minY, maxX, maxY, rotation, pageTop});
        if (!g.stops || g.stops->size() < 2) return std::nullopt;
        PDFGradientBuilder::ResolvedGradient r;
        r.stops = {{0, 1, 0, 0, 1}, {1, 0, 0, 1, 1}};
        return r;
    };
}

TEST(VectorPageRendererObject, GradientsOnlyReachSinksThatPaintThem) {
    HalfEmMetrics metrics;
    Annotation rect = annot("r", "rect");
    rect.x = 110;
    rect.y = 220;
    rect.w = 30;
    rect.h = 40;
    rect.rotation = 15;
    rect.fillGradient = twoStopGradient();

    std::vector<ResolveCall> resolved;
    RecordingDrawSink printer;
    // For a sink that cannot paint gradients the object comes back whole: nothing of it is drawn,
    // and the resolver is not even asked. Drawing part of it first would leave that part on the
    // page twice once the caller has rasterised it.
    printer.gradients = false;
    std::vector<Annotation> back = renderAnnotation(printer, metrics, 1000, rect, 100, 200, nullptr,
                                                    fakeResolver(resolved));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].x, 10);
    EXPECT_TRUE(printer.lines().empty());
    EXPECT_TRUE(resolved.empty());

    RecordingDrawSink pdf;
    back = renderAnnotation(pdf, metrics, 1000, rect, 100, 200, nullptr, fakeResolver(resolved));
    EXPECT_TRUE(back.empty());
    ASSERT_EQ(resolved.size(), 1u);
    // The resolver gets the unrotated box in page coordinates, y downwards: 110 - 100 = 10 and 220
    // - 200 = 20, then 30 and 40 further for the far corner. Rotation and page top are passed
    // separately, so turning and flipping are left to it.
    EXPECT_EQ(resolved[0].minX, 10);
    EXPECT_EQ(resolved[0].minY, 20);
    EXPECT_EQ(resolved[0].maxX, 40);
    EXPECT_EQ(resolved[0].maxY, 60);
    EXPECT_EQ(resolved[0].rotation, 15);
    EXPECT_EQ(resolved[0].pageTop, 1000);
    // Four corners, closePath and the fill. The rectangle sets no colour, and no stroke follows.
    ASSERT_EQ(pdf.lines().size(), 6u);
    EXPECT_EQ(pdf.lines()[4], "closePath");
    EXPECT_EQ(pdf.lines()[5], "fillPathWithGradient linear stops2");

    // A gradient that resolves to nothing is rasterised.
    Annotation bad = rect;
    // The fill goes and the colour is "none", so the stroke gradient is all that is left, and it
    // has no stops. The resolver therefore returns nothing, and this must be known before the
    // first path call, because the sink has to stay empty.
    bad.fillGradient.reset();
    bad.color = "none";
    bad.strokeGradient = Gradient{};
    RecordingDrawSink pdf2;
    EXPECT_EQ(renderAnnotation(pdf2, metrics, 1000, bad, 0, 0, nullptr, fakeResolver(resolved)).size(), 1u);
    EXPECT_TRUE(pdf2.lines().empty());
    // Without a resolver the PDF gradient builder resolves it.
    RecordingDrawSink pdf3;
    EXPECT_TRUE(renderAnnotation(pdf3, metrics, 1000, rect, 0, 0, nullptr).empty());
    ASSERT_FALSE(pdf3.lines().empty());
    EXPECT_EQ(pdf3.lines().back(), "fillPathWithGradient linear stops2");

    // Gradient bounds need geometry: a line with a gradient is rasterised.
    Annotation line = annot("l", "line");
    line.strokeGradient = twoStopGradient();
    // Uses pdf2 again, which is still empty from the check above.
    EXPECT_EQ(renderAnnotation(pdf2, metrics, 1000, line, 0, 0, nullptr, fakeResolver(resolved)).size(), 1u);
    EXPECT_TRUE(pdf2.lines().empty());
}

TEST(VectorPageRendererObject, StrokeGradientStrokesEvenWithoutAColour) {
    HalfEmMetrics metrics;
    Annotation rect = annot("r", "rect");
    rect.w = 10;
    rect.h = 10;
    // For a rectangle, "none" rules out a plain stroke, but a stroke gradient replaces the colour
    // and is stroked all the same. The width is the default of 1 point, 4/3 = 1.33333 pixels.
    rect.color = "none";
    rect.strokeGradient = twoStopGradient();
    std::vector<ResolveCall> resolved;
    RecordingDrawSink sink;
    EXPECT_TRUE(renderAnnotation(sink, metrics, 100, rect, 0, 0, nullptr, fakeResolver(resolved)).empty());
    EXPECT_EQ(sink.lines().back(), "strokePathWithGradient linear stops2 1.33333");
    EXPECT_EQ(sink.callsStartingWith("fill").size(), 0u);
}

// ----- Lines and arrows -----

TEST(VectorPageRendererLine, SolidLineIsFlippedAgainstThePageTop) {
    HalfEmMetrics metrics;
    Annotation line = annot("l", "line");
    line.x = 10;
    line.y = 20;
    line.x2 = 50;
    line.y2 = 80;
    line.size = 3;
    line.color = "#ff0000";
    line.opacity = 0.2;  // opacity plays no part for lines
    RecordingDrawSink sink;
    EXPECT_TRUE(renderAnnotation(sink, metrics, 1123, line, 0, 0, nullptr).empty());
    // y is taken from the page top: 1123 - 20 = 1103 and 1123 - 80 = 1043. The size is in points
    // and the stroke in pixels, so 3 becomes 3 × 4/3 = 4.
    EXPECT_EQ(sink.lines(), (Calls{"moveTo 10 1103", "lineTo 50 1043", "strokePath 1 0 0 1 4"}));

    // Unlike a rectangle's outline, a line with the colour "none" is still drawn, in black.
    // Without a size it is 1 point wide.
    line.color = "none";
    line.size.reset();
    RecordingDrawSink black;
    renderAnnotation(black, metrics, 1123, line, 0, 0, nullptr);
    EXPECT_EQ(black.lines().back(), "strokePath 0 0 0 1 1.33333");
}

TEST(VectorPageRendererLine, DottedLineIsCutIntoPiecesUnderOneStroke) {
    HalfEmMetrics metrics;
    Annotation line = annot("l", "line");
    line.x = 110;
    line.y = 220;
    line.x2 = 130;
    line.y2 = 220;
    line.size = 2;
    line.lineDash = "dot";
    RecordingDrawSink sink;
    EXPECT_TRUE(renderAnnotation(sink, metrics, 1123, line, 100, 200, nullptr).empty());
    // width 8/3: dot 3.7333 on, 5.8667 off
    EXPECT_EQ(sink.lines(), (Calls{"moveTo 10 1103", "lineTo 13.7333 1103", "moveTo 19.6 1103", "lineTo 23.3333 1103",
                                 "moveTo 29.2 1103", "lineTo 30 1103", "strokePath 0 0 0 1 2.66667"}));

    // A line of no length leaves no pieces. Nothing is drawn, not even an empty stroke, and
    // nothing is handed back for rasterising.
    line.x2 = line.x;
    RecordingDrawSink none;
    EXPECT_TRUE(renderAnnotation(none, metrics, 1123, line, 100, 200, nullptr).empty());
    EXPECT_TRUE(none.lines().empty());
}

TEST(VectorPageRendererArrow, HeadsAtBothEndsAreFilledTogetherAfterTheShaft) {
    HalfEmMetrics metrics;
    Annotation arrow = annot("a", "arrow");
    arrow.x = 10;
    arrow.y = 10;
    arrow.x2 = 110;
    arrow.y2 = 10;
    arrow.arrowHead = "both";
    arrow.arrowSize = "large";
    arrow.color = "#0000ff";
    RecordingDrawSink sink;
    EXPECT_TRUE(renderAnnotation(sink, metrics, 200, arrow, 0, 0, nullptr).empty());

    // The expected calls come from the same geometry function, so this test covers how the
    // renderer uses it: the scale for "large" (1.4), the width in pixels, the flip, the colour and
    // the order. It does not check the shape of the heads.
    const AnnotTessellate::Arrow want =
        AnnotTessellate::arrowGeometry({10, 10}, {110, 10}, true, true, "classic", 1.4f, float(4.0 / 3));
    ASSERT_EQ(want.heads.size(), 2u);
    using S = RecordingDrawSink;
    Calls expected = {"moveTo " + S::num(want.shaftStart.x) + " " + S::num(200 - want.shaftStart.y),
                      "lineTo " + S::num(want.shaftEnd.x) + " " + S::num(200 - want.shaftEnd.y),
                      "strokePath 0 0 1 1 1.33333"};
    // Each head is a closed contour of its own, but one fill after the loop paints them all.
    for (const auto& head : want.heads) {
        for (size_t i = 0; i < head.size(); ++i)
            expected.push_back((i == 0 ? "moveTo " : "lineTo ") + S::num(head[i].x) + " " + S::num(200 - head[i].y));
        expected.push_back("closePath");
    }
    expected.push_back("fillPath 0 0 1 1");
    EXPECT_EQ(sink.lines(), expected);

    // The large heads are bigger than the medium ones.
    const AnnotTessellate::Arrow medium =
        AnnotTessellate::arrowGeometry({10, 10}, {110, 10}, true, true, "classic", 1.0f, float(4.0 / 3));
    // Without this the comparison above could pass even if arrowSize were ignored.
    EXPECT_NE(medium.heads, want.heads);
}

// ----- Images -----

std::vector<uint8_t> jpegBytes(int components, uint8_t frameMarker = 0xC0) {
    // Just enough of a JPEG for its size and component count to be read: there is no picture data,
    // so a real decoder would get nothing from it. The stated size is 20 by 10, as the
    // drawJPEGImage lines expect. The segment length grows with the three bytes per component
    // added below, 8 + 3 × 3 = 17 for colour.
    std::vector<uint8_t> b = {0xFF, 0xD8, 0xFF, frameMarker, 0x00, uint8_t(8 + 3 * components), 8, 0, 10, 0, 20,
                              uint8_t(components)};
    for (int i = 0; i < components; ++i) {
        b.push_back(uint8_t(i + 1));
        b.push_back(0x11);
        b.push_back(0);
    }
    for (uint8_t v : {0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xD9}) b.push_back(v);
    return b;
}

// The type is written as given and not checked against the bytes, which lets a test label a JPEG
// as something else.
std::string dataUrl(std::string_view mime, const std::vector<uint8_t>& bytes) {
    return "data:" + std::string(mime) + ";base64," + base::base64Encode(bytes);
}

Annotation imageAt(double x, double y, double w, double h) {
    Annotation a = annot("i", "image");
    a.x = x;
    a.y = y;
    a.w = w;
    a.h = h;
    return a;
}

// A decoder giving 2 by 1 opaque white pixels, 2 × 1 × 4 = 8 bytes. It counts its calls through a
// reference, so tests can tell when decoding was avoided; the counter must outlive the decoder.
ImageDecoder twoPixels(int& calls) {
    return [&calls](const Annotation&) -> std::optional<DecodedImage> {
        ++calls;
        return DecodedImage{std::vector<uint8_t>(8, 255), 2, 1};
    };
}

TEST(VectorPageRendererImage, CornersFlipThenTurnAboutTheCentre) {
    // The order matters. The flip takes the top left corner to (20, 0), which is (10, -5) from the
    // centre; a clockwise quarter turn makes that (5, 10), so it lands on (15, 15). Turning first
    // and flipping after would give (5, -5).
    const auto c = VectorPageRenderer::imageCorners(0, 0, 20, 10, 90, true, false, 10, 5);
    EXPECT_NEAR(c.topLeft.x, 15, 1e-9);
    EXPECT_NEAR(c.topLeft.y, 15, 1e-9);
    EXPECT_NEAR(c.topRight.x, 15, 1e-9);
    EXPECT_NEAR(c.topRight.y, -5, 1e-9);
    EXPECT_NEAR(c.bottomRight.x, 5, 1e-9);
    EXPECT_NEAR(c.bottomRight.y, -5, 1e-9);
    EXPECT_NEAR(c.bottomLeft.x, 5, 1e-9);
    EXPECT_NEAR(c.bottomLeft.y, 15, 1e-9);

    const auto v = VectorPageRenderer::imageCorners(0, 0, 20, 10, 0, true, true, 10, 5);
    EXPECT_EQ(v.topLeft, (CGPoint{20, 10}));
    EXPECT_EQ(v.bottomLeft, (CGPoint{20, 0}));
    // The matrix places a unit square standing on the picture's bottom left corner, with y
    // upwards. That corner is (5, 40) on the page, so the offset is 5 and 100 - 40 = 60.
    EXPECT_EQ(VectorPageRenderer::imageMatrix(VectorPageRenderer::imageCorners(5, 10, 20, 30, 0, false, false, 0, 0),
                                              100),
              (VectorPageRenderer::ImageMatrix{20, 0, 0, 30, 5, 60}));
}

TEST(VectorPageRendererImage, PixelsGoThroughTheDecoderWithTheTransformedMatrix) {
    HalfEmMetrics metrics;
    Annotation img = imageAt(100, 200, 20, 10);
    img.flipH = true;
    img.rotation = 90;
    img.gloss = Gloss{};  // images get no halo
    int decoded = 0;
    RecordingDrawSink sink;
    EXPECT_TRUE(renderAnnotation(sink, metrics, 100, img, 100, 200, twoPixels(decoded)).empty());
    EXPECT_EQ(decoded, 1);
    // Less the origin, this is the box of the corner test, with its bottom left corner at (5, 15)
    // and so the offset 5, 85. The bottom edge runs from there to (5, -5), which is (0, 20) with y
    // upwards, and the left side gives (10, 0).
    EXPECT_EQ(sink.lines(), (Calls{"drawRGBAImageTransformed 8 2 1 0 20 10 0 5 85"}));

    // Declined by the sink, no decoder, or no pixels: rasterised by the caller.
    sink.acceptTransformedImages = false;
    // The sink records a declined call too, so the next check proves that the picture was offered
    // before it came back.
    EXPECT_EQ(renderAnnotation(sink, metrics, 100, img, 100, 200, twoPixels(decoded)).size(), 1u);
    EXPECT_EQ(sink.lines().back(), "declined drawRGBAImageTransformed 8 2 1 0 20 10 0 5 85");
    EXPECT_EQ(renderAnnotation(sink, metrics, 100, img, 100, 200, nullptr).size(), 1u);
    const ImageDecoder empty = [](const Annotation&) { return std::optional<DecodedImage>(DecodedImage{{}, 0, 1}); };
    // A buffer shorter than its rows claim never reaches the sink.
    const ImageDecoder shortRows = [](const Annotation&) {
        return std::optional<DecodedImage>(DecodedImage{std::vector<uint8_t>(7, 0), 2, 1});
    };
    // The byte count must not be worked out with a plain product: 2^62 pixels × 4 bytes is 2^64,
    // which wraps to 0 in 64 bits, and the 8 bytes would then seem to be enough.
    const ImageDecoder huge = [](const Annotation&) {
        return std::optional<DecodedImage>(DecodedImage{std::vector<uint8_t>(8, 0), int64_t(1) << 62, 4});
    };
    RecordingDrawSink quiet;
    EXPECT_EQ(renderAnnotation(quiet, metrics, 100, img, 100, 200, empty).size(), 1u);
    EXPECT_EQ(renderAnnotation(quiet, metrics, 100, img, 100, 200, shortRows).size(), 1u);
    EXPECT_EQ(renderAnnotation(quiet, metrics, 100, img, 100, 200, huge).size(), 1u);
    EXPECT_TRUE(quiet.lines().empty());
}

// A tiled picture whose tile is a JPEG: the box (or outline) becomes the
// clip and each copy that meets it is the one JPEG placed again, mirrored
// where the tiling says; a sink that cannot clip, or a tile of another kind,
// gets the copies repeated into one picture of the box.
TEST(VectorPageRendererImage, TiledJPEGIsPlacedCopyByCopyUnderTheClip) {
    HalfEmMetrics metrics;
    Annotation img = imageAt(10, 20, 30, 10);
    img.dataUrl = dataUrl("image/jpeg", jpegBytes(3));
    img.extra.set(std::string(ImageFillTiling::kKey),
                  ImageFillTiling::encode(ImageFillTiling::Tiling{0, 0, 10, 10, true, false, {}}));
    int decoded = 0;
    RecordingDrawSink sink;
    sink.clipping = true;
    EXPECT_TRUE(renderAnnotation(sink, metrics, 100, img, 0, 0, twoPixels(decoded)).empty());
    const std::string jpeg = "drawJPEGImage " + std::to_string(jpegBytes(3).size()) + " 20 10 3 ";
    // The box spans x 10 to 40 and y 80 to 70 in the sink, which takes three copies 10 wide. The
    // middle one is mirrored: it starts from its right edge at 30 and runs back with a width of
    // -10, covering 20 to 30.
    const std::vector<std::string> want = {
        "moveTo 10 80", "lineTo 40 80", "lineTo 40 70", "lineTo 10 70", "closePath", "beginClipEO",
        jpeg + "10 0 0 10 10 70", jpeg + "-10 0 0 10 30 70", jpeg + "10 0 0 10 30 70", "endClip"};
    EXPECT_EQ(sink.lines(), want);
    // The JPEG's bytes go to the sink as they are, so the decoder is not needed.
    EXPECT_EQ(decoded, 0);

    // At the tile's density (2 × 1 pixels over 10 × 10 units), the 30 × 10
    // box is 6 × 1 pixels (24 bytes).
    for (const bool jpegTile : {true, false}) {
        SCOPED_TRACE(jpegTile);
        Annotation other = img;
        if (!jpegTile) other.dataUrl = dataUrl("image/png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
        RecordingDrawSink plain;
        // Each pass has a single reason for the fallback: the JPEG tile meets a sink that cannot
        // clip, and the PNG tile meets one that can but is of the wrong kind.
        plain.clipping = !jpegTile;
        EXPECT_TRUE(renderAnnotation(plain, metrics, 100, other, 0, 0, twoPixels(decoded)).empty());
        EXPECT_EQ(plain.lines(), std::vector<std::string>{"drawRGBAImageTransformed 24 6 1 30 0 0 10 10 70"});
    }
}

TEST(VectorPageRendererImage, GreyAndColourJPEGsPassThroughCMYKGoesThePixelPath) {
    HalfEmMetrics metrics;
    struct Case {
        int components;
        uint8_t frame;
        bool passed;
    };
    // Both the component count and the frame marker decide. Three components pass with 0xC0 but
    // not with 0xC3, one component passes with 0xC2, and four are refused even with 0xC0.
    for (const Case& c : {Case{3, 0xC0, true}, Case{1, 0xC2, true}, Case{4, 0xC0, false}, Case{3, 0xC3, false}}) {
        Annotation img = imageAt(0, 0, 20, 10);
        img.dataUrl = dataUrl("image/jpeg", jpegBytes(c.components, c.frame));
        int decoded = 0;
        RecordingDrawSink sink;
        EXPECT_TRUE(renderAnnotation(sink, metrics, 100, img, 0, 0, twoPixels(decoded)).empty());
        ASSERT_EQ(sink.lines().size(), 1u);
        if (c.passed) {
            // The marker does not change the length, so jpegBytes may be called without it here.
            // The box is 10 high at the page top, hence the offset 100 - 10 = 90.
            EXPECT_EQ(sink.lines()[0], "drawJPEGImage " + std::to_string(jpegBytes(c.components).size()) + " 20 10 " +
                                         std::to_string(c.components) + " 20 0 0 10 0 90");
            EXPECT_EQ(decoded, 0);
        } else {
            EXPECT_EQ(sink.lines()[0], "drawRGBAImageTransformed 8 2 1 20 0 0 10 0 90");
            EXPECT_EQ(decoded, 1);
        }
    }

    // A JPEG the sink declines falls back to the pixels.
    Annotation img = imageAt(0, 0, 20, 10);
    // The URL says PNG but the bytes are a JPEG. It is still offered as one, so the content
    // decides and not the label.
    img.dataUrl = dataUrl("image/png", jpegBytes(3));
    int decoded = 0;
    RecordingDrawSink declining;
    declining.acceptJPEG = false;
    EXPECT_TRUE(renderAnnotation(declining, metrics, 100, img, 0, 0, twoPixels(decoded)).empty());
    // The order of the fallback: the JPEG is offered first, and once it is declined the decoder
    // runs once and its pixels are drawn with the same matrix.
    ASSERT_EQ(declining.lines().size(), 2u);
    EXPECT_EQ(declining.lines()[0].rfind("declined drawJPEGImage", 0), 0u);
    EXPECT_EQ(declining.lines()[1], "drawRGBAImageTransformed 8 2 1 20 0 0 10 0 90");
    EXPECT_EQ(decoded, 1);
}

TEST(VectorPageRendererImage, SinkWithoutImageObjectsGetsNothing) {
    HalfEmMetrics metrics;
    Annotation img = imageAt(10, 10, 20, 10);
    img.dataUrl = dataUrl("image/jpeg", jpegBytes(3));
    int decoded = 0;
    RecordingDrawSink printer;
    // Such a sink is not offered the picture in either form, and it is not decoded in vain: the
    // annotation comes straight back as an image for the caller to rasterise.
    printer.imageObjects = false;
    const std::vector<Annotation> back = renderAnnotation(printer, metrics, 100, img, 0, 0, twoPixels(decoded));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].type, "image");
    EXPECT_TRUE(printer.lines().empty());
    EXPECT_EQ(decoded, 0);
}

}  // namespace
