// Global memory, the clipboard (bridged to the backend), dropped files and
// the input method's strings.

#include <algorithm>
#include <cstring>

#include "platform/Win32.h"
#include "platform/detail/Core.h"

namespace platform::detail {

// Implements the Win32 global memory, clipboard, dropped-file and input method calls on state held
// in Core. Memory blocks live in a table guarded by globalMutex, and a handle carries the block's
// number, so clipboard formats and drop lists are global blocks read back through globalBytes,
// which returns a copy. Clipboard calls run on the UI thread and follow a fixed order: open, which
// first takes over what another program copied, then read or change, then close, which hands a
// snapshot to the backend if something changed. Input method contexts are numbered like the
// windows they belong to.
std::optional<std::string> globalBytes(HGLOBAL mem) {
    const auto n = handleNumber(mem, HandleKind::global);
    if (!n) return std::nullopt;
    Core& c = core();
    std::lock_guard lock(c.globalMutex);
    auto it = c.globals.find(*n);
    if (it == c.globals.end()) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(it->second.bytes.data()), it->second.bytes.size());
}

// Gives the caller a new block to own, or null when allocation fails. Empty input yields a valid
// block of size zero and skips the copy, because GlobalLock returns null for an empty block.
HGLOBAL globalFromBytes(std::string_view bytes) {
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!h) return nullptr;
    if (!bytes.empty()) {
        void* p = GlobalLock(h);
        std::memcpy(p, bytes.data(), bytes.size());
        GlobalUnlock(h);
    }
    return h;
}

// Replaces the clipboard with text in the open, empty, set, close order the clipboard calls
// require. If the clipboard cannot be opened, the old contents stay.
void putClipboardText(HWND hwnd, const std::u16string& text) {
    if (!OpenClipboard(hwnd)) return;
    EmptyClipboard();
    std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    // CF_UNICODETEXT ends with a 16-bit zero, so "ab" becomes 6 bytes: four of text and two of
    // terminator.
    bytes.append(2, '\0');
    // A successful SetClipboardData passes the block to the clipboard; a refused one leaves it
    // with us, so it is freed here.
    if (HGLOBAL h = globalFromBytes(bytes))
        if (!SetClipboardData(CF_UNICODETEXT, h)) GlobalFree(h);
    CloseClipboard();
}

// Returns the clipboard's text, or an empty string when it cannot be opened or holds no Unicode
// text. The handle still belongs to the clipboard, so it is not freed here.
std::u16string clipboardTextForControl(HWND hwnd, bool multiline) {
    std::u16string text;
    if (!OpenClipboard(hwnd)) return text;
    // Reads whole 16-bit units up to the first zero or the end of the block, so text without a
    // terminator is accepted and an odd last byte is ignored: 5 bytes give at most two characters.
    if (HGLOBAL h = GetClipboardData(CF_UNICODETEXT))
        if (auto bytes = globalBytes(h))
            for (size_t i = 0; i + 1 < bytes->size(); i += 2) {
                char16_t c;
                std::memcpy(&c, bytes->data() + i, 2);
                if (c == 0) break;
                text.push_back(c);
            }
    CloseClipboard();
    // A single-line control takes the first line alone: "ab\r\ncd" is cut to "ab", and text that
    // starts with a line break becomes empty.
    if (!multiline) {
        const auto cut = text.find_first_of(u"\r\n");
        if (cut != std::u16string::npos) text.resize(cut);
    }
    return text;
}

