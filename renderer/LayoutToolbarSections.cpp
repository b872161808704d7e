#include "renderer/LayoutToolbarSections.h"

#include <algorithm>
#include <charconv>

#include "base/AppLocalization.h"
#include "VeziDova/model/ColorMath.h"
#include "VeziDova/shapes/ParametricShape.h"
#include "renderer/ChromeHelpers.h"
#include "renderer/LayoutToolbarWidgets.h"
#include "renderer/MacColor.h"
#include "renderer/ToolbarIcons.h"
#include "renderer/UIPrimitives.h"
#include "renderer/VectorIcons.h"

namespace {

constexpr Float4 kWhite{1, 1, 1, 1};

Float4 iconColour(bool active) { return active ? LT::white : LT::ink; }

// A band's background and its one-pixel separator; a window narrower than a
// pixel gets neither.
void appendBand(LayoutChrome& chrome, float width, float top, float height, Float4 fill) {
    if (width < 1) return;
    appendUIRect(chrome.geom, 0, top, width, height, fill);
    appendUIRect(chrome.geom, 0, top + height - 1, width, 1, MacColor::border);
}

// ----- title row -----

void appendDropDown(LayoutChrome& chrome, const std::string& id, float x, float w, const std::string& text,
                    const std::string& tooltip, float s, WinAnnotGlyphAtlas* atlas) {
    appendFramedBox(chrome.geom, x, 8 * s, w, 22 * s, MacColor::controlBackground, 4 * s);
    drawToolbarText(text, x + 6 * s, 12 * s, 11, MacColor::textPrimary, false, atlas, s, chrome);
    drawToolbarText("▾", x + w - 13 * s, 12 * s, 10, MacColor::textSecondary, false, atlas, s, chrome);
    chrome.hits.push_back(UIHit{id, x, 8 * s, w, 22 * s, tooltip});
}

void appendBlueButton(LayoutChrome& chrome, const std::string& id, float x, float y, float w, float h,
                      const std::string& text, const std::optional<std::string>& tooltip, float s,
                      WinAnnotGlyphAtlas* atlas) {
    appendUIRect(chrome.geom, x, y, w, h, MacColor::accent);
    drawToolbarText(text, x + 8 * s, 12 * s, 12, kWhite, false, atlas, s, chrome);
    chrome.hits.push_back(UIHit{id, x, y, w, h, tooltip});
}

// ----- style controls -----

void appendColourBar(LayoutChrome& chrome, const std::string& colour, float x, float y, float s) {
    const std::string normal = ColorMath::normalizeColor(colour);
    if (normal == "transparent") {
        appendFramedBox(chrome.geom, x, y, 22 * s, 3 * s, MacColor::controlBackground, 4 * s);
        return;
    }
    const ColorMath::RGB rgb = ColorMath::hexValue(normal);
    appendUIRect(chrome.geom, x, y, 22 * s, 3 * s,
                 Float4{static_cast<float>(rgb.red) / 255.0f, static_cast<float>(rgb.green) / 255.0f,
                        static_cast<float>(rgb.blue) / 255.0f, 1});
}

struct AlignEntry {
    const char* name;
    const char* side;
    std::string tooltip;
};

void appendAlignColumn(LayoutChrome& chrome, float x, float s, float k, const std::string& prefix,
                       const std::vector<AlignEntry>& entries, const std::string& current, bool vertical) {
    for (size_t i = 0; i < entries.size(); ++i) {
        const AlignEntry& e = entries[i];
        const float y = 40 * s + 15 * s * static_cast<float>(i);
        const bool selected = current == e.name;
        appendFramedBox(chrome.geom, x, y, 34 * s, 14 * s, selected ? MacColor::accent : LT::buttonFace, 4 * s);
        const float ix = x + (34 * s - 22 * k) / 2;
        const float iy = y + (14 * s - 14 * k) / 2;
        if (vertical)
            drawTextVAlignIcon(chrome.geom, ix, iy, k, iconColour(selected), e.side);
        else
            drawTextAlignIcon(chrome.geom, ix, iy, k, iconColour(selected), e.side);
        chrome.hits.push_back(UIHit{prefix + e.name, x, y, 34 * s, 14 * s, e.tooltip});
    }
}

}  // namespace

