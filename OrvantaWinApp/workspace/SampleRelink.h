#pragma once
// Registering a workspace's samples with the FCS data registry, finding the
// files of missing ones again: first in the folder the workspace recorded for
// each sample, then in the document's FCS folder, then in folders the user
// picks when asked. Only headers and keywords are read, a folder's files in
// parallel; the events are read when a plot first needs them. UI thread,
// current document.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/fcs/FCSParser.h"
#include "platform/Win32.h"

// An FCS file found for a sample.
struct FoundFCSWin {
    std::string path;  // the folder, a separator and the sample name
    int64_t tot = 0;
    // The workspace's own matrix for the sample when it has one, else the file's.
    std::optional<Spillover> spill;
    // FCSParser::shownDate: acquisition date, else the file's modification
    // time; none when the file's $DATE cannot be read.
    std::optional<std::chrono::system_clock::time_point> date;
    std::vector<FCSChannel> channels;
    FCSForceKeep forceKeep;
    FCSKeywords keywords;
};

// What the user answered when files were still missing.
struct MissingFCSAnswerWin {
    enum class Kind { folder, skip, cancel };
    Kind kind = Kind::cancel;
    std::string folder;  // for `folder`
    bool operator==(const MissingFCSAnswerWin&) const = default;
};

// Every sample of gSampleNames registered, or the user chose to go on
// without the missing ones: true. False only when the user cancelled;
// nothing registered until then is undone.
bool ensureAllSamplesRegistered();

// The named samples found in one folder (a name whose file cannot be read is
// absent). Blocks until every name is done; nothing for an empty folder path
// or one that is no folder.
std::map<std::string, FoundFCSWin> scanFolderForFCSWin(const std::string& folder,
                                                       const std::vector<std::string>& names);

// The Yes/No/Cancel question about the missing files (missing is not empty);
// Yes opens the folder browser, and closing it without a choice is a skip.
MissingFCSAnswerWin askMissingFCSFilesActionWin(HWND owner, int64_t foundSoFar,
                                                const std::vector<std::string>& missing);

// Registers one found file with the store and the document.
void registerFoundFCSWin(const std::string& name, const FoundFCSWin& found);

// Whether a sample name can stand for a file inside a folder: not empty, no
// separator of either kind, no NUL, and neither "." nor "..". Workspace files
// name their samples; such a name must not reach a file outside the folder.
bool isPlainSampleFileNameWin(const std::string& name);
