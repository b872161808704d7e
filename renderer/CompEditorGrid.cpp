/*
 * Lays out the scrolled channel matrix between the filter rows and the footer. Hidden channels are
 * dropped first, then one cell size fixes the position of every column and row. Heads and cells
 * are first appended to the shared lists and then cut off into lists of their own, so each block
 * must finish its detach before the next one starts. What is appended outside those blocks, such
 * as backgrounds and the final border, stays in the shared geometry.
 */
#include "renderer/CompEditorGrid.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/AppLocalization.h"
#include "renderer/CompTableCells.h"
#include "renderer/MacColor.h"
#include "renderer/UIPrimitives.h"

namespace {

constexpr Float4 kOutside{0.8f, 0.8f, 0.8f, 1};
constexpr Float4 kDiagonal{0.95f, 0.95f, 0.95f, 1};
constexpr Float4 kCellFrame{0.6f, 0.6f, 0.6f, 1};

// The channel name is passed on as the hit's last field as well, the place where buttons put their
// tooltip.
void appendHeadCell(CompEditorLayout& out, const std::string& name, float x, float y, float w, float h,
                    float rotation, std::string id, WinAnnotGlyphAtlas* atlas, float s) {
    appendTextCellGeom(name, x, y, w, h, 16, MacColor::textPrimary, true, rotation, CompEditorColor::compHeadFill,
                       out.geom, out.glyph, atlas, s);
    appendRectOutlineGeom(out.geom, x, y, w, h, 1, MacColor::separator);
    out.hits.push_back({std::move(id), x, y, w, h, name});
}

// Stands in for the whole grid when no channel is visible. The message depends on whether there
// are no channels at all or all are hidden. footerY is still set here, because the footer is
// placed from it.
void appendEmptyGrid(CompEditorLayout& out, int64_t width, float s, WinAnnotGlyphAtlas* atlas, bool noChannels,
                     float y0, float vpH) {
    if (width >= 1 && vpH > 0) appendUIRect(out.geom, 0, y0, static_cast<float>(width), vpH, kOutside);
    const std::string message =
        noChannels ? AppLocalization::lookup("補正対象の蛍光チャンネルが不足しています。")
                   : AppLocalization::lookup(
                         "すべてのチャンネルが非表示です。上のチェックボックスで表示するチャンネルを選択してください。");
    appendCellTextGlyphs(message, 12 * s, y0 + 12 * s, 12, MacColor::textSecondary, "left", false, atlas, s,
                         out.glyph);
    out.footerY = y0 + vpH;
}

}  // namespace

// With width 648, s = 1 and 6 channels, (648 - 48) / 6 gives cells of 100. The 48 exceeds the
// head's 32, so such a grid ends at 632 and leaves a narrow strip at the right. Below 70 the cells
// stop shrinking and the grid becomes wider than the window.
float compEditorCellSize(int64_t width, float s, int64_t visibleCount) {
    if (visibleCount < 1) return 70 * s;
    const double c = std::floor((static_cast<double>(width) / s - 48) / static_cast<double>(visibleCount));
    // Written so that a NaN (a scale that is not a number) lands on the
    // smallest cell rather than passing through.
    const double kept = c >= 160 ? 160 : c > 70 ? c : 70;
    return static_cast<float>(kept) * s;
}