void appendLayoutTitleRow(LayoutChrome& chrome, float width, float s, WinAnnotGlyphAtlas* atlas,
                          bool fileListVisible, const std::vector<std::string>& batchGroupNames,
                          int64_t batchGroupIndex, const std::string& batchOrder, int64_t batchCount,
                          const std::string& paper) {
    appendBand(chrome, width, 0, 38 * s, MacColor::panelBackground);

    appendFileListToggleIcon(chrome.geom, 12 * s, 9 * s, 20 * s, s);
    chrome.hits.push_back(UIHit{"toggleFileList", 12 * s, 9 * s, 20 * s, 20 * s,
                                fileListVisible ? AppLocalization::lookup("ファイルリストを閉じる")
                                                : AppLocalization::lookup("ファイルリストを開く")});

    const std::string title = AppLocalization::lookup("レイアウトエディター");
    const float tw = measureToolbarText(title, 13, true, s);

    const std::string batchLabel = AppLocalization::lookup("バッチ:");
    const std::string countLabel = AppLocalization::lookup("列数");
    const std::string paperLabel = AppLocalization::lookup("用紙:");
    const std::string batchText = "Batch";
    const std::string exportText = AppLocalization::lookup("エクスポート");
    const std::string printCurrentText = AppLocalization::lookup("レイアウト印刷");
    const std::string printText = AppLocalization::lookup("印刷");
    const auto measure12 = [s](const std::string& t) { return measureToolbarText(t, 12, false, s); };
    const float wB = measure12(batchLabel);
    const float wC = measure12(countLabel);
    const float wU = measure12(paperLabel);
    const float batchW = measure12(batchText) + 16 * s;
    const float exportW = measure12(exportText) + 16 * s;
    const float printCurrentW = measure12(printCurrentText) + 16 * s;
    const float printW = measure12(printText) + 16 * s;
    // The paper box holds the widest of its three choices between its left
    // inset and the arrow, so that no translation runs under the arrow.
    float paperChoiceW = 0;
    for (const char* choice : {"自由", "A4 縦", "A4 横"})
        paperChoiceW = std::max(paperChoiceW, measureToolbarText(AppLocalization::lookup(choice), 11, false, s));
    const float paperW = std::max(72 * s, 6 * s + paperChoiceW + 16 * s);
    // The group's three parts, left to right: the batch controls (a to f),
    // the paper (g, h) and the three commands (i to k), each with the gap
    // before the next.
    const float batchPartW = wB + 6 * s + 110 * s + 6 * s + 70 * s + 6 * s + wC + 6 * s + 56 * s + 6 * s + batchW + 8 * s;
    const float paperPartW = wU + 6 * s + paperW + 10 * s;
    const float commandsW = exportW + 8 * s + printCurrentW + 8 * s + printW;
    const float total = batchPartW + paperPartW + commandsW;
    const float rightAligned = width - 10 * s - total;
    const float afterTitle = 40 * s + tw + 20 * s;
    // On a toolbar too narrow for both, the title gives way to the commands
    // (the window's own title still names the editor); narrower still, the
    // parts that do not fit (the batch controls first, then the paper, then
    // the commands from the left) go into the "»" menu before the rest.
    const bool fitsWithTitle = rightAligned >= afterTitle;
    const bool titleYields = !fitsWithTitle && rightAligned >= 40 * s;
    const bool overflows = !fitsWithTitle && !titleYields && width >= 1;
    const float moreW = measure12("»") + 16 * s;
    const float room = width - 10 * s - 40 * s - (moreW + 10 * s);
    bool showBatch = true, showPaper = true;
    int hiddenCommands = 0;  // export, then print current, from the left
    if (overflows) {
        float need = total;
        showBatch = false;
        need -= batchPartW;
        if (need > room) {
            showPaper = false;
            need -= paperPartW;
        }
        const float commandW[] = {exportW + 8 * s, printCurrentW + 8 * s};
        while (need > room && hiddenCommands < 2) need -= commandW[hiddenCommands++];
    }
    const float shownW = (showBatch ? batchPartW : 0) + (showPaper ? paperPartW : 0) + commandsW -
                         (hiddenCommands > 0 ? exportW + 8 * s : 0) - (hiddenCommands > 1 ? printCurrentW + 8 * s : 0);
    const float x0 = overflows ? std::max(width - 10 * s - shownW, 40 * s + moreW + 10 * s)
                     : titleYields ? rightAligned
                                   : std::max(rightAligned, afterTitle);
    if (!titleYields && !overflows)
        drawToolbarText(title, 40 * s, 11 * s, 13, MacColor::textPrimary, true, atlas, s, chrome);

    const bool groupInRange = batchGroupIndex >= 0 && static_cast<uint64_t>(batchGroupIndex) < batchGroupNames.size();
    const std::string groupText = groupInRange ? batchGroupNames[static_cast<size_t>(batchGroupIndex)] : "All Samples";
    const std::string orderText =
        batchOrder == "down" ? AppLocalization::lookup("縦方向") : AppLocalization::lookup("横方向");
    const std::string paperText = paper == "auto"       ? AppLocalization::lookup("自由")
                                  : paper == "1123x794" ? AppLocalization::lookup("A4 横")
                                                        : AppLocalization::lookup("A4 縦");

    const auto label = [&](const std::string& text, float x) {
        drawToolbarText(text, x, 12 * s, 12, MacColor::textPrimary, false, atlas, s, chrome);
    };
    if (overflows) {
        appendBlueButton(chrome, "lt:titlemore", x0 - 10 * s - moreW, 6 * s, moreW, 26 * s, "»",
                         AppLocalization::lookup("その他の項目"), s, atlas);
        if (!showBatch)
            for (const char* id : {"lt:batchgroup", "lt:batchorder", "lt:batchcount", "lt:batchgo"})
                chrome.titleOverflow.emplace_back(id);
        if (!showPaper) chrome.titleOverflow.emplace_back("lt:paper");
        if (hiddenCommands > 0) chrome.titleOverflow.emplace_back("ltb:export");
        if (hiddenCommands > 1) chrome.titleOverflow.emplace_back("ltb:printcurrent");
    }
    float x = x0;
    if (showBatch) {
        const float xa = x;
        label(batchLabel, xa);
        const float xb = xa + wB + 6 * s;
        appendDropDown(chrome, "lt:batchgroup", xb, 110 * s, groupText, AppLocalization::lookup("バッチ対象グループ"), s,
                       atlas);
        const float xc = xb + 110 * s + 6 * s;
        appendDropDown(chrome, "lt:batchorder", xc, 70 * s, orderText, AppLocalization::lookup("並べ方向"), s, atlas);
        const float xd = xc + 70 * s + 6 * s;
        label(countLabel, xd);
        const float xe = xd + wC + 6 * s;
        appendDropDown(chrome, "lt:batchcount", xe, 56 * s, std::to_string(batchCount),
                       AppLocalization::lookup("列数/行数"), s, atlas);
        const float xf = xe + 56 * s + 6 * s;
        appendBlueButton(chrome, "lt:batchgo", xf, 8 * s, batchW, 22 * s, batchText, std::nullopt, s, atlas);
        x = xf + batchW + 8 * s;
    }
    if (showPaper) {
        const float xg = x;
        label(paperLabel, xg);
        const float xh = xg + wU + 6 * s;
        appendDropDown(chrome, "lt:paper", xh, paperW, paperText, AppLocalization::lookup("用紙サイズ"), s, atlas);
        x = xh + paperW + 10 * s;
    }
    if (hiddenCommands < 1) {
        appendBlueButton(chrome, "ltb:export", x, 6 * s, exportW, 26 * s, exportText,
                         AppLocalization::lookup("PNG / PPTX / PDF で書き出し"), s, atlas);
        x += exportW + 8 * s;
    }
    if (hiddenCommands < 2) {
        appendBlueButton(chrome, "ltb:printcurrent", x, 6 * s, printCurrentW, 26 * s, printCurrentText,
                         AppLocalization::lookup("現在のレイアウトのみ印刷"), s, atlas);
        x += printCurrentW + 8 * s;
    }
    appendBlueButton(chrome, "ltb:print", x, 6 * s, printW, 26 * s, printText,
                     AppLocalization::lookup("全レイアウトを印刷"), s, atlas);
}

