/*
 * Converts paragraph spacing entries to design pixels and gives the two text-keyed record maps
 * their JSON decoding, encoding and comparison. Both map codecs forward to the same three
 * templates, which leave each record to its own codec, so a change in a template affects gate
 * styles and label positions alike.
 */
#include "VeziDova/model/TextRecords.h"

#include <algorithm>
#include <cmath>

namespace {

// Points to design pixels; multiplying first keeps whole results exact (12 pt is 16 px).
double ptToPx(double pt) { return pt * 4.0 / 3.0; }

template <class T>
void decodeTextMap(JSONValue& v, std::map<std::string, T>& out, coding::Path& path) {
    JSONObject* obj = v.ifObject();
    if (!obj) coding::throwTypeMismatch(path, "an object", v);
    // Cleared only once v is known to be an object; an entry that throws later leaves the entries
    // before it in out.
    out.clear();
    for (auto& [key, value] : *obj) {
        // Pushed before the checks so that an error's path includes the key.
        path.pushKey(key);
        if (value.isNull()) coding::throwTypeMismatch(path, "a non-null value", value);
        T record{};
        coding::Codec<T>::decode(value, record, path);
        out.insert_or_assign(key, std::move(record));
        path.pop();
    }
}

template <class T>
JSONValue encodeTextMap(const std::map<std::string, T>& map) {
    JSONObject obj;
    for (const auto& [key, record] : map) obj.set(key, coding::Codec<T>::encode(record));
    return JSONValue(std::move(obj));
}

template <class T>
bool textMapEqual(const std::map<std::string, T>& a, const std::map<std::string, T>& b) {
    if (a.size() != b.size()) return false;
    // Equal sizes keep ib in range, and sorted keys make equal maps pair up entry by entry.
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
        if (ia->first != ib->first || !coding::Codec<T>::equal(ia->second, ib->second)) return false;
    }
    return true;
}

}  // namespace

std::optional<double> ParaSpacing::linePitch(double naturalLineHeight) const {
    if (!value || !std::isfinite(*value) || !mode || mode->empty()) return std::nullopt;
    // 12 pt gives 16 px; 1 pt gives 1.33, raised to 2.
    if (*mode == "pt") return std::max(ptToPx(*value), 2.0);
    // Every other non-empty mode multiplies: 1.5 with a natural height of 20 gives 30.
    return std::max(*value, 0.1) * naturalLineHeight;
}

double ParaSpacing::paragraphSpace() const {
    if (!value || !std::isfinite(*value) || *value <= 0) return 0;
    return ptToPx(*value);
}

namespace coding {

void Codec<std::map<std::string, GateStyleOverride>>::decode(JSONValue& v, Map& out, Path& path) {
    decodeTextMap(v, out, path);
}
JSONValue Codec<std::map<std::string, GateStyleOverride>>::encode(const Map& map) { return encodeTextMap(map); }
bool Codec<std::map<std::string, GateStyleOverride>>::equal(const Map& a, const Map& b) { return textMapEqual(a, b); }

void Codec<std::map<std::string, LabelPos>>::decode(JSONValue& v, Map& out, Path& path) {
    decodeTextMap(v, out, path);
}
JSONValue Codec<std::map<std::string, LabelPos>>::encode(const Map& map) { return encodeTextMap(map); }
bool Codec<std::map<std::string, LabelPos>>::equal(const Map& a, const Map& b) { return textMapEqual(a, b); }

}  // namespace coding
