// ctest-labels: model
#include "base/Base64.h"
#include "base/Dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>

#include <string>
#include <vector>

namespace {

std::string asString(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(Base64, Rfc4648Vectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},         {"f", "Zg=="},        {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base::base64Encode(std::string_view(plain)), encoded);
        auto decoded = base::base64Decode(encoded);
        ASSERT_TRUE(decoded.has_value()) << encoded;
        EXPECT_EQ(asString(*decoded), plain);
    }
}

TEST(Base64, EveryByteValueRoundTrips) {
    std::vector<uint8_t> bytes;
    for (int round = 0; round < 3; ++round) {
        for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<uint8_t>(b ^ (round * 37)));
        bytes.push_back(static_cast<uint8_t>(round));  // vary the length modulo 3
        auto text = base::base64Encode(bytes);
        EXPECT_EQ(text.size() % 4, 0u);
        auto back = base::base64Decode(text);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, bytes);
    }
    std::string appended = "data:";
    const uint8_t two[] = {0xFF, 0xFE};
    base::appendBase64(appended, two);
    EXPECT_EQ(appended, "data://4=");
}

// The encoder takes its input in words of several groups: every length up to
// a few words, after any text already in the output, gives the characters a
// plain six-bits-at-a-time reading of RFC 4648 gives.
TEST(Base64, EveryLengthEncodesAsSixBitsAtATime) {
    const auto reference = [](const std::vector<uint8_t>& in) {
        static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        uint32_t bits = 0;
        int held = 0;
        for (const uint8_t b : in) {
            bits = (bits << 8) | b;
            held += 8;
            while (held >= 6) {
                held -= 6;
                out.push_back(kAlphabet[(bits >> held) & 63]);
            }
        }
        if (held > 0) out.push_back(kAlphabet[(bits << (6 - held)) & 63]);
        while (out.size() % 4 != 0) out.push_back('=');
        return out;
    };
    std::vector<uint8_t> bytes;
    uint32_t state = 12345;
    for (size_t length = 0; length <= 64; ++length) {
        SCOPED_TRACE(length);
        EXPECT_EQ(base::base64Encode(bytes), reference(bytes));
        for (const std::string prefix : {"", "x", "data:image/jpeg;base64,"}) {
            std::string appended = prefix;
            base::appendBase64(appended, bytes);
            EXPECT_EQ(appended, prefix + reference(bytes));
        }
        state = state * 1103515245u + 12345u;
        bytes.push_back(static_cast<uint8_t>(state >> 16));
    }
}

TEST(Base64, RejectsAnythingButStrictForm) {
    const char* rejects[] = {
        "Zg=",          // bad length
        "Zm9vY",        // bad length
        "===",          // padding only, bad length
        "====",         // padding only
        "A===",         // too much padding
        "Zg==Zg==",     // padding in the middle
        "Z=g=",         // padding before data
        "Zm9v\n",       // line break
        "Zm 9v",        // space
        " Zm9",         // leading space
        "Zm9-",         // URL-safe alphabet
        "Zm9_",
        "Zm9\xC3\xA9",  // non-ASCII
    };
    for (const char* r : rejects) EXPECT_FALSE(base::base64Decode(r).has_value()) << r;
    EXPECT_FALSE(base::base64Decode(std::string_view("Zm9\0", 4)).has_value());
}

TEST(Base64, LargeInputsEncodeAlikeOnAnyNumberOfWorkers) {
    // Large enough to be split among workers and to end in a short piece,
    // with every remainder modulo 3 for the padding after it.
    std::vector<uint8_t> bytes(size_t{7} << 20);
    uint32_t seed = 1;
    for (auto& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    for (size_t size : {bytes.size() - 2, bytes.size() - 1, bytes.size()}) {
        const std::span<const uint8_t> in(bytes.data(), size);
        std::vector<std::string> texts;
        for (size_t workers : {size_t(1), size_t(8)}) {
            base::setWorkerCountForTesting(workers);
            std::string text = "data:";
            base::appendBase64(text, in);
            texts.push_back(std::move(text));
        }
        base::setWorkerCountForTesting(0);
        EXPECT_EQ(texts[0], texts[1]) << size;
        ASSERT_EQ(texts[0].substr(0, 5), "data:");
        auto back = base::base64Decode(std::string_view(texts[0]).substr(5));
        ASSERT_TRUE(back.has_value()) << size;
        EXPECT_TRUE(std::equal(back->begin(), back->end(), in.begin(), in.end())) << size;
    }
}

TEST(Base64, LargeTextsDecodeAlikeOnAnyNumberOfWorkersAndRefuseAStrayCharacterAnywhere) {
    // Texts of several chunks of groups, each ending in every padding, and
    // copies with one character outside the alphabet in the first, a middle
    // and the last chunk.
    std::vector<uint8_t> bytes((size_t{3} << 20) * 3 + 2);
    uint32_t seed = 7;
    for (auto& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    for (size_t size : {bytes.size() - 2, bytes.size() - 1, bytes.size()}) {
        const std::span<const uint8_t> in(bytes.data(), size);
        const std::string text = base::base64Encode(in);
        for (size_t workers : {size_t(1), size_t(8)}) {
            base::setWorkerCountForTesting(workers);
            const auto back = base::base64Decode(text);
            ASSERT_TRUE(back.has_value()) << size << " on " << workers;
            EXPECT_TRUE(std::equal(back->begin(), back->end(), in.begin(), in.end())) << size << " on " << workers;
            for (size_t at : {size_t(5), text.size() / 2 + 1, text.size() - 5}) {
                std::string bad = text;
                bad[at] = '-';
                EXPECT_FALSE(base::base64Decode(bad).has_value()) << size << " at " << at << " on " << workers;
            }
        }
        base::setWorkerCountForTesting(0);
    }
}

}  // namespace
