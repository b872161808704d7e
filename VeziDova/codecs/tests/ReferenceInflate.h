/*
 * Turns a raw DEFLATE stream, starting at a byte offset, into its whole output or into nothing.
 * inflate sets up a Decoder, whose run loop reads one block header after another and either copies
 * stored bytes or builds two Huffman codes and hands them to codes. The read position and the
 * output are kept across blocks, so a back-reference may reach into an earlier block. A failure at
 * the lowest level passes up as false or -1 until run drops the partial output.
 */
#pragma once
// A deliberately naive DEFLATE decoder for the tests: one bit at a time, one
// Huffman code bit at a time, no tables. It states the decoder's rules in their
// plainest form (odd code sets accepted as they stand, a repeat before any
// length repeating zeros, input that ends at a block boundary accepted) so
// that the table-driven decoder can be compared with it on inputs zlib would
// refuse outright.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace reference_inflate {

struct Huffman {
    int count[16] = {};
    std::vector<int> symbols;  // ordered by (code length, symbol)
};

// The table holds no code values, only how many codes each length has and the symbols in canonical
// order. Lengths {2, 1, 3, 3} give counts 1, 1, 2 for lengths 1 to 3 and symbols {1, 0, 2, 3},
// which stand for the codes 0, 10, 110 and 111. Lengths must lie in 0 to 15, as they index count
// directly.
inline Huffman build(const std::vector<int>& lengths) {
    Huffman h;
    for (int len : lengths) h.count[len]++;
    h.count[0] = 0;
    int offs[16] = {};
    for (int len = 1; len < 15; ++len) offs[len + 1] = offs[len] + h.count[len];
    h.symbols.assign(lengths.size(), 0);
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s] != 0) h.symbols[offs[lengths[s]]++] = int(s);
    return h;
}

struct Decoder {
    // The span does not own its bytes, so the input must outlive the decoder.
    std::span<const uint8_t> data;
    uint64_t bitPos = 0;
    size_t maxOutput = 0;
    std::vector<uint8_t> out;

