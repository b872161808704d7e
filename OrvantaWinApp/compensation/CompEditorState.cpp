#include "OrvantaWinApp/compensation/CompEditorState.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <regex>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/compensation/CompReference.h"
#include "OrvantaWinApp/compensation/CompWindow.h"
#include "OrvantaWinApp/layoutwindow/EditControlSnapshot.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "base/AppLocalization.h"
#include "base/NumberFormat.h"
#include "base/Utf.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

constexpr DWORD kCompWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

float dpiScale(int64_t dpi) { return static_cast<float>(dpi < 1 ? 96 : dpi) / 96.0f; }

// matrix[i][j], 0 for an index outside the matrix.
double coefficient(const docfield::Matrix& matrix, int64_t i, int64_t j) {
    if (i < 0 || j < 0 || i >= static_cast<int64_t>(matrix.size())) return 0;
    const std::vector<double>& row = matrix[static_cast<size_t>(i)];
    return j < static_cast<int64_t>(row.size()) ? row[static_cast<size_t>(j)] : 0;
}

// The channel's name as the heads and footer show it: without a final "-A".
std::string shownChannelName(int64_t ci) {
    const std::vector<FCSChannel>& chans = gCompChans;
    if (ci < 0 || ci >= static_cast<int64_t>(chans.size())) return {};
    static const std::regex areaSuffix("-A$");
    return std::regex_replace(chans[static_cast<size_t>(ci)].name, areaSuffix, "");
}

std::optional<HWND> compField(int64_t id) {
    const auto& fields = *gFieldHwnds;
    const auto it = fields.find(id);
    if (it == fields.end() || !it->second) return std::nullopt;
    return it->second;
}

// The H and V coefficients of the selected cell, 0 and 0 without one.
std::pair<double, double> selectedCoefficients() {
    const std::optional<CompCellRef>& cell = gCompSelectedCell;
    if (!cell) return {0, 0};
    const docfield::Matrix& mat = gCompMat;
    return {coefficient(mat, cell->rowMi, cell->colMi), coefficient(mat, cell->colMi, cell->rowMi)};
}

FieldLiveState fieldSnapshot(int64_t id, double defaultValue) {
    const std::optional<HWND> control = compField(id);
    return snapshotEditControlWin(control.value_or(nullptr), gCompFieldEditingId.get() == id,
                                  base::formatFixed(defaultValue, 2));
}

void placeField(HWND control, const CompRect& box, bool shown) {
    if (!shown) {
        ShowWindow(control, SW_HIDE);
        return;
    }
    const auto x = static_cast<int>(box.x), y = static_cast<int>(box.y);
    const auto w = static_cast<int>(box.w), h = static_cast<int>(box.h);
    MoveWindow(control, x, y, w, h, TRUE);
    SetWindowPos(control, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

}  // namespace

std::string sampleDisplayName(const std::string& fileId) { return FCSName::baseName(fileId); }

std::vector<CompChanInfo> compChannelInfosWin() {
    std::vector<CompChanInfo> infos;
    for (const CompMath::ChannelPair& p : *gCompFluor) infos.push_back({p.mi, p.ci, shownChannelName(p.ci)});
    return infos;
}

std::optional<CompFooterUIState> compFooterStateWin() {
    const std::optional<CompCellRef> cell = gCompSelectedCell;
    if (!cell) return std::nullopt;
    const auto [hCoef, vCoef] = selectedCoefficients();
    const std::string rowName = shownChannelName(cell->rowCi), colName = shownChannelName(cell->colCi);
    return CompFooterUIState{
        AppLocalization::format("微調整: %@ ← %@（H: %@への補正、V: %@への補正）", rowName, colName, colName, rowName),
        hCoef, vCoef, colName, rowName};
}

ChromeTile buildCompTileWin(const std::vector<GeomVertexGPU>& geometry, const std::vector<AnnotGlyphVertex>& glyphs) {
    ChromeTile tile = chromeTileWin(geometry, glyphs, gCompW, gCompH);
    tile.labels.atlas = gBackend ? sharedAnnotGlyphAtlas(gBackend) : nullptr;
    return tile;
}

void rebuildCompEditorChromeWin() {
    if (chromeBuildDeferredWin(ChromeKind::compensation)) return;
    if (!gBackend || gCompW < 1 || gCompH < 1) {
        gCompChromeTile = std::nullopt;
        return;
    }
    const std::optional<CompFooterUIState> footer = compFooterStateWin();
    const auto [hCoef, vCoef] = selectedCoefficients();
    const FieldLiveState hField = fieldSnapshot(kCompHFieldId, hCoef * 100);
    const FieldLiveState vField = fieldSnapshot(kCompVFieldId, vCoef * 100);
    const FieldLiveState dotField = fieldSnapshot(kCompDotScaleFieldId, gCompRedScale);

    const std::shared_ptr<WinAnnotGlyphAtlas> atlas = sharedAnnotGlyphAtlas(gBackend);
    CompEditorLayout layout = buildCompEditorLayout(
        gCompW, gCompH, gSystemDpi, atlas.get(), sampleDisplayName(gCompFileId), compPopulationNameWin(),
        compChannelInfosWin(), gCompHiddenMi, gCompRedScale, gCompStatusText, static_cast<float>(gCompScrollX.get()),
        static_cast<float>(gCompScrollY.get()), footer, dotField, hField, vField);
    gCompLastGridW = layout.gridTotalW;
    gCompLastGridH = layout.gridTotalH;
    gCompChromeTile = buildCompTileWin(layout.geom, layout.glyph);
    gCompRowHeadTile = buildCompTileWin(layout.rowHeadGeom, layout.rowHeadGlyph);
    gCompColHeadTile = buildCompTileWin(layout.colHeadGeom, layout.colHeadGlyph);
    if (layout.cellFrameGeom.empty())
        gCompCellFrameTile = std::nullopt;
    else
        gCompCellFrameTile = buildCompTileWin(layout.cellFrameGeom, {}).data;
    gCompLayout = std::move(layout);
    layoutCompFieldControlsWin();
}

void layoutCompFieldControlsWin() {
    if (gHeadlessMode) return;
    const std::optional<HWND> hControl = compField(kCompHFieldId);
    if (!hControl) return;
    const std::optional<HWND> vControl = compField(kCompVFieldId);
    const std::optional<HWND> dotControl = compField(kCompDotScaleFieldId);
    const CompEditorLayout& layout = gCompLayout;
    const bool selected = gCompSelectedCell->has_value();
    placeField(*hControl, layout.footerHFieldBox, selected);
    if (vControl) placeField(*vControl, layout.footerVFieldBox, selected);
    if (dotControl) placeField(*dotControl, layout.redScaleFieldBox, gCompVisible);

    if (gCompFieldEditingId != 0) return;
    if (selected) {
        const auto [hCoef, vCoef] = selectedCoefficients();
        setLayoutFieldTextWin(kCompHFieldId, base::formatFixed(hCoef * 100, 2));
        setLayoutFieldTextWin(kCompVFieldId, base::formatFixed(vCoef * 100, 2));
    }
    setLayoutFieldTextWin(kCompDotScaleFieldId, base::formatFixed(gCompRedScale, 2));
}

void createCompFieldControlsWin() {
    const HWND parent = gCompHwnd;
    if (!parent || compField(kCompHFieldId)) return;
    for (const int64_t id : {kCompHFieldId, kCompVFieldId, kCompDotScaleFieldId}) {
        const HWND control = CreateWindowExW(WS_EX_CLIENTEDGE, u"EDIT", u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL,
                                             0, 0, 10, 10, parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                                             gHInstance, nullptr);
        if (!control) continue;
        if (!gEditOrigProc.get()) gEditOrigProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(control, GWLP_WNDPROC));
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&compFieldEditProcWin));
        (*gFieldHwnds)[id] = control;
    }
}

