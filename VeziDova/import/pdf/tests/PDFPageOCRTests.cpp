// ctest-labels: pdfcontent
#include "VeziDova/import/pdf/PDFPageOCR.h"
#include "VeziDova/codecs/RgbaDataURL.h"

#include <gtest/gtest.h>

namespace {

JSONObject image(double x, double y, double w, double h) {
    JSONObject o;
    o.set("type", "image");
    o.set("x", x);
    o.set("y", y);
    o.set("w", w);
    o.set("h", h);
    // Two by two pixels of four bytes each, all 255. The pixel size is unrelated to w and h, which
    // are in page units.
    const std::vector<uint8_t> px(4 * 4, 255);
    o.set("dataUrl", makeRgbaDataURL(px, 2, 2));
    return o;
}

JSONObject textBox(double x, double y, double w, double h) {
    JSONObject o;
    o.set("type", "text");
    o.set("x", x);
    o.set("y", y);
    o.set("w", w);
    o.set("h", h);
    o.set("text", "t");
    o.set("size", 10.0);
    return o;
}

// The lambda holds its own copy of the lines but only the pointer to the counter, so the counter
// must outlive it.
PDFTextRecogniser lines(std::vector<PDFRecognisedLine> result, int* calls = nullptr) {
    return [=](const std::vector<uint8_t>&, int64_t w, int64_t h) {
        // The recogniser is given the size of the decoded pixels, not the image's box on the page.
        EXPECT_EQ(w, 2);
        EXPECT_EQ(h, 2);
        if (calls) ++*calls;
        return result;
    };
}

TEST(PDFPageOCR, WithoutRecogniserNothingChanges) {
    const std::vector<JSONObject> page{image(0, 0, 100, 100)};
    EXPECT_EQ(ocrPDFPageImages(page, nullptr).size(), 1u);
}

TEST(PDFPageOCR, SizesAndRectangles) {
    const auto out = ocrPDFPageImages({image(0, 0, 100, 100)},
                                      lines({{" Latin ", 0.1, 0.1, 0.5, 0.2},
                                             {"日本語", 0.1, 0.4, 0.5, 0.2},
                                             {"   ", 0, 0, 1, 1},
                                             {"tiny", 0, 0.9, 0.5, 0.001}}));
    // The image itself comes first, then three lines: the one of blanks only is dropped.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(*out[1].find("text")->ifString(), "Latin");
    // The box is 0.2 of 100 = 20 high. The Japanese line, equally high, gets the smaller size 13.
    EXPECT_EQ(*out[1].find("size")->ifNumber(), 15);
    EXPECT_EQ(*out[2].find("size")->ifNumber(), 13);
    // A height of 0.001 × 100 = 0.1 still gives size 6, the lower bound.
    EXPECT_EQ(*out[3].find("size")->ifNumber(), 6);
    EXPECT_EQ(*out[1].find("x")->ifNumber(), 10);
}

TEST(PDFPageOCR, ExistingTextSuppressesOverlaps) {
    // The recognised line is 100 × 10 at (0, 0); the text boxes overlap it by 31 % and 30 %.
    for (const auto& [overlap, kept] : std::vector<std::pair<double, bool>>{{31, false}, {30, true}}) {
        std::vector<JSONObject> page{image(0, 0, 100, 100), textBox(100 - overlap, 0, 100, 10)};
        const auto out = ocrPDFPageImages(page, lines({{"word", 0, 0, 1, 0.1}, {"word", 0, 0, 1, 0.1}}));
        // Four are the image, the text box and both lines; exactly 30 % is still kept.
        EXPECT_EQ(out.size(), kept ? 4u : 2u) << overlap;  // lines never suppress one another
    }
}

TEST(PDFPageOCR, OnlyRawRgbaImagesWithABoxAreRead) {
    int calls = 0;
    JSONObject jpeg = image(0, 0, 10, 10);
    jpeg.set("dataUrl", "data:image/jpeg;base64,AAAA");
    JSONObject noBox = image(0, 0, 10, 10);
    // The pixels stay readable, so only the missing height rules this image out.
    noBox.erase("h");
    ocrPDFPageImages({jpeg, noBox}, lines({{"x", 0, 0, 1, 1}}, &calls));
    EXPECT_EQ(calls, 0);
}

}  // namespace
