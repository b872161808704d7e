#include "testsupport/PNGFile.h"

#include <png.h>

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

}  // namespace testsupport
