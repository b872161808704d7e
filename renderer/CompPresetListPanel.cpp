#include "renderer/CompPresetListPanel.h"

#include <algorithm>

#include "base/AppLocalization.h"
#include "renderer/CompTableCells.h"
#include "renderer/MacColor.h"
#include "renderer/UIPrimitives.h"

namespace {

constexpr Float4 kTitleBar{0.16f, 0.32f, 0.6f, 1};
constexpr Float4 kDeleteRed{0.83f, 0.24f, 0.24f, 1};
constexpr Float4 kHeaderBand{233 / 255.0f, 237 / 255.0f, 241 / 255.0f, 1};
constexpr Float4 kHeaderText{0.337f, 0.38f, 0.439f, 1};
constexpr Float4 kCheckedRow{207 / 255.0f, 224 / 255.0f, 1, 1};
constexpr Float4 kStatusText{26 / 255.0f, 160 / 255.0f, 109 / 255.0f, 1};
constexpr Float4 kBody{0.973f, 0.976f, 0.984f, 1};

struct Panel {
    CompPresetListPanel out;
    WinAnnotGlyphAtlas* atlas;
    float s;

    void fill(float x, float y, float w, float h, Float4 c) { appendUIRect(out.geom, x, y, w, h, c); }
    void outline(float x, float y, float w, float h, Float4 c) { appendRectOutline(out.geom, x, y, w, h, s, c); }
    void text(const std::string& t, float x, float y, float size, Float4 c, bool bold = false) {
        appendCellTextGlyphs(t, x, y, size, c, "left", bold, atlas, s, out.glyph);
    }
    void stroke(Float2 a, Float2 b, float width, Float4 c) { appendLineQuad(out.geom, a.x, a.y, b.x, b.y, width, c); }

    void button(const std::string& label, float x, float w, bool enabled, bool destructive, std::string id) {
        const float y = 34 * s, h = 24 * s;
        Float4 face = MacColor::controlBackground, rim = MacColor::border, ink = MacColor::textPrimary;
        if (!enabled) {
            face = MacColor::panelBackground;
            rim = MacColor::separator;
            ink = MacColor::textTertiary;
        } else if (destructive) {
            face = kDeleteRed;
            rim = kDeleteRed;
            ink = MacColor::controlBackground;
        }
        fill(x, y, w, h, face);
        outline(x, y, w, h, rim);
        const float lw = measureTableCellText(label, 11, false, s);
        text(label, x + (w - lw) / 2, y + (h - 13 * s) / 2, 11, ink);
        if (enabled) out.hits.push_back({std::move(id), x, y, w, h, std::nullopt});
    }

    void row(const CompMath::CompPresetSummary& r, int64_t index, float top, bool checked, float W) {
        fill(0, top, W, 26 * s, checked ? kCheckedRow : MacColor::controlBackground);
        fill(0, top + 25 * s, W, s, MacColor::separator);
        const float bx = 12 * s, by = top + 5 * s, box = 16 * s;
        fill(bx, by, box, box, MacColor::controlBackground);
        outline(bx, by, box, box, MacColor::border);
        if (checked) {
            const Float2 p0{bx + 0.2f * box, by + 0.5f * box};
            const Float2 p1{bx + 0.42f * box, by + 0.75f * box};
            const Float2 p2{bx + 0.82f * box, by + 0.2f * box};
            stroke(p0, p1, 1.8f * s, MacColor::accent);
            stroke(p1, p2, 1.8f * s, MacColor::accent);
        }
        const float y = top + 6.5f * s;
        const auto cell = [&](const std::string& t, float x, float width) {
            text(fitCellTextWithEllipsis(t, width, 11, false, s), x, y, 11, MacColor::textPrimary);
        };
        cell(CompMath::textOrDash(r.cyt), 38 * s, 160 * s);
        cell(CompMath::textOrDash(r.cytsn), 208 * s, 130 * s);
        cell(CompMath::savedAtText(r.savedAt), 348 * s, 140 * s);
        cell(AppLocalization::format("%@ 種: %@", static_cast<int64_t>(r.paramNames.size()),
                                     CompMath::namesSummary(r.paramNames)),
             498 * s, W - 510 * s);
        out.hits.push_back({"row:" + std::to_string(index), 0, top, W, 26 * s, std::nullopt});
    }
};

}  // namespace

