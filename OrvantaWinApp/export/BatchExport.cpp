#include "OrvantaWinApp/export/BatchExport.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string_view>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/export/ExportDrawing.h"
#include "OrvantaWinApp/workspace/FileDialogs.h"
#include "OrvantaWinApp/workspace/GateNameDialog.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/export/LayoutExport.h"
#include "OrvantaWinApp/export/LayoutExportPptx.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/LayoutZoomScroll.h"
#include "OrvantaWinApp/export/PngExport.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/workspace/WorkspaceSave.h"
#include "OrvantaWinApp/workspace/WorkspaceShellUtils.h"
#include "base/AppLocalization.h"
#include "VeziDova/export/PDFPackageBuilder.h"
#include "VeziDova/codecs/PNGEncoder.h"
#include "VeziDova/export/PptxPackage.h"
#include "VeziDova/codecs/ZipWriter.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "base/FileIO.h"
#include "base/Utf.h"

namespace {

constexpr const char16_t* kBatchExportClass = u"OrvantaBatchExportDlg";
// COLOR_BTNFACE + 1: the class brush names a system colour.
constexpr uintptr_t kButtonFaceBrush = 16;
constexpr int64_t kMaxCountedRows = 14;
constexpr COLORREF kTrackColour = RGB(221, 227, 234);  // #dde3ea
constexpr COLORREF kFillColour = RGB(47, 111, 237);    // #2f6fed

bool gBatchExportClassRegistered = false;

struct FormatInfo {
    const char* title;
    const char* progress;  // filled with the step and the total
    // The save dialog of the one-file formats.
    const char* description;
    const char* ext;
};

const FormatInfo& infoOf(BatchExportFormatWin format) {
    static const FormatInfo kPdf{"PDFバッチ書き出し", "PDFを生成中（%@ / %@ページ）", "PDF Document", "pdf"};
    static const FormatInfo kAi{"Illustratorバッチ書き出し", "Illustratorを生成中（%@ / %@ページ）",
                                "Illustrator Document", "ai"};
    static const FormatInfo kPptx{"PPTXバッチ書き出し", "PPTXを生成中（%@ / %@スライド）",
                                  "PowerPoint Presentation", "pptx"};
    static const FormatInfo kPng{"PNGバッチ書き出し", "PNGを保存中（%@ / %@）", "", "png"};
    switch (format) {
        case BatchExportFormatWin::pdf: return kPdf;
        case BatchExportFormatWin::ai: return kAi;
        case BatchExportFormatWin::pptx: return kPptx;
        case BatchExportFormatWin::png: return kPng;
    }
    return kPdf;
}

bool writesPdf(BatchExportFormatWin format) {
    return format == BatchExportFormatWin::pdf || format == BatchExportFormatWin::ai;
}

int uiDpiWin() { return gSystemDpi >= 1 ? gSystemDpi : 96; }

HMENU controlId(int id) { return reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)); }

RECT rectAt(int x, int y, int width, int height) { return RECT{x, y, x + width, y + height}; }

HWND createChild(HWND parent, const char16_t* cls, const std::string& text, DWORD style, const RECT& r, int id) {
    const std::u16string t = base::utf8ToUtf16(text);
    return CreateWindowExW(0, cls, t.c_str(), style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                           controlId(id), gHInstance, nullptr);
}

void setWindowText(HWND hwnd, const std::string& text) {
    const std::u16string t = base::utf8ToUtf16(text);
    SetWindowTextW(hwnd, t.c_str());
}

void registerBatchExportClass() {
    if (gBatchExportClassRegistered) return;
    WNDCLASSW wc{};
    wc.style = 0;
    wc.lpfnWndProc = batchExportDlgProc;
    wc.hInstance = gHInstance;
    wc.hIcon = gAppIcon;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(kButtonFaceBrush);
    wc.lpszClassName = kBatchExportClass;
    RegisterClassW(&wc);
    gBatchExportClassRegistered = true;
}

bool writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return base::writeFileAtomically(path, data);
}

// The next step runs from a one-shot timer, not a posted message: posted
// messages are taken before input and painting, so a chain of them would
// hold off the cancel click and the progress bar until the last layout.
void scheduleNextStep(const BatchExportDialogState& state) {
    if (state.hwnd) SetTimer(*state.hwnd, kBatchExportStepTimerWin, USER_TIMER_MINIMUM, nullptr);
}

void restoreActiveLayout(const BatchExportDialogState& state) {
    if (gCurLayout.get() != state.originalActiveLayout) switchActiveLayoutWin(state.originalActiveLayout, false);
}

