#include "testsupport/StrictTests.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace testsupport {

bool strictTests() {
    const char* value = std::getenv("ORV_STRICT_TESTS");
    return value && *value && std::string_view(value) != "0";
}

bool haveProgram(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos) return false;
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const size_t colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        const std::filesystem::path candidate = std::filesystem::path(entry.empty() ? "." : entry) / name;
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) return false;
        rest.remove_prefix(colon + 1);
    }
}

std::filesystem::path testDataDir() { return ORV_TESTDATA_DIR; }

std::string missingReport(std::string_view missing) {
    std::string report(missing);
    if (strictTests()) report += " [ORV_STRICT_TESTS=1: a missing requirement fails the test]";
    return report;
}

}  // namespace testsupport