void appendCompEditorGrid(CompEditorLayout& out, int64_t width, int64_t height, float s,
                          WinAnnotGlyphAtlas* atlas, const std::vector<CompChanInfo>& channels,
                          const std::set<int64_t>& hidden, float scrollX, float scrollY) {
    const float y0 = out.gridOriginY;
    const auto W = static_cast<float>(width);
    const float head = 32 * s;
    // Height left after the 64 s footer and the 22 s status line: at s = 1, height 700 and y0 100
    // leave 514. It never drops below 80 s, even in a very low window.
    const float vpH = std::max(80 * s, static_cast<float>(height) - y0 - 64 * s - 22 * s);

    // Pointers into the caller's vector, good only during this call. An index into this list is
    // the position among visible channels, not the channel's mi.
    std::vector<const CompChanInfo*> vis;
    for (const CompChanInfo& ch : channels)
        if (!hidden.contains(ch.mi)) vis.push_back(&ch);
    if (vis.empty()) {
        appendEmptyGrid(out, width, s, atlas, channels.empty(), y0, vpH);
        return;
    }

    const auto n = static_cast<int64_t>(vis.size());
    const float cell = compEditorCellSize(width, s, n);
    const float total = static_cast<float>(n) * cell + head;
    out.gridTotalW = total;
    out.gridTotalH = total;
    // Column 0 starts right of the row heads and moves left with the scroll: with cell 100, head
    // 32 and scrollX 50, column 0 is at -18 and column 1 at 82.
    const auto colX = [&](int64_t j) { return static_cast<float>(j) * cell + head - scrollX; };
    const auto rowY = [&](int64_t i) { return static_cast<float>(i) * cell + y0 + head - scrollY; };
    // Strict comparisons leave out a column that merely touches the head or the right edge.
    const auto colVisible = [&](float x) { return x + cell > head && x < W; };
    const auto rowVisible = [&](float y) { return y + cell > y0 + head && y < y0 + vpH; };

    // Grey where the grid does not reach: right of it, then below it.
    if (W > total && vpH > 0) appendUIRect(out.geom, total, y0, W - total, vpH, kOutside);
    // Stops at the strip already filled on the right, so the two grey areas do not overlap.
    const float coveredW = std::min(W, total);
    if (vpH > total && coveredW > 0) appendUIRect(out.geom, 0, y0 + total, coveredW, vpH - total, kOutside);

    if (width >= 1) appendUIRect(out.geom, 0, y0, W, head, CompEditorColor::compHeadFill);
    // Taken after the head band is appended, so the band stays in the shared list and only the
    // head cells move out. Both marks have to be read again before the next block.
    size_t geomMark = out.geom.size();
    size_t glyphMark = out.glyph.size();
    for (int64_t j = 0; j < n; ++j) {
        const float x = colX(j);
        if (!colVisible(x)) continue;
        appendHeadCell(out, vis[j]->name, x, y0, cell, head, 0, "compcolhead:" + std::to_string(j), atlas, s);
    }
    out.colHeadGeom = detachGeomTail(geomMark, out.geom);
    out.colHeadGlyph = detachGlyphTail(glyphMark, out.glyph);
    out.colHeadClip = {head, y0, std::max(0.0f, W - head), head};

    if (head > 0 && vpH > 0) appendUIRect(out.geom, 0, y0, head, vpH, CompEditorColor::compHeadFill);
    geomMark = out.geom.size();
    glyphMark = out.glyph.size();
    for (int64_t i = 0; i < n; ++i) {
        const float y = rowY(i);
        if (!rowVisible(y)) continue;
        // Width and height trade places compared with a column head, and the name is turned by -90
        // degrees to run along the row.
        appendHeadCell(out, vis[i]->name, 0, y, head, cell, -90, "comprowhead:" + std::to_string(i), atlas, s);
    }
    out.rowHeadGeom = detachGeomTail(geomMark, out.geom);
    out.rowHeadGlyph = detachGlyphTail(glyphMark, out.glyph);
    out.rowHeadClip = {0, y0 + head, head, std::max(0.0f, vpH - head)};

    // Cells add no text, so only the geometry needs a mark here.
    geomMark = out.geom.size();
    for (int64_t i = 0; i < n; ++i) {
        const float y = rowY(i);
        if (!rowVisible(y)) continue;
        const CompChanInfo& r = *vis[i];
        for (int64_t j = 0; j < n; ++j) {
            const float x = colX(j);
            if (!colVisible(x)) continue;
            const CompChanInfo& c = *vis[j];
            // A channel against itself gets a plain fill and an entry flagged true, but neither a
            // frame nor a hit.
            if (r.mi == c.mi) {
                appendUIRect(out.geom, x, y, cell, cell, kDiagonal);
                out.cells.push_back({r.mi, r.ci, c.mi, c.ci, x, y, cell, cell, true});
                continue;
            }
            // The entry keeps the full, uncut rectangle, unlike the hit below.
            out.cells.push_back({r.mi, r.ci, c.mi, c.ci, x, y, cell, cell, false});
            appendRectOutlineGeom(out.geom, x, y, cell, cell, 1, kCellFrame);
            // The hit covers only what shows between the heads and the footer.
            const float hx0 = std::max(x, head), hx1 = std::min(W, x + cell);
            const float hy0 = std::max(y, y0 + head), hy1 = std::min(y0 + vpH, y + cell);
            // A column at -18 with cell 100 and head 32 gives a hit from 32 to 82. Without the
            // cut, a cell scrolled under a head would also claim clicks on the head.
            if (hx1 - hx0 > 0 && hy1 - hy0 > 0)
                out.hits.push_back({"comp:cell:" + std::to_string(r.mi) + ":" + std::to_string(c.mi), hx0, hy0,
                                    hx1 - hx0, hy1 - hy0, std::nullopt});
        }
    }
    out.cellFrameGeom = detachGeomTail(geomMark, out.geom);
    out.cellClip = {head, y0 + head, std::max(0.0f, W - head), std::max(0.0f, vpH - head)};

    appendRectOutlineGeom(out.geom, head, y0 + head, W - head, vpH - head, 1, MacColor::border);
    out.footerY = y0 + vpH;
}
