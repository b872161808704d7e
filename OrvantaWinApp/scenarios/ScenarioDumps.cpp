#include "OrvantaWinApp/scenarios/ScenarioDumps.h"

#include <cmath>
#include <functional>
#include <vector>

#include "OrvantaWinApp/compensation/CompEditorState.h"
#include "OrvantaWinApp/compensation/CompEditorTiles.h"
#include "OrvantaWinApp/export/ExportDrawing.h"
#include "OrvantaWinApp/layoutwindow/LayoutPaintTiles.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/AboutBox.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/DumpModes.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/WorkspaceToolbar.h"
#include "OrvantaWinApp/workspace/WorkspacePaintTiles.h"

namespace fs = std::filesystem;

namespace {

const Float4 kClearColor(233 / 255.0f, 237 / 255.0f, 241 / 255.0f, 1);

std::string dumpPath(const fs::path& outDir, const std::string& name) { return (outDir / (name + ".rgba")).string(); }

std::string sizeText(int64_t width, int64_t height) { return std::to_string(width) + "x" + std::to_string(height); }

void renderAndWrite(const fs::path& outDir, const std::string& name, int64_t width, int64_t height,
                    const std::vector<PlacedTile>& tiles, const std::vector<std::optional<TileScissor>>& clips,
                    const char* failure) {
    const std::optional<std::vector<uint8_t>> pixels =
        tiles.empty() ? std::nullopt
                      : gBackend->renderTilesToRGBA(tiles, gUIGlyphAtlas.get(), width, height, kClearColor, clips);
    if (!pixels) {
        printScenarioLineWin("UITEST DUMP " + name + failure);
        return;
    }
    // A failing write is the dump writer's to report; the line is printed all the same.
    writeRgbaDumpFile(dumpPath(outDir, name), *pixels, width, height);
    printScenarioLineWin("UITEST DUMP " + name + ": " + sizeText(width, height));
}

// The pixels painted into a width × height bitmap compatible with the screen,
// as RGBA rows from the top (the bitmap's own alpha); or the name of the step
// that failed.
struct PaintedBitmap {
    std::vector<uint8_t> pixels;
    const char* failure = nullptr;
};
constexpr const char* kNoScreenDC = "GetDC失敗";

PaintedBitmap paintScreenBitmap(int width, int height, const std::function<void(HDC)>& paint) {
    HDC screen = GetDC(nullptr);
    if (!screen) return {{}, kNoScreenDC};
    PaintedBitmap out;
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = memory ? CreateCompatibleBitmap(screen, width, height) : nullptr;
    out.failure = !memory ? "CreateCompatibleDC失敗" : !bitmap ? "CreateCompatibleBitmap失敗" : nullptr;
    if (bitmap) {
        out.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        HGDIOBJ old = SelectObject(memory, bitmap);
        paint(memory);
        BITMAPINFO info{};
        info.bmiHeader.biSize = 40;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        if (GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), out.pixels.data(), &info, DIB_RGB_COLORS) == 0)
            out.failure = "GetDIBits失敗";
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    if (memory) DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (out.failure) return {{}, out.failure};
    for (size_t i = 0; i + 3 < out.pixels.size(); i += 4) std::swap(out.pixels[i], out.pixels[i + 2]);
    return out;
}

// The painted bitmap written as the dump, opaque (a GDI bitmap has no alpha of
// its own); the DUMP line ends with the suffix, a failure names its step.
std::optional<std::vector<uint8_t>> dumpPaintedBitmap(const fs::path& outDir, const std::string& name, int width,
                                                      int height, const std::function<void(HDC)>& paint,
                                                      const std::string& suffix) {
    PaintedBitmap painted = paintScreenBitmap(width, height, paint);
    if (painted.failure) {
        printScenarioLineWin("UITEST DUMP " + name + ": " + painted.failure);
        return std::nullopt;
    }
    for (size_t i = 3; i < painted.pixels.size(); i += 4) painted.pixels[i] = 255;
    writeRgbaDumpFile(dumpPath(outDir, name), painted.pixels, width, height);
    printScenarioLineWin("UITEST DUMP " + name + ": " + sizeText(width, height) + suffix);
    return std::move(painted.pixels);
}

// The program's icon as the shell extracts it: icon 0, one of each size the
// caller asks for; the number extracted.
UINT extractExecutableIcons(const char16_t* path, HICON* large, HICON* small) {
    return ExtractIconExW(path, 0, large, small, 1);
}

}  // namespace

uint64_t rgbaDumpFileSizeWin(uint64_t width, uint64_t height) { return 8 + width * height * 4; }

