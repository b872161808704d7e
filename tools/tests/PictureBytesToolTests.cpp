// Pictures keep their own encoding through the whole program, on real
// files: the JPEG of an img2pdf scan and the JPEG of a LibreOffice deck (a
// picture and the stretched background of every slide) are imported as the
// very bytes of their source, saved so, opened and saved again unchanged,
// and written as the same bytes by the PowerPoint export (once per package)
// and the PDF export (poppler's pdfimages gets them back); pixels the import
// computes (a picture cut to an ellipse, a JPEG under a soft mask) are a
// PNG. A workspace in the older raw-pixel form opens and saves compact with
// exactly the same pixels.
// ctest-labels: import export
// ctest-tools: orv-convert
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/codecs/ImageDataUrlBytes.h"
#include "VeziDova/codecs/JPEGInfo.h"
#include "VeziDova/codecs/PPTXMiniZip.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/model/Workspace.h"
#include "base/FileIO.h"
#include "testsupport/StrictTests.h"
#include "testsupport/TestdataCache.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testsupport::RunResult;

const fs::path kTool = testsupport::toolPath("orv-convert");

fs::path pdfCache() { return testsupport::testdataCache("ORV_PDF_TESTDATA_CACHE", "pdf-testdata"); }
fs::path pptxCache() { return testsupport::testdataCache("ORV_PPTX_TESTDATA_CACHE", "pptx-testdata"); }

Bytes fileBytes(const fs::path& p) {
    const std::string s = base::readFile(p).value_or("");
    return Bytes(s.begin(), s.end());
}

struct Picture {
    std::string dataUrl, originalDataUrl;
};

// Every picture object of every page of a saved workspace, in page order.
std::vector<Picture> picturesOf(const fs::path& orv) {
    std::vector<Picture> out;
    const std::optional<std::string> text = base::readFile(orv);
    if (!text) return out;
    const Workspace ws = RiduCodec::decode(*text);
    for (const Layout& layout : ws.layouts.value_or(std::vector<Layout>{}))
        for (const Annotation& a : layout.annotsList())
            if (a.type == "image" && a.dataUrl)
                out.push_back({a.dataUrl->str(), a.originalDataUrl ? a.originalDataUrl->str() : ""});
    return out;
}

std::optional<Bytes> encodedBytes(const std::string& url, std::string_view format) {
    std::optional<ImageDataUrlBytes::Decoded> d = ImageDataUrlBytes::decode(url);
    if (!d || d->format != format) return std::nullopt;
    return std::move(d->bytes);
}

std::optional<RgbaImageData> pngPixels(const Bytes& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    RgbaImageData out{Bytes(PNG_IMAGE_SIZE(image)), image.width, image.height};
    const bool ok = png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    if (!ok) return std::nullopt;
    return out;
}

class PictureBytes : public testsupport::ToolTestFixture {
protected:
    void SetUp() override {
        prepare(kTool);
        if (IsSkipped() || HasFatalFailure()) return;
        ::setenv("XDG_DATA_HOME", (dir / "user").c_str(), 1);
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    void convert(const std::string& in, const std::string& out) {
        const RunResult r = testsupport::run(kTool, {in, out});
        ASSERT_EQ(r.exitCode, 0) << in << " → " << out << "\n" << r.out << r.err;
    }

    // The JPEG files poppler's pdfimages finds in a PDF, as stored.
    std::vector<Bytes> pdfJpegs(const std::string& pdf, const std::string& prefix, int page = 0) {
        std::vector<std::string> args{"-j"};
        if (page > 0) args.insert(args.end(), {"-f", std::to_string(page), "-l", std::to_string(page)});
        args.insert(args.end(), {pdf, path(prefix)});
        const RunResult r = testsupport::runOnPath("pdfimages", args);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().starts_with(prefix + "-") && e.path().extension() == ".jpg")
                files.push_back(e.path());
        std::sort(files.begin(), files.end());
        std::vector<Bytes> out;
        for (const fs::path& f : files) out.push_back(fileBytes(f));
        return out;
    }

    // The media files of a PowerPoint package.
    static std::vector<std::pair<std::string, Bytes>> media(const fs::path& pptx) {
        std::optional<PPTXMiniZip> zip = PPTXMiniZip::init(fileBytes(pptx));
        std::vector<std::pair<std::string, Bytes>> out;
        if (!zip) return out;
        std::vector<std::string> names;
        for (const auto& [name, entry] : zip->entries())
            if (name.starts_with("ppt/media/")) names.push_back(name);
        for (const std::string& name : names)
            if (const PPTXMiniZip::Bytes b = zip->entryData(name)) out.emplace_back(name, *b);
        return out;
    }

