#include "OrvantaWinApp/workspace/Settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "OrvantaWinApp/startup/WinStrings.h"
#include "VeziDova/layout/RecentFiles.h"
#include "VeziDova/model/JSONIO.h"
#include "VeziDova/text/TextScalars.h"
#include "base/FileIO.h"
#include "base/IsoTime.h"
#include "base/UserFolder.h"
#include "base/Utf.h"

namespace fs = std::filesystem;

namespace {

// Settings files are a few lines; anything larger is not ours.
constexpr uint64_t kMaxSettingsFileBytes = 16 * 1024 * 1024;

std::optional<std::string> readText(const fs::path& path) {
    auto bytes = base::readFile(path, kMaxSettingsFileBytes);
    if (!bytes || !base::isValidUtf8(*bytes)) return std::nullopt;
    return bytes;
}

std::string readTrimmed(std::string_view fileName) {
    const auto text = readText(settingsFilePathWin(fileName));
    return text ? std::string(TextScalars::trimWhiteSpace(*text)) : std::string();
}

void writeSettingsFile(std::string_view fileName, std::string_view text) {
    if (!base::ensurePerUserFolder()) return;
    base::writeFileAtomically(settingsFilePathWin(fileName), text);
}

template <class T>
std::optional<T> decodeJSONFile(std::string_view fileName) {
    const auto bytes = readText(settingsFilePathWin(fileName));
    if (!bytes) return std::nullopt;
    try {
        JSONValue value = parseJSON(*bytes);
        T out{};
        coding::Path path;
        coding::Codec<T>::decode(value, out, path);
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

template <class T>
void encodeJSONFile(std::string_view fileName, const T& value) {
    try {
        writeSettingsFile(fileName, writeJSON(coding::Codec<T>::encode(value)));
    } catch (const std::exception&) {
        // A gradient holding a non-finite number cannot be written; the old file stays.
    }
}

fs::path recentFilesPath() { return settingsFilePathWin("recent_files.txt"); }
fs::path recentColorsPath() { return settingsFilePathWin("recent_colors.txt"); }

}  // namespace

fs::path settingsFilePathWin(std::string_view fileName) { return base::perUserFolder() / fs::path(std::string(fileName)); }

std::vector<std::string> recentListReadWin(const std::function<fs::path()>& path) {
    std::vector<std::string> out;
    const auto text = readText(path());
    if (!text) return out;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const size_t nl = rest.find('\n');
        const std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        const std::string_view trimmed = TextScalars::trimWhiteSpace(line);
        if (!trimmed.empty()) out.emplace_back(trimmed);
    }
    return out;
}

void recentListWriteWin(const std::vector<std::string>& entries, const std::function<fs::path()>& path) {
    std::string text;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i) text += '\n';
        text += entries[i];
    }
    if (!base::ensurePerUserFolder()) return;
    base::writeFileAtomically(path(), text);
}

std::vector<std::string> readRecentFilesWin() { return recentListReadWin(recentFilesPath); }
void writeRecentFilesWin(const std::vector<std::string>& entries) { recentListWriteWin(entries, recentFilesPath); }
std::vector<std::string> readRecentColorsWin() { return recentListReadWin(recentColorsPath); }
void writeRecentColorsWin(const std::vector<std::string>& entries) { recentListWriteWin(entries, recentColorsPath); }
void addRecentFileWin(const std::string& path) {
    writeRecentFilesWin(RecentFiles::adding(readRecentFilesWin(), absolutePathWin(path)));
}

std::string absolutePathWin(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos) return path;
    std::error_code ec;
    const fs::path whole = fs::absolute(fs::path(path), ec);
    if (ec) return path;
    std::string text = whole.lexically_normal().string();
    // "folder/" names the folder.
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::vector<Gradient> readRecentGradientsWin() {
    return decodeJSONFile<std::vector<Gradient>>("recent_gradients.json").value_or(std::vector<Gradient>{});
}
std::optional<Gradient> readLastGradientWin() { return decodeJSONFile<Gradient>("last_gradient.json"); }
void writeRecentGradientsWin(const std::vector<Gradient>& gradients) {
    encodeJSONFile("recent_gradients.json", gradients);
}
void writeLastGradientWin(const Gradient& gradient) { encodeJSONFile("last_gradient.json", gradient); }

