#include "VeziDova/import/pdf/PDFAnnotationDecode.h"

#include "VeziDova/model/JSONCoding.h"
#include "base/PageBlock.h"

#include <cmath>
#include <cstdio>

namespace {

// A saved file can hold no infinity or NaN, so a dictionary carrying one is
// no layout record either.
bool allFinite(const JSONValue& v, int depth = 0) {
    if (depth > 64) return false;
    if (const double* d = v.ifNumber()) return std::isfinite(*d);
    if (const auto* a = v.ifArray()) {
        for (const JSONValue& e : *a)
            if (!allFinite(e, depth + 1)) return false;
    }
    if (const auto* o = v.ifObject()) {
        for (const auto& [key, value] : *o)
            if (!allFinite(value, depth + 1)) return false;
    }
    return true;
}

}  // namespace

std::string droppedAnnotationsLine(size_t raw, size_t decoded) {
    if (raw == decoded) return {};
    return "OrvPDFDecode: " + std::to_string(raw - decoded) + " 件の注釈がデコード失敗により脱落 (raw=" +
           std::to_string(raw) + " decoded=" + std::to_string(decoded) + ")";
}

void logDroppedAnnotations(const std::vector<Annotation>& decoded, size_t raw) {
    const std::string line = droppedAnnotationsLine(raw, decoded.size());
    if (!line.empty()) std::printf("%s\n", line.c_str());
}

std::vector<Annotation> decodeImportedAnnotations(std::vector<JSONObject> dicts) {
    std::vector<Annotation> out;
    out.reserve(dicts.size());
    // A page of many thousand objects fills tens of megabytes here at once.
    base::adviseHugePages(out.data(), out.capacity() * sizeof(Annotation));
    const size_t raw = dicts.size();
    // Each record is read where it stays, under one key path: a record that
    // decodes leaves the path empty, one that throws is dropped with it.
    coding::Path path;
    for (JSONObject& d : dicts) {
        JSONValue value(std::move(d));
        if (!allFinite(value)) continue;
        Annotation& a = out.emplace_back();
        try {
            coding::Codec<Annotation>::decode(value, a, path);
        } catch (const coding::DecodingError&) {
            // Dropped and counted below.
            out.pop_back();
            path = coding::Path();
        }
    }
    logDroppedAnnotations(out, raw);
    return out;
}
