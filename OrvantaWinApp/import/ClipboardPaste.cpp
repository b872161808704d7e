/*
 * Pastes clipboard content onto the layout page. The program's own copied items win while nothing
 * newer has been put on the clipboard; otherwise PDF, metafile, SVG and images are tried, then
 * plain text, and the own items again as a last resort. The paste routes open and close the
 * clipboard themselves, while the format readers expect it to be open already. They copy what they
 * read, because clipboard handles stay the clipboard's property. The last click and the paste
 * counter are shared by the routes and reset once content from outside has been pasted.
 */
#include "OrvantaWinApp/import/ClipboardPaste.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/emf/EmfImport.h"
#include "OrvantaWinApp/workspace/FileDialogs.h"
#include "OrvantaWinApp/import/ImageDataDecode.h"
#include "OrvantaWinApp/export/LayoutClipboard.h"
#include "OrvantaWinApp/import/LayoutImport.h"
#include "OrvantaWinApp/layoutwindow/LayoutKeys.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "VeziDova/codecs/ImageDataUrlBytes.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/LayoutPasteGeom.h"
#include "VeziDova/layout/LayoutSheetGeom.h"
#include "platform/Win32.h"

namespace {

// The bitmap header fields read, at their offsets.
constexpr size_t kDIBMinBlock = 41;

// Reads byte by byte, so the offset needs no alignment. The caller must make sure that at + 3 is
// inside the span. The casts come before the shifts because a byte of 128 or more shifted by 24
// does not fit a signed int.
uint32_t le32(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

uint16_t le16(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

const char* boolText(bool v) { return v ? "true" : "false"; }

// Logs -1 for a format that was not there, which keeps it apart from a length of 0.
std::string countText(const std::optional<std::vector<uint8_t>>& bytes) {
    return bytes ? std::to_string(bytes->size()) : "-1";
}

// The paste position: the last click on the sheet, else the default.
std::pair<double, double> pastePosition() {
    // Only reads the click; each paste route clears it once the click has been used.
    if (const std::optional<Float2>& click = gLastSheetClickPos.get()) return {click->x, click->y};
    return {kDefaultPasteX, kDefaultPasteY};
}

// May return null when neither window exists. OpenClipboard accepts that, but the text route
// refuses it.
HWND clipboardOwner() {
    if (const HWND layout = gLayoutHwnd) return layout;
    return gWsHwnd;
}

// One selected image object of the pixels at (x, y), one undo step; its
// physical size when a real resolution is given, else fitted into 420 × 420.
// url holds the pasted file's own bytes when it is a PNG, JPEG or GIF, else
// the pixels as a compressed PNG.
void addPastedImage(const std::string& url, int64_t width, int64_t height, std::optional<double> dpiX,
                    std::optional<double> dpiY, double x, double y) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    // Checked before pushUndo, so a refused image leaves no empty undo step behind.
    if (!doc || width <= 0 || height <= 0) return;
    const CGSize size = LayoutSheetGeom::defaultImageSize(static_cast<double>(width), static_cast<double>(height),
                                                          dpiX, dpiY);
    // The undo step is taken before the annotation is added, so undoing removes the image.
    doc->pushUndo();
    Annotation a;
    a.type = "image";
    a.x = x;
    a.y = y;
    a.w = size.width;
    a.h = size.height;
    a.dataUrl = url;
    a.originalDataUrl = url;
    a.imgPxW = static_cast<double>(width);
    a.originalPxW = static_cast<double>(width);
    a.imgPxH = static_cast<double>(height);
    a.originalPxH = static_cast<double>(height);
    doc->addAnnotation(std::move(a), true);
    redrawLayoutAfterEdit(true);
}

// Files without a resolution of their own report the 96 dpi they were given,
// give or take rounding.
bool realResolution(const DecodedImageWin& image) {
    // One axis more than 1 off 96 is enough, but both must be above 1. So 300 × 300 counts as
    // real, 96.01 × 96.01 does not, and 72 × 0 does not either, because a missing axis gives no
    // usable size.
    return (std::abs(image.dpiX - 96) > 1 || std::abs(image.dpiY - 96) > 1) && image.dpiX > 1 && image.dpiY > 1;
}

}  // namespace

void pasteFromClipboardWin() {
    const auto [x, y] = pastePosition();
    // Windows changes the sequence number whenever the clipboard content changes, so an equal
    // number means nothing was copied after the program's own items.
    if (gInternalClipboard && GetClipboardSequenceNumber() == gInternalClipboardSeq) {
        pasteInternalClipboardWin();
        return;
    }
    bool pasted = pasteSystemClipboardWin(x, y);
    if (!pasted) pasted = pasteTextFromClipboardWin(x, y);
    if (pasted) {
        // The click has served its purpose; left set, the next paste would land on the same spot.
        // The counter starts again for the next run of internal pastes.
        gLastSheetClickPos = std::nullopt;
        gPasteN = 0;
        return;
    }
    // Nothing from outside could be used, so the own items are pasted even though the clipboard
    // has changed since, or SVG is tried if there are none.
    pasteInternalClipboardWin();
}

bool pasteSystemClipboardWin(double x, double y) {
    // Opening fails while another window holds the clipboard open. Returning false lets the caller
    // go on to text.
    if (!OpenClipboard(clipboardOwner())) {
        dlog("PASTEDIAG: OpenClipboard失敗 err=" + std::to_string(GetLastError()));
        return false;
    }
    std::optional<std::vector<uint8_t>> pdf = clipboardFormatDataWin(u"Portable Document Format");
    if (!pdf) pdf = clipboardFormatDataWin(u"PDF");
    const bool emfAvail = IsClipboardFormatAvailable(CF_ENHMETAFILE) != FALSE;
    // The clipboard's own metafile stays where it is: a private copy is read
    // and deleted afterwards.
    HENHMETAFILE metafile = nullptr;
    if (!pdf && emfAvail) {
        const auto handle = reinterpret_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE));
        metafile = handle ? CopyEnhMetaFileW(handle, nullptr) : nullptr;
        // Fetched directly after the copy, before building the log text can overwrite it. The
        // value means something only when the copy failed.
        const DWORD error = GetLastError();
        dlog("PASTEDIAG-EMF: handle=" + std::to_string(reinterpret_cast<uintptr_t>(handle)) +
             " copyResult=" + boolText(metafile != nullptr) + " lastError=" + std::to_string(error));
    }
    if (!metafile)
        dlog(std::string("PASTEDIAG-EMF: skipped (pdfData!=nil=") + boolText(pdf.has_value()) +
             " emfAvail=" + boolText(emfAvail) + ")");

    std::optional<std::vector<uint8_t>> svg, image;
    std::optional<DecodedImageWin> decoded;
    std::optional<RgbaImageData> bitmap;
    // A PDF makes the other formats unnecessary. Without one they are all read now, even beside a
    // metafile, because the metafile may fail to import after the clipboard is closed.
    if (!pdf) {
        svg = clipboardFormatDataWin(u"image/svg+xml");
        image = clipboardPNGDataWin();
        // An encoded image that does not decode must leave the bitmap to
        // fall back on, so it is decoded before the clipboard is closed.
        if (image) decoded = decodeImageBytesWin(*image);
        if (!decoded) bitmap = clipboardDIBImageWin();
    }
    // Everything needed is now in memory of our own, so other programs can use the clipboard
    // during the imports below.
    const bool closed = CloseClipboard() != FALSE;
    dlog("PASTEDIAG: 読取完了 pdf=" + countText(pdf) + " emf=" + boolText(metafile != nullptr) +
         " svg=" + countText(svg) + " png=" +
         countText(image) + " dib=" + boolText(bitmap.has_value()) + " close=" + boolText(closed));

    if (pdf) {
        // The PDF importer places the pages itself.
        importPDFIntoLayoutWin(*pdf);
        return true;
    }
    if (metafile) {
        const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
        const size_t before = doc ? doc->activePage().annotsList().size() : 0;
        const bool ok = importEnhMetaFileWin(metafile, x, y);
        const size_t after = doc ? doc->activePage().annotsList().size() : 0;
        // The copy belongs to this function and must be deleted on success and failure alike,
        // hence before the return.
        DeleteEnhMetaFile(metafile);
        dlog(std::string("PASTEDIAG-EMF: importEnhMetaFileWin ok=") + boolText(ok) + " annots " +
             std::to_string(before) + "→" + std::to_string(after));
        // A failed metafile does not end the paste; the SVG or image read earlier gets its turn.
        if (ok) return true;
        dlog("PASTEDIAG: EMF解釈失敗、SVG/画像へフォールバック");
    }
    if (svg) {
        importSVGIntoLayoutWin(svgDocumentBytesWin(*svg), x, y);
        return true;
    }
    if (decoded) {
        const bool real = realResolution(*decoded);
        // image always has a value here, since decoded is only ever made from it. For a format the
        // encoder does not keep, such as TIFF, the pixels are packed as a PNG instead.
        const std::optional<std::string> kept = ImageDataUrlBytes::encode(*image);
        addPastedImage(kept ? *kept : makeCompactDataURL(decoded->pixels, decoded->width, decoded->height),
                       decoded->width, decoded->height,
                       real ? std::optional(decoded->dpiX) : std::nullopt,
                       real ? std::optional(decoded->dpiY) : std::nullopt, x, y);
        return true;
    }
    // The bitmap reader passes on no resolution, so the picture is sized by the fitting rule.
    if (bitmap) {
        addPastedImage(makeCompactDataURL(bitmap->pixels, bitmap->width, bitmap->height), bitmap->width,
                       bitmap->height, std::nullopt, std::nullopt, x, y);
        return true;
    }
    return false;
}