void dumpWorkspaceChromeRGBAWin(const fs::path& outDir, const std::string& name, int64_t width, int64_t height) {
    if (!gBackend) return;
    gWsW = width;
    gWsH = height;
    buildChrome(false);
    std::optional<WorkspacePaintTiles> tiles = buildGraphPanelTilesWin();
    if (!tiles) {
        printScenarioLineWin("UITEST DUMP " + name + ": render失敗(gChromeTile未構築?)");
        return;
    }
    renderAndWrite(outDir, name, width, height, tiles->tiles, tiles->clips, ": render失敗(gChromeTile未構築?)");
}

void dumpLayoutRenderRGBAWin(const fs::path& outDir, const std::string& name, int64_t width, int64_t height) {
    if (!gBackend) return;
    gSwapW = width;
    gSwapH = height;
    // The window asks for plot renders only for items it has indexed and
    // then shows them when the worker hands them back; a dump has no later
    // paint, so the page's plots are rendered before its tiles are built.
    if (const std::shared_ptr<LayoutDoc> doc = gLayoutDoc) refreshRenderablePlotsWin(doc->currentLayout());
    const LayoutPaintTiles tiles = buildLayoutPaintTiles();
    renderAndWrite(outDir, name, width, height, tiles.tiles, tiles.scissors, ": render失敗");
}

void dumpCompEditorRGBAWin(const fs::path& outDir, const std::string& name, int64_t width, int64_t height) {
    if (!gBackend) return;
    gCompW = width;
    gCompH = height;
    rebuildCompEditorChromeWin();
    std::optional<CompPaintTiles> tiles = buildCompPaintTilesWin();
    if (!tiles) {
        printScenarioLineWin("UITEST DUMP " + name + ": render失敗");
        return;
    }
    renderAndWrite(outDir, name, width, height, tiles->tiles, tiles->clips, ": render失敗");
}

void capturePrintedWindowRGBAWin(HWND hwnd, const fs::path& outDir, const std::string& name) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    const int width = rc.right - rc.left, height = rc.bottom - rc.top;
    bool printed = false;
    const PaintedBitmap painted =
        width > 0 && height > 0
            ? paintScreenBitmap(width, height, [&](HDC dc) { printed = PrintWindow(hwnd, dc, 2) != 0; })
            : PaintedBitmap{{}, kNoScreenDC};
    if (painted.failure == kNoScreenDC) {
        printScenarioLineWin("UITEST CAPTURE " + name + ": GetClientRect/GetDC失敗");
        return;
    }
    if (painted.failure) {
        printScenarioLineWin("UITEST CAPTURE " + name + ": GetDIBits失敗 (printed=" + (printed ? "true" : "false") +
                             ")");
        return;
    }
    writeRgbaDumpFile(dumpPath(outDir, name), painted.pixels, width, height);
    printScenarioLineWin("UITEST CAPTURE " + name + ": " + sizeText(width, height) +
                         " printed=" + (printed ? "true" : "false"));
}

void dumpWorkspaceToolbarRGBAWin(const fs::path& outDir, const std::string& name, int64_t width) {
    const int height = static_cast<int>(std::lround(gSystemDpi / 96.0 * 42));
    const int w = static_cast<int>(width);
    dumpPaintedBitmap(outDir, name, w, height, [&](HDC dc) { paintWorkspaceToolbarWin(dc, w, height); }, "");
}

void dumpExecutableIconRGBAWin(const fs::path& outDir, const std::string& name) {
    char16_t path[1024] = {};
    if (GetModuleFileNameW(nullptr, path, 1024) == 0) {
        printScenarioLineWin("UITEST DUMP " + name + ": GetModuleFileNameW失敗");
        return;
    }
    HICON large = nullptr;
    const UINT extracted = extractExecutableIcons(path, &large, nullptr);
    if (!large) {
        printScenarioLineWin("UITEST DUMP " + name + ": ExtractIconExW失敗 extracted=" + std::to_string(extracted));
        return;
    }
    dumpPaintedBitmap(
        outDir, name, 32, 32,
        [&](HDC dc) {
            const RECT all{0, 0, 32, 32};
            HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
            FillRect(dc, &all, magenta);
            DeleteObject(magenta);
            DrawIconEx(dc, 0, 0, large, 32, 32, 0, nullptr, DI_NORMAL);
        },
        " extracted=" + std::to_string(extracted));
    DestroyIcon(large);
}

std::optional<std::vector<uint8_t>> dumpAboutBoxRGBAWin(const fs::path& outDir, const std::string& name) {
    const int dpi = gSystemDpi < 1 ? 96 : static_cast<int>(gSystemDpi);
    const int width = dpi * 320 / 96, height = dpi * 236 / 96;
    return dumpPaintedBitmap(outDir, name, width, height,
                             [&](HDC dc) { paintAboutDialogWin(dc, width, height); }, "");
}
