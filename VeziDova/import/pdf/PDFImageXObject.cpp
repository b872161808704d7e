#include "VeziDova/import/pdf/PDFImageXObject.h"

#include "VeziDova/import/pdf/PDFColorSpace.h"
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFImageCodecs.h"
#include "VeziDova/import/pdf/PDFPageContent.h"
#include "VeziDova/codecs/JPEGDecoder.h"
#include "VeziDova/codecs/JPEGInfo.h"
#include "base/Checked.h"
#include "base/Dispatch.h"
#include "base/PageBlock.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

using OrvPDFColorSpace::Resolved;

namespace {

uint8_t toByte(double v) {
    const double r = std::round(v);
    if (!(r > 0)) return 0;
    return r >= 255 ? 255 : uint8_t(r);
}

std::optional<int64_t> integerEntry(const PDFDocument2& doc, const PDFDict& d, std::string_view key) {
    const auto n = doc.resolve(d.get(key)).asNumber();
    return n ? base::checkedToInt64(*n) : std::nullopt;
}

std::vector<double> numbersOf(const PDFDocument2& doc, const PDFObj& value) {
    std::vector<double> out;
    if (const PDFArray* a = doc.resolve(value).asArray())
        for (const PDFObj& e : *a)
            if (const auto n = doc.resolve(e).asNumber()) out.push_back(*n);
    return out;
}

void cmykBytes(double c, double m, double y, double k, uint8_t* px) {
    px[0] = toByte(255 * (1 - c) * (1 - k));
    px[1] = toByte(255 * (1 - m) * (1 - k));
    px[2] = toByte(255 * (1 - y) * (1 - k));
}

bool convertInto(const PDFDocument2& doc, const std::optional<Resolved>& space, std::span<const double> comps,
                 uint8_t* px, PDFFunctionCache* functions) {
    if (!space) return false;
    const auto c = OrvPDFColorSpace::pdfColorToRGB(doc, *space, comps, functions);
    if (!c) return false;
    px[0] = toByte(255 * c->r);
    px[1] = toByte(255 * c->g);
    px[2] = toByte(255 * c->b);
    return true;
}

// The sample of bpc bits at column x of a packed row, most significant bit first.
unsigned sampleAt(const uint8_t* row, int64_t x, int bpc) {
    if (bpc == 8) return row[x];
    const uint64_t bit = uint64_t(x) * uint64_t(bpc);
    const unsigned byte = row[bit / 8];
    const unsigned shift = 8 - unsigned(bit % 8) - unsigned(bpc);
    return (byte >> shift) & ((1u << bpc) - 1);
}

int namedComponents(const std::string* name) {
    if (!name) return 3;
    if (*name == "DeviceGray" || *name == "CalGray" || *name == "G") return 1;
    if (*name == "DeviceCMYK" || *name == "CMYK") return 4;
    return 3;
}

// n bytes of `fill`, advised to huge pages before the first write: a large
// image otherwise spends more time in page faults than in decoding.
std::vector<uint8_t> pixelBuffer(size_t bytes, uint8_t fill) {
    std::vector<uint8_t> v;
    v.reserve(bytes);
    base::adviseHugePages(v.data(), bytes);
    v.resize(bytes, fill);
    return v;
}

// body(firstRow, endRow) over bands of rows that together cover the image, on
// the worker pool when the image is large enough to pay for it. The body must
// only write the pixels of its own rows.
template <typename Body>
void forRowBands(int64_t width, int64_t height, Body&& body) {
    constexpr int64_t kBandPixels = int64_t{1} << 18;
    const int64_t rows = std::max<int64_t>(1, kBandPixels / std::max<int64_t>(width, 1));
    const size_t bands = size_t((height + rows - 1) / rows);
    if (bands < 2) {
        body(int64_t{0}, height);
        return;
    }
    base::concurrentFor(bands, [&](size_t b) {
        const int64_t first = int64_t(b) * rows;
        body(first, std::min(height, first + rows));
    });
}

// The image's SMask when that stage applies: a stream with usable Width and
// Height (its data is checked once decoded).
struct SoftMaskSource {
    PDFObj stream;
    int64_t width = 0, height = 0;
};

std::optional<SoftMaskSource> softMaskSource(const PDFDocument2& doc, const PDFDict& dict) {
    PDFObj smask = doc.resolve(dict.get("SMask"));
    if (!smask.isStream()) return std::nullopt;
    const PDFDict& md = *smask.dictionary();
    const auto sw = integerEntry(doc, md, "Width"), sh = integerEntry(doc, md, "Height");
    if (!sw || !sh || *sw < 1 || *sh < 1 || *sw > kMaxPDFImagePixels || *sh > kMaxPDFImagePixels)
        return std::nullopt;
    return SoftMaskSource{std::move(smask), *sw, *sh};
}

// A space whose samples are read by its own component count and converted
// through it: Separation, DeviceN and Lab.
// The colours of a four-component profile sampled on a grid over 8-bit
// samples, for CMYK images large enough that converting each pixel through the
// profile would cost more than the grid: a pixel interpolates between the five
// grid colours of the simplex of its cell that holds it.
class CMYKGrid {
public:
    static constexpr int kNodes = 17;
    static constexpr size_t kNodeCount = size_t(kNodes) * kNodes * kNodes * kNodes;

    // Each node's colour from convert(components 0…1, px); false when a node
    // does not convert.
    template <typename Convert>
    bool build(Convert&& convert) {
        colours_.assign(kNodeCount * 3, 0);
        double c[4];
        for (size_t node = 0; node < kNodeCount; ++node) {
            for (size_t d = 0; d < 4; ++d) c[d] = double(node / kStride[d] % kNodes) / (kNodes - 1);
            if (!convert(std::span<const double>(c, 4), &colours_[node * 3])) return false;
        }
        return true;
    }

