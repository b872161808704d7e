#include "VeziDova/model/PlotItem.h"

static_assert(std::tuple_size_v<decltype(coding::Fields<PlotItem>::list)> == 60,
              "a plot item object has 60 coded keys");

const std::vector<std::string_view>& PlotItem::codingKeys() {
    static const std::vector<std::string_view> keys = std::apply(
        [](const auto&... f) { return std::vector<std::string_view>{f.key...}; }, coding::Fields<PlotItem>::list);
    return keys;
}

bool PlotItem::isCodingKey(std::string_view key) { return coding::isKnownKey<PlotItem>(key); }

PlotItem PlotItem::decode(JSONValue& value, coding::Path& path) {
    PlotItem p;
    coding::Codec<PlotItem>::decode(value, p, path);
    return p;
}

JSONValue PlotItem::encode() const { return coding::encodeRecord(*this); }

bool PlotItem::equals(const PlotItem& other) const { return coding::recordEquals(*this, other); }

namespace coding {

// A decoded record starts with every field absent: the default constructor's
// statNumOnly must not appear in a plot item whose object lacks the key.
void Codec<PlotItem>::decode(JSONValue& v, PlotItem& out, Path& path) {
    out.statNumOnly.reset();
    decodeRecord(v, out, path);
}
JSONValue Codec<PlotItem>::encode(const PlotItem& p) { return encodeRecord(p); }
void Codec<PlotItem>::stream(JSONStream& out, const PlotItem& p) { streamRecord(out, p); }
bool Codec<PlotItem>::equal(const PlotItem& a, const PlotItem& b) { return recordEquals(a, b); }

}  // namespace coding
