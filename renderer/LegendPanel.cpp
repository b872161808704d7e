/*
 * Turns the series of one plot item into triangles, glyphs and hit boxes, working down from the
 * title bar through the column heads to one row per series. The graph type picks one of two column
 * layouts, which fixes the column positions and the panel width. Most positions are written in 96
 * dpi units and scaled by s inside small lambdas, while parts aligned to the right edge work in
 * device pixels from W. The height follows from the number of series, so the body rectangle is
 * made last and put in front of the rest.
 */
#include "renderer/LegendPanel.h"

#include <string>

#include "base/AppLocalization.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/model/ColorMath.h"
#include "VeziDova/plot/PlotAxis.h"
#include "renderer/CompTableCells.h"
#include "renderer/GateStylePanel.h"
#include "renderer/MacColor.h"
#include "renderer/PanelControls.h"
#include "renderer/UIPrimitives.h"

namespace {

constexpr float kTitleH = 24;
constexpr float kHeadY = kTitleH + 6;
constexpr float kHeadH = 16;
constexpr float kRowH = 24;

constexpr Float4 kTitleBar{0.16f, 0.32f, 0.60f, 1.0f};
constexpr Float4 kWhite = MacColor::controlBackground;
constexpr Float4 kInk = MacColor::textPrimary;
constexpr Float4 kMuted = MacColor::textSecondary;
constexpr Float4 kRim = MacColor::border;
constexpr ColorMath::RGBFraction kSwatchFallback{0.18f, 0.44f, 0.93f};

// The file name of a path written with either separator.
std::string_view lastPathComponent(std::string_view path) {
    // Both separators count, so "C:\data\a.fcs" and "/data/a.fcs" each give "a.fcs", and a path
    // ending in a separator gives an empty name. The result is a view into the argument, which has
    // to outlive it.
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

Float4 swatchColor(const std::optional<std::string>& hex) {
    // There are two fallbacks: a missing colour becomes #2f6fed, while text that does not parse
    // becomes kSwatchFallback, nearly the same blue. Alpha is fixed at 1, so a swatch does not
    // show the fill opacity of its series.
    const ColorMath::RGBFraction c = ColorMath::parseHexRGB(hex.value_or("#2f6fed"), kSwatchFallback);
    return {c.red, c.green, c.blue, 1};
}

}  // namespace

float legendTextWidth(std::string_view text, float s) { return measurePanelText(text, 9, s); }

std::string legendEntryLabel(const SeriesEntry& entry, const FlowWorkspace* flow) {
    const std::string source = entry.fileId ? *entry.fileId : entry._fname.value_or("?");
    const std::string sample = shortFileName(lastPathComponent(source));
    std::string population = "ungated";
    // The gate id is used only once the file is found in the workspace. Without a workspace, or
    // with a file it does not hold, the label stays "ungated" even if the series names a gate.
    if (entry.fileId && entry.popId && flow != nullptr) {
        const auto file = flow->files.find(*entry.fileId);
        if (file != flow->files.end()) {
            population = *entry.popId;
            const auto gate = file->second.gates.find(*entry.popId);
            if (gate != file->second.gates.end() && gate->second.name) population = *gate->second.name;
        }
    }
    return sample + " / " + population;
}

LegendPanel buildLegendPanel(const LegendPanelState& /*state*/, const PlotItem& item,
                             const std::vector<SeriesEntry>& series, const FlowWorkspace* flow,
                             WinAnnotGlyphAtlas* atlas, int64_t dpi) {
    const float s = static_cast<float>(dpi < 1 ? 96 : dpi) / 96.0f;
    // An empty optional compares unequal to "points", so a graph type without a series kind gets
    // the histogram layout.
    const bool points = LayoutDoc::legendSeriesKind(item.graphType) == std::optional<std::string>("points");
    const float c = points ? 150.0f : 120.0f;
    // The name column runs from 24 to c + 24 and the others follow it. For a histogram (c = 120)
    // the swatches start at 144 and 176 and the sliders at 208 and 248; the last slider ends at
    // 286 and W is 314, which leaves room for the delete hit at 288 to 308.
    const float X1 = c + 24, X2 = c + 56, X3 = c + 88, X4 = c + 128;
    const float W = (points ? c + 76 : c + 194) * s;

    LegendPanel out;
    out.width = W;
    // The text and hit lambdas take unscaled coordinates and multiply by s themselves. Values that
    // already contain s, such as W or box, would be scaled twice, so those parts append to out
    // directly.
    const auto text = [&](std::string_view t, float x, float y, float size, Float4 color) {
        appendPanelText(t, x * s, y * s, size, color, atlas, s, out.glyphs);
    };
    const auto hit = [&](std::string id, float x, float y, float w, float h, std::optional<std::string> tip) {
        out.hits.push_back({std::move(id), x * s, y * s, w * s, h * s, std::move(tip)});
    };
    const auto swatch = [&](float x, float y0, const std::optional<std::string>& hex) {
        appendUIRect(out.geometry, x * s, (y0 + 4) * s, 24 * s, 16 * s, swatchColor(hex));
        appendRectOutline(out.geometry, x * s, (y0 + 4) * s, 24 * s, 16 * s, 1 * s, kRim);
    };

    appendUIRect(out.geometry, 0, 0, W, kTitleH * s, kTitleBar);
    text(AppLocalization::lookup(points ? "プロット凡例" : "ヒストグラム凡例"), 8, 5, 11, kWhite);
    const float box = 16 * s, bx = W - box - 4 * s, by = (kTitleH - 16) / 2 * s;
    const float cx = bx + box / 2, cy = by + box / 2, d = 0.28f * box;
    appendLineQuad(out.geometry, cx - d, cy - d, cx + d, cy + d, 1.6f * s, kWhite);
    appendLineQuad(out.geometry, cx - d, cy + d, cx + d, cy - d, 1.6f * s, kWhite);
    out.hits.push_back({"close", bx, by, box, box, std::nullopt});
    // The title hit ends 4 s before the close box, so the two do not overlap.
    out.hits.push_back({"title", 0, 0, W - box - 8 * s, kTitleH * s, std::nullopt});

    text(AppLocalization::lookup("サンプル/集団"), 24, kHeadY, 9, kMuted);
    text(AppLocalization::lookup(points ? "色" : "線"), X1, kHeadY, 9, kMuted);
    hit("legendhead:line", X1, kHeadY, 24, kHeadH, AppLocalization::lookup("線色"));
    if (!points) {
        text(AppLocalization::lookup("塗"), X2, kHeadY, 9, kMuted);
        hit("legendhead:fill", X2, kHeadY, 24, kHeadH, AppLocalization::lookup("塗り色"));
        text(AppLocalization::lookup("幅"), X3, kHeadY, 9, kMuted);
        hit("legendhead:width", X3, kHeadY, 32, kHeadH, AppLocalization::lookup("線幅"));
        text(AppLocalization::lookup("濃"), X4, kHeadY, 9, kMuted);
        hit("legendhead:alpha", X4, kHeadY, 38, kHeadH, AppLocalization::lookup("塗り濃度"));
    }

    const size_t n = series.size();
    for (size_t i = 0; i < n; ++i) {
        const SeriesEntry& entry = series[i];
        const std::string index = std::to_string(i);
        const float y0 = kHeadY + kHeadH + kRowH * static_cast<float>(i);

        // Later series lie in front, so "up" means towards the end of the list. With three series,
        // row 2 has a grey ▲ and row 0 a grey ▼, but their hits are still added, so the receiver
        // of "up:2" has to expect a move with nowhere to go.
        text("▲", 8, y0 + 1, 8, i + 1 < n ? kInk : kRim);
        text("▼", 8, y0 + 12, 8, i >= 1 ? kInk : kRim);
        hit("up:" + index, 6, y0, 14, 12, AppLocalization::lookup("前面へ（重なりの上に表示）"));
        hit("down:" + index, 6, y0 + 12, 14, 12, AppLocalization::lookup("背面へ（重なりの下に表示）"));

        const std::string label = legendEntryLabel(entry, flow);
        // The name is cut 4 units short of its column to keep clear of the swatch, and the hit
        // below carries the full label as its tooltip.
        const std::string shown = truncateTextWithEllipsis(
            label, (c - 4) * s, [s](std::string_view t) { return legendTextWidth(t, s); });
        text(shown, 24, y0 + 6, 9, kInk);
        hit("legendname:" + index, 24, y0, c, kRowH, label);

        swatch(X1, y0, entry.lineColor);
        hit("line:" + index, X1, y0 + 4, 24, 16, AppLocalization::lookup("線の色"));
        if (!points) {
            swatch(X2, y0, entry.fillColor);
            hit("fill:" + index, X2, y0 + 4, 24, 16, AppLocalization::lookup("塗りの色"));
            // The slider spans line widths 0 to 6, so a width of 3 sits at 0.5. A series without a
            // width is drawn where 1.6 would be.
            const double widthFraction = entry.lineWidth ? *entry.lineWidth / 6.0 : 0.26666668;
            appendGateStyleSliderGeom(out.geometry, X3 * s, (y0 + 7) * s, 32 * s, 10 * s,
                                      static_cast<float>(widthFraction));
            hit("width:" + index, X3, y0 + 3, 32, 18, AppLocalization::lookup("線の太さ"));
            appendGateStyleSliderGeom(out.geometry, X4 * s, (y0 + 7) * s, 38 * s, 10 * s,
                                      static_cast<float>(entry.fillAlpha.value_or(0.2)));
            hit("alpha:" + index, X4, y0 + 3, 38, 18, AppLocalization::lookup("塗りの濃さ"));
        }
        if (n >= 2) {
            appendPanelText("✕", W - 22 * s, (y0 + 6) * s, 9, kMuted, atlas, s, out.glyphs);
            out.hits.push_back({"delete:" + index, W - 26 * s, y0 * s, 20 * s, kRowH * s, std::nullopt});
        }
    }

    // Two series at 96 dpi give 30 + 16 + 48 + 6 = 100. The row origin y0 uses the same constants,
    // so a change to the row layout has to reach both.
    const float H = (kHeadY + kHeadH + kRowH * static_cast<float>(n) + 6) * s;
    out.height = H;
    // The body goes under everything, but is drawn once the height is known.
    std::vector<GeomVertexGPU> body;
    appendUIRect(body, 0, kTitleH * s, W, H - kTitleH * s, kWhite);
    out.geometry.insert(out.geometry.begin(), body.begin(), body.end());
    appendRectOutline(out.geometry, 0, 0, W, H, 1 * s, kRim);
    return out;
}