void appendLayoutDrawingTools(LayoutChrome& chrome, float& x, float s, WinAnnotGlyphAtlas* atlas,
                              const std::string& toolMode, const LayoutSelUIState& sel) {
    const float k = 0.92f * s;
    const float rowTop = 38 * s;
    const float rowH = 48 * s;
    const bool select = toolMode == "select";
    const bool line = toolMode == "line";
    const bool arrowEnd = toolMode == "arrow:end";
    const bool arrowStart = toolMode == "arrow:start";
    const bool rect = toolMode == "rect";
    const bool ellipse = toolMode == "ellipse";
    const bool poly = toolMode == "poly";
    const bool bezier = toolMode == "bezier";
    const auto& kinds = ParametricShape::allKinds();
    const bool shape = std::find(kinds.begin(), kinds.end(), toolMode) != kinds.end();

    using Geometry = std::vector<GeomVertexGPU>;
    const auto pair = [&](const std::string& upperId, const std::string& lowerId, float w, bool upperActive,
                          bool lowerActive, bool upperDisabled, bool lowerDisabled, const std::string& upperTip,
                          const std::string& lowerTip, const ToolIconPainter& upperPaint,
                          const ToolIconPainter& lowerPaint) {
        appendToolButtonPair(upperId, lowerId, w, upperActive, lowerActive, upperDisabled, lowerDisabled, upperTip,
                             lowerTip, upperPaint, lowerPaint, s, rowTop, rowH, chrome, x, k);
    };

    pair("lt:select", "lt:undo", 30 * s, select, false, false, false, AppLocalization::lookup("選択モード"),
         AppLocalization::lookup("取消 (Ctrl+Z)"),
         [&](Geometry& g, float ix, float iy) { drawPointerIcon(g, ix, iy, k, iconColour(select)); },
         [&](Geometry& g, float ix, float iy) { paintUndoToolIcon(ix, iy, g, k); });

    // Arrow, line and arrow: three 14 s rows one s apart, centred in the row.
    const float y1 = rowTop + (rowH - (3 * 14 * s + 2 * s)) / 2;
    const float y2 = y1 + 15 * s;
    const float y3 = y2 + 15 * s;
    appendArrowToolButton(y1, "lt:mode:arrow:end", "lt:arrowmenu:end", arrowEnd, 1,
                          AppLocalization::lookup("右向き矢印"), chrome, x, 31 * s, 14 * s, s, sel, 15 * s, atlas);
    appendFramedBox(chrome.geom, x, y2, 31 * s, 14 * s, line ? MacColor::accent : LT::buttonFace, 4 * s);
    drawLineDashIcon(chrome.geom, x, y2, 31 * s, 14 * s, s, iconColour(line),
                     sel.lineDash ? std::optional<std::string_view>(*sel.lineDash) : std::nullopt);
    chrome.hits.push_back(UIHit{"lt:mode:line", x, y2, 31 * s, 14 * s, AppLocalization::lookup("線")});
    appendFramedBox(chrome.geom, x + 31 * s, y2, 15 * s, 14 * s, LT::buttonFace, 4 * s);
    drawToolbarText("▼", x + 34 * s, y2 + 2 * s, 7, MacColor::textSecondary, false, atlas, s, chrome);
    chrome.hits.push_back(UIHit{"lt:linedashmenu", x + 31 * s, y2, 15 * s, 14 * s,
                                AppLocalization::lookup("線の種類（点線/破線）")});
    appendArrowToolButton(y3, "lt:mode:arrow:start", "lt:arrowmenu:start", arrowStart, -1,
                          AppLocalization::lookup("左向き矢印"), chrome, x, 31 * s, 14 * s, s, sel, 15 * s, atlas);
    x += 31 * s + 15 * s + 6 * s;

    pair("lt:mode:rect", "lt:mode:ellipse", 30 * s, rect, ellipse, false, false,
         AppLocalization::lookup("矩形（ドラッグで描く）"), AppLocalization::lookup("円・楕円（ドラッグで描く）"),
         [&](Geometry& g, float ix, float iy) { paintRectToolIcon(ix, iy, g, k, rect); },
         [&](Geometry& g, float ix, float iy) { drawEllipseToolIcon(g, ix, iy, k, iconColour(ellipse)); });
    pair("lt:mode:poly", "lt:mode:bezier", 30 * s, poly, bezier, false, false,
         AppLocalization::lookup("多角形（クリックで頂点、始点/ダブルクリックで閉じる）"),
         AppLocalization::lookup("ベジェ曲線（クリックで頂点、ダブルクリックで確定）"),
         [&](Geometry& g, float ix, float iy) { drawPolygonToolIcon(g, ix, iy, k, iconColour(poly)); },
         [&](Geometry& g, float ix, float iy) { drawBezierToolIcon(g, ix, iy, k, iconColour(bezier)); });

    const float ys = rowTop + (rowH - 22 * s) / 2;
    appendFramedBox(chrome.geom, x, ys, 30 * s, 22 * s, shape ? MacColor::accent : LT::buttonFace, 4 * s);
    drawShapePresetIcon(chrome.geom, sel.parametricShapeKind, x + (30 * s - 16 * k) / 2, ys + (22 * s - 16 * k) / 2, k,
                        iconColour(shape));
    chrome.hits.push_back(UIHit{"lt:mode:shape", x, ys, 30 * s, 22 * s, ParametricShape::toolTip(sel.parametricShapeKind)});
    appendFramedBox(chrome.geom, x + 30 * s, ys, 15 * s, 22 * s, LT::buttonFace, 4 * s);
    drawToolbarText("▼", x + 33 * s, ys + 2 * s, 7, MacColor::textSecondary, false, atlas, s, chrome);
    chrome.hits.push_back(UIHit{"lt:shapemenu", x + 30 * s, ys, 15 * s, 22 * s, AppLocalization::lookup("図形の種類")});
    x += 57 * s;

    const auto own = [&](void (*icon)(Geometry&, float, float, float)) {
        return [icon, k](Geometry& g, float ix, float iy) { icon(g, ix, iy, k); };
    };
    pair("lt:front", "lt:back", 28 * s, false, false, false, false, AppLocalization::lookup("最前面へ"),
         AppLocalization::lookup("最背面へ"), own(drawBringToFrontIcon), own(drawSendToBackIcon));
    pair("lt:flipv", "lt:fliph", 28 * s, false, false, false, false, AppLocalization::lookup("上下反転"),
         AppLocalization::lookup("左右反転"), own(drawFlipVerticalIcon), own(drawFlipHorizontalIcon));
    pair("lt:group", "lt:ungroup", 28 * s, false, false, !sel.canGroup, !sel.canUngroup,
         AppLocalization::lookup("グループ化 (Ctrl+G)"), AppLocalization::lookup("グループ解除 (Ctrl+Shift+U)"),
         own(drawGroupIcon), own(drawUngroupIcon));
    pair("lt:repair", "lt:finder", 28 * s, false, false, false, false, AppLocalization::lookup("修復メニュー"),
         AppLocalization::lookup("選択中(未選択なら全体)から同じ種類・色・太さを検索"), own(drawRepairIcon),
         own(drawObjectFinderIcon));

    struct GridEntry {
        const char* name;
        bool horizontal;
        const char* side;
        std::string tooltip;
    };
    const GridEntry grid[] = {
        {"left", true, "left", AppLocalization::lookup("左揃え")},
        {"hcenter", true, "center", AppLocalization::lookup("横中央揃え")},
        {"right", true, "right", AppLocalization::lookup("右揃え")},
        {"top", false, "top", AppLocalization::lookup("上揃え")},
        {"vcenter", false, "center", AppLocalization::lookup("縦中央揃え")},
        {"bottom", false, "bottom", AppLocalization::lookup("下揃え")},
    };
    const float y0 = rowTop + (rowH - (2 * 22 * s + s)) / 2;
    for (size_t i = 0; i < std::size(grid); ++i) {
        const GridEntry& e = grid[i];
        const float cx = x + 29 * s * static_cast<float>(i % 3);
        const float cy = y0 + 23 * s * static_cast<float>(i / 3);
        appendFramedBox(chrome.geom, cx, cy, 28 * s, 22 * s, LT::buttonFace, 4 * s);
        const float ix = cx + (28 * s - 18 * k) / 2;
        const float iy = cy + (22 * s - 14 * k) / 2;
        if (e.horizontal)
            drawAlignHorizontalIcon(chrome.geom, ix, iy, k, e.side);
        else
            drawAlignVerticalIcon(chrome.geom, ix, iy, k, e.side);
        chrome.hits.push_back(UIHit{std::string("lt:align:") + e.name, cx, cy, 28 * s, 22 * s, e.tooltip});
    }
    x += 3 * 29 * s + 6 * s + 8 * s;

    // The distribute icons sit one icon unit lower than the others.
    pair("lt:dist:v", "lt:dist:h", 28 * s, false, false, false, false, AppLocalization::lookup("縦に均等配置"),
         AppLocalization::lookup("横に均等配置"),
         [k](Geometry& g, float ix, float iy) { drawDistributeVerticalIcon(g, ix, iy + k, k); },
         [k](Geometry& g, float ix, float iy) { drawDistributeHorizontalIcon(g, ix, iy + k, k); });
    x += 8 * s;
}

