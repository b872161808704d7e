// Image data URLs come from workspace files and pasted objects: the raw
// pixel form and every encoded image behind a Base64 text, each decoded the
// way the layout draws it (mirrored, flattened onto white).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "OrvantaWinApp/import/ImageDataDecode.h"
#include "OrvantaWinApp/layoutwindow/ImagePixels.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view url(reinterpret_cast<const char*>(data) + 1, size - 1);
    auto image = decodeAnyImageDataURL(url);
    if (!image) return 0;
    auto pixels = flipRGBAImageWin(std::move(image->pixels), image->width, image->height, data[0] & 1, data[0] & 2);
    flattenRGBAOverWhiteWin(pixels, image->width, image->height);
    return 0;
}
