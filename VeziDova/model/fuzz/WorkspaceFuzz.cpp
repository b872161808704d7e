// Any bytes given as a workspace file either load or fail with a decoding
// error; a load saves, and the saved bytes load again to an equal workspace.
// The analysis part of whatever loaded is read by the tolerant reader, which
// never fails, and written back.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "VeziDova/model/FlowWorkspace.h"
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

    FlowWorkspace analysis = FlowWorkspace::fromJSON(w);
    JSONObject files;
    for (const auto& [name, file] : analysis.files) files.set(name, RiduWrite::fileEntry(file));
    JSONObject extras;
    extras.set("files", JSONValue(std::move(files)));
    FlowWorkspace reread = FlowWorkspace::fromJSON(extras);
    if (reread.files.size() != analysis.files.size()) std::abort();
    (void)writeJSON(JSONValue(extras));  // nothing non-finite may have come through
    return 0;
}
