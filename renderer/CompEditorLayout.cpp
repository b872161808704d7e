/*
 * Composes the compensation window from top to bottom: button bar, selector bar, channel filters,
 * grid, footer and status line. All parts write to one layout through a small builder holding the
 * layout, the atlas and the scale. Position is handed down through that layout: the filters set
 * gridOriginY, the grid starts there and sets footerY, and the footer starts there. Buttons,
 * selectors and filters register hits, whereas sliders and value fields leave their rectangles in
 * named members of the layout.
 */
#include "renderer/CompEditorLayout.h"

#include <algorithm>
#include <cmath>

#include "base/AppLocalization.h"
#include "VeziDova/fcs/CompMath.h"
#include "renderer/CompEditorGrid.h"
#include "renderer/CompTableCells.h"
#include "renderer/MacColor.h"
#include "renderer/UIPrimitives.h"

namespace {

constexpr Float4 kFooterText{0.27f, 0.27f, 0.27f, 1};
constexpr Float4 kSelectionBand{0.68f, 0.8f, 1.0f, 0.55f};

// Holds the layout by reference, so it must not outlive it; everything drawn through it lands
// there at once.
struct Builder {
    CompEditorLayout& out;
    WinAnnotGlyphAtlas* atlas;
    float s;

    void fill(float x, float y, float w, float h, Float4 color) { appendUIRect(out.geom, x, y, w, h, color); }

    void outline(float x, float y, float w, float h, Float4 color) {
        appendRectOutlineGeom(out.geom, x, y, w, h, 1, color);
    }

    void text(const std::string& t, float x, float y, float size, Float4 color) {
        appendCompEditorText(out, t, x, y, size, color, atlas, s);
    }

    // The label plus 8 s on either side, but at least 60 s. The bar's width sum and the drawing
    // both use it, so the space reserved matches the space taken.
    float buttonWidth(const std::string& label) const {
        return std::max(measureTableCellText(label, 11, false, s) + 16 * s, 60 * s);
    }

    // A white button with its label centred; returns its width.
    float button(const std::string& label, float x, float y, std::string id, std::optional<std::string> tooltip) {
        const float w = buttonWidth(label);
        const float h = 22 * s;
        fill(x, y, w, h, MacColor::controlBackground);
        outline(x, y, w, h, MacColor::border);
        const float lw = measureTableCellText(label, 11, false, s);
        // A label 30 wide at s = 1 sits in a button of the minimum 60, and so starts 15 from its
        // left edge.
        text(label, x + (w - lw) / 2, y + 5 * s, 11, MacColor::textPrimary);
        out.hits.push_back({std::move(id), x, y, w, h, std::move(tooltip)});
        return w;
    }