    void lookup(const uint8_t* sample, uint8_t* px) const {
        int frac[4], order[4] = {0, 1, 2, 3};
        size_t base = 0;
        for (size_t d = 0; d < 4; ++d) {
            const int position = int(sample[d]) * (kNodes - 1);
            int cell = position / 255;
            frac[d] = position % 255;
            if (cell == kNodes - 1) {
                --cell;
                frac[d] = 255;
            }
            base += size_t(cell) * kStride[d];
        }
        // Axes by falling fraction: the simplex walks them in that order.
        for (int i = 1; i < 4; ++i)
            for (int j = i; j > 0 && frac[order[j]] > frac[order[j - 1]]; --j) std::swap(order[j], order[j - 1]);
        const uint8_t* corner = &colours_[base * 3];
        int weight = 255 - frac[order[0]];
        int r = corner[0] * weight, g = corner[1] * weight, b = corner[2] * weight;
        size_t index = base;
        for (int k = 0; k < 4; ++k) {
            index += kStride[size_t(order[k])];
            weight = frac[order[k]] - (k < 3 ? frac[order[k + 1]] : 0);
            corner = &colours_[index * 3];
            r += corner[0] * weight;
            g += corner[1] * weight;
            b += corner[2] * weight;
        }
        px[0] = uint8_t((r + 127) / 255);
        px[1] = uint8_t((g + 127) / 255);
        px[2] = uint8_t((b + 127) / 255);
    }

private:
    static constexpr size_t kStride[4] = {size_t(kNodes) * kNodes * kNodes, size_t(kNodes) * kNodes, kNodes, 1};
    std::vector<uint8_t> colours_;
};

// rows × rowBytes as a size hint for decoding; 0 (no hint) when it does not
// fit.
bool hasDecodeArray(const PDFDocument2& doc, const PDFDict& dict) {
    const std::vector<double> decode = numbersOf(doc, dict.get("Decode"));
    for (size_t i = 0; i < decode.size(); ++i)
        if (decode[i] != double(i % 2)) return true;
    return false;
}

bool allOpaque(std::span<const uint8_t> rgba) {
    for (size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] != 255) return false;
    return true;
}

size_t expectedBytes(uint64_t rowBytes, uint64_t rows) {
    const unsigned __int128 bytes = (unsigned __int128)rowBytes * rows;
    return bytes > SIZE_MAX ? 0 : size_t(bytes);
}

// Images from this size on decode their soft mask's data beside their own.
constexpr size_t kConcurrentDecodePixels = size_t{1} << 20;

bool isConvertedSpace(const std::optional<Resolved>& s) {
    return s && (s->kind == Resolved::Kind::separation || s->kind == Resolved::Kind::lab);
}

// The image compression of a stream, the first of its filters that the
// stream decoding leaves for the image decoder, with its place in the list.
enum class Codec { none, jpeg, jpx, ccitt, jbig2 };

struct CodecFilter {
    Codec codec = Codec::none;
    size_t index = 0;
};

CodecFilter codecFilter(const std::vector<std::string>& filters) {
    for (size_t k = 0; k < filters.size(); ++k) {
        const std::string& f = filters[k];
        if (!PDFDocument2::isImageCompression(f)) continue;
        if (f == "DCTDecode" || f == "DCT") return {Codec::jpeg, k};
        if (f == "JPXDecode") return {Codec::jpx, k};
        if (f == "CCITTFaxDecode" || f == "CCF") return {Codec::ccitt, k};
        return {Codec::jbig2, k};
    }
    return {};
}

std::string_view codecName(Codec codec) {
    switch (codec) {
        case Codec::jpeg: return "DCTDecode";
        case Codec::jpx: return "JPXDecode";
        case Codec::ccitt: return "CCITTFaxDecode";
        case Codec::jbig2: return "JBIG2Decode";
        case Codec::none: break;
    }
    return "image data";
}

void tell(const PDFImageContext& ctx, ImportOmissionKind kind, std::string_view detail) {
    if (ctx.failure) *ctx.failure = PDFImageFailure{kind, std::string(detail)};
}

OrvPDFImageCodecs::CCITTParams ccittParams(const PDFDocument2& doc, const std::optional<PDFDict>& parms) {
    OrvPDFImageCodecs::CCITTParams p;
    if (!parms) return p;
    auto integer = [&](std::string_view key, int64_t fallback) {
        const auto v = doc.resolve(parms->get(key)).asNumber();
        return v ? base::checkedToInt64(*v).value_or(fallback) : fallback;
    };
    auto flag = [&](std::string_view key, bool fallback) {
        return doc.resolve(parms->get(key)).asBool().value_or(fallback);
    };
    p.k = integer("K", 0);
    p.endOfLine = flag("EndOfLine", false);
    p.encodedByteAlign = flag("EncodedByteAlign", false);
    p.columns = integer("Columns", 1728);
    p.rows = integer("Rows", 0);
    p.endOfBlock = flag("EndOfBlock", true);
    p.blackIs1 = flag("BlackIs1", false);
    return p;
}

// The image's one-bit samples from its CCITT fax or JBIG2 data, laid into
// width × height; nothing when the compressed data does not decode.
std::optional<PDFBytes> bilevelSamples(const PDFDocument2& doc, const PDFDict& dict,
                                       const CodecFilter& codec, const PDFBytes& compressed, int64_t W, int64_t H) {
    const PDFObj parmsValue =
        dict.contains("DecodeParms") ? doc.resolve(dict.get("DecodeParms")) : doc.resolve(dict.get("DP"));
    const std::optional<PDFDict> parms = doc.decodeParms(codec.index, parmsValue);
    std::optional<OrvPDFImageCodecs::Bilevel> image;
    if (codec.codec == Codec::ccitt) {
        image = OrvPDFImageCodecs::decodeCCITTFax(compressed.span(), ccittParams(doc, parms), H, kMaxPDFImagePixels);
    } else {
        std::optional<PDFBytes> globals;
        if (parms) {
            const PDFObj g = doc.resolve(parms->get("JBIG2Globals"));
            if (g.isStream()) globals = doc.decodeStreamData(g);
        }
        image = OrvPDFImageCodecs::decodeJBIG2(compressed.span(), globals ? globals->span() : std::span<const uint8_t>(),
                                               kMaxPDFImagePixels);
    }
    if (!image) return std::nullopt;
    return PDFBytes(OrvPDFImageCodecs::fitBilevel(*image, W, H));
}

bool isIndexedSpace(const PDFDocument2& doc, const PDFObj& cs) {
    const PDFArray* a = cs.asArray();
    return a && !a->empty() && doc.resolve((*a)[0]).isName("Indexed");
}

// The first `components` of each pixel's samples; nothing when the picture
// has fewer.
std::optional<PDFBytes> firstComponents(const OrvPDFImageCodecs::JPXImage& img, int64_t components) {
    if (components < 1 || components > img.components) return std::nullopt;
    if (components == img.components) return PDFBytes(img.samples);
    const size_t n = size_t(img.width) * size_t(img.height);
    std::vector<uint8_t> out(n * size_t(components));
    for (size_t p = 0; p < n; ++p)
        std::copy_n(&img.samples[p * size_t(img.components)], components, &out[p * size_t(components)]);
    return PDFBytes(std::move(out));
}

}  // namespace

