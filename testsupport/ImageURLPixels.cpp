/*
 * Tries the raw and JPEG decoder first and gives only what it declines to libpng's simplified
 * reader. Other formats and failed reads yield nullopt.
 */
#include "testsupport/ImageURLPixels.h"

#include <png.h>

#include "VeziDova/codecs/ImageDataUrlBytes.h"

namespace testsupport {

std::optional<RgbaImageData> pixelsOfDataURL(std::string_view url) {
    if (std::optional<RgbaImageData> image = decodeRawOrJPEGDataURL(url)) return image;
    const std::optional<ImageDataUrlBytes::Decoded> file = ImageDataUrlBytes::decode(url);
    if (!file || file->format != "png") return std::nullopt;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file->bytes.data(), file->bytes.size())) return std::nullopt;
    // Must be set before the buffer is sized, since PNG_IMAGE_SIZE depends on it: 2 × 3 pixels in
    // RGBA take 24 bytes.
    image.format = PNG_FORMAT_RGBA;
    RgbaImageData out{std::vector<uint8_t>(PNG_IMAGE_SIZE(image)), image.width, image.height};
    const bool ok = png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace testsupport
