// Any bytes after the "FlowJo" magic either fail with the .jo import's own
// error or give workspace JSON that loads, saves, and loads again to the same
// bytes.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "VeziDova/import/flowjo/JoWorkspace.h"
#include "VeziDova/model/Workspace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes = "FlowJo";
    bytes.append(reinterpret_cast<const char*>(data), size);
    std::string json;
    try {
        json = JoWorkspace::convert(bytes);
    } catch (const JoImportError& e) {
        // Only "no sample" can come out of a file that has the magic.
        if (e.kind() != JoImportError::Kind::unsupported) std::abort();
        return 0;
    }
    const Workspace w = RiduCodec::decode(json);
    const std::string saved = RiduCodec::encode(w);
    if (RiduCodec::encode(RiduCodec::decode(saved)) != saved) std::abort();
    return 0;
}
