#include "testsupport/PNGFile.h"

#include "testsupport/ToolRunner.h"

#include <png.h>

#include <algorithm>

namespace testsupport {

std::optional<RgbPicture> readPNGOverWhite(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&image, &white, rgb.data(), 0, nullptr)) return std::nullopt;
    return RgbPicture{image.width, image.height, std::move(rgb)};
}

double inkIoUAt72Dpi(const RgbPicture& a, const RgbPicture& b, int64_t block, size_t* inked) {
    const auto ink = [&](const RgbPicture& q, int64_t x, int64_t y) {
        int64_t sum = 0;
        for (int64_t dy = 0; dy < block; ++dy)
            for (int64_t dx = 0; dx < block; ++dx) {
                const uint8_t* px = &q.rgb[size_t(((block * y + dy) * q.width + block * x + dx) * 3)];
                sum += px[0] + px[1] + px[2];
            }
        return sum < 200 * 3 * block * block;
    };
    size_t both = 0, either = 0;
    if (block > 0)
        for (int64_t y = 0; y < std::min(a.height, b.height) / block; ++y)
            for (int64_t x = 0; x < std::min(a.width, b.width) / block; ++x) {
                const bool inkA = ink(a, x, y), inkB = ink(b, x, y);
                both += inkA && inkB;
                either += inkA || inkB;
            }
    if (inked) *inked = either;
    return either ? double(both) / double(either) : 1.0;
}

std::optional<ReaderDrawings> drawnByReadersAt288Dpi(const std::filesystem::path& source,
                                                     const std::filesystem::path& exported,
                                                     const std::filesystem::path& dir, std::string* error) {
    const auto fail = [&](std::string why) -> std::optional<ReaderDrawings> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    const std::filesystem::path mupdf = dir / "mupdf.png", poppler = dir / "poppler", ours = dir / "ours";
    const RunResult drawn =
        runOnPath("mutool", {"draw", "-q", "-r", "288", "-o", mupdf.string(), source.string(), "1"});
    if (drawn.exitCode != 0) return fail("mutool draw: " + drawn.err);
    for (const auto& [from, to] : {std::pair{source, poppler}, std::pair{exported, ours}}) {
        const RunResult rendered =
            runOnPath("pdftoppm", {"-r", "288", "-png", "-singlefile", from.string(), to.string()});
        if (rendered.exitCode != 0) return fail("pdftoppm " + from.string() + ": " + rendered.err);
    }
    std::optional<RgbPicture> a = readPNGOverWhite(ours.string() + ".png"), m = readPNGOverWhite(mupdf),
                              p = readPNGOverWhite(poppler.string() + ".png");
    if (!a || !m || !p) return fail("a drawing could not be read back");
    return ReaderDrawings{std::move(*a), std::move(*m), std::move(*p)};
}

InkBesideReaders inkBesideReaders(const ReaderDrawings& drawings) {
    InkBesideReaders ink;
    ink.mupdf = inkIoUAt72Dpi(drawings.mupdf, drawings.poppler, 4, &ink.inked);
    ink.ours = inkIoUAt72Dpi(drawings.ours, drawings.poppler, 4);
    return ink;
}

std::optional<InkBesideReaders> inkOfOurExport(const std::filesystem::path& source,
                                               const std::filesystem::path& exported, const std::filesystem::path& dir,
                                               std::string* error) {
    const RunResult converted = run(toolPath("orv-convert"), {source.string(), exported.string()});
    if (converted.exitCode != 0) {
        if (error) *error = "orv-convert " + source.string() + ": " + converted.err;
        return std::nullopt;
    }
    const std::optional<ReaderDrawings> drawings = drawnByReadersAt288Dpi(source, exported, dir, error);
    if (!drawings) return std::nullopt;
    return inkBesideReaders(*drawings);
}

}  // namespace testsupport
