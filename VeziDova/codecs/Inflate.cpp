#include "VeziDova/codecs/Inflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

#include "base/PageBlock.h"

namespace {

// A decoding table maps the next bits of the stream (least significant bit
// first, as DEFLATE stores them) to what they mean. Codes up to the root width
// resolve in one look-up; longer codes go through one sub-table hanging off the
// root entry of their first root-width bits.
//
// Entry layout:
//   bits 0-3    bits to consume: the code length (in a sub-table, the part of
//               it beyond the root width); for a sub-table link, the root width
//   bits 4-7    extra bits of a length or distance; width of a linked sub-table
//   bits 8-11   kind flags; no flag at all marks bits that no usable symbol has
//   bits 16-31  literal byte, length or distance base, code-length symbol, or
//               the index of a linked sub-table
constexpr uint32_t kLiteral = 1u << 8;  // also marks code-length symbols
constexpr uint32_t kBase = 1u << 9;     // length or distance with a base value
constexpr uint32_t kEndOfBlock = 1u << 10;
constexpr uint32_t kSubTable = 1u << 11;
constexpr uint32_t kUnusable = 0;

constexpr unsigned kMaxCodeLength = 15;
constexpr unsigned kLitLenRootBits = 10;
constexpr unsigned kDistRootBits = 8;
constexpr unsigned kCodeLenRootBits = 7;  // code-length codes are at most 7 bits

constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11, 13,
                                                  15, 17, 19, 23, 27, 31, 35, 43, 51, 59,
                                                  67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> kDistBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> kDistExtra = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,
                                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::array<uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

uint32_t litLenEntry(unsigned symbol) {
    if (symbol < 256) return kLiteral | (symbol << 16);
    if (symbol == 256) return kEndOfBlock;
    if (symbol <= 285) {
        unsigned i = symbol - 257;
        return kBase | (uint32_t(kLengthBase[i]) << 16) | (uint32_t(kLengthExtra[i]) << 4);
    }
    return kUnusable;  // 286 and 287 have codes but no meaning
}

uint32_t distEntry(unsigned symbol) {
    if (symbol < 30)
        return kBase | (uint32_t(kDistBase[symbol]) << 16) | (uint32_t(kDistExtra[symbol]) << 4);
    return kUnusable;
}

uint32_t codeLenEntry(unsigned symbol) { return kLiteral | (symbol << 16); }

constexpr std::array<uint8_t, 256> kReversedByte = [] {
    std::array<uint8_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned r = 0;
        for (unsigned i = 0; i < 8; ++i) r |= ((v >> i) & 1u) << (7 - i);
        t[v] = uint8_t(r);
    }
    return t;
}();

// The low `length` bits of code (at most 16) in reverse order.
unsigned reverseBits(unsigned code, unsigned length) {
    const unsigned r16 = (unsigned(kReversedByte[code & 0xFF]) << 8) | kReversedByte[(code >> 8) & 0xFF];
    return r16 >> (16 - length);
}

