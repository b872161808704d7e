// ctest-labels: codecs
#include "VeziDova/codecs/RgbaDataURL.h"

#include <gtest/gtest.h>

#include "VeziDova/codecs/ImageDataUrlBytes.h"
#include "VeziDova/codecs/JPEGDecoder.h"
#include "testsupport/JpegWriter.h"

namespace {

const std::vector<uint8_t> kTwoPixels = {255, 0, 0, 255, 0, 0, 255, 128};

TEST(RgbaDataURL, WritesTheDocumentedForm) {
    EXPECT_EQ(makeRgbaDataURL(kTwoPixels, 2, 1), "data:image/x-qv-rgba;w=2;h=1;base64,/wAA/wAA/4A=");
    EXPECT_EQ(makeRgbaDataURL({}, 0, 0), "data:image/x-qv-rgba;w=0;h=0;base64,");
}

TEST(RgbaDataURL, RoundTripsAndTakesFieldsInAnyOrder) {
    const RgbaImageData expected{kTwoPixels, 2, 1};
    EXPECT_EQ(parseRgbaDataURL(makeRgbaDataURL(kTwoPixels, 2, 1)), expected);
    EXPECT_EQ(parseRgbaDataURL("data:image/x-qv-rgba;h=1;w=2;base64,/wAA/wAA/4A="), expected);

    std::vector<uint8_t> big(37 * 11 * 4);
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7);
    EXPECT_EQ(parseRgbaDataURL(makeRgbaDataURL(big, 37, 11)), (RgbaImageData{big, 37, 11}));
}

TEST(RgbaDataURL, RefusesMalformedText) {
    const char* const cases[] = {
        "data:image/x-qv-rgba;w=2;h=1;base64,/wAA/wAA\n/4A=",  // line break in the payload
        "data:image/x-qv-rgba;w=2;base64,/wAA/wAA/4A=",        // no h=
        "data:image/x-qv-rgba;w=;h=1;base64,/wAA/wAA/4A=",     // empty width
        "data:image/x-qv-rgba;w=ab;h=1;base64,/wAA/wAA/4A=",   // letters
        "data:image/x-qv-rgba;w=2;h=1;/wAA/wAA/4A=",           // no base64,
        "data:image/png;w=2;h=1;base64,/wAA/wAA/4A=",          // another media type
        "DATA:image/x-qv-rgba;w=2;h=1;base64,/wAA/wAA/4A=",    // prefix is case-sensitive
        "data:image/x-qv-rgba;w=2;h=1;base64,/wAA/wAA/4A",     // not strict Base64
        "data:image/x-qv-rgba;w=2 ;h=1;base64,/wAA/wAA/4A=",   // a space in the number
    };
    for (const char* text : cases) EXPECT_EQ(parseRgbaDataURL(text), std::nullopt) << text;
}

// Sizes that do not describe the payload were passed on to every consumer,
// which then indexed past the end of a short buffer.
TEST(RgbaDataURL, SizeMustDescribeThePayload) {
    const char* const cases[] = {
        "data:image/x-qv-rgba;w=10;h=10;base64,",               // no pixels at all
        "data:image/x-qv-rgba;w=3;h=1;base64,/wAA/wAA/4A=",     // one pixel short
        "data:image/x-qv-rgba;w=1;h=1;base64,/wAA/wAA/4A=",     // one pixel too many
        "data:image/x-qv-rgba;w=-2;h=-1;base64,/wAA/wAA/4A=",   // product right, signs wrong
        "data:image/x-qv-rgba;w=+2;h=1;base64,/wAA/wAA/4A=",    // signs are not written
        "data:image/x-qv-rgba;w=0;h=1;base64,",                 // empty image
        "data:image/x-qv-rgba;w=1;h=0;base64,",
        // 2^62 × 2 × 4 wraps to 0 in 64 bits and would match an empty payload.
        "data:image/x-qv-rgba;w=4611686018427387904;h=2;base64,",
        "data:image/x-qv-rgba;w=99999999999999999999;h=1;base64,",  // beyond int64_t
    };
    for (const char* text : cases) EXPECT_EQ(parseRgbaDataURL(text), std::nullopt) << text;
}

}  // namespace

// The compact form of raw pixels is a PNG URL of the same pixels; text that
// is not the raw form is no business of compactRawDataURL. The JPEG reader
// gives the core decoder's pixels, opaque, for the URL the PDF import keeps.
TEST(RgbaDataURL, CompactFormAndJPEGReading) {
    std::vector<uint8_t> px;
    for (int i = 0; i < 12 * 5; ++i)
        px.insert(px.end(), {uint8_t(i * 4), uint8_t(255 - i), uint8_t(i % 3 * 80), uint8_t(i % 4 ? 255 : 7)});
    const std::string raw = makeRgbaDataURL(px, 12, 5);
    const std::optional<std::string> compact = compactRawDataURL(raw);
    ASSERT_TRUE(compact);
    EXPECT_TRUE(compact->starts_with("data:image/png;base64,"));
    EXPECT_LT(compact->size(), raw.size());
    EXPECT_EQ(*compact, makeCompactDataURL(px, 12, 5));
    EXPECT_FALSE(compactRawDataURL(*compact));
    EXPECT_FALSE(compactRawDataURL("data:image/x-qv-rgba;w=2;h=2;base64,AAAA"));
    EXPECT_FALSE(decodeRawOrJPEGDataURL(*compact)) << "PNG is for the shell's decoder";
    EXPECT_TRUE(decodeRawOrJPEGDataURL(raw) == (RgbaImageData{px, 12, 5}));

    std::vector<uint8_t> rgb;
    for (int i = 0; i < 16 * 8; ++i) rgb.insert(rgb.end(), {uint8_t(i), uint8_t(2 * i), 90});
    const std::vector<uint8_t> jpeg = testsupport::jpegFromRgb(rgb, 16, 8);
    const std::optional<std::string> url = ImageDataUrlBytes::encode(jpeg);
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->starts_with("data:image/jpeg;base64,"));
    const std::optional<RgbaImageData> image = decodeRawOrJPEGDataURL(*url);
    ASSERT_TRUE(image);
    const std::optional<JPEGDecoder::DecodedImage> direct = JPEGDecoder::decode(jpeg);
    ASSERT_TRUE(direct);
    ASSERT_EQ(image->width, 16);
    ASSERT_EQ(image->height, 8);
    for (size_t p = 0; p < 16 * 8; ++p) {
        EXPECT_EQ(image->pixels[p * 4], direct->pixels[p * 3]);
        EXPECT_EQ(image->pixels[p * 4 + 2], direct->pixels[p * 3 + 2]);
        EXPECT_EQ(image->pixels[p * 4 + 3], 255);
    }
    EXPECT_FALSE(ImageDataUrlBytes::encode(std::vector<uint8_t>{1, 2, 3, 4, 5}));
}
