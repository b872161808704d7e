/*
 * Turns one sample or gate row into shapes, glyphs and hit areas appended to the caller's lists.
 * The row is laid out from both ends: the check box and dot, or the swatch, fix where the name
 * starts, the Date column fixes where the unique switch and axis label end, and the name is
 * shortened to what remains. The area of the whole row is pushed after the smaller ones it
 * overlaps, so a search that takes the first match finds those.
 */
#include "renderer/GateTreeRowChrome.h"

#include <algorithm>
#include <optional>

#include "base/AppLocalization.h"
#include "base/NumberFormat.h"
#include "renderer/MacColor.h"

namespace {

constexpr Float4 kAxisLabelGrey{136.0f / 255, 136.0f / 255, 136.0f / 255, 1};    // #888888
constexpr Float4 kUniqueLabelGrey{170.0f / 255, 170.0f / 255, 170.0f / 255, 1};  // #aaaaaa
constexpr Float4 kNoColourSwatch{0.5f, 0.5f, 0.5f, 1};

// An absent percentage reads "100%", as for samples. A present one is taken to be in percent
// already: the sign is added with no scaling by 100.
std::string percentText(const std::optional<double>& pct) { return pct ? base::formatFixed(*pct, 1) + "%" : "100%"; }

}  // namespace

