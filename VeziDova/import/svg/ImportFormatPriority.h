#pragma once
// Fixed orders of image formats that the shell works through: the raster file
// extensions it offers for import, and the clipboard image formats it tries
// on paste, first match wins.

#include <span>
#include <string_view>

namespace ImportFormatPriority {

// "png", "jpg", "jpeg", "gif", "bmp", "webp".
std::span<const std::string_view> rasterFileExtensions();

// "png", "tiff", "jpeg", "gif", "bmp".
std::span<const std::string_view> clipboardImageFormats();

}  // namespace ImportFormatPriority
