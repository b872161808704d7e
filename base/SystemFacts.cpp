#include "base/SystemFacts.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <set>
#include <system_error>
#include <utility>

#include "base/ConsoleText.h"
#include "base/FileIO.h"

namespace base {
namespace {

constexpr uint64_t kFallbackMemoryBytes = 8ull << 30;
// /proc files are small; the cap only guards against a bind-mounted surprise.
constexpr size_t kMaxProcFileBytes = 16u << 20;
// Enough for any real machine's /sys/devices/system/cpu listing.
constexpr unsigned kMaxCpuEntries = 1u << 16;

std::optional<std::string> readSmallFile(const std::filesystem::path& path) {
    return readFile(path, kMaxProcFileBytes);
}

std::string_view trim(std::string_view s) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// The whole text as an unsigned decimal number.
std::optional<uint64_t> parseUnsigned(std::string_view s) {
    if (s.empty()) return std::nullopt;
    uint64_t v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// Calls f(key, value) for each "key : value" line, both trimmed.
template <typename F>
void forEachKeyValueLine(std::string_view text, F&& f) {
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            f(trim(line), std::string_view(), false);
        } else {
            f(trim(line.substr(0, colon)), trim(line.substr(colon + 1)), true);
        }
    }
}

std::optional<unsigned> physicalCoreCountFromSysfs() {
    std::error_code ec;
    std::filesystem::directory_iterator it("/sys/devices/system/cpu", ec), end;
    if (ec) return std::nullopt;
    std::set<std::pair<uint64_t, uint64_t>> cores;
    unsigned seen = 0;
    for (; it != end && seen < kMaxCpuEntries; it.increment(ec), ++seen) {
        if (ec) return std::nullopt;
        const std::string name = it->path().filename().string();
        if (name.size() < 4 || name.compare(0, 3, "cpu") != 0 || !parseUnsigned(std::string_view(name).substr(3))) {
            continue;
        }
        const auto topology = it->path() / "topology";
        auto package = readSmallFile(topology / "physical_package_id");
        auto core = readSmallFile(topology / "core_id");
        if (!package || !core) continue;
        auto p = parseUnsigned(trim(*package));
        auto c = parseUnsigned(trim(*core));
        if (p && c) cores.emplace(*p, *c);
    }
    if (cores.empty()) return std::nullopt;
    return static_cast<unsigned>(std::min<size_t>(cores.size(), kMaxCpuEntries));
}

// "ja_JP.UTF-8@x" → "ja-JP"; C and POSIX, the locales that speak English,
// → "en"; nothing for empty or odd entries.
std::optional<std::string> languageTag(std::string_view value) {
    size_t cut = value.find_first_of(".@");
    if (cut != std::string_view::npos) value = value.substr(0, cut);
    if (value == "C" || value == "POSIX") return "en";
    if (value.empty()) return std::nullopt;
    std::string tag;
    tag.reserve(value.size());
    for (char ch : value) {
        const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                        ch == '_' || ch == '-';
        if (!ok) return std::nullopt;
        tag.push_back(ch == '_' ? '-' : ch);
    }
    return tag;
}

}  // namespace

std::optional<uint64_t> memTotalBytesFromMeminfo(std::string_view text) {
    std::optional<uint64_t> result;
    forEachKeyValueLine(text, [&](std::string_view key, std::string_view value, bool hasColon) {
        if (result || !hasColon || key != "MemTotal") return;
        // The kernel writes "MemTotal:       16318452 kB".
        size_t space = value.find(' ');
        std::string_view number = value.substr(0, space);
        std::string_view unit = space == std::string_view::npos ? std::string_view() : trim(value.substr(space));
        auto kib = parseUnsigned(number);
        if (!kib || unit != "kB") return;
        uint64_t bytes = 0;
        if (__builtin_mul_overflow(*kib, uint64_t{1024}, &bytes)) return;
        result = bytes;
    });
    if (result && *result == 0) return std::nullopt;
    return result;
}

