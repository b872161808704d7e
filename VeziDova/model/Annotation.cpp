/*
 * Binds the Annotation record to the shared record coding: the member functions and the Codec
 * specialisation forward to the same coding templates, so both routes read, write and compare
 * alike.
 */
#include "VeziDova/model/Annotation.h"

// A key added to or taken from the table stops the build until this number follows; a struct
// member left out of the table goes unnoticed here.
static_assert(std::tuple_size_v<decltype(coding::Fields<Annotation>::list)> == 69,
              "an annotation object has 69 coded keys");

const std::vector<std::string_view>& Annotation::codingKeys() {
    static const std::vector<std::string_view> keys = std::apply(
        [](const auto&... f) { return std::vector<std::string_view>{f.key...}; }, coding::Fields<Annotation>::list);
    return keys;
}

bool Annotation::isCodingKey(std::string_view key) { return coding::isKnownKey<Annotation>(key); }

Annotation Annotation::decode(JSONValue& value, coding::Path& path) {
    Annotation a;
    coding::decodeRecord(value, a, path);
    return a;
}

JSONValue Annotation::encode() const { return coding::encodeRecord(*this); }

bool Annotation::equals(const Annotation& other) const { return coding::recordEquals(*this, other); }

namespace coding {

// Fills the caller's object, whereas Annotation::decode starts from an empty record.
void Codec<Annotation>::decode(JSONValue& v, Annotation& out, Path& path) { decodeRecord(v, out, path); }
JSONValue Codec<Annotation>::encode(const Annotation& a) { return encodeRecord(a); }
void Codec<Annotation>::stream(JSONStream& out, const Annotation& a) { streamRecord(out, a); }
bool Codec<Annotation>::equal(const Annotation& a, const Annotation& b) { return recordEquals(a, b); }

}  // namespace coding