// The dialog idle again after a job that wrote nothing (or not everything),
// telling why; the next export button starts afresh.
void backToIdle(BatchExportDialogState& state, const std::string& text) {
    state.setStatusText(text);
    for (const HWND box : state.checkboxes) EnableWindow(box, TRUE);
    if (state.exportBtn) EnableWindow(*state.exportBtn, TRUE);
    if (state.cancelBtn) setWindowText(*state.cancelBtn, AppLocalization::lookup("閉じる"));
    if (state.hwnd) InvalidateRect(*state.hwnd, nullptr, FALSE);
}

void endJobWithMessage(BatchExportDialogState& state, const std::string& text) {
    restoreActiveLayout(state);
    state.running = false;
    backToIdle(state, text);
}

void closeBatch(const std::shared_ptr<BatchExportDialogState>& state) {
    if (state->hwnd) DestroyWindow(*state->hwnd);
    if (gCurrentBatchExportWin == state) gCurrentBatchExportWin = nullptr;
}

// The destination of the job, asked over the dialog; false when the user
// cancels, and then nothing is changed.
bool askDestination(BatchExportDialogState& state, const LayoutDoc& doc, const std::vector<int64_t>& indices) {
    const HWND owner = state.hwnd.value_or(nullptr);
    const FormatInfo& info = infoOf(state.format);
    if (state.format != BatchExportFormatWin::png) {
        const std::string ext = info.ext;
        const std::optional<std::string> path =
            saveDialogWithFilterWin(owner, defaultSaveFileNameWin() + "." + ext, info.description, ext);
        if (!path) return false;
        state.finalSavePath = *path;
        return true;
    }
    if (indices.size() == 1) {
        // An empty name would propose the bare ".png".
        std::string name = "layout";
        const int64_t index = indices.front();
        if (index >= 0 && index < static_cast<int64_t>(doc.layouts().size())) {
            const std::optional<std::string>& own = doc.layouts()[static_cast<size_t>(index)].name;
            if (own && !own->empty()) name = *own;
        }
        const std::optional<std::string> path = choosePNGSavePathWin(owner, name + ".png");
        if (!path) return false;
        state.pngSingleSavePath = *path;
        state.pngFolder.reset();
        return true;
    }
    const std::optional<std::string> folder = chooseFolderWin(owner, AppLocalization::lookup("保存先フォルダを選択"));
    if (!folder) return false;
    saveLastExportFolderWin(*folder);
    state.pngFolder = *folder;
    state.pngSingleSavePath.reset();
    return true;
}

void writeBatchPdfPage(BatchExportDialogState& state, const Layout& layout) {
    if (!state.pdfWriter) return;
    refreshLayoutPlotsForExportWin(layout);
    const PDFPageGeometry geometry = PDFPageGeometry::init(layout.paper, layout.printScale);
    const std::shared_ptr<ExportJobControl> control = state.control;
    const int64_t page = PDFPackageBuilder::writeSinglePage(
        *state.pdfWriter, state.pdfPagesId, state.pdfFontIds, state.pdfFontEmbedder, state.pdfEmbedSource, layout,
        geometry, [control](VectorDrawSink& sink, const Layout& l, const PDFPageGeometry& g) {
            drawBatchPdfPageWin(sink, l, g, *control);
        });
    // As the direct export does: the page's pictures are written out with it,
    // and both give the same bytes.
    state.pdfWriter->flush();
    state.pdfPageIds.push_back(page);
}

// The current layout's slide added to the job, its pictures merged into the
// job's media (a name already there is replaced). An empty layout gives no
// slide. The plot renders are brought up to date first, as for the PPTX
// export of the same layouts: a layout never shown would otherwise lack its
// plots.
void appendBatchSlideWin(BatchExportDialogState& state, const Layout& layout) {
    refreshLayoutPlotsForExportWin(layout);
    // Prefixes count written slides, so an empty layout leaves no gap.
    std::optional<LayoutSlideWin> slide = buildLayoutSlideWin("s" + std::to_string(state.pptxSlides.size()));
    if (!slide) return;
    for (auto& [name, bytes] : slide->media) state.pptxMedia[name] = std::move(bytes);
    state.pptxSlides.push_back(std::move(slide->builder));
}

std::optional<std::vector<uint8_t>> batchPresentationWin(const BatchExportDialogState& state) {
    try {
        return PptxPackage::write(state.pptxSlides, state.pptxMedia);
    } catch (const ZipWriterError&) {
        // Past what a ZIP file can hold; the slides are given up as a whole.
        return std::nullopt;
    }
}

