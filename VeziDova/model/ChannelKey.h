#pragma once
// The key a channel's axis settings are stored under.

#include <string>
#include <string_view>

// The name without an "-A" ending (any case), so that FL1-A and FL1 share one
// setting. Workspace files are read this way, and the analysis model stores
// the settings it is given the same way.
std::string foldChannelKey(std::string_view key);
