#pragma once
// Reading back what the SVG writers produced: the body's elements one per
// line, counts of path commands, attribute values, and a well-formedness
// check of a whole document by xmllint.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace svgtest {

inline std::vector<std::string> lines(const std::string& body) {
    std::vector<std::string> out;
    std::istringstream in(body);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// How often the letter stands as a path command ("L " after a blank or at
// the start of the path data).
inline size_t commandCount(const std::string& element, char letter) {
    const size_t start = element.find("d=\"");
    if (start == std::string::npos) return 0;
    const size_t end = element.find('"', start + 3);
    const std::string_view data = std::string_view(element).substr(start + 3, end - start - 3);
    size_t n = 0;
    for (size_t i = 0; i < data.size(); ++i)
        if (data[i] == letter && (i == 0 || data[i - 1] == ' ')) ++n;
    return n;
}

// The value of the first attribute of that name, or "" when absent.
inline std::string attribute(const std::string& element, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const size_t start = element.find(key);
    if (start == std::string::npos) return "";
    const size_t from = start + key.size();
    return element.substr(from, element.find('"', from) - from);
}

inline bool hasAttribute(const std::string& element, const std::string& name) {
    return element.find(" " + name + "=\"") != std::string::npos;
}

// The path data of an element.
inline std::string pathData(const std::string& element) { return attribute(element, "d"); }

// xmllint reads the document without complaint.
inline void expectWellFormed(const std::string& document) {
    ORV_REQUIRE_PROGRAM("xmllint");
    testsupport::ScratchDir dir("svg");
    const auto path = dir.write("doc.svg", document);
    const auto r = testsupport::run(*testsupport::findProgram("xmllint"), {"--noout", path.string()});
    EXPECT_EQ(r.exitCode, 0) << r.both();
}

}  // namespace svgtest