    // The saved workspace opened and saved again holds the same texts, and
    // the exports carry the JPEG as it is.
    void checkSavedAgainAndExports(const std::string& orv, const Bytes& jpeg, size_t pages) {
        convert(path(orv), path("again.orv"));
        const std::vector<Picture> first = picturesOf(path(orv)), again = picturesOf(path("again.orv"));
        ASSERT_EQ(again.size(), first.size());
        for (size_t i = 0; i < first.size(); ++i) {
            EXPECT_EQ(again[i].dataUrl, first[i].dataUrl) << i;
            EXPECT_EQ(again[i].originalDataUrl, first[i].originalDataUrl) << i;
        }

        const RunResult pptx = testsupport::run(kTool, {path(orv), path("out.pptx"), "--layout", "all"});
        ASSERT_EQ(pptx.exitCode, 0) << pptx.out << pptx.err;
        size_t same = 0;
        for (const auto& [name, bytes] : media(path("out.pptx"))) same += bytes == jpeg;
        EXPECT_EQ(same, 1u) << "the JPEG is written once, byte for byte";

        const RunResult pdf = testsupport::run(kTool, {path(orv), path("out.pdf"), "--layout", "all"});
        ASSERT_EQ(pdf.exitCode, 0) << pdf.out << pdf.err;
        const std::vector<Bytes> exported = pdfJpegs(path("out.pdf"), "exported");
        ASSERT_FALSE(exported.empty());
        EXPECT_GE(size_t(std::count(exported.begin(), exported.end(), jpeg)), pages)
            << "each page that shows the JPEG carries it under DCTDecode";
    }
};

TEST_F(PictureBytes, PdfJpegKeepsItsBytesThroughSaveReopenAndExports) {
    ORV_REQUIRE_PROGRAM("pdfimages");
    // img2pdf's scan of a page: the JPEG file as the page's only image.
    const fs::path pdf = pdfCache() / "made/img2pdf/jpeg-scan.pdf";
    ORV_REQUIRE(fs::exists(pdf), pdf.string() + " (tools/testdata-pdf.sh makes it)");
    const std::vector<Bytes> source = pdfJpegs(pdf.string(), "source");
    ASSERT_EQ(source.size(), 1u);
    convert(pdf.string(), path("scan.orv"));
    const std::vector<Picture> pictures = picturesOf(path("scan.orv"));
    ASSERT_EQ(pictures.size(), 1u);
    const std::optional<Bytes> jpeg = encodedBytes(pictures[0].dataUrl, "jpeg");
    ASSERT_TRUE(jpeg) << pictures[0].dataUrl.substr(0, 40);
    EXPECT_EQ(*jpeg, source[0]);
    EXPECT_LT(fs::file_size(path("scan.orv")), 3 * fs::file_size(pdf) + (1 << 20));
    checkSavedAgainAndExports("scan.orv", source[0], 1);
}

// A JPEG under a soft mask is not the page's pixels: the import stores what
// it computed, as a PNG, never the raw form.
TEST_F(PictureBytes, MaskedPdfJpegIsStoredAsPng) {
    const fs::path pdf = pdfCache() / "usr/lib/R/site-library/tikzDevice/doc/tikzDevice.pdf";
    ORV_REQUIRE(fs::exists(pdf), pdf.string() + " (tools/testdata-pdf.sh unpacks it)");
    convert(pdf.string(), path("tikz.orv"));
    size_t pictures = 0;
    for (const Picture& p : picturesOf(path("tikz.orv"))) {
        ++pictures;
        EXPECT_FALSE(p.dataUrl.starts_with("data:image/x-qv-rgba;"));
        if (p.dataUrl.starts_with("data:image/jpeg;")) continue;
        const std::optional<Bytes> png = encodedBytes(p.dataUrl, "png");
        ASSERT_TRUE(png) << p.dataUrl.substr(0, 40);
        EXPECT_TRUE(pngPixels(*png));
    }
    EXPECT_GE(pictures, 1u);
}

