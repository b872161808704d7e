#pragma once
// Pieces of workspace JSON that both FlowJo converters write.

#include "VeziDova/model/JSONValue.h"

namespace FlowJoJSON {

// The page written when a workspace brings none: "lay0", "Layout 1", A4 portrait.
JSONValue defaultLayout();

// The built-in group of every sample: {"name": "All Samples", "all": true}.
JSONValue allSamplesGroup();

}  // namespace FlowJoJSON