bool pasteTextFromClipboardWin(double x, double y) {
    const HWND owner = clipboardOwner();
    if (!owner || !OpenClipboard(owner)) return false;
    std::string text;
    if (IsClipboardFormatAvailable(CF_UNICODETEXT)) {
        if (const HGLOBAL block = GetClipboardData(CF_UNICODETEXT)) {
            if (const void* data = GlobalLock(block)) {
                // GlobalSize gives the size of the allocation, which can exceed the text. The
                // units may therefore include the terminator and whatever follows it, and an odd
                // last byte is dropped: 11 bytes give 5 units.
                const size_t units = GlobalSize(block) / sizeof(char16_t);
                std::vector<char16_t> wide(units);
                // An empty vector may have a null data pointer, which memcpy must not be given
                // even for a length of 0.
                if (units > 0) std::memcpy(wide.data(), data, units * sizeof(char16_t));
                text = stringFromWideBufferWin(wide);
                GlobalUnlock(block);
            }
        }
    }
    CloseClipboard();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    // Tested before pushUndo, so an empty text or a missing document leaves the undo history
    // alone.
    if (text.empty() || !doc) return false;
    doc->pushUndo();
    doc->addAnnotation(LayoutPasteGeom::pastedTextAnnotation(std::move(text), x, y, gLayoutToolStroke.get(),
                                                             gToolFontSize.get(), gLayoutToolFill.get(),
                                                             gTextStyleDefaultBold, gTextStyleDefaultItalic,
                                                             gTextStyleDefaultScript.get()),
                       true);
    redrawLayoutAfterEdit(true);
    return true;
}