    // A drop-down box showing the name shortened in the middle; returns its
    // right edge.
    float selector(const std::string& name, float x, std::string id) {
        // Limits the text part of the box, including 5 s of padding on each side, so the name
        // itself gets at most 170 s.
        const float limit = 180 * s;
        const std::string shown = truncateTextWithEllipsis(
            name, limit - 10 * s, [this](std::string_view t) { return measureSmallCellText(t, s); });
        // The extra 16 s is the strip for the arrow, which is centred 8 s from the right edge. A
        // name 100 wide makes a box of 126 at s = 1, and the widest box is 196.
        const float w = std::min(measureSmallCellText(shown, s) + 10 * s, limit) + 16 * s;
        const float y = 44 * s;
        const float h = 22 * s;
        fill(x, y, w, h, MacColor::controlBackground);
        outline(x, y, w, h, MacColor::border);
        text(shown, x + 5 * s, 49 * s, 11, MacColor::textPrimary);
        const float cx = x + w - 8 * s;
        const float cy = 55 * s;
        // A triangle pointing down: two corners above the centre, one below.
        appendConvexPolygon(out.geom, {{cx - 3 * s, cy - 2 * s}, {cx + 3 * s, cy - 2 * s}, {cx, cy + 2 * s}},
                            MacColor::textSecondary);
        out.hits.push_back({std::move(id), x, y, w, h, std::nullopt});
        return x + w;
    }
};

struct TopBarButton {
    std::string label;
    std::string id;
    std::optional<std::string> tooltip;
};

// Right to left: the first of these sits at the right edge.
std::vector<TopBarButton> rightTopBarButtons() {
    return {
        {"💾 " + AppLocalization::lookup("保存"), "comp:save",
         AppLocalization::lookup("マトリクスをJSONファイルに書き出す（$CYT/$CYTSN/$PnVも含む）")},
        {"📂 " + AppLocalization::lookup("読み込み"), "comp:load",
         AppLocalization::lookup("保存済みJSONファイルからマトリクスを読み込む")},
        {"📌 " + AppLocalization::lookup("プリセット保存"), "comp:savepref",
         AppLocalization::lookup("現在のマトリクスを設定として保存（次回同じ装置のFCS読込時に自動適用されます）")},
        {"🗂 " + AppLocalization::lookup("プリセット一覧"), "comp:presetlist",
         AppLocalization::lookup(
             "保存済みプリセットの一覧を表示（機種名・シリアル番号・保存日・パラメーターの種類／選択して削除）")},
    };
}

// Left to right, unlike the list for the right side.
std::vector<TopBarButton> leftTopBarButtons() {
    return {
        {AppLocalization::lookup("FCS既定値に戻す"), "comp:reset_orig", std::nullopt},
        {AppLocalization::lookup("すべて0にリセット"), "comp:reset_zero",
         AppLocalization::lookup("対角成分（100%）以外をすべて0%にリセット")},
        {AppLocalization::lookup("↩ 取り消し"), "comp:undo", AppLocalization::lookup("直前の変更を取り消す (Ctrl+Z)")},
    };
}

// Measured and drawn from the same constant, and shown as it stands instead of being looked up
// like the labels.
const std::string kCompTitle = "Compensation";

// The widths of the top bar's parts: the title with its gap, each group of
// buttons with their gaps.
struct TopBarWidths {
    float title = 0, left = 0, right = 0;
};

// Every button brings a 6 s gap, the last one of a group too. The fitting test counts on that
// surplus gap.
TopBarWidths topBarWidths(const Builder& b) {
    const float s = b.s;
    TopBarWidths w;
    w.title = measureTableCellText(kCompTitle, 13, false, s) + 16 * s;
    for (const TopBarButton& button : leftTopBarButtons()) w.left += b.buttonWidth(button.label) + 6 * s;
    for (const TopBarButton& button : rightTopBarButtons()) w.right += b.buttonWidth(button.label) + 6 * s;
    return w;
}

void buildTopBar(Builder& b, int64_t width) {
    const float s = b.s;
    const auto W = static_cast<float>(width);
    if (width >= 1) {
        b.fill(0, 0, W, 40 * s, MacColor::panelBackground);
        // The line is one device pixel at any scale and is the last pixel row inside the bar.
        b.fill(0, 40 * s - 1, W, 1, MacColor::border);
    }
    // Where both groups cannot stand beside the title, the title gives way
    // (the window's own title names the editor): the groups never overlap.
    const TopBarWidths widths = topBarWidths(b);
    // The right group ends 8 s before the edge; 6 s of that is already counted as its surplus gap,
    // which leaves 2 s to add. If the sum just fits, the two groups stand exactly one 6 s gap
    // apart.
    const bool titleShown = 8 * s + widths.title + widths.left + widths.right + 2 * s <= W;
    if (titleShown) b.text(kCompTitle, 8 * s, 11 * s, 13, MacColor::textPrimary);

    float edge = W - 8 * s;
    for (const TopBarButton& button : rightTopBarButtons()) {
        // The buttons are placed from the right, so the width has to be known before the left
        // corner can be computed.
        const float x = edge - b.buttonWidth(button.label);
        b.button(button.label, x, 9 * s, button.id, button.tooltip);
        edge = x - 6 * s;
    }
    // widths.title includes the 16 s gap after the title; without the title the buttons start at
    // the margin.
    float x = 8 * s + (titleShown ? widths.title : 0);
    for (const TopBarButton& button : leftTopBarButtons())
        x += b.button(button.label, x, 9 * s, button.id, button.tooltip) + 6 * s;
}

// Each part starts where the one before it ended, so longer file or population names push the
// later labels, the slider and the field to the right. Nothing wraps in this bar.
void buildSecondBar(Builder& b, int64_t width, const std::string& fileName, const std::string& populationName,
                    double dotScale, const FieldLiveState& dotScaleField) {
    const float s = b.s;
    if (width >= 1) {
        b.fill(0, 40 * s, static_cast<float>(width), 30 * s, MacColor::panelBackground);
        b.fill(0, 70 * s - 1, static_cast<float>(width), 1, MacColor::border);
    }
    const std::string fileLabel = AppLocalization::lookup("ファイル:");
    b.text(fileLabel, 8 * s, 49 * s, 11, MacColor::textSecondary);
    const float fileRight =
        b.selector(fileName, 8 * s + measureTableCellText(fileLabel, 11, false, s) + 6 * s, "comp:fileSel");

    const std::string popLabel = AppLocalization::lookup("集団:");
    const float popLabelX = fileRight + 16 * s;
    b.text(popLabel, popLabelX, 49 * s, 11, MacColor::textSecondary);
    const float popRight =
        b.selector(populationName, popLabelX + measureTableCellText(popLabel, 11, false, s) + 6 * s, "comp:popSel");

    const std::string dotLabel = AppLocalization::lookup("軸上ドット:");
    const float dotLabelX = popRight + 20 * s;
    b.text(dotLabel, dotLabelX, 50 * s, 10, MacColor::textSecondary);
    const CompRect track{dotLabelX + measureTableCellText(dotLabel, 10, false, s) + 6 * s, 48 * s, 70 * s, 14 * s};
    // Maps a dotScale of 0.1 to 1.5 onto the slider's 0 to 1: 0.8 gives (0.8 - 0.1) / 1.4 = 0.5,
    // the middle. Code that turns a slider position back into a dotScale has to use the same
    // range.
    appendCenteredSliderGeom(b.out.geom, track.x, track.y, track.w, track.h,
                             static_cast<float>((dotScale - 0.1) / 1.4));
    b.out.redScaleTrack = track;
    b.out.redScaleFieldBox = {track.x + 70 * s + 6 * s, 44 * s, 44 * s, 22 * s};
    appendCompEditField(b.out, b.out.redScaleFieldBox, dotScaleField, b.atlas, s);
}

// Lists every channel, hidden ones included, since an unticked box is what brings a channel back.
void buildChannelFilters(Builder& b, int64_t width, const std::vector<CompChanInfo>& channels,
                         const std::set<int64_t>& hidden) {
    const float s = b.s;
    const float left = 8 * s;
    const float limit = static_cast<float>(width) - 8 * s;
    float x = left;
    float rowY = 73 * s;
    for (const CompChanInfo& ch : channels) {
        // Box, gap, name and 10 s of room at the end. At s = 1 a name 60 wide takes 87 and the
        // next item starts 95 further on. In a window 300 wide, items fit at 8, 103 and 198
        // (ending at 285, limit 292); the fourth would start at 293 and wraps.
        const float itemW = 13 * s + 4 * s + measureTableCellText(ch.name, 11, false, s) + 10 * s;
        // The first item of a row stays, however wide it is.
        if (x > left && x + itemW > limit) {
            x = left;
            rowY += 26 * s;
        }
        const float box = 13 * s;
        const float boxY = rowY + 4.5f * s;
        b.fill(x, boxY, box, box, MacColor::controlBackground);
        b.outline(x, boxY, box, box, MacColor::border);
        if (!hidden.contains(ch.mi)) appendCheckMark(b.out.geom, x, boxY, box, s);
        b.text(ch.name, x + 17 * s, rowY + 4 * s, 11, MacColor::textPrimary);
        // The name can be clicked as well as the box. The id carries mi, so it stays the same
        // whichever channels are hidden.
        b.out.hits.push_back({"comp:filter:" + std::to_string(ch.mi), x, rowY, itemW, 22 * s, std::nullopt});
        x += itemW + 8 * s;
    }
    // One row height below the last row, however many rows there were. With no channels there is
    // no row, and the grid moves up to where the first would have been.
    b.out.gridOriginY = channels.empty() ? 73 * s : rowY + 26 * s;
}

// Reads footerY, so the grid has to be laid out before it. With a footer state it draws the H and
// V rows side by side and keeps their rectangles; without one it shows only a hint, and the four
// rectangles keep the values they started with.
void buildFooter(Builder& b, int64_t width, int64_t height, const std::optional<CompFooterUIState>& footer,
                 const FieldLiveState& hField, const FieldLiveState& vField, const std::string& statusText) {
    const float s = b.s;
    const auto W = static_cast<float>(width);
    const float top = b.out.footerY;
    if (width >= 1) {
        b.fill(0, top, W, 64 * s, MacColor::controlBackground);
        b.fill(0, top, W, 1, MacColor::border);
    }
    if (footer) {
        b.text(footer->title, 8 * s, top + 4 * s, 10, kFooterText);
        // The 32 s are two margins of 8 s and a gap of 16 s. With W = 832 at s = 1 each row is 400
        // wide; V starts at 424 and ends at 824.
        const float rowWidth = (W - 32 * s) / 2;
        const float rowTop = top + 22 * s;
        const CompFooterRowRects h =
            buildCompFooterCoefRow("H", 8 * s, rowTop, footer->hCoef, hField, b.atlas, s, b.out, rowWidth);
        b.out.footerHTrack = h.track;
        b.out.footerHFieldBox = h.fieldBox;
        const CompFooterRowRects v = buildCompFooterCoefRow("V", 8 * s + rowWidth + 16 * s, rowTop, footer->vCoef,
                                                            vField, b.atlas, s, b.out, rowWidth);
        b.out.footerVTrack = v.track;
        b.out.footerVFieldBox = v.fieldBox;
    } else {
        b.text(AppLocalization::lookup("プロット内のセルをクリックすると、ここで補正係数を微調整できます。"), 8 * s,
               top + 4 * s, 10, kFooterText);
    }

    // Counted from the window's bottom edge, not from the footer. When the grid is above its
    // minimum height, both meet: footerY + 64 s is this same y.
    const float statusTop = static_cast<float>(height) - 22 * s;
    if (width >= 1) b.fill(0, statusTop, W, 22 * s, MacColor::controlBackground);
    b.text(statusText, 8 * s, statusTop + 4 * s, 11, MacColor::textSecondary);
}

}  // namespace