void applyImageDecodeArray(const PDFDocument2& doc, const PDFDict& dict, std::vector<uint8_t>& rgba,
                           int64_t components, int64_t width, int64_t height) {
    const auto decode = numbersOf(doc, dict.get("Decode"));
    if (components < 1 || decode.size() < size_t(2 * components)) return;
    std::vector<bool> inverted(static_cast<size_t>(components));
    for (int64_t i = 0; i < components; ++i) inverted[size_t(i)] = decode[size_t(2 * i)] > decode[size_t(2 * i + 1)];
    const size_t n = size_t(width) * size_t(height);
    auto invert = [&](int channel) {
        for (size_t p = 0; p < n; ++p) rgba[p * 4 + size_t(channel)] = uint8_t(255 - rgba[p * 4 + size_t(channel)]);
    };
    if (components == 4) {
        if (std::all_of(inverted.begin(), inverted.end(), [](bool b) { return b; }))
            for (int c = 0; c < 3; ++c) invert(c);
    } else if (components == 3) {
        for (int c = 0; c < 3; ++c)
            if (inverted[size_t(c)]) invert(c);
    } else if (components == 1 && inverted[0]) {
        for (int c = 0; c < 3; ++c) invert(c);
    }
}

namespace {

// A soft mask whose decoded stream data are its opacities: 8-bit samples,
// no Decode array other than [0 1], no image compression.
bool isPlainSoftMask(const PDFDocument2& doc, const PDFObj& stream) {
    const PDFDict& md = *stream.dictionary();
    const PDFObj bpc = doc.resolve(md.get("BitsPerComponent"));
    if (bpc.isNumber() && *bpc.asNumber() != 8) return false;
    const std::vector<double> decode = numbersOf(doc, md.get("Decode"));
    if (!decode.empty() && (decode.size() != 2 || decode[0] != 0 || decode[1] != 1)) return false;
    return codecFilter(doc.streamFilters(stream)).codec == Codec::none;
}

// applyImageMasks, with the SMask's data already decoded when the caller
// passes it (softMask names the same stream as the dictionary's SMask).
// A colour key names ranges of the stored samples, one pair per component
// (an Indexed image's index, a grey image's level at its own depth). Gives,
// per pixel, 1 where every component lies in its range; none when the image
// has no such key.
std::optional<std::vector<uint8_t>> colourKeyedPixels(const PDFDocument2& doc, const PDFDict& dict,
                                                      const uint8_t* samples, uint64_t rowBytes, int64_t width,
                                                      int64_t height, int64_t components, int bits,
                                                      int keyShift) {
    const PDFObj mask = doc.resolve(dict.get("Mask"));
    if (!mask.isArray()) return std::nullopt;
    std::vector<int64_t> r;
    for (double v : numbersOf(doc, mask)) r.push_back(base::checkedToInt64(v).value_or(-1) >> keyShift);
    if (r.size() < size_t(2 * components)) return std::vector<uint8_t>{};
    std::vector<uint8_t> keyed(size_t(width) * size_t(height), 0);
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* row = samples + uint64_t(y) * rowBytes;
        for (int64_t x = 0; x < width; ++x) {
            bool inside = true;
            for (int64_t c = 0; c < components && inside; ++c) {
                const int64_t v = bits == 8 ? row[x * components + c] : sampleAt(row, x * components + c, bits);
                inside = v >= r[size_t(2 * c)] && v <= r[size_t(2 * c + 1)];
            }
            keyed[size_t(y * width + x)] = inside;
        }
    }
    return keyed;
}

