/*
 * Lays out the statistics panel from back to front: the background, the header bar with its
 * buttons, then the grid area with either the hint or the rows. A Builder serves a single call;
 * its helpers append to the shared out_, which build() moves out at the end. Design lengths pass
 * through L(), while measured text widths and scroll offsets are already in pixels and must not be
 * scaled again. Rows and cells outside the grid area are skipped by explicit tests in grid() and
 * row().
 */
#include "renderer/StatsTablePanel.h"

#include <algorithm>

#include "base/AppLocalization.h"
#include "renderer/MacColor.h"
#include "renderer/UIPrimitives.h"

namespace {

constexpr Float4 kPanelBackground = MacColor::deskBackground;
constexpr Float4 kWhite = MacColor::controlBackground;
constexpr Float4 kOutline = MacColor::border;
constexpr Float4 kSelected = MacColor::selectionBackground;
constexpr Float4 kText = MacColor::textPrimary;
constexpr Float4 kHint = MacColor::textSecondary;
constexpr Float4 kGridLine = MacColor::separator;
constexpr Float4 kHeaderGrey{0.93f, 0.93f, 0.93f, 1.0f};

constexpr float kHeaderH = 40;
// Centres the 22 high buttons in the 40 high header: (40 - 22) / 2.
constexpr float kButtonY = 9;
constexpr float kButtonH = 22;
constexpr float kButtonTextY = 14;
constexpr float kRowH = 22;
constexpr float kLabelColW = 160;
constexpr float kColW = 90;
constexpr float kCellInset = 4;

class Builder {
public:
    Builder(float width, float height, float s, WinAnnotGlyphAtlas* atlas)
        : W_(width), H_(height), s_(s), atlas_(atlas) {}

    StatsLayout build(const std::string& statType, const StatsTypeList& types, const std::string& hint,
                      const std::vector<StatsRow>& rows, float scrollX, float scrollY) {
        if (W_ > 0 && H_ > 0) fill(0, 0, W_, H_, kPanelBackground);
        header(statType, types);
        const float gy = L(kHeaderH), gh = H_ - L(kHeaderH);
        if (W_ > 0 && gh > 0) fill(0, gy, W_, gh, kWhite);
        if (rows.empty()) {
            text(hint, L(10), L(50), 12, kHint, false);
            return std::move(out_);
        }
        grid(rows, gy, gh, scrollX, scrollY);
        // out_ is a member, so without the move the lists would be copied. The builder is spent
        // afterwards.
        return std::move(out_);
    }

private:
    float L(float designLength) const { return designLength * s_; }

    void fill(float x, float y, float w, float h, Float4 color) { appendUIRect(out_.geom, x, y, w, h, color); }
    void outline(float x, float y, float w, float h, float thickness, Float4 color) {
        appendRectOutlineGeom(out_.geom, x, y, w, h, thickness, color);
    }
    void text(const std::string& t, float x, float y, float size, Float4 color, bool bold) {
        appendLabel(t, x, y, size, color, bold, CGRect(), true, atlas_, s_, out_.glyph);
    }
    float width(const std::string& t, float size, bool bold) const { return labelWidth(t, size, bold, s_); }

    // The caller passes the label's width because it has already measured it to size the button.
    void button(float x, float w, bool selected, const std::string& label, float labelW, std::string hitId) {
        fill(x, L(kButtonY), w, L(kButtonH), selected ? kSelected : kWhite);
        outline(x, L(kButtonY), w, L(kButtonH), 1, kOutline);
        text(label, x + (w - labelW) / 2, L(kButtonTextY), 11, kText, false);
        out_.hits.push_back(UIHit{std::move(hitId), x, L(kButtonY), w, L(kButtonH), std::nullopt});
    }

    void header(const std::string& statType, const StatsTypeList& types) {
        if (W_ > 0) {
            fill(0, 0, W_, L(kHeaderH), kWhite);
            outline(0, 0, W_, L(kHeaderH), 1, kOutline);
        }
        const std::string title = AppLocalization::lookup("統計テーブル");
        text(title, L(10), L(11), 13, kText, true);
        float x = L(10) + width(title, 13, true) + L(16);
        for (const auto& [key, label] : types) {
            const float labelW = width(label, 11, false);
            // At 96 dpi a label 30 wide gets the minimum of 50, one 60 wide gets 72.
            const float bw = std::max(L(50), labelW + L(12));
            // A statType that matches no key leaves all the buttons unselected.
            button(x, bw, key == statType, label, labelW, "stats:type:" + key);
            x += bw + L(4);
        }
        const std::string csv = AppLocalization::lookup("CSV出力");
        const float csvW = width(csv, 11, false);
        // x already includes the gap of 4 after the last type button, so the export button stands
        // 14 away from it.
        button(x + L(10), std::max(L(70), L(16) + csvW), false, csv, csvW, "stats:csv");
    }

