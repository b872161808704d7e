/*
 * Builds one frame's workspace chrome by appending to three flat lists in paint order, since later
 * triangles cover earlier ones: desk background and grid, hints, desk header, then the file list
 * panel. Within the panel, the layout runs from both ends. The group bar reports its height, which
 * fixes where the sort header and tree begin, while the drop zone is measured up from the window's
 * bottom edge, and the tree gets the space between. The same scale, column positions and clamped
 * scroll offset serve drawing, hit areas and the numbers handed back, so they must be changed
 * together.
 */
#include "renderer/WorkspaceChrome.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "base/AppLocalization.h"
#include "renderer/GateTreeRowChrome.h"
#include "renderer/GroupBar.h"
#include "renderer/MacColor.h"
#include "renderer/UIPrimitives.h"

namespace {

const CGRect kNoClip;

// Holds references, so passing it by value still appends to the caller's vectors. It is valid only
// while the object owning those vectors lives.
struct Lists {
    std::vector<GeomVertexGPU>& geom;
    std::vector<AnnotGlyphVertex>& glyph;
    std::vector<UIHit>& hits;
};

// A one-pixel-framed pill button: grey frame, white face when enabled,
// panel grey when not, with its caption in text or frame colour.
void appendPillButton(Lists out, float x, float y, float w, float h, float s, const std::string& caption, bool enabled,
                      WinAnnotGlyphAtlas* atlas) {
    appendFilledRoundedRect(out.geom, x, y, w, h, 10 * s, MacColor::border, kNoClip, true);
    // The frame is a full pill in the border colour, and the face laid over it is one pixel
    // smaller on each side. Its radius shrinks by that pixel too, so the corners stay concentric
    // (10 and 9 at scale 1), and is held at 0 for very small scales. A pill no wider than its two
    // frame pixels gets no face.
    if (w - 2 > 0)
        appendFilledRoundedRect(out.geom, x + 1, y + 1, w - 2, h - 2, std::max(10 * s - 1, 0.0f),
                                enabled ? MacColor::controlBackground : MacColor::panelBackground, kNoClip, true);
    appendLabel(caption, x + 8 * s, 9 * s, 10, enabled ? MacColor::textPrimary : MacColor::border, false, kNoClip, true,
                atlas, s, out.glyph);
}

// A label centred on cx, measured at its own size without bold.
void appendCentredHint(Lists out, const std::string& text, float cx, float y, float size, float s,
                       WinAnnotGlyphAtlas* atlas) {
    if (atlas == nullptr || text.empty()) return;
    appendLabel(text, cx - labelWidth(text, size, false, s) / 2, y, size, MacColor::textTertiary, false, kNoClip, true,
                atlas, s, out.glyph);
}

// Adds an arrow only to the title whose key equals sortOrder: with "date" and sortReverse set,
// Date becomes "Date ▼" and Name stays plain. A sortOrder matching neither key leaves both without
// an arrow.
std::string sortTitle(const char* base, const char* key, const std::string& sortOrder, bool sortReverse) {
    std::string title = base;
    if (sortOrder == key) title += sortReverse ? " ▼" : " ▲";
    return title;
}

}  // namespace