std::optional<unsigned> physicalCoreCountFromCpuinfo(std::string_view text) {
    std::set<std::pair<uint64_t, uint64_t>> cores;
    std::optional<uint64_t> physicalId, coreId;
    auto flush = [&] {
        if (physicalId && coreId) cores.emplace(*physicalId, *coreId);
        physicalId.reset();
        coreId.reset();
    };
    // Each processor is a block of lines; a blank line or the next "processor"
    // line ends it.
    forEachKeyValueLine(text, [&](std::string_view key, std::string_view value, bool hasColon) {
        if (!hasColon) {
            if (key.empty()) flush();
            return;
        }
        if (key == "processor") {
            flush();
        } else if (key == "physical id") {
            physicalId = parseUnsigned(value);
        } else if (key == "core id") {
            coreId = parseUnsigned(value);
        }
    });
    flush();
    if (cores.empty()) return std::nullopt;
    return static_cast<unsigned>(std::min<size_t>(cores.size(), kMaxCpuEntries));
}

uint64_t physicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && pageSize > 0) {
        uint64_t bytes = 0;
        if (!__builtin_mul_overflow(static_cast<uint64_t>(pages), static_cast<uint64_t>(pageSize), &bytes)) {
            return bytes;
        }
    }
    if (auto text = readSmallFile("/proc/meminfo")) {
        if (auto bytes = memTotalBytesFromMeminfo(*text)) return *bytes;
    }
    return kFallbackMemoryBytes;
}

unsigned processorCount() {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    if (n < 1) return 1;
    return static_cast<unsigned>(std::min<long>(n, kMaxCpuEntries));
}

unsigned physicalCoreCount() {
    if (auto text = readSmallFile("/proc/cpuinfo")) {
        if (auto n = physicalCoreCountFromCpuinfo(*text)) return *n;
    }
    if (auto n = physicalCoreCountFromSysfs()) return *n;
    return processorCount();
}

std::filesystem::path executablePath() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return path;
}

std::filesystem::path executableDirectory() {
    auto path = executablePath();
    if (path.empty()) return {};
    return path.parent_path();
}

std::filesystem::path folderHoldingCode(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) && map && map->l_name &&
        map->l_name[0] != '\0')
        return std::filesystem::path(map->l_name).parent_path();
    return executableDirectory();
}

bool localeNameTakesUtf8(std::string_view locale) {
    const size_t at = locale.find('@');
    if (at != std::string_view::npos) locale = locale.substr(0, at);
    const size_t dot = locale.find('.');
    if (dot == std::string_view::npos) return !(locale == "C" || locale == "POSIX");
    std::string codeset;
    for (char ch : locale.substr(dot + 1))
        if (ch != '-') codeset.push_back(static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch));
    return codeset == "utf8";
}

std::vector<std::string> preferredLanguagesFrom(const std::function<const char*(const char*)>& getenv) {
    // The locale messages follow; without one, or under one whose characters
    // are not UTF-8, the messages are English (the only language whose texts
    // such a console shows).
    const char* messages = nullptr;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = getenv(name); !messages && value && *value) messages = value;
    if (!messages || !localeNameTakesUtf8(messages)) return {"en"};
    std::vector<std::string> result;
    auto add = [&](std::string_view entry) {
        auto tag = languageTag(entry);
        if (tag && std::find(result.begin(), result.end(), *tag) == result.end()) result.push_back(std::move(*tag));
    };
    if (const char* list = getenv("LANGUAGE"); list && *list) {
        std::string_view rest(list);
        while (true) {
            size_t colon = rest.find(':');
            add(rest.substr(0, colon));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = getenv(name); value && *value) add(value);
    }
    if (result.empty()) result.push_back("en");
    return result;
}

std::vector<std::string> preferredLanguages() {
    if (!consoleTakesUtf8()) return {"en"};
    return preferredLanguagesFrom([](const char* name) -> const char* { return std::getenv(name); });
}

}  // namespace base
