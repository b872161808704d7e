#pragma once
// Raster image decoding of the native layer: PNG, JPEG, GIF (first frame),
// BMP, TIFF (first page) and WebP (first frame) into RGBA pixels.
//
// Pixels come back RGBA, 4 bytes per pixel, not premultiplied, rows top to
// bottom without padding, allocated with the process's standard allocator:
// free them with qvFree. Resolutions are dots per inch, 96 when the file says
// nothing usable. Results are 1 on success and 0 on failure; on failure every
// output is left untouched.
//
// Every size and offset read from a file is checked before use; an image of
// more than QV_IMAGE_MAX_PIXELS pixels (width × height) is refused before
// anything is allocated for it. Decoding is safe from any thread.

#include <cstdint>

// The largest image decoded: 8000 × 8000 pixels.
inline constexpr int64_t QV_IMAGE_MAX_PIXELS = 64000000;

// Files larger than this are not read (an uncompressed 16-bit RGBA TIFF at the
// pixel limit is half of it).
inline constexpr int64_t QV_IMAGE_MAX_FILE_BYTES = int64_t{1} << 30;

extern "C" {

// The 32-bit ARGB bitmap of the 2-D canvas (QVCanvas.h).
typedef struct QVBitmap QVBitmap;

// Decodes the file at a NUL-terminated UTF-16 path. 0 for any null argument,
// a file that cannot be read, an unknown format or a failed decode.
int32_t qvImageLoadFile(const char16_t* path, uint8_t** pixels, int32_t* width, int32_t* height,
                        double* dpiX, double* dpiY) noexcept;

// Decodes an image held in memory (count bytes). 0 for null arguments, a count
// below 1, an unknown format or a failed decode.
int32_t qvImageLoadMemory(const uint8_t* bytes, int64_t count, uint8_t** pixels, int32_t* width,
                          int32_t* height, double* dpiX, double* dpiY) noexcept;

// The RGBA pixels and resolutions of a bitmap of the 2-D canvas.
int32_t qvImageDecode(const QVBitmap* image, uint8_t** pixels, int32_t* width, int32_t* height,
                      double* dpiX, double* dpiY) noexcept;

// The BMP decoder on its own (uncompressed and bit-field BMPs of 1, 4, 8, 16,
// 24 and 32 bits, bottom-up or top-down; run-length compressed files are
// refused). Same outputs and rules as qvImageLoadMemory.
int32_t qvBmpDecode(const uint8_t* bytes, int64_t count, uint8_t** pixels, int32_t* width,
                    int32_t* height, double* dpiX, double* dpiY) noexcept;

// Frees memory returned by this layer's image and canvas functions (null is fine).
void qvFree(void* memory) noexcept;

}  // extern "C"
