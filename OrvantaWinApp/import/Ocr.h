#pragma once
// Text recognition in image objects: the text visible in the selected image
// becomes one editable text object per line, laid over the image. The
// recognition runs on a worker; its lines come back to the layout window
// through the document's gPendingOcrResult and kMsgOcrResult (see HandOff.h).
// Every step of a request writes a line to the debug log; the user sees no
// message.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "platform/Win32.h"

// The lines the engine finds in width × height RGBA pixels, in reading
// order, each box as fractions of the image (y from the top). Empty when the
// engine fails, finds nothing, or a side is outside 1 … 2^32 − 1. Any thread;
// also the recognition hook of the PDF and PowerPoint importers.
std::vector<OcrLine> performOcrWin(std::span<const uint8_t> rgba, int64_t width, int64_t height);

// The object menu's "文字列抽出…": recognises the first selected image object
// of the active layout (page order) on a worker and returns at once, in
// headless mode too.
void ocrSelectedImageWin();

// What the worker gets: the pixels, the image object's frame at dispatch
// time, and where the result goes.
struct OcrWorkItemWin {
    std::vector<uint8_t> pixels;
    int64_t width = 0;
    int64_t height = 0;
    double ax = 0;
    double ay = 0;
    double aw = 0;
    double ah = 0;
    std::shared_ptr<DocumentState> target;
    HWND targetWindow = nullptr;
};

// The worker: recognises, stores the lines (an empty list too) with the frame
// in the target document's gPendingOcrResult under gOcrResultLock, replacing
// an older result, then posts kMsgOcrResult to the target window when there
// is one; without one the result waits for a later message.
void ocrBackgroundWorkWin(OcrWorkItemWin item);

// The lines as text objects over the frame (ax, ay, aw, ah), one undo step,
// the new objects selected. Nothing without lines or a layout document.
// Current document, UI thread.
void applyOcrResultsWin(const std::vector<OcrLine>& lines, double ax, double ay, double aw, double ah);

// The layout window's kMsgOcrResult, after the window procedure has made its
// document current: counts the message in gOcrResultCount, takes the pending
// result out of the window's document under the lock and applies it to the
// active layout. Nothing more when none is pending.
void receiveOcrResultWin(HWND hwnd);