void appendCompEditorText(CompEditorLayout& layout, const std::string& text, float x, float y, float pointSize,
                          Float4 color, WinAnnotGlyphAtlas* atlas, float s) {
    appendCellTextGlyphs(text, x, y, pointSize, color, "left", false, atlas, s, layout.glyph);
}

// Appends in back to front order: white box, border, selection band, then the caret. The text goes
// to the glyph list. The insets of 4, 2 and 3 are device pixels and do not grow with the scale.
void appendCompEditField(CompEditorLayout& layout, const CompRect& box, const FieldLiveState& field,
                         WinAnnotGlyphAtlas* atlas, float s) {
    appendUIRect(layout.geom, box.x, box.y, box.w, box.h, LT::white);
    if (field.isEditing)
        appendRectOutline(layout.geom, box.x, box.y, box.w, box.h, 1.4f, MacColor::accent);
    else
        appendRectOutline(layout.geom, box.x, box.y, box.w, box.h, 1.0f, LT::border);
    // Needs both ends and a start below the end, so an empty or reversed range draws no band.
    if (field.isEditing && field.selStart && field.selEnd && *field.selStart < *field.selEnd) {
        // The width of the text before a position is that position's offset. Size 11 and the inset
        // of 4 must match the text drawn below, or band and caret would drift away from the
        // letters.
        const float a = measureUITextPrefix(*field.selStart, field.text, 11, s);
        const float e = measureUITextPrefix(*field.selEnd, field.text, 11, s);
        if (e - a > 0) appendUIRect(layout.geom, box.x + 4 + a, box.y + 2, e - a, box.h - 4, kSelectionBand);
    }
    // Centres the text as if it were 13.2 pixels high: a box of 22 puts it 4.4 below the top.
    appendCompEditorText(layout, field.text, box.x + 4, box.y + (box.h - 13.2f) / 2, 11, MacColor::textPrimary, atlas,
                         s);
    if (field.isEditing && field.caretPos) {
        const float c = measureUITextPrefix(*field.caretPos, field.text, 11, s);
        appendUIRect(layout.geom, box.x + 4 + c, box.y + 3, 1, box.h - 6, MacColor::textPrimary);
    }
}

