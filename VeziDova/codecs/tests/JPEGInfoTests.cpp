// ctest-labels: codecs
// The JPEG header probe on hand-assembled headers. Files from libjpeg-turbo
// (baseline, extended, progressive) are probed in JPEGDecoderTests.

#include <gtest/gtest.h>

#include "VeziDova/codecs/JPEGInfo.h"
#include "testsupport/JpegWriter.h"
#include "VeziDova/codecs/tests/JPEGFixtures.h"

using namespace jpegtest;
using JPEGInfo::Info;

namespace {

// Start-of-image marker plus one frame segment, with no tables, scan or end marker. Components get
// identifiers from 1 and 1 × 1 sampling; a count of 0 gives a segment with no entries, which the
// zero-components case relies on.
Bytes frameOnly(uint8_t marker, int width, int height, int components) {
    Bytes f{0xFF, 0xD8};
    std::vector<FrameComponent> comps;
    for (int c = 0; c < components; ++c) comps.push_back({c + 1, 1, 1, 0, 0});
    appendFrame(f, marker, width, height, comps);
    return f;
}

}  // namespace

TEST(JPEGInfoTest, FrameHeaders) {
    struct Case {
        const char* name;
        Bytes file;
        // Empty when the probe must refuse the file.
        std::optional<Info> expected;
    };
    // Three segments with lengths come before the frame, so the probe has to step over each by its
    // length. The + 2 in the insert below drops the second file's own FF D8.
    Bytes tablesFirst{0xFF, 0xD8};
    appendHuffman(tablesFirst, 0, 0, {{1, 0}});
    appendQuant(tablesFirst, 0, 1);
    appendSegment(tablesFirst, 0xE0, {'J', 'F', 'I', 'F', 0});
    const Bytes sof1 = frameOnly(0xC1, 640, 480, 3);
    tablesFirst.insert(tablesFirst.end(), sof1.begin() + 2, sof1.end());

    // The two headers differ in every field, so a probe that kept the last one would report 30 ×
    // 40 with 3 components.
    Bytes twoFrames = frameOnly(0xC2, 10, 20, 1);
    const Bytes second = frameOnly(0xC0, 30, 40, 3);
    twoFrames.insert(twoFrames.end(), second.begin() + 2, second.end());

    // Garbage, fill bytes, TEM (01) and RSTn carry no length.
    Bytes noise{0xFF, 0xD8, 0x00, 0x7F, 0xFF, 0x01, 0xFF, 0xD3, 0xFF, 0xFF};
    const Bytes frame = frameOnly(0xC0, 1, 1, 1);
    noise.insert(noise.end(), frame.begin() + 3, frame.end());  // the frame's own FF is one of the fill bytes

    // A well-formed frame follows the scan header, so an empty result shows that the probe gives
    // up at the scan instead of searching on.
    Bytes scanFirst{0xFF, 0xD8};
    appendScan(scanFirst, {{1, 1, 1, 0, 0}});
    const Bytes later = frameOnly(0xC0, 8, 8, 1);
    scanFirst.insert(scanFirst.end(), later.begin() + 2, later.end());

    // The probe needs the fixed fields only, not the component entries.
    const Bytes fixedFieldsOnly{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x08, 8, 0x01, 0xE0, 0x02, 0x80, 3};

    // The whole file takes 21 bytes: FF D8, the marker and a length of 17. Cutting it to 12 keeps
    // all the fixed fields, so it differs from fixedFieldsOnly in the declared length alone, 17
    // against 8.
    Bytes pastTheEnd = frameOnly(0xC0, 640, 480, 3);
    pastTheEnd.resize(12);

    // A length of 7 ends just before the component count, although that byte is present in the
    // file.
    Bytes shortLength{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x07, 8, 0, 16, 0, 16, 1};

    // The "not a JPEG" entry holds a complete one-component frame after FF D9, so its opening
    // marker is the reason for refusal. In "length below two" the length does not even cover its
    // own two bytes.
    const Case cases[] = {
        {"baseline", frameOnly(0xC0, 640, 480, 3), Info{640, 480, 3, 0xC0}},
        {"largest dimensions", frameOnly(0xC0, 65535, 65535, 4), Info{65535, 65535, 4, 0xC0}},
        {"lossless", frameOnly(0xC3, 5, 6, 1), Info{5, 6, 1, 0xC3}},
        {"arithmetic progressive", frameOnly(0xCA, 5, 6, 2), Info{5, 6, 2, 0xCA}},
        {"tables before the frame", tablesFirst, Info{640, 480, 3, 0xC1}},
        {"first frame header decides", twoFrames, Info{10, 20, 1, 0xC2}},
        {"markers without length", noise, Info{1, 1, 1, 0xC0}},
        {"fixed fields only", fixedFieldsOnly, Info{640, 480, 3, 0xC0}},
        {"zero width", frameOnly(0xC0, 0, 480, 3), std::nullopt},
        {"zero height", frameOnly(0xC0, 640, 0, 3), std::nullopt},
        {"zero components", frameOnly(0xC0, 640, 480, 0), std::nullopt},
        {"length shorter than the header", shortLength, std::nullopt},
        {"segment runs past the data", pastTheEnd, std::nullopt},
        {"scan before any frame", scanFirst, std::nullopt},
        {"SOI EOI", {0xFF, 0xD8, 0xFF, 0xD9}, std::nullopt},
        {"three bytes", {0xFF, 0xD8, 0xFF}, std::nullopt},
        {"not a JPEG", {0xFF, 0xD9, 0xFF, 0xC0, 0, 11, 8, 0, 1, 0, 1, 1, 1, 0x11, 0}, std::nullopt},
        {"length below two", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0xFF, 0xC0}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JPEGInfo::read(c.file), c.expected) << c.name;
    }
}

