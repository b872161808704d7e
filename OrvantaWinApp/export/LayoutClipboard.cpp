/*
 * Copies the layout selection twice: as an exact internal copy for pasting within the process, and
 * as pictures on the system clipboard. A lone image takes its own PNG route; any other selection
 * is rendered to a metafile, a PDF and a raster before the clipboard is opened, then written
 * format by format. Blocks of global memory belong to this code until the clipboard accepts them,
 * so each refusal is followed by a free. Cutting is a copy followed by a deletion.
 */
#include "OrvantaWinApp/export/LayoutClipboard.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/export/SelectionEmf.h"
#include "OrvantaWinApp/export/SelectionPdf.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "VeziDova/codecs/PNGEncoder.h"
#include "VeziDova/layout/LayoutDoc.h"

namespace {

constexpr uint32_t kDIBHeaderBytes = 40;

// Writes the low byte first whatever the processor's byte order: 0x1234 is stored as 34 12.
void putLE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void putLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool hasSelection(const std::shared_ptr<LayoutDoc>& doc) { return doc && !doc->selectedIds().empty(); }

// A lone image object is copied as its own picture.
bool selectionIsSingleImage(LayoutDoc& doc) {
    const std::vector<std::string> ids = doc.selectedIds();
    if (ids.size() != 1) return false;
    // An id without an annotation counts as no image, so the copy takes the general route.
    const std::optional<Annotation> a = doc.annotation(ids.front());
    return a && a->type == "image";
}

}  // namespace

void copySelectionWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!hasSelection(doc)) return;
    // Taken before the system clipboard is touched, so it does not depend on whether the pictures
    // can be made or placed.
    gInternalClipboard = doc->copySelection();
    gLastSheetClickPos = std::nullopt;
    gPasteN = 0;
    const HWND owner = gLayoutHwnd;
    if (selectionIsSingleImage(*doc))
        copySelectionAsPNGWin(owner);
    else
        putSelectionOnClipboardWin(owner);
    // Read even when the system clipboard could not be written, so that a
    // paste inside the program still finds the copied objects.
    gInternalClipboardSeq = GetClipboardSequenceNumber();
}

void cutSelectionWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!hasSelection(doc)) return;
    // The copy reads the current selection, so it has to run before the deletion.
    copySelectionWin();
    doc->deleteSelection();
    redrawLayoutAfterEdit(true);
}

SelectionVectorCopyWin buildSelectionVectorCopyWin() {
    SelectionVectorCopyWin copy;
    copy.emf = buildSelectionEMFWin();
    copy.pdf = buildSelectionPDFWin();
    return copy;
}

std::optional<LayoutRasterWin> selectionClipboardRasterWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc || !gBackend) return std::nullopt;
    const std::optional<ExportRegionWin> region = selectionExportRegion(*doc);
    // The negated comparisons also reject a NaN width or height, which a plain test for <= 0 would
    // let through.
    if (!region || !(region->w > 0) || !(region->h > 0)) return std::nullopt;
    return layoutExportRGBA(region->x, region->y, region->w, region->h, kClipboardCopyDpi, false, 0, 0, 0, 0);
}

void putSelectionOnClipboardWin(HWND owner) {
    if (!hasSelection(gLayoutDoc)) return;
    // Everything is made before the clipboard is opened: other programs
    // cannot use the clipboard while it is open.
    writeSelectionFormatsWin(owner, buildSelectionVectorCopyWin(), selectionClipboardRasterWin());
}

