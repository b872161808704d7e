// libFuzzer target for the stream filters and predictors. The first bytes
// choose the filter, the output limit and the predictor's parameters; the
// rest is the stream's data. An output beyond the limit is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "VeziDova/codecs/Inflate.h"
#include "VeziDova/import/pdf/PDFFilters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    const size_t cap = size_t(1) << (data[1] % 21);
    const std::span<const uint8_t> input(data + 6, size - 6);

    std::optional<std::vector<uint8_t>> out;
    switch (data[0] % 6) {
        case 0: out = inflateZlibOrRaw(input, cap); break;
        case 1: out = OrvPDFFilters::lzwDecode(input, 0, cap); break;
        case 2: out = OrvPDFFilters::lzwDecode(input, 1, cap); break;
        case 3: out = OrvPDFFilters::ascii85Decode(input, cap); break;
        case 4: out = OrvPDFFilters::asciiHexDecode(input, cap); break;
        default: out = OrvPDFFilters::runLengthDecode(input, cap); break;
    }
    if (out && out->size() > cap) std::abort();
    // LZW hands over what came out before damage only when the decoding
    // fails, never beyond the limit, and asking changes no result.
    if (data[0] % 6 == 1 || data[0] % 6 == 2) {
        std::vector<uint8_t> before;
        const auto again = OrvPDFFilters::lzwDecode(input, data[0] % 6 == 1 ? 0 : 1, cap, &before);
        if (again != out || (out && !before.empty()) || before.size() > cap) std::abort();
    }

    // The predictor runs on the raw data as well, so that short rows and
    // odd parameters meet it without a filter in front.
    OrvPDFPredictor::Params params;
    params.predictor = (data[2] % 2 == 0) ? 2 : 10 + data[2] % 6;
    params.colors = 1 + data[3] % 8;
    params.bitsPerComponent = int64_t{1} << (data[4] % 5);
    params.columns = 1 + data[5] * 7;
    const std::vector<uint8_t> source = out ? *out : std::vector<uint8_t>(input.begin(), input.end());
    const size_t rowBytes = size_t((params.colors * params.bitsPerComponent * params.columns + 7) / 8);
    if (auto predicted = OrvPDFPredictor::apply(source, params);
        predicted && predicted->size() > source.size() + rowBytes)
        std::abort();
    return 0;
}
