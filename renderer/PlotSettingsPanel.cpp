/*
 * Builds the plot settings panel as triangles, glyphs and hit boxes in a fresh record. The full
 * build starts with the title bar and then works down the panel with one running y: each row draws
 * at y and moves it on by its pitch, and the graph type and the context's flags decide which
 * optional rows appear. The height is known only after the last row, so the closing step comes
 * last, putting the background before all other triangles and the border after them. The
 * header-only build uses the same title bar and closing step.
 */
#include "renderer/PlotSettingsPanel.h"

#include <optional>

#include "base/AppLocalization.h"
#include "renderer/MacColor.h"
#include "renderer/UIPrimitives.h"
#include "renderer/UITextField.h"

namespace {

constexpr Float4 kTitleBar{0.16f, 0.32f, 0.60f, 1.0f};
constexpr Float4 kWhite = MacColor::controlBackground;
constexpr Float4 kInk = MacColor::textPrimary;
constexpr Float4 kMuted = MacColor::textSecondary;
constexpr Float4 kRim = MacColor::border;
constexpr Float4 kAccent = MacColor::accent;
constexpr Float4 kDisabledBox = MacColor::panelBackground;  // #f7f9fb

// A dpi of 0 or below counts as 96, so the scale is always positive: 144 gives 1.5 and 0 gives 1.
float scaleOf(int64_t dpi) { return static_cast<float>(dpi < 1 ? 96 : dpi) / 96.0f; }

// Two triangles whatever the size.
void pushRect(std::vector<GeomVertexGPU>& geometry, float x, float y, float w, float h, Float4 color) {
    const uint32_t c = GeomVertexGPU::packColor(color);
    const auto v = [&](float px, float py) { geometry.push_back(GeomVertexGPU{{px, py}, c}); };
    v(x, y), v(x + w, y), v(x + w, y + h);
    v(x, y), v(x + w, y + h), v(x, y + h);
}

// The title bar, the close cross and the "close" and "title" hits.
void appendTitleBar(PlotSettingsPanel& out, std::string_view title, std::optional<std::string> titleTip,
                    WinAnnotGlyphAtlas* atlas, float s) {
    const float W = psPanelWidth * s, T = psTitleBarHeight * s;
    appendUIRect(out.geometry, 0, 0, W, T, kTitleBar);
    appendPanelLabel(title, 8 * s, 6 * s, 11, kWhite, atlas, s, out.glyphs);
    const float d = 18 * s, bx = W - d - 4 * s, by = (T - d) / 2;
    const float cx = bx + d / 2, cy = by + d / 2, a = 0.28f * d;
    appendLineQuad(out.geometry, cx - a, cy - a, cx + a, cy + a, 1.6f * s, kWhite);
    appendLineQuad(out.geometry, cx - a, cy + a, cx + a, cy - a, 1.6f * s, kWhite);
    out.hits.push_back({"close", bx, by, d, d, std::nullopt});
    // The title hit ends 4 s left of the cross's box, at 274 against 278 for a width of 300 and s
    // = 1, so the two never overlap.
    out.hits.push_back({"title", 0, 0, W - d - 8 * s, T, std::move(titleTip)});
}

// The background goes in front of everything drawn so far; the border last.
void finishPanel(PlotSettingsPanel& out, float backgroundTop, float backgroundHeight, float s) {
    const float W = psPanelWidth * s;
    std::vector<GeomVertexGPU> body;
    appendUIRect(body, 0, backgroundTop, W, backgroundHeight, kWhite);
    // Triangles earlier in the list lie beneath later ones, so the background has to be inserted
    // at the front; appended here it would cover the rows.
    out.geometry.insert(out.geometry.begin(), body.begin(), body.end());
    // out.height must be set before this call, since the border's lower edge is taken from it. The
    // line is one device pixel thick at every dpi.
    appendPanelRectOutline(0, 0, W, out.height, 1, kRim, out.geometry);
}

}  // namespace

std::string plotSettingsPanelTitle(int64_t count) {
    // Counts of 0 and 1 share the plain title; 2 and above put the count into the text in place of
    // %@.
    if (count < 2) return AppLocalization::lookup("プロット設定");
    return AppLocalization::format("プロット設定（%@件）", count);
}

void appendPanelRectOutline(float x, float y, float w, float h, float thickness, Float4 color,
                            std::vector<GeomVertexGPU>& geometry) {
    // The bands overlap in the corners, which makes no difference with an opaque colour.
    pushRect(geometry, x, y, w, thickness, color);
    pushRect(geometry, x, y + h - thickness, w, thickness, color);
    pushRect(geometry, x, y, thickness, h, color);
    pushRect(geometry, x + w - thickness, y, thickness, h, color);
}

