#include "VeziDova/import/flowjo/FlowJoJSON.h"

namespace FlowJoJSON {

JSONValue defaultLayout() {
    JSONObject layout;
    layout.set("id", "lay0");
    layout.set("name", "Layout 1");
    layout.set("items", JSONValue::Array{});
    layout.set("annots", JSONValue::Array{});
    layout.set("sel", JSONValue::null());
    layout.set("selSet", JSONValue::Array{});
    layout.set("paper", "794x1123");
    return layout;
}

JSONValue allSamplesGroup() {
    JSONObject all;
    all.set("name", "All Samples");
    all.set("all", true);
    return all;
}

}  // namespace FlowJoJSON