// Builds the table of a canonical code given its code lengths (0: no code).
//
// Over-subscribed and incomplete code sets are accepted as they stand, with the
// meaning a bit-by-bit canonical decoder gives them: at each length the codes
// first..first+count-1 match, where first doubles (after adding the count) from
// one length to the next. Codes that do not fit their length can never match,
// and bits that match no code are unusable. Within that rule the matching codes
// stay prefix-free, so every bit pattern has at most one meaning.
//
// entryOf gives a symbol's entry; callers pass a lambda rather than a
// function pointer, so that the call inlines into the filling loop.
template <typename EntryOf>
void buildTable(const uint8_t* lengths, unsigned count, unsigned rootBits, EntryOf entryOf,
                std::vector<uint32_t>& table) {
    std::array<uint32_t, kMaxCodeLength + 2> lengthCount{};
    for (unsigned s = 0; s < count; ++s) ++lengthCount[lengths[s]];
    lengthCount[0] = 0;

    // nextCode grows at most to about 288 * 2^16 with an over-subscribed set.
    std::array<uint32_t, kMaxCodeLength + 2> nextCode{};
    uint32_t first = 0;
    for (unsigned len = 1; len <= kMaxCodeLength; ++len) {
        nextCode[len] = first;
        first = (first + lengthCount[len]) << 1;
    }

    // Codes as they appear in the stream (bit-reversed), or none when a code
    // falls outside its length.
    std::array<int32_t, 320> streamCode;
    for (unsigned s = 0; s < count; ++s) {
        unsigned len = lengths[s];
        streamCode[s] = -1;
        if (len == 0) continue;
        uint32_t code = nextCode[len]++;
        if (code < (1u << len)) streamCode[s] = int32_t(reverseBits(code, len));
    }

    const uint32_t rootSize = 1u << rootBits;
    const uint32_t rootMask = rootSize - 1;

    // Size each sub-table by the longest code that goes through it. Most
    // codes fit the root, so only the roots of long codes are listed and
    // visited, in ascending order as a scan of the root would meet them.
    std::array<uint8_t, 1u << kLitLenRootBits> subLength{};
    std::array<uint16_t, 320> subRoots;
    unsigned subRootCount = 0;
    for (unsigned s = 0; s < count; ++s)
        if (streamCode[s] >= 0 && lengths[s] > rootBits) {
            const uint32_t root = uint32_t(streamCode[s]) & rootMask;
            uint8_t& m = subLength[root];
            if (m == 0) subRoots[subRootCount++] = uint16_t(root);
            m = std::max<uint8_t>(m, lengths[s]);
        }
    std::sort(subRoots.begin(), subRoots.begin() + subRootCount);

    table.assign(rootSize, kUnusable);
    for (unsigned k = 0; k < subRootCount; ++k) {
        const uint32_t p = subRoots[k];
        uint32_t subBits = subLength[p] - rootBits;
        table[p] = kSubTable | (uint32_t(table.size()) << 16) | (subBits << 4) | rootBits;
        table.resize(table.size() + (size_t(1) << subBits), kUnusable);
    }

    for (unsigned s = 0; s < count; ++s) {
        if (streamCode[s] < 0) continue;
        uint32_t len = lengths[s];
        uint32_t code = uint32_t(streamCode[s]);
        uint32_t entry = entryOf(s);
        if (len <= rootBits) {
            for (uint32_t i = code; i < rootSize; i += 1u << len) table[i] = entry | len;
        } else {
            uint32_t link = table[code & rootMask];
            uint32_t base = link >> 16;
            uint32_t subSize = 1u << ((link >> 4) & 15);
            uint32_t restLen = len - rootBits;
            for (uint32_t i = code >> rootBits; i < subSize; i += 1u << restLen)
                table[base + i] = entry | restLen;
        }
    }
}

struct FixedTables {
    std::vector<uint32_t> litLen;
    std::vector<uint32_t> dist;
};

const FixedTables& fixedTables() {
    static const FixedTables tables = [] {
        FixedTables t;
        std::array<uint8_t, 288> lit{};
        std::fill(lit.begin(), lit.begin() + 144, uint8_t(8));
        std::fill(lit.begin() + 144, lit.begin() + 256, uint8_t(9));
        std::fill(lit.begin() + 256, lit.begin() + 280, uint8_t(7));
        std::fill(lit.begin() + 280, lit.end(), uint8_t(8));
        buildTable(lit.data(), 288, kLitLenRootBits, [](unsigned s) { return litLenEntry(s); }, t.litLen);
        // Thirty codes of five bits: the bit patterns 30 and 31 stay unusable.
        std::array<uint8_t, 30> dist{};
        dist.fill(5);
        buildTable(dist.data(), 30, kDistRootBits, [](unsigned s) { return distEntry(s); }, t.dist);
        return t;
    }();
    return tables;
}

