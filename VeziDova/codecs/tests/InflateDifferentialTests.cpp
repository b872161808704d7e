// ctest-labels: codecs
// The decoder against zlib on streams zlib writes, and against the bit-at-a-time
// reference on everything else: truncated, mutated and random input. All random
// choices come from fixed seeds, so a failure names the case that reproduces it.
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "VeziDova/codecs/Inflate.h"
#include "VeziDova/codecs/tests/ReferenceInflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Deterministic on every platform: only the engine's raw output is used.
struct Rng {
    std::mt19937_64 engine;
    explicit Rng(uint64_t seed) : engine(seed) {}
    uint64_t below(uint64_t n) { return n == 0 ? 0 : engine() % n; }
    bool chance(unsigned percent) { return below(100) < percent; }
};

// Data of several characters, so that zlib picks stored, fixed and dynamic
// blocks, short and long codes, near and far matches.
Bytes makeData(Rng& rng, size_t size) {
    static const char* const words[] = {"the ",    "event ",  "gate ",   "channel ", "FSC-A ", "SSC-H ",
                                        "CD3+ ",   "0.5 ",    "1024 ",   "\n",       "sample ", "population ",
                                        "layout ", "<plot> ", "</plot>", "\t",       "%PDF-",  "stream\r\n"};
    Bytes out;
    out.reserve(size);
    const unsigned kind = unsigned(rng.below(5));
    while (out.size() < size) {
        switch (kind) {
            case 0:  // incompressible
                out.push_back(uint8_t(rng.engine()));
                break;
            case 1: {  // words
                const char* w = words[rng.below(std::size(words))];
                out.insert(out.end(), w, w + std::strlen(w));
                break;
            }
            case 2: {  // runs of one byte
                size_t run = 1 + rng.below(300);
                out.insert(out.end(), run, uint8_t(rng.below(4)));
                break;
            }
            case 3: {  // a skewed alphabet: some bytes very rare, so codes get long
                uint64_t r = rng.engine();
                int b = 0;
                while ((r & 1) && b < 40) {
                    ++b;
                    r >>= 1;
                }
                out.push_back(uint8_t('a' + b));
                break;
            }
            default: {  // copies from far back mixed with noise
                if (out.size() > 100 && rng.chance(70)) {
                    size_t from = rng.below(out.size());
                    size_t len = std::min<size_t>(1 + rng.below(400), out.size() - from);
                    for (size_t i = 0; i < len; ++i) out.push_back(out[from + i]);
                } else {
                    out.push_back(uint8_t(rng.engine()));
                }
                break;
            }
        }
    }
    out.resize(size);
    return out;
}

struct StreamSettings {
    int level = 6;
    bool wrapped = true;
    int memLevel = 8;
    int strategy = Z_DEFAULT_STRATEGY;
    bool flushes = false;
};

// Compresses with zlib, optionally flushing and changing the level along the
// way so that one stream mixes block kinds and empty stored blocks.
Bytes zlibCompress(const Bytes& data, const StreamSettings& settings, Rng& rng) {
    z_stream z{};
    int rc = deflateInit2(&z, settings.level, Z_DEFLATED, settings.wrapped ? 15 : -15, settings.memLevel, settings.strategy);
    EXPECT_EQ(rc, Z_OK);
    Bytes out(deflateBound(&z, uLong(data.size())) + 1024 + data.size() / 8);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    size_t pos = 0;
    while (true) {
        size_t chunk = data.size() - pos;
        int flush = Z_FINISH;
        if (settings.flushes && chunk > 0) {
            chunk = std::min<size_t>(chunk, 1 + rng.below(4000));
            static const int kinds[] = {Z_NO_FLUSH, Z_SYNC_FLUSH, Z_FULL_FLUSH, Z_PARTIAL_FLUSH, Z_BLOCK};
            flush = pos + chunk == data.size() ? Z_FINISH : kinds[rng.below(5)];
        }
        z.next_in = const_cast<Bytef*>(data.data() + pos);
        z.avail_in = uInt(chunk);
        rc = deflate(&z, flush);
        EXPECT_TRUE(rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR);
        pos += chunk - z.avail_in;
        if (flush == Z_FINISH) {
            EXPECT_EQ(rc, Z_STREAM_END);
            break;
        }
        if (settings.flushes && rng.chance(10)) deflateParams(&z, int(rng.below(10)), settings.strategy);
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// zlib's own reading of the stream, as the check that the compressor and our
// expectation agree.
Bytes zlibInflate(const Bytes& stream, bool wrapped, size_t size) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, wrapped ? 15 : -15), Z_OK);
    Bytes out(size + 1);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

