#include "VeziDova/import/pdf/PDFFilters.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "base/Checked.h"
#include "base/Hex.h"

namespace OrvPDFFilters {

namespace {

bool isFilterWhitespace(uint8_t c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// A first reservation that follows the filter's typical ratio without
// reserving what the caller would never accept.
void reserveFor(Bytes& out, uint64_t guess, size_t maxOutput) {
    out.reserve(size_t(std::min<uint64_t>({guess, maxOutput, uint64_t{1} << 28})));
}

class MsbBitReader {
public:
    explicit MsbBitReader(std::span<const uint8_t> d) : d_(d) {}
    uint64_t remaining() const { return uint64_t(d_.size()) * 8 - pos_; }
    unsigned read(unsigned width) {
        unsigned v = 0;
        for (unsigned k = 0; k < width; ++k, ++pos_) v = (v << 1) | ((d_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1);
        return v;
    }

private:
    std::span<const uint8_t> d_;
    uint64_t pos_ = 0;
};

}  // namespace

std::optional<Bytes> lzwDecode(std::span<const uint8_t> data, int64_t earlyChange, size_t maxOutput,
                               Bytes* beforeDamage) {
    constexpr unsigned kClear = 256, kEnd = 257, kFirstFree = 258, kMaxEntries = 4096;
    // Entry k is the string of entry prefix[k] followed by suffix[k].
    std::array<int16_t, kMaxEntries> prefix;
    std::array<uint8_t, kMaxEntries> suffix;
    std::array<uint8_t, kMaxEntries> first;
    std::array<uint16_t, kMaxEntries> length;
    for (unsigned k = 0; k < 256; ++k) {
        prefix[k] = -1;
        suffix[k] = first[k] = uint8_t(k);
        length[k] = 1;
    }
    length[kClear] = length[kEnd] = 0;

    Bytes out;
    reserveFor(out, uint64_t(data.size()) * 4, maxOutput);
    MsbBitReader bits(data);
    unsigned size = kFirstFree, width = 9;
    int prev = -1;

    auto emit = [&](unsigned code, size_t len) {
        const size_t at = out.size();
        out.resize(at + len);
        for (size_t k = len; k-- > 0;) {
            out[at + k] = suffix[code];
            code = unsigned(prefix[code]);
        }
    };

    while (bits.remaining() >= width) {
        const unsigned code = bits.read(width);
        if (code == kClear) {
            size = kFirstFree;
            width = 9;
            prev = -1;
            continue;
        }
        if (code == kEnd) break;
        uint8_t currentFirst;
        if (code < size) {
            if (out.size() + length[code] > maxOutput) return std::nullopt;
            currentFirst = first[code];
            emit(code, length[code]);
        } else if (code == size && prev >= 0) {
            const size_t len = size_t(length[prev]) + 1;
            if (out.size() + len > maxOutput) return std::nullopt;
            currentFirst = first[prev];
            emit(unsigned(prev), len - 1);
            out.push_back(currentFirst);
        } else {
            // A code the table does not hold yet: the data is damaged here.
            if (beforeDamage) *beforeDamage = std::move(out);
            return std::nullopt;
        }
        if (prev >= 0 && size < kMaxEntries) {
            prefix[size] = int16_t(prev);
            suffix[size] = currentFirst;
            first[size] = first[prev];
            length[size] = uint16_t(length[prev] + 1);
            ++size;
        }
        // Saturating, so that any EarlyChange a file gives stays meaningful.
        const int64_t s = earlyChange > INT64_MAX - int64_t(size) ? INT64_MAX : int64_t(size) + earlyChange;
        if (width == 9 && s >= 512) {
            width = 10;
        } else if (width == 10 && s >= 1024) {
            width = 11;
        } else if (width == 11 && s >= 2048) {
            width = 12;
        }
        prev = int(code);
    }
    return out;
}

std::optional<Bytes> ascii85Decode(std::span<const uint8_t> data, size_t maxOutput) {
    size_t k = 0;
    if (data.size() >= 2 && data[0] == '<' && data[1] == '~') k = 2;
    Bytes out;
    reserveFor(out, uint64_t(data.size()) * 4 / 5, maxOutput);
    uint32_t group[5];
    int count = 0;
    auto flush = [&](int n) {
        uint32_t v = 0;
        for (int j = 0; j < 5; ++j) v = v * 85 + group[j];  // modulo 2^32 by unsigned wrap-around
        for (int j = 0; j < n; ++j) out.push_back(uint8_t(v >> (24 - 8 * j)));
    };
    for (; k < data.size(); ++k) {
        const uint8_t c = data[k];
        if (isFilterWhitespace(c)) continue;
        if (c == '~') break;
        if (c == 'z') {
            if (count != 0) return std::nullopt;
            if (out.size() + 4 > maxOutput) return std::nullopt;
            out.insert(out.end(), 4, 0);
            continue;
        }
        if (c < '!' || c >= 'v') return std::nullopt;
        group[count++] = c - 33u;
        if (count == 5) {
            if (out.size() + 4 > maxOutput) return std::nullopt;
            flush(4);
            count = 0;
        }
    }
    if (count == 1) return std::nullopt;
    if (count > 1) {
        for (int j = count; j < 5; ++j) group[j] = 84;
        if (out.size() + size_t(count - 1) > maxOutput) return std::nullopt;
        flush(count - 1);
    }
    return out;
}

std::optional<Bytes> asciiHexDecode(std::span<const uint8_t> data, size_t maxOutput) {
    Bytes out;
    reserveFor(out, data.size() / 2 + 1, maxOutput);
    int high = -1;
    for (uint8_t c : data) {
        if (isFilterWhitespace(c)) continue;
        if (c == '>') break;
        const int v = base::hexDigitValue(char(c));
        if (v < 0) return std::nullopt;
        if (high < 0) {
            high = v;
            continue;
        }
        if (out.size() >= maxOutput) return std::nullopt;
        out.push_back(uint8_t(high * 16 + v));
        high = -1;
    }
    if (high >= 0) {
        if (out.size() >= maxOutput) return std::nullopt;
        out.push_back(uint8_t(high * 16));
    }
    return out;
}

std::optional<Bytes> runLengthDecode(std::span<const uint8_t> data, size_t maxOutput) {
    Bytes out;
    reserveFor(out, uint64_t(data.size()) * 2, maxOutput);
    size_t k = 0;
    while (k < data.size()) {
        const unsigned len = data[k++];
        if (len == 128) break;
        if (len < 128) {
            const size_t n = len + 1;
            if (data.size() - k < n) return std::nullopt;
            if (out.size() + n > maxOutput) return std::nullopt;
            out.insert(out.end(), data.begin() + std::ptrdiff_t(k), data.begin() + std::ptrdiff_t(k + n));
            k += n;
        } else {
            if (k >= data.size()) return std::nullopt;
            const size_t n = 257 - len;
            if (out.size() + n > maxOutput) return std::nullopt;
            out.insert(out.end(), n, data[k++]);
        }
    }
    return out;
}

}  // namespace OrvPDFFilters

namespace OrvPDFPredictor {

namespace {

// The rows' layout and where they go; the output may be the input itself
// (each row then moves forward by its tag byte, and nothing is overwritten
// before it is read).
struct PNGRows {
    size_t rowBytes = 0;    // without the tag
    size_t pixelBytes = 0;  // the left neighbour's distance
    size_t rows = 0;
};

// The row layout, or nothing when the parameters are unusable; zero rows
// when the data holds no whole row (or a row larger than any data).
std::optional<PNGRows> pngRows(size_t size, int64_t colors, int64_t bitsPerComponent, int64_t columns) {
    if (colors < 1 || bitsPerComponent < 1 || columns < 1) return std::nullopt;
    const std::optional<uint64_t> pixelBits = base::checkedMul(uint64_t(colors), uint64_t(bitsPerComponent));
    const std::optional<uint64_t> rowBits = pixelBits ? base::checkedMul(*pixelBits, uint64_t(columns)) : std::nullopt;
    if (!rowBits) return PNGRows{};
    const uint64_t rowBytes = *rowBits / 8 + (*rowBits % 8 != 0 ? 1 : 0);
    if (rowBytes >= size) return PNGRows{};
    PNGRows layout;
    layout.rowBytes = size_t(rowBytes);
    layout.pixelBytes = std::max<size_t>(1, size_t((*pixelBits + 7) / 8));
    layout.rows = size / (layout.rowBytes + 1);
    return layout;
}

// False at a row whose tag names no method.
bool undoPNGRows(const uint8_t* in, uint8_t* out, const PNGRows& layout) {
    const size_t r = layout.rowBytes, b = layout.pixelBytes, rows = layout.rows;
    // One loop per row tag: the tag is the same for the whole row, and the
    // rows without a row above them or the first pixel's bytes (where the
    // left neighbour counts as 0) are handled apart from the rest.
    for (size_t row = 0; row < rows; ++row) {
        const uint8_t tag = in[row * (r + 1)];
        const uint8_t* src = in + row * (r + 1) + 1;
        uint8_t* cur = out + row * r;
        const uint8_t* up = row > 0 ? cur - r : nullptr;
        const size_t lead = std::min(b, r);
        switch (tag) {
            case 0: std::memmove(cur, src, r); break;
            case 1:
                std::memmove(cur, src, lead);
                for (size_t k = lead; k < r; ++k) cur[k] = uint8_t(src[k] + cur[k - b]);
                break;
            case 2:
                if (!up) {
                    std::memmove(cur, src, r);
                    break;
                }
                for (size_t k = 0; k < r; ++k) cur[k] = uint8_t(src[k] + up[k]);
                break;
            case 3:
                if (!up) {
                    std::memmove(cur, src, lead);
                    for (size_t k = lead; k < r; ++k) cur[k] = uint8_t(src[k] + cur[k - b] / 2);
                    break;
                }
                for (size_t k = 0; k < lead; ++k) cur[k] = uint8_t(src[k] + up[k] / 2);
                for (size_t k = lead; k < r; ++k) cur[k] = uint8_t(src[k] + (unsigned(cur[k - b]) + up[k]) / 2);
                break;
            case 4:
                // Without a row above, Paeth always picks the left neighbour;
                // for the first pixel's bytes it always picks the one above.
                if (!up) {
                    std::memmove(cur, src, lead);
                    for (size_t k = lead; k < r; ++k) cur[k] = uint8_t(src[k] + cur[k - b]);
                    break;
                }
                for (size_t k = 0; k < lead; ++k) cur[k] = uint8_t(src[k] + up[k]);
                for (size_t k = lead; k < r; ++k) {
                    const int a = cur[k - b], above = up[k], c = up[k - b];
                    const int p = a + above - c;
                    const int pa = std::abs(p - a), pb = std::abs(p - above), pc = std::abs(p - c);
                    cur[k] = uint8_t(src[k] + ((pa <= pb && pa <= pc) ? a : (pb <= pc ? above : c)));
                }
                break;
            default: return false;
        }
    }
    return true;
}

}  // namespace

std::optional<Bytes> apply(Bytes data, const Params& p) {
    if (p.predictor < 2) return data;
    if (p.colors < 1 || p.bitsPerComponent < 1 || p.columns < 1) return std::nullopt;
    if (p.predictor == 2) return undoTIFF(std::move(data), p.colors, p.bitsPerComponent, p.columns);
    if (p.predictor >= 10) {
        // Undone in place: the data is ours, and a second buffer of its size
        // would cost more than the predictor itself.
        const std::optional<PNGRows> layout = pngRows(data.size(), p.colors, p.bitsPerComponent, p.columns);
        if (!layout) return std::nullopt;
        if (layout->rows == 0) return Bytes{};
        if (!undoPNGRows(data.data(), data.data(), *layout)) return std::nullopt;
        data.resize(layout->rows * layout->rowBytes);
        return data;
    }
    return std::nullopt;
}

std::optional<Bytes> undoTIFF(Bytes data, int64_t colors, int64_t bitsPerComponent, int64_t columns) {
    if (bitsPerComponent != 8) return std::nullopt;
    if (colors < 1 || columns < 1) return std::nullopt;
    // A row longer than any buffer leaves the data as it is, like any short data.
    const std::optional<uint64_t> row = base::checkedMul(uint64_t(colors), uint64_t(columns));
    if (!row || *row > data.size()) return data;
    const size_t r = size_t(*row), c = size_t(colors);
    for (size_t start = 0; data.size() - start >= r; start += r)
        for (size_t k = c; k < r; ++k) data[start + k] = uint8_t(data[start + k] + data[start + k - c]);
    return data;
}

std::optional<Bytes> undoPNG(std::span<const uint8_t> data, int64_t colors, int64_t bitsPerComponent,
                             int64_t columns) {
    const std::optional<PNGRows> layout = pngRows(data.size(), colors, bitsPerComponent, columns);
    if (!layout) return std::nullopt;
    // The row buffers are only made once the data holds at least one whole row.
    if (layout->rows == 0) return Bytes{};
    Bytes out(layout->rows * layout->rowBytes);
    if (!undoPNGRows(data.data(), out.data(), *layout)) return std::nullopt;
    return out;
}

}  // namespace OrvPDFPredictor
