// libFuzzer target: the JPEG decoder and the header probe on arbitrary bytes.
// Whatever the decoder returns must have the shape it promises, and the check
// must answer as the decode does.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "VeziDova/codecs/JPEGDecoder.h"
#include "VeziDova/codecs/JPEGInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const auto image = JPEGDecoder::decode(bytes);
    if (image) {
        const bool shaped = image->width >= 1 && image->height >= 1 &&
                            (image->components == 1 || image->components == 3 || image->components == 4) &&
                            image->width * image->height <= JPEGDecoder::kMaxPixels &&
                            image->pixels.size() == static_cast<size_t>(image->width * image->height * image->components);
        if (!shaped) std::abort();
    }
    // The check without pixels passes exactly the files the decode reads, with their size and components: the
    // import keeps a file it only checked.
    const auto checked = JPEGDecoder::check(bytes);
    if (checked.has_value() != image.has_value()) std::abort();
    if (checked && (!checked->pixels.empty() || checked->width != image->width || checked->height != image->height ||
                    checked->components != image->components)) {
        std::abort();
    }
    if (const auto info = JPEGInfo::read(bytes)) {
        if (info->width < 1 || info->height < 1 || info->components < 1) std::abort();
        (void)info->isEmbeddable();
    }
    return 0;
}