    bool bit(int& b) {
        if (bitPos >= uint64_t(data.size()) * 8) return false;
        // Bits are taken from the low end of each byte: 0x06 reads as 0, 1, 1 and then zeros.
        b = (data[bitPos >> 3] >> (bitPos & 7)) & 1;
        ++bitPos;
        return true;
    }
    bool bits(int n, int& v) {
        v = 0;
        for (int i = 0; i < n; ++i) {
            int b;
            if (!bit(b)) return false;
            // The first bit read is the lowest, so 1, 0, 1 gives 5. Huffman codes go the other
            // way, which is why decode shifts its code left instead of calling this. A width of 0
            // reads nothing and gives 0.
            v |= b << i;
        }
        return true;
    }
    // Walks the lengths upwards, with first as the lowest code of the current length and index as
    // the place of its symbol. With the symbols {1, 0, 2, 3} from lengths {2, 1, 3, 3}, the bits
    // 1, 1, 0 miss at lengths 1 and 2; at length 3 code and first are both 6 and index is 2, so
    // the symbol is 2. A set without codes uses up 15 bits and gives -1, as does running out of
    // input.
    int decode(const Huffman& h) {
        long code = 0, first = 0, index = 0;
        for (int len = 1; len <= 15; ++len) {
            int b;
            if (!bit(b)) return -1;
            code |= b;
            long count = h.count[len];
            if (code >= first && code < first + count) return h.symbols[size_t(index + code - first)];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }
    bool put(uint8_t v) {
        // Output of exactly maxOutput bytes is accepted; the next byte fails the whole decode.
        if (out.size() >= maxOutput) return false;
        out.push_back(v);
        return true;
    }

    bool codes(const Huffman& lit, const Huffman& dist) {
        static const int lbase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const int lext[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static const int dbase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                      33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                      1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        static const int dext[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        for (;;) {
            int sym = decode(lit);
            if (sym < 0) return false;
            if (sym < 256) {
                if (!put(uint8_t(sym))) return false;
            } else if (sym == 256) {
                return true;
            } else if (sym <= 285) {
                int e;
                if (!bits(lext[sym - 257], e)) return false;
                // Symbol 266 has base 13 and one extra bit, so it means a length of 13 or 14.
                int len = lbase[sym - 257] + e;
                int ds = decode(dist);
                // A dynamic block can declare up to 32 distance codes, but the tables cover only
                // 30.
                if (ds < 0 || ds >= 30) return false;
                if (!bits(dext[ds], e)) return false;
                size_t d = size_t(dbase[ds] + e);
                if (d > out.size()) return false;
                // The source is found anew for each byte because the output grows while it is
                // copied. A distance of 1 with a length of 5 therefore repeats the last byte five
                // times.
                for (int i = 0; i < len; ++i)
                    if (!put(out[out.size() - d])) return false;
            } else {
                return false;
            }
        }
    }

    std::optional<std::vector<uint8_t>> run() {
        for (;;) {
            if (bitPos >= uint64_t(data.size()) * 8) return out;
            int final, type;
            if (!bits(1, final) || !bits(2, type)) return std::nullopt;
            if (type == 0) {
                // A stored block starts on a byte boundary, so the rest of the current byte is
                // skipped; bit position 3 becomes 8.
                bitPos = (bitPos + 7) & ~uint64_t(7);
                uint64_t p = bitPos >> 3;
                if (p + 4 > data.size()) return std::nullopt;
                size_t len = size_t(data[p]) | (size_t(data[p + 1]) << 8);
                size_t nlen = size_t(data[p + 2]) | (size_t(data[p + 3]) << 8);
                // The second length is the first with its bits inverted: 0x0005 has to be followed
                // by 0xFFFA.
                if (nlen != (~len & 0xFFFF)) return std::nullopt;
                p += 4;
                if (p + len > data.size()) return std::nullopt;
                for (size_t i = 0; i < len; ++i)
                    if (!put(data[p + i])) return std::nullopt;
                bitPos = (p + len) * 8;
            } else if (type == 1) {
                std::vector<int> l(288), d(30, 5);
                for (int i = 0; i < 288; ++i) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
                if (!codes(build(l), build(d))) return std::nullopt;
            } else if (type == 2) {
                int hlit, hdist, hclen;
                if (!bits(5, hlit) || !bits(5, hdist) || !bits(4, hclen)) return std::nullopt;
                hlit += 257;
                hdist += 1;
                hclen += 4;
                static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
                std::vector<int> cl(19, 0);
                for (int i = 0; i < hclen; ++i)
                    if (!bits(3, cl[order[i]])) return std::nullopt;
                Huffman clh = build(cl);
                std::vector<int> lengths;
                // Literal and distance lengths form one list, so a repeat may run from the first
                // kind into the second. It may also run past the total: the slices below take only
                // the first hlit + hdist lengths and ignore the rest.
                while (int(lengths.size()) < hlit + hdist) {
                    int sym = decode(clh);
                    if (sym < 0) return std::nullopt;
                    if (sym < 16) {
                        lengths.push_back(sym);
                    } else {
                        int rep, v = 0;
                        if (sym == 16) {
                            if (!bits(2, rep)) return std::nullopt;
                            rep += 3;
                            if (!lengths.empty()) v = lengths.back();
                        } else if (sym == 17) {
                            if (!bits(3, rep)) return std::nullopt;
                            rep += 3;
                        } else {
                            if (!bits(7, rep)) return std::nullopt;
                            rep += 11;
                        }
                        lengths.insert(lengths.end(), size_t(rep), v);
                    }
                }
                std::vector<int> ll(lengths.begin(), lengths.begin() + hlit);
                std::vector<int> dl(lengths.begin() + hlit, lengths.begin() + hlit + hdist);
                if (!codes(build(ll), build(dl))) return std::nullopt;
            } else {
                return std::nullopt;
            }
            // Bytes after the final block are ignored and not reported.
            if (final) return out;
        }
    }
};

inline std::optional<std::vector<uint8_t>> inflate(std::span<const uint8_t> data, size_t start,
                                                   size_t maxOutput) {
    Decoder d;
    d.data = data;
    // A start beyond the data is moved to its end, where run gives an empty output rather than a
    // failure.
    d.bitPos = uint64_t(std::min(start, data.size())) * 8;
    d.maxOutput = maxOutput;
    return d.run();
}

}  // namespace reference_inflate
