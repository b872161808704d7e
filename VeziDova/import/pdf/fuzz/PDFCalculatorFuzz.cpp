// libFuzzer target for PostScript calculator programs: the input is the
// program, run on two inputs for up to eight outputs. Any output count beyond
// the request is a finding; the step, stack and brace bounds keep every run short.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "VeziDova/import/pdf/PDFFunction4.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view program(reinterpret_cast<const char*>(data), size);
    const int outputs = size == 0 ? 1 : 1 + data[0] % 8;
    const auto result = PDFFunction4::evaluate(program, {0.25, 0.75}, outputs);
    if (result && result->size() != size_t(outputs)) std::abort();
    return 0;
}
