// Menus as data, accelerators, popup menus and the other modal services
// (message boxes, file and colour dialogs) as requests to the backend.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/SystemTexts.h"
#include "platform/Win32.h"
#include "platform/detail/Core.h"

namespace platform {

const char* toString(ModalKind kind) {
    switch (kind) {
        case ModalKind::menu: return "menu";
        case ModalKind::messageBox: return "messageBox";
        case ModalKind::openFile: return "openFile";
        case ModalKind::saveFile: return "saveFile";
        case ModalKind::chooseColor: return "chooseColor";
        case ModalKind::browseFolder: return "browseFolder";
        case ModalKind::print: return "print";
    }
    return "?";
}

namespace {

std::vector<int> buttonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL: return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO: return {IDYES, IDNO};
        case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
        default: return {IDOK};
    }
}

bool menuHasEnabledCommand(const std::vector<MenuItemRecord>& items, int id) {
    for (const auto& it : items) {
        if (it.isSubmenu) {
            if (!it.grayed && menuHasEnabledCommand(it.submenu, id)) return true;
        } else if (!it.separator && !it.grayed && static_cast<int>(it.id) == id) {
            return true;
        }
    }
    return false;
}

std::u16string folderOf(const std::u16string& path) {
    const auto pos = path.find_last_of(u"/\\");
    return pos == std::u16string::npos ? std::u16string() : path.substr(0, pos);
}

}  // namespace

std::vector<std::pair<int, std::u16string>> messageBoxButtons(UINT type) {
    std::vector<std::pair<int, std::u16string>> out;
    for (const int id : buttonsOf(type)) {
        SystemText text = SystemText::ok;
        switch (id) {
            case IDCANCEL: text = SystemText::cancel; break;
            case IDYES: text = SystemText::yes; break;
            case IDNO: text = SystemText::no; break;
            case IDABORT: text = SystemText::abort; break;
            case IDRETRY: text = SystemText::retry; break;
            case IDIGNORE: text = SystemText::ignore; break;
            default: break;
        }
        out.emplace_back(id, systemText(text));
    }
    return out;
}

std::u16string dialogTitle(const ModalRequest& request) {
    if (!request.title.empty()) return request.title;
    switch (request.kind) {
        case ModalKind::openFile: return systemText(SystemText::open);
        case ModalKind::saveFile: return systemText(SystemText::saveAs);
        case ModalKind::browseFolder: return systemText(SystemText::selectFolder);
        case ModalKind::print: return systemText(SystemText::print);
        default: return {};
    }
}

ModalReply cancelReply(const ModalRequest& request) {
    ModalReply r;
    if (request.kind == ModalKind::messageBox) {
        switch (request.type & MB_TYPEMASK) {
            case MB_OK: r.code = IDOK; break;
            case MB_YESNO: r.code = IDNO; break;
            case MB_ABORTRETRYIGNORE: r.code = IDABORT; break;
            default: r.code = IDCANCEL; break;
        }
    }
    return r;
}

bool replyFits(const ModalRequest& request, const ModalReply& reply) {
    switch (request.kind) {
        case ModalKind::menu: return reply.code == 0 || menuHasEnabledCommand(request.items, reply.code);
        case ModalKind::messageBox: {
            const auto b = buttonsOf(request.type);
            return std::find(b.begin(), b.end(), reply.code) != b.end();
        }
        case ModalKind::openFile:
        case ModalKind::saveFile: {
            if (reply.paths.empty()) return true;
            for (const auto& p : reply.paths)
                if (p.empty() || p.find(u'\0') != std::u16string::npos) return false;
            if (reply.paths.size() == 1) return true;
            if (request.kind == ModalKind::saveFile || !request.multiSelect) return false;
            const auto folder = folderOf(reply.paths.front());
            for (const auto& p : reply.paths)
                if (folderOf(p) != folder) return false;
            return true;
        }
        case ModalKind::chooseColor: return !reply.color || *reply.color <= 0xFFFFFF;
        case ModalKind::browseFolder:
            return reply.paths.empty() ||
                   (reply.paths.size() == 1 && !reply.paths.front().empty() &&
                    reply.paths.front().find(u'\0') == std::u16string::npos);
        case ModalKind::print:
            if (reply.code == 0) return true;
            if (reply.printer.empty() || reply.printer.size() > 31 || reply.printer.find(u'\0') != std::u16string::npos)
                return false;
            if (reply.copies < 1 || reply.copies > 9999) return false;
            return !reply.pages || (reply.pages->first >= request.minPage && reply.pages->first <= reply.pages->second &&
                                    reply.pages->second <= request.maxPage);
    }
    return false;
}

}  // namespace platform

