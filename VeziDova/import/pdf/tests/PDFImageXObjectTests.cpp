// ctest-labels: pdfcontent
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFImageXObject.h"
#include "VeziDova/import/pdf/PDFPageContent.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/import/pdf/tests/PDFContentFixtures.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <tuple>

#include "base/Dispatch.h"

namespace {

// The image is object 4, further streams and objects follow.
std::shared_ptr<PDFDocument2> imageDoc(const std::string& entries, const std::string& data,
                                       const std::vector<std::pair<std::string, std::string>>& streams = {},
                                       const std::vector<std::string>& objects = {}) {
    std::vector<std::pair<std::string, std::string>> all{{entries, data}};
    all.insert(all.end(), streams.begin(), streams.end());
    return pdfContentFixture("/MediaBox [0 0 10 10]", all, objects);
}

std::optional<PDFImagePixels> decode(const std::shared_ptr<PDFDocument2>& doc, PDFImageContext ctx = {}) {
    const PDFObj image = doc->object(4);
    return decodePDFImageXObject(*doc, image, *image.dictionary(), ctx);
}

std::vector<uint8_t> rgb(const PDFImagePixels& p) {
    std::vector<uint8_t> out;
    for (size_t k = 0; k < p.rgba.size(); k += 4) out.insert(out.end(), {p.rgba[k], p.rgba[k + 1], p.rgba[k + 2]});
    return out;
}

std::string bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s.push_back(char(b));
    return s;
}

