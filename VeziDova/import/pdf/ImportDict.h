#pragma once
// The annotation dictionary: the keyed form of a layout object in which the
// PDF importer makes and rewrites objects. It is the model's JSONObject with
// the JSON keys of `Annotation`, so the finished dictionaries decode through
// the model's own JSON decoding. Lists of them are kept in paint order.

#include <optional>
#include <string_view>
#include <vector>

#include "VeziDova/model/JSONValue.h"

using ImportDict = JSONObject;
using ImportDictList = std::vector<ImportDict>;

// A number stored under a key: floats and integers alike. Nothing for a
// missing value, text (also text of digits), Booleans, lists, dictionaries
// and numbers that are not finite.
std::optional<double> importDictNumber(const JSONValue* value);

inline std::optional<double> importDictNumber(const ImportDict& dict, std::string_view key) {
    return importDictNumber(dict.find(key));
}

// The text under a key, or nothing when it is missing or not text.
const std::string* importDictString(const ImportDict& dict, std::string_view key);

// True when the key holds the Boolean `value`.
bool importDictBoolIs(const ImportDict& dict, std::string_view key, bool value);
