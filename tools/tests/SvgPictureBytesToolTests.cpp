// The SVG export writes a picture kept in its own encoding as those very
// bytes: a placed PNG, JPEG or GIF file, the JPEG of an img2pdf scan and the
// JPEG of a LibreOffice deck go into the document's <image href> unchanged,
// straight from the import and through a saved workspace, and rsvg-convert
// draws the scan's page from it.
// ctest-labels: export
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
#include "VeziDova/codecs/PNGEncoder.h"
#include "VeziDova/codecs/PPTXMiniZip.h"
#include "base/FileIO.h"
#include "testsupport/JpegWriter.h"
#include "testsupport/StrictTests.h"
#include "testsupport/TestdataCache.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testsupport::RunResult;

const fs::path kTool = testsupport::toolPath("orv-convert");

Bytes fileBytes(const fs::path& p) {
    const std::string s = base::readFile(p).value_or("");
    return Bytes(s.begin(), s.end());
}

// The href of every <image> of an SVG document, in document order.
std::vector<std::string> imageHrefs(const fs::path& svg) {
    const std::string text = base::readFile(svg).value_or("");
    std::vector<std::string> out;
    for (size_t at = text.find("<image "); at != std::string::npos; at = text.find("<image ", at + 1)) {
        const size_t href = text.find(" href=\"", at);
        if (href == std::string::npos) break;
        const size_t from = href + 7;
        out.push_back(text.substr(from, text.find('"', from) - from));
    }
    return out;
}

// The file bytes a picture URL carries and the format its media type names,
// when that is the format of the bytes.
std::optional<ImageDataUrlBytes::Decoded> carried(const std::string& url) {
    std::optional<ImageDataUrlBytes::Decoded> d = ImageDataUrlBytes::decode(url);
    if (!d || !url.starts_with("data:image/" + d->format + ";")) return std::nullopt;
    return d;
}

struct GreyPage {
    int64_t width = 0, height = 0;
    std::vector<uint8_t> grey;
};

// A PNG file read as grey levels (the mean of its colour channels).
std::optional<GreyPage> readGrey(const fs::path& file) {
    const Bytes bytes = fileBytes(file);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    Bytes rgb(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    if (!ok) return std::nullopt;
    GreyPage out{image.width, image.height, std::vector<uint8_t>(rgb.size() / 3)};
    for (size_t i = 0; i < out.grey.size(); ++i)
        out.grey[i] = static_cast<uint8_t>((rgb[3 * i] + rgb[3 * i + 1] + rgb[3 * i + 2]) / 3);
    return out;
}

// A GIF89a of 2 × 2 pixels, one colour, written by hand.
const Bytes kGif = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x02, 0x00, 0x02, 0x00, 0xf0, 0x00, 0x00, 0xff, 0x00,
                    0x00, 0x00, 0x00, 0xff, 0x21, 0xf9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00,
                    0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x02, 0x02, 0x84, 0x51, 0x00, 0x3b};

class SvgPictureBytes : public testsupport::ToolTestFixture {
protected:
    void SetUp() override {
        prepare(kTool);
        if (IsSkipped() || HasFatalFailure()) return;
        ::setenv("XDG_DATA_HOME", (dir / "user").c_str(), 1);
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    void convert(const std::vector<std::string>& args) {
        const RunResult r = testsupport::run(kTool, args);
        ASSERT_EQ(r.exitCode, 0) << args[0] << " → " << args[1] << "\n" << r.out << r.err;
    }

    // The file's one picture, as the SVG of its import and as the SVG of
    // its saved workspace, holds the file's bytes.
    void expectOwnBytesInSvg(const std::string& in, const Bytes& bytes, std::string_view format,
                             const std::vector<std::string>& more = {}) {
        std::vector<std::string> direct{in, path("direct.svg")};
        direct.insert(direct.end(), more.begin(), more.end());
        convert(direct);
        convert({in, path("saved.orv")});
        convert({path("saved.orv"), path("saved.svg"), "--layout", "1"});
        for (const char* svg : {"direct.svg", "saved.svg"}) {
            SCOPED_TRACE(svg);
            const std::vector<std::string> hrefs = imageHrefs(path(svg));
            ASSERT_EQ(hrefs.size(), 1u);
            const std::optional<ImageDataUrlBytes::Decoded> got = carried(hrefs[0]);
            ASSERT_TRUE(got) << hrefs[0].substr(0, 40);
            EXPECT_EQ(got->format, format);
            EXPECT_TRUE(got->bytes == bytes) << "the picture was encoded again: " << got->bytes.size()
                                             << " bytes, the source's " << bytes.size();
        }
    }

    // The JPEG files poppler's pdfimages finds in a PDF, as stored.
    std::vector<Bytes> pdfJpegs(const std::string& pdf) {
        const RunResult r = testsupport::runOnPath("pdfimages", {"-j", pdf, path("source")});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().starts_with("source-") && e.path().extension() == ".jpg")
                files.push_back(e.path());
        std::sort(files.begin(), files.end());
        std::vector<Bytes> out;
        for (const fs::path& f : files) out.push_back(fileBytes(f));
        return out;
    }
};

