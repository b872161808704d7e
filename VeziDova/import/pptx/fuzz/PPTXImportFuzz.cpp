// libFuzzer target: a whole PowerPoint import of arbitrary bytes, with caps
// small enough for the fuzzer's memory limit. Every number that comes out
// must be finite, and every slide must carry its size.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "VeziDova/import/pptx/OrvPPTXImport.h"

namespace {

void checkFinite(const JSONValue& v, int depth) {
    if (depth > 64) std::abort();
    if (const double* n = v.ifNumber(); n && !std::isfinite(*n)) std::abort();
    if (const JSONValue::Array* a = v.ifArray())
        for (const JSONValue& e : *a) checkFinite(e, depth + 1);
    if (const JSONObject* o = v.ifObject())
        for (const auto& [key, e] : *o) checkFinite(e, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PPTXImportLimits limits;
    limits.zip.maxEntryBytes = 8 << 20;
    limits.zip.maxTotalBytes = 64 << 20;
    limits.xml.maxNodes = 200'000;
    limits.maxObjectsPerSlide = 20'000;
    const auto importer = OrvPPTXImport::create(std::vector<uint8_t>(data, data + size), {}, {}, limits);
    if (!importer) return 0;
    for (const JSONObject& slide : importer->importSlide(0, 0, false)) {
        if (!slide.find("width") || !slide.find("height") || !slide.find("annots")) std::abort();
        checkFinite(JSONValue(slide), 0);
    }
    return 0;
}
