// Any bytes through the image decoders: every format is picked by its
// signature, so one target reaches PNG, JPEG, GIF, BMP, TIFF and WebP.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "native/QVImageDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    double dpiX = 0, dpiY = 0;
    if (qvImageLoadMemory(data, static_cast<int64_t>(size), &pixels, &width, &height, &dpiX, &dpiY) == 1) {
        if (width < 1 || height < 1 || int64_t{width} * height > QV_IMAGE_MAX_PIXELS) std::abort();
        // Touch the last pixel: the buffer must be as large as reported.
        volatile uint8_t last = pixels[static_cast<size_t>(width) * static_cast<size_t>(height) * 4 - 1];
        (void)last;
        qvFree(pixels);
    }
    return 0;
}
