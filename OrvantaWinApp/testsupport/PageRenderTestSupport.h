#pragma once
// Shared by the tests that hold the layout window's drawing of a page to the
// PDF export of it: the page as the window's tiles draw it, the current
// layout's PDF page as poppler draws it at the same resolution, and the
// renders kept as PNG files when ORV_GUI_SCREENSHOTS names a folder.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/export/LayoutExport.h"
#include "OrvantaWinApp/export/PngExport.h"
#include "OrvantaWinApp/import/ImageDataDecode.h"
#include "VeziDova/codecs/PNGEncoder.h"
#include "base/FileIO.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace page_render_test {

struct Raster {
    std::vector<uint8_t> pixels;
    int64_t width = 0;
    int64_t height = 0;
    const uint8_t* at(int64_t x, int64_t y) const { return &pixels[static_cast<size_t>((y * width + x) * 4)]; }
};

// The A4 page of the current layout as the layout window's tiles draw it,
// at 144 dpi on white.
inline std::optional<Raster> tilesAt144() {
    const std::optional<LayoutRasterWin> r = layoutExportRGBA(0, 0, 794, 1123, 144, true, 1, 1, 1, 1);
    if (!r) return std::nullopt;
    return Raster{r->pixels, r->pixelWidth, r->pixelHeight};
}

// The current layout's PDF page drawn by poppler at 144 dpi; the PDF and
// poppler's PNG go into the folder under the name.
inline std::optional<Raster> popplerAt144(const testsupport::ScratchDir& dir, const std::string& name) {
    const std::optional<std::vector<uint8_t>> pdf = buildPdfPackageWin({0});
    if (!pdf) return std::nullopt;
    const std::filesystem::path file = dir.write(name + ".pdf", *pdf);
    const std::optional<std::filesystem::path> pdftoppm = testsupport::findProgram("pdftoppm");
    if (!pdftoppm) return std::nullopt;
    const testsupport::RunResult drawn =
        testsupport::run(*pdftoppm, {"-r", "144", "-png", "-singlefile", file.string(), (dir / name).string()});
    EXPECT_EQ(drawn.exitCode, 0) << drawn.both();
    const std::optional<std::string> png = base::readFile(dir / (name + ".png"));
    if (!png) return std::nullopt;
    std::optional<DecodedImageWin> image =
        decodeImageBytesWin(std::span(reinterpret_cast<const uint8_t*>(png->data()), png->size()));
    if (!image) return std::nullopt;
    return Raster{std::move(image->pixels), image->width, image->height};
}

inline void keep(const std::string& name, const Raster& r) {
    const char* keepDir = std::getenv("ORV_GUI_SCREENSHOTS");
    if (!keepDir || !*keepDir) return;
    const auto png = PNGEncoder::encodeRGBA(r.pixels, r.width, r.height);
    if (!png) return;
    std::filesystem::create_directories(keepDir);
    base::writeFileAtomically(std::filesystem::path(keepDir) / (name + ".png"),
                              std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
}

// Both renders of the current layout, of one size and kept on request;
// nothing (with the test failed) when either is missing.
inline bool tilesAndPdf(const testsupport::ScratchDir& dir, const std::string& name, Raster& tiles, Raster& pdf) {
    const std::optional<Raster> a = tilesAt144();
    const std::optional<Raster> b = popplerAt144(dir, name);
    EXPECT_TRUE(a) << name << ": the tiles drew nothing";
    EXPECT_TRUE(b) << name << ": no PDF page from poppler";
    if (!a || !b) return false;
    EXPECT_EQ(a->width, b->width) << name;
    EXPECT_EQ(a->height, b->height) << name;
    if (a->width != b->width || a->height != b->height) return false;
    tiles = *a;
    pdf = *b;
    keep(name + "-tiles", tiles);
    keep(name + "-pdf", pdf);
    return true;
}

}  // namespace page_render_test
