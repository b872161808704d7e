/*
 * Converts a compensation preset to JSON text and back, builds the key it is stored under, and
 * prepares the sorted rows and display strings of the preset list. Writing runs from encode
 * through the two toJSON methods to the JSON writer; reading runs from decode through the two
 * fromJSON methods, which check types only. decodePreset goes further and compares names and
 * matrix shape with the sample before handing out a Spillover. Unusable input gives an empty
 * optional or "-" rather than a partly filled result.
 */
#include "VeziDova/fcs/CompPreset.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <time.h>

#include "VeziDova/model/JSONIO.h"
#include "base/Base64.h"
#include "base/IsoTime.h"
#include "base/Unicode.h"
#include "base/Utf.h"

namespace CompMath {

namespace {

// A missing key and a value of another type give the same empty result, so callers cannot tell
// them apart. An empty string is still a value and is returned as one.
std::optional<std::string> stringMember(const JSONObject& obj, std::string_view key) {
    const JSONValue* v = obj.find(key);
    if (!v || !v->isString()) return std::nullopt;
    return *v->ifString();
}

// Line breaks and the Unicode space separators; all lie in the BMP.
bool isWhiteSpaceOrNewline(char16_t c) {
    // The first range covers tab, line feed, vertical tab, form feed and carriage return; 0x85 is
    // the next-line control. The zero-width space 0x200B lies just past 0x200A and does not count.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

JSONValue CompPreset::SpilloverJSON::toJSON() const {
    JSONValue::Array namesArr;
    namesArr.reserve(names.size());
    for (const auto& n : names) namesArr.emplace_back(n);
    JSONValue::Array rows;
    rows.reserve(mat.size());
    for (const auto& row : mat) {
        JSONValue::Array r;
        r.reserve(row.size());
        for (double v : row) r.emplace_back(v);
        rows.emplace_back(std::move(r));
    }
    JSONObject obj;
    obj.set("names", JSONValue(std::move(namesArr)));
    obj.set("mat", JSONValue(std::move(rows)));
    return JSONValue(std::move(obj));
}

// One element of the wrong type rejects the whole matrix. The shape is not compared with the
// names: two names with three rows pass here and are stopped by matrixFitsNames in decodePreset.
std::optional<CompPreset::SpilloverJSON> CompPreset::SpilloverJSON::fromJSON(const JSONValue& value) {
    const JSONObject* obj = value.ifObject();
    if (!obj) return std::nullopt;
    const JSONValue* namesV = obj->find("names");
    const JSONValue* matV = obj->find("mat");
    if (!namesV || !matV || !namesV->isArray() || !matV->isArray()) return std::nullopt;
    SpilloverJSON out;
    out.names.reserve(namesV->ifArray()->size());
    for (const JSONValue& n : *namesV->ifArray()) {
        if (!n.isString()) return std::nullopt;
        out.names.push_back(*n.ifString());
    }
    out.mat.reserve(matV->ifArray()->size());
    for (const JSONValue& rowV : *matV->ifArray()) {
        const JSONValue::Array* row = rowV.ifArray();
        if (!row) return std::nullopt;
        std::vector<double> r;
        r.reserve(row->size());
        for (const JSONValue& x : *row) {
            const double* d = x.ifNumber();
            if (!d) return std::nullopt;
            r.push_back(*d);
        }
        out.mat.push_back(std::move(r));
    }
    return out;
}

JSONValue CompPreset::toJSON() const {
    JSONObject pnvObj;
    // The map hands its keys over in byte order, so "$P10V" comes before "$P2V".
    for (const auto& [k, v] : pnvs) pnvObj.set(k, JSONValue(v));
    JSONObject obj;
    obj.set("savedAt", JSONValue(savedAt));
    obj.set("cyt", JSONValue(cyt));
    obj.set("cytsn", JSONValue(cytsn));
    obj.set("pnvs", JSONValue(std::move(pnvObj)));
    obj.set("spillover", spillover.toJSON());
    return JSONValue(std::move(obj));
}

std::optional<CompPreset> CompPreset::fromJSON(const JSONValue& value) {
    const JSONObject* obj = value.ifObject();
    if (!obj) return std::nullopt;
    CompPreset out;
    auto savedAt = stringMember(*obj, "savedAt");
    auto cyt = stringMember(*obj, "cyt");
    auto cytsn = stringMember(*obj, "cytsn");
    if (!savedAt || !cyt || !cytsn) return std::nullopt;
    out.savedAt = std::move(*savedAt);
    out.cyt = std::move(*cyt);
    out.cytsn = std::move(*cytsn);
    const JSONValue* pnvsV = obj->find("pnvs");
    if (!pnvsV || !pnvsV->isObject()) return std::nullopt;
    for (const auto& [k, v] : *pnvsV->ifObject()) {
        if (!v.isString()) return std::nullopt;
        out.pnvs[k] = *v.ifString();
    }
    const JSONValue* spillV = obj->find("spillover");
    if (!spillV) return std::nullopt;
    auto spill = SpilloverJSON::fromJSON(*spillV);
    if (!spill) return std::nullopt;
    out.spillover = std::move(*spill);
    return out;
}

// Only the writer's own error becomes an empty result; other exceptions, such as a failed
// allocation, reach the caller.
std::optional<std::string> CompPreset::encode() const {
    try {
        return writeJSON(toJSON());
    } catch (const JSONEncodeError&) {
        return std::nullopt;
    }
}

std::optional<CompPreset> CompPreset::decode(std::string_view bytes) {
    try {
        return fromJSON(parseJSON(bytes));
    } catch (const std::exception&) {  // unreadable bytes are simply no preset
        return std::nullopt;
    }
}

// The voltages go in as an array, so their order is part of the key: "400", "500" and "500", "400"
// give two different keys.
std::optional<std::string> presetKey(std::string_view cytometer, std::string_view serialNumber,
                                     const std::vector<std::string>& voltages) {
    JSONValue::Array arr;
    arr.reserve(voltages.size());
    for (const auto& v : voltages) arr.emplace_back(v);
    JSONObject obj;
    obj.set("cyt", JSONValue(cytometer));
    obj.set("cytsn", JSONValue(serialNumber));
    obj.set("pnvArr", JSONValue(std::move(arr)));
    std::string json;
    try {
        json = writeJSON(JSONValue(std::move(obj)), JSONWriteOptions{.sortedKeys = true});
    } catch (const JSONEncodeError&) {
        return std::nullopt;
    }
    return "fca_comp_" + base::base64Encode(json);
}

CompPresetSummary makeSummary(std::string key, const CompPreset& preset) {
    CompPresetSummary s;
    s.key = std::move(key);
    s.cyt = preset.cyt;
    s.cytsn = preset.cytsn;
    s.savedAt = base::parseIso8601(preset.savedAt);
    s.paramNames = preset.spillover.names;
    return s;
}

std::vector<CompPresetSummary> sortSummaries(std::vector<CompPresetSummary> summaries) {
    // std::string compares bytes, which for UTF-8 is code point order.
    std::stable_sort(summaries.begin(), summaries.end(), [](const CompPresetSummary& a, const CompPresetSummary& b) {
        // Past this test both rows have a date or neither has, which is what makes reading
        // b.savedAt in the next test valid. Two undated rows, or two with the same moment, fall
        // through to the text fields.
        if (a.savedAt.has_value() != b.savedAt.has_value()) return a.savedAt.has_value();
        if (a.savedAt && *a.savedAt != *b.savedAt) return *a.savedAt > *b.savedAt;
        if (a.cyt != b.cyt) return a.cyt < b.cyt;
        if (a.cytsn != b.cytsn) return a.cytsn < b.cytsn;
        return a.key < b.key;
    });
    return summaries;
}

std::optional<std::string> formatSavedAt(std::chrono::system_clock::time_point date) {
    // Rounds down rather than toward zero, so half a second before the 1970 epoch becomes second
    // -1 and not 0.
    const auto secs = std::chrono::floor<std::chrono::seconds>(date).time_since_epoch().count();
    static_assert(sizeof(std::time_t) >= sizeof(secs), "64-bit time_t");
    const std::time_t t = static_cast<std::time_t>(secs);
    // localtime_r takes the zone once per process unless asked again; the
    // user may change TZ between runs of a long session, tests do within one.
    tzset();
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return std::nullopt;
    // The year of the era, as the Japanese Gregorian format prints it.
    const int64_t year = static_cast<int64_t>(tm.tm_year) + 1900;
    // There is no year zero in era counting: year 0 prints as 1 and year -1 as 2. No era mark is
    // printed.
    const int64_t yearOfEra = year > 0 ? year : 1 - year;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%lld/%d/%d %d:%02d:%02d", static_cast<long long>(yearOfEra), tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return std::string(buf);
}

std::string savedAtText(const std::optional<std::chrono::system_clock::time_point>& date) {
    if (!date) return "-";
    return formatSavedAt(*date).value_or("-");
}

std::string namesSummary(const std::vector<std::string>& names) {
    if (names.empty()) return "-";
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        // Empty names keep their place: "A" and "" give "A, ", and a list holding one empty name
        // gives an empty text, not "-".
        if (i) out += ", ";
        out += names[i];
    }
    return out;
}

// Trims by UTF-16 unit. No white space character tested for is a surrogate, so a character made of
// two units is never cut in half. White space inside the text stays.
std::string textOrDash(std::string_view text) {
    const std::u16string u = base::utf8ToUtf16(text);
    size_t b = 0;
    size_t e = u.size();
    while (b < e && isWhiteSpaceOrNewline(u[b])) ++b;
    while (e > b && isWhiteSpaceOrNewline(u[e - 1])) --e;
    if (b == e) return "-";
    return base::utf16ToUtf8(std::u16string_view(u).substr(b, e - b));
}

// No names with no rows counts as a fit.
bool matrixFitsNames(const std::vector<std::string>& names, const std::vector<std::vector<double>>& mat) {
    const size_t n = names.size();
    if (mat.size() != n) return false;
    return std::all_of(mat.begin(), mat.end(), [n](const std::vector<double>& row) { return row.size() == n; });
}

std::optional<Spillover> decodePreset(const std::optional<std::string>& bytes,
                                      const std::vector<std::string>& expectedNames) {
    if (!bytes) return std::nullopt;
    std::optional<CompPreset> preset = CompPreset::decode(*bytes);
    if (!preset) return std::nullopt;
    const auto& names = preset->spillover.names;
    // Must come before the loop, which indexes expectedNames by the positions of names. Position
    // matters because matrix rows and columns follow the name order: stored "A", "B" against
    // expected "B", "A" is refused, while "fl1-a" against "FL1-A" matches.
    if (names.size() != expectedNames.size()) return std::nullopt;
    for (size_t i = 0; i < names.size(); ++i)
        if (base::toUpper(names[i]) != base::toUpper(expectedNames[i])) return std::nullopt;
    if (!matrixFitsNames(names, preset->spillover.mat)) return std::nullopt;
    return Spillover{names, preset->spillover.mat};
}

}  // namespace CompMath
