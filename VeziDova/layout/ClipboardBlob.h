#pragma once
// The payload of a layout copy: the copied plot items and objects in their
// page's order, the selection at copy time and the page they came from. The
// shell keeps the last one in memory for paste and duplicate; its JSON form
// uses the field names as keys.

#include <optional>
#include <string>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/JSONValue.h"
#include "VeziDova/model/PlotItem.h"

struct ClipboardBlob {
    std::string kind = "selection";
    std::vector<PlotItem> items;
    std::vector<Annotation> annots;
    std::optional<std::string> sel;
    std::vector<std::string> selSet;
    std::optional<std::string> sourceLayoutId;

    // "kind", "items", "annots" and "selSet" are required, "sel" and
    // "sourceLayoutId" optional. Throws coding::DecodingError naming the key
    // path when a required key is missing or any key has the wrong type.
    static ClipboardBlob decode(JSONValue& value);
    JSONValue encode() const;
    bool operator==(const ClipboardBlob& other) const;
};
