#pragma once
// The byte format that PDF's RunLengthDecode filter reads: runs of three or
// more equal bytes become (257 − run, byte), everything else literal blocks of
// up to 128 bytes, and the data ends with 128.

#include <cstdint>
#include <span>
#include <vector>

namespace RunLengthEncoder {

std::vector<uint8_t> encode(std::span<const uint8_t> data);

}  // namespace RunLengthEncoder
