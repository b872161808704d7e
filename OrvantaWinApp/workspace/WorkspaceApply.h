#pragma once
// Applying a decoded workspace to the current document: its pages become the
// layout document, its analysis model and per-document settings come from the
// file's extra keys, every listed sample is registered (missing files looked
// for again), old gate encodings and ids are brought up to date, and the plot
// caches are reset so that the active page is rebuilt. Applying the workspace
// that is already applied only switches the page, registers what is still
// missing and rebuilds the tiles. UI thread, current document.

#include <cstdint>
#include <optional>
#include <string>

#include "VeziDova/model/Workspace.h"

// True when the workspace is applied (or the applied one refreshed); false
// without a render backend, for a file that does not decode (the path is
// decoded here when no workspace is given) and when the user cancelled the
// search for missing files, which leaves an empty document. A negative
// layoutIndex keeps the file's active page.
bool buildLayoutFromWorkspace(const std::string& path, const std::string& fcsFolder, int64_t layoutIndex,
                              std::optional<Workspace> workspace);

// The current document emptied after a cancelled load, with the status text
// saying so.
void abortWorkspaceLoadWin();

// Gates written by older versions, in every sample whose channels the FCS
// data registry knows, turned into the current encoding.
void normalizeWorkspaceGatesWin();

// The gate id counter raised above every id in use and link groups that
// join gates of different kinds split.
void repairWorkspaceGateIdsWin();