TEST(PDFImageXObject, SampleFormats) {
    auto oneBit = decode(imageDoc("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]",
                                  bytes({0x80})));
    ASSERT_TRUE(oneBit);
    EXPECT_EQ(rgb(*oneBit), (std::vector<uint8_t>{0, 0, 0, 255, 255, 255}));
    auto fourBit = decode(imageDoc("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 4", bytes({0xF7})));
    ASSERT_TRUE(fourBit);
    EXPECT_EQ(rgb(*fourBit), (std::vector<uint8_t>{255, 255, 255, 119, 119, 119}));
    // Several components packed below a byte each, as poppler and MuPDF
    // read them; a colour key compares the stored samples.
    for (const auto& [entries, data, want] : std::vector<std::tuple<std::string, std::string, std::vector<uint8_t>>>{
             {"/ColorSpace /DeviceRGB /BitsPerComponent 4", bytes({0xF0, 0x00, 0x0F}), {255, 0, 0, 0, 0, 255}},
             {"/ColorSpace /DeviceRGB /BitsPerComponent 2", bytes({0xC0, 0xC0}), {255, 0, 0, 0, 255, 0}},
             {"/ColorSpace /DeviceRGB /BitsPerComponent 4 /Decode [1 0 1 0 1 0]", bytes({0xF0, 0x00, 0x0F}),
              {0, 255, 255, 255, 255, 0}},
             {"/ColorSpace /DeviceCMYK /BitsPerComponent 1", bytes({0x61}), {255, 0, 0, 0, 0, 0}}}) {
        auto packed = decode(imageDoc("/Width 2 /Height 1 " + entries, data));
        ASSERT_TRUE(packed) << entries;
        EXPECT_EQ(rgb(*packed), want) << entries;
    }
    auto keyed = decode(imageDoc("/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 4 /Mask [15 15 0 0 0 0]",
                                 bytes({0xF0, 0x00, 0x0F})));
    ASSERT_TRUE(keyed);
    EXPECT_EQ(keyed->rgba[3], 0);
    EXPECT_EQ(keyed->rgba[7], 255);
    // 16-bit samples by their high bytes, big-endian as stored.
    auto sixteen = decode(imageDoc("/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 16",
                                   bytes({0xFF, 0x01, 0x80, 0xFF, 0x00, 0xFF, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC})));
    ASSERT_TRUE(sixteen);
    EXPECT_EQ(rgb(*sixteen), (std::vector<uint8_t>{0xFF, 0x80, 0x00, 0x12, 0x56, 0x9A}));
    auto sixteenGrey = decode(imageDoc("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 16 /Decode [1 0]",
                                       bytes({0xFF, 0xFF, 0x20, 0x00})));
    ASSERT_TRUE(sixteenGrey);
    EXPECT_EQ(rgb(*sixteenGrey), (std::vector<uint8_t>{0, 0, 0, 0xDF, 0xDF, 0xDF}));
    EXPECT_FALSE(decode(imageDoc("/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 16", "abcde")));
    EXPECT_FALSE(decode(imageDoc("/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 12", "abcdef")));
    auto cmyk = decode(imageDoc("/Width 1 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8 "
                                "/Decode [1 0 1 0 1 0 1 0]",
                                bytes({255, 0, 0, 0})));
    ASSERT_TRUE(cmyk);
    EXPECT_EQ(rgb(*cmyk), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_FALSE(decode(imageDoc("/Width 8001 /Height 8000 /ColorSpace /DeviceGray", "")));
    EXPECT_FALSE(decode(imageDoc("/Width 2 /Height 1 /Filter [/FlateDecode /JBIG2Decode]", "")));
}

TEST(PDFImageXObject, IndexedAndStencil) {
    auto idx = decode(imageDoc("/Width 2 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF00>] "
                               "/BitsPerComponent 8",
                               bytes({0, 7})));
    ASSERT_TRUE(idx);
    EXPECT_EQ(rgb(*idx), (std::vector<uint8_t>{255, 0, 0, 0, 255, 0}));  // 7 beyond hival takes entry 1
    EXPECT_FALSE(decode(imageDoc("/Width 1 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF>]", bytes({0}))));
    PDFImageContext red;
    red.fill = std::array<uint8_t, 3>{255, 0, 0};
    auto stencil = decode(imageDoc("/Width 9 /Height 1 /ImageMask true", bytes({0x7F, 0x80})), red);
    ASSERT_TRUE(stencil);
    EXPECT_EQ(stencil->rgba[3], 255);   // bit 0 paints
    EXPECT_EQ(stencil->rgba[7], 0);
    EXPECT_EQ(stencil->rgba[0], 255);
    EXPECT_EQ(stencil->rgba[8 * 4 + 3], 0);
}

TEST(PDFImageXObject, Masks) {
    auto smask = decode(imageDoc("/Width 2 /Height 1 /ColorSpace /DeviceGray /SMask 5 0 R", bytes({10, 20}),
                                 {{"/Width 1 /Height 1 /ColorSpace /DeviceGray", bytes({128})}}));
    ASSERT_TRUE(smask);
    EXPECT_EQ(smask->rgba[3], 128);
    EXPECT_EQ(smask->rgba[7], 128);
    auto shortMask = decode(imageDoc("/Width 2 /Height 1 /ColorSpace /DeviceGray /SMask 5 0 R", bytes({10, 20}),
                                     {{"/Width 4 /Height 4", bytes({1})}}));
    ASSERT_TRUE(shortMask);
    EXPECT_EQ(shortMask->rgba[3], 255);
    auto colourKey = decode(imageDoc("/Width 2 /Height 1 /ColorSpace /DeviceRGB /Mask [0 0 0 0 0 0]",
                                     bytes({0, 0, 0, 0, 0, 1})));
    ASSERT_TRUE(colourKey);
    EXPECT_EQ(colourKey->rgba[3], 0);
    EXPECT_EQ(colourKey->rgba[7], 255);
}

// A colour key names stored samples, one range per component: an Indexed
// image's index (a palette whose entry 0 is the background of a sticker
// picture), a grey level at the image's own depth. Compared with the
// converted colours, an Indexed or grey key was never met, and each
// picture's background covered what lay under it.
TEST(PDFImageXObject, ColourKeyComparesStoredSamples) {
    struct Case {
        const char* entries;
        std::string data;
        std::vector<uint8_t> alpha;
    };
    const Case cases[] = {
        {"/Width 3 /Height 1 /ColorSpace [/Indexed /DeviceRGB 2 <FFFFFF0000FFFF0000>] /Mask [0 0]",
         bytes({0, 1, 2}), {0, 255, 255}},
        {"/Width 3 /Height 1 /ColorSpace [/Indexed /DeviceRGB 2 <FFFFFF0000FFFF0000>] /Mask [1 2]",
         bytes({0, 1, 2}), {255, 0, 0}},
        // 4-bit grey: the key is 7, which the pixels show as 119.
        {"/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 4 /Mask [7 7]", bytes({0x7F}), {0, 255}},
        {"/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 4 /Mask [119 119]", bytes({0x7F}), {255, 255}},
        // A key of CMYK samples, not of the colours they convert to.
        {"/Width 2 /Height 1 /ColorSpace /DeviceCMYK /Mask [0 0 0 0 0 0 255 255]", bytes({0, 0, 0, 255, 0, 0, 0, 0}),
         {0, 255}},
        // Too few numbers for the components: no key.
        {"/Width 2 /Height 1 /ColorSpace /DeviceCMYK /Mask [0 0 0 0 0 0]", bytes({0, 0, 0, 255, 0, 0, 0, 0}),
         {255, 255}},
        // 16-bit samples, kept by their high bytes, meet the key's high bytes.
        {"/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 16 /Mask [4096 4351]",
         bytes({0x10, 0x20, 0x20, 0x00}), {0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        const auto image = decode(imageDoc(c.entries, c.data));
        ASSERT_TRUE(image);
        std::vector<uint8_t> alpha;
        for (size_t k = 3; k < image->rgba.size(); k += 4) alpha.push_back(image->rgba[k]);
        EXPECT_EQ(alpha, c.alpha);
    }
}

// A soft mask's samples are opacities after its own depth and Decode array,
// as for any grey image: LibreOffice writes its masks inverted (/Decode
// [1 0]), which read as stored turned a logo into its own negative.
TEST(PDFImageXObject, SoftMaskDepthsAndDecodeArrays) {
    const struct {
        const char* mask;
        std::string data;
        uint8_t first, second;  // opacity of the image's two pixels
    } cases[] = {
        {"/BitsPerComponent 8", bytes({0, 255}), 0, 255},
        {"/BitsPerComponent 8 /Decode [0 1]", bytes({0, 255}), 0, 255},
        {"/BitsPerComponent 8 /Decode [1 0]", bytes({0, 255}), 255, 0},
        {"/BitsPerComponent 1", bytes({0x80}), 255, 0},
        {"/BitsPerComponent 1 /Decode [1 0]", bytes({0x80}), 0, 255},
        {"/BitsPerComponent 4", bytes({0xF0}), 255, 0},
        {"/BitsPerComponent 2", bytes({0x40}), 85, 0},
        {"/BitsPerComponent 16", bytes({0x80, 0x00, 0xFF, 0xFF}), 128, 255},
    };
    for (const auto& c : cases) {
        const auto image = decode(imageDoc("/Width 2 /Height 1 /ColorSpace /DeviceGray /SMask 5 0 R", bytes({10, 20}),
                                           {{std::string("/Width 2 /Height 1 /ColorSpace /DeviceGray ") + c.mask, c.data}}));
        ASSERT_TRUE(image) << c.mask;
        EXPECT_EQ(image->rgba[3], c.first) << c.mask;
        EXPECT_EQ(image->rgba[7], c.second) << c.mask;
        EXPECT_EQ(image->rgba[0], 10) << c.mask;  // the colour stays
    }
}

// Separation, DeviceN and Lab samples are read by their own component count
// and converted through the space, not taken as RGB bytes.
TEST(PDFImageXObject, SeparationDeviceNAndLabImages) {
    auto sep = decode(imageDoc("/Width 2 /Height 1 /ColorSpace [/Separation /Spot /DeviceRGB 5 0 R] "
                               "/BitsPerComponent 1",
                               bytes({0x40}), {}, {"<< /FunctionType 2 /C0 [1 1 1] /C1 [1 0 0] >>"}));
    ASSERT_TRUE(sep);
    EXPECT_EQ(rgb(*sep), (std::vector<uint8_t>{255, 255, 255, 255, 0, 0}));
    auto fourInks = decode(imageDoc("/Width 2 /Height 1 /ColorSpace [/DeviceN [/C /M /Y /K] /DeviceCMYK 5 0 R] "
                                    "/BitsPerComponent 8",
                                    bytes({0, 0, 0, 0, 255, 0, 0, 0}), {},
                                    {"<< /FunctionType 2 /C0 [0 0 0 0] /C1 [1 1 1 1] >>"}));
    ASSERT_TRUE(fourInks);
    EXPECT_EQ(rgb(*fourInks), (std::vector<uint8_t>{255, 255, 255, 0, 0, 0}));
    auto lab = decode(imageDoc("/Width 1 /Height 1 /ColorSpace [/Lab << /WhitePoint [0.9642 1 0.8249] >>]",
                               bytes({255, 128, 128})));
    ASSERT_TRUE(lab);
    EXPECT_GE(lab->rgba[0], 250);
    EXPECT_GE(lab->rgba[2], 250);
}

std::string zlibDeflate(const std::string& data) {
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
             uLong(data.size()));
    out.resize(size);
    return out;
}

// Rows of `rowBytes` bytes each behind the PNG tag 2 (Up): each byte minus
// the one above it.
std::string pngUpRows(const std::string& data, size_t rowBytes) {
    std::string out;
    for (size_t row = 0; row * rowBytes < data.size(); ++row) {
        out.push_back(2);
        for (size_t k = row * rowBytes; k < (row + 1) * rowBytes; ++k)
            out.push_back(char(uint8_t(data[k]) - (row > 0 ? uint8_t(data[k - rowBytes]) : 0)));
    }
    return out;
}

// A Flate RGB image with a Flate soft mask, small and odd sizes as well as
// large ones whose two streams decode side by side and whose rows split among
// workers (1283 × 1231 leaves a short last band), gives the same pixels on
// one worker and on eight, and its data URL reads back as those pixels.
TEST(PDFImageXObject, FlateImageWithSoftMaskOnAnyNumberOfWorkers) {
    struct Case {
        int64_t w, h, mw, mh;
        bool predictor;
    };
    const Case cases[] = {
        {1, 1, 1, 1, false},          {3, 5, 3, 5, false},          {3, 5, 2, 7, true},
        {1283, 1231, 1283, 1231, false}, {1283, 1231, 641, 615, false}, {1283, 1231, 1283, 1231, true},
    };
    for (const Case& c : cases) {
        std::string samples(size_t(c.w * c.h) * 3, '\0'), mask(size_t(c.mw * c.mh), '\0');
        for (int64_t y = 0; y < c.h; ++y)
            for (int64_t x = 0; x < c.w; ++x) {
                const size_t p = size_t(y * c.w + x) * 3;
                samples[p] = char(x * 7 + y * 3);
                samples[p + 1] = char(x ^ y);
                samples[p + 2] = char((x * x + y) >> 3);
            }
        for (size_t k = 0; k < mask.size(); ++k) mask[k] = char(k * 5 + k / 7);
        const std::string size = "/Width " + std::to_string(c.w) + " /Height " + std::to_string(c.h);
        const std::string maskSize = "/Width " + std::to_string(c.mw) + " /Height " + std::to_string(c.mh);
        const std::string parms =
            c.predictor ? " /DecodeParms << /Predictor 15 /Colors 3 /Columns " + std::to_string(c.w) + " >>" : "";
        auto doc = imageDoc(size + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /SMask 5 0 R" +
                                parms,
                            zlibDeflate(c.predictor ? pngUpRows(samples, size_t(c.w) * 3) : samples),
                            {{maskSize + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                              zlibDeflate(mask)}});
        std::vector<uint8_t> expected(size_t(c.w * c.h) * 4);
        for (int64_t y = 0; y < c.h; ++y)
            for (int64_t x = 0; x < c.w; ++x) {
                const size_t p = size_t(y * c.w + x);
                std::copy_n(samples.begin() + ptrdiff_t(p * 3), 3, expected.begin() + ptrdiff_t(p * 4));
                expected[p * 4 + 3] = uint8_t(mask[size_t((y * c.mh / c.h) * c.mw + x * c.mw / c.w)]);
            }
        std::vector<std::string> urls;
        for (size_t workers : {size_t(1), size_t(8)}) {
            base::setWorkerCountForTesting(workers);
            const auto pixels = decode(doc);
            base::setWorkerCountForTesting(0);
            ASSERT_TRUE(pixels) << c.w << " x " << c.h << " on " << workers;
            EXPECT_EQ(pixels->width, c.w);
            EXPECT_EQ(pixels->height, c.h);
            EXPECT_TRUE(pixels->rgba == expected) << c.w << " x " << c.h << " mask " << c.mw << " x " << c.mh
                                                 << (c.predictor ? " predicted" : "") << " on " << workers;
            urls.push_back(makeRgbaDataURL(pixels->rgba, pixels->width, pixels->height));
        }
        EXPECT_TRUE(urls[0] == urls[1]) << c.w << " x " << c.h;
        const auto back = parseRgbaDataURL(urls[0]);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->width, c.w);
        EXPECT_EQ(back->height, c.h);
        EXPECT_TRUE(back->pixels == expected) << c.w << " x " << c.h;
    }
}

TEST(PDFImageXObject, PixelBudget) {
    PDFContentBudget budget;
    budget.limits.maxPixels = 3;
    PDFImageContext ctx;
    ctx.budget = &budget;
    auto doc = imageDoc("/Width 2 /Height 1 /ColorSpace /DeviceGray", bytes({1, 2}));
    EXPECT_TRUE(decode(doc, ctx));
    EXPECT_FALSE(decode(doc, ctx));
}

// A quarter-turned or mirrored image shows its pixels turned in its box.
TEST(PDFImageXObject, QuarterTurnsAndMirrors) {
    const PDFImagePixels redBlue{{255, 0, 0, 255, 0, 0, 255, 255}, 2, 1};
    VecState page(CGRect(0, 0, 612, 792), 0);
    EXPECT_FALSE(orientImageToLayout(redBlue, page, {2, 0, 0, 1, 0, 0}));  // upright
    EXPECT_FALSE(orientImageToLayout(redBlue, page, {1, 1, -1, 1, 0, 0}));  // 45°: the box as it is
    const auto turned = orientImageToLayout(redBlue, page, {0, 1, -1, 0, 0, 0});
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->width, 1);
    EXPECT_EQ(turned->height, 2);
    EXPECT_EQ(rgb(*turned), (std::vector<uint8_t>{0, 0, 255, 255, 0, 0}));  // blue on top
    const auto mirrored = orientImageToLayout(redBlue, page, {-1, 0, 0, 1, 0, 0});
    ASSERT_TRUE(mirrored);
    EXPECT_EQ(rgb(*mirrored), (std::vector<uint8_t>{0, 0, 255, 255, 0, 0}));
    VecState rotated(CGRect(0, 0, 612, 792), 90);
    const auto onRotatedPage = orientImageToLayout(redBlue, rotated, {1, 0, 0, 1, 0, 0});
    ASSERT_TRUE(onRotatedPage);
    EXPECT_EQ(onRotatedPage->width, 1);
}

