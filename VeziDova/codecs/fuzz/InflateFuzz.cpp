// libFuzzer target for the DEFLATE decoder. Besides looking for crashes it
// holds the decoder to the bit-at-a-time reference of the tests: any input on
// which the two disagree is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "VeziDova/codecs/Inflate.h"
#include "VeziDova/codecs/tests/ReferenceInflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> input(data, size);

    // The first byte picks a limit, so that running into it is explored too.
    const size_t cap = size == 0 ? 0 : (size_t(1) << (data[0] % 21));

    auto wrapped = inflateZlibOrRaw(input, cap);
    if (wrapped && wrapped->size() > cap) std::abort();

    auto raw = inflateDeflateStream(input, 0, cap);
    if (raw && raw->size() > cap) std::abort();
    // The second byte announces an output size, right or wrong: it may only
    // size the buffers, never change what comes out.
    if (size >= 2) {
        const size_t announced = (size_t(1) << (data[1] % 24)) + data[1] % 3 - 1;
        if (inflateDeflateStream(input, 0, cap, announced) != raw) std::abort();
    }
    // Asking for what came out before the damage may not change the result,
    // and what comes out that way keeps to the limit too.
    std::vector<uint8_t> before;
    if (inflateDeflateStream(input, 0, cap, 0, &before) != raw) std::abort();
    if (before.size() > cap || (raw && !before.empty())) std::abort();
    if (size <= 4096) {
        auto ref = reference_inflate::inflate(input, 0, cap);
        if (ref != raw) std::abort();
    }
    return 0;
}
