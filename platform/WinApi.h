#pragma once
// The window system's entry points, with the names, arguments and result
// conventions the shell is written against. Behaviour follows the system's
// documented rules; where this layer narrows them it says so here.
//
// Threads. Windows, menus, DCs, timers, focus and capture belong to the UI
// thread: the thread that first used the window system (see
// platform::WindowSystem). Other threads may only post (PostMessageW,
// PostThreadMessageW), test a handle (IsWindow) and use global memory; any
// other call from them fails with ERROR_WINDOW_OF_OTHER_THREAD and changes
// nothing. Handles are never reused, so a handle kept past its window's
// destruction stays invalid for good.

#include "platform/WinTypes.h"

// ----- Errors, modules, clock --------------------------------------------------------------

DWORD GetLastError();
void SetLastError(DWORD error);
HINSTANCE GetModuleHandleW(LPCWSTR name);
// Libraries this layer provides itself ("Msftedit.dll", whose rich edit class
// is built in) give a module handle; any other name gives null
// (ERROR_MOD_NOT_FOUND).
HMODULE LoadLibraryW(LPCWSTR fileName);
// The running executable's path in UTF-16. Returns the units copied without the
// terminating 0; when the buffer is too small the path is cut to size - 1 units,
// terminated, and size is returned (ERROR_INSUFFICIENT_BUFFER).
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
// Milliseconds on the window system's clock (the backend's; virtual in headless runs).
DWORD GetTickCount();
// Sleeps on the window system's clock: headless runs advance their virtual clock.
void Sleep(DWORD milliseconds);

// ----- Classes and windows -------------------------------------------------------------------

ATOM RegisterClassW(const WNDCLASSW* wc);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, WNDCLASSW* wc);
int GetClassNameW(HWND hwnd, LPWSTR buffer, int maxCount);

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsChild(HWND parent, HWND hwnd);
BOOL ShowWindow(HWND hwnd, int cmdShow);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL BringWindowToTop(HWND hwnd);
BOOL GetWindowRect(HWND hwnd, RECT* rect);  // screen coordinates
BOOL GetClientRect(HWND hwnd, RECT* rect);  // (0, 0, width, height)
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL AdjustWindowRectExForDpi(RECT* rect, DWORD style, BOOL menu, DWORD exStyle, UINT dpi);
BOOL ScreenToClient(HWND hwnd, POINT* pt);
BOOL ClientToScreen(HWND hwnd, POINT* pt);
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
HWND WindowFromPoint(POINT pt);
HWND GetParent(HWND hwnd);
HWND SetParent(HWND child, HWND newParent);
HWND GetAncestor(HWND hwnd, UINT flags);
HWND GetWindow(HWND hwnd, UINT cmd);
HWND GetDlgItem(HWND parent, int id);
int GetDlgCtrlID(HWND hwnd);
HWND GetDesktopWindow();

BOOL IsZoomed(HWND hwnd);
BOOL IsIconic(HWND hwnd);
// Opacity of a window with WS_EX_LAYERED (LWA_ALPHA; the colour key is
// accepted and kept, not drawn). A layered window at alpha 0 shows nothing and
// lets the mouse through to what lies under it.
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags);
BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags);

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
LONG GetWindowLongW(HWND hwnd, int index);
LONG SetWindowLongW(HWND hwnd, int index, LONG value);

// The standard window scroll bars keep their numbers only (range, page and
// position per bar, SB_HORZ or SB_VERT); nothing draws them. GetScrollInfo
// fails for a bar that was never given any.
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info);

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount);
int GetWindowTextLengthW(HWND hwnd);

