#include "VeziDova/import/svg/ImportFormatPriority.h"

#include <array>

namespace ImportFormatPriority {
namespace {

// Constant data: nothing to initialise at run time, so any thread may read it.
constexpr std::array<std::string_view, 6> kRasterFileExtensions = {"png", "jpg", "jpeg", "gif", "bmp", "webp"};
constexpr std::array<std::string_view, 5> kClipboardImageFormats = {"png", "tiff", "jpeg", "gif", "bmp"};

}  // namespace

std::span<const std::string_view> rasterFileExtensions() { return kRasterFileExtensions; }

std::span<const std::string_view> clipboardImageFormats() { return kClipboardImageFormats; }

}  // namespace ImportFormatPriority
