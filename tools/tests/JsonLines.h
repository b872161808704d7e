#pragma once
// Tools that report one JSON value per line: their output as values.

#include <string>
#include <vector>

#include "VeziDova/model/JSONIO.h"

namespace toolstests {

inline std::vector<JSONValue> jsonLines(const std::string& out) {
    std::vector<JSONValue> v;
    size_t start = 0;
    while (start < out.size()) {
        const size_t end = out.find('\n', start);
        v.push_back(parseJSON(out.substr(start, end - start)));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return v;
}

}  // namespace toolstests