// The current layout's sheet as a PNG where the job says. False only when
// the file could not be written; a layout that does not render or encode
// gives no file. The sheet's plot tiles are made current first: a layout
// just switched to has none until its renders land, and its file would lack
// every plot.
bool writeBatchPng(BatchExportDialogState& state, const Layout& layout, int64_t index) {
    refreshLayoutPlotsForExportWin(layout);
    rebuildLayoutTilesFromDoc(false);
    const double dpi = exportPngDpi;
    const float sheetW = gSheetW;
    const float sheetH = gSheetH;
    const std::optional<LayoutRasterWin> raster = layoutExportRGBA(0, 0, sheetW, sheetH, dpi, true, 1, 1, 1, 1);
    if (!raster) return true;
    const std::optional<std::vector<uint8_t>> png =
        PNGEncoder::encodeRGBA(raster->pixels, raster->pixelWidth, raster->pixelHeight, dpi);
    if (!png) return true;
    std::optional<std::filesystem::path> path;
    if (state.pngSingleSavePath)
        path = std::filesystem::path(*state.pngSingleSavePath);
    else if (state.pngFolder)
        path = std::filesystem::path(*state.pngFolder) / batchPngFileNameWin(layout.name, index, dpi);
    if (!path) return true;
    if (!writeBytes(*path, *png)) return false;
    ++state.pngFilesWritten;
    return true;
}

// What a job that produced nothing tells: the layouts it was given hold
// nothing to draw, which the user can mend, unlike a failure.
std::string nothingToExportText() { return AppLocalization::lookup("選択したレイアウトには書き出す内容がありません。"); }

// The file of a one-file job written to its path: nothing when it is, else
// what the dialog tells.
std::optional<std::string> writeJobFile(BatchExportDialogState& state) {
    std::optional<std::vector<uint8_t>> bytes;
    if (writesPdf(state.format)) {
        if (state.pdfWriter && state.pdfFontEmbedder)
            bytes = PDFDocumentSkeleton::finishDocument(*state.pdfWriter, *state.pdfFontEmbedder, state.pdfPagesId,
                                                        state.pdfPageIds);
    } else if (!state.pptxSlides.empty()) {
        bytes = batchPresentationWin(state);
    }
    if (writesPdf(state.format) ? state.pdfPageIds.empty() : state.pptxSlides.empty()) return nothingToExportText();
    if (!bytes || !state.finalSavePath) return AppLocalization::lookup("書き出しに失敗しました");
    if (!writeBytes(std::filesystem::path(*state.finalSavePath), *bytes))
        return AppLocalization::lookup("ファイルを書き込めませんでした。");
    return std::nullopt;
}

}  // namespace

void resetBatchExportDialogForTestingWin() { gBatchExportClassRegistered = false; }

BatchExportDialogMetricsWin batchExportDialogMetricsWin(int dpi, int64_t layouts) {
    const int d = dpi >= 1 ? dpi : 96;
    const auto m = [d](int k) { return k * d / 96; };
    const int rows = static_cast<int>(std::clamp<int64_t>(layouts, 0, kMaxCountedRows));
    BatchExportDialogMetricsWin out;
    const int w = m(340);
    const int h = m(22) * rows + m(36) + d;
    out.windowWidth = w;
    out.windowHeight = h;
    out.prompt = rectAt(m(12), m(10), w - m(24), m(18));
    out.firstCheckbox = rectAt(m(20), m(36), w - m(40), m(22));
    out.checkboxStep = m(22);
    out.exportButton = rectAt(w - m(180), h - m(70), m(80), m(26));
    out.closeButton = rectAt(w - m(90), h - m(70), m(80), m(26));
    out.statusLine = rectAt(m(12), h - m(70) - m(20), w - m(24), m(16));
    return out;
}

BatchExportProgressRectsWin batchExportProgressRectsWin(const RECT& client, int dpi, double fraction) {
    const int d = dpi >= 1 ? dpi : 96;
    const int x0 = d / 8;
    const int w = client.right - d / 4;
    const int y0 = client.bottom - 64 * d / 96;
    const int h = 14 * d / 96;
    BatchExportProgressRectsWin out;
    out.track = RECT{x0, y0, x0 + w, y0 + h};
    if (fraction >= 1 && w > 0) {
        out.fill = out.track;
    } else if (fraction >= 0 && fraction < 1 && fraction * w > 0) {
        out.fill = RECT{x0, y0, static_cast<LONG>(std::lround(x0 + fraction * w)), y0 + h};
    }
    return out;
}

