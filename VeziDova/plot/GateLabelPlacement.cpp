#include "VeziDova/plot/GateLabelPlacement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "VeziDova/plot/PlotPayloadBuilder.h"

namespace PlotLabels {

namespace {

// A bound of this magnitude or more is an open edge (quadrants, open boxes).
constexpr double kOpenBound = 1e10;
// Name labels stand this far above a gate's top edge, and this far right of
// its left edge.
constexpr double kNameRaise = 12;
constexpr double kNameInset = 2;
// Gates without a place of their own label at the plot area's corner.
constexpr double kCornerInset = 4;
// Line pitch of statistic blocks as a multiple of the font's pixel size.
constexpr double kLineFactor = 1.25;
// Blocks whose gates lie closer than this horizontally share a column.
constexpr double kColumnSnap = 10;
// Gaps between stacked blocks, between pushed columns, and under the
// whole-population block.
constexpr double kStackGap = 2;
constexpr double kColumnGap = 4;
constexpr double kAllStatsGap = 5;
// Estimated advance of a statistic character as a fraction of the pixel size,
// and the box's padding.
constexpr double kStatAdvance = 0.62;
constexpr double kBlockPadding = 8;

double fontPx(double pt) { return pt * 4 / 3; }

// ceil for block heights, forgiving the rounding residue of the line pitch:
// a 4.2-point line is 7 pixels, not 7.000000000000001 rounded up to 8.
double blockCeil(double v) { return std::ceil(v - 1e-9); }

double blockHeight(double fontPt, size_t lines) {
    return blockCeil(fontPx(fontPt) * kLineFactor * static_cast<double>(lines));
}

const double* numberEntry(const JSONObject& geom, std::string_view key) {
    const JSONValue* v = geom.find(key);
    return v ? v->ifNumber() : nullptr;
}

double numberOr(const JSONObject& geom, std::string_view key, double fallback) {
    const double* v = numberEntry(geom, key);
    return v ? *v : fallback;
}

std::string joinLines(std::span<const std::string> lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines[i];
    }
    return text;
}

double offsetValue(const std::optional<double>& v) { return v && std::isfinite(*v) ? *v : 0.0; }

// Maps data values to plot-item pixels on the plot's axes.
struct PixelMap {
    double ox, oy, pw, ph;
    const PlotAxis& tx;
    const PlotAxis* ty;