void appendLayoutStyleControls(LayoutChrome& chrome, float& x, float s, WinAnnotGlyphAtlas* atlas,
                               const LayoutSelUIState& sel) {
    const float k = 0.92f * s;
    const float k2 = 0.78f * k;
    const float upper = 39.5f * s;
    const float lower = 62.5f * s;

    const float iconX = x + (30 * s - 20 * k2) / 2;
    appendFramedBox(chrome.geom, x, upper, 30 * s, 22 * s, LT::buttonFace, 4 * s);
    drawStrokeColorIcon(chrome.geom, iconX, upper + 2 * s, k2);
    appendColourBar(chrome, sel.strokeColorHex, x + 4 * s, 56.5f * s, s);
    chrome.hits.push_back(UIHit{"lt:stroke", x, upper, 30 * s, 22 * s, AppLocalization::lookup("線・文字の色")});
    appendFramedBox(chrome.geom, x, lower, 30 * s, 22 * s, LT::buttonFace, 4 * s);
    drawFillColorIcon(chrome.geom, iconX, 64.5f * s, k2);
    appendColourBar(chrome, sel.fillColorHex, x + 4 * s, 79.5f * s, s);
    chrome.hits.push_back(
        UIHit{"lt:fill", x, lower, 30 * s, 22 * s, AppLocalization::lookup("背景色（四角・テキスト背景）")});
    const float x1 = x + 30 * s + 6 * s;

    if (sel.primaryIsImage) {
        drawToolbarText("dpi", x1, 56 * s, 10, MacColor::textSecondary, false, atlas, s, chrome);
        const float fx = x1 + 20 * s;
        appendFramedBox(chrome.geom, fx, 51 * s, 48 * s, 22 * s, MacColor::controlBackground, 4 * s);
        drawToolbarFieldText("lt:imgdpi", fx, 51 * s, 22 * s, 10, sel, atlas, s, chrome);
        chrome.hits.push_back(UIHit{"lt:imgdpi", fx, 51 * s, 48 * s, 22 * s,
                                    AppLocalization::lookup("画像の解像度(dpi)・入力すると再サンプルします")});
        const float bx = fx + 48 * s + 4 * s;
        const float by = 51 * s + (22 * s - 15 * s) / 2;
        appendFramedBox(chrome.geom, bx, by, 15 * s, 15 * s, MacColor::controlBackground, 4 * s);
        if (sel.imageDpiLocked) appendCheckMark(chrome.geom, bx, by, 15 * s, s);
        chrome.hits.push_back(
            UIHit{"lt:imgdpilock", bx, by, 15 * s, 15 * s, AppLocalization::lookup("画像サイズを変えてもdpiを維持")});
        const std::string cropText = AppLocalization::lookup("トリミング");
        const float cx = bx + 15 * s + 6 * s;
        const float cw = measureToolbarText(cropText, 10, false, s) + 16 * s;
        if (sel.cropModeActive)
            appendUIRect(chrome.geom, cx, 51 * s, cw, 22 * s, MacColor::accent);
        else
            appendFramedBox(chrome.geom, cx, 51 * s, cw, 22 * s, LT::buttonFace, 4 * s);
        drawToolbarText(cropText, cx + 8 * s, 56 * s, 10, sel.cropModeActive ? kWhite : MacColor::textPrimary, false,
                        atlas, s, chrome);
        chrome.hits.push_back(UIHit{"lt:imgcrop", cx, 51 * s, cw, 22 * s,
                                    AppLocalization::lookup("画像をトリミング（Returnで確定・Escapeで取消）")});
        x = cx + cw + 6 * s;
    } else {
        const float ptW = measureToolbarText("pt", 10, false, s);
        const float fw = std::max(18 * s, measureToolbarText("999.9", 10, false, s)) + ptW + 32 * s;
        const std::string fontTip = AppLocalization::lookup("フォントサイズ(pt)");
        appendFramedBox(chrome.geom, x1, upper, fw, 22 * s, MacColor::controlBackground, 4 * s);
        drawToolbarFieldText("lt:fontsize", x1, upper, 22 * s, 10, sel, atlas, s, chrome);
        drawToolbarText("pt", x1 + fw - 18 * s - 2 * s - ptW, 44.5f * s, 10, MacColor::textSecondary, false, atlas, s,
                        chrome);
        drawToolbarText("▼", x1 + fw - 12 * s, 45.5f * s, 8, MacColor::textSecondary, false, atlas, s, chrome);
        chrome.hits.push_back(UIHit{"lt:fontsize", x1, upper, fw - 18 * s, 22 * s, fontTip});
        chrome.hits.push_back(UIHit{"lt:fontsizemenu", x1 + fw - 18 * s, upper, 18 * s, 22 * s, fontTip});

        const std::string lineTip = AppLocalization::lookup("線の太さ(pt)");
        appendFramedBox(chrome.geom, x1, lower, fw, 22 * s, MacColor::controlBackground, 4 * s);
        drawToolbarFieldText("lt:linewidth", x1, lower, 22 * s, 10, sel, atlas, s, chrome);
        drawToolbarText("▼", x1 + fw - 12 * s, 68.5f * s, 8, MacColor::textSecondary, false, atlas, s, chrome);
        chrome.hits.push_back(UIHit{"lt:linewidth", x1, lower, fw - 18 * s, 22 * s, lineTip});
        chrome.hits.push_back(UIHit{"lt:linewidthmenu", x1 + fw - 18 * s, lower, 18 * s, 22 * s, lineTip});
        x = x1 + fw + 6 * s;
    }

    if (!sel.allSelectedAreText && !sel.hasShapeText) return;
    appendAlignColumn(chrome, x, s, k, "lt:talign:",
                      {{"left", "left", AppLocalization::lookup("左揃え")},
                       {"center", "center", AppLocalization::lookup("中央揃え")},
                       {"right", "right", AppLocalization::lookup("右揃え")}},
                      sel.curTextAlign, false);
    x += 34 * s + 6 * s;
    if (sel.hasShapeText) {
        appendAlignColumn(chrome, x, s, k, "lt:valign:",
                          {{"top", "top", AppLocalization::lookup("上揃え")},
                           {"middle", "middle", AppLocalization::lookup("上下中央揃え")},
                           {"bottom", "bottom", AppLocalization::lookup("下揃え")}},
                          sel.shapeVAlign, true);
        x += 34 * s + 6 * s;
    }
    appendTextStyleTogglePair("B", "I", "lt:style:bold", "lt:style:italic", AppLocalization::lookup("太字"),
                              AppLocalization::lookup("斜体"), sel.curBold, sel.curItalic, chrome, x, upper, 24 * s,
                              22 * s, s, atlas, s);
    appendTextStyleTogglePair("A²", "A₂", "lt:style:sup", "lt:style:sub", AppLocalization::lookup("上付き"),
                              AppLocalization::lookup("下付き"), sel.curSup, sel.curSub, chrome, x, upper, 24 * s,
                              22 * s, s, atlas, s);
}