    void grid(const std::vector<StatsRow>& rows, float gy, float gh, float scrollX, float scrollY) {
        // Summed in double: a corrupt span must not wrap the column count.
        double columns = 0;
        for (const StatsRow& row : rows) {
            double n = 0;
            for (const StatsCell& cell : row.cells) n += static_cast<double>(std::max<int64_t>(cell.span, 1));
            // The widest row decides the content width. Spans of 1, 3 and 0 count as 1 + 3 + 1 = 5
            // columns, which at 96 dpi gives 5 * 90 + 160 = 610.
            columns = std::max(columns, n);
        }
        out_.gridContentW = static_cast<float>(columns * kColW + kLabelColW) * s_;
        out_.gridContentH = static_cast<float>(static_cast<double>(rows.size()) * kRowH) * s_;

        // Painted before the rows so that the label column stays grey below the last row.
        if (gh > 0) fill(0, gy, L(kLabelColW), gh, kHeaderGrey);
        for (size_t k = 0; k < rows.size(); ++k) {
            const float y = gy - scrollY + static_cast<float>(k) * L(kRowH);
            // Rows that only touch the area's edge are skipped. With gy 40 and scrollY 22, row 0
            // spans 18 to 40 and is left out, and row 1 starts at 40 and is drawn. Row 0 scrolls
            // like the others.
            if (!(gy < y + L(kRowH) && y < gy + gh)) continue;
            row(rows[k], y, k == 0 ? kHeaderGrey : kWhite, scrollX);
        }
        // Appended after the rows, whose fills would otherwise come later in the list than this
        // frame.
        outline(L(kLabelColW), gy, W_ - L(kLabelColW), gh, 1, kOutline);
    }

    void row(const StatsRow& r, float y, Float4 rowColor, float scrollX) {
        const float labelColW = L(kLabelColW), rowH = L(kRowH);
        // The label cell ignores scrollX, which is what keeps the column in place while the data
        // cells move.
        fill(0, y, labelColW, rowH, rowColor);
        outline(0, y, labelColW, rowH, 0.5f, kGridLine);
        text(r.label, L(kCellInset), y + L(kCellInset), 11, kText, r.labelBold);

        float cx = labelColW - scrollX;
        for (const StatsCell& cell : r.cells) {
            const float cw = static_cast<float>(std::max<int64_t>(cell.span, 1)) * L(kColW);
            if (labelColW < cx + cw && cx < W_) {
                const float left = std::max(labelColW, cx);
                // The label cell is already in the list, so the fill must begin at the column's
                // edge. A cell at cx 120 with a width of 90 is filled from 160 over 50 pixels.
                const float visibleW = std::min(cx + cw - left, cw);
                if (visibleW > 0) fill(left, y, visibleW, rowH, rowColor);
                outline(cx, y, cw, rowH, 0.5f, kGridLine);
                const float tw = width(cell.text, 11, cell.bold);
                // Centring is the default for an unknown align. A text wider than its cell gives a
                // tx left of cx.
                float tx = cx + (cw - tw) / 2;
                if (cell.align == "left") tx = cx + L(kCellInset);
                else if (cell.align == "right") tx = cx + cw - tw - L(kCellInset);
                // Text under the label column would show through it: a cell
                // scrolled partly under it starts its text at the column's edge.
                if (W_ > cx + L(2) && labelColW < tx + tw)
                    text(cell.text, std::max(tx, L(162)), y + L(kCellInset), 11, kText, cell.bold);
            }
            // Also advances past cells that were not drawn, so the following ones keep their
            // columns.
            cx += cw;
        }
    }

    const float W_;
    const float H_;
    const float s_;
    WinAnnotGlyphAtlas* const atlas_;
    StatsLayout out_;
};

}  // namespace

StatsLayout buildStatsTablePanel(float width, float height, int64_t dpi, WinAnnotGlyphAtlas* atlas,
                                 const std::string& statType, const StatsTypeList& types, const std::string& hint,
                                 const std::vector<StatsRow>& rows, float scrollX, float scrollY) {
    // The fallback comes before the division, so s is positive and L() keeps the sign of a length;
    // 144 dpi gives 1.5.
    const float s = static_cast<float>(dpi < 1 ? 96 : dpi) / 96.0f;
    return Builder(width, height, s, atlas).build(statType, types, hint, rows, scrollX, scrollY);
}
