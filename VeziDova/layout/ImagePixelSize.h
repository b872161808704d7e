#pragma once
// Pixel sizes of images held in data URLs, read from their headers without
// decoding any pixels, and the native density of a lone selected image.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/PlotItem.h"

namespace ImagePixelSize {

struct Size {
    int64_t width = 0;   // at least 1 in every result
    int64_t height = 0;  // at least 1 in every result

    bool operator==(const Size&) const = default;
};

// The private raw form ("data:image/x-qv-rgba…" with a comma) by the w= and h=
// pieces of its header alone; any other data URL by decoding the text after
// its first comma, skipping characters outside the Base64 alphabet, and
// reading the image header. Nothing when the size cannot be told.
std::optional<Size> ofDataURL(std::optional<std::string_view> url);

// Width and height from a PNG IHDR chunk, a JPEG frame header or a GIF logical
// screen descriptor.
std::optional<Size> ofImageBytes(std::span<const uint8_t> bytes);

// Pixels per inch (against 96 design pixels per inch) at which the only
// selected object, an image, is shown, clamped to 96…4800. Nothing when plot
// items are selected, when anything but exactly one image is, or when its size
// cannot be told.
std::optional<double> ofSingleImageSelection(std::span<const PlotItem> selectedPlots,
                                             std::span<const Annotation> selectedAnnotations);

}  // namespace ImagePixelSize
