#pragma once
// The pixels of any picture URL the program stores: the raw form, a PNG
// (through libpng, a reader of its own) or a JPEG (through the core's
// decoder, as the PDF import decodes it). For tests that look at the pixels
// an import or an edit kept, whatever form it kept them in.

#include <optional>
#include <string_view>

#include "VeziDova/codecs/RgbaDataURL.h"

namespace testsupport {

std::optional<RgbaImageData> pixelsOfDataURL(std::string_view url);

}  // namespace testsupport
