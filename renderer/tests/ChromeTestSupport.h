#pragma once
// Readers of built chrome (anything with a `hits` list) shared by the chrome
// builders' tests and the shell's rebuild tests.

#include <cstddef>
#include <string>
#include <vector>

#include "renderer/ChromeHelpers.h"
#include "renderer/GateTreeRow.h"
#include "renderer/WorkspaceChrome.h"

inline std::vector<std::string> hitIds(const std::vector<UIHit>& hits) {
    std::vector<std::string> ids;
    for (const UIHit& h : hits) ids.push_back(h.id);
    return ids;
}

template <class Chrome>
std::vector<std::string> hitIds(const Chrome& chrome) {
    return hitIds(chrome.hits);
}

template <class Chrome>
const UIHit* findHit(const Chrome& chrome, const std::string& id) {
    for (const UIHit& h : chrome.hits)
        if (h.id == id) return &h;
    return nullptr;
}

// The elements of a list in a half-open index range.
template <class T>
std::vector<T> part(const std::vector<T>& list, const ChromeIndexRange& r) {
    return std::vector<T>(list.begin() + static_cast<std::ptrdiff_t>(r.lowerBound),
                          list.begin() + static_cast<std::ptrdiff_t>(r.upperBound));
}

// A sample row of the gate tree as the tree rebuild makes one.
inline GateTreeRow sampleRow(const std::string& name) {
    GateTreeRow r;
    r.kind = GateTreeRow::Sample{name};
    r.name = name;
    r.date = "3/7";
    r.count = 1000;
    return r;
}
