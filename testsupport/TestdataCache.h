#pragma once
// Where the set-up scripts unpack real test files from Debian packages
// (tools/testdata-*.sh): the folder the script's own environment variable
// names, else orvanta/NAME below the user's cache folder. Header-only, so
// benchmarks can use it without linking the test support library.
#include <cstdlib>
#include <filesystem>

namespace testsupport {

inline std::filesystem::path testdataCache(const char* environmentVariable, const char* name) {
    namespace fs = std::filesystem;
    if (const char* dir = std::getenv(environmentVariable); dir && *dir) return dir;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) return fs::path(xdg) / "orvanta" / name;
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "/") / ".cache/orvanta" / name;
}

}  // namespace testsupport
