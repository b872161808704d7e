#pragma once
// Pictures a page's passes hand on as their pixels. In the private raw form
// (RgbaDataURL.h) a picture is its pixels in Base64 text, four bytes a pixel:
// a scanned page would be written out as text by the pass that decodes it,
// read back by every later pass that looks at it, and read once more by the
// last step, which stores it as a PNG. While a holder lives on a thread, the
// image objects made there carry a short text of the raw form's kind that
// names pixels kept by the holder instead. The page's last step stores each
// as the PNG of its pixels, so that none of these texts leaves the page.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/codecs/RgbaDataURL.h"

// A side of the box an image object is drawn in, in layout points: as long
// as the page draws it, down to a hairline, so that a rule painted as a
// picture a fraction of a point tall keeps its thickness; a side the page
// gives no length at all still gets a point, so that no box is empty.
inline double pdfImageBoxSide(double length) { return length > 0 ? std::max(length, 0.05) : 1.0; }

class PDFHeldPixels {
public:
    // Holds the pictures of the objects made on the calling thread until it
    // is let go; a holder made within another's life stands in for it until
    // then.
    PDFHeldPixels();
    ~PDFHeldPixels();
    PDFHeldPixels(const PDFHeldPixels&) = delete;
    PDFHeldPixels& operator=(const PDFHeldPixels&) = delete;

    // The "dataUrl" text of a picture: a text naming the pixels while a
    // holder lives on this thread, else (and for pixels that are not width ×
    // height × 4 bytes of sizes of at least 1, which the raw form's reader
    // refuses) the raw form's text as makeRgbaDataURL writes it.
    static std::string url(RgbaImageData image);
    // The pixels a text of url() names while its holder lives, on any
    // thread; nothing for any other text.
    static std::shared_ptr<const RgbaImageData> held(std::string_view url);
    // held(), else the pixels of the raw form or of a JPEG file
    // (decodeRawOrJPEGDataURL); nothing for any other text.
    static std::shared_ptr<const RgbaImageData> pixels(std::string_view url);

private:
    uint64_t id_;
    PDFHeldPixels* outer_;
    std::vector<std::shared_ptr<const RgbaImageData>> images_;
};
