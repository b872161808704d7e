// ctest-labels: codecs
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VeziDova/codecs/ImageDataUrlBytes.h"
#include "VeziDova/layout/ImagePixelSize.h"
#include "VeziDova/import/svg/ImportFormatPriority.h"
#include "base/Base64.h"

namespace {

using Bytes = std::vector<uint8_t>;
using ImagePixelSize::Size;

// Signature, then an IHDR chunk with the given size (CRC not checked).
Bytes pngHeader(uint32_t w, uint32_t h) {
    // Eight signature bytes, the chunk length 13 and the chunk type take 16 bytes, so the width
    // starts at offset 16 and the height at offset 20.
    Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // PNG stores numbers with the high byte first: 640 becomes 00 00 02 80.
    for (uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
    // Bit depth, colour type and three more header fields, then four zero bytes in place of the
    // CRC, which makes 33 bytes in all.
    for (uint8_t v : {8, 6, 0, 0, 0, 0, 0, 0, 0}) b.push_back(v);
    return b;
}

// SOI, an APP0 segment, then a baseline frame header.
Bytes jpegHeader(uint16_t w, uint16_t h) {
    // The APP0 length of 6 counts its own two bytes and the four letters, so a reader that skips
    // by it lands on the frame marker at offset 10. The frame length of 11 likewise covers
    // everything appended below.
    Bytes b = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x06, 'J', 'F', 'I', 'F', 0xFF, 0xC0, 0x00, 0x0B, 0x08};
    // A JPEG frame header gives the height before the width, both with the high byte first.
    b.push_back(uint8_t(h >> 8));
    b.push_back(uint8_t(h));
    b.push_back(uint8_t(w >> 8));
    b.push_back(uint8_t(w));
    for (uint8_t v : {1, 1, 0x11, 0}) b.push_back(v);
    return b;
}

Bytes gifHeader(uint16_t w, uint16_t h) {
    // GIF puts the width first and the low byte first, at offsets 6 to 9, so ten bytes are enough
    // to hold the size.
    Bytes b = {'G', 'I', 'F', '8', '9', 'a', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0, 0, 0};
    return b;
}

std::string url(const std::string& mediaHeader, const Bytes& payload) {
    // The payload is always base64, whatever mediaHeader says, so a test can leave out or misspell
    // the marker without changing the data.
    return "data:" + mediaHeader + "," + base::base64Encode(payload);
}

TEST(ImageDataUrlBytes, FormatBySignature) {
    struct Case {
        Bytes bytes;
        std::optional<std::string_view> format;
    };
    // Four bytes are the least that gives a format, and the "BM" row shows that length alone is
    // not enough.
    const Case cases[] = {
        {{0x89, 'P', 'N', 'G'}, "png"},
        {{0x89, 'P', 'N', 'G', 0, 0, 0, 0}, "png"},  // the rest of the signature is not checked
        {{0xFF, 0xD8, 0xFF, 0xE0}, "jpeg"},
        {{'G', 'I', 'F', '8'}, "gif"},
        {{'G', 'I', 'F'}, std::nullopt},  // three bytes are too few for any format
        {{0xFF, 0xD8}, std::nullopt},
        {{'B', 'M', 0, 0}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ImageDataUrlBytes::formatName(c.bytes), c.format);
}

TEST(ImageDataUrlBytes, DecodeLetsThePayloadDecide) {
    const Bytes png = pngHeader(640, 480);
    EXPECT_EQ(ImageDataUrlBytes::decode(url("image/png;base64", png)), (ImageDataUrlBytes::Decoded{png, "png"}));
    // The header still says PNG here, but the bytes are JPEG, and the result must name the bytes'
    // format.
    const Bytes jpeg = jpegHeader(3, 2);
    EXPECT_EQ(ImageDataUrlBytes::decode(url("image/png;base64", jpeg)), (ImageDataUrlBytes::Decoded{jpeg, "jpeg"}));

    const std::string refused[] = {
        url("image/png", png),                                         // no ;base64 marker
        url("image/png;BASE64", png),                                  // marker is case-sensitive
        "data:image/png;base64",                                       // no comma
        "image/png;base64," + base::base64Encode(png),                 // no scheme
        url("image/bmp;base64", Bytes{'B', 'M', 1, 2, 3, 4}),          // unknown payload
        "data:image/png;base64," + base::base64Encode(png).insert(8, "\n"),  // strict: no line breaks
    };
    for (const std::string& u : refused) EXPECT_EQ(ImageDataUrlBytes::decode(u), std::nullopt) << u;
}

TEST(ImagePixelSize, OfEncodedDataURL) {
    const Bytes png = pngHeader(640, 480);
    EXPECT_EQ(ImagePixelSize::ofDataURL(url("image/png;base64", png)), (Size{640, 480}));
    // The size reader looks at neither the header nor line breaks.
    EXPECT_EQ(ImagePixelSize::ofDataURL(url("image/png", png)), (Size{640, 480}));
    // The second insertion counts the two characters already added, so it falls after 18 base64
    // characters, in the middle of a group of four. The reader must therefore carry a partly
    // filled group across a break.
    std::string broken = base::base64Encode(png);
    broken.insert(4, "\r\n").insert(20, " \n");
    EXPECT_EQ(ImagePixelSize::ofDataURL("data:image/png;base64," + broken), (Size{640, 480}));
    EXPECT_EQ(ImagePixelSize::ofDataURL(url("image/jpeg;base64", jpegHeader(1920, 1080))), (Size{1920, 1080}));
    EXPECT_EQ(ImagePixelSize::ofDataURL(url("image/gif;base64", gifHeader(31, 7))), (Size{31, 7}));

    EXPECT_EQ(ImagePixelSize::ofDataURL(std::nullopt), std::nullopt);
    EXPECT_EQ(ImagePixelSize::ofDataURL("blob:abc,def"), std::nullopt);
    EXPECT_EQ(ImagePixelSize::ofDataURL("data:image/png;base64"), std::nullopt);
    // One base64 character carries six bits, less than a single byte.
    EXPECT_EQ(ImagePixelSize::ofDataURL("data:image/png;base64,A"), std::nullopt);  // a lone sextet
}

TEST(ImagePixelSize, OfPrivateRawForm) {
    struct Case {
        const char* url;
        std::optional<Size> size;
    };
    // The size comes from the w and h pieces of the header, and the payload may even be empty.
    // Both pieces must be present and positive, and a number too large even for 64 bits gives
    // nothing instead of a wrapped value.
    const Case cases[] = {
        {"data:image/x-qv-rgba;w=640;h=480;base64,AAAA", Size{640, 480}},  // payload not checked
        {"data:image/x-qv-rgba;w=0;h=480;base64,", std::nullopt},
        {"data:image/x-qv-rgba;w=640;base64,", std::nullopt},
        {"data:image/x-qv-rgba;w=+12;h=7;base64,", Size{12, 7}},
        {"data:image/x-qv-rgba;w=-12;h=7;base64,", std::nullopt},
        {"data:image/x-qv-rgba;w=12=3;h=7;base64,", std::nullopt},  // a piece with two '=' is skipped
        {"data:image/x-qv-rgba;w=5;w=9;h=2;base64,", Size{9, 2}},   // the later piece wins
        {"data:image/x-qv-rgba;w=5;w=x;h=2;base64,", std::nullopt}, // ...also when it is unreadable
        {"data:image/x-qv-rgba;w= 5;h=2;base64,", std::nullopt},    // pieces are not trimmed
        {"data:image/x-qv-rgba;w=99999999999999999999;h=2;base64,", std::nullopt},
        {"data:image/x-qv-rgba;w=5;h=2", std::nullopt},  // no comma: read as an encoded URL
    };
    for (const Case& c : cases) EXPECT_EQ(ImagePixelSize::ofDataURL(std::string_view(c.url)), c.size) << c.url;
}

TEST(ImagePixelSize, OfImageBytes) {
    Bytes zeroWidthPng = pngHeader(0, 10);
    Bytes shortPng = pngHeader(5, 5);
    // The height ends at byte 24, so this header is one byte short of a complete size.
    shortPng.resize(23);
    Bytes notIhdr = pngHeader(5, 5);
    // Byte 12 is the first letter of the chunk type; the signature and the size stay intact, so
    // only the type can cause the refusal.
    notIhdr[12] = 'X';
    // The APP0 segment is followed directly by the end marker at offset 8, so a walk over the
    // segments finds no frame. The two trailing zeros bring the data to 12 bytes.
    Bytes jpegWithoutFrame = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0, 0, 0xFF, 0xD9, 0, 0};
    Bytes jpegBadSecondByte = jpegHeader(5, 5);
    // Only the second byte of the start marker changes; the frame header behind it remains
    // readable.
    jpegBadSecondByte[1] = 0xD9;
    struct Case {
        Bytes bytes;
        std::optional<Size> size;
    };
    // The first row uses the largest 32-bit width, which must come back as 4294967295 and not as a
    // negative number. A zero width is refused for PNG and GIF alike.
    const Case cases[] = {
        {pngHeader(0xFFFFFFFF, 1), Size{0xFFFFFFFF, 1}},
        {shortPng, std::nullopt},
        {zeroWidthPng, std::nullopt},
        {notIhdr, std::nullopt},
        {jpegHeader(8, 9), Size{8, 9}},
        {jpegWithoutFrame, std::nullopt},
        {jpegBadSecondByte, std::nullopt},
        {gifHeader(0, 5), std::nullopt},
        {Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1}, std::nullopt},  // fewer than 10 bytes
        {Bytes(40, 0), std::nullopt},
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(ImagePixelSize::ofImageBytes(cases[i].bytes), cases[i].size) << i;
}

// Sets only the fields that the density tests vary; everything else keeps its default.
Annotation image(std::string dataUrl, std::optional<double> w, std::optional<double> h) {
    Annotation a;
    a.type = "image";
    a.dataUrl = std::move(dataUrl);
    a.w = w;
    a.h = h;
    return a;
}

TEST(ImagePixelSize, DensityOfALoneImage) {
    const std::string px2000 = "data:image/x-qv-rgba;w=2000;h=1000;base64,";
    struct Case {
        std::optional<double> w, h;
        std::optional<double> dpi;
    };
    // The density is pixels per unit of drawn size times 96. For 500 × 250 that is 2000 / 500 × 96
    // = 384; for 4000 × 2000 it would be 48, which is raised to 96. A missing, zero or negative
    // side gives no density.
    const Case cases[] = {
        {500, 250, 384.0},
        {4000, 2000, 96.0},  // the floor
        {std::nullopt, 250, std::nullopt},
        {0, 250, std::nullopt},
        {500, std::nullopt, std::nullopt},
        {500, -1, std::nullopt},
    };
    for (const Case& c : cases) {
        const Annotation a[] = {image(px2000, c.w, c.h)};
        EXPECT_EQ(ImagePixelSize::ofSingleImageSelection({}, a), c.dpi);
    }
    // Across, 20000 / 2 × 96 = 960000 is cut to 4800. The height alone would give 10 / 1 × 96 =
    // 960, below the ceiling, so the result also shows that the width's ratio counts.
    const Annotation wide[] = {image("data:image/x-qv-rgba;w=20000;h=10;base64,", 2, 1)};
    EXPECT_EQ(ImagePixelSize::ofSingleImageSelection({}, wide), 4800.0);  // the ceiling

    // This image alone would give 384, so each refusal below comes from what else is selected.
    // Even a default plot item is enough to rule the density out.
    const Annotation one[] = {image(px2000, 500, 250)};
    const PlotItem plots[1] = {};
    EXPECT_EQ(ImagePixelSize::ofSingleImageSelection(plots, one), std::nullopt);
    const Annotation two[] = {image(px2000, 500, 250), image(px2000, 500, 250)};
    EXPECT_EQ(ImagePixelSize::ofSingleImageSelection({}, two), std::nullopt);
    Annotation notImage = image(px2000, 500, 250);
    // The data URL and size are still usable, so the missing type alone must exclude the
    // annotation.
    notImage.type.reset();
    EXPECT_EQ(ImagePixelSize::ofSingleImageSelection({}, std::span(&notImage, 1)), std::nullopt);
}

TEST(ImportFormatPriority, FixedOrders) {
    // The begin and end iterators come from separate calls, so each call has to refer to the same
    // underlying sequence.
    const std::vector<std::string_view> raster(ImportFormatPriority::rasterFileExtensions().begin(),
                                               ImportFormatPriority::rasterFileExtensions().end());
    // Comparing whole vectors pins the order as well as the contents, so moving, adding or
    // removing an entry fails the test.
    EXPECT_EQ(raster, (std::vector<std::string_view>{"png", "jpg", "jpeg", "gif", "bmp", "webp"}));
    const std::vector<std::string_view> clip(ImportFormatPriority::clipboardImageFormats().begin(),
                                             ImportFormatPriority::clipboardImageFormats().end());
    // The clipboard list names formats, not file extensions: JPEG appears once, TIFF is included
    // and WebP is not.
    EXPECT_EQ(clip, (std::vector<std::string_view>{"png", "tiff", "jpeg", "gif", "bmp"}));
}

}  // namespace
