// libFuzzer target for the image compressions: CCITT fax, JBIG2 and JPEG
// 2000. The first bytes choose the codec and its parameters (for JBIG2, how
// much of the data are its global segments); the rest is the compressed
// data. A picture beyond the pixel bound, or bits that do not match the
// picture's size, are findings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "VeziDova/import/pdf/PDFImageCodecs.h"

namespace {

constexpr uint64_t kMaxPixels = 4'000'000;

void checkBilevel(const std::optional<OrvPDFImageCodecs::Bilevel>& b) {
    if (!b) return;
    if (b->width < 1 || b->height < 1 || uint64_t(b->width) * uint64_t(b->height) > kMaxPixels) std::abort();
    if (b->bits.size() != size_t(b->rowBytes()) * size_t(b->height)) std::abort();
    const std::vector<uint8_t> fitted = OrvPDFImageCodecs::fitBilevel(*b, 37, 11);
    if (fitted.size() != 5u * 11u) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const std::span<const uint8_t> input(data + 4, size - 4);
    switch (data[0] % 3) {
        case 0: {
            OrvPDFImageCodecs::CCITTParams p;
            p.k = int64_t(data[1] % 5) - 2;
            p.encodedByteAlign = data[1] & 0x10;
            p.blackIs1 = data[1] & 0x20;
            p.endOfLine = data[1] & 0x40;
            p.columns = 1 + data[2] * 8;
            p.rows = data[3] % 2 ? 0 : data[3];
            checkBilevel(OrvPDFImageCodecs::decodeCCITTFax(input, p, 1 + data[3] * 4, kMaxPixels));
            break;
        }
        case 1: {
            const size_t split = std::min<size_t>(input.size(), size_t(data[1]) * 4);
            checkBilevel(OrvPDFImageCodecs::decodeJBIG2(input.subspan(split), input.first(split), kMaxPixels));
            break;
        }
        default: {
            const auto img = OrvPDFImageCodecs::decodeJPX(input, kMaxPixels, data[1] & 1);
            if (!img) break;
            const uint64_t n = uint64_t(img->width) * uint64_t(img->height);
            if (img->width < 1 || img->height < 1 || n > kMaxPixels) std::abort();
            if (img->samples.size() != n * uint64_t(img->components)) std::abort();
            if (!img->alpha.empty() && img->alpha.size() != n) std::abort();
            break;
        }
    }
    return 0;
}