// Lays out label, slider, hint, field and percent sign across rowWidth, and returns the slider and
// field rectangles for the caller to store. The field is fixed from the right end first, and the
// slider takes what remains.
CompFooterRowRects buildCompFooterCoefRow(const std::string& label, float x, float y, double coef,
                                          const FieldLiveState& field, WinAnnotGlyphAtlas* atlas, float s,
                                          CompEditorLayout& layout, float rowWidth) {
    appendCompEditorText(layout, label + ":", x, y + 4 * s, 11, MacColor::textPrimary, atlas, s);
    // The slider gives the key hint its room before the field; in a row too
    // narrow for both the hint is left out, never drawn under the field.
    const CompRect box{x + rowWidth - 76 * s, y - 2 * s, 56 * s, 20 * s};
    const std::string hint = "↑/↓ ±1;  Shift+↑/↓ ±0.1";
    const float hintW = measureTableCellText(hint, 9, false, s);
    const float trackX = x + 20 * s;
    const float roomForSlider = box.x - 6 * s - hintW - 6 * s - trackX;
    // At s = 1 with x = 8, rowWidth 400 and a hint 110 wide, the field is at 332 and the room is
    // 332 - 6 - 110 - 6 - 28 = 182, less than 0.7 × 296 = 207.2, so the slider gets 182 and the
    // hint just fits. With rowWidth 200 the room is -18: the slider keeps its minimum of 30, and
    // the test below drops the hint.
    const float sliderW = std::max(30 * s, std::min(0.7f * (rowWidth - 104 * s), roomForSlider));
    const CompRect track{trackX, y, sliderW, 16 * s};
    // Adding 1 and halving maps -1 to 1 onto the slider's 0 to 1, so a signedSqrt result of 0 sits
    // in the middle and 0.5 at 0.75.
    appendCenteredSliderGeom(layout.geom, track.x, track.y, track.w, track.h,
                             static_cast<float>((CompMath::signedSqrt(coef) + 1) / 2));
    if (track.x + track.w + 6 * s + hintW + 6 * s <= box.x)
        appendCompEditorText(layout, hint, track.x + track.w + 6 * s, y + 3 * s, 9, MacColor::textSecondary, atlas, s);
    appendCompEditField(layout, box, field, atlas, s);
    appendCompEditorText(layout, "%", box.x + box.w + 4 * s, y + 4 * s, 11, MacColor::textPrimary, atlas, s);
    return {track, box};
}

