/*
 * Looks up the key and hands its value, null when missing, to the header's typed test.
 */
#include "VeziDova/import/pdf/ImportDict.h"

#include <cmath>

const std::string* importDictString(const ImportDict& dict, std::string_view key) {
    return importDictString(dict.find(key));
}

bool importDictBoolIs(const ImportDict& dict, std::string_view key, bool value) {
    return importDictBoolIs(dict.find(key), value);
}