void appendLayoutGeometryFields(LayoutChrome& chrome, float& x, float width, float s, WinAnnotGlyphAtlas* atlas,
                                const LayoutSelUIState& sel, const std::string& infoMain,
                                const std::optional<std::string>& infoStroke,
                                const std::optional<std::string>& infoFill) {
    const float k = 0.92f * s;
    const float y1 = 38 * s + (48 * s - (2 * 22 * s + 2 * s)) / 2;
    const float y2 = y1 + 22 * s + 2 * s;
    const float h = 22 * s;
    const FieldTooltips tips{
        {"lt:h", AppLocalization::lookup("高さ(cm)")},
        {"lt:w", AppLocalization::lookup("幅(cm)")},
        {"lt:scaleh", AppLocalization::lookup("縦方向の拡大率(%)")},
        {"lt:scalew", AppLocalization::lookup("横方向の拡大率(%)")},
        {"lt:x", AppLocalization::lookup("左端の位置(cm・JS に無い native 追加)")},
        {"lt:y", AppLocalization::lookup("上端の位置(cm・JS に無い native 追加)")},
    };
    const auto w11 = [s](std::string_view t) { return measureToolbarText(t, 11, false, s); };
    const std::vector<std::string> sizeSamples{"0.88", "8.88", "88.8", "888"};

    if (sel.hasGeomOrPending) {
        const std::string hLabel = AppLocalization::lookup("高");
        const std::string wLabel = AppLocalization::lookup("幅");
        const float l1 = std::max({14 * s, w11(hLabel), w11(wLabel)});
        const float f1 = toolbarFieldWidth(sizeSamples, 30 * s, s);
        appendSizeField("lt:h", hLabel, y1, "cm", l1, f1, atlas, s, chrome, x, sel, h, tips);
        appendSizeField("lt:w", wLabel, y2, "cm", l1, f1, atlas, s, chrome, x, sel, h, tips);

        const float ax = x + 4 * s + l1 + f1 + 18 * s + 6 * s;
        const float ay = 38 * s + (48 * s - 24 * s) / 2;
        appendFramedBox(chrome.geom, ax, ay, 24 * s, 24 * s, sel.aspectLocked ? MacColor::accent : LT::buttonFace,
                        4 * s);
        drawAspectLockIcon(chrome.geom, ax + 3 * s, ay + 3 * s, 0.85f * k, iconColour(sel.aspectLocked));
        chrome.hits.push_back(UIHit{"lt:aspectlock", ax, ay, 24 * s, 24 * s, AppLocalization::lookup("縦横比を固定")});
        x = ax + 24 * s + 6 * s;

        // The horizontal scale sits above the vertical one, the other way
        // round from height and width.
        const float l2 = std::max({14 * s, w11("H"), w11("W")});
        const float f2 = toolbarFieldWidth({"999.99"}, 30 * s, s);
        appendSizeField("lt:scaleh", "H", y2, "%", l2, f2, atlas, s, chrome, x, sel, h, tips);
        appendSizeField("lt:scalew", "W", y1, "%", l2, f2, atlas, s, chrome, x, sel, h, tips);
        x += 4 * s + l2 + f2 + 18 * s + 6 * s;

        const float l3 = std::max({8 * s, w11("X"), w11("Y")});
        const float f3 = toolbarFieldWidth(sizeSamples, 30 * s, s);
        appendPositionField("lt:x", "X", y1, atlas, s, chrome, x, l3, sel, f3, h, tips);
        appendPositionField("lt:y", "Y", y2, atlas, s, chrome, x, l3, sel, f3, h, tips);
        x += 4 * s + l3 + f3 + 18 * s + 6 * s;
    }

    if (sel.hasSelection && !sel.primaryIsPdf) {
        const std::string angleLabel = AppLocalization::lookup("角度");
        drawToolbarText(angleLabel, x, 56 * s, 11, MacColor::textSecondary, false, atlas, s, chrome);
        const float la = w11(angleLabel);
        const float fa = 10 * s + std::max(measureToolbarText("-180", 10, false, s), measureToolbarText("180", 10, false, s));
        const float fx = x + 6 * s + la;
        appendToolbarTextField("lt:angle", fx, 51 * s, fa, 22 * s, 10, sel, s, atlas, chrome);
        chrome.hits.push_back(UIHit{"lt:angle", fx, 51 * s, fa, 22 * s, AppLocalization::lookup("回転角(度)")});
        x += 12 * s + la + fa;
    }

    if (infoMain.empty()) return;
    struct Line {
        std::string_view text;
        float size;
        float width;
    };
    std::vector<Line> lines;
    const auto add = [&](std::string_view text, float size) {
        if (!text.empty()) lines.push_back({text, size, measureToolbarText(text, size, false, s)});
    };
    add(infoMain, 10);
    if (infoStroke) add(*infoStroke, 9);
    if (infoFill) add(*infoFill, 9);
    float widest = 0;
    for (const Line& l : lines) widest = std::max(widest, l.width);
    if (!((width - 10 * s) - widest > x + 8 * s)) return;
    const auto n = static_cast<float>(lines.size());
    for (size_t j = 0; j < lines.size(); ++j)
        drawToolbarText(lines[j].text, width - 10 * s - lines[j].width,
                        38 * s + (48 * s - 12 * s * n) / 2 + 12 * s * static_cast<float>(j), lines[j].size,
                        MacColor::textSecondary, false, atlas, s, chrome);
}