    double x(double v) const {
        if (!tx.toDisp) return std::numeric_limits<double>::quiet_NaN();
        return ox + pw * tx.toDisp(v);
    }
    // Without a y axis every height is the plot area's top.
    double y(double v) const { return ty ? oy + ph * (1 - ty->toDisp(v)) : oy; }
};

CGPoint rawAnchor(GateKind kind, const JSONObject& geom, const PixelMap& m) {
    const CGPoint corner{m.ox + kCornerInset, m.oy + kCornerInset};
    if (isBoxKind(kind)) {
        const double x = geomNumber(geom, "x0", "x1");
        const double y = geomNumber(geom, "y1", "y0");
        return {m.x(x) + kNameInset, m.y(y) - kNameRaise};
    }
    if (kind == GateKind::ellipse) {
        const double cx = numberOr(geom, "cx", 0);
        const double cy = numberOr(geom, "cy", 0);
        const double ry = numberOr(geom, "ry", 1);
        const JSONValue* space = geom.find("space");
        if (space && space->ifString() && *space->ifString() == "disp") {
            return {m.ox + m.pw * cx, m.oy + m.ph * (1 - cy - ry) - kNameRaise};
        }
        return {m.x(cx), m.y(cy + ry) - kNameRaise};
    }
    if (isPolygonKind(kind)) {
        const JSONValue* poly = geom.find("poly");
        const JSONValue::Array* points = poly ? poly->ifArray() : nullptr;
        if (!points || points->empty()) return corner;
        const JSONValue::Array* first = points->front().ifArray();
        if (!first || first->size() < 2) return corner;
        const double* p0 = (*first)[0].ifNumber();
        const double* p1 = (*first)[1].ifNumber();
        if (!p0 || !p1) return corner;
        return {m.x(*p0) + kNameInset, m.y(*p1) - kNameRaise};
    }
    if (kind == GateKind::range) return {m.x(geomNumber(geom, "x0", "x1")) + kNameInset, m.oy + kNameInset};
    if (kind == GateKind::bisector) return {m.x(numberOr(geom, "c", 0)) + kNameInset, m.oy + kNameInset};
    return corner;
}

Label statLabel(const PlotItem& item, const GateStatInput& input, double x, double y, double ox, double oy) {
    Label label;
    label.role = std::string(gateStatPrefix) + gateKey(input.gid, input.gate.linkId);
    label.text = joinLines(input.lines);
    label.x = x;
    label.y = y;
    label.fontPt = statFontPt(item);
    label.color = std::string(statColor);
    label.box = true;
    settlePosition(item, label, ox + kCornerInset, oy + kCornerInset);
    return label;
}

// One automatically placed block, anchored at its gate.
struct Info {
    const GateStatInput* input = nullptr;
    double baseX = 0;
    double baseY = 0;
    double labelH = 0;
    double offsetY = 0;
};

struct Col {
    double x = 0;
    std::vector<Info> gates;
};

// One quadrant block and the corner of the plot area it belongs to.
struct QuadInfo {
    const GateStatInput* input = nullptr;
    bool isRight = false;
    bool isBottom = false;
    double w = 0;
    double h = 0;
};

// Sorts blocks into columns: a block joins the earliest column whose x lies
// less than kColumnSnap from its anchor, else opens one at its anchor. Column
// x values stay fixed while sorting and any two lie at least kColumnSnap apart,
// so an ordered index finds the candidates without scanning every column.
std::vector<Col> collectColumns(const std::vector<Info>& infos) {
    std::vector<Col> cols;
    std::map<double, size_t> byX;
    for (const Info& info : infos) {
        size_t found = cols.size();
        if (std::isfinite(info.baseX)) {
            // The window is wider than the snap distance so that rounding of
            // its ends can never hide a column the snap test would accept.
            for (auto it = byX.lower_bound(info.baseX - 2 * kColumnSnap);
                 it != byX.end() && it->first <= info.baseX + 2 * kColumnSnap; ++it) {
                if (std::abs(it->first - info.baseX) < kColumnSnap) found = std::min(found, it->second);
            }
        }
        if (found == cols.size()) {
            cols.push_back(Col{info.baseX, {}});
            if (std::isfinite(info.baseX)) byX.emplace(info.baseX, found);
        }
        cols[found].gates.push_back(info);
    }
    return cols;
}

// Total orders for the stable sorts: a value that is not a number goes last.
bool ascending(double a, double b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

}  // namespace

double geomNumber(const JSONObject& geom, std::string_view key, std::string_view fallback) {
    const double v = numberOr(geom, key, 0);
    if (std::abs(v) < kOpenBound) return v;
    const double* other = numberEntry(geom, fallback);
    return other ? *other : v;
}

CGPoint gateAnchor(std::string_view gateType, const JSONObject& geom, double ox, double oy, double pw, double ph,
                   const PlotAxis& tx, const std::optional<PlotAxis>& ty) {
    // An axis object without a mapping cannot place a height; it stands for no axis.
    const PlotAxis* yAxis = ty && ty->toDisp ? &*ty : nullptr;
    const PixelMap map{ox, oy, pw, ph, tx, yAxis};
    const CGPoint anchor = rawAnchor(gateKindFromString(gateType), geom, map);
    // A value no axis can map (or geometry beyond any size) must not carry a
    // NaN or infinity into the label list and everything drawn from it.
    if (std::isfinite(anchor.x) && std::isfinite(anchor.y)) return anchor;
    return {ox + kCornerInset, oy + kCornerInset};
}

Label gateNameLabel(const PlotItem& item, std::string_view gateId, const GateObj& gate, const JSONObject& geom,
                    double ox, double oy, double pw, double ph, const PlotAxis& tx,
                    const std::optional<PlotAxis>& ty) {
    const CGPoint anchor = gateAnchor(gate.type, geom, ox, oy, pw, ph, tx, ty);
    Label label;
    label.role = std::string(gateNamePrefix) + gateKey(gateId, gate.linkId);
    label.text = gate.name.value_or("");
    label.x = anchor.x + offsetValue(gate.annoOffsetX);
    label.y = anchor.y + offsetValue(gate.annoOffsetY);
    label.fontPt = statFontPt(item);
    label.color = PlotPayloadBuilder::gateColor(item, gateId, gate).first;
    label.bold = true;
    settlePosition(item, label, ox + kCornerInset, oy + kCornerInset);
    return label;
}

std::optional<Label> allStatsLabel(const PlotItem& item, std::span<const std::string> lines, double ox, double oy) {
    if (lines.empty()) return std::nullopt;
    const double fontPt = statFontPt(item);
    const double height = blockHeight(fontPt, lines.size());
    Label label;
    label.role = std::string(roleAllStats);
    label.text = joinLines(lines);
    label.x = ox + kCornerInset;
    label.y = oy - kAllStatsGap - height;
    label.fontPt = fontPt;
    label.color = std::string(statColor);
    label.box = true;
    settlePosition(item, label, ox + kCornerInset, oy + kCornerInset);
    return label;
}

double statBlockWidth(std::span<const std::string> lines, double fontPt) {
    double longest = 0;
    for (const std::string& line : lines) longest = std::max(longest, characterCount(line));
    return kBlockPadding + kStatAdvance * fontPx(fontPt) * longest;
}

std::vector<Label> gateStatLabels(const PlotItem& item, std::span<const GateStatInput> inputs, double ox, double oy,
                                  double pw, double ph, const PlotAxis& tx, const std::optional<PlotAxis>& ty) {
    const double fontPt = statFontPt(item);
    const double lineHeight = fontPx(fontPt) * kLineFactor;
    const bool namesShown = item.showGateNames.value_or(false);
    auto anchorOf = [&](const GateStatInput& in) { return gateAnchor(in.gate.type, in.geom, ox, oy, pw, ph, tx, ty); };

    std::vector<Label> offsetLabels;
    std::vector<Info> infos;
    std::vector<QuadInfo> quads;
    for (const GateStatInput& input : inputs) {
        if (input.lines.empty()) continue;
        const GateObj& gate = input.gate;
        if (gate.kind() == GateKind::quad) {
            QuadInfo q;
            q.input = &input;
            q.isRight = std::abs(numberOr(input.geom, "x0", 0)) < kOpenBound;
            q.isBottom = std::abs(numberOr(input.geom, "y1", 0)) < kOpenBound;
            q.w = statBlockWidth(input.lines, fontPt);
            q.h = blockCeil(lineHeight * static_cast<double>(input.lines.size()));
            quads.push_back(q);
        } else if (gate.annoOffsetX || gate.annoOffsetY) {
            // A block the user has moved stays with its gate; under a name
            // label it starts one line lower.
            const CGPoint anchor = anchorOf(input);
            const double x = anchor.x + offsetValue(gate.annoOffsetX);
            const double y = anchor.y + offsetValue(gate.annoOffsetY) + (namesShown ? lineHeight : 0);
            offsetLabels.push_back(statLabel(item, input, x, y, ox, oy));
        } else {
            const CGPoint anchor = anchorOf(input);
            infos.push_back(Info{&input, anchor.x, anchor.y,
                                 blockCeil(static_cast<double>(input.lines.size()) * lineHeight), 0});
        }
    }

    std::vector<Label> labels = std::move(offsetLabels);

    std::vector<Col> cols = collectColumns(infos);
    std::stable_sort(cols.begin(), cols.end(), [](const Col& a, const Col& b) { return ascending(a.x, b.x); });
    for (Col& col : cols) {
        // The gate anchored lowest on the plot stands nearest the plot area.
        std::stable_sort(col.gates.begin(), col.gates.end(),
                         [](const Info& a, const Info& b) { return ascending(b.baseY, a.baseY); });
    }
    for (size_t k = 0; k + 1 < cols.size(); ++k) {
        double width = 0;
        for (const Info& info : cols[k].gates) width = std::max(width, statBlockWidth(info.input->lines, fontPt));
        if (cols[k].x + width > cols[k + 1].x) cols[k + 1].x = cols[k].x + width + kColumnGap;
    }
    for (const Col& col : cols) {
        double y = oy;
        for (const Info& info : col.gates) {
            y = y - kStackGap - info.labelH;
            labels.push_back(statLabel(item, *info.input, col.x, y + info.offsetY, ox, oy));
        }
    }

    for (int corner = 0; corner < 4; ++corner) {
        const bool right = corner == 1 || corner == 3;
        const bool bottom = corner >= 2;
        double top = oy + kCornerInset;
        double base = oy + ph - kCornerInset;
        for (const QuadInfo& q : quads) {
            if (q.isRight != right || q.isBottom != bottom) continue;
            const double x = right ? ox + pw - kCornerInset - q.w : ox + kCornerInset;
            if (bottom) {
                const double y = base - q.h;
                labels.push_back(statLabel(item, *q.input, x, y, ox, oy));
                base = y - kStackGap;
            } else {
                labels.push_back(statLabel(item, *q.input, x, top, ox, oy));
                top += q.h + kStackGap;
            }
        }
    }
    return labels;
}

std::vector<Label> buildLabels(const PlotItem& item, std::span<const FCSChannel> channels, std::string_view fileName,
                               const std::optional<ResolvedLabelInputs>& inputs) {
    std::vector<Label> labels = axisAndFileLabels(item, channels, fileName);
    if (!inputs) return labels;

    const CGRect area = plotArea(item);
    const double ox = area.origin.x;
    const double oy = area.origin.y;
    const double pw = area.size.width;
    const double ph = area.size.height;

    for (const GateNameInput& in : inputs->gnameInputs) {
        labels.push_back(gateNameLabel(item, in.gid, in.gate, in.geom, ox, oy, pw, ph, inputs->tx, inputs->ty));
    }
    if (inputs->gstatInputs.empty()) {
        if (inputs->allStatLines) {
            if (auto all = allStatsLabel(item, *inputs->allStatLines, ox, oy)) labels.push_back(std::move(*all));
        }
        return labels;
    }
    std::vector<Label> stats = gateStatLabels(item, inputs->gstatInputs, ox, oy, pw, ph, inputs->tx, inputs->ty);
    labels.insert(labels.end(), std::make_move_iterator(stats.begin()), std::make_move_iterator(stats.end()));
    return labels;
}

}  // namespace PlotLabels
