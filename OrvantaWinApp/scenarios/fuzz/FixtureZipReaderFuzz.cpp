// The ZIP entry reader of the scenario checks on any bytes: the input's first
// byte picks one of a few entry names, the rest is the archive.

#include <cstddef>
#include <cstdint>
#include <span>

#include "OrvantaWinApp/scenarios/FixtureReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char* const names[] = {"ppt/slides/slide1.xml", "ppt/theme/theme1.xml", "a", ""};
    const std::span<const uint8_t> archive(data + 1, size - 1);
    const char* name = names[data[0] % 4];
    (void)zipEntrySize(archive, name);
    (void)zipEntryBytes(archive, name);
    return 0;
}