TEST(PDFImageXObject, PlacedImageCarriesItsPixels) {
    testsupport::PDFFixtureBuilder b;
    for (const auto& [n, body] : testsupport::minimalPageTree(
             {"/MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /XObject << /Im 5 0 R >> >>"}))
        b.object(b.next(), body);
    b.stream(b.next(), "", "q 0 100 -200 0 300 300 cm /Im Do Q");
    b.stream(b.next(), "/Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8",
             bytes({255, 0, 0, 0, 0, 255}));
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    auto doc = PDFDocument2::create(PDFBytes::copyOf(b.bytes()));
    ASSERT_TRUE(doc);
    const auto r = convertPDFPageContent(*doc, doc->pages().at(0));
    ASSERT_EQ(r.annots.size(), 1u);
    EXPECT_EQ(*r.annots[0].find("w")->ifNumber(), 200);
    EXPECT_EQ(*r.annots[0].find("h")->ifNumber(), 100);
    const auto data = parseRgbaDataURL(*r.annots[0].find("dataUrl")->ifString());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->width, 1);
    EXPECT_EQ(data->height, 2);
}

// A rule painted as a picture a fraction of a point tall keeps its
// thickness, as poppler and MuPDF draw it; one the page squeezes to no
// height at all still gets a box a point tall.
TEST(PDFImageXObject, ThinPictureKeepsItsThickness) {
    for (const auto& [matrix, w, h] : std::vector<std::tuple<std::string, double, double>>{
             {"300 0 0 0.6 100 400", 300, 0.6}, {"0.4 0 0 50 100 400", 0.4, 50}, {"300 0 0 0 100 400", 300, 1}}) {
        testsupport::PDFFixtureBuilder b;
        for (const auto& [n, body] : testsupport::minimalPageTree(
                 {"/MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /XObject << /Im 5 0 R >> >>"}))
            b.object(b.next(), body);
        b.stream(b.next(), "", "q " + matrix + " cm /Im Do Q");
        b.stream(b.next(), "/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                 bytes({0}));
        b.trailerEntries("/Root 1 0 R");
        b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
        auto doc = PDFDocument2::create(PDFBytes::copyOf(b.bytes()));
        ASSERT_TRUE(doc);
        const auto r = convertPDFPageContent(*doc, doc->pages().at(0));
        ASSERT_EQ(r.annots.size(), 1u) << matrix;
        EXPECT_NEAR(*r.annots[0].find("w")->ifNumber(), w, 1e-9) << matrix;
        EXPECT_NEAR(*r.annots[0].find("h")->ifNumber(), h, 1e-9) << matrix;
    }
}

// A 2 x 2 checkerboard turned by 30 degrees and enlarged sixty times under
// a clip that keeps the page left of x = 100, as a plot's frame clips a
// picture turned across it: each pixel of its box with the layout x of its
// centre, its red sample and its opacity.
struct TurnedPixel {
    double x;
    uint8_t red, alpha;
};

std::optional<std::vector<TurnedPixel>> turnedCheckerboard(bool interpolate) {
    const std::string image = "/Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8" +
                              std::string(interpolate ? " /Interpolate true" : "");
    const auto doc = pdfContentFixture(
        "/MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /XObject << /Im 5 0 R >> >>",
        {{"", "q 0 0 100 200 re W n 103.92 60 -60 103.92 80 20 cm /Im Do Q"}, {image, bytes({0, 255, 255, 0})}});
    if (!doc) return std::nullopt;
    const auto r = convertPDFPageContent(*doc, doc->pages().at(0));
    if (r.annots.size() != 1) return std::nullopt;
    const JSONObject& o = r.annots[0];
    const JSONValue* url = o.find("dataUrl");
    const auto data = url && url->ifString() ? parseRgbaDataURL(*url->ifString()) : std::nullopt;
    const JSONValue *x = o.find("x"), *w = o.find("w");
    if (!data || !x || !w || !x->ifNumber() || !w->ifNumber() || data->width < 1) return std::nullopt;
    std::vector<TurnedPixel> out;
    for (int64_t row = 0; row < data->height; ++row)
        for (int64_t col = 0; col < data->width; ++col) {
            const size_t at = size_t(row * data->width + col) * 4;
            out.push_back({*x->ifNumber() + (double(col) + 0.5) * *w->ifNumber() / double(data->width),
                           data->pixels[at], data->pixels[at + 3]});
        }
    return out;
}

TEST(PDFImageXObject, TurnedPictureEnlargedShowsItsPixelsAsBlocksWithinTheClip) {
    const auto board = turnedCheckerboard(false);
    ASSERT_TRUE(board);
    size_t shown = 0, grey = 0, pastClip = 0;
    for (const TurnedPixel& p : *board) {
        if (p.alpha == 0) continue;
        ++shown;
        if (p.red > 16 && p.red < 239) ++grey;
        // A pixel's centre a pixel and a half beyond the clip's edge.
        if (p.x > 101.5) ++pastClip;
    }
    EXPECT_GT(shown, 1000u);
    EXPECT_EQ(grey, 0u) << "an enlarged picture is drawn as blocks of its own samples";
    EXPECT_EQ(pastClip, 0u) << "the clip cuts the turned picture where it runs, not at its own pixels";
}

TEST(PDFImageXObject, TurnedPictureAskingToBeSmoothedIsSmoothed) {
    const auto board = turnedCheckerboard(true);
    ASSERT_TRUE(board);
    size_t grey = 0;
    for (const TurnedPixel& p : *board) grey += p.alpha > 0 && p.red > 64 && p.red < 192;
    EXPECT_GT(grey, 100u);
}

}  // namespace
