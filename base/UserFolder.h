#pragma once
// The per-user folder where the program keeps its settings files, the
// preference store and the compensation presets: "Orvanta" under the user's
// data folder.
//
//   $XDG_DATA_HOME/Orvanta           when XDG_DATA_HOME is an absolute path
//   $HOME/.local/share/Orvanta       else, when the home folder is known
//   <temporary folder>/Orvanta-<uid> else
//
// The temporary folder is shared by every user of the machine, so the last
// form carries the user id and is only ever used when it is a real folder of
// ours that nobody else can write into (see ensurePerUserFolder).

#include <filesystem>
#include <functional>
#include <optional>

namespace base {

struct PerUserFolder {
    std::filesystem::path path;
    bool inSharedTemp = false;  // the last form of the rule above
};

// The rule over a given environment (getenv answers nullptr for an unset
// variable), the account's home folder (used when HOME is unset or not
// absolute; may be empty), the temporary folder and the user id.
PerUserFolder locatePerUserFolder(const std::function<const char*(const char*)>& getenv,
                                  const std::filesystem::path& accountHome, const std::filesystem::path& tempFolder,
                                  unsigned uid);

// Where the folder is for this process; nothing is created or checked.
std::filesystem::path perUserFolder();

// A folder that stands in for the per-user folder for the rest of the run
// (scenario runs keep their settings inside their output folder, away from
// the user's own); nothing returns to the rule above.
void setPerUserFolderOverride(std::optional<std::filesystem::path> folder);
// The same for a folder under the shared temporary folder that is made only
// when something is first written there (ensurePerUserFolder), then taken as
// that form of the rule takes its folder: a plain folder of our own that no
// one else can write into. Until then a settings file read finds nothing.
void setPerUserFolderOverrideInSharedTemp(std::filesystem::path folder);
const std::optional<std::filesystem::path>& perUserFolderOverride();

// The folder, created with its missing parents when needed (the folder itself
// readable by its owner only). Nothing when it cannot be made or the path is
// taken by something that is not a folder; under the shared temporary folder
// also when it is a symbolic link, belongs to another user or can be written
// by others.
std::optional<std::filesystem::path> ensurePerUserFolder();
std::optional<std::filesystem::path> ensureFolder(const PerUserFolder& folder);

}  // namespace base