void applyMasks(const PDFDocument2& doc, const PDFDict& dict, std::vector<uint8_t>& rgba, int64_t width,
                int64_t height, const PDFImageContext& ctx, const std::optional<SoftMaskSource>& softMask,
                std::optional<PDFBytes> softMaskData,
                const std::optional<std::vector<uint8_t>>& keyed = std::nullopt) {
    const size_t n = size_t(width) * size_t(height);
    // The image's own soft mask, resampled by nearest neighbour. Its samples
    // are the opacity as they stand when they are bytes with the plain
    // decoding; a mask of other depths, an inverted or compressed one is
    // decoded as the grey image it is.
    if (softMask) {
        int64_t sw = softMask->width, sh = softMask->height;
        std::optional<PDFImagePixels> decoded;
        if (!isPlainSoftMask(doc, softMask->stream)) {
            softMaskData.reset();
            const PDFDict& md = *softMask->stream.dictionary();
            if (!md.contains("SMask") && !md.contains("Mask")) {
                PDFImageContext maskContext;
                maskContext.budget = ctx.budget;
                maskContext.caches = ctx.caches;
                PDFImageFailure rowsLost;
                maskContext.rowsLost = &rowsLost;
                decoded = decodePDFImageXObject(doc, softMask->stream, md, maskContext);
                if (decoded && !rowsLost.detail.empty() && ctx.budget)
                    ctx.budget->leftOut.add(rowsLost.kind, "soft mask: " + rowsLost.detail);
            }
            if (decoded) {
                sw = decoded->width;
                sh = decoded->height;
                std::vector<uint8_t> alpha(size_t(sw) * size_t(sh));
                for (size_t p = 0; p < alpha.size(); ++p) alpha[p] = decoded->rgba[p * 4];
                softMaskData = PDFBytes(std::move(alpha));
            }
        } else {
            // The filter whose data broke off, when the samples are the part
            // of them that came out.
            std::string cutBy;
            if (!softMaskData) {
                std::string failed;
                bool cut = false;
                softMaskData = doc.decodeStreamData(softMask->stream, expectedBytes(sw, sh), &failed, &cut);
                if (cut) cutBy = failed;
            }
            // Samples that stop short: the rows that came out are the mask
            // and the rest leave the image as it is, as poppler reads the
            // missing samples (opaque); the page names the row where they
            // end. A mask not one row of which came out is skipped as before;
            // one is filled in up to the image's own size (or 16 M samples).
            const uint64_t whole = uint64_t(sw) * uint64_t(sh);
            if (softMaskData && softMaskData->size() >= uint64_t(sw) && whole > softMaskData->size() &&
                whole <= std::max<uint64_t>(n, uint64_t{1} << 24)) {
                if (ctx.budget)
                    ctx.budget->leftOut.add(
                        cutBy.empty() ? ImportOmissionKind::undecodedImage : ImportOmissionKind::failedFilter,
                        "soft mask: " + (cutBy.empty() ? std::string("short image data") : cutBy) + " (ends in row " +
                            std::to_string(softMaskData->size() / uint64_t(sw) + 1) + " of " + std::to_string(sh) +
                            ")");
                std::vector<uint8_t> padded(size_t(whole), 255);
                std::copy_n(softMaskData->data(), softMaskData->size(), padded.begin());
                softMaskData = PDFBytes(std::move(padded));
            }
        }
        const auto& data = softMaskData;
        const unsigned __int128 need = (unsigned __int128)(sw) * uint64_t(sh);
        if (data && !data->empty() && need <= data->size()) {
            const uint8_t* m = data->data();
            const size_t last = data->size() - 1;
            forRowBands(width, height, [&](int64_t firstRow, int64_t endRow) {
                for (int64_t y = firstRow; y < endRow; ++y) {
                    uint8_t* px = &rgba[size_t(y * width) * 4 + 3];
                    if (sw == width && sh == height) {
                        // The usual case: the mask has the image's own size.
                        const uint8_t* row = m + size_t(y * width);
                        for (int64_t x = 0; x < width; ++x) px[x * 4] = row[x];
                        continue;
                    }
                    const int64_t my = y * sh / height;
                    for (int64_t x = 0; x < width; ++x) {
                        const int64_t mx = x * sw / width;
                        px[x * 4] = m[std::min(size_t(my * sw + mx), last)];
                    }
                }
            });
        }
    }
    const PDFObj mask = doc.resolve(dict.get("Mask"));
    if (mask.isArray() && keyed) {
        if (keyed->size() == n)
            for (size_t p = 0; p < n; ++p)
                if ((*keyed)[p]) rgba[p * 4 + 3] = 0;
    } else if (mask.isArray()) {
        std::vector<int64_t> r;
        for (double v : numbersOf(doc, mask)) r.push_back(base::checkedToInt64(v).value_or(-1));
        if (r.size() >= 6) {
            for (size_t p = 0; p < n; ++p) {
                const uint8_t* px = &rgba[p * 4];
                if (px[0] >= r[0] && px[0] <= r[1] && px[1] >= r[2] && px[1] <= r[3] && px[2] >= r[4] && px[2] <= r[5])
                    rgba[p * 4 + 3] = 0;
            }
        }
    } else if (mask.isStream() && doc.resolve(mask.dictionary()->get("ImageMask")).asBool().value_or(false)) {
        const PDFDict& md = *mask.dictionary();
        const auto mw = integerEntry(doc, md, "Width"), mh = integerEntry(doc, md, "Height");
        if (mw && mh && *mw >= 1 && *mh >= 1 && *mw <= kMaxPDFImagePixels && *mh <= kMaxPDFImagePixels) {
            std::string failed;
            bool cut = false;
            auto data = doc.decodeStreamData(mask, 0, &failed, &cut);
            const int64_t rowBytes = (*mw + 7) / 8;
            // Rows a mask's data leaves out are samples of ones, as poppler
            // reads them (masked out, unless the Decode turns them round);
            // the page names the row where the data ends. A mask not one row
            // of which came out is skipped.
            const uint64_t whole = uint64_t(rowBytes) * uint64_t(*mh);
            if (data && data->size() >= uint64_t(rowBytes) && whole > data->size() &&
                whole <= std::max<uint64_t>(n, uint64_t{1} << 24)) {
                if (ctx.budget)
                    ctx.budget->leftOut.add(
                        cut ? ImportOmissionKind::failedFilter : ImportOmissionKind::undecodedImage,
                        "mask: " + (cut ? failed : std::string("short image data")) + " (ends in row " +
                            std::to_string(data->size() / uint64_t(rowBytes) + 1) + " of " + std::to_string(*mh) + ")");
                std::vector<uint8_t> padded(size_t(whole), 0xFF);
                std::copy_n(data->data(), data->size(), padded.begin());
                data = PDFBytes(std::move(padded));
            }
            if (data && (unsigned __int128)rowBytes * uint64_t(*mh) <= data->size()) {
                const auto dec = numbersOf(doc, md.get("Decode"));
                const bool inverted = !dec.empty() && dec[0] >= 0.5;
                for (int64_t y = 0; y < height; ++y) {
                    const int64_t my = y * *mh / height;
                    for (int64_t x = 0; x < width; ++x) {
                        const int64_t mx = x * *mw / width;
                        const bool bit = (data->data()[my * rowBytes + mx / 8] >> (7 - mx % 8)) & 1;
                        if (bit != inverted) rgba[size_t(y * width + x) * 4 + 3] = 0;
                    }
                }
            }
        }
    }
    if (const auto& gm = ctx.groupSoftMask; gm && gm->w > 0 && gm->h > 0 && !gm->samples.empty()) {
        for (int64_t y = 0; y < height; ++y) {
            const int64_t my = std::max<int64_t>(gm->h != height ? y * gm->h / height : y, 0);
            for (int64_t x = 0; x < width; ++x) {
                const int64_t mx = std::clamp<int64_t>(gm->w != width ? x * gm->w / width : x, 0, gm->w - 1);
                const size_t idx = std::min(size_t(gm->w * my + mx), gm->samples.size() - 1);
                uint8_t& a = rgba[size_t(y * width + x) * 4 + 3];
                a = uint8_t(unsigned(a) * gm->samples[idx] / 255);
            }
        }
    }
    if (ctx.clip && !ctx.clip->empty() && ctx.matrix) {
        if (const auto cover = rasterizeClipMask(*ctx.clip, *ctx.matrix, width, height)) {
            for (size_t p = 0; p < n; ++p) rgba[p * 4 + 3] = uint8_t(unsigned(rgba[p * 4 + 3]) * (*cover)[p] / 255);
        }
    }
}

// Whether applyMasks leaves every pixel of an opaque image opaque, told
// without the pixels: no soft mask or colour key of its own, a group mask
// that is opaque throughout, and a clip that covers the whole image.
bool masksLeaveOpaque(const PDFDocument2& doc, const PDFDict& dict, const PDFImageContext& ctx, int64_t width,
                      int64_t height) {
    if (softMaskSource(doc, dict)) return false;
    if (!doc.resolve(dict.get("Mask")).isNull()) return false;
    if (const auto& gm = ctx.groupSoftMask; gm && gm->w > 0 && gm->h > 0 && !gm->samples.empty() &&
        !std::all_of(gm->samples.begin(), gm->samples.end(), [](uint8_t v) { return v == 255; }))
        return false;
    if (ctx.clip && !ctx.clip->empty() && ctx.matrix) {
        const auto cover = rasterizeClipMask(*ctx.clip, *ctx.matrix, width, height);
        if (cover && !std::all_of(cover->begin(), cover->end(), [](uint8_t v) { return v == 255; })) return false;
    }
    return true;
}

}  // namespace

void applyImageMasks(const PDFDocument2& doc, const PDFDict& dict, std::vector<uint8_t>& rgba, int64_t width,
                     int64_t height, const PDFImageContext& ctx) {
    applyMasks(doc, dict, rgba, width, height, ctx, softMaskSource(doc, dict), std::nullopt);
}

