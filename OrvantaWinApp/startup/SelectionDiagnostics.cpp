/*
 * Drives the layout window through one fixed sequence of synthetic input and prints what happened
 * beside what is expected. It selects the first plot item, types a new width, checks mouse capture
 * around a click, sends a burst of size messages and finally times single keystrokes. The steps
 * build on each other: the selection and field state left by one are the starting point of the
 * next, so their order matters. The lines do not begin with "UITEST FAIL", so a mismatch shows
 * only in the text and does not set the scenario failure flag.
 */
#include "OrvantaWinApp/startup/SelectionDiagnostics.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <sstream>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/layoutinput/LayoutMouse.h"
#include "OrvantaWinApp/layoutwindow/LayoutPaintTiles.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "base/NumberFormat.h"

namespace {

void line(const std::string& text) { printScenarioLineWin(text); }

std::string floatText(float v) { return base::formatShortestFloatWithFraction(v); }
std::string doubleText(double v) { return base::formatShortestWithFraction(v); }

// Prints the handle's address in the form Optional(address), so a null handle is distinguishable
// as nil in the capture lines.
std::string windowText(HWND hwnd) {
    if (!hwnd) return "nil";
    std::ostringstream out;
    out << "Optional(" << static_cast<const void*>(hwnd) << ")";
    return out.str();
}

std::string fieldIdText(const std::optional<int64_t>& id) {
    return id ? "Optional(" + std::to_string(*id) + ")" : std::string("nil");
}

// Screen coordinates in the order left, top, right, bottom, not a width and height. The zeroed
// rectangle makes a failed query print 0,0,0,0.
std::string rectText(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

std::string fieldText(HWND field) {
    (void)field;
    // The text is looked up by the width field's id; a missing value prints as empty text.
    return layoutFieldTextWin(ID_FLD_W).value_or("");
}

// The w of the current layout's plot item of the id, −999 when there is none
// or it has no width.
double itemWidth(const std::optional<std::string>& id) {
    if (!gLayoutDoc.get()) return -999;
    // The page is fetched anew on each call, so the call after Enter reads the model as it stands
    // then.
    const Layout page = gLayoutDoc.get()->activePage();
    if (!page.items) return -999;
    // Both ids are optionals and two unset ones compare equal, so an unset id finds the first item
    // that has none.
    for (const PlotItem& item : *page.items)
        if (item.id == id) return item.w.value_or(-999);
    return -999;
}

HWND widthField() {
    const auto it = gFieldHwnds->find(ID_FLD_W);
    return it == gFieldHwnds->end() ? nullptr : it->second;
}

// SendMessageW returns only after the field has handled the message, so callers can read focus,
// capture and the editing id right after this. The point 10,8 is in the field's own client
// coordinates.
void clickField(HWND field) {
    SendMessageW(field, WM_LBUTTONDOWN, MK_LBUTTON, mouseLParamWin(10, 8));
    SendMessageW(field, WM_LBUTTONUP, 0, mouseLParamWin(10, 8));
}

std::string fixed2(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

}  // namespace

void runSelectionDiagnosticsWin() {
    // 1.
    showLayoutWindow();
    (void)buildLayoutPaintTiles();
    // 2.
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    std::optional<PlotItem> first;
    // Stays −1 without a document and becomes 0 for a page without items, which keeps the two
    // apart in the skip line.
    int64_t itemsCount = -1;
    if (doc) {
        const Layout page = doc->activePage();
        itemsCount = page.items ? static_cast<int64_t>(page.items->size()) : 0;
        if (page.items && page.items->size() > 0) first = page.items->front();
    }
    const float fit = gLayoutFit;
    // Everything below needs a complete rectangle and a usable scale. Writing the test as !(fit >
    // 0) also turns away NaN, which fit <= 0 would let through.
    if (!doc || !(fit > 0) || !first || !first->x || !first->y || !first->w || !first->h) {
        line("DIAGSELECT107g: 選択スキップ gLayoutDoc=" + scenarioValue(doc != nullptr) + " gLayoutFit=" +
             floatText(fit) + " itemsCount=" + std::to_string(itemsCount));
        return;
    }
    // 3.
    const float dx = static_cast<float>(*first->x + *first->w * 0.5);
    const float dy = static_cast<float>(*first->y + *first->h * 0.5);
    // From design to client coordinates: scale, then shift. With x 100 and w 50 the centre is 125;
    // a fit of 0.5 and an offset of 20 put it at 82.5.
    const float px = dx * fit + gLayoutOffX, py = dy * fit + gLayoutOffY;
    // The handlers are called directly here, without window messages; the capture step further
    // down clicks the same point through the window instead.
    layoutPlotMouseDown(px, py, false);
    layoutPlotMouseUp();
    line("DIAGSELECT107g: firstItem id=" + first->id.value_or("nil") + " design=(" + floatText(dx) + "," +
         floatText(dy) + ") client=(" + floatText(px) + "," + floatText(py) + ") gLayoutFit=" + floatText(fit) +
         " sel=" + scenarioList(doc->selectedIds()));
    // 4.
    HWND field = widthField();
    if (field) {
        const double wBefore = itemWidth(first->id);
        // Cleared first so that a value printed after SetFocus must come from the focus change and
        // not from earlier editing.
        gFieldEditingId = std::nullopt;
        SetFocus(field);
        line("DIAGSELECT107g-TYPE: SetFocus(W) GetFocus()==wHwnd?" + scenarioValue(GetFocus() == field) +
             " gFieldEditingId=" + fieldIdText(gFieldEditingId) + " (expect " + std::to_string(ID_FLD_W) +
             ") wBefore=" + doubleText(wBefore));
        // Selects the whole text, so that the typed characters replace the old width instead of
        // being added to it.
        SendMessageW(field, EM_SETSEL, 0, -1);
        sendTextCharsWin(field, "77.5");
        line("DIAGSELECT107g-TYPE: 打鍵'77.5'後 GetText='" + fieldText(field) + "' (expect '77.5')");
        SendMessageW(field, WM_KEYDOWN, VK_RETURN, 0);
        const double wAfter = itemWidth(first->id);
        line("DIAGSELECT107g-TYPE: Enter後 gFieldEditingId=" + fieldIdText(gFieldEditingId) +
             " (expect nil) モデルw: " + doubleText(wBefore) + "→" + doubleText(wAfter) +
             " (77.5cm×kPxPerCm≈2929.13pxなら単位変換込みで正常)");
    } else {
        line("DIAGSELECT107g-TYPE: gFieldHwnds[ID_FLD_W]が存在しない");
    }
    // 5.
    if (const HWND lw = gLayoutHwnd) {
        line("DIAGSELECT107g-CAPTURE: クリック前 GetCapture()=" + windowText(GetCapture()) + " (expect nil)");
        // Mouse messages carry whole pixels, so the fraction is cut off: 82.5 becomes 82.
        const auto ix = static_cast<int32_t>(px), iy = static_cast<int32_t>(py);
        sendLButtonDownWin(lw, ix, iy);
        // Read between press and release, since the capture is expected to be gone once the button
        // is up.
        const HWND downCapture = GetCapture();
        sendMouseDragMoveWin(lw, ix + 3, iy + 3);
        sendLButtonUpWin(lw, ix + 3, iy + 3);
        const HWND upCapture = GetCapture();
        line("DIAGSELECT107g-CAPTURE: mousedown直後 GetCapture()==lw?" + scenarioValue(downCapture == lw) +
             " / mouseup後 GetCapture()=" + windowText(upCapture) +
             " (expect nil、非nilなら捕捉滞留バグ) gMouseCaptured=" + scenarioValue(static_cast<bool>(gMouseCaptured)));
        field = widthField();
        if (field) {
            line("DIAGSELECT107g-CAPTURE: W欄 screenRect=(" + rectText(field) + ") IsWindowVisible=" +
                 scenarioValue(IsWindowVisible(field) != 0) + " IsWindowEnabled=" +
                 scenarioValue(IsWindowEnabled(field) != 0));
            // Cleared again because this part checks focus gained by a click, where the typing
            // part above used SetFocus.
            gFieldEditingId = std::nullopt;
            clickField(field);
            line("DIAGSELECT107g-CAPTURE: W欄クリック後 GetFocus()==wHwnd?" + scenarioValue(GetFocus() == field) +
                 " gFieldEditingId=" + fieldIdText(gFieldEditingId) + " (expect " + std::to_string(ID_FLD_W) +
                 ") GetCapture()=" + windowText(GetCapture()) + " (expect nil)");
        }
    }
    // 6.
    const HWND ws = gWsHwnd, lw = gLayoutHwnd;
    if (!ws || !lw) return;
    // Takes the focus away from the width field before the resizing, so the editing id printed
    // afterwards shows what losing focus did.
    SetFocus(lw);
    static constexpr std::pair<int, int> kSizes[] = {{1100, 700}, {900, 650}, {1200, 800}, {1000, 720}, {1184, 761}};
    // Sending WM_SIZE runs the workspace window's handler with these numbers but does not itself
    // resize the window. The last pair, 1184 by 761, is the size the handler saw last.
    for (const auto& [w, h] : kSizes) SendMessageW(ws, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w, h));
    line("DIAGSELECT107g-RESIZE: " + std::to_string(std::size(kSizes)) + "回連続WM_SIZE後 layoutRect=(" +
         rectText(lw) + ") gSwapW=" + std::to_string(gSwapW) + " gSwapH=" + std::to_string(gSwapH) +
         " blur後gFieldEditingId=" + fieldIdText(gFieldEditingId) + " (expect nil)");
    // The handle is looked up again after the size messages rather than reusing the earlier one.
    field = widthField();
    if (!field) return;
    // Rectangle and capture are taken before the click, so the line below can show the state the
    // click met.
    const std::string rect = rectText(field);
    const HWND capBefore = GetCapture();
    clickField(field);
    const bool focused = GetFocus() == field;
    const HWND capAfter = GetCapture();
    line("DIAGSELECT107g-RESIZE: リサイズ連打後のW欄 rect=(" + rect + ") capBefore=" + windowText(capBefore) +
         " クリック後focus=" + scenarioValue(focused) + " gFieldEditingId=" + fieldIdText(gFieldEditingId) +
         " capAfter=" + windowText(capAfter) + " (expect focus=true,gFieldEditingId=" + std::to_string(ID_FLD_W) +
         ",capAfter=nil)");
    // Without focus, typing would say nothing about the field, so neither the text check nor the
    // timing runs.
    if (!focused) return;
    SendMessageW(field, EM_SETSEL, 0, -1);
    sendTextCharsWin(field, "99");
    line("DIAGSELECT107g-RESIZE: リサイズ連打後の打鍵'99' GetText='" + fieldText(field) + "' (expect '99')");
    // Selects the 99 so that the first timed digit replaces it and the others follow.
    SendMessageW(field, EM_SETSEL, 0, -1);
    std::vector<std::string> times;
    double sum = 0, most = 0;
    for (char c = '1'; c <= '8'; ++c) {
        const auto before = std::chrono::steady_clock::now();
        // The measured time covers what the field does before SendMessageW returns; work it only
        // posts for later, such as a queued repaint, is not included.
        SendMessageW(field, WM_CHAR, static_cast<WPARAM>(c), 0);
        const auto after = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(after - before).count();
        times.push_back(fixed2(ms));
        // Sums the unrounded times, so the printed total can differ from the printed parts: eight
        // strokes of 0.004 ms each show as 0.00 but total 0.03.
        sum += ms;
        most = std::max(most, ms);
    }
    line("DIAGSELECT107g-LATENCY: 実データ114item・W欄フォーカス中の1文字ずつ打鍵(8文字) 各回ms=" + scenarioList(times) +
         " 合計=" + fixed2(sum) + "ms 最大=" + fixed2(most) +
         "ms (体感遅延の目安:1文字あたり数十ms以上なら連続入力で顕著に遅く感じうる)");
}
