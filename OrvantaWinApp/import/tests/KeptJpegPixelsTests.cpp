// ctest-labels: pdf
// A JPEG the PDF import keeps as its file is decoded again when shown, by the
// native decoder the shell uses for every picture, while the import read the
// same bytes with the core's own decoder. On real files the two agree within
// two levels a channel for every file the import keeps: img2pdf's grey scan
// is kept; the subsampled colour photographs of a real manual, which the two
// decoders fill in differently, are stored as the import decoded them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "OrvantaWinApp/import/ImageDataDecode.h"
#include "VeziDova/codecs/ImageDataUrlBytes.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "base/FileIO.h"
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

TEST(KeptJpegPixels, TheNativeDecoderShowsKeptFilesAsTheImportReadThem) {
    const fs::path cache = testsupport::testdataCache("ORV_PDF_TESTDATA_CACHE", "pdf-testdata");
    const struct {
        fs::path pdf;
        int64_t page;
        size_t kept;
    } cases[] = {
        {cache / "made/img2pdf/jpeg-scan.pdf", 0, 1},
        {cache / "usr/share/doc/python-reportlab-doc/reportlab-userguide.pdf", 92, 0},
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
            for (size_t k = 0; k < core->pixels.size(); ++k)
                worst = std::max(worst, std::abs(int(core->pixels[k]) - int(native->pixels[k])));
            EXPECT_LE(worst, 2);
        }
        EXPECT_EQ(kept, c.kept);
    }
}

}  // namespace