size_t pickSize(Rng& rng, size_t i) {
    if (i % 50 == 0) return 0;
    switch (rng.below(10)) {
        case 0: case 1: case 2: return rng.below(64);
        case 3: case 4: case 5: return rng.below(4096);
        case 6: case 7: case 8: return rng.below(40000);  // more than one block at small memLevels
        default: return rng.below(300000);                // several blocks at any setting
    }
}

constexpr int kShards = 10;
constexpr int kStreamsPerShard = 1000;

class InflateAgainstZlib : public ::testing::TestWithParam<int> {};

TEST_P(InflateAgainstZlib, RandomStreamsInflateToZlibsOutput) {
    static const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (int k = 0; k < kStreamsPerShard; ++k) {
        const size_t index = size_t(GetParam()) * kStreamsPerShard + size_t(k);
        Rng rng(0x5eed0000 + index);
        const Bytes data = makeData(rng, pickSize(rng, index));
        StreamSettings settings;
        settings.level = int(index % 10);
        settings.wrapped = (index / 10) % 2 == 0;
        settings.memLevel = 1 + int(rng.below(9));
        settings.strategy = rng.chance(40) ? strategies[rng.below(5)] : Z_DEFAULT_STRATEGY;
        settings.flushes = rng.chance(25);
        const Bytes stream = zlibCompress(data, settings, rng);
        SCOPED_TRACE("stream " + std::to_string(index) + ", " + std::to_string(data.size()) + " bytes, level " +
                     std::to_string(settings.level) + (settings.wrapped ? ", zlib" : ", raw"));
        ASSERT_EQ(zlibInflate(stream, settings.wrapped, data.size()), data);

        // The exact output size is enough room, one byte less is not.
        auto ours = settings.wrapped ? inflateZlibOrRaw(stream, data.size()) : inflateDeflateStream(stream, 0, data.size());
        ASSERT_TRUE(ours.has_value());
        ASSERT_TRUE(*ours == data);
        if (!data.empty() && k % 10 == 0) {
            EXPECT_EQ(inflateDeflateStream(stream, settings.wrapped ? 2 : 0, data.size() - 1), std::nullopt);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, InflateAgainstZlib, ::testing::Range(0, kShards));

// Streams small enough for the reference decoder to read many variants of.
std::vector<Bytes> smallStreams() {
    std::vector<Bytes> streams;
    for (uint64_t seed = 0; seed < 24; ++seed) {
        Rng rng(0xF1C0 + seed);
        Bytes data = makeData(rng, 200 + rng.below(3000));
        StreamSettings settings;
        settings.level = int(seed % 10);
        settings.wrapped = false;
        settings.memLevel = seed % 3 == 0 ? 1 : 8;
        settings.strategy = seed % 4 == 1 ? Z_FIXED : Z_DEFAULT_STRATEGY;
        settings.flushes = seed % 2 == 0;
        streams.push_back(zlibCompress(data, settings, rng));
    }
    return streams;
}

// Every prefix of each fixture: the two decoders agree, and whatever comes out
// is a beginning of the full output (a cut at a block boundary keeps the blocks
// before it).
TEST(InflateDamage, EveryTruncationAgreesWithTheReference) {
    for (const Bytes& stream : smallStreams()) {
        const Bytes full = *reference_inflate::inflate(stream, 0, SIZE_MAX);
        for (size_t n = 0; n < stream.size(); ++n) {
            std::span<const uint8_t> cut(stream.data(), n);
            auto ours = inflateDeflateStream(cut, 0, full.size());
            auto ref = reference_inflate::inflate(cut, 0, full.size());
            ASSERT_EQ(ours, ref) << "cut at " << n;
            if (ours) {
                ASSERT_LE(ours->size(), full.size());
                ASSERT_TRUE(std::equal(ours->begin(), ours->end(), full.begin()));
            }
        }
    }
}

// What zlib writes out of a raw stream before it ends or breaks off.
Bytes zlibPrefix(std::span<const uint8_t> stream, size_t room) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    Bytes out(room + 1);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    inflate(&z, Z_SYNC_FLUSH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

// A stream cut anywhere gives, when asked, what came out before the cut:
// the same bytes zlib writes out of it, no symbol that would need the bits
// the cut took, the stored bytes up to the cut. A stream stopped by the
// output limit gives no part.
TEST(InflateDamage, ACutStreamGivesWhatZlibReadsBeforeTheCut) {
    size_t parts = 0;
    for (const Bytes& stream : smallStreams()) {
        const Bytes full = *reference_inflate::inflate(stream, 0, SIZE_MAX);
        for (size_t n = 0; n < stream.size(); ++n) {
            std::span<const uint8_t> cut(stream.data(), n);
            Bytes before{0xEE};
            if (inflateDeflateStream(cut, 0, full.size(), 0, &before)) continue;
            ASSERT_EQ(before, zlibPrefix(cut, full.size())) << "cut at " << n;
            parts += before.empty() ? 0 : 1;
        }
        if (full.size() > 1) {
            Bytes before{0xEE};
            ASSERT_EQ(inflateDeflateStream(stream, 0, full.size() - 1, 0, &before), std::nullopt);
            EXPECT_EQ(before, Bytes{0xEE});
        }
    }
    EXPECT_GT(parts, 1000u);
}

// Damaged streams: flipped bits, overwritten, inserted and removed bytes, cut
// tails. The decoders agree on every one, and no output exceeds the limit.
TEST(InflateDamage, MutatedStreamsAgreeWithTheReference) {
    const std::vector<Bytes> streams = smallStreams();
    Rng rng(0xBADC0DE);
    size_t decoded = 0;
    for (int iteration = 0; iteration < 30000; ++iteration) {
        Bytes s = streams[rng.below(streams.size())];
        const int edits = 1 + int(rng.below(4));
        for (int e = 0; e < edits && !s.empty(); ++e) {
            size_t at = rng.below(s.size());
            switch (rng.below(5)) {
                case 0: s[at] ^= uint8_t(1u << rng.below(8)); break;
                case 1: s[at] = uint8_t(rng.engine()); break;
                case 2: s.insert(s.begin() + long(at), uint8_t(rng.engine())); break;
                case 3: s.erase(s.begin() + long(at)); break;
                default: s.resize(at); break;
            }
        }
        const size_t cap = rng.chance(20) ? rng.below(4096) : 1 << 16;
        auto ours = inflateDeflateStream(s, 0, cap);
        auto ref = reference_inflate::inflate(s, 0, cap);
        ASSERT_EQ(ours, ref) << "iteration " << iteration;
        if (ours) {
            ASSERT_LE(ours->size(), cap);
            ++decoded;
        }
    }
    // Keeps the loop honest: some damage must still leave decodable data.
    EXPECT_GT(decoded, 100u);
}

// Random bytes reach the odd corners of dynamic headers: over-subscribed and
// incomplete code sets, missing end-of-block codes, unusable symbols.
TEST(InflateDamage, RandomBytesAgreeWithTheReference) {
    Rng rng(0xD1CE);
    for (int iteration = 0; iteration < 30000; ++iteration) {
        Bytes s(1 + rng.below(300));
        for (auto& b : s) b = uint8_t(rng.engine());
        // Most streams should start a block that is not stored.
        if (rng.chance(60)) s[0] = uint8_t((s[0] & ~6u) | (rng.chance(50) ? 4u : 2u));
        auto ours = inflateDeflateStream(s, 0, 1 << 16);
        auto ref = reference_inflate::inflate(s, 0, 1 << 16);
        ASSERT_EQ(ours, ref) << "iteration " << iteration;
    }
}

// Decoders share nothing but the fixed tables, built once on first use: many
// threads starting at the same time must all get the same answers (the
// sanitizer builds watch for races here).
TEST(InflateThreads, ConcurrentDecodesAgree) {
    const std::vector<Bytes> streams = smallStreams();
    std::vector<Bytes> expected;
    for (const Bytes& s : streams) expected.push_back(*reference_inflate::inflate(s, 0, SIZE_MAX));
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                for (size_t i = 0; i < streams.size(); ++i) {
                    size_t k = (i + size_t(t) * 3) % streams.size();
                    auto out = inflateDeflateStream(streams[k], 0, expected[k].size());
                    if (!out || *out != expected[k]) ++mismatches[size_t(t)];
                }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

}  // namespace