std::string batchPngFileNameWin(const std::optional<std::string>& layoutName, int64_t index, double dpi) {
    const std::string base = layoutName && !layoutName->empty() ? *layoutName : "Layout" + std::to_string(index + 1);
    // Byte by byte: every byte of a character beyond ASCII falls in the run.
    std::string name;
    bool inRun = false;
    for (const char c : base) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '-';
        if (keep) {
            name += c;
            inRun = false;
        } else if (!inRun) {
            name += '_';
            inRun = true;
        }
    }
    const int64_t wholeDpi = std::isfinite(dpi) ? static_cast<int64_t>(std::clamp(dpi, -1e15, 1e15)) : 0;
    return name + "_" + std::to_string(wholeDpi) + "dpi.png";
}

HWND openBatchExportDialogWin(HWND owner, BatchExportFormatWin format) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc || doc->layouts().empty()) return nullptr;
    const int64_t n = static_cast<int64_t>(doc->layouts().size());
    registerBatchExportClass();
    const BatchExportDialogMetricsWin m = batchExportDialogMetricsWin(uiDpiWin(), n);
    const std::u16string title = base::utf8ToUtf16(AppLocalization::lookup(infoOf(format).title));
    // Over the window it came from, as the program's other dialogs.
    const HWND ownerTop = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    const POINT at = ownerTop ? centredOverWindowWin(ownerTop, m.windowWidth, m.windowHeight)
                              : POINT{CW_USEDEFAULT, CW_USEDEFAULT};
    const HWND dlg = CreateWindowExW(WS_EX_DLGMODALFRAME, kBatchExportClass, title.c_str(),
                                     WS_POPUP | WS_CAPTION | WS_SYSMENU, at.x, at.y, m.windowWidth, m.windowHeight,
                                     owner, nullptr, gHInstance, nullptr);
    if (!dlg) return nullptr;

    auto state = std::make_shared<BatchExportDialogState>(format);
    state->hwnd = dlg;
    state->checkboxes.reserve(static_cast<size_t>(n));
    gCurrentBatchExportWin = state;

    createChild(dlg, u"STATIC", AppLocalization::lookup("書き出すレイアウトを選択:"), WS_CHILD | WS_VISIBLE, m.prompt,
                0);
    const int64_t current = gCurLayout.get();
    for (int64_t i = 0; i < n; ++i) {
        const std::optional<std::string>& name = doc->layouts()[static_cast<size_t>(i)].name;
        const std::string text = name ? *name : AppLocalization::format("レイアウト %@", i + 1);
        const LONG down = static_cast<LONG>(i) * m.checkboxStep;
        const RECT r{m.firstCheckbox.left, m.firstCheckbox.top + down, m.firstCheckbox.right,
                     m.firstCheckbox.bottom + down};
        const HWND box = createChild(dlg, u"BUTTON", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, r,
                                     kBatchExportCheckboxBaseWin + static_cast<int>(i));
        if (!box) continue;
        if (i == current) SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
        state->checkboxes.push_back(box);
    }
    const RECT& e = m.exportButton;
    if (const HWND b = createDialogButtonWin(dlg, AppLocalization::lookup("書き出す"),
                                             WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, e.left, e.top,
                                             e.right - e.left, e.bottom - e.top, kBatchExportStartIdWin))
        state->exportBtn = b;
    const RECT& c = m.closeButton;
    if (const HWND b = createDialogButtonWin(dlg, AppLocalization::lookup("閉じる"), WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                                             c.left, c.top, c.right - c.left, c.bottom - c.top,
                                             kBatchExportCloseIdWin))
        state->cancelBtn = b;
    if (const HWND s = createChild(dlg, u"STATIC", "", WS_CHILD | WS_VISIBLE, m.statusLine, 0)) state->statusLabel = s;
    setStatusTextWin(AppLocalization::format("%@件のレイアウト", n));

    if (owner) EnableWindow(owner, FALSE);
    ShowWindow(dlg, SW_SHOW);
    UpdateWindow(dlg);
    SetForegroundWindow(dlg);
    return dlg;
}

