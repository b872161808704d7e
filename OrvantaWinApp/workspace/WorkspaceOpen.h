#pragma once
// Opening a workspace file into the shell: where its FCS files are looked
// for, which workspace the command line names, and the shell's own lists
// (layouts, samples, groups, status) filled from the decoded file.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/model/JSONValue.h"
#include "VeziDova/model/Workspace.h"

// The text before the last backslash or slash, and the text after it; the
// whole path when it holds neither. Files written on Windows carry either.
std::string folderOfPathWin(const std::string& path);
std::string fileNameOfPathWin(const std::string& path);

// The first argument after the program path ending in ".orv", ".ridu", ".wsp"
// or ".jo" in any case, unchanged.
std::optional<std::string> workspaceArgumentWin(const std::vector<std::string>& arguments);

// The workspace's stored "fcsFolder" when it is an existing folder, else the
// "wsfcs" folder beside the file when it exists, else the file's folder.
std::string resolveFcsFolderWin(const std::string& path);

// The user groups under "groups": entries without a string name and the
// all-samples entry every file starts with are left out.
std::optional<WsGroup> decodeGroupEntryWin(const JSONValue& value);
std::vector<WsGroup> decodeGroupsWin(const JSONObject& extras);

// Whether the current document can take a workspace without a window set of
// its own: no file, no samples, no unsaved change and no page content.
bool isDocumentEmptyWin();

// "PERF loadWorkspaceIntoShell: STEP at +S.SSSs", the seconds since start.
std::string perfStepLineWin(const std::string& step, std::chrono::steady_clock::time_point start,
                            std::chrono::steady_clock::time_point now);
void perfStepLogWin(const std::string& step, std::chrono::steady_clock::time_point start);

// The first part of a load into the current document, up to handing the
// decoded workspace to the analysis. The file's folder is remembered as the
// last one opened whatever the file holds. When the file decodes: the
// document's path and FCS folder, the recent files, then layout and sample
// names, groups, status text and the sample list's visibility. A file that
// does not decode changes nothing else: the document does not become that
// file's, so that no save writes over it; the result then holds the reason,
// in the user's language.
struct WorkspaceShellListsWin {
    std::optional<Workspace> workspace;
    std::string error;
};
WorkspaceShellListsWin loadWorkspaceShellListsWin(const std::string& path, const std::string& fcsFolder,
                                                  std::chrono::steady_clock::time_point start);

// The message shown when a workspace does not open: its file name and why.
std::string workspaceOpenFailureTextWin(const std::string& path, const std::string& reason);

// Loads the workspace file into the current document, whatever it holds:
// the shell's lists, then the workspace applied (samples registered, the
// layout document built), the gate tree, tiles and chromes rebuilt and the
// right windows shown. layoutIndex, when not negative, is the layout made
// current when the same file is loaded again. Prints a PERF line per step and
// a summary line. A file that does not decode is named with the reason in a
// message box and leaves the document as it was, not bound to that file.
// True when the workspace was loaded; false when it did not decode or its
// load was given up.
bool loadWorkspaceIntoShell(const std::string& path, const std::string& fcsFolder, int64_t layoutIndex);

// Opens a workspace chosen by the user or a caller: into the current document
// when it is empty, else into a new window set (the open is dropped when that
// cannot be made), with the FCS folder resolved from the file.
void openWorkspaceFileWin(const std::string& path);

// What the command line asks to open after start-up.
struct CommandLineFilesWin {
    enum class Kind { none, workspace, fcsFiles };
    Kind kind = Kind::none;
    std::string workspacePath;
    std::string fcsFolder;
    int64_t layoutIndex = -1;
    std::vector<std::string> fcsFiles;
    bool operator==(const CommandLineFilesWin&) const = default;
};
// "--ridu WS FOLDER [INDEX]" as the first arguments, else a workspace among
// the arguments with its resolved FCS folder, else the FCS files given.
CommandLineFilesWin commandLineFilesWin(const std::vector<std::string>& arguments);

// A path typed on the command line made whole: a relative one joined to the
// folder the program started in, "." and empty steps dropped (".." is kept,
// as through a link it leads elsewhere); an absolute or empty one unchanged.
std::string absoluteCommandLinePathWin(const std::string& path, const std::filesystem::path& startFolder);
// The workspace path, its FCS folder and the FCS files made whole, so that
// what the document and the recent files keep opens from any folder later.
CommandLineFilesWin absoluteCommandLineFilesWin(CommandLineFilesWin files, const std::filesystem::path& startFolder);

// Shows page `pageIndex` of the imported PDF pages (gPdfPageAnnots) as the
// layout document: a new document of one page holding the page's objects at
// the page's size. Nothing for an index outside the pages or without a
// render backend.
void showPdfPageWin(int64_t pageIndex);
