/*
 * Builds a table of closures that answer font queries by arithmetic on the pixel size. The
 * closures share one counter record through a shared_ptr, so it lives as long as the table does;
 * it must not be null.
 */
#include "testsupport/FakeFonts.h"

#include <cstring>

namespace testsupport {

namespace {

bool isWide(char32_t c) { return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF); }

}  // namespace

NativeFontFunctions fakeFontFunctions(std::shared_ptr<FakeFontCalls> calls) {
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
    f.addMemory = [calls](const std::shared_ptr<const std::vector<uint8_t>>& bytes) {
        ++calls->addMemory;
        // The null and size tests come first, so memcmp never reads past a short buffer.
        return bytes && bytes->size() >= 4 && std::memcmp(bytes->data(), "FONT", 4) == 0;
    };
    f.faceCharAdvance = [calls](const std::u16string&, char32_t c, double px) {
        ++calls->faceAdvance;
        if (c == 'X') return -1.0;
        // Adding 0.5 and truncating rounds a positive px: 12.5 becomes 13, 13 × 0.6 is 7.8, and
        // the advance is 7.
        return static_cast<double>(static_cast<long>(static_cast<long>(px + 0.5) * 0.6));
    };
    f.faceTextMetrics = [calls](const std::u16string&, double px) -> std::optional<AscentDescent> {
        ++calls->faceMetrics;
        return AscentDescent{px * 0.9, px * 0.3};
    };
    return f;
}

}  // namespace testsupport
