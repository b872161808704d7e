#pragma once
// Workspace files (.orv, .ridu) open in the program from the desktop: a
// desktop entry and a shared-mime-info package in the user's data folder.
// Five values make the association: the description, the icon, the open
// command and the two file name patterns. A file is rewritten only when one
// of its values differs (compared as Unicode text after NFC), and the
// desktop's databases are told only when something was written.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kWorkspaceMimeType = "application/x-orvanta-workspace";

struct AssociationValues {
    std::string description;    // in English: the entry's Name and the type's comment
    std::string descriptionJa;  // the same in Japanese (Name[ja], the comment in "ja"); may be empty
    std::string icon;     // path of our icon
    std::string command;  // the Exec value: the executable quoted, then %f
    bool orvPattern = false;
    bool riduPattern = false;
};

// What the two files hold now, each value absent when its file or key is missing.
struct StoredAssociation {
    std::optional<std::string> name, nameJa, icon, exec;  // the desktop entry
    std::optional<std::string> comment;           // the mime package
    bool orvPattern = false;
    bool riduPattern = false;
};

// The values of a desktop entry's [Desktop Entry] group, string escapes undone.
// Lines of other groups, comments and malformed lines are skipped.
std::vector<std::pair<std::string, std::string>> readDesktopEntryValues(std::string_view text);
// Our mime type's comment (the one without a language) and its glob patterns
// in a shared-mime-info package. Nothing for text that is not well-formed XML
// or that declares a document type.
struct MimePackageValues {
    std::optional<std::string> comment;
    std::vector<std::string> globs;
};
std::optional<MimePackageValues> readMimePackage(std::string_view text);

// The Exec value for an executable: quoted by the Desktop Entry rules, " %f".
std::string desktopExecValue(const std::string& executable);

// Makes the association in dataHome ($XDG_DATA_HOME); returns how many of the
// five values were written. notify runs once when that is more than 0.
int registerFileAssociationAt(const std::filesystem::path& dataHome, const AssociationValues& values,
                              const std::function<void(const std::filesystem::path& dataHome)>& notify);

// What start-up does about the association. Only an installed program (its
// desktop entry lies in PREFIX/share/applications beside PREFIX/bin) makes
// one, and only when the desktop does not know an installed entry already
// (one in the applications folder of a system data folder): then it removes
// the one it made at run time before. A program run from its build folder
// leaves the desktop alone.
enum class AssociationPlanWin { leaveAlone, registerHere, removeRunTimeEntry };
inline constexpr const char* kInstalledDesktopFile = "orvanta.desktop";
AssociationPlanWin planFileAssociationWin(const std::filesystem::path& executable,
                                          const std::vector<std::filesystem::path>& systemDataDirs);
// The folders of $XDG_DATA_DIRS, or /usr/local/share and /usr/share.
std::vector<std::filesystem::path> systemDataDirsWin();
// Removes the run-time entry and type from dataHome; whether anything was there.
bool removeFileAssociationAt(const std::filesystem::path& dataHome);

// At start-up, unless a developer switch runs: as planFileAssociationWin
// says, the user's data folder, the description in both languages, the
// installed icon and this executable. Never fails the start.
void registerFileAssociationWin(const std::optional<std::string>& resourceDir);