// ----- Messages ------------------------------------------------------------------------------

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Calls the window's procedure at once, nested inside whatever runs now.
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Any thread. Fails for a window that no longer exists.
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Any thread: a message without a window to the UI thread's queue (thread id 0 or the UI thread's).
BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
// Every window belongs to this process and its UI thread: the UI thread's id,
// with this process's id in processId; 0 (processId untouched) for a window
// that does not exist.
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);
void PostQuitMessage(int exitCode);
// Retrieval order: posted messages (first in, first out), input, the quit
// request, WM_PAINT, WM_TIMER. Returns 0 for WM_QUIT, -1 on misuse (another
// thread), else non-zero.
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
// The keyboard of a modeless dialog for a message taken from the queue: for
// the dialog or a window inside it, Tab and Shift+Tab move the focus through
// the enabled, visible WS_TABSTOP children in the order they were made,
// Enter sends WM_COMMAND (BN_CLICKED) for the focused push button or else
// the default one (IDOK without one), Escape for IDCANCEL; a disabled button
// sends nothing, and a control whose WM_GETDLGCODE wants the key keeps it.
// Any other message of the dialog is translated and dispatched. TRUE when
// the message was the dialog's (it must not be dispatched again).
BOOL IsDialogMessageW(HWND dialog, MSG* msg);
DWORD GetMessageTime();
DWORD GetMessagePos();
BOOL WaitMessage();

// ----- Timers ---------------------------------------------------------------------------------

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// ----- Painting ----------------------------------------------------------------------------------

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
BOOL RedrawWindow(HWND hwnd, const RECT* update, void* region, UINT flags);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
// Ends the paint; what was drawn through the paint's DC becomes the window's
// shown frame.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
HBRUSH CreateSolidBrush(COLORREF color);
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
// The pixel's colour; a DC of no window (GetDC(nullptr)) reads the screen as
// the windows show it, layered windows left out. CLR_INVALID outside.
COLORREF GetPixel(HDC hdc, int x, int y);
int SetBkMode(HDC hdc, int mode);
COLORREF SetTextColor(HDC hdc, COLORREF color);
// One line of text in the DC's default font, its top-left at (x, y).
BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count);
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop);
// 32-bit rows of the bitmap (blue, green, red, alpha), from the bottom unless
// biHeight is negative. With bits null only the header is filled in.
int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info, UINT usage);
// The window's shown content, with its visible children, into the DC: what
// the screen shows, nothing repainted.
BOOL PrintWindow(HWND hwnd, HDC hdc, UINT flags);

// ----- Enhanced metafiles -----------------------------------------------------------------------------

// A DC that records what is drawn on it as an enhanced metafile in memory
// (and, when a file name is given, in that file at CloseEnhMetaFile). The
// reference DC (the screen when null) gives the device size in pixels and
// millimetres; frame is in 0.01 mm (computed from what was drawn when null);
// desc is "application\0title\0\0" or null. The native canvas draws on it
// too (platform::canvasTargetOfDC): its calls are recorded as the GDI calls
// below, with coordinates in sixteenths of a logical unit under a world
// transform that scales them back.
HDC CreateEnhMetaFileW(HDC reference, LPCWSTR file, const RECT* frame, LPCWSTR desc);
// Ends the recording (the DC is deleted) and gives the metafile; null when
// hdc is not a metafile DC, the records grew past platform::kMaxGlobalBytes
// or the file cannot be written.
HENHMETAFILE CloseEnhMetaFile(HDC hdc);
BOOL DeleteEnhMetaFile(HENHMETAFILE metafile);
// The metafile's bytes: its size when buffer is null, else the bytes copied
// (0 when size is too small).
UINT GetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* buffer);
// A metafile from bytes; null when they do not start with a header whose
// signature and byte count fit them.
HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* bytes);
// An in-memory copy (file null) or a copy written to the file.
HENHMETAFILE CopyEnhMetaFileW(HENHMETAFILE metafile, LPCWSTR file);