void setCompWindowTitleWin() {
    const HWND hwnd = gCompHwnd;
    if (!hwnd) return;
    gCompVisible = true;
    const std::string title = "Orvanta — Compensation — " + sampleDisplayName(gCompFileId);
    SetWindowTextW(hwnd, base::utf8ToUtf16(title).c_str());
    ShowWindow(hwnd, SW_SHOW);
    SetForegroundWindow(hwnd);
    InvalidateRect(hwnd, nullptr, TRUE);
}

std::pair<int64_t, int64_t> compWindowPreferredSizeFor(int64_t dpi, int64_t monitorW, int64_t monitorH) {
    const float s = dpiScale(dpi);
    const std::set<int64_t>& hidden = gCompHiddenMi;
    std::vector<CompChanInfo> visible;
    for (const CompChanInfo& info : compChannelInfosWin())
        if (!hidden.count(info.mi)) visible.push_back(info);
    const auto n = static_cast<int64_t>(visible.size());
    const double w0 = n > 0 ? static_cast<double>(n * 160 + 48) : 400.0;
    // Never narrower than the top bar with its title needs in the language
    // shown, as far as the screen allows.
    const auto bar = static_cast<int64_t>(std::ceil(compEditorTopBarWidth(dpi, true)));
    const int64_t least =
        std::max<int64_t>(700, std::min(bar, static_cast<int64_t>(0.9 * static_cast<double>(monitorW))));
    const int64_t width = std::min(std::max<int64_t>(least, static_cast<int64_t>(0.9 * static_cast<double>(monitorW))),
                                   std::max<int64_t>(least, static_cast<int64_t>(w0 * s)));

    const CompEditorLayout trial = buildCompEditorLayout(width, 100000, dpi, nullptr, "", "", visible, {},
                                                         gCompRedScale, "", 0, 0, std::nullopt, {}, {}, {});
    const float g = trial.gridTotalH > 0 ? trial.gridTotalH : 56 * s;
    const int64_t height =
        std::min(std::max<int64_t>(420, static_cast<int64_t>(0.8 * static_cast<double>(monitorH))),
                 std::max<int64_t>(420, static_cast<int64_t>(86 * s + g + trial.gridOriginY)));
    return {width, height};
}

std::pair<int64_t, int64_t> compWindowPreferredSizeWin() {
    return compWindowPreferredSizeFor(gSystemDpi, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
}

SIZE compWindowMinimumSizeWin() {
    // The top bar without its title, and room for the heads and a row of the grid.
    RECT rect{0, 0, static_cast<LONG>(std::ceil(compEditorTopBarWidth(gSystemDpi, false))),
              static_cast<LONG>(std::lround(300 * dpiScale(gSystemDpi)))};
    AdjustWindowRectEx(&rect, kCompWindowStyle, FALSE, 0);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

void fitCompWindowSizeWin() {
    const HWND hwnd = gCompHwnd;
    if (!hwnd) return;
    const auto [w, h] = compWindowPreferredSizeWin();
    RECT rect{0, 0, static_cast<LONG>(w), static_cast<LONG>(h)};
    AdjustWindowRectEx(&rect, kCompWindowStyle, FALSE, 0);
    SetWindowPos(hwnd, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}
