// The two readers of the file association's stored files: a desktop entry
// and a shared-mime-info package, which anyone who can write the user's data
// folder controls. The first byte picks the reader.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "OrvantaWinApp/startup/FileAssociation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        (void)readMimePackage(text);
    } else {
        (void)readDesktopEntryValues(text);
    }
    return 0;
}