// Reading a metafile back (EmfReader.cpp).
inline constexpr DWORD ERROR_INVALID_DATA = 13;
struct ENHMETAHEADER {
    DWORD iType = 0;
    DWORD nSize = 0;
    RECT rclBounds{};  // device units, inclusive
    RECT rclFrame{};   // 0.01 mm, inclusive
    DWORD dSignature = 0;
    DWORD nVersion = 0;
    DWORD nBytes = 0;
    DWORD nRecords = 0;
    WORD nHandles = 0;
    WORD sReserved = 0;
    DWORD nDescription = 0;
    DWORD offDescription = 0;
    DWORD nPalEntries = 0;
    SIZE szlDevice{};
    SIZE szlMillimeters{};
    DWORD cbPixelFormat = 0;
    DWORD offPixelFormat = 0;
    DWORD bOpenGL = 0;
    SIZE szlMicrometers{};
};
static_assert(sizeof(ENHMETAHEADER) == 108, "ENHMETAHEADER is 108 bytes");
// One record as the enumeration hands it over: nSize bytes from iType on.
struct ENHMETARECORD {
    DWORD iType;
    DWORD nSize;
    DWORD dParm[1];
};
struct HANDLETABLE {
    HGDIOBJ objectHandle[1];
};
using ENHMFENUMPROC = int (*)(HDC hdc, HANDLETABLE* table, const ENHMETARECORD* record, int handles, LPARAM data);
// The header record: its size when header is null, else min(size, its size)
// bytes copied and their count returned; 0 for a handle that names no
// metafile.
UINT GetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size, ENHMETAHEADER* header);
// Hands every record, the header first and EOF last, to proc in file order.
// Records are not played: hdc and rect are not used, and the handle table
// holds the header's nHandles empty slots. Stops and fails when proc returns
// 0 or a record's size is below 8, not a multiple of 4 or runs past the end
// of the metafile (a walk that stops there has handed over only the records
// before it); fails without a call for a handle that names no metafile.
BOOL EnumEnhMetaFile(HDC hdc, HENHMETAFILE metafile, ENHMFENUMPROC proc, LPVOID data, const RECT* rect);

// The calls below record on a metafile DC. On any other DC they draw nothing
// and fail (ERROR_INVALID_HANDLE), except SaveDC/RestoreDC, which keep their
// count, and the object calls, which make and keep the objects. Pens,
// brushes and fonts are recorded when first selected into a metafile DC and
// dropped from it when deleted.
HGDIOBJ GetStockObject(int index);
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles);
// A pen as the older call makes it: recorded as CREATEPEN, not EXTCREATEPEN.
HPEN CreatePen(int style, int width, COLORREF color);
HFONT CreateFontIndirectW(const LOGFONTW* font);
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR face);
// The face that serves the DC's selected font (any kind of DC), with its
// terminating zero: the face asked for when the font layer has it (its three
// family slots and the faces registered from memory) or fontconfig finds it
// installed under that name; otherwise the installed family that draws in
// its place (a Japanese face's is the CJK slot's, a fixed-pitch face's the
// monospaced slot's, any other the proportional slot's). Returns the units
// copied including the zero, or with no buffer the units needed; 0 on failure.
int GetTextFaceW(HDC hdc, int count, LPWSTR face);
int SetGraphicsMode(HDC hdc, int mode);
// Only with GM_ADVANCED, as the system requires.
BOOL SetWorldTransform(HDC hdc, const XFORM* xform);
BOOL ModifyWorldTransform(HDC hdc, const XFORM* xform, DWORD mode);
// out = a × b in the row-vector convention (a applied first); false without out, a or b.
BOOL CombineTransform(XFORM* out, const XFORM* a, const XFORM* b);
BOOL GetWorldTransform(HDC hdc, XFORM* xform);
int SaveDC(HDC hdc);
BOOL RestoreDC(HDC hdc, int savedDC);
int SetPolyFillMode(HDC hdc, int mode);
UINT SetTextAlign(HDC hdc, UINT align);
BOOL BeginPath(HDC hdc);
BOOL EndPath(HDC hdc);
BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous);
BOOL LineTo(HDC hdc, int x, int y);
BOOL PolyBezierTo(HDC hdc, const POINT* points, DWORD count);
BOOL CloseFigure(HDC hdc);
BOOL FillPath(HDC hdc);
BOOL StrokePath(HDC hdc);
BOOL StrokeAndFillPath(HDC hdc);
BOOL SelectClipPath(HDC hdc, int mode);
// The selected pen's outline and brush's interior; right and bottom are
// exclusive, as the system draws them.
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
// With dx, one advance per UTF-16 unit; the reference point follows the text
// alignment. The selected font and text colour apply.
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const INT* dx);
// 1-, 4- and 8-bit pixels with their colour table, 16-bit pixels as 5-5-5 or
// with bit-field masks, 24- and 32-bit pixels; DIB_RGB_COLORS only. Returns
// the lines drawn (0 on failure).
int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
// The source is a memory DC's selected bitmap (premultiplied, as the
// system's AC_SRC_ALPHA wants it).
BOOL AlphaBlend(HDC dest, int xDest, int yDest, int destWidth, int destHeight, HDC src, int xSrc, int ySrc,
                int srcWidth, int srcHeight, BLENDFUNCTION blend);

