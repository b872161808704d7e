#pragma once
// A deterministic font layer for layout tests: every character advances half
// its pixel size (CJK ideographs and kana a whole size), ascent and descent
// are 0.75 and 0.25 of the size, and no font has underline data. Installed
// under the shared resolver, so layout tables do not depend on the fonts of
// the machine.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "VeziDova/text/AnnotFontResolver.h"

namespace testsupport {

// How often each function of the fake was asked.
struct FakeFontCalls {
    std::atomic<int> advance{0};
    std::atomic<int> textMetrics{0};
    std::atomic<int> outline{0};
    std::atomic<int> addMemory{0};
    std::atomic<int> faceAdvance{0};
    std::atomic<int> faceMetrics{0};
};

// Embedded fonts: bytes that start with "FONT" are accepted; their face
// advances are round(px) × 0.6 rounded down to whole pixels, and they lack the
// letter 'X'.
NativeFontFunctions fakeFontFunctions(std::shared_ptr<FakeFontCalls> calls = std::make_shared<FakeFontCalls>());

// Installs the fake under the shared resolver for the life of a test.
class FakeFontTest : public ::testing::Test {
protected:
    void SetUp() override { AnnotFontResolver::resetForTesting(fakeFontFunctions(calls)); }
    void TearDown() override { AnnotFontResolver::resetForTesting(); }
    std::shared_ptr<FakeFontCalls> calls = std::make_shared<FakeFontCalls>();
};

}  // namespace testsupport