namespace {

// CF_ENHMETAFILE holds a metafile handle; every other format a global block.
void freeFormatData(UINT format, HGLOBAL h) {
    if (format == CF_ENHMETAFILE)
        DeleteEnhMetaFile(reinterpret_cast<HENHMETAFILE>(h));
    else
        GlobalFree(h);
}

// Copies out the content behind a clipboard handle, or gives nothing if the handle cannot be read.
// SetClipboardData also uses it to check a handle before accepting it.
std::optional<std::string> formatBytes(UINT format, HGLOBAL h) {
    if (format != CF_ENHMETAFILE) return globalBytes(h);
    const auto bytes = enhMetaFileData(reinterpret_cast<HENHMETAFILE>(h));
    if (!bytes) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

// The reverse of formatBytes: makes a new handle of the kind the format needs, to be released
// through freeFormatData.
HGLOBAL formatFromBytes(UINT format, const std::string& bytes) {
    if (format != CF_ENHMETAFILE) return globalFromBytes(bytes);
    return reinterpret_cast<HGLOBAL>(enhMetaFileFromBytes(bytes));
}

// Destroys the handles as well as the list, so handles a caller got from GetClipboardData are dead
// afterwards.
void freeClipboardData() {
    Core& c = core();
    for (auto& [format, h] : c.clipboard) freeFormatData(format, h);
    c.clipboard.clear();
}

// Replaces our contents by what another program copied. When the backend reports nothing new, our
// own data, owner and sequence number stay as they are.
void adoptExternal() {
    Core& c = core();
    auto ext = c.backend->externalClipboard();
    if (!ext) return;
    freeClipboardData();
    // Registered format numbers differ between processes while names are shared, so each foreign
    // number is translated to the one registered here under the same name.
    for (const auto& [id, name] : ext->formatNames) {
        const UINT local = RegisterClipboardFormatW(name.c_str());
        for (auto& f : ext->formats)
            if (f.format == id) f.format = local;
    }
    for (const auto& f : ext->formats)
        if (HGLOBAL h = formatFromBytes(f.format, f.bytes)) c.clipboard.emplace_back(f.format, h);
    c.clipboardOwner = nullptr;
    // New outside contents count as a change, so a program comparing sequence numbers sees that
    // its own copy has been replaced.
    ++c.clipboardSequence;
}

// Copies the contents into plain bytes for the backend, which therefore needs none of our handles.
// A format whose bytes cannot be read is left out, and names are added for the formats registered
// here.
platform::ClipboardSnapshot snapshot() {
    Core& c = core();
    platform::ClipboardSnapshot s;
    for (const auto& [format, h] : c.clipboard) {
        auto bytes = formatBytes(format, h);
        if (!bytes) continue;
        s.formats.push_back({format, std::move(*bytes)});
        auto it = c.formatNames.find(format);
        if (it != c.formatNames.end()) s.formatNames.emplace_back(format, it->second);
    }
    return s;
}

// A dropped-file block taken apart: its raw bytes, a copy of its header and the names read from
// it.
struct DropView {
    std::string block;
    DROPFILES header{};
    std::vector<std::u16string> names;
};

// Reads a DROPFILES block within its own length: a name that runs past the
// end, or a header that points outside, ends the list there.
std::optional<DropView> readDrop(HDROP drop) {
    auto bytes = globalBytes(reinterpret_cast<HGLOBAL>(drop));
    // Nothing is returned when there is no full header; a good header with a bad list offset still
    // returns a view, with no names, so the drop point stays readable.
    if (!bytes || bytes->size() < sizeof(DROPFILES)) return std::nullopt;
    DropView v;
    v.block = std::move(*bytes);
    std::memcpy(&v.header, v.block.data(), sizeof(DROPFILES));
    const uint64_t size = v.block.size();
    uint64_t pos = v.header.pFiles;
    // The names may not start inside the header. An offset equal to the block size passes and
    // simply leaves no room for a name.
    if (pos < sizeof(DROPFILES) || pos > size) return v;
    const bool wide = v.header.fWide != 0;
    const uint64_t unit = wide ? 2 : 1;
    // Each outer pass reads one name. Comparing pos + unit with the size keeps a wide read from
    // taking half a character at the end of the block.
    while (pos + unit <= size) {
        std::u16string name;
        bool terminated = false;
        while (pos + unit <= size) {
            char16_t ch;
            if (wide) {
                uint16_t u;
                // Copied rather than read through a pointer, since the offset from the header may
                // be odd.
                std::memcpy(&u, v.block.data() + pos, 2);
                ch = u;
            } else {
                ch = static_cast<unsigned char>(v.block[pos]);
            }
            pos += unit;
            if (ch == 0) {
                terminated = true;
                break;
            }
            name.push_back(ch);
        }
        // An empty name is the second zero that closes the list. A name cut off by the end of the
        // block is dropped, not returned shortened.
        if (!terminated || name.empty()) break;
        v.names.push_back(std::move(name));
    }
    return v;
}

}  // namespace

}  // namespace platform::detail

