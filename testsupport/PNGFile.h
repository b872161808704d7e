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

}  // namespace testsupport
