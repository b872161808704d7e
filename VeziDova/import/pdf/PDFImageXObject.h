#pragma once
// Image XObjects decoded straight into straight-alpha RGBA: 1 to 8 bits per
// component, grey, RGB, CMYK, Indexed, ICC-based, Separation, DeviceN and Lab
// samples, stencil masks in the fill colour; JPEG, JPEG 2000, JBIG2 and CCITT
// fax data; then the image's SMask (or the opacity a JPEG 2000 stream
// carries) and Mask, the enclosing group's soft mask and the current clip.
// Anything that cannot be decoded gives no pixels, and the context is told
// why.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/import/pdf/PDFObj.h"
#include "VeziDova/import/pdf/PDFVecState.h"

class PDFDocument2;

inline constexpr int64_t kMaxPDFImagePixels = 64'000'000;

struct PDFImagePixels {
    std::vector<uint8_t> rgba;
    int64_t width = 0;
    int64_t height = 0;
};

// Why an image gave no pixels: the kind of loss and what it names (the
// compression or filter that failed).
struct PDFImageFailure {
    ImportOmissionKind kind = ImportOmissionKind::undecodedImage;
    std::string detail;
};

struct PDFImageContext {
    std::shared_ptr<const LumMask> groupSoftMask;
    VecState::Clip clip;
    std::optional<CGAffineTransform> matrix;
    std::optional<std::array<uint8_t, 3>> fill;
    PDFDict colorSpaceResources;
    // The page's pixel budget and caches, when there is a page.
    PDFContentBudget* budget = nullptr;
    PDFPageCache* caches = nullptr;
    // Told why, when the image gives no pixels.
    PDFImageFailure* failure = nullptr;
    // Told which rows are missing, when the image gives only the first of
    // its rows (its data breaks off or stops short).
    PDFImageFailure* rowsLost = nullptr;
    // Given the JPEG file when the pixels are its decoding and nothing else:
    // grey or RGB without subsampling, no Decode array, and every mask and
    // clip left them opaque.
    std::optional<PDFBytes>* ownJPEG = nullptr;
    // Set when the caller has no use for the pixels of a JPEG it is given as
    // ownJPEG: the image then comes back with its size and no pixels.
    bool ownJPEGWithoutPixels = false;
    PDFFunctionCache* functions() const { return caches ? &caches->functions : nullptr; }
    OrvPDFColorSpace::SpaceCache* colorSpaces() const { return caches ? &caches->colorSpaces : nullptr; }
};

std::optional<PDFImagePixels> decodePDFImageXObject(const PDFDocument2& doc, const PDFObj& stream,
                                                    const PDFDict& dict, const PDFImageContext& context);
void applyImageDecodeArray(const PDFDocument2& doc, const PDFDict& dict, std::vector<uint8_t>& rgba,
                           int64_t components, int64_t width, int64_t height);
void applyImageMasks(const PDFDocument2& doc, const PDFDict& dict, std::vector<uint8_t>& rgba, int64_t width,
                     int64_t height, const PDFImageContext& context);

// The pixels as they lie in the layout box of the image's unit square under
// the matrix, when that square is axis-aligned there (quarter turns and
// mirrors, page rotation included); nothing when they lie as stored or the
// square is turned by another angle.
// Whether orientImageToLayout turns or mirrors the pixels under the matrix.
bool imageTurnsInLayout(const VecState& state, const CGAffineTransform& matrix);
std::optional<PDFImagePixels> orientImageToLayout(const PDFImagePixels& image, const VecState& state,
                                                  const CGAffineTransform& matrix);
