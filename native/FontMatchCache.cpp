// The record of fontconfig's answers and of everything they depend on.
//
// The record is text, one item per line, fields apart by single spaces, each
// field with '%', spaces and line ends written as %XX:
// One record per program and environment (defaultPath), in
// $XDG_CACHE_HOME/orvanta/font-matches.PROGRAM.HASH:
//   orvanta font matches 2
//   fontconfig 21401
//   program orv-convert orv-convert
//   env LANG =C.UTF-8                (or "env NAME unset")
//   path /etc/fonts/conf.d 2049:1234:4096:...   (or "path P missing")
//   match 0 1 Liberation%20Sans found 0 1 /usr/share/.../x.ttf Liberation%20Sans
//   match 0 0 Nothing%20Like%20It none
// Anything else makes the whole record unbelieved.

#include "native/FontMatchCache.h"

#include "base/FileIO.h"
#include "base/Hash.h"
#include "base/Hex.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <set>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <fontconfig/fontconfig.h>

namespace FontSlots {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader = "orvanta font matches 2";
constexpr uint64_t kMaxRecordBytes = uint64_t{4} << 20;

// The environment fontconfig reads: where its files are, the user's folders
// its rules name, the languages and the desktop its default substitution adds.
constexpr const char* kEnvironment[] = {
    "FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "FC_LANG",   "LC_ALL",
    "LC_CTYPE",        "LANG",            "LANGUAGE",           "HOME",      "XDG_CONFIG_HOME",
    "XDG_DATA_HOME",   "XDG_DATA_DIRS",   "XDG_CACHE_HOME",     "XDG_CURRENT_DESKTOP"};

std::string escaped(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (const char c : s) {
        if (c == '%' || c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            out += '%';
            base::appendHex(out, static_cast<unsigned char>(c), 2);
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> unescaped(std::string_view s) {
    if (s.find('%') == std::string_view::npos) return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        if (i + 2 >= s.size()) return std::nullopt;
        const int hi = base::hexDigitValue(s[i + 1]), lo = base::hexDigitValue(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (start <= line.size()) {
        const size_t end = line.find(' ', start);
        if (end == std::string_view::npos) {
            out.push_back(line.substr(start));
            break;
        }
        out.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// What a path is now: enough of its status that any change of its content,
// its entries (for a folder) or what it is shows. A symbolic link counts by
// its own change time and by what it leads to.
std::string stateOf(const std::string& path) {
    struct stat st {};
    struct stat link {};
    // What the name itself is first: only a link has something else behind
    // it to ask for (a record's check asks for some ninety paths).
    const bool linkThere = ::lstat(path.c_str(), &link) == 0;
    if (!linkThere) return "missing";
    const bool there = !S_ISLNK(link.st_mode) || ::stat(path.c_str(), &st) == 0;
    if (!S_ISLNK(link.st_mode)) st = link;
    // Eleven numbers at most, written into one buffer.
    char buffer[12 * 21];
    char* at = buffer;
    const auto add = [&](auto v) {
        if (at != buffer) *at++ = ':';
        at = std::to_chars(at, buffer + sizeof buffer, v).ptr;
    };
    if (there) {
        add(st.st_dev);
        add(st.st_ino);
        add(st.st_mode);
        add(st.st_size);
        add(st.st_mtim.tv_sec);
        add(st.st_mtim.tv_nsec);
        add(st.st_ctim.tv_sec);
        add(st.st_ctim.tv_nsec);
    } else {
        // A link to nothing: the word, then the link's own numbers.
        constexpr std::string_view kDangling = "dangling";
        at = std::copy(kDangling.begin(), kDangling.end(), at);
    }
    if (S_ISLNK(link.st_mode)) {
        add(link.st_ino);
        add(link.st_ctim.tv_sec);
        add(link.st_ctim.tv_nsec);
    }
    return std::string(buffer, at);
}

std::string programName() {
    std::string exe;
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n > 0 && static_cast<size_t>(n) < sizeof buffer) exe = fs::path(std::string(buffer, size_t(n))).filename();
    return escaped(program_invocation_short_name ? program_invocation_short_name : "") + " " + escaped(exe);
}

// The lines naming the inputs that do not need a configuration to be known.
std::string processLines() {
    std::string s = "fontconfig " + std::to_string(FcGetVersion()) + "\n";
    s += "program " + programName() + "\n";
    for (const char* name : kEnvironment) {
        const char* v = std::getenv(name);
        s += std::string("env ") + name + (v ? " =" + escaped(v) : std::string(" unset")) + "\n";
    }
    return s;
}

void addAll(std::set<std::string>& paths, FcStrList* list) {
    if (!list) return;
    while (FcChar8* s = FcStrListNext(list)) paths.insert(reinterpret_cast<const char*>(s));
    FcStrListDone(list);
}

}  // namespace

MatchCache MatchCache::describing(void* fcConfig) {
    MatchCache c;
    auto* config = static_cast<FcConfig*>(fcConfig);
    std::set<std::string> paths;
    if (config) {
        std::set<std::string> files;
        addAll(files, FcConfigGetConfigFiles(config));
        // A rule file added beside one that was read changes its folder.
        for (const std::string& f : files) {
            paths.insert(f);
            const fs::path parent = fs::path(f).parent_path();
            if (!parent.empty()) paths.insert(parent.string());
        }
        addAll(paths, FcConfigGetConfigDirs(config));
        addAll(paths, FcConfigGetFontDirs(config));
        addAll(paths, FcConfigGetCacheDirs(config));
    }
    // The user's own rule files, which the system's rules include when they
    // exist: one made later must be read.
    const char* home = std::getenv("HOME");
    const char* xdgConfig = std::getenv("XDG_CONFIG_HOME");
    std::optional<fs::path> configHome;
    if (xdgConfig && *xdgConfig) configHome = fs::path(xdgConfig);
    else if (home && *home) configHome = fs::path(home) / ".config";
    if (configHome) {
        paths.insert((*configHome / "fontconfig").string());
        paths.insert((*configHome / "fontconfig" / "fonts.conf").string());
        paths.insert((*configHome / "fontconfig" / "conf.d").string());
    }
    if (home && *home) {
        paths.insert((fs::path(home) / ".fonts.conf").string());
        paths.insert((fs::path(home) / ".fonts.conf.d").string());
    }
    c.inputs_ = processLines();
    for (const std::string& p : paths) c.inputs_ += "path " + escaped(p) + " " + stateOf(p) + "\n";
    c.believed_ = true;
    return c;
}

MatchCache MatchCache::read(const fs::path& path) {
    MatchCache none;
    const std::optional<std::string> text = base::readFile(path, kMaxRecordBytes);
    if (!text || text->empty() || text->back() != '\n') return none;
    MatchCache c;
    const std::string process = processLines();
    std::string_view rest(*text);
    bool first = true;
    size_t processAt = 0;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (first) {
            if (line != kHeader) return none;
            first = false;
            continue;
        }
        const std::vector<std::string_view> f = fieldsOf(line);
        if (f.empty()) return none;
        if (f[0] == "fontconfig" || f[0] == "program" || f[0] == "env") {
            // These come first, in the order this program writes them, and
            // must be what this process would write.
            if (!c.answers_.empty()) return none;
            const std::string own(line);
            if (process.compare(processAt, own.size() + 1, own + "\n") != 0) return none;
            processAt += own.size() + 1;
            c.inputs_ += own + "\n";
        } else if (f[0] == "path") {
            if (!c.answers_.empty() || processAt != process.size() || f.size() != 3) return none;
            const std::optional<std::string> p = unescaped(f[1]);
            if (!p || p->empty() || stateOf(*p) != f[2]) return none;
            c.inputs_ += std::string(line) + "\n";
        } else if (f[0] == "match") {
            if (processAt != process.size() || f.size() < 5) return none;
            if ((f[1] != "0" && f[1] != "1") || (f[2] != "0" && f[2] != "1")) return none;
            const std::optional<std::string> family = unescaped(f[3]);
            if (!family) return none;
            MatchQuery q{*family, f[1] == "1", f[2] == "1"};
            MatchAnswer a;
            if (f[4] == "none" && f.size() == 5) {
                a.found = false;
            } else if (f[4] == "found" && f.size() == 9) {
                const std::string index(f[5]);
                char* stop = nullptr;
                errno = 0;
                const long v = std::strtol(index.c_str(), &stop, 10);
                if (index.empty() || *stop || errno || v < 0 || v > INT32_MAX) return none;
                if (f[6] != "0" && f[6] != "1") return none;
                const std::optional<std::string> file = unescaped(f[7]);
                const std::optional<std::string> matched = unescaped(f[8]);
                if (!file || file->empty() || !matched) return none;
                a = MatchAnswer{true, *file, static_cast<int32_t>(v), *matched, f[6] == "1"};
            } else {
                return none;
            }
            if (!c.answers_.emplace(std::move(q), std::move(a)).second) return none;
        } else {
            return none;
        }
    }
    if (first || processAt != process.size()) return none;
    c.believed_ = true;
    return c;
}

bool MatchCache::write(const fs::path& path) const {
    if (!believed_) return false;
    std::string text(kHeader);
    text += '\n';
    text += inputs_;
    for (const auto& [q, a] : answers_) {
        text += "match ";
        text += q.bold ? "1 " : "0 ";
        text += q.italic ? "1 " : "0 ";
        text += escaped(q.family);
        if (a.found) {
            text += " found " + std::to_string(a.index) + (a.verified ? " 1 " : " 0 ") + escaped(a.file) + " " +
                    escaped(a.family) + "\n";
        } else {
            text += " none\n";
        }
    }
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    // A record lost to a power cut is only asked again.
    return base::writeFileAtomically(path, text, nullptr, nullptr, base::Flush::none);
}

const MatchAnswer* MatchCache::find(const MatchQuery& q) const {
    const auto it = answers_.find(q);
    return it == answers_.end() ? nullptr : &it->second;
}

void MatchCache::takeAnswersOf(const MatchCache& other) {
    if (!believed_ || !other.believed_ || other.inputs_ != inputs_) return;
    for (const auto& [q, a] : other.answers_) answers_.emplace(q, a);
}

std::optional<fs::path> MatchCache::defaultPath() {
    // fontconfig's rules may ask for the program's name, so each program
    // keeps a record of its own: two programs run in turn would otherwise
    // each find the other's.
    std::string name = "font-matches";
    const std::string_view program = program_invocation_short_name ? program_invocation_short_name : "";
    if (!program.empty() && program != "." && program != ".." && program.find('/') == std::string_view::npos)
        name += "." + std::string(program);
    // And one per environment it is run in: a run in another language (a
    // test's, a user's shell of its own) would otherwise replace the record
    // of the usual one, and each would send the other back to fontconfig.
    // The kind of record counts too: a program that keeps records of another
    // kind leaves this one alone.
    name += '.';
    base::appendHex(name, base::fnv1a64(std::string(kHeader) + "\n" + processLines()), 16, base::HexCase::lower);
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/')
        return fs::path(cache) / "orvanta" / name;
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".cache" / "orvanta" / name;
    return std::nullopt;
}

void MatchCache::forgetOldRecordsBeside(const fs::path& path, size_t keep) {
    const std::string name = path.filename().string();
    constexpr std::string_view kStem = "font-matches.";
    constexpr size_t kHashDigits = 16;
    if (name.size() <= kStem.size() + kHashDigits + 1 || name.compare(0, kStem.size(), kStem) != 0) return;
    const size_t dot = name.size() - kHashDigits - 1;
    if (name[dot] != '.' || name.find_first_not_of("0123456789abcdef", dot + 1) != std::string::npos) return;
    const std::string_view prefix(name.data(), dot + 1);
    std::vector<std::pair<fs::file_time_type, fs::path>> records;
    std::error_code ec;
    for (fs::directory_iterator it(path.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string other = it->path().filename().string();
        if (other == name || other.size() != name.size() || other.compare(0, prefix.size(), prefix) != 0 ||
            other.find_first_not_of("0123456789abcdef", dot + 1) != std::string::npos)
            continue;
        std::error_code timeError;
        const fs::file_time_type written = it->last_write_time(timeError);
        if (!timeError && it->is_regular_file(timeError) && !timeError) records.emplace_back(written, it->path());
    }
    // The record being written counts among those kept.
    if (keep == 0 || records.size() < keep) return;
    std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = keep - 1; i < records.size(); ++i) fs::remove(records[i].second, ec);
}

}  // namespace FontSlots
