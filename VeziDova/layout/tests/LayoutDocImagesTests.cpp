// ctest-labels: layoutops
// Image operations, recognised text laid over an image and the page paper.

#include <gtest/gtest.h>

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/LayoutPasteGeom.h"
#include "VeziDova/layout/ObjectMutations.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"

using namespace layoutdoc_test;

namespace {

using Ids = std::vector<std::string>;

// Checks image pixels and resolution, text boxes made from recognised lines, spacing writes on a
// bare annotation, and fitting the page to its content. The tests build a one-page document, call
// one operation and read the stored fields back. Current and original picture data start out
// different, which reveals whether an operation replaced one or both. Some operations record an
// undo step and others leave that to the caller, so many tests also check the undo stack or the
// revision.
Annotation image(std::string id, double w, double h, std::optional<double> pxW = {}, std::optional<double> pxH = {}) {
    Annotation a = rect(std::move(id), 0, 0, w, h);
    a.type = "image";
    a.imgPxW = pxW;
    a.imgPxH = pxH;
    a.dataUrl = "old";
    a.originalDataUrl = "orig";
    return a;
}

// Takes the image by value and returns the changed copy, so cases can be written inline. The
// values are not checked here, which lets a test pass an unusable -1.
Annotation locked(Annotation a, double dpiX, double dpiY) {
    a.dpiLocked = true;
    a.lockedDpiX = dpiX;
    a.lockedDpiY = dpiY;
    return a;
}

TEST(LayoutDocImages, SingleSelectedImage) {
    LayoutDoc doc({page({image("i", 10, 10), rect("r")}, {item("p")})}, 0);
    doc.setSelection({"r", "i"}, false);  // the image is the primary selection
    EXPECT_EQ(doc.singleSelectedImageId(), "i");
    EXPECT_EQ(doc.selectedImageIds(), Ids{"i"});
    // The last id in the list becomes the primary selection. With the rectangle last there is no
    // single image, though the image is still selected.
    doc.setSelection({"i", "r"}, false);
    EXPECT_EQ(doc.singleSelectedImageId(), std::nullopt);
    doc.setSelection({"p", "i", "nothing"}, false);
    // Plot items and ids that match nothing are filtered out without an error.
    EXPECT_EQ(doc.selectedImageIds(), Ids{"i"});
}

TEST(LayoutDocImages, PixelSizeForALockedResolution) {
    struct Case {
        Annotation a;
        std::optional<LayoutDoc::Point> dpi;
        std::optional<LayoutDoc::ImagePixelSize> want;
    };
    // Pixels are size / 96 × resolution: 192 wide at 300 gives 600. A size of 0.1 would round to 0
    // and is raised to 1, and 1 unit at 144 gives 1.5, which becomes 2. A resolution passed in
    // replaces the locked pair, but an unlocked image gets no result even then. If the locked pair
    // is unusable, 400 pixels over 192 units give 200, and without stored pixels there is no
    // answer.
    const std::vector<Case> cases = {
        {locked(image("i", 192, 96), 300, 300), {}, LayoutDoc::ImagePixelSize{300, 300, 600, 300}},
        {locked(image("i", 0.1, 0.1), 300, 300), {}, LayoutDoc::ImagePixelSize{300, 300, 1, 1}},
        // Half a pixel rounds away from zero.
        {locked(image("i", 1, 1), 48, 144), {}, LayoutDoc::ImagePixelSize{48, 144, 1, 2}},
        {locked(image("i", 96, 96), 300, 300), LayoutDoc::Point{72, 150}, LayoutDoc::ImagePixelSize{72, 150, 72, 150}},
        // Without a usable locked pair the pixel density counts.
        {locked(image("i", 192, 96, 400, 200), -1, 300), {}, LayoutDoc::ImagePixelSize{200, 200, 400, 200}},
        {image("i", 192, 96, 400, 200), LayoutDoc::Point{300, 300}, std::nullopt},
        {locked(image("i", 192, 96), -1, 300), {}, std::nullopt},
    };
    for (const Case& c : cases) {
        LayoutDoc doc({page({c.a})}, 0);
        EXPECT_EQ(doc.imagePixelSize("i", c.dpi), c.want) << *c.a.w;
    }
    LayoutDoc doc({page({rect("r")})}, 0);
    EXPECT_EQ(doc.imagePixelSize("r", LayoutDoc::Point{96, 96}), std::nullopt);
}

TEST(LayoutDocImages, HugeLockedResolutionStaysWithinPictureLimits) {
    // At 1e300 the pixel count is far beyond any integer type, so it has to be limited before it
    // is converted.
    LayoutDoc doc({page({locked(image("i", 192, 96), 1e300, 1e300)})}, 0);
    const auto px = doc.imagePixelSize("i");
    ASSERT_TRUE(px);
    EXPECT_GE(px->pixelWidth, 1);
    EXPECT_LE(px->pixelWidth, 16384);
    EXPECT_LE(px->pixelHeight, 16384);
    // The area limit is tighter than the two side limits together: 16384 × 16384 is 2^28, four
    // times what is allowed here.
    EXPECT_LE(px->pixelWidth * px->pixelHeight, int64_t(1) << 26);
}

TEST(LayoutDocImages, StoringPixels) {
    LayoutDoc doc({page({image("i", 100, 50, 10, 5), rect("r")})}, 0);
    doc.setImageData("i", "tone", 20, 10);
    Annotation a = *doc.annotation("i");
    EXPECT_EQ(a.dataUrl, "tone");
    EXPECT_EQ(a.imgPxW, 20);
    EXPECT_EQ(a.originalDataUrl, "orig");  // tone work still starts from the original
    // Unlike setImageData, this also moves the original, so later tone work starts from the
    // resampled pixels. Neither call records an undo step.
    doc.replaceImageData("i", "resampled", 30, 15);
    a = *doc.annotation("i");
    EXPECT_EQ(a.originalDataUrl, "resampled");
    EXPECT_EQ(a.originalPxW, 30);
    EXPECT_FALSE(doc.canUndo());

    // Frame, pixels and original change together, and this operation records its own undo step.
    doc.replaceImage("i", 1, 2, 3, 4, "cropped", 5, 6);
    a = *doc.annotation("i");
    EXPECT_EQ(a.x, 1);
    EXPECT_EQ(a.h, 4);
    EXPECT_EQ(a.originalDataUrl, "cropped");
    EXPECT_EQ(a.originalPxH, 6);
    EXPECT_EQ(doc.undoStack().size(), 1u);

    // Not an image: nothing, not even the undo step.
    const int64_t rev = doc.revision();
    doc.replaceImage("r", 1, 2, 3, 4, "x", 5, 6);
    doc.setImageDpiLocked("r", true);
    doc.setImageDpiLocked("missing", true);
    doc.setImageData("r", "x", 1, 1);
    EXPECT_EQ(doc.revision(), rev);
    EXPECT_EQ(doc.undoStack().size(), 1u);
}

TEST(LayoutDocImages, LockAndUnlockResolution) {
    LayoutDoc doc({page({image("i", 96, 48, 300, 100)})}, 0);
    // A resolution can be stored only while the lock is on; otherwise the pair would exist without
    // the flag that gives it meaning.
    doc.setLockedDpi("i", 1, 1);  // not locked yet: ignored
    EXPECT_FALSE(doc.annotation("i")->lockedDpiX);
    doc.setImageDpiLocked("i", true);
    Annotation a = *doc.annotation("i");
    EXPECT_EQ(a.dpiLocked, true);
    // The pair comes from the pixels per axis: 300 over 96 units gives 300, and 100 over 48 units
    // gives 200. The two may differ.
    EXPECT_EQ(a.lockedDpiX, 300);
    EXPECT_EQ(a.lockedDpiY, 200);
    doc.setLockedDpi("i", 150, 150);
    EXPECT_EQ(doc.annotation("i")->lockedDpiY, 150);
    doc.setImageDpiLocked("i", false);
    a = *doc.annotation("i");
    EXPECT_EQ(a.dpiLocked, false);
    EXPECT_FALSE(a.lockedDpiX);
    EXPECT_FALSE(a.lockedDpiY);
    // Locking, changing the pair and unlocking all took effect, yet they leave two steps and not
    // three.
    EXPECT_EQ(doc.undoStack().size(), 2u);
}

TEST(LayoutDocImages, RecognisedLinesBecomeSelectedTextBoxes) {
    LayoutDoc doc({page({image("i", 100, 100)})}, 0);
    // New ids count up from aid, so the two lines become a8 and a9.
    doc.aid = 7;
    EXPECT_TRUE(doc.addRecognizedTextLines({}).empty());
    const int64_t rev = doc.revision();
    const Ids ids = doc.addRecognizedTextLines({{"Hello", 10, 20, 12}, {"世界", 10, 40, 9}});
    EXPECT_EQ(ids, (Ids{"a8", "a9"}));
    EXPECT_GT(doc.revision(), rev);
    EXPECT_EQ(doc.currentLayout().selSetList(), (Ids{"a8", "a9"}));
    // The last new box becomes the primary selection, while both stay selected.
    EXPECT_EQ(doc.currentLayout().sel, "a9");
    const Annotation t = *doc.annotation("a9");
    EXPECT_EQ(t.type, "text");
    EXPECT_EQ(t.text, "世界");
    EXPECT_EQ(t.y, 40);
    EXPECT_EQ(t.size, 9);
    // The stored width is only 2, so autoWidth and noWrap have to be set as well to keep the line
    // in one piece.
    EXPECT_EQ(t.w, 2);
    EXPECT_EQ(t.autoWidth, true);
    EXPECT_EQ(t.noWrap, true);
    EXPECT_EQ(t.fillColor, "transparent");
    EXPECT_EQ(t.color, "#000000");
    EXPECT_FALSE(doc.canUndo());
}

TEST(LayoutDocImages, LineSpacingMutations) {
    Annotation a;
    ObjectMutations::setLineSpacing(a, "mult", 1.5);
    ObjectMutations::setLineSpacing(a, "pt", 18);
    EXPECT_EQ(a.lineSpacingMode, "pt");
    EXPECT_EQ(a.lineSpacing, 1.5);  // kept beside the points value
    EXPECT_EQ(a.lineSpacingPt, 18);

    EXPECT_TRUE(ObjectMutations::setParagraphLineSpacing(a, 2, 3, "mult", 2));
    // Writing 2 to 3 grows the list to four entries and fills 0 and 1 with defaults, since the
    // position in the list is the paragraph number.
    ASSERT_EQ(a.paraLineSpacing->size(), 4u);
    EXPECT_EQ((*a.paraLineSpacing)[0], ParaSpacing{});
    EXPECT_EQ((*a.paraLineSpacing)[3], (ParaSpacing{"mult", 2.0}));
    EXPECT_TRUE(ObjectMutations::setParagraphLineSpacing(a, 0, 0, "pt", 9));
    // A write near the front must not shorten the list, or the spacing of paragraphs 2 and 3 would
    // be lost.
    EXPECT_EQ(a.paraLineSpacing->size(), 4u);
    EXPECT_EQ((*a.paraLineSpacing)[0], (ParaSpacing{"pt", 9.0}));
    EXPECT_EQ((*a.paraLineSpacing)[2], (ParaSpacing{"mult", 2.0}));
    // A refused range returns false before the list is resized; the size check after the loop
    // would catch a partial write.
    for (auto [from, to] : {std::pair<int64_t, int64_t>{3, 2}, {-1, 0}, {0, int64_t(1) << 40}})
        EXPECT_FALSE(ObjectMutations::setParagraphLineSpacing(a, from, to, "pt", 1)) << from << ".." << to;
    EXPECT_EQ(a.paraLineSpacing->size(), 4u);
}

TEST(LayoutDocPaper, OrientAndFitTheActivePage) {
    Layout first = page({});
    first.paper = "600x800";
    first.printScale = 50;
    LayoutDoc doc({first}, 0);
    EXPECT_TRUE(doc.orientPaperToContent(1000, 500));
    EXPECT_EQ(doc.currentLayout().paper, "1123x794");
    // The new paper is wide because the content is wider than tall, and the old scale of 50 goes
    // back to 100 with it.
    EXPECT_EQ(doc.currentLayout().printScale, 100);
    EXPECT_FALSE(doc.canUndo());

    Layout portrait = page({});
    LayoutDoc fit({portrait}, 0);
    const int64_t rev = fit.revision();
    EXPECT_FALSE(fit.fitPrintScaleToContent(795, 1124));  // fits within a unit
    EXPECT_FALSE(fit.orientPaperToContent(0, 100));
    EXPECT_EQ(fit.revision(), rev);
    EXPECT_TRUE(fit.fitPrintScaleToContent(1000, 500));
    // The paper is 794 wide and the content 1000, which gives 79.4 percent, cut to 79. Content of
    // 20000 would need about 4 percent, but the scale stops at 10.
    EXPECT_EQ(fit.currentLayout().printScale, 79);
    EXPECT_TRUE(fit.fitPrintScaleToContent(20000, 20000));
    EXPECT_EQ(fit.currentLayout().printScale, 10);

    Layout autoPaper = page({});
    autoPaper.paper = "auto";
    LayoutDoc none({autoPaper}, 0);
    // Paper set to "auto" has no fixed size to turn or fit to, so both calls report no change.
    EXPECT_FALSE(none.orientPaperToContent(100, 50));
    EXPECT_FALSE(none.fitPrintScaleToContent(5000, 5000));
    EXPECT_EQ(none.currentLayout().paper, "auto");
}

}  // namespace
