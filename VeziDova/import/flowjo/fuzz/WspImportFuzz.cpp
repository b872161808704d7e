// Any bytes given as a FlowJo .wsp workspace either fail with the import's
// own error or give workspace JSON that loads, saves, and loads again to the
// same bytes.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "VeziDova/import/flowjo/WspConverter.h"
#include "VeziDova/model/Workspace.h"
#include "base/Utf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = base::isValidUtf8(bytes) ? std::string(bytes) : base::latin1ToUtf8(bytes);
    std::string json;
    try {
        json = WspConverter::convert(text);
    } catch (const WspConverterError&) {
        return 0;
    }
    // Whatever converted must load: the import writes only what the model reads.
    const Workspace w = RiduCodec::decode(json);
    const std::string saved = RiduCodec::encode(w);
    if (RiduCodec::encode(RiduCodec::decode(saved)) != saved) std::abort();
    return 0;
}