void runBatchExportDialogLoopWin(HWND owner, HWND dialog) {
    const auto ours = [dialog] {
        const std::shared_ptr<BatchExportDialogState> state = gCurrentBatchExportWin;
        return state && state->hwnd == dialog;
    };
    // The loop also ends when the dialog is destroyed from outside (its
    // owner going away).
    while (ours() && IsWindow(dialog)) {
        MSG msg{};
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            // The quit request belongs to the application's own loop.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (got < 0) break;
        if (!IsDialogMessageW(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    if (owner) {
        EnableWindow(owner, TRUE);
        SetForegroundWindow(owner);
    }
    if (ours()) {
        // Ended without a finish: the job's layout switches are undone.
        if (gCurrentBatchExportWin->running) restoreActiveLayout(*gCurrentBatchExportWin);
        gCurrentBatchExportWin = nullptr;
    }
    if (IsWindow(dialog)) DestroyWindow(dialog);
}

void showBatchExportDialogWin(HWND owner, BatchExportFormatWin format) {
    const HWND dialog = openBatchExportDialogWin(owner, format);
    if (!dialog) return;
    runBatchExportDialogLoopWin(owner, dialog);
}

LRESULT batchExportDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_PAINT: paintBatchExportProgressWin(hwnd); return 0;
        case WM_CLOSE: cancelOrCloseBatchExportWin(); return 0;
        case WM_COMMAND:
            if (LOWORD(wParam) == kBatchExportCloseIdWin) cancelOrCloseBatchExportWin();
            else if (LOWORD(wParam) == kBatchExportStartIdWin) startBatchExportWin();
            return 0;
        case WM_DESTROY: return 0;
        case WM_TIMER:
            if (wParam != kBatchExportStepTimerWin) break;
            KillTimer(hwnd, kBatchExportStepTimerWin);
            runBatchExportStepWin();
            return 0;
        case kMsgBatchExportStepWin: runBatchExportStepWin(); return 0;
        default: break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void startBatchExportWin() {
    const std::shared_ptr<BatchExportDialogState> state = gCurrentBatchExportWin;
    if (!state || state->running) return;
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    // By control id: a check box that could not be made leaves no gap in
    // the list, so positions would name the wrong layouts.
    std::vector<int64_t> indices;
    for (const HWND box : state->checkboxes)
        if (SendMessageW(box, BM_GETCHECK, 0, 0) == static_cast<LRESULT>(BST_CHECKED))
            indices.push_back(GetDlgCtrlID(box) - kBatchExportCheckboxBaseWin);
    std::sort(indices.begin(), indices.end());
    if (indices.empty()) {
        setStatusTextWin(AppLocalization::lookup("レイアウトを選択してください"));
        return;
    }
    if (!askDestination(*state, *doc, indices)) return;
    if (gCurrentBatchExportWin != state || state->running) return;

    for (const HWND box : state->checkboxes) EnableWindow(box, FALSE);
    if (state->exportBtn) EnableWindow(*state->exportBtn, FALSE);
    if (state->cancelBtn) setWindowText(*state->cancelBtn, AppLocalization::lookup("キャンセル"));
    beginBatchExportJobWin(*state, indices);
    scheduleNextStep(*state);
}

void cancelOrCloseBatchExportWin() {
    const std::shared_ptr<BatchExportDialogState> state = gCurrentBatchExportWin;
    if (!state) return;
    if (state->running) {
        state->control->cancel();
        setStatusTextWin(AppLocalization::lookup("キャンセルしています…"));
        if (state->hwnd) InvalidateRect(*state->hwnd, nullptr, FALSE);
        return;
    }
    closeBatch(state);
}

void beginBatchExportJobWin(BatchExportDialogState& state, const std::vector<int64_t>& indices) {
    state.running = true;
    state.pendingIndices = indices;
    state.cursor = 0;
    state.originalActiveLayout = gCurLayout.get();
    state.control = ExportJobControl::make();
    state.progressFraction = 0;
    state.pdfPageIds.clear();
    state.pngFilesWritten = 0;
    state.pptxSlides.clear();
    state.pptxMedia.clear();
    if (!writesPdf(state.format)) return;
    state.pdfWriter = std::make_shared<PDFWriter>();
    PDFFontSetup setup = PDFDocumentSkeleton::makeFontSetup(*state.pdfWriter);
    state.pdfFontIds = std::move(setup.standardFontIds);
    state.pdfEmbedSource = std::move(setup.embedSource);
    state.pdfFontEmbedder = std::move(setup.fontEmbedder);
    // After the fonts, so the page tree takes the number that follows them.
    state.pdfPagesId = state.pdfWriter->allocateId();
}

void runBatchExportStepWin() {
    const std::shared_ptr<BatchExportDialogState> state = gCurrentBatchExportWin;
    if (!state || !state->running) return;
    const int64_t total = static_cast<int64_t>(state->pendingIndices.size());
    if (state->cursor >= total) {
        finishBatchExportWin(state->control->isCancelled());
        return;
    }
    if (state->control->isCancelled()) {
        finishBatchExportWin(true);
        return;
    }
    const int64_t index = state->pendingIndices[static_cast<size_t>(state->cursor)];
    const auto valid = [index] {
        const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
        return doc && index >= 0 && index < static_cast<int64_t>(doc->layouts().size());
    };
    if (!valid()) {
        ++state->cursor;
        scheduleNextStep(*state);
        return;
    }
    // Each layout is exported as the current one.
    if (index != gCurLayout.get()) switchActiveLayoutWin(index, false);
    // Switching may reload the document's workspace: the layout is read anew.
    if (!valid()) {
        ++state->cursor;
        scheduleNextStep(*state);
        return;
    }
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const Layout layout = doc->layouts()[static_cast<size_t>(index)];
    switch (state->format) {
        case BatchExportFormatWin::pdf:
        case BatchExportFormatWin::ai: writeBatchPdfPage(*state, layout); break;
        case BatchExportFormatWin::pptx: appendBatchSlideWin(*state, layout); break;
        case BatchExportFormatWin::png:
            // Every later file would go to the same place: the job stops and says so.
            if (!writeBatchPng(*state, layout, index)) {
                endJobWithMessage(*state, AppLocalization::lookup("ファイルを書き込めませんでした。"));
                return;
            }
            break;
    }

    ++state->cursor;
    const double fraction = static_cast<double>(state->cursor) / static_cast<double>(total);
    const std::string text = AppLocalization::format(infoOf(state->format).progress, state->cursor, total);
    const bool keep = state->control->report(fraction, text);
    state->progressFraction = fraction;
    setStatusTextWin(text);
    if (state->hwnd) InvalidateRect(*state->hwnd, nullptr, FALSE);
    if (keep) scheduleNextStep(*state);
    else finishBatchExportWin(true);
}

void finishBatchExportWin(bool cancelled) {
    const std::shared_ptr<BatchExportDialogState> state = gCurrentBatchExportWin;
    if (!state) return;
    restoreActiveLayout(*state);
    state->running = false;
    // Each PNG step wrote its own file; the other formats write theirs now.
    std::optional<std::string> failure;
    if (cancelled) failure = AppLocalization::lookup("書き出しをキャンセルしました");
    else if (state->format != BatchExportFormatWin::png) failure = writeJobFile(*state);
    else if (state->pngFilesWritten == 0) failure = nothingToExportText();
    if (failure) {
        backToIdle(*state, *failure);
        return;
    }
    closeBatch(state);
}

void paintBatchExportProgressWin(HWND hwnd) {
    PAINTSTRUCT ps;
    const HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc) return;
    RECT client{};
    GetClientRect(hwnd, &client);
    if (const std::shared_ptr<BatchExportDialogState> state = gCurrentBatchExportWin) {
        const BatchExportProgressRectsWin rects =
            batchExportProgressRectsWin(client, uiDpiWin(), state->progressFraction);
        const HBRUSH track = CreateSolidBrush(kTrackColour);
        FillRect(hdc, &rects.track, track);
        DeleteObject(track);
        if (rects.fill) {
            const HBRUSH fill = CreateSolidBrush(kFillColour);
            FillRect(hdc, &*rects.fill, fill);
            DeleteObject(fill);
        }
    }
    EndPaint(hwnd, &ps);
}

void drawBatchPdfPageWin(VectorDrawSink& sink, const Layout& layout, const PDFPageGeometry& geometry,
                         const ExportJobControl& control) {
    drawPdfPageContentWin(sink, layout, geometry, [&control] { return control.isCancelled(); });
}

std::shared_ptr<BatchExportDialogState> makeHeadlessBatchExportWin(BatchExportFormatWin format,
                                                                   const std::vector<int64_t>& indices,
                                                                   const std::optional<std::string>& pngFolder,
                                                                   const std::optional<std::string>& pngSingleSavePath) {
    auto state = std::make_shared<BatchExportDialogState>(format);
    state->pngFolder = pngFolder;
    state->pngSingleSavePath = pngSingleSavePath;
    beginBatchExportJobWin(*state, indices);
    gCurrentBatchExportWin = state;
    return state;
}
