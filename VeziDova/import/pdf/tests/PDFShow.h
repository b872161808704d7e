/*
 * Turns a parsed PDF value into text that a test can compare with a literal. The form is picked by
 * the value's kind, and arrays, dictionaries and streams recurse into what they hold. References
 * are printed as their two numbers and not followed, so objects that refer to each other in a
 * circle still end.
 */
#pragma once
// A compact text form of parsed values for test expectations:
//   true 12 -0.5 /Name (bytes) [1 2] <<A=1 B=/X>> 12 0 R stream<<Length=5>>(hello) null
// String bytes outside printable ASCII appear as \xHH.

#include <cstdio>
#include <string>

#include "VeziDova/import/pdf/PDFObj.h"
#include "base/NumberFormat.h"

namespace pdf_test {

inline std::string showBytes(std::string_view bytes) {
    std::string out;
    // Unsigned, so that byte 0xE9 prints as \xE9; a negative char would be widened to FFFFFFE9.
    for (unsigned char c : bytes) {
        // The backslash is escaped too, as \x5C, so a literal \x41 in the data can't be mistaken
        // for an escaped byte.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(char(c));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// Declared ahead because showDict and show call each other.
inline std::string show(const PDFObj& o);

inline std::string showDict(const PDFDict& d) {
    std::string out = "<<";
    bool first = true;
    for (const auto& [k, v] : d) {
        if (!first) out += " ";
        first = false;
        // Keys are written raw, without a slash or escapes, in the dictionary's own iteration
        // order.
        out += k + "=" + show(v);
    }
    return out + ">>";
}

inline std::string show(const PDFObj& o) {
    switch (o.kind()) {
        case PDFObj::Kind::Null: return "null";
        case PDFObj::Kind::Bool: return *o.asBool() ? "true" : "false";
        case PDFObj::Kind::Number: return base::formatShortest(*o.asNumber());
        case PDFObj::Kind::Name: return "/" + showBytes(*o.asName());
        case PDFObj::Kind::String: return "(" + showBytes(*o.asString()) + ")";
        case PDFObj::Kind::Ref: return std::to_string(o.asRef()->num) + " " + std::to_string(o.asRef()->gen) + " R";
        case PDFObj::Kind::Array: {
            std::string out = "[";
            for (size_t k = 0; k < o.asArray()->size(); ++k) out += (k ? " " : "") + show((*o.asArray())[k]);
            return out + "]";
        }
        case PDFObj::Kind::Dict: return showDict(*o.asDict());
        case PDFObj::Kind::Stream:
            return "stream" + showDict(o.asStream()->dict) + "(" + showBytes(o.asStream()->data.view()) + ")";
    }
    return "?";
}

}  // namespace pdf_test