// ----- Focus, activation, capture, keys, cursor ---------------------------------------------------

HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
// The state of a key as of the last input message taken from the queue (or
// SetKeyboardState): bit 15 down, bit 0 toggled.
short GetKeyState(int virtualKey);
short GetAsyncKeyState(int virtualKey);
BOOL GetKeyboardState(BYTE* state);
BOOL SetKeyboardState(const BYTE* state);
UINT GetDoubleClickTime();
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
BOOL GetCursorPos(POINT* pt);
BOOL SetCursorPos(int x, int y);
BOOL DestroyCursor(HCURSOR cursor);
BOOL DestroyIcon(HICON icon);
// Icons of an executable file. The program's own executable carries the icon
// set with platform::setExecutableIcon (the large one SM_CXICON square, the
// small one SM_CXSMICON square); other files carry none here. index -1 with no
// output slots counts the icons; otherwise returns the icons extracted.
UINT ExtractIconExW(LPCWSTR file, int index, HICON* large, HICON* small, UINT icons);
// Draws the icon over the DC's pixels, scaled to cx × cy (0 takes the icon's
// own size), its transparency kept. DI_NORMAL, DI_IMAGE or DI_MASK; no
// animation steps and no flicker-free brush.
BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flickerFree, UINT flags);

// ----- Menus and accelerators ----------------------------------------------------------------------

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrSubmenu, LPCWSTR text);
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSubmenu, LPCWSTR text);
BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSubmenu, LPCWSTR text);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int maxCount, UINT flags);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
BOOL DrawMenuBar(HWND hwnd);
// Only the background brush (MIM_BACKGROUND) is kept; MIM_APPLYTOSUBMENUS
// gives it to every submenu as well.
BOOL SetMenuInfo(HMENU menu, const MENUINFO* info);
BOOL GetMenuInfo(HMENU menu, MENUINFO* info);
// Sends WM_INITMENUPOPUP to the owner, asks the backend for a choice, then
// returns the chosen id (TPM_RETURNCMD) or posts WM_COMMAND with it and
// returns non-zero; 0 when nothing was chosen.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const void* params);

HACCEL CreateAcceleratorTableW(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
// Sends WM_COMMAND (high word 1) to hwnd when a key-down message matches an
// entry with the current state of Shift, Ctrl and Alt.
int TranslateAcceleratorW(HWND hwnd, HACCEL table, const MSG* msg);

// ----- Modal services ---------------------------------------------------------------------------------

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
// The sound of the given kind (0: the default one); the backend plays it.
BOOL MessageBeep(UINT type);
BOOL GetOpenFileNameW(OPENFILENAMEW* ofn);
BOOL GetSaveFileNameW(OPENFILENAMEW* ofn);
DWORD CommDlgExtendedError();
BOOL ChooseColorW(CHOOSECOLORW* cc);
// The folder browser: an item list of the chosen folder, or null when it was
// cancelled (or the call was bad). SHGetPathFromIDListW writes the folder's
// path, at most MAX_PATH units with the ending 0.
PIDLIST_ABSOLUTE SHBrowseForFolderW(BROWSEINFOW* bi);
BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR path);
LPVOID CoTaskMemAlloc(size_t bytes);
void CoTaskMemFree(LPVOID block);

// ----- Printing ---------------------------------------------------------------------------------------

