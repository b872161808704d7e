#pragma once
// Reading the fields of imported and exported objects in tests, where a
// missing or mistyped field is an ordinary answer to compare, not an error.

#include <string>
#include <string_view>

#include "VeziDova/model/JSONValue.h"

namespace testsupport {

// The number at `key`, or `missing` where there is none.
inline double numberAt(const JSONObject& o, std::string_view key, double missing = -1) {
    const JSONValue* v = o.find(key);
    return v && v->ifNumber() ? *v->ifNumber() : missing;
}

// The string at `key`, or "" where there is none.
inline std::string stringAt(const JSONObject& o, std::string_view key) {
    const JSONValue* v = o.find(key);
    return v && v->ifString() ? *v->ifString() : std::string();
}

}  // namespace testsupport
