#pragma once
// Workspace files as the shell opens them: any kind decoded by content, and
// the layout and sample names the shell lists from a decoded workspace.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VeziDova/model/Workspace.h"
#include "base/FileIO.h"

// The sheet of a page in design pixels: its paper at the print scale (a
// percentage, or a factor of 5 or less), each side rounded.
std::pair<float, float> layoutSheetPixelSize(const std::optional<std::string>& paper,
                                             std::optional<double> printScale);

struct DecodedWorkspaceFile {
    std::optional<Workspace> workspace;
    std::string error;  // why there is none, for the shell to show; empty when read
    std::optional<base::FileStamp> stamp = std::nullopt;  // the file as read, when it was
};

// The largest workspace file that opens (2 GiB): larger files are no
// workspaces, and refusing them keeps a stray path from taking all memory.
// A save that would write more fails instead, since a file that cannot be
// opened again is work lost. Tests set a smaller limit; nothing restores it.
uint64_t maxWorkspaceFileBytes();
void setMaxWorkspaceFileBytesForTesting(std::optional<uint64_t> limit);

// Reads the file and decodes it whatever its kind (own JSON, FlowJo .wsp or
// .jo). Never throws.
DecodedWorkspaceFile decodeWorkspaceFile(const std::string& path);

// Layout names ("Layout " + n for a nameless one) and sample names: the
// "fileNames" texts of the extras when there are any, else every plot item's
// sample file name once, in order of first appearance.
std::pair<std::vector<std::string>, std::vector<std::string>> layoutAndSampleNamesWin(
    const std::optional<std::vector<Layout>>& layouts, const JSONObject& extras);
