/*
 * Text recognition for the selected image runs as a relay between two threads. The UI thread picks
 * the image object, decodes its pixels and packs them with the object's frame into a work item.
 * The worker runs the engine on that item and leaves the lines as the target document's pending
 * result, guarded by gOcrResultLock. A posted message brings control back to the UI thread, which
 * takes the result and adds the text objects. The worker handles only its own copy of the pixels
 * and frame, so the layout is read and changed on the UI thread.
 */
#include "OrvantaWinApp/import/Ocr.h"

#include <cstdio>
#include <limits>
#include <set>
#include <string>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/startup/HandOff.h"
#include "OrvantaWinApp/import/ImageDataDecode.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/LayoutPasteGeom.h"
#include "base/Dispatch.h"
#include "native/QVOcr.h"

namespace {

const char* boolText(bool b) { return b ? "true" : "false"; }

// The buffer holds the longest 64-bit value: "0x", 16 digits and the terminator make 19 of its 32
// bytes.
std::string handleText(HWND hwnd) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)));
    return text;
}

// ["a1", "a2"], in selection order.
std::string idSetText(const std::vector<std::string>& ids) {
    std::string text = "[";
    for (size_t i = 0; i < ids.size(); ++i) text += (i ? ", \"" : "\"") + ids[i] + "\"";
    return text + "]";
}

// The first n characters of UTF-8 text, never cutting one in two.
std::string leadingCharacters(std::string_view text, size_t n) {
    // A lead byte is taken first, then its continuation bytes (10xxxxxx), and only then does the
    // count rise. With "aé" and n = 2, end goes 1, 2, 3: three bytes for two characters.
    size_t end = 0, count = 0;
    while (end < text.size() && count < n) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
        ++count;
    }
    return std::string(text.substr(0, end));
}

void logStep(const std::string& step) { dlog("ocrSelectedImageWin: " + step); }

}  // namespace

std::vector<OcrLine> performOcrWin(std::span<const uint8_t> rgba, int64_t width, int64_t height) {
    // The side check comes first: it keeps the divisor below from being zero and the uint32_t
    // casts lossless. The size is tested by division because width × height × 4 can overflow 64
    // bits. For 100 × 50 pixels, 19,999 bytes give 4,999 pixels, 49 full rows, and are refused;
    // 20,000 pass.
    constexpr int64_t kMax = std::numeric_limits<uint32_t>::max();
    if (width < 1 || height < 1 || width > kMax || height > kMax) return {};
    // The engine reads width × height × 4 bytes: fewer would be read past.
    if (rgba.size() / 4 / static_cast<uint64_t>(width) < static_cast<uint64_t>(height)) return {};
    // Null and zero give the freeing call below defined arguments even if the engine fails without
    // writing them.
    QVOcrLine* records = nullptr;
    int32_t count = 0;
    const int32_t ok = qvOcrRecognize(rgba.data(), static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                      &records, &count);
    std::vector<OcrLine> lines;
    if (ok && records) {
        const double w = static_cast<double>(width), h = static_cast<double>(height);
        for (int32_t i = 0; i < count; ++i) {
            const QVOcrLine& r = records[i];
            // Records without text are dropped, so the result can be shorter than count.
            if (!r.text || !r.text[0]) continue;
            // Pixel boxes become fractions: x = 100 in an image 400 pixels wide gives 0.25,
            // whatever size the object has on the page.
            lines.push_back({r.text, r.x / w, r.y / h, r.w / w, r.h / h});
        }
    }
    // Reached after success and failure alike, and only once the loop has finished reading the
    // records.
    qvOcrFreeLines(records, count);
    return lines;
}

void ocrSelectedImageWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) {
        logStep("gLayoutDoc nil");
        return;
    }
    const std::vector<std::string> selected = doc->selectedIds();
    const SharedList<Annotation>& annots = doc->activePage().annotsList();
    int64_t imageCount = 0;
    for (const Annotation& a : annots) imageCount += a.type == "image" ? 1 : 0;
    logStep("selIds=" + idSetText(selected) + " imageAnnotCount=" + std::to_string(imageCount));

    // The set serves lookup only. The search walks the page's objects, so with "a3" and "a1"
    // selected, the one that comes first on the page wins.
    const std::set<std::string> selectedSet(selected.begin(), selected.end());
    const Annotation* target = nullptr;
    for (const Annotation& a : annots) {
        if (a.id && selectedSet.contains(*a.id) && a.type == "image") {
            target = &a;
            break;
        }
    }
    if (!target) {
        logStep("no selected image annot found");
        return;
    }
    if (!target->dataUrl || !target->x || !target->y || !target->w || !target->h) {
        logStep(std::string("annot missing dataUrl/x/y/w/h dataUrl=") + boolText(target->dataUrl.has_value()) +
                " x=" + boolText(target->x.has_value()) + " y=" + boolText(target->y.has_value()) +
                " w=" + boolText(target->w.has_value()) + " h=" + boolText(target->h.has_value()));
        return;
    }
    const std::string& url = target->dataUrl->str();
    // Decoding happens before the dispatch, so a picture that can't be read ends the request
    // without starting a worker.
    std::optional<RgbaImageData> image = decodeAnyImageDataURL(url);
    if (!image || image->width < 1 || image->height < 1) {
        logStep("decodeAnyImageDataURL failed dataUrlPrefix=" + leadingCharacters(url, 30));
        return;
    }
    const HandOffTarget handOff = captureHandOffTargetWin(&DocumentState::gLayoutHwnd);
    logStep("dispatching background OCR imgW=" + std::to_string(image->width) +
            " imgH=" + std::to_string(image->height) + " targetHwnd=" + handleText(handOff.window));

    OcrWorkItemWin item{std::move(image->pixels), image->width, image->height, *target->x, *target->y,
                        *target->w, *target->h, handOff.document, handOff.window};
    // Headless runs take the same way: the result arrives as a message.
    base::DispatchQueue::global().async([item = std::move(item)]() mutable { ocrBackgroundWorkWin(std::move(item)); });
}

void ocrBackgroundWorkWin(OcrWorkItemWin item) {
    logStep("background thread start performOcrWin");
    std::vector<OcrLine> lines = performOcrWin(item.pixels, item.width, item.height);
    logStep("background thread performOcrWin done resultCount=" + std::to_string(lines.size()));
    PendingOcrResult result{std::move(lines), item.ax, item.ay, item.aw, item.ah};
    const HandOffTarget target{item.target, item.targetWindow};
    const bool posted = handOffResultWin(
        target, gOcrResultLock, &DocumentState::gPendingOcrResult,
        [&](std::optional<PendingOcrResult>& pending) { pending = std::move(result); }, kMsgOcrResult);
    // Read before the next log call, which could overwrite the thread's error value. It tells
    // something only when posted is false.
    const DWORD error = GetLastError();
    if (!item.targetWindow) {
        logStep("targetHwnd was nil, cannot PostMessageW");
        return;
    }
    logStep(std::string("PostMessageW ok=") + boolText(posted) + " lastError=" + std::to_string(error));
}

void applyOcrResultsWin(const std::vector<OcrLine>& lines, double ax, double ay, double aw, double ah) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (lines.empty() || !doc) return;
    std::vector<LayoutPasteGeom::TextPlacement> placed;
    placed.reserve(lines.size());
    for (const OcrLine& line : lines)
        placed.push_back(LayoutPasteGeom::placeOcrLine({line.text, line.x, line.y, line.w, line.h}, ax, ay, aw, ah, true));
    // Taken after the empty check and before the objects are added: a run that found no text
    // leaves no undo step, and undoing removes all lines together.
    doc->pushUndo();
    doc->addRecognizedTextLines(placed);
    redrawLayoutAfterEdit(true);
    buildLayoutChromeTile();
    if (const HWND hwnd = gLayoutHwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

void receiveOcrResultWin(HWND hwnd) {
    ++gOcrResultCount;
    // If two requests finish before the first message is handled, that message applies the later
    // result and the second finds nothing pending.
    const std::optional<PendingOcrResult> pending =
        takePendingResultWin(hwnd, gOcrResultLock, &DocumentState::gPendingOcrResult);
    if (pending) applyOcrResultsWin(pending->results, pending->ax, pending->ay, pending->aw, pending->ah);
}
