// The decoded-picture cache behind decodeAnyImageDataURL: one picture shown
// by many objects is decoded once, its pixels the decoder's; other pictures
// are decoded on their own; the least recently used go once the capacity is
// passed; a picture larger than the capacity is never held; the raw form
// never enters the cache.

#include "OrvantaWinApp/import/ImageDataDecode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VeziDova/codecs/RgbaDataURL.h"
#include "base/Base64.h"

namespace {

// A w × h picture of colour, with one see-through pixel, so that the compact
// form is an RGBA PNG.
RgbaImageData picture(int64_t w, int64_t h, uint8_t seed) {
    RgbaImageData image{std::vector<uint8_t>(static_cast<size_t>(w * h * 4)), w, h};
    for (int64_t i = 0; i < w * h; ++i) {
        uint8_t* p = &image.pixels[static_cast<size_t>(i * 4)];
        p[0] = static_cast<uint8_t>(i * 7 + seed);
        p[1] = static_cast<uint8_t>(i * 3);
        p[2] = seed;
        p[3] = i == 0 ? 0 : 255;
    }
    return image;
}

std::string urlOf(const RgbaImageData& image) { return makeCompactDataURL(image.pixels, image.width, image.height); }

class ImageDecodeCache : public ::testing::Test {
protected:
    void TearDown() override { DecodedImageCacheWin::resetShared(int64_t{64} << 20); }
};

TEST_F(ImageDecodeCache, OnePictureOnManySlidesIsDecodedOnce) {
    DecodedImageCacheWin::resetShared(int64_t{64} << 20);
    DecodedImageCacheWin& cache = DecodedImageCacheWin::shared();
    const RgbaImageData photo = picture(60, 40, 9);
    const std::string url = urlOf(photo);
    ASSERT_TRUE(url.starts_with("data:image/png;base64,"));
    for (int slide = 0; slide < 48; ++slide) {
        const std::optional<RgbaImageData> shown = decodeAnyImageDataURL(std::string(url));
        ASSERT_TRUE(shown);
        ASSERT_TRUE(*shown == photo) << "slide " << slide;
    }
    EXPECT_EQ(cache.decodeCount(), 1);
    EXPECT_EQ(cache.entryCount(), 1u);

    const RgbaImageData other = picture(60, 40, 10);
    EXPECT_TRUE(decodeAnyImageDataURL(urlOf(other)) == other);
    EXPECT_EQ(cache.decodeCount(), 2);
    // A picture that does not decode is asked for once too.
    EXPECT_FALSE(decodeAnyImageDataURL("data:image/png;base64,AAAA"));
    EXPECT_FALSE(decodeAnyImageDataURL("data:image/png;base64,AAAA"));
    EXPECT_EQ(cache.decodeCount(), 3);
    // The raw form is read where it stands.
    const RgbaImageData small = picture(3, 2, 1);
    EXPECT_TRUE(decodeAnyImageDataURL(makeRgbaDataURL(small.pixels, 3, 2)) == small);
    EXPECT_EQ(cache.decodeCount(), 3);
}

TEST_F(ImageDecodeCache, StaysWithinItsCapacity) {
    const RgbaImageData a = picture(50, 50, 1), b = picture(50, 50, 2), c = picture(50, 50, 3);
    const std::string ua = urlOf(a), ub = urlOf(b), uc = urlOf(c);
    // Room for two of the three pictures with their keys.
    const int64_t each = static_cast<int64_t>(a.pixels.size() + ua.size());
    DecodedImageCacheWin::resetShared(2 * each + each / 2);
    DecodedImageCacheWin& cache = DecodedImageCacheWin::shared();
    ASSERT_TRUE(decodeAnyImageDataURL(ua) == a);
    ASSERT_TRUE(decodeAnyImageDataURL(ub) == b);
    ASSERT_TRUE(decodeAnyImageDataURL(ua) == a);  // a is now the most recent
    ASSERT_TRUE(decodeAnyImageDataURL(uc) == c);  // b goes
    EXPECT_EQ(cache.entryCount(), 2u);
    EXPECT_LE(cache.totalBytes(), 2 * each + each / 2);
    EXPECT_EQ(cache.decodeCount(), 3);
    ASSERT_TRUE(decodeAnyImageDataURL(ua) == a);
    EXPECT_EQ(cache.decodeCount(), 3);
    ASSERT_TRUE(decodeAnyImageDataURL(ub) == b);
    EXPECT_EQ(cache.decodeCount(), 4);

    // Larger than the whole capacity: decoded every time, nothing evicted.
    DecodedImageCacheWin::resetShared(each / 2);
    DecodedImageCacheWin& tiny = DecodedImageCacheWin::shared();
    ASSERT_TRUE(decodeAnyImageDataURL(ua) == a);
    ASSERT_TRUE(decodeAnyImageDataURL(ua) == a);
    EXPECT_EQ(tiny.decodeCount(), 2);
    EXPECT_EQ(tiny.entryCount(), 0u);
    EXPECT_EQ(tiny.totalBytes(), 0);
}

}  // namespace