using namespace platform::detail;

// ----- Global memory ----------------------------------------------------------------------------------

HGLOBAL GlobalAlloc(UINT, SIZE_T bytes) {
    // The limit is checked before a number is taken or a table entry made. The flags argument is
    // ignored, so the block is the same whatever the caller asks for.
    if (bytes > platform::kMaxGlobalBytes) {
        setLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Core& c = core();
    std::lock_guard lock(c.globalMutex);
    // The counter goes up even if the allocation then fails, so the handle of a freed block does
    // not come to name a newer one.
    const uint64_t n = c.nextGlobal++;
    GlobalBlock& b = c.globals[n];
    try {
        // Blocks start zeroed whatever the flags; makeDropFilesBlock relies on this for its
        // terminators.
        b.bytes.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        // Removes the entry made above, so a failed allocation leaves no empty block in the table.
        c.globals.erase(n);
        setLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return makeHandle<HGLOBAL>(HandleKind::global, n);
}

// Follows the Win32 convention: null means freed, and the handle itself comes back when it names
// no block.
HGLOBAL GlobalFree(HGLOBAL mem) {
    const auto n = handleNumber(mem, HandleKind::global);
    if (!n) return mem;
    Core& c = core();
    std::lock_guard lock(c.globalMutex);
    return c.globals.erase(*n) ? nullptr : mem;
}

LPVOID GlobalLock(HGLOBAL mem) {
    const auto n = handleNumber(mem, HandleKind::global);
    if (!n) return nullptr;
    Core& c = core();
    std::lock_guard lock(c.globalMutex);
    auto it = c.globals.find(*n);
    // An empty block has no bytes to point at, so it is refused like an unknown handle, and its
    // lock count stays unchanged.
    if (it == c.globals.end() || it->second.bytes.empty()) {
        setLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ++it->second.locks;
    return it->second.bytes.data();
}

// TRUE means the block is still locked. After two locks, the first unlock returns TRUE and the
// second FALSE; FALSE also answers an unknown handle or a block that was not locked.
BOOL GlobalUnlock(HGLOBAL mem) {
    const auto n = handleNumber(mem, HandleKind::global);
    if (!n) return FALSE;
    Core& c = core();
    std::lock_guard lock(c.globalMutex);
    auto it = c.globals.find(*n);
    if (it == c.globals.end() || it->second.locks == 0) return FALSE;
    return --it->second.locks > 0 ? TRUE : FALSE;
}

// Zero stands both for an empty block and for a handle that names none.
SIZE_T GlobalSize(HGLOBAL mem) {
    const auto n = handleNumber(mem, HandleKind::global);
    if (!n) return 0;
    Core& c = core();
    std::lock_guard lock(c.globalMutex);
    auto it = c.globals.find(*n);
    return it == c.globals.end() ? 0 : it->second.bytes.size();
}

// ----- Clipboard -------------------------------------------------------------------------------------------

BOOL OpenClipboard(HWND owner) {
    if (!requireUIThread()) return FALSE;
    Core& c = core();
    // There is one open state for the whole program, so a second open fails until CloseClipboard,
    // even for the same window.
    if (c.clipboardOpen) return FALSE;
    if (owner && !window(owner)) return FALSE;
    c.clipboardOpen = true;
    c.clipboardChanged = false;
    c.clipboardOwner = owner;
    // Outside contents are taken over before the caller can read, so the formats it lists and the
    // handles it gets belong to the current contents.
    adoptExternal();
    return TRUE;
}

BOOL CloseClipboard() {
    if (!requireUIThread()) return FALSE;
    Core& c = core();
    if (!c.clipboardOpen) {
        setLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    c.clipboardOpen = false;
    // Opening just to read neither raises the sequence number nor tells the backend; the flag is
    // set by EmptyClipboard and SetClipboardData.
    if (c.clipboardChanged) {
        ++c.clipboardSequence;
        c.backend->clipboardChanged(snapshot());
    }
    c.clipboardChanged = false;
    return TRUE;
}

BOOL EmptyClipboard() {
    if (!requireUIThread()) return FALSE;
    Core& c = core();
    if (!c.clipboardOpen) {
        setLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    freeClipboardData();
    c.clipboardChanged = true;
    return TRUE;
}

// On success the clipboard owns the handle and the caller must not free it; on null the caller
// keeps it.
HGLOBAL SetClipboardData(UINT format, HGLOBAL data) {
    if (!requireUIThread()) return nullptr;
    Core& c = core();
    if (!c.clipboardOpen) {
        setLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    if (!data || !formatBytes(format, data) || format == 0) {
        setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    for (auto& [f, h] : c.clipboard)
        if (f == format) {
            // Setting the same handle again must not free it, or the entry would be left naming a
            // destroyed block.
            if (h != data) freeFormatData(f, h);
            h = data;
            c.clipboardChanged = true;
            return data;
        }
    c.clipboard.emplace_back(format, data);
    c.clipboardChanged = true;
    return data;
}

// The returned handle stays the clipboard's: callers copy from it and do not free it.
HGLOBAL GetClipboardData(UINT format) {
    if (!requireUIThread()) return nullptr;
    Core& c = core();
    if (!c.clipboardOpen) {
        setLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    for (const auto& [f, h] : c.clipboard)
        if (f == format) return h;
    return nullptr;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    if (!requireUIThread()) return FALSE;
    Core& c = core();
    // While the clipboard is open the contents are left alone, because taking over new ones would
    // free handles already given out.
    if (!c.clipboardOpen) adoptExternal();
    for (const auto& [f, h] : c.clipboard)
        if (f == format) return TRUE;
    return FALSE;
}

UINT EnumClipboardFormats(UINT format) {
    if (!requireUIThread()) return 0;
    Core& c = core();
    if (!c.clipboardOpen) {
        setLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return 0;
    }
    // Zero starts the walk, and each later call passes the previous result. With formats 13 and 8
    // stored, the calls return 13, 8, then 0; an unknown format also gives 0.
    if (format == 0) return c.clipboard.empty() ? 0 : c.clipboard.front().first;
    for (size_t i = 0; i + 1 < c.clipboard.size(); ++i)
        if (c.clipboard[i].first == format) return c.clipboard[i + 1].first;
    return 0;
}

int CountClipboardFormats() {
    if (!requireUIThread()) return 0;
    return static_cast<int>(core().clipboard.size());
}

// Registering a name again returns the same number, which is what lets adoptExternal match formats
// by name. Names are cut to 256 characters before the lookup.
UINT RegisterClipboardFormatW(LPCWSTR name) {
    if (!requireUIThread() || !name || !name[0]) return 0;
    Core& c = core();
    std::u16string text;
    for (size_t i = 0; name[i] && i < 256; ++i) text.push_back(name[i]);
    // The folded text serves as the key alone; the name as first given is kept for
    // GetClipboardFormatNameW.
    const std::u16string key = foldClassName(text);
    auto it = c.registeredFormats.find(key);
    if (it != c.registeredFormats.end()) return it->second;
    // Numbers run out here: 0xFFFE is the last one given, and further new names get 0, while names
    // already known still succeed above.
    if (c.nextFormat == 0xFFFF) return 0;
    const UINT id = c.nextFormat++;
    c.registeredFormats[key] = id;
    c.formatNames[id] = text;
    return id;
}

int GetClipboardFormatNameW(UINT format, LPWSTR buffer, int maxCount) {
    if (!requireUIThread()) return 0;
    Core& c = core();
    auto it = c.formatNames.find(format);
    if (it == c.formatNames.end()) return 0;
    return copyWindowText(it->second, buffer, maxCount);
}

DWORD GetClipboardSequenceNumber() {
    // Another program's copy counts from the moment it happened, not from our
    // next look at the contents: a paste compares this number to decide
    // whether its own last copy is still what the clipboard holds.
    if (onUIThread() && !core().clipboardOpen) adoptExternal();
    return core().clipboardSequence;
}

// ----- Dropped files -------------------------------------------------------------------------------------

void DragAcceptFiles(HWND hwnd, BOOL accept) {
    if (!requireUIThread()) return;
    Window* w = window(hwnd);
    if (!w) return;
    if (accept)
        w->exStyle |= WS_EX_ACCEPTFILES;
    else
        w->exStyle &= ~WS_EX_ACCEPTFILES;
}

// The index 0xFFFFFFFF asks for the number of names, and a null buffer asks for a name's length
// without its terminator. The block is parsed afresh on each call, so the handle must not have
// been passed to DragFinish yet.
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT count) {
    auto v = readDrop(drop);
    if (!v) return 0;
    if (index == 0xFFFFFFFF) return static_cast<UINT>(v->names.size());
    if (index >= v->names.size()) return 0;
    const std::u16string& name = v->names[index];
    if (!buffer) return static_cast<UINT>(name.size());
    if (count == 0) return 0;
    return static_cast<UINT>(copyWindowText(name, buffer, static_cast<int>(std::min<UINT>(count, 0x7FFFFFFF))));
}

BOOL DragQueryPoint(HDROP drop, POINT* pt) {
    auto v = readDrop(drop);
    if (!v || !pt) return FALSE;
    *pt = v->header.pt;
    // The point is filled in either way; the result tells whether it lies in the client area.
    return v->header.fNC ? FALSE : TRUE;
}

void DragFinish(HDROP drop) { GlobalFree(reinterpret_cast<HGLOBAL>(drop)); }

namespace platform {

// Builds the block that readDrop takes apart, and the caller owns it. An empty path or one with a
// zero inside is refused, since either would end or split the list early.
HGLOBAL makeDropFilesBlock(const std::vector<std::u16string>& paths, POINT pt, bool nonClient) {
    uint64_t size = sizeof(DROPFILES);
    for (const auto& p : paths) {
        if (p.empty() || p.find(u'\0') != std::u16string::npos) return nullptr;
        // Each path takes two bytes per character plus a terminator. With the 20-byte header, a
        // single path of 3 characters needs 20 + 8 + 2 = 30 bytes, the last 2 closing the list.
        size += 2 * (uint64_t(p.size()) + 1);
        // Checked after every path so the sum stays small; the two bytes added after the loop are
        // covered by GlobalAlloc's own limit.
        if (size > kMaxGlobalBytes) return nullptr;
    }
    size += 2;
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(size));
    if (!h) return nullptr;
    auto* base = static_cast<uint8_t*>(GlobalLock(h));
    if (!base) {
        GlobalFree(h);
        return nullptr;
    }
    DROPFILES header;
    header.pFiles = sizeof(DROPFILES);
    header.pt = pt;
    header.fNC = nonClient ? TRUE : FALSE;
    header.fWide = TRUE;
    std::memcpy(base, &header, sizeof header);
    size_t pos = sizeof header;
    for (const auto& p : paths) {
        std::memcpy(base + pos, p.data(), p.size() * 2);
        pos += p.size() * 2 + 2;  // the block is zeroed: the terminators are there already
    }
    GlobalUnlock(h);
    return h;
}

}  // namespace platform

// ----- Input method ----------------------------------------------------------------------------------------

HIMC ImmGetContext(HWND hwnd) {
    if (!requireUIThread()) return nullptr;
    Window* w = window(hwnd);
    if (!w) return nullptr;
    // Indexing creates the context on first use and finds the same one later, so its strings and
    // position outlast ImmReleaseContext, which just checks the handle.
    core().imcs[w->number];
    return makeHandle<HIMC>(HandleKind::imc, w->number);
}

BOOL ImmReleaseContext(HWND, HIMC context) { return handleNumber(context, HandleKind::imc) ? TRUE : FALSE; }

LONG ImmGetCompositionStringW(HIMC context, DWORD index, LPVOID buffer, DWORD bufferBytes) {
    if (!requireUIThread()) return IMM_ERROR_GENERAL;
    auto n = handleNumber(context, HandleKind::imc);
    if (!n) return IMM_ERROR_GENERAL;
    auto& map = core().imcs;
    auto it = map.find(*n);
    if (it == map.end()) return IMM_ERROR_NODATA;
    const ImeContext& ime = it->second;
    // Copies whole elements of `data` into the caller's buffer; with no buffer
    // answers the size the whole takes, in bytes.
    auto answer = [&](const void* data, size_t count, size_t elementBytes) -> LONG {
        // Capped to whole elements that fit a positive LONG, since negative results are reserved
        // for errors.
        const size_t whole = std::min<size_t>(count * elementBytes, 0x7FFFFFFE / elementBytes * elementBytes);
        if (!buffer || bufferBytes == 0) return static_cast<LONG>(whole);
        // A partial element is not copied: a 7-byte buffer for 2-byte characters receives at most
        // 6 bytes. No terminator is added.
        const size_t copied = std::min<size_t>(whole, bufferBytes / elementBytes * elementBytes);
        if (copied) std::memcpy(buffer, data, copied);
        return static_cast<LONG>(copied);
    };
    switch (index) {
        case GCS_COMPSTR: return answer(ime.composition.data(), ime.composition.size(), 2);
        case GCS_RESULTSTR: return answer(ime.result.data(), ime.result.size(), 2);
        case GCS_CURSORPOS: return ime.cursor;
        case GCS_COMPATTR: {
            // One byte per character: those outside the clauses keep ATTR_INPUT. Clause offsets
            // must lie within the composition, as they are used directly as positions.
            std::vector<BYTE> attributes(ime.composition.size(), ATTR_INPUT);
            for (const auto& c : ime.clauses)
                std::fill(attributes.begin() + c.start, attributes.begin() + c.end, c.attribute);
            return answer(attributes.data(), attributes.size(), 1);
        }
        case GCS_COMPCLAUSE: {
            if (ime.composition.empty()) return 0;
            // Clause boundaries are a leading 0 followed by each clause's end: clauses ending at 2
            // and 5 give 0, 2, 5, which is 12 bytes.
            std::vector<DWORD> offsets{0};
            for (const auto& c : ime.clauses) offsets.push_back(static_cast<DWORD>(c.end));
            return answer(offsets.data(), offsets.size(), sizeof(DWORD));
        }
        default: return IMM_ERROR_GENERAL;
    }
}

namespace {

// The height of the line the composition stands on: from the point down to
// the bottom of the area the program gave with CFS_RECT (the caret's line),
// else that of a line of the system font.
int compositionLineHeight(const COMPOSITIONFORM& form) {
    constexpr int systemLine = 16;
    if (!(form.dwStyle & CFS_RECT)) return systemLine;
    // With an area from 100 to 130 and the point at 104, the height is 26. A point above the area
    // measures from its top; one at or below its bottom falls back to the system line.
    const LONG height = form.rcArea.bottom - std::max(form.rcArea.top, form.ptCurrentPos.y);
    return height > 0 && height <= 0x7FFF ? static_cast<int>(height) : systemLine;
}

}  // namespace

BOOL ImmSetCompositionWindow(HIMC context, const COMPOSITIONFORM* form) {
    if (!requireUIThread() || !form) return FALSE;
    auto n = handleNumber(context, HandleKind::imc);
    if (!n) return FALSE;
    auto& map = core().imcs;
    auto it = map.find(*n);
    if (it == map.end()) return FALSE;
    it->second.window = *form;
    auto& windows = core().windows;
    // The form is stored in any case, but the backend is told just for CFS_POINT and a living
    // window. The context's number doubles as the window's index, so it is checked against the
    // table first.
    if ((form->dwStyle & CFS_POINT) && *n < windows.size() && windows[*n] && windows[*n]->alive)
        core().backend->imeSetCompositionPoint(windows[*n]->hwnd, form->ptCurrentPos, compositionLineHeight(*form));
    return TRUE;
}

BOOL ImmGetCompositionWindow(HIMC context, COMPOSITIONFORM* form) {
    if (!requireUIThread() || !form) return FALSE;
    auto n = handleNumber(context, HandleKind::imc);
    if (!n) return FALSE;
    auto& map = core().imcs;
    auto it = map.find(*n);
    if (it == map.end()) return FALSE;
    *form = it->second.window;
    return TRUE;
}