void pasteInternalClipboardWin() {
    if (!gInternalClipboard) {
        pasteClipboardSVGWin();
        return;
    }
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    const ClipboardBlob& blob = *gInternalClipboard;
    std::optional<CGPoint> anchor;
    if (const std::optional<Float2>& click = gLastSheetClickPos.get()) anchor = CGPoint(click->x, click->y);
    // The offset depends on the copied items, the layout they came from, the click and how often
    // they were pasted before.
    const LayoutPasteGeom::PasteOffset offset = LayoutPasteGeom::pasteOffset(
        blob.items, blob.annots, blob.sourceLayoutId, doc->currentLayout().id, anchor, gPasteN);
    // The click is used up only if the offset was based on it; otherwise it stays for a later
    // paste.
    if (offset.anchorUsed) gLastSheetClickPos = std::nullopt;
    gPasteN = offset.pasteCount;
    doc->pasteClipboardBlob(blob, offset.dx, offset.dy);
    syncActiveLayoutStateWin();
    redrawLayoutAfterEdit(true);
}

void pasteClipboardSVGWin() {
    // Only the layout window will do as owner here; unlike the other routes there is no fallback
    // to the workspace window.
    const HWND owner = gLayoutHwnd;
    if (!owner || !OpenClipboard(owner)) return;
    const std::optional<std::vector<uint8_t>> svg = clipboardFormatDataWin(u"image/svg+xml");
    if (!svg) {
        CloseClipboard();
        return;
    }
    // Without a click the SVG goes to (0, 0), not to the default paste position.
    double x = 0, y = 0;
    if (const std::optional<Float2> click = gLastSheetClickPos.get()) {
        x = click->x;
        y = click->y;
        gLastSheetClickPos = std::nullopt;
        gPasteN = 0;
    }
    // The trimmed view points into svg, which lives until the function returns.
    importSVGIntoLayoutWin(svgDocumentBytesWin(*svg), x, y);
    CloseClipboard();
}

