#pragma once
// The small per-user files: recent lists, the colour picker's gradients, the
// last opened folder, four display settings and the debug log. Each lives in
// the per-user folder (base/UserFolder.h), located afresh on every access. A
// file that cannot be read counts as absent and a failed write leaves the old
// file; none of them is needed to run.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrvantaWinApp/startup/ShellState.h"
#include "VeziDova/model/Gradient.h"

// The path of a settings file: the per-user folder and the name.
std::filesystem::path settingsFilePathWin(std::string_view fileName);

// List files: one entry a line, trimmed, blank lines dropped, order and
// duplicates kept. Writing creates the folder and replaces the file atomically.
std::vector<std::string> recentListReadWin(const std::function<std::filesystem::path()>& path);
void recentListWriteWin(const std::vector<std::string>& entries, const std::function<std::filesystem::path()>& path);

std::vector<std::string> readRecentFilesWin();
void writeRecentFilesWin(const std::vector<std::string>& entries);
std::vector<std::string> readRecentColorsWin();
void writeRecentColorsWin(const std::vector<std::string>& entries);
// Puts the path in front of the recent-files list (moved if present, the list
// kept to its limit) and writes the list back. A relative path is recorded
// whole (absolutePathWin), so that the list opens it from any folder.
void addRecentFileWin(const std::string& path);
// A relative path joined to the current folder, "." and ".." steps taken out;
// an absolute path, an empty one and one written with backslashes (a
// Windows path read from a file) unchanged.
std::string absolutePathWin(const std::string& path);

// The colour picker's gradients; an unreadable file reads as none.
std::vector<Gradient> readRecentGradientsWin();
std::optional<Gradient> readLastGradientWin();
void writeRecentGradientsWin(const std::vector<Gradient>& gradients);
void writeLastGradientWin(const Gradient& gradient);

// The folder of the last opened workspace, recorded whole (absolutePathWin);
// an empty folder is not written.
void saveLastOpenFolderWin(const std::string& folder);
std::optional<std::string> readLastOpenFolderWin();
// The folder of the last file or folder chosen for an export, where the next
// export dialog starts; recorded whole, as the folder above.
void saveLastExportFolderWin(const std::string& folder);
std::optional<std::string> readLastExportFolderWin();

GateColorModeWin readGateColorModeSetting();
void writeGateColorModeSetting(GateColorModeWin mode);
RulerUnitWin readRulerUnitSetting();
void writeRulerUnitSetting(RulerUnitWin unit);
// 0, 1, 2, 5 or 10 millimetres; anything else reads as 0 (off).
int readGridSnapSetting();
void writeGridSnapSetting(int millimetres);
bool readPopCountVisibleSetting();
void writePopCountVisibleSetting(bool visible);

// Reads the four display settings into the process-wide ones.
void loadDisplaySettingsWin();

// ----- Debug log -------------------------------------------------------------------------------

// The arguments the process was started with (program path first); start-up
// stores them before anything logs.
void setProcessArgumentsWin(std::vector<std::string> arguments);
const std::vector<std::string>& processArgumentsWin();

// On when ORVANTA_DEBUG_LOG is in the environment (any value, empty too) or
// an argument is exactly one of the switches that run unattended.
bool debugLogEnabledFrom(const std::function<const char*(const char*)>& getenv,
                         const std::vector<std::string>& arguments);
// The rule above over this process, worked out once on first use.
bool debugLogEnabledWin();

// Appends "[time] message\n" to "interaction_debug.log" when logging is on.
// Lines from any thread arrive whole: the file is opened for appending and
// each line goes out in one write under a lock.
void dlog(std::string_view message);

// The line dlog writes, for a given time.
std::string debugLogLineWin(std::string_view message, std::chrono::system_clock::time_point now);
// Appends the bytes to the file in one write, creating it; false on failure.
bool appendToFileWin(const std::filesystem::path& path, std::string_view bytes);