inline uint64_t load64le(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// Gives buf room for `room` bytes, keeping its first `keep` bytes, and makes
// it `size` (at most room) bytes long. Only the kept bytes are copied, not the
// whole old buffer, and a large new buffer is advised to huge pages before its
// first write: page faults otherwise cost more than decoding.
void regrow(std::vector<uint8_t>& buf, size_t keep, size_t room, size_t size) {
    std::vector<uint8_t> next;
    next.reserve(room);
    base::adviseHugePages(next.data(), room);
    next.assign(buf.begin(), buf.begin() + ptrdiff_t(std::min(keep, buf.size())));
    next.resize(size);
    buf.swap(next);
}

// The output buffer is cleared this far ahead of what has been written: room
// reserved beyond costs nothing until it is touched, and a first guess of
// the output's size is often several times what the stream holds.
constexpr size_t kClearedAhead = size_t(64) << 10;

// Room left past the logical end of the output buffer, so that match copies can
// move eight bytes at a time without checking for the last few.
constexpr size_t kOutputSlack = 16;

class Inflater {
public:
    Inflater(std::span<const uint8_t> data, size_t start, size_t maxOutput, size_t expectedOutput)
        : begin_(data.data()), end_(data.data() + data.size()), maxOutput_(maxOutput) {
        in_ = begin_ + std::min(start, data.size());
        totalBits_ = uint64_t(data.size()) * 8;
        size_t remaining = size_t(end_ - in_);
        // Four times the input is what a typical stream needs; growing later is
        // cheap, so the first guess stays modest for very large inputs.
        size_t guess = remaining > (size_t(1) << 26) ? (size_t(1) << 28) : remaining * 4;
        // A size announced by the caller comes from the same file as the
        // data: believed only as far as DEFLATE's best ratio (258 bytes from
        // two bits) allows, so that a few bytes cannot claim gigabytes.
        if (expectedOutput > 0)
            guess = std::min(expectedOutput, remaining > (SIZE_MAX - 1024) / 1032 ? SIZE_MAX : remaining * 1032 + 1024);
        guess = std::max<size_t>(guess, 1024);
        reservedCap_ = std::min(guess, maxOutput_);
        logicalCap_ = std::min(reservedCap_, kClearedAhead);
        regrow(out_, 0, reservedCap_ + kOutputSlack, logicalCap_ + kOutputSlack);
    }

    std::optional<std::vector<uint8_t>> run() {
        for (;;) {
            if (bitPosition() >= totalBits_) break;
            refill();
            unsigned isFinal = takeBits(1);
            unsigned type = takeBits(2);
            if (overrun()) return std::nullopt;
            bool ok = false;
            switch (type) {
                case 0: ok = storedBlock(); break;
                case 1: {
                    const FixedTables& f = fixedTables();
                    ok = huffmanBlock(f.litLen.data(), f.dist.data());
                    break;
                }
                case 2: ok = dynamicBlock(); break;
                default: ok = false; break;
            }
            if (!ok || overrun()) return std::nullopt;
            if (isFinal) break;
        }
        return finished();
    }

    // What came out before the damage the last run() met; nothing when it
    // stopped at the output limit instead.
    std::optional<std::vector<uint8_t>> decodedBeforeDamage() {
        if (limitReached_) return std::nullopt;
        return finished();
    }

private:
    std::vector<uint8_t> finished() {
        out_.resize(produced_);
        // Keep a finished buffer from holding on to a generous first guess.
        if (out_.capacity() - produced_ > std::max<size_t>(produced_, size_t(1) << 20))
            regrow(out_, produced_, produced_, produced_);
        return std::move(out_);
    }

    // Bit position from the start of the data; counts the zero bytes made up
    // past the end while only peeking.
    uint64_t bitPosition() const {
        return (uint64_t(in_ - begin_) + phantom_) * 8 - bitCount_;
    }
    // True once a bit beyond the real input has been consumed.
    bool overrun() const { return uint64_t(phantom_) * 8 > bitCount_; }

    // Tops the bit buffer up to at least 56 bits. Past the end of the input it
    // feeds zero bytes and counts them, so that peeking never reads outside the
    // data; consuming any of them is caught by overrun().
    void refill() {
        if (end_ - in_ >= 8) {
            bitBuf_ |= load64le(in_) << bitCount_;
            in_ += (63 - bitCount_) >> 3;
            bitCount_ |= 56;
            return;
        }
        while (bitCount_ <= 56) {
            uint64_t b = 0;
            if (in_ < end_) b = *in_++;
            else ++phantom_;
            bitBuf_ |= b << bitCount_;
            bitCount_ += 8;
        }
    }

    // At most 56 bits since the last refill.
    unsigned takeBits(unsigned n) {
        unsigned v = unsigned(bitBuf_ & ((uint64_t(1) << n) - 1));
        bitBuf_ >>= n;
        bitCount_ -= n;
        return v;
    }

    void resetBitsAt(const uint8_t* p) {
        in_ = p;
        bitBuf_ = 0;
        bitCount_ = 0;
        phantom_ = 0;
    }

    // Makes room for `need` more bytes within maxOutput; false when the limit
    // does not allow them. inNow: how far the input has been read.
    bool reserveOutput(size_t need, const uint8_t* inNow) {
        if (need <= logicalCap_ - produced_) return true;
        if (need > maxOutput_ - produced_) {
            limitReached_ = true;
            return false;
        }
        size_t want = produced_ + need;
        if (want <= reservedCap_) {
            logicalCap_ = std::max(want, std::min(reservedCap_, produced_ + kClearedAhead));
            out_.resize(logicalCap_ + kOutputSlack);
            return true;
        }
        size_t grown = reservedCap_ > maxOutput_ / 2 ? maxOutput_ : reservedCap_ * 2;
        // Streams that compress far better than the first guess would grow
        // several times over; the ratio so far predicts the whole output, so
        // one growth usually suffices. An early guess is trusted only up to
        // eight times the buffer so far.
        const size_t consumed = size_t(inNow - begin_);
        if (consumed > 0 && inNow < end_) {
            const double predicted = std::min(double(produced_) * (double(end_ - begin_) / double(consumed)) * 1.125,
                                              double(reservedCap_) * 8);
            grown = predicted < double(maxOutput_) ? std::max(grown, size_t(predicted)) : maxOutput_;
        }
        reservedCap_ = std::max(want, grown);
        logicalCap_ = std::max(want, std::min(reservedCap_, produced_ + kClearedAhead));
        regrow(out_, produced_, reservedCap_ + kOutputSlack, logicalCap_ + kOutputSlack);
        return true;
    }

    bool storedBlock() {
        bitBuf_ >>= bitCount_ & 7;
        bitCount_ &= ~7u;
        if (overrun()) return false;
        uint64_t pos = bitPosition() / 8;
        uint64_t size = uint64_t(end_ - begin_);
        if (size - pos < 4) return false;
        const uint8_t* p = begin_ + pos;
        size_t len = size_t(p[0]) | (size_t(p[1]) << 8);
        // A length whose complement word (NLEN) disagrees with it cannot be
        // trusted: the block is damaged, and nothing of it comes out.
        if ((size_t(p[2]) | (size_t(p[3]) << 8)) != (~len & 0xFFFF)) return false;
        p += 4;
        if (size_t(end_ - p) < len) {
            // The bytes the block still holds are the part that came out.
            const size_t held = size_t(end_ - p);
            if (reserveOutput(held, end_)) {
                std::memcpy(out_.data() + produced_, p, held);
                produced_ += held;
            }
            return false;
        }
        if (!reserveOutput(len, p)) return false;
        std::memcpy(out_.data() + produced_, p, len);
        produced_ += len;
        resetBitsAt(p + len);
        return true;
    }

    bool dynamicBlock() {
        refill();
        unsigned hlit = takeBits(5) + 257;
        unsigned hdist = takeBits(5) + 1;
        unsigned hclen = takeBits(4) + 4;
        std::array<uint8_t, 19> clLengths{};
        for (unsigned i = 0; i < hclen; ++i) {
            refill();
            clLengths[kCodeLengthOrder[i]] = uint8_t(takeBits(3));
        }
        if (overrun()) return false;
        buildTable(clLengths.data(), 19, kCodeLenRootBits, [](unsigned s) { return codeLenEntry(s); }, codeLenTable_);

        // A repeat may run past the announced count; the surplus is ignored.
        std::array<uint8_t, 288 + 32 + 138> lengths{};
        const unsigned total = hlit + hdist;
        unsigned n = 0;
        uint8_t previous = 0;  // a repeat before any length repeats zeros
        while (n < total) {
            refill();
            if (overrun()) return false;
            uint32_t e = codeLenTable_[bitBuf_ & ((1u << kCodeLenRootBits) - 1)];
            if (!(e & kLiteral)) return false;
            takeBits(e & 15);
            unsigned symbol = e >> 16;
            if (symbol < 16) {
                lengths[n++] = uint8_t(symbol);
                previous = uint8_t(symbol);
            } else if (symbol == 16) {
                unsigned repeat = 3 + takeBits(2);
                std::fill_n(lengths.begin() + n, repeat, previous);
                n += repeat;
            } else {
                unsigned repeat = symbol == 17 ? 3 + takeBits(3) : 11 + takeBits(7);
                std::fill_n(lengths.begin() + n, repeat, uint8_t(0));
                n += repeat;
                previous = 0;
            }
        }
        if (overrun()) return false;
        buildTable(lengths.data(), hlit, kLitLenRootBits, [](unsigned s) { return litLenEntry(s); }, litLenTable_);
        buildTable(lengths.data() + hlit, hdist, kDistRootBits, [](unsigned s) { return distEntry(s); }, distTable_);
        return huffmanBlock(litLenTable_.data(), distTable_.data());
    }

    // Decodes symbols up to the end of the block. The bit state lives in locals
    // here so that the compiler can keep it in registers.
    bool huffmanBlock(const uint32_t* litLen, const uint32_t* dist) {
        uint64_t buf = bitBuf_;
        unsigned count = bitCount_;
        const uint8_t* in = in_;
        const uint8_t* const inEnd = end_;
        size_t phantom = phantom_;
        uint8_t* outBase = out_.data();
        uint8_t* out = outBase + produced_;
        uint8_t* outEnd = outBase + logicalCap_;
        bool ok = false;
        // How much output there was before the symbol being decoded near the
        // end of the data: one that took bits from beyond the data is no part
        // of the output.
        size_t symbolStart = produced_;

        constexpr uint64_t litMask = (1u << kLitLenRootBits) - 1;
        constexpr uint64_t distMask = (1u << kDistRootBits) - 1;

        for (;;) {
            // One refill covers a whole length/distance pair: at most 15 + 5
            // bits of length and 15 + 13 bits of distance.
            if (inEnd - in >= 8) {
                buf |= load64le(in) << count;
                in += (63 - count) >> 3;
                count |= 56;
            } else {
                while (count <= 56) {
                    uint64_t b = 0;
                    if (in < inEnd) b = *in++;
                    else ++phantom;
                    buf |= b << count;
                    count += 8;
                }
                if (uint64_t(phantom) * 8 > count) break;
                symbolStart = size_t(out - outBase);
            }

            uint32_t e = litLen[buf & litMask];
            if (e & kSubTable) {
                buf >>= kLitLenRootBits;
                count -= kLitLenRootBits;
                e = litLen[(e >> 16) + (buf & ((uint64_t(1) << ((e >> 4) & 15)) - 1))];
            }
            buf >>= e & 15;
            count -= e & 15;

            if (e & kLiteral) {
                if (out == outEnd) {
                    produced_ = size_t(out - outBase);
                    if (!reserveOutput(1, in)) break;
                    outBase = out_.data();
                    out = outBase + produced_;
                    outEnd = outBase + logicalCap_;
                }
                *out++ = uint8_t(e >> 16);
                continue;
            }
            if (!(e & kBase)) {
                ok = (e & kEndOfBlock) != 0;
                break;
            }

            unsigned extra = (e >> 4) & 15;
            size_t length = (e >> 16) + size_t(buf & ((uint64_t(1) << extra) - 1));
            buf >>= extra;
            count -= extra;

            uint32_t d = dist[buf & distMask];
            if (d & kSubTable) {
                buf >>= kDistRootBits;
                count -= kDistRootBits;
                d = dist[(d >> 16) + (buf & ((uint64_t(1) << ((d >> 4) & 15)) - 1))];
            }
            if (!(d & kBase)) break;
            buf >>= d & 15;
            count -= d & 15;
            extra = (d >> 4) & 15;
            size_t distance = (d >> 16) + size_t(buf & ((uint64_t(1) << extra) - 1));
            buf >>= extra;
            count -= extra;

            if (distance > size_t(out - outBase)) break;
            if (length > size_t(outEnd - out)) {
                produced_ = size_t(out - outBase);
                if (!reserveOutput(length, in)) break;
                outBase = out_.data();
                out = outBase + produced_;
                outEnd = outBase + logicalCap_;
            }

            const uint8_t* src = out - distance;
            uint8_t* stop = out + length;
            if (distance >= 8) {
                // Each eight-byte step reads only bytes already written; the
                // last step may spill into the slack past the logical end.
                do {
                    std::memcpy(out, src, 8);
                    out += 8;
                    src += 8;
                } while (out < stop);
            } else if (distance == 1) {
                std::memset(out, *src, length);
            } else {
                for (uint8_t* p = out; p < stop; ++p, ++src) *p = *src;
            }
            out = stop;
        }
        // A symbol made of bits from beyond the data is none the data
        // holds, nor is the room it asked for.
        if (uint64_t(phantom) * 8 > count) {
            out = outBase + symbolStart;
            limitReached_ = false;
        }

        bitBuf_ = buf;
        bitCount_ = count;
        in_ = in;
        phantom_ = phantom;
        produced_ = size_t(out - outBase);
        return ok;
    }

    const uint8_t* const begin_;
    const uint8_t* const end_;
    const size_t maxOutput_;
    uint64_t totalBits_ = 0;

    const uint8_t* in_ = nullptr;
    uint64_t bitBuf_ = 0;
    unsigned bitCount_ = 0;
    size_t phantom_ = 0;

    std::vector<uint8_t> out_;
    size_t produced_ = 0;
    size_t logicalCap_ = 0;   // out_ holds kOutputSlack bytes beyond this
    size_t reservedCap_ = 0;  // the room out_ has for output, cleared or not
    bool limitReached_ = false;

    std::vector<uint32_t> codeLenTable_;
    std::vector<uint32_t> litLenTable_;
    std::vector<uint32_t> distTable_;
};

}  // namespace