WorkspaceChrome buildWorkspaceChrome(int64_t width, int64_t height, int64_t dpi, WinAnnotGlyphAtlas* atlas,
                                     const std::vector<std::string>& groupNames, int64_t activeGroup,
                                     const std::vector<GateTreeRow>& rows, const std::set<int64_t>& selectedRows,
                                     bool hideDeskHints, const std::set<std::string>& checkedSamples,
                                     const std::vector<int64_t>& groupMemberCounts, bool allChecked,
                                     float groupBarScrollX, bool groupBarCentre, std::optional<float> panelWidth,
                                     const std::string& sortOrder, bool sortReverse, float treeScrollY, bool canUndo,
                                     int64_t renameIndex, const FieldLiveState& renameEdit,
                                     std::optional<int64_t> hoveredGroup, bool fileListVisible) {
    WorkspaceChrome c;
    Lists out{c.geom, c.glyph, c.hits};
    // Scale relative to 96 dpi: 144 gives 1.5, and 0 falls back to 1. It is always positive, so
    // the grid pitch below is too and the grid loops advance.
    const float s = static_cast<float>(dpi < 1 ? 96 : dpi) / 96.0f;
    const auto W = static_cast<float>(width);
    const auto H = static_cast<float>(height);
    const float bandH = 38 * s;
    // The default scales with dpi (680 pixels at 192 dpi), but a given width is already in pixels.
    // A hidden list forces 0 even when a width is given, which lets the desk start at the left
    // edge.
    const float panelW = fileListVisible ? panelWidth.value_or(340 * s) : 0;
    c.menuH = 0;
    c.panelW = panelW;
    c.deskX = panelW;
    c.deskY = bandH;
    // A panel wider than the window, or a window lower than the header band, leaves a desk of size
    // 0 rather than a negative one.
    c.deskW = std::max(W - panelW, 0.0f);
    c.deskH = std::max(H - bandH, 0.0f);

    // A strip 20 s wide centred on the panel's right edge, 330 to 350 for a 340 panel at scale 1.
    // Being pushed first, it wins over whatever it overlaps, such as the last two pixels of the
    // undo button, which ends at 332.
    if (fileListVisible) c.hits.push_back({"divider", panelW - 10 * s, 0, 20 * s, H, std::nullopt});

    if (width > 0 && height > 0) appendUIRect(c.geom, 0, 0, W, H, MacColor::deskBackground);

    // Desk grid: every vertical line first, then every horizontal one.
    const float pitch = 24 * s;
    if (W >= panelW && c.deskH > 0) {
        for (int64_t k = 0;; ++k) {
            // Multiplying by k instead of adding the pitch repeatedly keeps rounding errors from
            // building up. With W 1000, a 340 panel and scale 1, k runs from 0 to 27 and the last
            // line is at 988.
            const float x = panelW + static_cast<float>(k) * pitch;
            // The negated test also ends the loop if x is NaN, where x > W would never become
            // true.
            if (!(x <= W)) break;
            appendUIRect(c.geom, x, bandH, 1, c.deskH, MacColor::deskGrid);
        }
    }
    if (H >= bandH && c.deskW > 0) {
        for (int64_t k = 0;; ++k) {
            const float y = bandH + static_cast<float>(k) * pitch;
            if (!(y <= H)) break;
            appendUIRect(c.geom, panelW, y, c.deskW, 1, MacColor::deskGrid);
        }
    }

    if (!hideDeskHints) {
        const float cx = c.deskX + c.deskW * 0.5f, cy = c.deskY + c.deskH * 0.5f;
        appendCentredHint(out, AppLocalization::lookup("サンプルをダブルクリックしてグラフを開いてください"), cx,
                          cy - 8 * s, 14, s, atlas);
        appendCentredHint(out,
                          AppLocalization::lookup("（ゲートをダブルクリックすると、その集団をさらに展開できます）"), cx,
                          cy + 14 * s, 12, s, atlas);
    }

    if (c.deskW > 0) {
        appendUIRect(c.geom, c.deskX, 0, c.deskW, bandH, MacColor::panelBackground);
        appendUIRect(c.geom, c.deskX, bandH - 1, c.deskW, 1, MacColor::border);
    }

    const float bx = c.deskX + 12 * s, by = bandH * 0.5f - 10 * s;
    appendFileListToggleIcon(c.geom, bx, by, 20 * s, s);
    c.hits.push_back({"toggleFileList", bx, by, 20 * s, 20 * s,
                      fileListVisible ? AppLocalization::lookup("ファイルリストを閉じる")
                                      : AppLocalization::lookup("ファイルリストを開く")});
    appendLabel(AppLocalization::lookup("ワークスペース"), bx + 20 * s + 8 * s, bandH * 0.5f - 8 * s, 13,
                MacColor::textPrimary, true, kNoClip, true, atlas, s, c.glyph);

    // With the list hidden, the result ends here: the toggle is the only hit area, and the group
    // bar and tree fields keep their zero defaults, scroll offsets included.
    if (!fileListVisible) return c;

    // Panel and its header.
    if (height > 0 && panelW > 0) appendUIRect(c.geom, 0, 0, panelW, H, MacColor::panelBackground);
    if (height > 0) appendUIRect(c.geom, panelW - 1, 0, 1, H, MacColor::border);
    appendLabel(AppLocalization::lookup("FCSファイル"), 8 * s, 6 * s, 12, MacColor::textPrimary, true, kNoClip, true,
                atlas, s, c.glyph);

    const std::string undoCaption = AppLocalization::lookup("↩ 取り消し");
    // Measured at size 10 without bold, as appendPillButton draws it, plus 8 s of padding on each
    // side. The two must agree or the caption will not fit its pill.
    const float uw = labelWidth(undoCaption, 10, false, s) + 16 * s;
    // The buttons are placed from the right edge inwards. With a 340 panel at scale 1 and a
    // 50-pixel caption, uw is 66 and ux is 266; the delete button then ends 6 s to the left of
    // that, at 260.
    const float ux = panelW - 8 * s - uw;
    appendPillButton(out, ux, 5 * s, uw, 20 * s, s, undoCaption, canUndo, atlas);
    if (canUndo)
        c.hits.push_back({"wsundo", ux, 5 * s, uw, 20 * s,
                          AppLocalization::lookup("ゲートの作成・コピー・変更を取り消す (Cmd/Ctrl+Z)")});

    // A negative activeGroup means no particular group is chosen, so the button deletes samples
    // outright; otherwise it only takes them out of the group.
    const bool allSamples = activeGroup < 0;
    const std::string deleteCaption =
        allSamples ? AppLocalization::lookup("選択削除") : AppLocalization::lookup("グループから除外");
    const std::string deleteTip = allSamples ? AppLocalization::lookup("選択中のサンプルを完全に削除")
                                             : AppLocalization::lookup("グループから除外（All Samplesには残ります）");
    const float dw = labelWidth(deleteCaption, 10, false, s) + 16 * s;
    const float dx = ux - 6 * s - dw;
    const bool canDelete = !checkedSamples.empty();
    appendPillButton(out, dx, 5 * s, dw, 20 * s, s, deleteCaption, canDelete, atlas);
    // A disabled button is still drawn but has no hit area, so it can be neither clicked nor
    // hovered for its tip.
    if (canDelete) c.hits.push_back({"wsdelete", dx, 5 * s, dw, 20 * s, deleteTip});

    if (panelW > 0) appendUIRect(c.geom, 0, 30 * s, panelW, 1, MacColor::separator);

    // The group bar, built exactly as the shell builds it alone.
    const size_t geomStart = c.geom.size(), glyphStart = c.glyph.size(), hitsStart = c.hits.size();
    GroupBarBuildResult bar =
        buildGroupBarChrome(atlas, dpi, 0, panelW, groupNames, activeGroup, groupMemberCounts, groupBarScrollX,
                            groupBarCentre, renameIndex, renameEdit, hoveredGroup, std::nullopt, std::nullopt, 0);
    c.geom.insert(c.geom.end(), bar.geom.begin(), bar.geom.end());
    c.glyph.insert(c.glyph.end(), bar.glyph.begin(), bar.glyph.end());
    c.hits.insert(c.hits.end(), std::make_move_iterator(bar.hits.begin()), std::make_move_iterator(bar.hits.end()));
    c.groupBarGeomRange = {geomStart, c.geom.size()};
    c.groupBarGlyphRange = {glyphStart, c.glyph.size()};
    c.groupBarHitsRange = {hitsStart, c.hits.size()};
    c.groupBarScrollX = bar.scrollX;
    c.groupBarContentW = bar.contentW;
    c.groupBarClipW = bar.clipW;
    c.groupBarY = bar.groupBarY;
    c.groupBarH = bar.groupBarH;
    c.groupBarScrollTrackX = bar.scrollTrackX;
    c.groupBarScrollTrackW = bar.scrollTrackW;
    c.groupBarScrollBarY = bar.scrollBarY;
    c.groupBarScrollBarH = bar.scrollBarH;
    c.groupBarScrollThumbX = bar.scrollThumbX;
    c.groupBarScrollThumbW = bar.scrollThumbW;

    // Vertical layout of the list below the bar. The bar draws its bottom
    // line 10 s below its pills (and its scroll bar); the sort header starts
    // under that line rather than having it run through the titles.
    const float headerTop = bar.groupBarY + bar.groupBarH + 10 * s + bar.scrollBarSpace + 1 * s;
    const float headerH = 18 * s;
    const float rowH = 20 * s;
    // Leaves room for the 18 s header and the separator line drawn directly under it.
    const float treeY0 = headerTop + 19 * s;
    // The zone is 60 s high, which leaves a 10 s margin beneath it: 830 to 890 in a window 900
    // high at scale 1.
    const float dropTop = H - 70 * s;
    const float treeClipH = std::max(dropTop - treeY0, 0.0f);
    const float treeContentH = static_cast<float>(rows.size()) * rowH;
    // For example, 50 rows at scale 1 are 1000 high; in a visible area of 600 that allows 400 of
    // scrolling, so a requested offset of 500 becomes 400.
    const float maxScroll = std::max(treeContentH - treeClipH, 0.0f);
    // Written so that a NaN offset ends at the top rather than at the bottom.
    const float scrollY = std::min(treeScrollY > 0 ? treeScrollY : 0.0f, maxScroll);
    // Overflow of half a pixel or less shows no scroll bar. This also guards the thumb arithmetic
    // below, which divides by maxScroll and treeContentH.
    const bool scrolls = maxScroll > 0.5f;

    // Columns, right to left.
    const float colRight = panelW - 8 * s - (scrolls ? 12 * s : 0);
    const float pctW = std::max(46 * s, labelWidth("%", 10, false, s));
    const float pctX = colRight - pctW;
    const float countW = 46 * s;
    const float countX = pctX - countW;
    // Both arrows are measured whatever the current order, so toggling the sort never changes the
    // column width.
    const float dateW = std::max({32 * s, labelWidth("Date ▲", 10, false, s), labelWidth("Date ▼", 10, false, s)});
    const float dateX = countX - dateW;
    const float nameX = 23 * s;
    // The name column takes whatever the fixed columns leave over, so it alone absorbs a change of
    // panel width.
    const float nameW = dateX - nameX;

    // Sort header.
    const float boxY = headerTop + 1 * s;
    appendCheckBox(c.geom, 9 * s, boxY, s, kNoClip, true);
    if (allChecked) appendCheckMark(c.geom, 9 * s, boxY, 12 * s, s);
    c.hits.push_back({"selectall", 9 * s, boxY, 12 * s, 12 * s, AppLocalization::lookup("全サンプル選択")});
    // The titles share the middle of the select-all box.
    const float titleY = labelTopCentredOn(boxY + 6 * s, "Name", 10, true, s);
    const auto title = [&](const std::string& text, float x, const CGRect& clip, bool noClip) {
        appendLabel(text, x, titleY, 10, MacColor::textSecondary, true, clip, noClip, atlas, s, c.glyph);
    };
    const std::string nameTitle = sortTitle("Name", "name", sortOrder, sortReverse);
    title(nameTitle, nameX + (nameW - labelWidth(nameTitle, 10, false, s)) * 0.5f, kNoClip, true);
    title(sortTitle("Date", "date", sortOrder, sortReverse), dateX, CGRect(dateX, headerTop, dateW, headerH), false);
    title("Count", countX + (countW - labelWidth("Count", 10, false, s)) * 0.5f,
          CGRect(countX, headerTop, countW, headerH), false);
    title("%", pctX + (pctW - labelWidth("%", 10, false, s)) * 0.5f, CGRect(pctX, headerTop, pctW, headerH), false);
    c.hits.push_back({"sort:name", nameX, headerTop, nameW, headerH, AppLocalization::lookup("名前順に並べ替え")});
    c.hits.push_back({"sort:date", dateX, headerTop, dateW, headerH, AppLocalization::lookup("日付順に並べ替え")});
    appendUIRect(c.geom, 0, headerTop + headerH, panelW, 1, MacColor::separator);

    // Tree rows: only those reaching into the visible area are drawn.
    c.treeScrollY = scrollY;
    c.treeContentH = treeContentH;
    c.treeClipH = treeClipH;
    c.treeY0 = treeY0;
    c.treeClipW = panelW;
    // Rows get the same column numbers as the sort header, which keeps their cells under the
    // titles.
    GateTreeRowLayout layout;
    layout.s = s;
    layout.panelW = panelW;
    layout.treeY0 = treeY0;
    layout.treeClipH = treeClipH;
    layout.nameX = nameX;
    layout.dateX = dateX;
    layout.countX = countX;
    layout.countW = countW;
    layout.pctX = pctX;
    layout.pctW = pctW;
    for (size_t i = 0; i < rows.size(); ++i) {
        const float rowY = treeY0 + static_cast<float>(i) * rowH - scrollY;
        // Rows wholly above the area are skipped, and the first one starting at or below dropTop
        // ends the loop. With treeY0 100, scrollY 50 and 20-pixel rows, rows 0 and 1 are skipped
        // and row 2, at 90 to 110, is the first drawn although it is partly above the area.
        if (treeY0 >= rowY + rowH) continue;
        if (rowY >= dropTop) break;
        appendGateTreeRow(rows[i], static_cast<int64_t>(i), rowY, layout, selectedRows, checkedSamples, atlas, c.geom,
                          c.glyph, c.hits);
    }

    if (scrolls) {
        const float barX = panelW - 3 * s - 9 * s, barW = 9 * s;
        const float trackY = treeY0 + 2 * s, trackH = treeClipH - 4 * s;
        // The thumb takes the visible share of the track but never less than 24 s, so it stays
        // large enough to grab in a long list. At scale 1, showing 600 of 1000 gives 0.6 of a 596
        // track, about 358.
        const float thumbH = std::max(24 * s, treeClipH / treeContentH * trackH);
        // Scaled over the track minus the thumb, so that at full scroll the thumb's lower end
        // meets the track's end even when the minimum height applies.
        const float thumbY = trackY + scrollY / maxScroll * (trackH - thumbH);
        appendFilledRoundedRect(c.geom, barX, thumbY, barW, thumbH, 4 * s, MacColor::border, kNoClip, true);
        c.treeScrollTrackY = trackY;
        c.treeScrollTrackH = trackH;
        c.treeScrollBarX = barX;
        c.treeScrollBarW = barW;
        c.treeScrollThumbY = thumbY;
        c.treeScrollThumbH = thumbH;
    }

    // Drop zone: a text and an area, no frame. A hint wider than the zone
    // (the Japanese one in a panel of the default width) is set smaller
    // until it fits, rather than being cut at both ends.
    const CGRect zone(10 * s, dropTop, panelW - 20 * s, 60 * s);
    const std::string dropText = AppLocalization::lookup("FCSファイル、FCSファイルを含むフォルダをドロップ");
    float dropSize = 12;
    float dropW = labelWidth(dropText, dropSize, false, s);
    const float room = panelW - 20 * s - 8 * s;
    for (int step = 0; step < 8 && dropW > room && room > 0 && dropW > 0; ++step) {
        // Laid-out widths are whole pixels, so one scaling may fall short.
        dropSize = std::floor(dropSize * room / dropW * 4) / 4;
        // Size 6 is the smallest used, and the negated test catches NaN too. Text still too wide
        // at that size is clipped to the zone.
        if (!(dropSize >= 6)) {
            dropSize = 6;
            dropW = labelWidth(dropText, dropSize, false, s);
            break;
        }
        dropW = labelWidth(dropText, dropSize, false, s);
    }
    appendLabel(dropText, 10 * s + (panelW - 20 * s) * 0.5f - dropW / 2, dropTop + 30 * s + 4 * s, dropSize,
                MacColor::textSecondary, false, zone, false, atlas, s, c.glyph);
    c.hits.push_back({"dropzone", 10 * s, dropTop, panelW - 20 * s, 60 * s, std::nullopt});
    return c;
}
