#pragma once
// A deterministic font layer for layout tests: every character advances half
// its pixel size (CJK ideographs and kana a whole size), ascent and descent
// are 0.75 and 0.25 of the size, and no font has underline data. Installed
// under the shared resolver, so layout tables do not depend on the fonts of
// the machine.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "VeziDova/text/AnnotFontResolver.h"

namespace fakefonts {

struct Calls {
    std::atomic<int> advance{0};
    std::atomic<int> textMetrics{0};
    std::atomic<int> outline{0};
    std::atomic<int> addMemory{0};
    std::atomic<int> faceAdvance{0};
    std::atomic<int> faceMetrics{0};
};

inline bool isWide(char32_t c) { return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF); }

// Embedded fonts: bytes that start with "FONT" are accepted; their face
// advances are round(px) × 0.6 rounded down to whole pixels, and they lack the
// letter 'X'.
inline NativeFontFunctions functions(std::shared_ptr<Calls> calls = std::make_shared<Calls>()) {
    NativeFontFunctions f;
    f.charAdvance = [calls](int32_t, bool, bool, char32_t c, double px) {
        ++calls->advance;
        return isWide(c) ? px : px * 0.5;
    };
    f.textMetrics = [calls](int32_t, bool, bool, double px) {
        ++calls->textMetrics;
        return AscentDescent{px * 0.75, px * 0.25};
    };
    f.outlineMetrics = [calls](int32_t, bool, bool, double) {
        ++calls->outline;
        return UnderlineMetrics{0, 0};
    };
    f.addMemory = [calls](std::span<const uint8_t> bytes) {
        ++calls->addMemory;
        return bytes.size() >= 4 && std::memcmp(bytes.data(), "FONT", 4) == 0;
    };
    f.faceCharAdvance = [calls](const std::u16string&, char32_t c, double px) {
        ++calls->faceAdvance;
        if (c == 'X') return -1.0;
        return static_cast<double>(static_cast<long>(static_cast<long>(px + 0.5) * 0.6));
    };
    f.faceTextMetrics = [calls](const std::u16string&, double px) -> std::optional<AscentDescent> {
        ++calls->faceMetrics;
        return AscentDescent{px * 0.9, px * 0.3};
    };
    return f;
}

// Installs the fake under the shared resolver for the life of a test.
class FakeFontTest : public ::testing::Test {
protected:
    void SetUp() override { AnnotFontResolver::resetForTesting(functions(calls)); }
    void TearDown() override { AnnotFontResolver::resetForTesting(); }
    std::shared_ptr<Calls> calls = std::make_shared<Calls>();
};

}  // namespace fakefonts
