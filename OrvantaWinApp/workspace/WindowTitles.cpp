#include "OrvantaWinApp/workspace/WindowTitles.h"

#include <string>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/WorkspaceOpen.h"
#include "base/Utf.h"
#include "platform/Win32.h"

namespace {

void setTitle(HWND hwnd, const std::string& title) {
    if (!hwnd || !IsWindow(hwnd)) return;
    SetWindowTextW(hwnd, base::utf8ToUtf16(title).c_str());
}

}  // namespace

void updateWindowTitlesWin() {
    const std::vector<std::string>& names = gLayoutNames.get();
    const int64_t current = gCurLayout.get();
    // A stale index shows as an empty pair of brackets rather than a wrong name.
    const std::string layoutName =
        current >= 0 && static_cast<uint64_t>(current) < names.size() ? names[static_cast<size_t>(current)] : "";
    const std::string& path = gRiduPath.get();
    const std::string fileName = fileNameOfPathWin(path);
    setTitle(gWsFrameHwnd, path.empty() ? "Orvanta" : "Orvanta — " + fileName);
    setTitle(gLayoutHwnd, path.empty() ? "Orvanta — Layout" : fileName + " — [" + layoutName + "]");
}
