#pragma once
// Hand assembly of DEFLATE bit streams for tests that need blocks no compressor
// writes: odd code sets, repeats before any length, unusable symbols.

#include <cstdint>
#include <utility>
#include <vector>

namespace deflate_test {

class BitWriter {
public:
    // Fields other than Huffman codes go least significant bit first.
    void bits(uint32_t value, int count) {
        for (int i = 0; i < count; ++i) bit((value >> i) & 1);
    }
    // Huffman codes go most significant bit first.
    void code(uint32_t value, int length) {
        for (int i = length - 1; i >= 0; --i) bit((value >> i) & 1);
    }
    void alignToByte() {
        while (used_ != 0) bit(0);
    }
    void byte(uint8_t b) {
        alignToByte();
        bytes_.push_back(b);
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    size_t bitCount() const { return bitCount_; }

private:
    void bit(uint32_t b) {
        ++bitCount_;
        if (used_ == 0) bytes_.push_back(0);
        bytes_.back() |= uint8_t(b << used_);
        used_ = (used_ + 1) & 7;
    }
    std::vector<uint8_t> bytes_;
    int used_ = 0;
    size_t bitCount_ = 0;
};

// Canonical codes by the decoder's rule, which also gives codes to
// over-subscribed sets (those that do not fit their length never match).
inline std::vector<uint32_t> canonicalCodes(const std::vector<int>& lengths) {
    int count[16] = {};
    for (int len : lengths) count[len]++;
    count[0] = 0;
    uint32_t next[16] = {};
    uint32_t first = 0;
    for (int len = 1; len < 16; ++len) {
        next[len] = first;
        first = (first + uint32_t(count[len])) << 1;
    }
    std::vector<uint32_t> codes(lengths.size(), 0);
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
    return codes;
}

struct Code {
    std::vector<int> lengths;
    std::vector<uint32_t> codes;
    explicit Code(std::vector<int> l) : lengths(std::move(l)), codes(canonicalCodes(lengths)) {}
    void write(BitWriter& w, int symbol) const { w.code(codes[size_t(symbol)], lengths[size_t(symbol)]); }
};

inline const int kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// One code-length symbol with the value of its extra bits (16: 2 bits, 17: 3, 18: 7).
struct LengthOp {
    int symbol;
    int extra = 0;
};

// Writes BFINAL, BTYPE 2 and the header with an explicit code-length code and
// sequence; hlit and hdist are the counts (257.., 1..).
inline void dynamicHeader(BitWriter& w, bool final, int hlit, int hdist, const std::vector<int>& clLengths,
                          const std::vector<LengthOp>& ops) {
    w.bits(final ? 1 : 0, 1);
    w.bits(2, 2);
    w.bits(uint32_t(hlit - 257), 5);
    w.bits(uint32_t(hdist - 1), 5);
    w.bits(19 - 4, 4);
    for (int i = 0; i < 19; ++i) w.bits(uint32_t(clLengths[size_t(kCodeLengthOrder[i])]), 3);
    Code cl(clLengths);
    for (const LengthOp& op : ops) {
        cl.write(w, op.symbol);
        if (op.symbol == 16) w.bits(uint32_t(op.extra), 2);
        if (op.symbol == 17) w.bits(uint32_t(op.extra), 3);
        if (op.symbol == 18) w.bits(uint32_t(op.extra), 7);
    }
}

// The same with every length written as itself (a 16-symbol, 4-bit code-length code).
inline void plainDynamicHeader(BitWriter& w, bool final, const std::vector<int>& litLengths,
                               const std::vector<int>& distLengths) {
    std::vector<int> cl(19, 0);
    for (int i = 0; i < 16; ++i) cl[size_t(i)] = 4;
    std::vector<LengthOp> ops;
    for (int len : litLengths) ops.push_back({len});
    for (int len : distLengths) ops.push_back({len});
    dynamicHeader(w, final, int(litLengths.size()), int(distLengths.size()), cl, ops);
}

inline Code fixedLiteralCode() {
    std::vector<int> l(288);
    for (int i = 0; i < 288; ++i) l[size_t(i)] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    return Code(l);
}

inline Code fixedDistanceCode() { return Code(std::vector<int>(32, 5)); }

}  // namespace deflate_test