LayoutTabStripLayout layoutLayoutTabStrip(float width, float s, const std::vector<std::string>& layoutNames,
                                          int64_t currentLayout, float percentW, float printScaleW, float zoomW) {
    LayoutTabStripLayout out;
    out.entries.reserve(layoutNames.size() + 1);
    for (size_t i = 0; i < layoutNames.size(); ++i) {
        const std::string name = layoutNames[i].empty() ? "Layout " + std::to_string(i + 1) : layoutNames[i];
        const bool current = static_cast<int64_t>(i) == currentLayout;
        out.entries.push_back({"ltab:" + std::to_string(i), name, measureToolbarText(name, 11, current, s) + 20 * s});
    }
    out.entries.push_back({"ltab:new", "+", measureToolbarText("+", 11, false, s) + 20 * s});

    const float printSection = 10 * s + 40 * s + 2 * s + percentW + 4 * s + printScaleW;
    const float zoomSection = 10 * s + 4 * s + percentW + 2 * s + 40 * s + 76 * s + zoomW;
    const float space = (width - 12 * s) - printSection - zoomSection - 8 * s - 10 * s - 4 * s;
    const float limit = std::max(space, 1.0f);
    float sum = 0;
    int64_t row = 0;
    for (const LayoutTabEntry& e : out.entries) {
        // The first tab of a row stays even when it alone is wider than the space.
        if (sum > 0 && sum + e.width > limit) {
            ++row;
            sum = 0;
        }
        out.positions.push_back({row, sum, e.width});
        sum += e.width + 4 * s;
    }
    out.rows = row + 1;
    const auto r = static_cast<float>(out.rows);
    out.height = std::max(30 * s, 3 * s + 4 * s + 25 * s * r + 4 * s * (r - 1));
    return out;
}

