#include "base/Base64.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "base/Dispatch.h"
#include "base/PageBlock.h"

namespace base {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> makeDecodeTable() {
    std::array<int8_t, 256> t{};
    for (auto& v : t) v = -1;
    for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    return t;
}
constexpr auto kDecode = makeDecodeTable();

// Two output characters for every 12 bits, so a group of three bytes costs two
// look-ups instead of four.
constexpr std::array<std::array<char, 2>, 4096> makePairTable() {
    std::array<std::array<char, 2>, 4096> t{};
    for (size_t i = 0; i < 4096; ++i) t[i] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
    return t;
}
constexpr auto kPairs = makePairTable();

// Inputs this large are encoded on the worker pool, in chunks of this many
// bytes (whole groups).
constexpr size_t kParallelChunk = size_t{3} << 20;

// n is a multiple of 3.
void encodeGroups(const uint8_t* in, size_t n, char* o) {
    size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Two groups at a time: their six bytes read as one word, their eight
        // characters put together in one and written at once. A word reads
        // two bytes past the groups, so the last two groups go one at a time.
        const auto pair = [](uint64_t bits) {
            uint16_t p;
            std::memcpy(&p, kPairs[bits & 4095].data(), sizeof p);
            return uint64_t{p};
        };
        for (; i + 8 <= n; i += 6, o += 8) {
            uint64_t w;
            std::memcpy(&w, in + i, sizeof w);
            w = __builtin_bswap64(w);
            const uint64_t chars = pair(w >> 52) | pair(w >> 40) << 16 | pair(w >> 28) << 32 | pair(w >> 16) << 48;
            std::memcpy(o, &chars, sizeof chars);
        }
    }
    for (; i < n; i += 3, o += 4) {
        const uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
        std::memcpy(o, kPairs[v >> 12].data(), 2);
        std::memcpy(o + 2, kPairs[v & 4095].data(), 2);
    }
}

}  // namespace

void appendBase64(std::string& out, std::span<const uint8_t> in) {
    const size_t start = out.size();
    const size_t total = start + (in.size() + 2) / 3 * 4;
    out.reserve(total);
    // Before the first write, whoever reserved the room.
    adviseHugePages(out.data() + start, total - start);
    out.resize(total);
    char* o = out.data() + start;
    const size_t n = in.size();
    const size_t whole = n / 3 * 3;
    if (whole >= 2 * kParallelChunk) {
        // Chunks of whole groups encode independently into their own stretch.
        concurrentFor((whole + kParallelChunk - 1) / kParallelChunk, [&](size_t c) {
            const size_t begin = c * kParallelChunk, end = std::min(whole, begin + kParallelChunk);
            encodeGroups(in.data() + begin, end - begin, o + begin / 3 * 4);
        });
    } else {
        encodeGroups(in.data(), whole, o);
    }
    o += whole / 3 * 4;
    const size_t i = whole;
    if (n - i == 1) {
        uint32_t v = uint32_t(in[i]) << 16;
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = '=';
        o[3] = '=';
    } else if (n - i == 2) {
        uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8);
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = kAlphabet[(v >> 6) & 63];
        o[3] = '=';
    }
}

std::string base64Encode(std::span<const uint8_t> bytes) {
    std::string s;
    appendBase64(s, bytes);
    return s;
}

std::string base64Encode(std::string_view bytes) {
    return base64Encode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

namespace {

// For each of the four places of a group, each character's six bits already
// shifted into place; a character outside the alphabet sets the top bit,
// so that one test over the whole group finds it.
constexpr uint32_t kBad = 0x80000000u;
constexpr std::array<std::array<uint32_t, 256>, 4> makePlaceTables() {
    std::array<std::array<uint32_t, 256>, 4> t{};
    for (size_t place = 0; place < 4; ++place) {
        for (size_t c = 0; c < 256; ++c) {
            const int8_t v = kDecode[c];
            t[place][c] = v < 0 ? kBad : uint32_t(v) << (18 - 6 * place);
        }
    }
    return t;
}
constexpr auto kPlaces = makePlaceTables();

// Decodes whole groups without padding; false at the first character outside
// the alphabet.
bool decodeGroups(const uint8_t* in, size_t groups, uint8_t* o) {
    for (size_t g = 0; g < groups; ++g, in += 4, o += 3) {
        const uint32_t v = kPlaces[0][in[0]] | kPlaces[1][in[1]] | kPlaces[2][in[2]] | kPlaces[3][in[3]];
        if (v & kBad) return false;
        o[0] = uint8_t(v >> 16);
        o[1] = uint8_t(v >> 8);
        o[2] = uint8_t(v);
    }
    return true;
}

// Decoded texts this large are split among the workers, in chunks of this
// many groups.
constexpr size_t kParallelGroups = size_t{1} << 20;

}  // namespace

std::optional<std::vector<uint8_t>> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    size_t pad = 0;
    if (!text.empty() && text.back() == '=') {
        pad = 1;
        if (text[text.size() - 2] == '=') pad = 2;
    }
    std::vector<uint8_t> out;
    out.resize(text.size() / 4 * 3 - pad);
    const uint8_t* in = reinterpret_cast<const uint8_t*>(text.data());
    const size_t groups = text.size() / 4;
    if (groups == 0) return out;
    // Every group but a padded last one decodes alike.
    const size_t whole = pad ? groups - 1 : groups;
    uint8_t* o = out.data();
    if (whole >= 2 * kParallelGroups) {
        const size_t chunks = (whole + kParallelGroups - 1) / kParallelGroups;
        std::vector<uint8_t> ok(chunks, 0);
        concurrentFor(chunks, [&](size_t c) {
            const size_t begin = c * kParallelGroups, end = std::min(whole, begin + kParallelGroups);
            ok[c] = decodeGroups(in + begin * 4, end - begin, o + begin * 3);
        });
        if (std::find(ok.begin(), ok.end(), 0) != ok.end()) return std::nullopt;
    } else if (!decodeGroups(in, whole, o)) {
        return std::nullopt;
    }
    if (pad == 0) return out;
    const uint8_t* q = in + whole * 4;
    const int a = kDecode[q[0]], b = kDecode[q[1]];
    const int c = pad == 2 ? 0 : kDecode[q[2]];
    if ((a | b | c) < 0) return std::nullopt;
    const uint32_t v = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6);
    o += whole * 3;
    o[0] = uint8_t(v >> 16);
    if (pad == 1) o[1] = uint8_t(v >> 8);
    return out;
}

}  // namespace base
