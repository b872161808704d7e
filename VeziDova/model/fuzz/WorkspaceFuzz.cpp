// Any bytes given as a workspace file either load or fail with a decoding
// error; a load saves, and the saved bytes load again to an equal workspace.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "VeziDova/model/JSONIO.h"
#include "VeziDova/model/Workspace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Workspace w;
    try {
        w = RiduCodec::decode(bytes);
    } catch (const coding::DecodingError&) {
        return 0;
    }
    std::string saved = RiduCodec::encode(w);  // the model never holds a non-finite number
    Workspace again = RiduCodec::decode(saved);
    if (RiduCodec::encode(again) != saved) std::abort();
    return 0;
}
