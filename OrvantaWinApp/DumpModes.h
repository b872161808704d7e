#pragma once
// Developer modes that inspect the program without a window or message loop
// and end the process: the workspace check and the hand cursor images. Each
// prints checkable lines to standard output.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The image dump: width and height as little-endian int32, then the RGBA rows
// from the top. False (nothing replaced) unless pixels holds exactly
// width × height × 4 bytes and the file was written whole; the file is
// replaced atomically.
bool writeRgbaDumpFile(const std::string& path, const std::vector<uint8_t>& pixels, int64_t width, int64_t height);

// The first developer switch present with its operands, run; its exit code.
// Nothing when none is given.
std::optional<int> runDeveloperModeWin(const std::vector<std::string>& arguments);

int runCheckFawsWin(const std::string& workspacePath, const std::string& folder);
int runDumpCursorWin(const std::string& outDir);
