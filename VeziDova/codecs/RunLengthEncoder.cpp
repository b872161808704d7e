/*
 * Greedy encoder for the format PDF's RunLengthDecode filter reads: at each position it emits
 * either a run of three or more equal bytes or a literal block that stops before the next such
 * run.
 */
#include "VeziDova/codecs/RunLengthEncoder.h"

namespace RunLengthEncoder {
namespace {

constexpr size_t kMaxBlock = 128;

size_t runAt(std::span<const uint8_t> data, size_t p) {
    size_t n = 1;
    while (n < kMaxBlock && p + n < data.size() && data[p + n] == data[p]) ++n;
    return n;
}

bool runOfThreeAt(std::span<const uint8_t> data, size_t q) {
    return q + 2 < data.size() && data[q] == data[q + 1] && data[q] == data[q + 2];
}

}  // namespace

std::vector<uint8_t> encode(std::span<const uint8_t> data) {
    std::vector<uint8_t> out;
    out.reserve(data.size() / 2 + 16);
    size_t p = 0;
    while (p < data.size()) {
        size_t run = runAt(data, p);
        if (run >= 3) {
            // Runs of 3 to 128 bytes give 254 down to 129, which keeps 128 free for the end
            // marker.
            out.push_back(static_cast<uint8_t>(257 - run));
            out.push_back(data[p]);
            p += run;
            continue;
        }
        // Pairs stay inside literal blocks: a two-byte run would cost as much as
        // it saves and split the block.
        size_t end = p + 1;
        while (end < data.size() && end - p < kMaxBlock && !runOfThreeAt(data, end)) ++end;
        // Literal lengths 1 to 128 are stored as 0 to 127.
        out.push_back(static_cast<uint8_t>(end - p - 1));
        out.insert(out.end(), data.begin() + static_cast<ptrdiff_t>(p),
                   data.begin() + static_cast<ptrdiff_t>(end));
        p = end;
    }
    // The end marker is written for empty input too.
    out.push_back(128);
    return out;
}

}  // namespace RunLengthEncoder