// Only measures: the scratch layout stays empty and the null atlas is never used. The sum is the
// one buildTopBar compares with the window width, so a window at least this wide with withTitle
// set shows the title.
float compEditorTopBarWidth(int64_t dpi, bool withTitle) {
    CompEditorLayout scratch;
    const Builder b{scratch, nullptr, dpi < 1 ? 1.0f : static_cast<float>(dpi) / 96.0f};
    const TopBarWidths w = topBarWidths(b);
    return 8 * b.s + (withTitle ? w.title : 0) + w.left + w.right + 2 * b.s;
}

CompEditorLayout buildCompEditorLayout(int64_t width, int64_t height, int64_t dpi, WinAnnotGlyphAtlas* atlas,
                                       const std::string& fileName, const std::string& populationName,
                                       const std::vector<CompChanInfo>& channels, const std::set<int64_t>& hidden,
                                       double dotScale, const std::string& statusText, float scrollX, float scrollY,
                                       const std::optional<CompFooterUIState>& footer,
                                       const FieldLiveState& dotScaleField, const FieldLiveState& hField,
                                       const FieldLiveState& vField) {
    CompEditorLayout out = CompEditorLayout::init();
    // A dpi of 144 gives 1.5, and anything below 1 gives 1. compEditorTopBarWidth uses the same
    // rule, and the two must stay equal for its answer to hold.
    const float s = dpi < 1 ? 1.0f : static_cast<float>(dpi) / 96.0f;
    Builder b{out, atlas, s};
    buildTopBar(b, width);
    buildSecondBar(b, width, fileName, populationName, dotScale, dotScaleField);
    buildChannelFilters(b, width, channels, hidden);
    // Has to stay between the filters, which set its top edge, and the footer, which needs the
    // footerY it sets.
    appendCompEditorGrid(out, width, height, s, atlas, channels, hidden, scrollX, scrollY);
    buildFooter(b, width, height, footer, hField, vField, statusText);
    return out;
}