std::optional<std::vector<uint8_t>> clipboardFormatDataWin(const std::u16string& formatName) {
    // Registering a name that is already known returns its existing number, so this also serves as
    // a lookup for formats other programs registered.
    const UINT format = RegisterClipboardFormatW(formatName.c_str());
    if (format == 0 || !IsClipboardFormatAvailable(format)) return std::nullopt;
    // The block stays the clipboard's: it is locked, copied and unlocked, but never freed here.
    // The clipboard must be open, or no handle comes back.
    const HGLOBAL block = GetClipboardData(format);
    if (!block) return std::nullopt;
    const void* data = GlobalLock(block);
    if (!data) return std::nullopt;
    const size_t size = GlobalSize(block);
    std::optional<std::vector<uint8_t>> bytes;
    // A block of size 0 counts as no data, so callers never receive an empty vector.
    if (size > 0) bytes.emplace(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    GlobalUnlock(block);
    return bytes;
}

// Returns the encoded bytes of the first kind found, without checking that they decode.
std::optional<std::vector<uint8_t>> clipboardPNGDataWin() {
    // The image kinds in order of preference, by the names other programs
    // register for them; GIF and BMP have none (a bitmap comes as CF_DIB).
    for (const char16_t* name : {u"PNG", u"TIFF", u"JFIF"})
        if (std::optional<std::vector<uint8_t>> bytes = clipboardFormatDataWin(name)) return bytes;
    return std::nullopt;
}

std::optional<RgbaImageData> clipboardDIBImageWin() {
    if (!IsClipboardFormatAvailable(CF_DIB)) return std::nullopt;
    const HGLOBAL block = GetClipboardData(CF_DIB);
    if (!block) return std::nullopt;
    const void* data = GlobalLock(block);
    if (!data) return std::nullopt;
    std::optional<RgbaImageData> image =
        rgbaFromDIBWin(std::span(static_cast<const uint8_t*>(data), GlobalSize(block)));
    GlobalUnlock(block);
    return image;
}

// Cuts off what follows the document, as a clipboard block can be larger than its content.
// "<svg></svg>" followed by two zero bytes gives back the first 11 characters. Searching from the
// end keeps the closing tag of a nested svg from cutting it short. The result is a view and lives
// no longer than the bytes passed in.
std::string_view svgDocumentBytesWin(std::span<const uint8_t> bytes) {
    const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    constexpr std::string_view kEnd = "</svg>";
    const size_t at = all.rfind(kEnd);
    return at == std::string_view::npos ? all : all.substr(0, at + kEnd.size());
}

// Turns an uncompressed 24- or 32-bit bitmap into RGBA rows from top to bottom; palettes, other
// depths and compressed data give nothing.
std::optional<RgbaImageData> rgbaFromDIBWin(std::span<const uint8_t> block) {
    // The standard header has 40 bytes, so with at least 41 every fixed offset read below, up to
    // byte 35, is inside the block.
    if (block.size() < kDIBMinBlock) return std::nullopt;
    const uint64_t headerSize = le32(block, 0);
    const int64_t width = static_cast<int32_t>(le32(block, 4));
    // The sign carries the row order: positive means the bottom row is stored first, negative the
    // top row.
    const int64_t signedHeight = static_cast<int32_t>(le32(block, 8));
    const uint16_t bits = le16(block, 14);
    const uint32_t compression = le32(block, 16);
    const uint64_t colorsUsed = le32(block, 32);
    if (width <= 0 || signedHeight == 0 || (bits != 24 && bits != 32) || compression != 0) return std::nullopt;
    const uint64_t w = static_cast<uint64_t>(width);
    const uint64_t h = static_cast<uint64_t>(signedHeight < 0 ? -signedHeight : signedHeight);
    // Every size below fits 64 bits: w and h are below 2^31.
    const uint64_t start = headerSize + 4 * colorsUsed;
    // Rows are padded to four bytes. A 24-bit row of width 5 has 120 bits, and (120 + 31) / 32 × 4
    // gives 16 bytes for 15 used.
    const uint64_t rowBytes = (bits * w + 31) / 32 * 4;
    // The first test keeps the subtraction from wrapping below zero. Together they ensure that all
    // rows lie in the block, which also bounds the allocation below by the real data and not by
    // the claimed size.
    if (start > block.size() || rowBytes * h > block.size() - start) return std::nullopt;

    RgbaImageData image;
    image.width = width;
    image.height = static_cast<int64_t>(h);
    // Filled with 255 so that 24-bit pictures, whose alpha is not written in the loop, come out
    // opaque.
    image.pixels.assign(w * h * 4, 255);
    const uint64_t step = bits / 8;
    bool anyAlpha = false;
    for (uint64_t r = 0; r < h; ++r) {
        // With three rows stored bottom first, output row 0 reads source row 2.
        const uint64_t sourceRow = signedHeight > 0 ? h - 1 - r : r;
        const uint8_t* src = block.data() + start + sourceRow * rowBytes;
        uint8_t* out = image.pixels.data() + r * w * 4;
        for (uint64_t x = 0; x < w; ++x, src += step, out += 4) {
            // The source stores blue, green, red, so the first and third bytes change places.
            out[0] = src[2];
            out[1] = src[1];
            out[2] = src[0];
            if (bits == 32) {
                out[3] = src[3];
                // One non-zero fourth byte anywhere marks the alpha channel as real, and then all
                // its values are kept, zeros included.
                anyAlpha = anyAlpha || src[3] != 0;
            }
        }
    }
    // Many programs leave the fourth byte of a 32-bit bitmap unused (0): such
    // a picture is meant opaque, not invisible.
    if (bits == 32 && !anyAlpha)
        for (uint64_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
    return image;
}