namespace platform::detail {

Menu* menu(HMENU h) {
    const auto n = handleNumber(h, HandleKind::menu);
    if (!n) return nullptr;
    auto& map = core().menus;
    auto it = map.find(*n);
    return it == map.end() || !it->second.alive ? nullptr : &it->second;
}

std::vector<MenuItemRecord> menuRecords(HMENU h, int depth) {
    std::vector<MenuItemRecord> out;
    Menu* m = menu(h);
    if (!m || depth > 16) return out;
    for (const auto& it : m->items) {
        MenuItemRecord r;
        r.text = it.text;
        r.separator = (it.flags & MF_SEPARATOR) != 0;
        r.grayed = (it.flags & (MF_GRAYED | MF_DISABLED)) != 0;
        r.checked = (it.flags & MF_CHECKED) != 0;
        if (it.submenu) {
            r.isSubmenu = true;
            r.handle = it.submenu;
            r.submenu = menuRecords(it.submenu, depth + 1);
        } else {
            r.id = it.id;
        }
        out.push_back(std::move(r));
    }
    return out;
}

namespace {

HMENU newMenu(bool popup) {
    Core& c = core();
    const uint64_t n = c.nextMenu++;
    c.menus[n] = Menu{popup, true, {}};
    return makeHandle<HMENU>(HandleKind::menu, n);
}

bool contains(HMENU haystack, HMENU needle, int depth = 0) {
    if (haystack == needle) return true;
    Menu* m = menu(haystack);
    if (!m || depth > 16) return false;
    for (const auto& it : m->items)
        if (it.submenu && contains(it.submenu, needle, depth + 1)) return true;
    return false;
}

// The item named by position or command (searched through submenus).
std::pair<Menu*, size_t> findItem(HMENU h, UINT item, UINT flags, int depth = 0) {
    Menu* m = menu(h);
    if (!m || depth > 16) return {nullptr, 0};
    if (flags & MF_BYPOSITION) {
        if (item >= m->items.size()) return {nullptr, 0};
        return {m, item};
    }
    for (size_t i = 0; i < m->items.size(); ++i) {
        const auto& it = m->items[i];
        if (!it.submenu && !(it.flags & MF_SEPARATOR) && it.id == item) return {m, i};
    }
    for (auto& it : m->items)
        if (it.submenu) {
            auto r = findItem(it.submenu, item, flags, depth + 1);
            if (r.first) return r;
        }
    return {nullptr, 0};
}

bool makeItem(HMENU owner, UINT flags, UINT_PTR idOrSubmenu, LPCWSTR text, MenuItem* out) {
    MenuItem item;
    item.flags = flags & ~(MF_BYPOSITION);
    if (flags & MF_POPUP) {
        const auto sub = reinterpret_cast<HMENU>(idOrSubmenu);
        if (!menu(sub) || contains(sub, owner)) {
            setLastError(ERROR_INVALID_MENU_HANDLE);
            return false;
        }
        item.submenu = sub;
    } else {
        item.id = static_cast<UINT>(idOrSubmenu);
    }
    if (!(flags & MF_SEPARATOR) && text) item.text = text;
    *out = std::move(item);
    return true;
}

// The commands of the menus on the way from `h` to the item with `id`, to
// announce each submenu as a person opening them would.
bool pathTo(HMENU h, UINT id, std::vector<HMENU>& path, int depth = 0) {
    Menu* m = menu(h);
    if (!m || depth > 16) return false;
    for (const auto& it : m->items) {
        if (it.submenu) {
            path.push_back(it.submenu);
            if (pathTo(it.submenu, id, path, depth + 1)) return true;
            path.pop_back();
        } else if (it.id == id && !(it.flags & MF_SEPARATOR)) {
            return true;
        }
    }
    return false;
}

std::vector<std::u16string> parseFilter(LPCWSTR filter) {
    std::vector<std::u16string> out;
    if (!filter) return out;
    size_t i = 0;
    constexpr size_t kLimit = 32768;
    while (i < kLimit && filter[i] != 0 && out.size() < 128) {
        std::u16string part;
        while (i < kLimit && filter[i] != 0) part.push_back(filter[i++]);
        out.push_back(std::move(part));
        ++i;
    }
    return out;
}

std::u16string boundedText(LPCWSTR text, size_t max) {
    std::u16string out;
    if (!text) return out;
    for (size_t i = 0; i < max && text[i] != 0; ++i) out.push_back(text[i]);
    return out;
}

BOOL fileDialog(OPENFILENAMEW* ofn, bool save) {
    Core& c = core();
    c.commDlgError = 0;
    if (!requireUIThread()) return FALSE;
    if (!ofn || ofn->lStructSize != sizeof(OPENFILENAMEW) || !ofn->lpstrFile || ofn->nMaxFile == 0) {
        c.commDlgError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    ModalRequest req;
    req.kind = save ? ModalKind::saveFile : ModalKind::openFile;
    req.owner = ofn->hwndOwner;
    req.title = boundedText(ofn->lpstrTitle, 4096);
    req.initialDir = boundedText(ofn->lpstrInitialDir, 32768);
    req.initialName = boundedText(ofn->lpstrFile, ofn->nMaxFile);
    req.filters = parseFilter(ofn->lpstrFilter);
    req.multiSelect = !save && (ofn->Flags & OFN_ALLOWMULTISELECT);
    req.defaultExt = boundedText(ofn->lpstrDefExt, 256);
    req.flags = ofn->Flags;
    ModalReply reply = ask(req);
    if (reply.paths.empty()) return FALSE;
    if (reply.paths.size() == 1 && !req.defaultExt.empty()) {
        // A name typed without an extension gets the default one, as the
        // system dialog does; a dot in a folder name does not count.
        std::u16string& p = reply.paths.front();
        const auto slash = p.find_last_of(u"/\\");
        const auto dot = p.find_last_of(u'.');
        if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) p += u"." + req.defaultExt;
    }

    std::u16string out;
    WORD fileOffset = 0;
    if (reply.paths.size() == 1) {
        out = reply.paths.front();
        const auto slash = out.find_last_of(u"/\\");
        fileOffset = static_cast<WORD>(slash == std::u16string::npos ? 0 : std::min<size_t>(slash + 1, 0xFFFF));
    } else {
        const std::u16string folder = folderOf(reply.paths.front());
        out = folder;
        out.push_back(0);
        fileOffset = static_cast<WORD>(std::min<size_t>(out.size(), 0xFFFF));
        for (const auto& p : reply.paths) {
            out += p.substr(folder.size() + 1);
            out.push_back(0);
        }
    }
    out.push_back(0);
    if (out.size() > ofn->nMaxFile) {
        // The size needed, in characters, in the buffer's first unit(s).
        const auto need = static_cast<uint32_t>(std::min<size_t>(out.size(), 0xFFFFFFFF));
        ofn->lpstrFile[0] = static_cast<WCHAR>(need & 0xFFFF);
        if (ofn->nMaxFile > 1) ofn->lpstrFile[1] = static_cast<WCHAR>(need >> 16);
        c.commDlgError = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    std::memcpy(ofn->lpstrFile, out.data(), out.size() * sizeof(WCHAR));
    ofn->nFileOffset = fileOffset;
    ofn->nFileExtension = 0;
    if (reply.paths.size() == 1) {
        const auto& p = reply.paths.front();
        const auto dot = p.find_last_of(u'.');
        if (dot != std::u16string::npos && dot >= fileOffset && dot + 1 < p.size())
            ofn->nFileExtension = static_cast<WORD>(std::min<size_t>(dot + 1, 0xFFFF));
    }
    return TRUE;
}

// The item list the folder browser hands out: a task-allocator block holding
// a mark and the folder's path with its ending 0. Nothing else reads it.
constexpr uint32_t kItemListMark = 0x4f524644;  // "ORFD"

struct ItemListHeader {
    uint32_t mark = kItemListMark;
    uint32_t units = 0;  // path units without the ending 0
};

}  // namespace

// The position of the menu bar item whose "&" letter is ch (either case);
// none when no item has it. "&&" is a plain ampersand.
std::optional<int> menuBarMnemonic(HMENU bar, char16_t ch) {
    const auto fold = [](char16_t u) { return u >= u'a' && u <= u'z' ? static_cast<char16_t>(u - u'a' + u'A') : u; };
    Menu* m = menu(bar);
    if (!m || ch == 0) return std::nullopt;
    for (size_t i = 0; i < m->items.size(); ++i) {
        const std::u16string& t = m->items[i].text;
        for (size_t k = 0; k + 1 < t.size(); ++k) {
            if (t[k] != u'&') continue;
            if (t[k + 1] == u'&') {
                ++k;
                continue;
            }
            if (fold(t[k + 1]) == fold(ch)) return static_cast<int>(i);
            break;
        }
    }
    return std::nullopt;
}

bool menuKeyOpens(Window* w, WPARAM ch) {
    Window* top = topLevel(w);
    return top && top->menu && menuBarMnemonic(top->menu, static_cast<char16_t>(ch & 0xFFFF));
}

void openMenuByKey(Window* w, LPARAM ch) {
    Window* top = topLevel(w);
    if (!top || !top->menu) return;
    if (const std::optional<int> index = menuBarMnemonic(top->menu, static_cast<char16_t>(ch & 0xFFFF)))
        core().backend->openMenuBarItem(top->hwnd, *index);
}

ModalReply ask(ModalRequest& request) {
    Core& c = core();
    ModalReply reply = c.backend->runModal(request);
    // A menu whose submenus were brought up to date as they opened is
    // answered from what it showed then.
    if (request.kind == ModalKind::menu && !c.trackedMenus.empty() && !c.trackedMenus.back().announced.empty() &&
        menu(c.trackedMenus.back().menu))
        request.items = menuRecords(c.trackedMenus.back().menu);
    if (!replyFits(request, reply)) reply = cancelReply(request);
    traceModal(request, reply);
    return reply;
}

}  // namespace platform::detail

using namespace platform::detail;
using platform::ModalKind;
using platform::ModalReply;
using platform::ModalRequest;

HMENU CreateMenu() { return requireUIThread() ? newMenu(false) : nullptr; }
HMENU CreatePopupMenu() { return requireUIThread() ? newMenu(true) : nullptr; }

BOOL DestroyMenu(HMENU h) {
    if (!requireUIThread()) return FALSE;
    Menu* m = menu(h);
    if (!m) {
        setLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    m->alive = false;
    const auto items = std::move(m->items);
    core().menus.erase(*handleNumber(h, HandleKind::menu));
    for (const auto& it : items)
        if (it.submenu) DestroyMenu(it.submenu);
    for (auto& w : core().windows)
        if (w && w->menu == h) w->menu = nullptr;
    return TRUE;
}

BOOL AppendMenuW(HMENU h, UINT flags, UINT_PTR idOrSubmenu, LPCWSTR text) {
    if (!requireUIThread()) return FALSE;
    Menu* m = menu(h);
    if (!m) {
        setLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    MenuItem item;
    if (!makeItem(h, flags, idOrSubmenu, text, &item)) return FALSE;
    m->items.push_back(std::move(item));
    return TRUE;
}

BOOL InsertMenuW(HMENU h, UINT position, UINT flags, UINT_PTR idOrSubmenu, LPCWSTR text) {
    if (!requireUIThread()) return FALSE;
    Menu* m = menu(h);
    if (!m) {
        setLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    MenuItem item;
    if (!makeItem(h, flags, idOrSubmenu, text, &item)) return FALSE;
    if (flags & MF_BYPOSITION) {
        const size_t at = std::min<size_t>(position, m->items.size());
        m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
        return TRUE;
    }
    auto [owner, index] = findItem(h, position, flags);
    if (!owner) {
        m->items.push_back(std::move(item));
        return TRUE;
    }
    owner->items.insert(owner->items.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
    return TRUE;
}

BOOL ModifyMenuW(HMENU h, UINT position, UINT flags, UINT_PTR idOrSubmenu, LPCWSTR text) {
    if (!requireUIThread()) return FALSE;
    auto [owner, index] = findItem(h, position, flags);
    if (!owner) {
        setLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    MenuItem item;
    if (!makeItem(h, flags, idOrSubmenu, text, &item)) return FALSE;
    owner->items[index] = std::move(item);
    return TRUE;
}

BOOL RemoveMenu(HMENU h, UINT position, UINT flags) {
    if (!requireUIThread()) return FALSE;
    auto [owner, index] = findItem(h, position, flags);
    if (!owner) return FALSE;
    owner->items.erase(owner->items.begin() + static_cast<std::ptrdiff_t>(index));
    return TRUE;
}

BOOL DeleteMenu(HMENU h, UINT position, UINT flags) {
    if (!requireUIThread()) return FALSE;
    auto [owner, index] = findItem(h, position, flags);
    if (!owner) return FALSE;
    const HMENU sub = owner->items[index].submenu;
    owner->items.erase(owner->items.begin() + static_cast<std::ptrdiff_t>(index));
    if (sub) DestroyMenu(sub);
    return TRUE;
}

int GetMenuItemCount(HMENU h) {
    if (!requireUIThread()) return -1;
    Menu* m = menu(h);
    return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU h, int position) {
    if (!requireUIThread()) return 0xFFFFFFFF;
    Menu* m = menu(h);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return 0xFFFFFFFF;
    const auto& it = m->items[static_cast<size_t>(position)];
    return it.submenu ? 0xFFFFFFFF : it.id;
}

HMENU GetSubMenu(HMENU h, int position) {
    if (!requireUIThread()) return nullptr;
    Menu* m = menu(h);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
    return m->items[static_cast<size_t>(position)].submenu;
}

UINT GetMenuState(HMENU h, UINT item, UINT flags) {
    if (!requireUIThread()) return 0xFFFFFFFF;
    auto [owner, index] = findItem(h, item, flags);
    if (!owner) return 0xFFFFFFFF;
    const auto& it = owner->items[index];
    UINT state = it.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR);
    if (it.submenu) {
        const Menu* sub = menu(it.submenu);
        state |= MF_POPUP | (static_cast<UINT>(sub ? std::min<size_t>(sub->items.size(), 0xFF) : 0) << 8);
    }
    return state;
}

int GetMenuStringW(HMENU h, UINT item, LPWSTR buffer, int maxCount, UINT flags) {
    if (!requireUIThread()) return 0;
    auto [owner, index] = findItem(h, item, flags);
    if (!owner) return 0;
    const auto& text = owner->items[index].text;
    if (!buffer || maxCount <= 0) return static_cast<int>(text.size());
    return copyWindowText(text, buffer, maxCount);
}

DWORD CheckMenuItem(HMENU h, UINT item, UINT check) {
    if (!requireUIThread()) return 0xFFFFFFFF;
    auto [owner, index] = findItem(h, item, check);
    if (!owner) return 0xFFFFFFFF;
    auto& flags = owner->items[index].flags;
    const DWORD old = flags & MF_CHECKED;
    flags = (flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return old;
}

BOOL EnableMenuItem(HMENU h, UINT item, UINT enable) {
    if (!requireUIThread()) return -1;
    auto [owner, index] = findItem(h, item, enable);
    if (!owner) return -1;
    auto& flags = owner->items[index].flags;
    const UINT old = flags & (MF_GRAYED | MF_DISABLED);
    flags = (flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return static_cast<BOOL>(old);
}

BOOL SetMenu(HWND hwnd, HMENU h) {
    if (!requireUIThread()) return FALSE;
    Window* w = window(hwnd);
    if (!w || w->parent || (h && !menu(h))) return FALSE;
    const RECT before = clientRect(*w);
    w->menu = h;
    core().backend->menuBarChanged(hwnd, h ? menuRecords(h) : std::vector<platform::MenuItemRecord>{});
    const RECT after = clientRect(*w);
    if (before.bottom - before.top != after.bottom - after.top) {
        send(w, WM_SIZE, SIZE_RESTORED,
             MAKELPARAM(static_cast<WORD>(after.right - after.left), static_cast<WORD>(after.bottom - after.top)));
        if (windowQuiet(hwnd)) InvalidateRect(hwnd, nullptr, TRUE);
    }
    return TRUE;
}

HMENU GetMenu(HWND hwnd) {
    if (!requireUIThread()) return nullptr;
    Window* w = window(hwnd);
    return w ? w->menu : nullptr;
}

BOOL SetMenuInfo(HMENU h, const MENUINFO* info) {
    if (!requireUIThread()) return FALSE;
    Menu* m = menu(h);
    if (!m || !info || info->cbSize != sizeof(MENUINFO)) {
        setLastError(m ? ERROR_INVALID_PARAMETER : ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    if (!(info->fMask & MIM_BACKGROUND)) return TRUE;
    // Breadth-first with a bound, like the other walks over submenus.
    std::vector<std::pair<HMENU, int>> pending{{h, 0}};
    for (size_t i = 0; i < pending.size(); ++i) {
        Menu* target = menu(pending[i].first);
        if (!target) continue;
        target->background = info->hbrBack;
        if (!(info->fMask & MIM_APPLYTOSUBMENUS) || pending[i].second >= 16) continue;
        for (const auto& it : target->items)
            if (it.submenu) pending.emplace_back(it.submenu, pending[i].second + 1);
    }
    return TRUE;
}

BOOL GetMenuInfo(HMENU h, MENUINFO* info) {
    if (!requireUIThread()) return FALSE;
    Menu* m = menu(h);
    if (!m || !info || info->cbSize != sizeof(MENUINFO)) {
        setLastError(m ? ERROR_INVALID_PARAMETER : ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    if (info->fMask & MIM_BACKGROUND) info->hbrBack = m->background;
    return TRUE;
}

BOOL DrawMenuBar(HWND hwnd) {
    if (!requireUIThread()) return FALSE;
    Window* w = window(hwnd);
    if (!w) return FALSE;
    if (!w->parent)
        core().backend->menuBarChanged(hwnd, w->menu ? menuRecords(w->menu) : std::vector<platform::MenuItemRecord>{});
    return TRUE;
}

BOOL TrackPopupMenu(HMENU h, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    if (!requireUIThread()) return FALSE;
    if (!menu(h)) {
        setLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    Window* w = window(owner);
    if (!w) return FALSE;
    const bool notify = !(flags & TPM_NONOTIFY);
    if (notify) send(w, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(h), MAKELPARAM(0, FALSE));
    if (!menu(h) || !windowQuiet(owner)) return FALSE;
    ModalRequest req;
    req.kind = ModalKind::menu;
    req.owner = owner;
    req.items = menuRecords(h);
    req.at = POINT{x, y};
    Core& c = core();
    c.trackedMenus.push_back(Core::TrackedMenu{h, notify ? owner : nullptr, {}});
    const size_t tracked = c.trackedMenus.size() - 1;
    ModalReply reply = ask(req);
    const std::vector<HMENU> announced = std::move(c.trackedMenus[tracked].announced);
    c.trackedMenus.resize(tracked);
    UINT id = static_cast<UINT>(reply.code);
    if (id != 0 && notify) {
        // The person opened the submenus on the way to the item; those the
        // display announced as they opened have had their message.
        std::vector<HMENU> path;
        if (pathTo(h, id, path))
            for (size_t i = 0; i < path.size() && windowQuiet(owner); ++i)
                if (std::find(announced.begin(), announced.end(), path[i]) == announced.end())
                    send(w, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(path[i]), MAKELPARAM(0, FALSE));
        ModalRequest now;
        now.kind = ModalKind::menu;
        now.owner = owner;
        now.items = menuRecords(h);
        if (!windowQuiet(owner) || !menu(h) || !platform::replyFits(now, reply)) id = 0;
    }
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(id);
    if (id == 0) return FALSE;
    if (notify) PostMessageW(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
    return TRUE;
}

BOOL TrackPopupMenuEx(HMENU h, UINT flags, int x, int y, HWND owner, const void*) {
    return TrackPopupMenu(h, flags, x, y, 0, owner, nullptr);
}

std::optional<std::vector<platform::MenuItemRecord>> platform::menuOpening(HWND hwnd, HMENU sub) {
    if (!requireUIThread()) return std::nullopt;
    Window* w = window(hwnd);
    if (!w || !menu(sub)) return std::nullopt;
    // The menu it lies in: a popup being tracked for the window, else the
    // window's menu bar. The top menu itself had its message already.
    Core& c = core();
    std::optional<size_t> tracked;
    HMENU root = nullptr;
    for (size_t i = c.trackedMenus.size(); i-- > 0 && !root;)
        if (c.trackedMenus[i].owner == hwnd && c.trackedMenus[i].menu != sub && contains(c.trackedMenus[i].menu, sub)) {
            tracked = i;
            root = c.trackedMenus[i].menu;
        }
    if (!root && !w->parent && w->menu && w->menu != sub && contains(w->menu, sub)) root = w->menu;
    if (!root) return std::nullopt;
    // Its position in the menu that holds it.
    UINT position = 0;
    std::vector<HMENU> pending{root};
    for (size_t i = 0; i < pending.size() && i < 4096; ++i) {
        Menu* m = menu(pending[i]);
        if (!m) continue;
        for (size_t k = 0; k < m->items.size(); ++k) {
            if (m->items[k].submenu == sub) position = static_cast<UINT>(k);
            if (m->items[k].submenu) pending.push_back(m->items[k].submenu);
        }
    }
    if (tracked) c.trackedMenus[*tracked].announced.push_back(sub);
    send(w, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(static_cast<WORD>(position), FALSE));
    if (!windowQuiet(hwnd) || !menu(sub)) return std::nullopt;
    return menuRecords(sub);
}

HACCEL CreateAcceleratorTableW(const ACCEL* entries, int count) {
    if (!requireUIThread()) return nullptr;
    if (!entries || count <= 0 || count > 32767) {
        setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Core& c = core();
    const uint64_t n = c.nextAccel++;
    c.accels[n] = std::vector<ACCEL>(entries, entries + count);
    return makeHandle<HACCEL>(HandleKind::accel, n);
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    if (!requireUIThread()) return FALSE;
    auto n = handleNumber(table, HandleKind::accel);
    return n && core().accels.erase(*n) ? TRUE : FALSE;
}

int TranslateAcceleratorW(HWND hwnd, HACCEL table, const MSG* msg) {
    if (!requireUIThread() || !msg) return 0;
    auto n = handleNumber(table, HandleKind::accel);
    Core& c = core();
    if (!n || !c.accels.count(*n)) {
        setLastError(ERROR_INVALID_ACCEL_HANDLE);
        return 0;
    }
    Window* w = window(hwnd);
    if (!w) return 0;
    const UINT m = msg->message;
    const bool keyDown = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
    const bool charMsg = m == WM_CHAR || m == WM_SYSCHAR;
    if (!keyDown && !charMsg) return 0;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const bool alt = GetKeyState(VK_MENU) < 0;
    for (const ACCEL& a : c.accels[*n]) {
        bool match;
        if (a.fVirt & FVIRTKEY) {
            match = keyDown && a.key == (msg->wParam & 0xFFFF) && ((a.fVirt & FSHIFT) != 0) == shift &&
                    ((a.fVirt & FCONTROL) != 0) == ctrl && ((a.fVirt & FALT) != 0) == alt;
        } else {
            match = charMsg && a.key == (msg->wParam & 0xFFFF) && ((a.fVirt & FALT) != 0) == (m == WM_SYSCHAR);
        }
        if (!match) continue;
        send(w, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    if (!requireUIThread()) return 0;
    ModalRequest req;
    req.kind = ModalKind::messageBox;
    req.owner = windowQuiet(owner) ? owner : nullptr;
    req.text = boundedText(text, 1 << 20);
    req.caption = caption ? boundedText(caption, 4096) : u"Error";
    req.type = type;
    return ask(req).code;
}

BOOL MessageBeep(UINT type) {
    core().backend->beep(type);
    return TRUE;
}

BOOL GetOpenFileNameW(OPENFILENAMEW* ofn) { return fileDialog(ofn, false); }
BOOL GetSaveFileNameW(OPENFILENAMEW* ofn) { return fileDialog(ofn, true); }
DWORD CommDlgExtendedError() { return core().commDlgError; }

PIDLIST_ABSOLUTE SHBrowseForFolderW(BROWSEINFOW* bi) {
    if (!requireUIThread() || !bi) return nullptr;
    ModalRequest req;
    req.kind = ModalKind::browseFolder;
    req.owner = windowQuiet(bi->hwndOwner) ? bi->hwndOwner : nullptr;
    req.title = boundedText(bi->lpszTitle, 4096);
    const ModalReply reply = ask(req);
    if (reply.paths.empty()) return nullptr;
    const std::u16string& path = reply.paths.front();
    if (path.size() > 0xFFFFFFF0u) return nullptr;

    if (bi->pszDisplayName) {
        const auto slash = path.find_last_of(u"/\\");
        std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
        if (name.size() > MAX_PATH - 1) name.resize(MAX_PATH - 1);
        std::memcpy(bi->pszDisplayName, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
    }
    const size_t bytes = sizeof(ItemListHeader) + (path.size() + 1) * sizeof(WCHAR);
    void* block = CoTaskMemAlloc(bytes);
    if (!block) return nullptr;
    ItemListHeader header;
    header.units = static_cast<uint32_t>(path.size());
    std::memcpy(block, &header, sizeof header);
    std::memcpy(static_cast<char*>(block) + sizeof header, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
    return static_cast<PIDLIST_ABSOLUTE>(block);
}

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR path) {
    if (!pidl || !path) return FALSE;
    ItemListHeader header;
    std::memcpy(static_cast<void*>(&header), static_cast<const void*>(pidl), sizeof header);
    if (header.mark != kItemListMark) return FALSE;
    if (header.units > MAX_PATH - 1) {
        // The system's buffer holds MAX_PATH units; a longer path does not fit.
        path[0] = 0;
        return FALSE;
    }
    std::memcpy(path, reinterpret_cast<const char*>(pidl) + sizeof header, (header.units + 1) * sizeof(WCHAR));
    return TRUE;
}

LPVOID CoTaskMemAlloc(size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }
void CoTaskMemFree(LPVOID block) { std::free(block); }

BOOL ChooseColorW(CHOOSECOLORW* cc) {
    if (!requireUIThread()) return FALSE;
    Core& c = core();
    c.commDlgError = 0;
    if (!cc || cc->lStructSize != sizeof(CHOOSECOLORW)) {
        c.commDlgError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    ModalRequest req;
    req.kind = ModalKind::chooseColor;
    req.owner = cc->hwndOwner;
    req.initialColor = (cc->Flags & CC_RGBINIT) ? (cc->rgbResult & 0xFFFFFF) : 0;
    const ModalReply reply = ask(req);
    if (!reply.color) return FALSE;
    cc->rgbResult = *reply.color;
    return TRUE;
}