void saveLastOpenFolderWin(const std::string& folder) {
    if (folder.empty()) return;
    writeSettingsFile("last_open_folder.txt", absolutePathWin(folder));
}

std::optional<std::string> readLastOpenFolderWin() {
    std::string folder = readTrimmed("last_open_folder.txt");
    if (folder.empty()) return std::nullopt;
    return folder;
}

void saveLastExportFolderWin(const std::string& folder) {
    if (folder.empty()) return;
    writeSettingsFile("last_export_folder.txt", absolutePathWin(folder));
}

std::optional<std::string> readLastExportFolderWin() {
    std::string folder = readTrimmed("last_export_folder.txt");
    if (folder.empty()) return std::nullopt;
    return folder;
}

GateColorModeWin readGateColorModeSetting() {
    return readTrimmed("gate_color_mode.txt") == "colored" ? GateColorModeWin::colored : GateColorModeWin::black;
}
void writeGateColorModeSetting(GateColorModeWin mode) {
    writeSettingsFile("gate_color_mode.txt", mode == GateColorModeWin::colored ? "colored" : "black");
}

RulerUnitWin readRulerUnitSetting() {
    return readTrimmed("ruler_unit.txt") == "inch" ? RulerUnitWin::inch : RulerUnitWin::cm;
}
void writeRulerUnitSetting(RulerUnitWin unit) {
    writeSettingsFile("ruler_unit.txt", unit == RulerUnitWin::inch ? "inch" : "cm");
}

int readGridSnapSetting() {
    const int64_t value = signedDecimalWin(readTrimmed("grid_snap_mm.txt")).value_or(0);
    switch (value) {
        case 0: case 1: case 2: case 5: case 10: return static_cast<int>(value);
        default: return 0;
    }
}
void writeGridSnapSetting(int millimetres) { writeSettingsFile("grid_snap_mm.txt", std::to_string(millimetres)); }

bool readPopCountVisibleSetting() { return readTrimmed("workspace_popcount_visible.txt") == "1"; }
void writePopCountVisibleSetting(bool visible) {
    writeSettingsFile("workspace_popcount_visible.txt", visible ? "1" : "0");
}

void loadDisplaySettingsWin() {
    gGateColorMode = readGateColorModeSetting();
    gRulerUnit = readRulerUnitSetting();
    gGridSnapMm = readGridSnapSetting();
    gPopCountVisible = readPopCountVisibleSetting();
}

// ----- Debug log -------------------------------------------------------------------------------

namespace {
std::vector<std::string>& processArguments() {
    static std::vector<std::string> arguments;
    return arguments;
}
std::mutex gLogLock;
}  // namespace

void setProcessArgumentsWin(std::vector<std::string> arguments) { processArguments() = std::move(arguments); }
const std::vector<std::string>& processArgumentsWin() { return processArguments(); }

bool debugLogEnabledFrom(const std::function<const char*(const char*)>& getenv,
                         const std::vector<std::string>& arguments) {
    if (getenv("ORVANTA_DEBUG_LOG") != nullptr) return true;
    for (const auto& a : arguments) {
        if (a == "--uitest" || a == "--selftest" || a == "--dump" || a == "--dumpcursor" || a == "--diagselect") {
            return true;
        }
    }
    return false;
}

bool debugLogEnabledWin() {
    static const bool enabled =
        debugLogEnabledFrom([](const char* name) { return std::getenv(name); }, processArguments());
    return enabled;
}

std::string debugLogLineWin(std::string_view message, std::chrono::system_clock::time_point now) {
    std::string line = "[" + base::iso8601UTC(now) + "] ";
    line += message;
    line += '\n';
    return line;
}

bool appendToFileWin(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // O_APPEND places each write at the end atomically; one write per line
    // keeps lines of concurrent writers (other processes too) whole.
    bool ok = true;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return ::close(fd) == 0 && ok;
}

void dlog(std::string_view message) {
    if (!debugLogEnabledWin()) return;
    const std::string line = debugLogLineWin(message, std::chrono::system_clock::now());
    std::lock_guard lock(gLogLock);
    if (!base::ensurePerUserFolder()) return;
    appendToFileWin(settingsFilePathWin("interaction_debug.log"), line);
}
