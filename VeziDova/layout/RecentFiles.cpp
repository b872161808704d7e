/*
 * Builds a new list and leaves the given one untouched; a full list loses its last entry when the
 * path is new.
 */
#include "VeziDova/layout/RecentFiles.h"

namespace RecentFiles {

std::vector<std::string> adding(const std::vector<std::string>& list, const std::string& path) {
    std::vector<std::string> out;
    out.reserve(limit);
    out.push_back(path);
    for (const std::string& entry : list) {
        if (out.size() >= limit) break;
        if (entry != path) out.push_back(entry);
    }
    return out;
}

}  // namespace RecentFiles
