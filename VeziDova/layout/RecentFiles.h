#pragma once
// The recent-files list: workspace paths, most recent first, without repeats,
// at most `limit` entries. Every caller updates it through `adding`.

#include <cstddef>
#include <string>
#include <vector>

namespace RecentFiles {

inline constexpr size_t limit = 15;

// The path moved or put in front; entries are compared as exact text (no
// case folding or path normalisation), and the list is cut to `limit`.
std::vector<std::string> adding(const std::vector<std::string>& list, const std::string& path);

}  // namespace RecentFiles