CompPresetListPanel buildCompPresetListPanel(const CompPresetListPanelState& state, WinAnnotGlyphAtlas* atlas,
                                             int64_t dpi) {
    const float s = dpi <= 0 ? 1.0f : static_cast<float>(dpi) / 96.0f;
    const float W = CompPresetListPanelState::panelWidth * s;
    Panel p{{}, atlas, s};
    const auto n = static_cast<int64_t>(state.rows.size());

    p.fill(0, 0, W, 26 * s, kTitleBar);
    p.text(AppLocalization::lookup("プリセット一覧"), 8 * s, 6 * s, 11, MacColor::controlBackground);
    const float cx = W - 13 * s, cy = 13 * s, d = 0.28f * 18 * s;
    p.stroke({cx - d, cy - d}, {cx + d, cy + d}, 1.6f * s, MacColor::controlBackground);
    p.stroke({cx - d, cy + d}, {cx + d, cy - d}, 1.6f * s, MacColor::controlBackground);
    p.out.hits.push_back({"close", W - 22 * s, 4 * s, 18 * s, 18 * s, std::nullopt});
    p.out.hits.push_back({"title", 0, 0, W - 26 * s, 26 * s, std::nullopt});

    const bool anyChecked = !state.checked.empty();
    p.button(AppLocalization::lookup("全選択"), 12 * s, 70 * s, n > 0, false, "selectAll");
    p.button(AppLocalization::lookup("選択解除"), 90 * s, 78 * s, anyChecked, false, "clear");
    p.button(AppLocalization::format("選択を削除 (%@)", static_cast<int64_t>(state.checked.size())), W - 162 * s,
             150 * s, anyChecked, true, "deleteSelected");

    p.fill(0, 66 * s, W, 20 * s, kHeaderBand);
    p.fill(0, 85 * s, W, s, MacColor::border);
    p.text(AppLocalization::lookup("機種名"), 38 * s, 70 * s, 10, kHeaderText, true);
    p.text(AppLocalization::lookup("シリアル番号"), 208 * s, 70 * s, 10, kHeaderText, true);
    p.text(AppLocalization::lookup("保存日"), 348 * s, 70 * s, 10, kHeaderText, true);
    p.text(AppLocalization::lookup("パラメーターの種類"), 498 * s, 70 * s, 10, kHeaderText, true);

    float y = 0;
    if (n > 0) {
        const int64_t first = std::clamp<int64_t>(state.firstRow, 0, state.maxFirstRow());
        const int64_t end = std::min(first + CompPresetListPanelState::visibleRows, n);
        for (int64_t i = first; i < end; ++i) {
            const CompMath::CompPresetSummary& r = state.rows[static_cast<size_t>(i)];
            p.row(r, i, 86 * s + static_cast<float>(i - first) * 26 * s, state.checked.contains(r.key), W);
        }
        const float bottom = 86 * s + static_cast<float>(end - first) * 26 * s;
        const std::string count =
            n < 13 ? AppLocalization::format("全%@件", n)
                   : AppLocalization::format("%@-%@ / 全%@件（ホイールでスクロール）", first + 1, end, n);
        p.text(count, 12 * s, bottom + 6 * s, 10, MacColor::textSecondary);
        y = bottom + 22 * s;
    } else {
        p.text(AppLocalization::lookup("保存されているプリセットはありません。"), 38 * s, 96 * s, 11,
               MacColor::textSecondary);
        y = 120 * s;
    }
    if (!state.status.empty()) {
        p.text(state.status, 12 * s, y, 10, kStatusText);
        y += 16 * s;
    }
    const float H = y + 6 * s;

    std::vector<GeomVertexGPU> body;
    appendUIRect(body, 0, 26 * s, W, H - 26 * s, kBody);
    p.out.geom.insert(p.out.geom.begin(), body.begin(), body.end());
    p.outline(0, 0, W, H, MacColor::border);
    p.out.height = H;
    return std::move(p.out);
}
