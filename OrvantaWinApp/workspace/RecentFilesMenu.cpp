#include "OrvantaWinApp/workspace/RecentFilesMenu.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/workspace/WorkspaceOpen.h"
#include "base/AppLocalization.h"
#include "base/Utf.h"

namespace {

const UIHit* toolbarButton(const std::string& hitId) {
    for (const UIHit& hit : *gWsToolbarHits)
        if (hit.id == hitId) return &hit;
    return nullptr;
}

// A hit edge in whole client pixels; nothing for a value no window
// coordinate can take.
std::optional<int> clientCoordinate(float v) {
    if (!std::isfinite(v) || v <= static_cast<float>(std::numeric_limits<int>::min()) ||
        v >= static_cast<float>(std::numeric_limits<int>::max()))
        return std::nullopt;
    return static_cast<int>(v);
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(path), ec) && !ec;
}

}  // namespace

std::string recentFileMenuLabelWin(const std::string& path) {
    const std::string name = fileNameOfPathWin(path);
    const size_t dot = name.rfind('.');
    // A name that is all extension (".orv") keeps it, as a file name would.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

void showRecentFilesMenuWin(HWND owner) {
    const HMENU menu = CreatePopupMenu();
    if (!menu) return;
    std::vector<std::string> paths = readRecentFilesWin();
    if (paths.size() > kRecentFilesMenuMaxPaths) paths.resize(kRecentFilesMenuMaxPaths);
    if (paths.empty()) {
        const std::u16string none = base::utf8ToUtf16(AppLocalization::lookup("最近使ったファイルなし"));
        AppendMenuW(menu, MF_STRING | MF_GRAYED, kRecentFilesMenuFirstCommand, none.c_str());
    } else {
        for (size_t i = 0; i < paths.size(); ++i) {
            const std::u16string label = base::utf8ToUtf16(recentFileMenuLabelWin(paths[i]));
            AppendMenuW(menu, MF_STRING, kRecentFilesMenuFirstCommand + i, label.c_str());
        }
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        const std::u16string clear = base::utf8ToUtf16(AppLocalization::lookup("リストを消去"));
        AppendMenuW(menu, MF_STRING, kRecentFilesMenuFirstCommand + paths.size(), clear.c_str());
    }
    gPendingRecentFilesMenu = paths;

    const HWND toolbar = gWsToolbarHwnd;
    const UIHit* button = toolbarButton("mbtn:recentFiles");
    const std::optional<int> x = button ? clientCoordinate(button->x) : std::nullopt;
    const std::optional<int> y = button ? clientCoordinate(button->y + button->h) : std::nullopt;
    if (!toolbar || !x || !y) {
        DestroyMenu(menu);
        return;
    }
    POINT at{*x, *y};
    ClientToScreen(toolbar, &at);
    TrackPopupMenu(menu, 0, at.x, at.y, 0, owner, nullptr);
    DestroyMenu(menu);
}

void openRecentFileWin(HWND owner, int64_t index) {
    const std::optional<std::vector<std::string>> pending = gPendingRecentFilesMenu;
    if (!pending) return;
    gPendingRecentFilesMenu = std::nullopt;
    const std::vector<std::string>& paths = *pending;
    const int64_t n = static_cast<int64_t>(paths.size());
    if (n == 0) return;
    if (index == n) {
        writeRecentFilesWin({});
        return;
    }
    if (index < 0 || index >= n) return;
    const std::string path = paths[static_cast<size_t>(index)];
    if (fileExists(path)) {
        openWorkspaceFileWin(path);
        return;
    }
    const std::u16string text = base::utf8ToUtf16(
        AppLocalization::format("「%@」は削除されたか、移動された可能性があります。", fileNameOfPathWin(path)));
    const std::u16string caption = base::utf8ToUtf16(AppLocalization::lookup("ファイルが見つかりません"));
    MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
    // Read again: the box may have stood open while other files were opened.
    std::vector<std::string> list = readRecentFilesWin();
    std::erase(list, path);
    writeRecentFilesWin(list);
}

