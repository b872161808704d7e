#pragma once
// Pictures of what the windows show, for scenario runs: a surface's tiles
// rebuilt at a given size and rendered offscreen (workspace canvas, layout
// window, compensation editor), or a window's client area captured through
// the window system. Each writes outDir/NAME.rgba in the image dump format
// and prints one "UITEST DUMP" or "UITEST CAPTURE" line; a failure is that
// line alone. UI thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Win32.h"

// The renderer dumps print nothing at all without a render backend.
void dumpWorkspaceChromeRGBAWin(const std::filesystem::path& outDir, const std::string& name, int64_t width,
                                int64_t height);
void dumpLayoutRenderRGBAWin(const std::filesystem::path& outDir, const std::string& name, int64_t width,
                             int64_t height);
void dumpCompEditorRGBAWin(const std::filesystem::path& outDir, const std::string& name, int64_t width, int64_t height);
void capturePrintedWindowRGBAWin(HWND hwnd, const std::filesystem::path& outDir, const std::string& name);

// The size a file of the dump format has for an image of width × height.
uint64_t rgbaDumpFileSizeWin(uint64_t width, uint64_t height);

// The workspace toolbar painted with GDI into a memory bitmap `width` pixels
// wide and 42 UI-DPI-scaled pixels high.
void dumpWorkspaceToolbarRGBAWin(const std::filesystem::path& outDir, const std::string& name, int64_t width);
// The executable's first large icon drawn at 32 × 32 over magenta; the line
// ends with the number of icons extracted.
void dumpExecutableIconRGBAWin(const std::filesystem::path& outDir, const std::string& name);
// The About box's content painted at 320 × 236 UI-DPI-scaled pixels; its
// RGBA pixels, or nothing when a step failed (its line names the step).
std::optional<std::vector<uint8_t>> dumpAboutBoxRGBAWin(const std::filesystem::path& outDir, const std::string& name);