void appendPanelDropdownRow(const std::string& hitId, std::string_view label, std::string_view value, float y,
                            bool enabled, WinAnnotGlyphAtlas* atlas, float s, std::vector<AnnotGlyphVertex>& glyphs,
                            float W, std::vector<GeomVertexGPU>& geometry, std::vector<UIHit>& hits) {
    appendPanelLabel(label, 10 * s, y + 5 * s, 10, enabled ? kMuted : kRim, atlas, s, glyphs);
    const float bx = (psPadding + psLabelColumnWidth) * s, bw = W - bx - psPadding * s, bh = psControlHeight * s;
    appendUIRect(geometry, bx, y, bw, bh, enabled ? kWhite : kDisabledBox);
    appendRectOutlineGeom(geometry, bx, y, bw, bh, 1, kRim);
    appendPanelLabel(value, bx + 6 * s, y + 4 * s, 10, enabled ? kInk : kRim, atlas, s, glyphs);
    appendPanelLabel("▾", bx + bw - 14 * s, y + 4 * s, 10, enabled ? kMuted : kRim, atlas, s, glyphs);
    if (enabled) hits.push_back({hitId, bx, y, bw, bh, std::nullopt});
}

void appendPanelCheckboxRow(const std::string& hitId, std::string_view label, bool checked, float y, float s,
                            std::vector<GeomVertexGPU>& geometry, WinAnnotGlyphAtlas* atlas,
                            std::vector<AnnotGlyphVertex>& glyphs, std::vector<UIHit>& hits, float W) {
    // The box is centred in the row pitch while the label sits at a fixed 5 s, so a change to
    // psRowPitch shifts the box against the label.
    const float b = 13 * s, bx = 10 * s, by = y + (psRowPitch * s - b) / 2;
    appendUIRect(geometry, bx, by, b, b, kWhite);
    appendRectOutlineGeom(geometry, bx, by, b, b, 1, kRim);
    if (checked) {
        const float lw = 1.6f * s;
        // The two strokes meet at (0.42 b, 0.78 b), the low point of the tick; both must use the
        // same point or the tick breaks apart.
        appendLineQuad(geometry, bx + 0.2f * b, by + 0.5f * b, bx + 0.42f * b, by + 0.78f * b, lw, kAccent);
        appendLineQuad(geometry, bx + 0.42f * b, by + 0.78f * b, bx + 0.82f * b, by + 0.22f * b, lw, kAccent);
    }
    appendPanelLabel(label, bx + b + 6 * s, y + 5 * s, 10, kInk, atlas, s, glyphs);
    hits.push_back({hitId, 10 * s, y, W - 20 * s, psRowPitch * s, std::nullopt});
}

void appendPanelSliderFieldRow(const std::string& sliderId, const std::string& fieldId, std::string_view label,
                               float y, float fraction, WinAnnotGlyphAtlas* atlas, float s,
                               std::vector<AnnotGlyphVertex>& glyphs, float W, std::vector<GeomVertexGPU>& geometry,
                               std::vector<UIHit>& hits, const PlotSettingsFieldContext& context) {
    appendSliderFieldRow(sliderId, fieldId, label, y, fraction, 48 * s, context.fieldTexts, atlas, s, glyphs, W,
                         geometry, hits);
}