void appendLayoutTabStrip(LayoutChrome& chrome, const LayoutTabStripLayout& tabs, float width, float s,
                          WinAnnotGlyphAtlas* atlas, int64_t currentLayout, const LayoutSelUIState& sel) {
    const float top = 86 * s;
    appendBand(chrome, width, top, tabs.height, MacColor::deskBackground);

    const size_t count = std::min(tabs.entries.size(), tabs.positions.size());
    const auto tabAt = [&](size_t i, float left) {
        const LayoutTabEntry& e = tabs.entries[i];
        const LayoutTabPosition& p = tabs.positions[i];
        const float y = top + 4 * s + 29 * s * static_cast<float>(p.row);
        if (e.id == "ltab:new") {
            appendLayoutTab(true, chrome, left, y, p.w, 25 * s, atlas, s, "+", false, false, "+", e.id);
            return;
        }
        int64_t n = -1;
        const std::string_view digits = std::string_view(e.id).substr(5);
        std::from_chars(digits.data(), digits.data() + digits.size(), n);
        const bool renaming = static_cast<int64_t>(i) == sel.tabRenameIndex;
        const std::string& shown = renaming ? sel.tabRenameLiveText.text : e.name;
        appendLayoutTab(false, chrome, left, y, p.w, 25 * s, atlas, s, e.name, n == currentLayout, renaming, shown,
                        e.id);
    };
    for (size_t i = 0; i < count; ++i) {
        if (static_cast<int64_t>(i) == sel.dragTabIndex) continue;
        tabAt(i, 10 * s + tabs.positions[i].x);
    }
    // The dragged tab follows the mouse and lies over the others.
    if (sel.dragTabIndex >= 0 && static_cast<uint64_t>(sel.dragTabIndex) < count)
        tabAt(static_cast<size_t>(sel.dragTabIndex), sel.dragTabScreenX);

    float c = width - 12 * s;
    const float yz = top + 4 * s + 29 * s * static_cast<float>(tabs.rows - 1) + (25 * s - 22 * s) / 2;
    appendPercentSection("lt:printscale", AppLocalization::lookup("印刷倍率"), 0, 0, true,
                         AppLocalization::lookup("印刷倍率(%)：用紙の物理サイズ。画面ズームとは別。"), s, c, 70 * s,
                         sel, yz, 22 * s, chrome, 40 * s, atlas);
    appendPercentSection("lt:zoom", AppLocalization::lookup("ズーム"), 5, 500, false, std::nullopt, s, c, 70 * s, sel,
                         yz, 22 * s, chrome, 40 * s, atlas);
}
