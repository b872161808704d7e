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

// A polygon's points read straight into the record: the generic reading goes
// through a key path and a codec call per coordinate, which on a page of tens
// of thousands of polygons is much of the reading. Nothing when the value is
// not a list of lists of finite numbers: the generic reading then refuses it.
std::optional<std::vector<std::vector<double>>> pointLists(const JSONValue& v) {
    const JSONValue::Array* rows = v.ifArray();
    if (!rows || rows->size() > coding::kMaxListBytes / sizeof(std::vector<double>)) return std::nullopt;
    std::vector<std::vector<double>> out;
    out.reserve(rows->size());
    for (const JSONValue& row : *rows) {
        const JSONValue::Array* xs = row.ifArray();
        if (!xs || xs->size() > coding::kMaxListBytes / sizeof(double)) return std::nullopt;
        std::vector<double>& p = out.emplace_back();
        p.reserve(xs->size());
        for (const JSONValue& x : *xs) {
            const double* d = x.ifNumber();
            if (!d || !std::isfinite(*d)) return std::nullopt;
            p.push_back(*d);
        }
    }
    return out;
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
        // Read here, the points are left out of the generic reading as if
        // absent, and put in place once the rest of the record has read.
        std::optional<std::vector<std::vector<double>>> points;
        if (JSONValue* p = value.ifObject()->find("points"); p && !p->isNull()) {
            points = pointLists(*p);
            if (points) *p = JSONValue();
        }
        Annotation& a = out.emplace_back();
        try {
            coding::Codec<Annotation>::decode(value, a, path);
            if (points) a.points = std::move(*points);
        } catch (const coding::DecodingError&) {
            // Dropped and counted below.
            out.pop_back();
            path = coding::Path();
        }
    }
    logDroppedAnnotations(out, raw);
    return out;
}