PlotSettingsPanel buildPlotSettingsPanel(const PlotSettingsPanelState& /*panel*/, const PlotSettingsFieldContext& c,
                                         WinAnnotGlyphAtlas* atlas, int64_t dpi) {
    const float s = scaleOf(dpi);
    const float W = psPanelWidth * s;
    PlotSettingsPanel out;
    appendTitleBar(out, c.title, AppLocalization::lookup("ドラッグして移動"), atlas, s);

    // The row lambdas below capture y by reference; a row that is skipped leaves it alone, so the
    // rows after it close up.
    float y = (psTitleBarHeight + psTopGap) * s;
    const auto dropdown = [&](const std::string& id, std::string_view label, std::string_view value, bool enabled) {
        appendPanelDropdownRow(id, label, value, y, enabled, atlas, s, out.glyphs, W, out.geometry, out.hits);
        y += psRowPitch * s;
    };
    const auto checkbox = [&](const std::string& id, std::string_view label, bool checked) {
        appendPanelCheckboxRow(id, label, checked, y, s, out.geometry, atlas, out.glyphs, out.hits, W);
        y += psRowPitch * s;
    };
    const auto slider = [&](const std::string& name, std::string_view label, double fraction) {
        // One name makes both ids: gamma gives slider:gamma and field:gamma. The field's live text
        // is looked up in c.fieldTexts under the second, prefix included.
        appendPanelSliderFieldRow("slider:" + name, "field:" + name, label, y, static_cast<float>(fraction), atlas,
                                  s, out.glyphs, W, out.geometry, out.hits, c);
        y += psSliderRowPitch * s;
    };
    const std::string& type = c.graphType;

    dropdown("dd:pop", AppLocalization::lookup("集団（ゲート）"), c.popLabel, true);
    dropdown("dd:x", AppLocalization::lookup("X軸"), c.xLabel, true);
    // A histogram keeps this row but greys it, so the rows below stay where they are for other
    // types.
    dropdown("dd:y", AppLocalization::lookup("Y軸"), c.yLabel, type != "hist");
    dropdown("dd:type", AppLocalization::lookup("グラフ種類"), c.typeLabel, true);
    dropdown("dd:res", AppLocalization::lookup("解像度"), c.resLabel, true);
    checkbox("chk:tickLabelsVisible", AppLocalization::lookup("目盛りの数値を表示"), c.tickLabelsVisible);
    if (c.showMinorTicksRow)
        checkbox("chk:minorTicksVisible", AppLocalization::lookup("小目盛りを表示（Log/Biex軸）"), c.minorTicksVisible);
    if (type == "pseudo" || type == "density") {
        // The slider covers a gamma of 0.15 to 1: 0.575 gives 0.5. Values outside are clamped when
        // the slider is drawn.
        slider("gamma", AppLocalization::lookup("濃淡（コントラスト）"), (c.colorGamma - 0.15) / 0.85);
        checkbox("chk:normalizeByCount",
                 AppLocalization::lookup("細胞数補正（総数が少ないプロットでも同じ分布なら同じ色合いに）"),
                 c.normalizeByCount);
    }
    if (type == "density" || type == "contour")
        checkbox("chk:colorMode", AppLocalization::lookup("カラー表示（オフ=白黒濃淡）"), c.colorModeIsColor);
    if (type == "contour") {
        // The track runs from 2 levels at its left end to 12 levels at its right end.
        slider("contourLevels", AppLocalization::lookup("等高線の本数"), (c.contourLevelCount - 2) / 10);
        checkbox("chk:contourShowDots", AppLocalization::lookup("外れ値を点で表示"), c.contourShowDots);
    }
    if (type == "hist") {
        if (c.showHistNormRow) dropdown("dd:histnorm", AppLocalization::lookup("高さを揃える方法"), c.histNormLabel, true);
        // The percentage becomes a factor first: 200 gives (2 - 0.2) / 1.8 = 1, the right end of
        // the track.
        slider("heightscale", AppLocalization::lookup("高さ調整 (%)"), (c.histHeightScalePct / 100 - 0.2) / 1.8);
        checkbox("chk:histSmooth", AppLocalization::lookup("スムーズ"), c.histSmooth);
        // An amount of 1 gives 0 and 20 gives 1.
        slider("histSmoothAmount", AppLocalization::lookup("スムーズの量"), (c.histSmoothAmount - 1) / 19);
    }

    // Everything from here on hangs from the bottom of the optional rows: the rule, the heading
    // and the first check box sit 4 s, 13 s and 30 s below it, so the block moves down as rows are
    // added.
    const float R = y;
    appendUIRect(out.geometry, 0, R + 4 * s, W, s, kRim);
    appendPanelLabel(AppLocalization::lookup("統計表示（プロット内の全細胞に対する%）"), 10 * s, R + 13 * s, 9, kMuted,
                     atlas, s, out.glyphs);
    y = R + 30 * s;
    checkbox("chk:showPct", AppLocalization::lookup("% 表示"), c.showPct);
    checkbox("chk:showMFI", AppLocalization::lookup("MFI 表示"), c.showMFI);
    checkbox("chk:showMedianStat", "Median", c.showMedianStat);
    checkbox("chk:showGeoMean", "Geo Mean", c.showGeoMean);
    checkbox("chk:showMode", "Mode", c.showMode);
    checkbox("chk:statNumOnly", AppLocalization::lookup("統計情報数値のみ"), c.statNumOnly);
    checkbox("chk:showGateNames", AppLocalization::lookup("ゲート名"), c.showGateNames);
    checkbox("chk:showAxisNames", AppLocalization::lookup("軸名"), c.showAxisNames);
    checkbox("chk:showFileName", AppLocalization::lookup("ファイル名"), c.showFileName);
    checkbox("chk:shortenFname", AppLocalization::lookup("ファイル名短縮"), c.shortenFname);
    dropdown("dd:mfiaxis", AppLocalization::lookup("MFI軸"), c.mfiAxisLabel, true);

    out.height = y + psBottomPadding * s;
    finishPanel(out, 0, out.height, s);
    return out;
}

PlotSettingsPanel buildPlotSettingsPanelHeader(const PlotSettingsPanelState& panel, WinAnnotGlyphAtlas* atlas,
                                               int64_t dpi) {
    const float s = scaleOf(dpi);
    PlotSettingsPanel out;
    appendTitleBar(out, plotSettingsPanelTitle(static_cast<int64_t>(panel.itemIds.size())), std::nullopt, atlas, s);
    // The height and the body's 48 s are set apart from psTitleBarHeight: the white body ends
    // exactly at the panel's bottom only while psTitleBarHeight + 48 equals 74.
    out.height = 74 * s;
    finishPanel(out, psTitleBarHeight * s, 48 * s, s);
    return out;
}
