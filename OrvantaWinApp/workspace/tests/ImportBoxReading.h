#pragma once
// The import box read back from the screen by the program's own text
// recognition, for the window tests of the import: each line of text,
// lower case and with its spacing made plain, so that what recognition
// reads is compared without either.

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "native/QVOcr.h"

namespace import_box {

// Lower case, every run of other characters one space: what text
// recognition reads is then compared without its spacing and case.
inline std::string plain(const std::string& s) {
    std::string out;
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '.' || c == ':' || c == '$' || c == '\'') {
            out += static_cast<char>(std::tolower(u));
        } else if (!out.empty() && out.back() != ' ') {
            out += ' ';
        }
    }
    return out;
}

// The lines of text in an RGB image, read at twice its size (the box's
// small type reads far more surely so).
inline std::vector<std::string> recognisedLines(const std::vector<uint8_t>& rgb, int w, int h) {
    const int W = 2 * w, H = 2 * h;
    std::vector<uint8_t> rgba(static_cast<size_t>(W) * H * 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t from = (static_cast<size_t>(y / 2) * w + x / 2) * 3;
            const size_t to = (static_cast<size_t>(y) * W + x) * 4;
            rgba[to] = rgb[from], rgba[to + 1] = rgb[from + 1], rgba[to + 2] = rgb[from + 2], rgba[to + 3] = 255;
        }
    QVOcrLine* lines = nullptr;
    int32_t count = 0;
    std::vector<std::string> out;
    if (!qvOcrRecognize(rgba.data(), static_cast<uint32_t>(W), static_cast<uint32_t>(H), &lines, &count)) return out;
    for (int32_t i = 0; i < count; ++i) out.push_back(plain(lines[i].text));
    qvOcrFreeLines(lines, count);
    return out;
}

}  // namespace import_box