void writeSelectionFormatsWin(HWND owner, const SelectionVectorCopyWin& vector,
                              const std::optional<LayoutRasterWin>& raster) {
    std::optional<std::vector<uint8_t>> png;
    // If encoding fails, png stays empty and the same raster can still go out as a bitmap.
    if (raster) png = PNGEncoder::encodeRGBA(raster->pixels, raster->pixelWidth, raster->pixelHeight, kClipboardCopyDpi);
    if (!vector.emf && !vector.pdf && !raster) return;

    if (!OpenClipboard(owner)) {
        // The metafile was handed over for writing, so it must be deleted on this early exit too.
        // The caller must not use its handle after this call.
        if (vector.emf) DeleteEnhMetaFile(vector.emf);
        return;
    }
    // Besides dropping the old contents, this makes the window passed to OpenClipboard the
    // clipboard's owner.
    EmptyClipboard();
    // Once SetClipboardData succeeds the system owns the handle, and deleting it here would
    // destroy the clipboard's data.
    if (vector.emf && !SetClipboardData(CF_ENHMETAFILE, reinterpret_cast<HGLOBAL>(vector.emf)))
        DeleteEnhMetaFile(vector.emf);
    if (vector.pdf) {
        putClipboardBytesWin(u"Portable Document Format", *vector.pdf);
        putClipboardBytesWin(u"PDF", *vector.pdf);
    }
    if (png) putClipboardBytesWin(u"PNG", *png);
    if (raster) setClipboardDIBWin(raster->pixels, raster->pixelWidth, raster->pixelHeight);
    CloseClipboard();
}

bool putClipboardBytesWin(const char16_t* formatName, std::span<const uint8_t> bytes) {
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!block) return false;
    void* target = GlobalLock(block);
    if (!target) {
        GlobalFree(block);
        return false;
    }
    std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(target));
    GlobalUnlock(block);
    // Registering a name again returns the same format number, so this can be repeated on each
    // copy.
    const UINT format = RegisterClipboardFormatW(formatName);
    if (format != 0 && SetClipboardData(format, block)) return true;
    // Reached when the name could not be registered or the clipboard refused the block; either way
    // the block is still ours.
    GlobalFree(block);
    return false;
}

bool setClipboardDIBWin(std::span<const uint8_t> rgba, int64_t width, int64_t height) {
    constexpr uint64_t kMax32 = std::numeric_limits<int32_t>::max();
    if (width <= 0 || height <= 0 || static_cast<uint64_t>(width) > kMax32 || static_cast<uint64_t>(height) > kMax32)
        return false;
    const uint64_t w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
    // w and h below 2^31: the product of both with 4 stays far below 2^64.
    const uint64_t pixelBytes = w * h * 4;
    // The limit leaves room for the header in a 32-bit total. 32768 × 32768 pixels need 4294967296
    // bytes and are refused, while 2 × 2 pixels need 16 bytes and a block of 56.
    if (pixelBytes != rgba.size() || pixelBytes > std::numeric_limits<uint32_t>::max() - kDIBHeaderBytes) return false;

    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(kDIBHeaderBytes + pixelBytes));
    if (!block) return false;
    auto* out = static_cast<uint8_t*>(GlobalLock(block));
    if (!out) {
        GlobalFree(block);
        return false;
    }
    // Fields not set below stay 0, which for the compression field means plain uncompressed
    // pixels.
    std::memset(out, 0, kDIBHeaderBytes);
    putLE32(out + 0, kDIBHeaderBytes);
    putLE32(out + 4, static_cast<uint32_t>(w));
    putLE32(out + 8, static_cast<uint32_t>(h));  // positive: rows stored bottom-up
    putLE16(out + 12, 1);
    putLE16(out + 14, 32);
    putLE32(out + 20, static_cast<uint32_t>(pixelBytes));
    uint8_t* row = out + kDIBHeaderBytes;
    for (uint64_t r = 0; r < h; ++r, row += w * 4) {
        // Output row r comes from source row h - 1 - r. With three rows, the first one written is
        // source row 2 and the last is row 0.
        const uint8_t* src = rgba.data() + (h - 1 - r) * w * 4;
        for (uint64_t x = 0; x < w; ++x) {
            // Red and blue trade places: source bytes 10, 20, 30, 255 are stored as 30, 20, 10,
            // 255.
            row[x * 4 + 0] = src[x * 4 + 2];
            row[x * 4 + 1] = src[x * 4 + 1];
            row[x * 4 + 2] = src[x * 4 + 0];
            row[x * 4 + 3] = src[x * 4 + 3];
        }
    }
    GlobalUnlock(block);
    // The block has to be unlocked before it is handed over, and after success it must not be
    // touched or freed here.
    if (SetClipboardData(CF_DIB, block)) return true;
    GlobalFree(block);
    return false;
}