void appendGateTreeRow(const GateTreeRow& row, int64_t index, float rowY, const GateTreeRowLayout& L,
                       const std::set<int64_t>& selectedRows, const std::set<std::string>& checkedSamples,
                       WinAnnotGlyphAtlas* atlas, std::vector<GeomVertexGPU>& geom,
                       std::vector<AnnotGlyphVertex>& glyph, std::vector<UIHit>& hits) {
    const float s = L.s;
    const float rowH = 20 * s;
    const std::string i = std::to_string(index);
    const CGRect treeClip(0, L.treeY0, L.panelW, L.treeClipH);
    const CGRect nameClip(0, L.treeY0, std::max(L.dateX, 0.0f), L.treeClipH);
    const auto indent = static_cast<float>(row.depth) * 4 * s;

    if (selectedRows.contains(index))
        appendClippedRect(0, rowY, L.panelW, rowH, MacColor::selectionBackground, treeClip, false, geom);

    // The last three stay 0 for a sample, which makes uX below equal dateX, so its name may use
    // the room of the missing switch.
    float textX = 0, uniqueW = 0, gapU = 0, wU = 0;
    if (!row.isSample()) {
        const float sx = indent + L.nameX + 2 * s;
        appendFilledRoundedRect(geom, sx, rowY + 10 * s - 4.5f * s, 9 * s, 9 * s, 2 * s,
                                row.colors.empty() ? kNoColourSwatch : row.colors.front(), CGRect(), true);
        hits.push_back({"gateswatch:" + i, sx + 4.5f * s - 5 * s, rowY + 10 * s - 5 * s, 10 * s, 10 * s,
                        AppLocalization::lookup("クリックで色を変更")});
        textX = sx + 9 * s + 4 * s;
        uniqueW = 12 * s;
        gapU = 4 * s;
        wU = labelWidth("U", 9, false, s);
    } else {
        // The box ignores the indent and stays 9 s from the panel's left edge. Its state is looked
        // up by file name, while the row selection goes by index.
        const float bx = 9 * s, by = rowY + 4 * s;
        appendCheckBox(geom, bx, by, s, treeClip, false);
        if (checkedSamples.contains(row.fileName())) appendCheckMark(geom, bx, by, 12 * s, s);
        hits.push_back({"filecheck:" + i, bx, by, 12 * s, 12 * s, std::nullopt});
        const float cx = indent + L.nameX + 2 * s + 7 * s, cy = rowY + 10 * s;
        appendSampleDot(cx, cy, 7 * s, row.colors, geom);
        hits.push_back({"filedot:" + i, cx - 7 * s, cy - 7 * s, 14 * s, 14 * s, std::nullopt});
        // A sample's name starts at nameX + 20 s (depth 0), that of a gate at depth 1 at nameX +
        // 19 s (4 + 2 + 9 + 4).
        textX = cx + 7 * s + 4 * s;
    }

    const bool hasAxis = !row.axisLabel.empty();
    const float gapA = hasAxis ? 4 * s : 0;
    const float wA = hasAxis ? labelWidth(row.axisLabel, 9, false, s) : 0;
    // Measured leftwards from the Date column. With s = 1, dateX = 200, "U" 6 wide, an axis label
    // 30 wide and textX = 40, uX is 178, the label starts at 144 and the name gets 100 pixels,
    // ending 4 before the label.
    const float uX = L.dateX - uniqueW - gapU - wU;
    const float avail = uX - gapA - wA - 4 * s - textX;
    const std::string shown = middleTruncateToWidth(row.name, avail, s);
    // Texts are centred on the row's middle, where its check boxes, dot and
    // swatch are centred.
    const float middle = rowY + rowH / 2;
    appendLabel(shown, textX, labelTopCentredOn(middle, shown, 11, false, s), 11, MacColor::textPrimary, false,
                nameClip, false, atlas, s, glyph);
    if (!row.isSample())
        hits.push_back(
            {"gatename:" + i, textX, rowY, std::min(avail, labelWidth(shown, 11, false, s)), rowH, row.name});

    if (hasAxis)
        appendLabel(row.axisLabel, uX - gapA - wA, labelTopCentredOn(middle, row.axisLabel, 9, false, s), 9,
                    kAxisLabelGrey, false, nameClip, false, atlas, s, glyph);

    if (!row.isSample()) {
        appendLabel("U", uX, labelTopCentredOn(middle, "U", 9, false, s), 9, kUniqueLabelGrey, false, nameClip, false,
                    atlas, s, glyph);
        hits.push_back(
            {"gateulabel:" + i, uX, rowY + 6 * s, wU, 9 * s, AppLocalization::lookup("Unique: ONで独立ゲート")});
        // These 12 s are the uniqueW already taken off the name's room, so the box ends exactly at
        // the Date column.
        const float bx = L.dateX - 12 * s, by = rowY + 4 * s;
        appendCheckBox(geom, bx, by, s, nameClip, false);
        if (row.unique) appendCheckMark(geom, bx, by, 12 * s, s);
        hits.push_back({"gateunique:" + i, bx, by, 12 * s, 12 * s,
                        AppLocalization::lookup("Unique: ONにすると他のサンプルに変更が反映されません（独立ゲート）")});
    }

    if (!row.date.empty())
        appendLabel(row.date, L.dateX, labelTopCentredOn(middle, row.date, 10, false, s), 10, MacColor::textSecondary,
                    false, treeClip, false, atlas, s, glyph);
    const std::string count = std::to_string(row.count);
    // Right-aligned, so the text must be measured at the size it is drawn in: 25 pixels of text in
    // a 40-pixel column at 200 start at 215.
    appendLabel(count, L.countX + L.countW - labelWidth(count, 10, false, s),
                labelTopCentredOn(middle, count, 10, false, s), 10, MacColor::textSecondary, false, treeClip, false,
                atlas, s, glyph);
    const std::string pct = percentText(row.pctParent);
    appendLabel(pct, L.pctX + L.pctW - labelWidth(pct, 10, false, s), labelTopCentredOn(middle, pct, 10, false, s),
                10, MacColor::accentGreen, false, treeClip, false, atlas, s, glyph);

    hits.push_back(
        {"gaterow:" + i, 0, rowY, L.panelW, rowH,
         row.isSample()
             ? AppLocalization::lookup(
                   "上のグループタブにドラッグでグループへ追加（複数選択：チェックボックスで選んでからドラッグ）")
             : AppLocalization::lookup("クリックでプロット表示")});
}