// The print dialog as a request to the backend (printer, copies, page range).
// Cancelled: 0 and no handles. Otherwise hDevMode (the device mode, its device
// name the chosen printer, dmCopies the copies when
// PD_USEDEVMODECOPIESANDCOLLATE is set, else nCopies) and hDevNames are new
// global blocks the caller frees, and with PD_RETURNDC hDC is a printer DC
// the caller deletes. A page range sets PD_PAGENUMS, nFromPage and nToPage.
BOOL PrintDlgW(PRINTDLGW* pd);
// A printer DC (driver "WINSPOOL"; the other arguments as the system's). Its
// pages are drawn on a PDF canvas at 600 device pixels per inch, sized by the
// device mode (user paper width and length, else the paper size; landscape
// swaps them; A4 portrait when it says nothing), with no unprintable border.
// The device "Microsoft Print to PDF" writes only to the file a document
// names; any other device sends the finished document to the CUPS printer of
// that name with `lp`. Null for another driver or an empty device name.
HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const DEVMODEW* devMode);
// The device mode for the pages started from now on; not inside a page, and
// the record must hold at least its public part (dmSize 220). Returns hdc,
// null on failure.
HDC ResetDCW(HDC hdc, const DEVMODEW* devMode);
// Printer DCs: the device's resolution and sheet in device pixels. Other DCs:
// the screen's resolution and the DC's pixels (0 for the PHYSICAL* indexes).
int GetDeviceCaps(HDC hdc, int index);
// A job identifier above 0, or SP_ERROR: not a printer DC, a document already
// open, the PDF device without an output file, no `lp` on PATH, or a file
// that cannot be created.
int StartDocW(HDC hdc, const DOCINFOW* info);
int StartPage(HDC hdc);
int EndPage(HDC hdc);
// Finishes the PDF; a spooled document is handed to `lp` (arguments, no shell)
// and its temporary file removed. Above 0 when the file was written and, for
// a printer, `lp` accepted it; SP_ERROR otherwise.
int EndDoc(HDC hdc);
// Drops an open document without printing it.
int AbortDoc(HDC hdc);

// ----- Clipboard and global memory ----------------------------------------------------------------------

BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// Takes ownership of a global memory block; the format's data is its bytes.
// CF_ENHMETAFILE takes a metafile handle instead (HENHMETAFILE cast to
// HGLOBAL), GetClipboardData gives one back, and the bytes other programs
// see are the metafile's.
HGLOBAL SetClipboardData(UINT format, HGLOBAL data);
HGLOBAL GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
UINT EnumClipboardFormats(UINT format);
int CountClipboardFormats();
UINT RegisterClipboardFormatW(LPCWSTR name);
int GetClipboardFormatNameW(UINT format, LPWSTR buffer, int maxCount);
DWORD GetClipboardSequenceNumber();

// Blocks of at most platform::kMaxGlobalBytes; larger requests give null.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
HGLOBAL GlobalFree(HGLOBAL mem);
LPVOID GlobalLock(HGLOBAL mem);
BOOL GlobalUnlock(HGLOBAL mem);
SIZE_T GlobalSize(HGLOBAL mem);

// ----- Dropped files -----------------------------------------------------------------------------------

void DragAcceptFiles(HWND hwnd, BOOL accept);
// The block is read within its own size: a header or name that runs past the
// block's end gives no further names.
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT count);
BOOL DragQueryPoint(HDROP drop, POINT* pt);
void DragFinish(HDROP drop);

// ----- DPI and screen ------------------------------------------------------------------------------------

BOOL SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT context);
UINT GetDpiForSystem();
UINT GetDpiForWindow(HWND hwnd);
int GetSystemMetrics(int index);
BOOL SystemParametersInfoW(UINT action, UINT param, LPVOID value, UINT winIni);

// ----- Input method ------------------------------------------------------------------------------------

HIMC ImmGetContext(HWND hwnd);
BOOL ImmReleaseContext(HWND hwnd, HIMC context);
// Bytes of the composition (GCS_COMPSTR) or result (GCS_RESULTSTR) text; with
// a buffer, copies at most bufferBytes of it.
LONG ImmGetCompositionStringW(HIMC context, DWORD index, LPVOID buffer, DWORD bufferBytes);
// Where the input method shows its composition window: CFS_POINT at a client
// point of the context's window (passed on to the backend); CFS_DEFAULT lets
// the input method choose.
BOOL ImmSetCompositionWindow(HIMC context, const COMPOSITIONFORM* form);
BOOL ImmGetCompositionWindow(HIMC context, COMPOSITIONFORM* form);

// ----- Code pages (CodePages.cpp) ------------------------------------------------------------------

// The system's 8-bit code page is Shift-JIS (932), as on the Japanese
// systems whose programs write the 8-bit text this program reads.
inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_UTF8 = 65001;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
// CP_ACP, 932 and CP_UTF8. count -1 reads up to and including the first 0.
// Returns the UTF-16 units written, or needed when wideCount is 0; 0 on
// failure (ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_PARAMETER, and with
// MB_ERR_INVALID_CHARS ERROR_NO_UNICODE_TRANSLATION; without it invalid
// bytes become U+FFFD or the code page's own replacement).
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* bytes, int count, LPWSTR wide, int wideCount);
