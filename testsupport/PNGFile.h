#pragma once
// A PNG file read as three bytes a pixel over white, for tests that lay the
// program's rendering beside another reader's.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace testsupport {

struct RgbPicture {
    int64_t width = 0, height = 0;
    std::vector<uint8_t> rgb;  // three bytes a pixel, over white
};

// Nothing when the file is missing or not a PNG libpng reads.
std::optional<RgbPicture> readPNGOverWhite(const std::filesystem::path& path);

// The share of their ink two pictures drawn at `block` × 72 dpi have in
// common, from their top-left corners, judged at 72 dpi as the page sweep
// judges pages: blocks of `block` × `block` pixels whose mean grey is below
// 200. `inked` counts the blocks either picture inks.
double inkIoUAt72Dpi(const RgbPicture& a, const RgbPicture& b, int64_t block, size_t* inked = nullptr);

}  // namespace testsupport
