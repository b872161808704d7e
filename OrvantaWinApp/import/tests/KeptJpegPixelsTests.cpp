// ctest-labels: pdf
// A JPEG the PDF import keeps as its file is decoded again when shown, by the
// native decoder the shell uses for every picture, while the import read the
// same bytes with the core's own decoder. Both compute the same integer
// inverse DCT, chroma filter and fixed-point colour conversion, so on real
// files (img2pdf's grey scan, the 4:2:0 photographs of a real manual, a
// photograph as a 4:2:2 file) they agree to a level at most: in practice
// sample for sample.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "OrvantaWinApp/import/ImageDataDecode.h"
#include "VeziDova/codecs/ImageDataUrlBytes.h"
#include "VeziDova/codecs/JPEGDecoder.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "base/FileIO.h"
#include "testsupport/JpegWriter.h"
#include "testsupport/StrictTests.h"
#include "testsupport/TestdataCache.h"

namespace {

namespace fs = std::filesystem;

// The picture URLs of one page as the import keeps them.
std::vector<std::string> pictureURLs(const fs::path& pdf, int64_t page) {
    const std::optional<std::string> bytes = base::readFile(pdf);
    if (!bytes) return {};
    const std::shared_ptr<OrvPDFDocument> doc = OrvPDFDocument::create(PDFBytes::copyOf(*bytes));
    if (!doc) return {};
    const std::optional<OrvPDFPageDictionary> result = doc->convertPage(page, 0, 0, {});
    const JSONValue* annots = result ? result->entries.find("annots") : nullptr;
    std::vector<std::string> urls;
    if (!annots || !annots->ifArray()) return urls;
    for (const JSONValue& a : *annots->ifArray()) {
        const JSONObject* o = a.ifObject();
        const JSONValue* type = o ? o->find("type") : nullptr;
        const JSONValue* url = o ? o->find("dataUrl") : nullptr;
        if (type && type->ifString() && *type->ifString() == "image" && url && url->ifString())
            urls.push_back(*url->ifString());
    }
    return urls;
}

// How far the core decoder's colours lie from the native decoder's.
struct Gap {
    int worst = 0;
    size_t differing = 0;
    size_t samples = 0;
};

std::optional<Gap> decoderGap(const std::vector<uint8_t>& jpeg) {
    const std::optional<JPEGDecoder::DecodedImage> core = JPEGDecoder::decode(jpeg);
    const std::optional<DecodedImageWin> native = decodeImageBytesWin(jpeg);
    if (!core || !native || core->components != 3 || core->width != native->width || core->height != native->height)
        return std::nullopt;
    Gap gap;
    for (size_t p = 0; p < size_t(core->width * core->height); ++p) {
        for (size_t c = 0; c < 3; ++c) {
            const int d = std::abs(int(core->pixels[3 * p + c]) - int(native->pixels[4 * p + c]));
            gap.worst = std::max(gap.worst, d);
            gap.differing += d != 0;
            ++gap.samples;
        }
    }
    return gap;
}

// Coarse chroma (4:2:0, 4:2:2, 4:4:0) is filled in by both decoders with the
// same triangle filter; repeated where the luma is four times as fine (4:1:1).
// Photographs as real programs wrote them, and one written here in each
// sampling from a real photograph's pixels (odd sizes: the last coarse column
// and row have no neighbour).
TEST(KeptJpegPixels, BothDecodersFillCoarseColourAlike) {
    const fs::path cache = testsupport::testdataCache("ORV_PDF_TESTDATA_CACHE", "pdf-testdata");
    const fs::path photos[] = {
        cache / "usr/share/doc/python-reportlab-doc/pythonpoint-demos/lj8100.jpg",  // 4:2:0
        cache / "usr/share/doc/graphviz/html/info/sdlshapes.jpg",                    // 4:2:0
    };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const fs::path& p : photos) {
        ORV_REQUIRE(fs::exists(p), p.string() + " (tools/testdata-pdf.sh)");
        const std::optional<std::string> bytes = base::readFile(p);
        ASSERT_TRUE(bytes);
        files.emplace_back(p.string(), std::vector<uint8_t>(bytes->begin(), bytes->end()));
    }
    const std::optional<JPEGDecoder::DecodedImage> photo = JPEGDecoder::decode(files[0].second);
    ASSERT_TRUE(photo);
    const int w = int(photo->width) - 3, h = int(photo->height) - 2;
    std::vector<uint8_t> rgb;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = photo->pixels.data() + 3 * size_t(y) * size_t(photo->width);
        rgb.insert(rgb.end(), row, row + 3 * w);
    }
    const struct {
        int h, v;
        bool progressive;
    } samplings[] = {{2, 1, false}, {2, 2, false}, {1, 2, false}, {4, 1, false}, {2, 2, true}, {1, 2, true}};
    for (const auto& s : samplings) {
        files.emplace_back(std::to_string(s.h) + "x" + std::to_string(s.v) + (s.progressive ? " progressive" : ""),
                           testsupport::jpegFromRgbSampled(rgb, w, h, s.h, s.v, 92, s.progressive));
    }
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const std::optional<Gap> gap = decoderGap(bytes);
        ASSERT_TRUE(gap);
        EXPECT_LE(gap->worst, 1);
        EXPECT_LE(gap->differing * 1000, gap->samples);
    }
}

TEST(KeptJpegPixels, TheNativeDecoderShowsKeptFilesAsTheImportReadThem) {
    const fs::path cache = testsupport::testdataCache("ORV_PDF_TESTDATA_CACHE", "pdf-testdata");
    const struct {
        fs::path pdf;
        int64_t page;
        size_t kept;
    } cases[] = {
        {cache / "made/img2pdf/jpeg-scan.pdf", 0, 1},
        {cache / "usr/share/doc/python-reportlab-doc/reportlab-userguide.pdf", 92, 2},  // 4:2:0
        {cache / "made/img2pdf/photo-422.pdf", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pdf.string());
        ORV_REQUIRE(fs::exists(c.pdf), c.pdf.string() + " (tools/testdata-pdf.sh)");
        const std::vector<std::string> urls = pictureURLs(c.pdf, c.page);
        ASSERT_FALSE(urls.empty());
        size_t kept = 0;
        for (const std::string& url : urls) {
            EXPECT_FALSE(url.starts_with("data:image/x-qv-rgba;"));
            if (!url.starts_with("data:image/jpeg;base64,")) continue;
            ++kept;
            const std::optional<RgbaImageData> core = decodeRawOrJPEGDataURL(url);
            const std::optional<ImageDataUrlBytes::Decoded> file = ImageDataUrlBytes::decode(url);
            ASSERT_TRUE(core && file);
            const std::optional<DecodedImageWin> native = decodeImageBytesWin(file->bytes);
            ASSERT_TRUE(native);
            ASSERT_EQ(native->width, core->width);
            ASSERT_EQ(native->height, core->height);
            int worst = 0;
            size_t differing = 0;
            for (size_t k = 0; k < core->pixels.size(); ++k) {
                const int d = std::abs(int(core->pixels[k]) - int(native->pixels[k]));
                worst = std::max(worst, d);
                differing += d != 0;
            }
            EXPECT_LE(worst, 1);
            EXPECT_LE(differing * 1000, core->pixels.size());
        }
        EXPECT_EQ(kept, c.kept);
    }
}

}  // namespace