TEST_F(PictureBytes, DeckJpegKeepsItsBytesAndComputedPixelsArePng) {
    ORV_REQUIRE_PROGRAM("pdfimages");
    const fs::path deck = pptxCache() / "libreoffice/photo-slides.pptx";
    ORV_REQUIRE(fs::exists(deck), deck.string() + " (tools/testdata-pptx.sh makes it)");
    const std::vector<std::pair<std::string, Bytes>> parts = media(deck);
    ASSERT_EQ(parts.size(), 1u);
    const Bytes& jpeg = parts[0].second;
    ASSERT_TRUE(ImageDataUrlBytes::formatName(jpeg) == "jpeg");

    convert(deck.string(), path("deck.orv"));
    const std::vector<Picture> pictures = picturesOf(path("deck.orv"));
    size_t kept = 0, computed = 0;
    for (const Picture& p : pictures) {
        EXPECT_EQ(p.originalDataUrl, p.dataUrl) << "an imported picture's two texts are one";
        if (const std::optional<Bytes> own = encodedBytes(p.dataUrl, "jpeg")) {
            EXPECT_EQ(*own, jpeg);
            ++kept;
        } else if (const std::optional<Bytes> png = encodedBytes(p.dataUrl, "png")) {
            const std::optional<RgbaImageData> pixels = pngPixels(*png);
            ASSERT_TRUE(pixels);
            // Cut to the ellipse at the photo's own size, never finer.
            const std::optional<JPEGInfo::Info> photo = JPEGInfo::read(jpeg);
            ASSERT_TRUE(photo);
            EXPECT_EQ(pixels->width, photo->width);
            EXPECT_EQ(pixels->height, photo->height);
            EXPECT_EQ(pixels->pixels[3], 0) << "the corner lies outside the ellipse";
            ++computed;
        } else {
            ADD_FAILURE() << "neither the deck's JPEG nor a PNG: " << p.dataUrl.substr(0, 40);
        }
    }
    // Three backgrounds and the framed picture keep the file; the ellipse's
    // pixels are computed.
    EXPECT_EQ(kept, 4u);
    EXPECT_EQ(computed, 1u);
    checkSavedAgainAndExports("deck.orv", jpeg, 3);
}

TEST_F(PictureBytes, RawWorkspaceOpensAndSavesCompactWithTheSamePixels) {
    // A picture of colour with see-through pixels and a grey one, as older
    // workspaces held them.
    auto raw = [](int64_t w, int64_t h, bool grey) {
        RgbaImageData image{Bytes(static_cast<size_t>(w * h * 4)), w, h};
        for (int64_t i = 0; i < w * h; ++i) {
            uint8_t* p = &image.pixels[static_cast<size_t>(i * 4)];
            const auto v = static_cast<uint8_t>((i * 37) % 251);
            p[0] = v;
            p[1] = grey ? v : static_cast<uint8_t>(255 - v);
            p[2] = grey ? v : static_cast<uint8_t>(i % 7 * 30);
            p[3] = grey || i % 5 ? 255 : 40;
        }
        return image;
    };
    const std::vector<RgbaImageData> images{raw(41, 23, false), raw(17, 9, true)};
    Workspace ws;
    ws.version = 7;
    Layout page;
    std::vector<Annotation> annots;
    for (size_t k = 0; k < images.size(); ++k) {
        const RgbaImageData& image = images[k];
        Annotation a;
        a.type = "image";
        a.id = "img" + std::to_string(k);
        a.x = 10.0 + 100.0 * double(k);
        a.y = 10;
        a.w = double(image.width);
        a.h = double(image.height);
        const SharedText url(makeRgbaDataURL(image.pixels, image.width, image.height));
        a.dataUrl = url;
        a.originalDataUrl = url;
        a.imgPxW = a.originalPxW = double(image.width);
        a.imgPxH = a.originalPxH = double(image.height);
        annots.push_back(std::move(a));
    }
    page.setAnnotsList(std::move(annots));
    ws.layouts = std::vector<Layout>{page};
    const std::string file = RiduCodec::encode(ws);
    ASSERT_TRUE(base::writeFileAtomically(path("raw.orv"), file));

    convert(path("raw.orv"), path("compact.orv"));
    const std::vector<Picture> pictures = picturesOf(path("compact.orv"));
    ASSERT_EQ(pictures.size(), images.size());
    for (size_t k = 0; k < images.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(pictures[k].originalDataUrl, pictures[k].dataUrl);
        const std::optional<Bytes> png = encodedBytes(pictures[k].dataUrl, "png");
        ASSERT_TRUE(png) << pictures[k].dataUrl.substr(0, 40);
        const std::optional<RgbaImageData> pixels = pngPixels(*png);
        ASSERT_TRUE(pixels);
        EXPECT_TRUE(*pixels == images[k]);
    }
    EXPECT_LT(fs::file_size(path("compact.orv")), fs::file_size(path("raw.orv")));
}

}  // namespace
