/*
 * Sorts the paths of a shell drop into folders, FCS files, workspaces and layout files, then hands
 * each kind to its importer. Everything needed from the drop handle (paths and landing point) is
 * copied out first, because the handle is released before the first import starts. Folders are
 * imported one by one, each as its own group. Loose FCS files then end the handling, so workspaces
 * and layout files are reached just when the drop holds none. The page placement at the end works
 * on the shared layout document and brings the layout window's global state back in line with it.
 */
#include "OrvantaWinApp/workspace/DroppedFiles.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/FCSImport.h"
#include "OrvantaWinApp/workspace/FileDialogs.h"
#include "OrvantaWinApp/import/LayoutImport.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/LayoutTabs.h"
#include "OrvantaWinApp/layoutinput/SelectionOverlay.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/workspace/WorkspaceFiles.h"
#include "OrvantaWinApp/workspace/WorkspaceOpen.h"
#include "base/AppLocalization.h"
#include "VeziDova/import/pptx/OrvPPTXImport.h"
#include "VeziDova/import/svg/ImportFormatPriority.h"
#include "base/FileIO.h"
#include "base/Unicode.h"
#include "base/Utf.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace fs = std::filesystem;

namespace {

// Units of the buffer each dropped path is read into; longer paths arrive cut.
constexpr UINT kDropPathUnits = 4096;
// Files of a drop larger than this are not read.
constexpr uint64_t kMaxDroppedFileBytes = uint64_t{2} << 30;
// Each further drawing or image of one drop lands this far below and right
// of the one before, in design pixels.
constexpr float kDropCascade = 18;

// The size test has to come first: with a suffix longer than the text the subtraction would wrap
// round and substr would throw.
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool endsWithAny(std::string_view text, std::span<const std::string_view> suffixes) {
    for (const std::string_view s : suffixes)
        if (endsWith(text, s)) return true;
    return false;
}

struct DroppedPaths {
    std::vector<std::string> folders;
    std::vector<std::string> fcsFiles;
    std::vector<std::string> workspaces;
    std::vector<std::string> layoutFiles;
};

// A PowerPoint package of any of its kinds; what it holds decides whether it
// imports.
bool isPresentationPath(std::string_view lowerPath) {
    // Takes what follows the last dot, so "talk.v2.pptx" is tested as "pptx"; a path without a dot
    // is no presentation.
    const size_t dot = lowerPath.rfind('.');
    return dot != std::string_view::npos && isPresentationExtension(lowerPath.substr(dot + 1));
}

void sortDroppedPath(DroppedPaths& into, const std::string& path) {
    static constexpr std::string_view kWorkspaceSuffixes[] = {".orv", ".ridu", ".wsp", ".jo"};
    static constexpr std::string_view kLayoutSuffixes[] = {".pdf", ".ai", ".svg"};
    std::error_code ec;
    // Folders are told apart before the suffixes are looked at, so a folder named "run1.fcs" is
    // still scanned as a folder. A path whose type cannot be read counts as a file here.
    if (fs::is_directory(fs::path(path), ec)) {
        into.folders.push_back(path);
        return;
    }
    const std::string lower = base::toLower(path);
    if (endsWith(lower, ".fcs") || endsWith(lower, ".lmd")) {
        into.fcsFiles.push_back(path);
    } else if (endsWithAny(lower, kWorkspaceSuffixes)) {
        into.workspaces.push_back(path);
    } else if (endsWithAny(lower, kLayoutSuffixes) || isPresentationPath(lower)) {
        into.layoutFiles.push_back(path);
    } else {
        // A file that matches no image suffix either ends in none of the lists and is left out
        // without a word, unless the whole drop turns out to hold nothing usable.
        for (const std::string& ext : dropImageExtensionsWin())
            if (endsWith(lower, ext)) {
                into.layoutFiles.push_back(path);
                return;
            }
    }
}

void reportDropStatus(HWND hwnd, const std::string& text) {
    gStatusText = text;
    buildChrome(false);
    if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

// The position goes to SVG drawings and images alone; PDF, Illustrator and PowerPoint files are
// imported as pages without it. The last branch takes whatever is left for an image, which holds
// because sortDroppedPath lets no other kind into layoutFiles.
void importLayoutFile(HWND hwnd, const std::string& path, float x, float y) {
    const std::string lower = base::toLower(path);
    if (endsWith(lower, ".pdf")) {
        const std::optional<std::string> bytes = base::readFile(fs::path(path), kMaxDroppedFileBytes);
        if (!bytes) {
            reportDropStatus(gWsHwnd, AppLocalization::lookup("ファイルを読み込めませんでした"));
            return;
        }
        importPDFIntoLayoutWin({reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()},
                               fileNameOfPathWin(path));
    } else if (endsWith(lower, ".ai")) {
        importIllustratorFileWin(path);
    } else if (isPresentationPath(lower)) {
        importPPTXIntoLayoutWin(path);
    } else if (endsWith(lower, ".svg")) {
        const std::optional<std::string> bytes = base::readFile(fs::path(path), kMaxDroppedFileBytes);
        if (!bytes) {
            reportDropStatus(hwnd, AppLocalization::lookup("SVGを読めません"));
            return;
        }
        importSVGIntoLayoutWin(*bytes, x, y);
    } else {
        importImageIntoLayoutWin(path, x, y);
    }
}

}  // namespace

const std::vector<std::string>& dropImageExtensionsWin() {
    static const std::vector<std::string> extensions = [] {
        std::vector<std::string> out;
        // The importer's list has no dots, while the suffix test in sortDroppedPath needs them:
        // "png" becomes ".png". The list is built on the first call and shared from then on.
        for (const std::string_view ext : ImportFormatPriority::rasterFileExtensions())
            if (ext != "webp") out.push_back("." + std::string(ext));
        out.push_back(".tif");
        out.push_back(".tiff");
        return out;
    }();
    return extensions;
}

void showMessageBoxWin(HWND owner, const std::string& text) {
    const std::u16string wide = base::utf8ToUtf16(text);
    MessageBoxW(owner, wide.c_str(), u"Orvanta", MB_OK);
}

void handleDroppedFilesWin(HWND hwnd, HDROP drop) {
    if (!drop) return;
    DroppedPaths paths;
    // With this index DragQueryFileW returns the number of dropped files instead of a path.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    std::vector<char16_t> buffer(kDropPathUnits, u'\0');
    for (UINT i = 0; i < count; ++i) {
        std::fill(buffer.begin(), buffer.end(), u'\0');
        DragQueryFileW(drop, i, buffer.data(), kDropPathUnits);
        sortDroppedPath(paths, stringFromWideBufferWin(buffer));
    }
    POINT pt{};
    // The point must be read before DragFinish, which frees the memory behind the handle.
    DragQueryPoint(drop, &pt);
    float x = 0;
    float y = 0;
    const float fit = gLayoutFit;
    const HWND layout = gLayoutHwnd;
    // Turns window pixels into layout coordinates by undoing the view's offset and scale: a drop
    // at 260 with an offset of 20 and a fit of 0.5 gives (260 - 20) / 0.5 = 480. A fit of zero
    // would divide by zero; in that case, and for drops on another window, the position stays 0,
    // 0.
    if (hwnd && hwnd == layout && fit > 0) {
        const float offX = gLayoutOffX;
        const float offY = gLayoutOffY;
        x = (static_cast<float>(pt.x) - offX) / fit;
        y = (static_cast<float>(pt.y) - offY) / fit;
    }
    // Importers raise dialogs and message boxes of their own; the shell's
    // drag must not wait on them.
    DragFinish(drop);

    for (const std::string& folder : paths.folders) {
        std::vector<std::string> files = scanFolderForFCSFilesWin(folder);
        // An empty list must not reach importFCSFilesWin, which takes it as a request to ask the
        // user for files; hence the message and the continue.
        if (files.empty()) {
            showMessageBoxWin(hwnd, AppLocalization::format("「%@」にFCSファイルが見つかりませんでした",
                                                            fileNameOfPathWin(folder)));
            continue;
        }
        importFCSFilesWin(hwnd, std::move(files), fileNameOfPathWin(folder));
    }
    if (!paths.fcsFiles.empty()) {
        importFCSFilesWin(hwnd, paths.fcsFiles);
        return;
    }
    for (const std::string& workspace : paths.workspaces) openWorkspaceFileWin(workspace);
    for (size_t k = 0; k < paths.layoutFiles.size(); ++k) {
        // The step follows the place in the whole list, pages included: the third file lands 36
        // further on, even if the first two were PDFs.
        const float offset = kDropCascade * static_cast<float>(k);
        importLayoutFile(hwnd, paths.layoutFiles[k], x + offset, y + offset);
    }
    // Loose FCS files have already returned above, so three empty lists mean that nothing in the
    // drop was recognised.
    if (paths.folders.empty() && paths.workspaces.empty() && paths.layoutFiles.empty())
        reportDropStatus(hwnd, AppLocalization::lookup(
                                   "対応形式は .fcs / .orv / .ridu / .wsp / .jo / .pdf / .pptx / .svg / 画像 / フォルダ"));
}

bool addImportedPagesWin(const std::vector<PdfPageAnnots>& pages, bool orient) {
    // The copy is not const, so this call picks the overload that takes the pages over; passing
    // the parameter itself would call this function again without end.
    std::vector<PdfPageAnnots> kept = pages;
    return addImportedPagesWin(kept, orient);
}

bool addImportedPagesWin(std::vector<PdfPageAnnots>& pages, bool orient) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc || pages.empty()) return false;
    // Taken once before the loop, so that one undo removes all the pages together.
    doc->pushUndo();
    const int64_t firstPage = doc->activeLayout();
    for (size_t i = 0; i < pages.size(); ++i) {
        PdfPageAnnots& page = pages[i];
        // The new layout becomes the active one, and the calls below all work on the active
        // layout. The paper is turned before the print scale is fitted, as the scale depends on
        // which way the paper lies.
        if (i > 0) doc->addLayout();
        if (orient) doc->orientPaperToContent(page.sheetW, page.sheetH);
        page.annots = doc->insertAnnotationList(std::move(page.annots), true, false);
        doc->fitPrintScaleToContent(page.sheetW, page.sheetH);
    }
    // The reader starts at the first page, on the layout that was current.
    doc->setActiveLayout(firstPage);
    // From here on the globals and tiles of the layout window are brought up to date with the
    // document. This comes after the first page's layout is active again, so the sheet size is
    // that of the layout the user sees, not of the last page added.
    gCurLayout = doc->activeLayout();
    refreshLayoutTabTitles();
    if (gBackend) gAnnotGlyphAtlas = sharedAnnotGlyphAtlas(gBackend);
    rebuildLayoutTilesFromDoc(true);
    rebuildSelOverlay();
    const Layout& current = doc->activePage();
    const auto [w, h] = layoutSheetPixelSize(current.paper, current.printScale);
    gSheetW = w;
    gSheetH = h;
    buildPaperTile();
    buildLayoutChromeTile();
    if (const HWND layout = gLayoutHwnd) InvalidateRect(layout, nullptr, TRUE);
    return true;
}
