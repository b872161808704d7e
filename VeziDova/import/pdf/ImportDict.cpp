#include "VeziDova/import/pdf/ImportDict.h"

#include <cmath>

std::optional<double> importDictNumber(const JSONValue* value) {
    if (!value) return std::nullopt;
    const double* v = value->ifNumber();
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return *v;
}

const std::string* importDictString(const ImportDict& dict, std::string_view key) {
    return importDictString(dict.find(key));
}

bool importDictBoolIs(const ImportDict& dict, std::string_view key, bool value) {
    return importDictBoolIs(dict.find(key), value);
}