std::optional<PDFImagePixels> decodePDFImageXObject(const PDFDocument2& doc, const PDFObj& stream,
                                                    const PDFDict& dict, const PDFImageContext& ctx) {
    if (dict.empty()) return std::nullopt;
    const auto width = integerEntry(doc, dict, "Width"), height = integerEntry(doc, dict, "Height");
    if (!width || !height || *width < 1 || *height < 1 || *width > kMaxPDFImagePixels || *height > kMaxPDFImagePixels ||
        *width * *height > kMaxPDFImagePixels) {
        tell(ctx, ImportOmissionKind::undecodedImage, "image size");
        return std::nullopt;
    }
    int64_t W = *width, H = *height;
    const PDFObj bpcValue = doc.resolve(dict.get("BitsPerComponent"));
    int64_t bpc = bpcValue.isNumber() ? base::checkedToInt64(*bpcValue.asNumber()).value_or(0) : 8;
    const CodecFilter codec = codecFilter(doc.streamFilters(stream));
    // CCITT fax and JBIG2 data are one bit per pixel whatever the dictionary says.
    if (codec.codec == Codec::ccitt || codec.codec == Codec::jbig2) bpc = 1;
    // A space named among the resources (as inline images name theirs) is
    // read as the resource it names.
    PDFObj csObject = doc.resolve(dict.get("ColorSpace"));
    if (const std::string* name = csObject.asName())
        if (const PDFObj* named = ctx.colorSpaceResources.find(*name)) csObject = doc.resolve(*named);
    std::optional<Resolved> space;
    if (dict.contains("ColorSpace"))
        space = OrvPDFColorSpace::resolvePDFColorSpace(doc, dict.get("ColorSpace"), ctx.colorSpaceResources, 0,
                                                      ctx.colorSpaces());
    std::optional<Resolved> icc;
    if (space && OrvPDFColorSpace::usesICCProfile(*space)) icc = space;

    // The filter whose data broke off, when the samples are the part of
    // them that came out.
    std::string cutBy;
    // The stream's data with its general filters undone, or why not; with
    // `part`, what data that breaks off gives before the damage.
    auto streamData = [&](size_t expected, bool part = false) -> std::optional<PDFBytes> {
        std::string failed;
        bool cut = false;
        std::optional<PDFBytes> data = part ? doc.decodeStreamData(stream, expected, &failed, &cut)
                                            : doc.decodeStreamData(stream, expected, &failed);
        if (!data) tell(ctx, ImportOmissionKind::undecodedImage, failed);
        if (cut) cutBy = failed;
        return data;
    };
    // Samples that stop short of the last row (their data broke off, or the
    // stream holds fewer): the pixels that came out are drawn, and the row
    // where the data ends is named. Nothing when not one pixel came out.
    // The samples left out are ones, as poppler reads them, and are painted
    // as such: white in grey and RGB, black in CMYK; a stencil leaves them
    // unpainted (or paints them, under an inverting Decode), a soft mask
    // opaque.
    auto pixelsThatCameOut = [&](std::optional<PDFBytes>& data, uint64_t rowBytes, uint64_t bitsPerPixel) {
        const uint64_t whole = rowBytes * uint64_t(H);
        if (whole <= data->size()) return true;
        const uint64_t rows = data->size() / rowBytes;
        const size_t keptPixels = size_t(rows * uint64_t(W) + (data->size() % rowBytes) * 8 / bitsPerPixel);
        const std::string why = cutBy.empty() ? std::string("short image data") : cutBy;
        if (keptPixels == 0) {
            tell(ctx, ImportOmissionKind::undecodedImage, why);
            return false;
        }
        if (ctx.rowsLost)
            *ctx.rowsLost =
                PDFImageFailure{cutBy.empty() ? ImportOmissionKind::undecodedImage : ImportOmissionKind::failedFilter,
                                why + " (ends in row " + std::to_string(rows + 1) + " of " + std::to_string(H) + ")"};
        std::vector<uint8_t> padded(size_t(whole), 0xFF);
        std::copy_n(data->data(), data->size(), padded.begin());
        data = PDFBytes(std::move(padded));
        return true;
    };
    auto takePixels = [&](uint64_t count) {
        if (!ctx.budget || ctx.budget->takePixels(count)) return true;
        tell(ctx, ImportOmissionKind::pixelBudget, codecName(codec.codec));
        return false;
    };

    if (codec.codec == Codec::jpeg) {
        const auto data = streamData(0);
        if (!data) return std::nullopt;
        // A file that will be kept as it is needs no pixels here: it is read
        // through to its end, so a broken one is still told, and decoded
        // only when a later pass asks for its pixels.
        if (ctx.ownJPEG && ctx.ownJPEGWithoutPixels && !hasDecodeArray(doc, dict)) {
            const std::optional<JPEGInfo::Info> frame = JPEGInfo::read(data->span());
            if (frame && !frame->fractionalSampling) {
                const auto checked = JPEGDecoder::check(data->span());
                if (!checked || checked->width < 1 || checked->height < 1) {
                    tell(ctx, ImportOmissionKind::undecodedImage, "DCTDecode");
                    return std::nullopt;
                }
                if ((checked->components == 1 || checked->components == 3) &&
                    masksLeaveOpaque(doc, dict, ctx, checked->width, checked->height)) {
                    if (!takePixels(uint64_t(checked->width) * uint64_t(checked->height))) return std::nullopt;
                    *ctx.ownJPEG = *data;
                    return PDFImagePixels{{}, checked->width, checked->height};
                }
            }
        }
        auto img = JPEGDecoder::decode(data->span());
        if (!img || img->width < 1 || img->height < 1) {
            tell(ctx, ImportOmissionKind::undecodedImage, "DCTDecode");
            return std::nullopt;
        }
        if (!takePixels(uint64_t(img->width) * uint64_t(img->height))) return std::nullopt;
        const size_t n = size_t(img->width) * size_t(img->height);
        if (img->pixels.size() < n * size_t(std::max<int64_t>(img->components, 1))) {
            tell(ctx, ImportOmissionKind::undecodedImage, "DCTDecode");
            return std::nullopt;
        }
        PDFImagePixels out{pixelBuffer(n * 4, 255), img->width, img->height};
        const uint8_t* s = img->pixels.data();
        for (size_t p = 0; p < n; ++p) {
            uint8_t* px = &out.rgba[p * 4];
            if (img->components == 1) {
                px[0] = px[1] = px[2] = s[p];
            } else if (img->components == 4) {
                const double c[4] = {s[p * 4] / 255.0, s[p * 4 + 1] / 255.0, s[p * 4 + 2] / 255.0, s[p * 4 + 3] / 255.0};
                if (!convertInto(doc, icc, c, px, ctx.functions())) cmykBytes(c[0], c[1], c[2], c[3], px);
            } else {
                px[0] = s[p * 3];
                px[1] = s[p * 3 + 1];
                px[2] = s[p * 3 + 2];
            }
        }
        applyImageMasks(doc, dict, out.rgba, out.width, out.height, ctx);
        // Colour sampled at a fraction of the picture's resolution that does
        // not divide it is filled in by each decoder its own way: the
        // program's other decoder would show such a file differently, so
        // only files every decoder reads alike are kept.
        const std::optional<JPEGInfo::Info> frame = ctx.ownJPEG ? JPEGInfo::read(data->span()) : std::nullopt;
        if (frame && !frame->fractionalSampling && (img->components == 1 || img->components == 3) &&
            !hasDecodeArray(doc, dict) && allOpaque(out.rgba))
            *ctx.ownJPEG = *data;
        return out;
    }

    // A JPEG 2000 picture has its own size and components; it names its own
    // colour space when the dictionary names none, and may carry its opacity.
    std::optional<OrvPDFImageCodecs::JPXImage> jpx;
    std::vector<uint8_t> jpxAlpha;
    if (codec.codec == Codec::jpx) {
        const auto data = streamData(0);
        if (!data) return std::nullopt;
        jpx = OrvPDFImageCodecs::decodeJPX(data->span(), uint64_t(kMaxPDFImagePixels), isIndexedSpace(doc, csObject));
        if (!jpx) {
            tell(ctx, ImportOmissionKind::undecodedImage, "JPXDecode");
            return std::nullopt;
        }
        W = jpx->width;
        H = jpx->height;
        bpc = 8;
        const auto smaskInData = integerEntry(doc, dict, "SMaskInData");
        if (smaskInData && *smaskInData > 0 && !dict.contains("SMask")) jpxAlpha = std::move(jpx->alpha);
        if (!dict.contains("ColorSpace")) {
            if (!takePixels(uint64_t(W) * uint64_t(H))) return std::nullopt;
            const size_t n = size_t(W) * size_t(H);
            const int comps = jpx->components;
            using Space = OrvPDFImageCodecs::JPXImage::Space;
            Space own = jpx->space;
            if (own == Space::unspecified) own = comps >= 4 ? Space::cmyk : comps >= 3 ? Space::rgb : Space::gray;
            if ((own == Space::cmyk && comps < 4) || (own == Space::rgb && comps < 3)) own = Space::gray;
            PDFImagePixels out{pixelBuffer(n * 4, 255), W, H};
            for (size_t p = 0; p < n; ++p) {
                const uint8_t* sm = &jpx->samples[p * size_t(comps)];
                uint8_t* px = &out.rgba[p * 4];
                if (own == Space::cmyk) {
                    cmykBytes(sm[0] / 255.0, sm[1] / 255.0, sm[2] / 255.0, sm[3] / 255.0, px);
                } else if (own == Space::rgb) {
                    std::copy_n(sm, 3, px);
                } else {
                    px[0] = px[1] = px[2] = sm[0];
                }
                if (!jpxAlpha.empty()) px[3] = jpxAlpha[p];
            }
            applyImageMasks(doc, dict, out.rgba, W, H, ctx);
            return out;
        }
    }

    // The samples as uncompressed data: the stream's own, or what its CCITT
    // fax, JBIG2 or JPEG 2000 data gives.
    auto sampleData = [&](size_t expected, int64_t components) -> std::optional<PDFBytes> {
        if (jpx) {
            std::optional<PDFBytes> samples = firstComponents(*jpx, components);
            if (!samples) tell(ctx, ImportOmissionKind::undecodedImage, "JPXDecode");
            return samples;
        }
        std::optional<PDFBytes> data =
            streamData(codec.codec == Codec::none ? expected : 0, codec.codec == Codec::none);
        if (!data || codec.codec == Codec::none) return data;
        std::optional<PDFBytes> bits = bilevelSamples(doc, dict, codec, *data, W, H);
        if (!bits) tell(ctx, ImportOmissionKind::undecodedImage, codecName(codec.codec));
        return bits;
    };

    const size_t n = size_t(W) * size_t(H);
    if (doc.resolve(dict.get("ImageMask")).asBool().value_or(false)) {
        const int64_t rowBytes = (W + 7) / 8;
        auto data = sampleData(expectedBytes(uint64_t(rowBytes), uint64_t(H)), 1);
        if (!data) return std::nullopt;
        if (!pixelsThatCameOut(data, uint64_t(rowBytes), 1)) return std::nullopt;
        if (!takePixels(n)) return std::nullopt;
        const auto dec = numbersOf(doc, dict.get("Decode"));
        const bool inverted = !dec.empty() && dec[0] >= 0.5;
        const std::array<uint8_t, 3> fill = ctx.fill.value_or(std::array<uint8_t, 3>{0, 0, 0});
        PDFImagePixels out{pixelBuffer(n * 4, 0), W, H};
        for (int64_t y = 0; y < H; ++y) {
            for (int64_t x = 0; x < W; ++x) {
                const bool bit = (data->data()[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
                uint8_t* px = &out.rgba[size_t(y * W + x) * 4];
                px[0] = fill[0];
                px[1] = fill[1];
                px[2] = fill[2];
                px[3] = (!bit) != inverted ? 255 : 0;
            }
        }
        applyImageMasks(doc, dict, out.rgba, W, H, ctx);
        return out;
    }
    // Samples of 16 bits are read by their high bytes: the layout's pixels
    // hold 8 bits.
    const bool wide = bpc == 16 && codec.codec == Codec::none;
    if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && !wide) {
        tell(ctx, ImportOmissionKind::undecodedImage, std::to_string(bpc) + " bits per component");
        return std::nullopt;
    }
    const int bits = wide ? 8 : int(bpc);

    // Component count and the indexed table.
    int64_t components = 3;
    bool indexed = false;
    int64_t baseComponents = 3, hival = 0;
    PDFBytes table;
    const PDFArray* csArray = csObject.asArray();
    const std::string* head = csArray && !csArray->empty() ? doc.resolve((*csArray)[0]).asName() : nullptr;
    if (head && *head == "ICCBased" && csArray->size() >= 2 && doc.resolve((*csArray)[1]).dictionary()) {
        const PDFObj nValue = doc.resolve(doc.resolve((*csArray)[1]).dictionary()->get("N"));
        components = nValue.isNumber() ? base::checkedToInt64(*nValue.asNumber()).value_or(0) : 3;
        if (components < 1) components = 3;
        if (components == 2 || components > 4) return std::nullopt;
    } else if (head && *head == "Indexed" && csArray->size() >= 4) {
        indexed = true;
        components = 1;
        const PDFObj base = doc.resolve((*csArray)[1]);
        const std::string* baseName = base.isArray() && !base.asArray()->empty()
                                          ? doc.resolve((*base.asArray())[0]).asName()
                                          : base.asName();
        baseComponents = namedComponents(baseName);
        const PDFObj hv = doc.resolve((*csArray)[2]);
        const auto h = hv.isNumber() ? base::checkedToInt64(*hv.asNumber()) : std::nullopt;
        if (!h || *h < 0 || *h > 65535) return std::nullopt;
        hival = *h;
        const PDFObj lookup = doc.resolve((*csArray)[3]);
        if (lookup.isStream()) {
            const auto t = doc.decodeStreamData(lookup);
            if (!t) return std::nullopt;
            table = *t;
        } else if (const std::string* str = lookup.asString()) {
            table = PDFBytes::copyOf(*str);
        } else {
            return std::nullopt;
        }
        if (uint64_t(hival + 1) * uint64_t(baseComponents) > table.size()) return std::nullopt;
    } else if (isConvertedSpace(space)) {
        components = space->componentCount();
    } else {
        components = namedComponents(head ? head : csObject.asName());
    }
    if (components < 1 || components > 32) return std::nullopt;

    // A large image's soft mask is decoded beside its samples: the two
    // inflates are the longest steps of the whole decoding and independent.
    const uint64_t rowBytes = bits == 8 ? uint64_t(W) * uint64_t(components)
                                        : (uint64_t(W) * uint64_t(components) * uint64_t(bits) + 7) / 8;
    const uint64_t storedRowBytes = wide ? 2 * rowBytes : rowBytes;
    const std::optional<SoftMaskSource> softMask = softMaskSource(doc, dict);
    std::optional<PDFBytes> data, softMaskData;
    if (softMask && n >= kConcurrentDecodePixels) {
        base::concurrentFor(2, [&](size_t k) {
            if (k == 0) data = sampleData(expectedBytes(storedRowBytes, uint64_t(H)), components);
            else softMaskData = doc.decodeStreamData(softMask->stream, expectedBytes(softMask->width, softMask->height));
        });
    } else {
        data = sampleData(expectedBytes(storedRowBytes, uint64_t(H)), components);
    }
    if (!data) return std::nullopt;
    if (!pixelsThatCameOut(data, storedRowBytes, uint64_t(wide ? 16 : bits) * uint64_t(components)))
        return std::nullopt;
    if (wide) {
        std::vector<uint8_t> high(size_t(rowBytes) * size_t(H));
        for (size_t k = 0; k < high.size(); ++k) high[k] = data->data()[2 * k];
        data = PDFBytes(std::move(high));
    }
    if (!takePixels(n)) return std::nullopt;
    // Samples of several components packed below a byte each are widened to
    // a byte each, scaled as their levels span 0...255 (exact for 1, 2 and 4
    // bits); a colour key still compares the stored samples.
    std::optional<PDFBytes> packed;
    int sampleBits = bits;
    uint64_t sampleRowBytes = rowBytes;
    if (bits < 8 && components > 1) {
        const unsigned top = (1u << bits) - 1;
        const uint64_t perRow = uint64_t(W) * uint64_t(components);
        std::vector<uint8_t> widened(size_t(perRow) * size_t(H));
        for (int64_t y = 0; y < H; ++y) {
            const uint8_t* row = data->data() + uint64_t(y) * rowBytes;
            uint8_t* to = widened.data() + uint64_t(y) * perRow;
            for (uint64_t k = 0; k < perRow; ++k) to[k] = uint8_t(sampleAt(row, int64_t(k), bits) * 255 / top);
        }
        packed = std::move(data);
        data = PDFBytes(std::move(widened));
        sampleBits = 8;
        sampleRowBytes = perRow;
    }
    PDFImagePixels out{pixelBuffer(n * 4, 255), W, H};
    const unsigned maxSample = (1u << bits) - 1;

    // One-component spaces convert each possible sample once; the pixels
    // then only look their colour up.
    std::vector<std::array<uint8_t, 3>> lut;
    auto buildLut = [&](auto colourOf) {
        lut.resize(size_t(maxSample) + 1);
        for (unsigned v = 0; v <= maxSample; ++v) colourOf(v, lut[v].data());
    };
    const bool converted = isConvertedSpace(space) && !indexed;
    if (indexed) {
        buildLut([&](unsigned v, uint8_t* px) {
            const int64_t index = std::min<int64_t>(v, hival);
            const double comp[1] = {double(index)};
            if (convertInto(doc, icc, comp, px, ctx.functions())) return;
            const uint8_t* e = table.data() + index * baseComponents;
            if (baseComponents == 4) {
                cmykBytes(e[0] / 255.0, e[1] / 255.0, e[2] / 255.0, e[3] / 255.0, px);
            } else if (baseComponents == 1) {
                px[0] = px[1] = px[2] = e[0];
            } else {
                px[0] = e[0];
                px[1] = e[1];
                px[2] = e[2];
            }
        });
    } else if (components == 1) {
        buildLut([&](unsigned v, uint8_t* px) {
            const unsigned scaled = v * 255 / maxSample;
            if (converted) {
                const double comp[1] = {double(v) / maxSample};
                if (convertInto(doc, space, comp, px, ctx.functions())) return;
            }
            const double comp[1] = {scaled / 255.0};
            if (!convertInto(doc, icc, comp, px, ctx.functions())) px[0] = px[1] = px[2] = uint8_t(scaled);
        });
    }
    // Large ICC-based CMYK images take their colours from a grid of the
    // profile; small ones convert each pixel exactly. (Matrix-and-curve RGB
    // profiles bend too sharply near black for a grid this coarse.)
    std::optional<CMYKGrid> grid;
    if (lut.empty() && !converted && icc && sampleBits == 8 && components == 4 && n >= 4 * CMYKGrid::kNodeCount) {
        grid.emplace();
        const bool ok = grid->build(
            [&](std::span<const double> c, uint8_t* px) { return convertInto(doc, icc, c, px, ctx.functions()); });
        if (!ok) grid.reset();
    }
    // Device RGB samples are the pixels' own bytes.
    const bool plainRGB = lut.empty() && !grid && !converted && !icc && sampleBits == 8 && components == 3;
    auto convertRows = [&](int64_t firstRow, int64_t endRow) {
        std::vector<double> comps(static_cast<size_t>(components));
        for (int64_t y = firstRow; y < endRow; ++y) {
            if (plainRGB) {
                const uint8_t* row = data->data() + uint64_t(y) * sampleRowBytes;
                uint8_t* px = &out.rgba[size_t(y * W) * 4];
                for (int64_t x = 0; x < W; ++x, row += 3, px += 4) {
                    px[0] = row[0];
                    px[1] = row[1];
                    px[2] = row[2];
                }
                continue;
            }
            const uint8_t* row = data->data() + uint64_t(y) * sampleRowBytes;
            if (!lut.empty()) {
                uint8_t* px = &out.rgba[size_t(y * W) * 4];
                auto put = [&](unsigned sample) {
                    const auto& c = lut[sample];
                    px[0] = c[0];
                    px[1] = c[1];
                    px[2] = c[2];
                    px += 4;
                };
                if (sampleBits == 1) {
                    // A scan's bits, a byte of eight pixels at a time.
                    for (int64_t x = 0; x < W; x += 8) {
                        const unsigned byte = row[x / 8];
                        const int64_t n = std::min<int64_t>(8, W - x);
                        for (int64_t k = 0; k < n; ++k) put((byte >> (7 - k)) & 1);
                    }
                } else {
                    for (int64_t x = 0; x < W; ++x) put(sampleAt(row, x, sampleBits));
                }
                continue;
            }
            for (int64_t x = 0; x < W; ++x) {
                uint8_t* px = &out.rgba[size_t(y * W + x) * 4];
                const uint8_t* s = row + x * components;
                if (grid) {
                    grid->lookup(s, px);
                    continue;
                }
                if (converted) {
                    const bool lab = space->kind == Resolved::Kind::lab;
                    for (int64_t c = 0; c < components; ++c) comps[size_t(c)] = s[c] / 255.0;
                    if (lab && components == 3) {
                        // Lab samples span L 0..100 and the a, b ranges of the space.
                        const auto& r = space->range;
                        auto at = [&](size_t k, double d) { return k < r.size() ? r[k] : d; };
                        comps[0] *= 100;
                        comps[1] = at(0, -100) + comps[1] * (at(1, 100) - at(0, -100));
                        comps[2] = at(2, -100) + comps[2] * (at(3, 100) - at(2, -100));
                    }
                    if (!convertInto(doc, space, comps, px, ctx.functions())) px[0] = px[1] = px[2] = 0;
                    continue;
                }
                if (components == 4) {
                    const double c[4] = {s[0] / 255.0, s[1] / 255.0, s[2] / 255.0, s[3] / 255.0};
                    if (!convertInto(doc, icc, c, px, ctx.functions())) cmykBytes(c[0], c[1], c[2], c[3], px);
                } else {
                    const double c[3] = {s[0] / 255.0, s[1] / 255.0, s[2] / 255.0};
                    if (!convertInto(doc, icc, c, px, ctx.functions())) {
                        px[0] = s[0];
                        px[1] = s[1];
                        px[2] = s[2];
                    }
                }
            }
        }
    };
    // Rows that only read the samples and shared tables split among workers;
    // conversions through a colour space keep its caches on one thread.
    if (plainRGB || !lut.empty() || grid) forRowBands(W, H, convertRows);
    else convertRows(0, H);
    // JPEG 2000 samples are read as their stream gives them: no decode array.
    if (!indexed && !jpx) applyImageDecodeArray(doc, dict, out.rgba, components, W, H);
    if (!jpxAlpha.empty())
        for (size_t p = 0; p < n; ++p) out.rgba[p * 4 + 3] = jpxAlpha[p];
    // A 16-bit key is compared with the high bytes the samples were cut to.
    const auto keyed = colourKeyedPixels(doc, dict, (packed ? *packed : *data).data(), rowBytes, W, H, components, bits,
                                         wide ? 8 : 0);
    applyMasks(doc, dict, out.rgba, W, H, ctx, softMask, std::move(softMaskData), keyed);
    return out;
}

namespace {

// How the image's unit square lies in the layout under the matrix.
struct LayoutAxes {
    double ux = 0, uy = 0, vx = 0, vy = 0;
    bool uAlongX = false, uAlongY = false;
    // Axis-aligned, and not as stored.
    bool turns() const { return (uAlongX || uAlongY) && !(uAlongX && ux > 0 && vy < 0); }
};

LayoutAxes layoutAxes(const VecState& state, const CGAffineTransform& m) {
    const CGPoint p00 = state.pageToLayoutPoint(CGPoint(0, 0).applying(m));
    const CGPoint p10 = state.pageToLayoutPoint(CGPoint(1, 0).applying(m));
    const CGPoint p01 = state.pageToLayoutPoint(CGPoint(0, 1).applying(m));
    const double ux = p10.x - p00.x, uy = p10.y - p00.y, vx = p01.x - p00.x, vy = p01.y - p00.y;
    // An edge lies along an axis when it strays from it by no more than a
    // hundredth of a unit, the same reach by which the page takes the picture
    // as upright: a mirror written with a trace of skew (-522.24 -0.000009
    // -0.000046 102 cm) is still a mirror, not a picture left as stored.
    constexpr double kNear = 0.01;
    const double eps = 1e-9 * (std::fabs(ux) + std::fabs(uy) + std::fabs(vx) + std::fabs(vy));
    const double off = std::max(eps, kNear);
    LayoutAxes a{ux, uy, vx, vy};
    a.uAlongX = std::fabs(uy) <= off && std::fabs(ux) > std::max(eps, std::fabs(uy)) && std::fabs(vx) <= off &&
                std::fabs(vy) > std::max(eps, std::fabs(vx));
    a.uAlongY = std::fabs(ux) <= off && std::fabs(uy) > std::max(eps, std::fabs(ux)) && std::fabs(vy) <= off &&
                std::fabs(vx) > std::max(eps, std::fabs(vy));
    return a;
}

}  // namespace

bool imageTurnsInLayout(const VecState& state, const CGAffineTransform& matrix) {
    return layoutAxes(state, matrix).turns();
}

std::optional<PDFImagePixels> orientImageToLayout(const PDFImagePixels& image, const VecState& state,
                                                  const CGAffineTransform& m) {
    const LayoutAxes axes = layoutAxes(state, m);
    // Stored rows run from v = 1 down: upright when u goes right and v goes up the page.
    if (!axes.turns()) return std::nullopt;
    const double ux = axes.ux, uy = axes.uy, vx = axes.vx, vy = axes.vy;
    const bool uAlongX = axes.uAlongX;
    const int64_t W = image.width, H = image.height;
    const int64_t outW = uAlongX ? W : H, outH = uAlongX ? H : W;
    PDFImagePixels out{std::vector<uint8_t>(image.rgba.size()), outW, outH};
    for (int64_t y = 0; y < H; ++y) {
        for (int64_t x = 0; x < W; ++x) {
            // Layout direction of the pixel within the box, per axis: the
            // column along u, the row counted from v = 1.
            const int64_t col = uAlongX ? (ux > 0 ? x : W - 1 - x) : (vx > 0 ? H - 1 - y : y);
            const int64_t row = uAlongX ? (vy < 0 ? y : H - 1 - y) : (uy > 0 ? x : W - 1 - x);
            std::copy_n(&image.rgba[size_t(y * W + x) * 4], 4, &out.rgba[size_t(row * outW + col) * 4]);
        }
    }
    return out;
}
