#include "base/UserFolder.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace base {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFolderName = "Orvanta";

// Relative values are ignored, as the base directory rules ask.
std::optional<fs::path> absoluteValue(const char* value) {
    if (!value || !*value) return std::nullopt;
    fs::path p(value);
    if (!p.is_absolute()) return std::nullopt;
    return p;
}

fs::path systemTempFolder() {
    std::error_code ec;
    fs::path p = fs::temp_directory_path(ec);
    if (ec || p.empty()) return "/tmp";
    return p;
}

fs::path accountHomeFolder() {
    const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(hint > 0 && hint < (1 << 20) ? static_cast<size_t>(hint) : 16384);
    struct passwd pw {};
    struct passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) != 0 || !result || !result->pw_dir)
        return {};
    return result->pw_dir;
}

std::optional<fs::path>& overrideFolder() {
    static std::optional<fs::path> folder;
    return folder;
}

bool& overrideInSharedTemp() {
    static bool shared = false;
    return shared;
}

PerUserFolder locateForThisProcess() {
    if (const auto& folder = overrideFolder()) return {*folder, overrideInSharedTemp()};
    auto getenv = [](const char* name) -> const char* { return std::getenv(name); };
    // The account database and the temporary folder are asked only when the
    // environment does not say (every settings file read locates the folder).
    if (absoluteValue(getenv("XDG_DATA_HOME")) || absoluteValue(getenv("HOME")))
        return locatePerUserFolder(getenv, fs::path(), fs::path(), 0);
    return locatePerUserFolder(getenv, accountHomeFolder(), systemTempFolder(), ::getuid());
}

}  // namespace

PerUserFolder locatePerUserFolder(const std::function<const char*(const char*)>& getenv, const fs::path& accountHome,
                                  const fs::path& tempFolder, unsigned uid) {
    if (auto xdg = absoluteValue(getenv("XDG_DATA_HOME"))) return {*xdg / kFolderName, false};
    std::optional<fs::path> home = absoluteValue(getenv("HOME"));
    if (!home && accountHome.is_absolute()) home = accountHome;
    if (home) return {*home / ".local" / "share" / kFolderName, false};
    return {tempFolder / (std::string(kFolderName) + "-" + std::to_string(uid)), true};
}

fs::path perUserFolder() { return locateForThisProcess().path; }

void setPerUserFolderOverride(std::optional<fs::path> folder) {
    overrideFolder() = std::move(folder);
    overrideInSharedTemp() = false;
}

void setPerUserFolderOverrideInSharedTemp(fs::path folder) {
    overrideFolder() = std::move(folder);
    overrideInSharedTemp() = true;
}
const std::optional<fs::path>& perUserFolderOverride() { return overrideFolder(); }

std::optional<fs::path> ensureFolder(const PerUserFolder& folder) {
    const fs::path& path = folder.path;
    if (!folder.inSharedTemp && path.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);  // a failure shows in mkdir below
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    struct stat st {};
    if (folder.inSharedTemp) {
        // Anyone may create names in the shared temporary folder: take only a
        // plain folder of our own that no one else can write into.
        if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
        if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            return std::nullopt;
        return path;
    }
    // Under the user's own folders a link to a folder is the user's own
    // arrangement and is followed.
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return path;
}

std::optional<fs::path> ensurePerUserFolder() { return ensureFolder(locateForThisProcess()); }

}  // namespace base