bool hasZlibHeader(std::span<const uint8_t> data) {
    if (data.size() < 2) return false;
    return (data[0] & 0x0F) == 8 && (unsigned(data[0]) * 256 + data[1]) % 31 == 0;
}

std::optional<std::vector<uint8_t>> inflateDeflateStream(std::span<const uint8_t> data, size_t start, size_t maxOutput,
                                                         size_t expectedOutput, std::vector<uint8_t>* beforeDamage) {
    // Keeps the size arithmetic of the output buffer far from overflow; no
    // real limit comes near this.
    maxOutput = std::min(maxOutput, std::numeric_limits<size_t>::max() / 4);
    try {
        Inflater inflater(data, start, maxOutput, expectedOutput);
        std::optional<std::vector<uint8_t>> out = inflater.run();
        if (!out && beforeDamage)
            if (std::optional<std::vector<uint8_t>> part = inflater.decodedBeforeDamage())
                *beforeDamage = std::move(*part);
        return out;
    } catch (const std::bad_alloc&) {
        // An output the machine cannot hold is as unusable as a damaged one.
        return std::nullopt;
    }
}

std::optional<std::vector<uint8_t>> inflateZlibOrRaw(std::span<const uint8_t> data,
                                                     size_t maxOutput) {
    if (data.empty()) return std::vector<uint8_t>{};
    return inflateDeflateStream(data, hasZlibHeader(data) ? 2 : 0, maxOutput);
}