TEST_F(SvgPictureBytes, PlacedPngJpegAndGifFilesKeepTheirBytes) {
    std::vector<uint8_t> rgba, rgb;
    for (int i = 0; i < 48 * 32; ++i) {
        const auto v = static_cast<uint8_t>(i * 7 % 256), u = static_cast<uint8_t>(i / 48 * 8);
        rgba.insert(rgba.end(), {v, u, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(i % 3 ? 255 : 90)});
        rgb.insert(rgb.end(), {v, u, static_cast<uint8_t>(255 - v)});
    }
    const std::optional<Bytes> png = PNGEncoder::encodeRGBACompressed(rgba, 48, 32);
    ASSERT_TRUE(png);
    const struct {
        const char* name;
        Bytes bytes;
        std::string_view format;
    } cases[] = {
        {"picture.png", *png, "png"},
        {"picture.jpg", testsupport::jpegFromRgb(rgb, 48, 32, 80), "jpeg"},
        {"picture.gif", kGif, "gif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(dir / c.name, std::string_view(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size()));
        expectOwnBytesInSvg(path(c.name), c.bytes, c.format);
    }
}

TEST_F(SvgPictureBytes, ScannedPdfJpegKeepsItsBytesAndIsDrawn) {
    ORV_REQUIRE_PROGRAM("pdfimages");
    ORV_REQUIRE_PROGRAM("rsvg-convert");
    const fs::path pdf =
        testsupport::testdataCache("ORV_PDF_TESTDATA_CACHE", "pdf-testdata") / "made/img2pdf/jpeg-scan.pdf";
    ORV_REQUIRE(fs::exists(pdf), pdf.string() + " (tools/testdata-pdf.sh makes it)");
    const std::vector<Bytes> source = pdfJpegs(pdf.string());
    ASSERT_EQ(source.size(), 1u);
    expectOwnBytesInSvg(pdf.string(), source[0], "jpeg", {"--layout", "1"});

    // The page as another program draws it: the scan's dark print on its
    // paper, not the white page alone.
    const RunResult r = testsupport::runOnPath("rsvg-convert", {path("saved.svg"), "-o", path("saved.png")});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::optional<GreyPage> page = readGrey(path("saved.png"));
    ASSERT_TRUE(page);
    const auto dark = std::count_if(page->grey.begin(), page->grey.end(), [](uint8_t v) { return v < 96; });
    const auto light = std::count_if(page->grey.begin(), page->grey.end(), [](uint8_t v) { return v > 200; });
    const auto all = static_cast<double>(page->grey.size());
    EXPECT_GT(double(dark) / all, 0.005) << "the scan's print is missing from rsvg-convert's page";
    EXPECT_GT(double(light) / all, 0.5);
}

TEST_F(SvgPictureBytes, DeckJpegKeepsItsBytesOnEverySlide) {
    const fs::path deck =
        testsupport::testdataCache("ORV_PPTX_TESTDATA_CACHE", "pptx-testdata") / "libreoffice/photo-slides.pptx";
    ORV_REQUIRE(fs::exists(deck), deck.string() + " (tools/testdata-pptx.sh makes it)");
    std::optional<PPTXMiniZip> zip = PPTXMiniZip::init(fileBytes(deck));
    ASSERT_TRUE(zip);
    std::vector<Bytes> media;
    for (const auto& [name, entry] : zip->entries())
        if (name.starts_with("ppt/media/"))
            if (const PPTXMiniZip::Bytes b = zip->entryData(name)) media.push_back(*b);
    ASSERT_EQ(media.size(), 1u);
    const Bytes& jpeg = media[0];

    convert({deck.string(), path("deck.orv")});
    convert({path("deck.orv"), path("deck.svg"), "--layout", "all"});
    size_t kept = 0, computed = 0, pages = 0;
    for (int k = 1; fs::exists(path("deck-" + std::to_string(k) + ".svg")); ++k) {
        ++pages;
        for (const std::string& href : imageHrefs(path("deck-" + std::to_string(k) + ".svg"))) {
            const std::optional<ImageDataUrlBytes::Decoded> got = carried(href);
            ASSERT_TRUE(got) << k << ": " << href.substr(0, 40);
            if (got->format == "jpeg") {
                EXPECT_TRUE(got->bytes == jpeg) << k;
                ++kept;
            } else {
                EXPECT_EQ(got->format, "png") << k;
                ++computed;
            }
        }
    }
    EXPECT_GE(pages, 3u);
    // Three backgrounds and the framed picture are the deck's JPEG; the
    // picture cut to an ellipse is the PNG the import computed.
    EXPECT_EQ(kept, 4u);
    EXPECT_EQ(computed, 1u);
}

}  // namespace