TEST(JPEGInfoTest, EmbeddableAndColourSpace) {
    struct Case {
        int64_t components;
        uint8_t marker;
        bool embeddable;
        std::string_view space;
    };
    // The colour space follows the component count alone: one gives DeviceGray, anything else
    // DeviceRGB, even where the image is not embeddable. Embeddable needs both 1 or 3 components
    // and a marker from C0 to C2.
    const Case cases[] = {
        {1, 0xC0, true, "DeviceGray"},  {3, 0xC0, true, "DeviceRGB"},  {3, 0xC1, true, "DeviceRGB"},
        {1, 0xC2, true, "DeviceGray"},  {3, 0xC2, true, "DeviceRGB"},  {4, 0xC0, false, "DeviceRGB"},
        {2, 0xC0, false, "DeviceRGB"},  {3, 0xC3, false, "DeviceRGB"}, {1, 0xC9, false, "DeviceGray"},
        {3, 0xCA, false, "DeviceRGB"},
    };
    for (const Case& c : cases) {
        const Info info{100, 100, c.components, c.marker};
        EXPECT_EQ(info.isEmbeddable(), c.embeddable) << c.components << " " << int(c.marker);
        EXPECT_EQ(info.colorSpaceName(), c.space) << c.components;
    }
}

// Subsampling is told from the components' sampling factors: libjpeg's
// default 4:2:0 is, full-size chroma is not.
TEST(JPEGInfo, TellsSubsampledColour) {
    const std::vector<uint8_t> rgb(24 * 16 * 3, 100);
    const std::optional<JPEGInfo::Info> coarse = JPEGInfo::read(testsupport::jpegFromRgb(rgb, 24, 16));
    const std::optional<JPEGInfo::Info> full =
        JPEGInfo::read(testsupport::jpegFromRgb(rgb, 24, 16, 90, false, true));
    // Stops the test before an empty optional is dereferenced below.
    ASSERT_TRUE(coarse && full);
    EXPECT_TRUE(coarse->subsampled);
    EXPECT_FALSE(full->subsampled);
    EXPECT_EQ(full->components, 3);
    // Luma of 2 × 2 over chroma of 1 × 1 divides evenly, so an image can be subsampled without
    // being fractional.
    EXPECT_FALSE(coarse->fractionalSampling);
    EXPECT_FALSE(full->fractionalSampling);

    // The luma's factors rewritten in the frame header: 3 × 2 over chroma of
    // 2 × 1 does not divide; 4 × 2 over 1 × 1 and 2 × 2 over 1 × 2 do.
    std::vector<uint8_t> file = testsupport::jpegFromRgb(rgb, 24, 16);
    // Begins after FF D8. If no baseline frame is found, sof ends at the last byte and the
    // assertion below fails.
    size_t sof = 2;
    while (sof + 1 < file.size() && !(file[sof] == 0xFF && file[sof + 1] == 0xC0)) ++sof;
    // Component entries start at sof + 10 with three bytes each, which puts the sampling bytes at
    // 11, 14 and 17.
    ASSERT_LT(sof + 18, file.size());
    // High nibble horizontal, low nibble vertical. The last row has zero chroma factors: the
    // header must still be read, and the sampling counts as fractional.
    const struct {
        uint8_t luma, chroma;
        bool fractional;
    } cases[] = {{0x32, 0x21, true}, {0x42, 0x11, false}, {0x22, 0x12, false}, {0x22, 0x00, true}};
    for (const auto& c : cases) {
        // The same buffer is reused, but each round overwrites all three sampling bytes, so
        // nothing carries over. The entropy-coded data no longer fits these factors, which does
        // not matter to a header probe.
        file[sof + 11] = c.luma;
        file[sof + 14] = file[sof + 17] = c.chroma;
        const std::optional<JPEGInfo::Info> info = JPEGInfo::read(file);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->fractionalSampling, c.fractional) << int(c.luma) << " " << int(c.chroma);
    }
}
