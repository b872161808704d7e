#include "VeziDova/plot/PlotLabels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "VeziDova/gating/MetalGating.h"
#include "VeziDova/model/GraphKind.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "base/Unicode.h"

namespace PlotLabels {

namespace {

// Offsets of the axis and file-name labels from the plot area, in pixels.
constexpr double kXLabelDrop = 15;
constexpr double kFileNameDrop = 33;
// The y label stands this far left of the plot area beyond its font size, but
// never closer than 2 pixels to the item's left edge.
constexpr double kYLabelGap = 22;
constexpr double kYLabelMinX = 2;
// Estimated half advance of an axis-name character at the usual sizes.
constexpr double kAxisHalfAdvance = 3;
// Average advance of a file-name character, as a fraction of its pixel size.
constexpr double kFileNameAdvance = 0.28;
// Where a label whose position cannot be computed goes: the plot area's
// top-left corner, 4 pixels in.
constexpr double kCornerInset = 4;
// Tolerance of pointBeyondOrigin against rounding of the rotation.
constexpr double kOriginSlack = 1e-6;

double finiteOr(const std::optional<double>& v, double fallback) {
    return v && std::isfinite(*v) ? *v : fallback;
}

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

Label styled(std::string_view role, std::string text, double x, double y, double fontPt, std::string_view color) {
    Label label;
    label.role = std::string(role);
    label.text = std::move(text);
    label.x = x;
    label.y = y;
    label.fontPt = fontPt;
    label.color = std::string(color);
    return label;
}

}  // namespace

double axisFontPt(const PlotItem& item) { return finiteOr(item.axisFont, defaultAxisFontPt); }

double fileNameFontPt(const PlotItem& item) { return finiteOr(item.fnameFont, axisFontPt(item)); }

double statFontPt(const PlotItem& item) { return finiteOr(item.statFont, defaultStatFontPt); }

double fontSizeForRole(const PlotItem& item, std::string_view role) {
    if (role == roleXLabel || role == roleYLabel) return axisFontPt(item);
    if (role == roleFileName) return fileNameFontPt(item);
    return statFontPt(item);
}

CGRect plotArea(const PlotItem& item) {
    // A size beyond the doubles would make the centring arithmetic NaN.
    return PlotPayloadBuilder::plotRect(finiteOr(item.w, 0), finiteOr(item.h, 0), item.freeAspect.value_or(false));
}

void applyPositionOverride(const PlotItem& item, Label& label) {
    if (!item.lp) return;
    auto it = item.lp->find(label.role);
    if (it == item.lp->end()) return;
    const LabelPos& pos = it->second;
    if (!pos.x || !pos.y || !std::isfinite(*pos.x) || !std::isfinite(*pos.y)) return;
    label.x = *pos.x;
    label.y = *pos.y;
}

void settlePosition(const PlotItem& item, Label& label, double fallbackX, double fallbackY) {
    applyPositionOverride(item, label);
    if (std::isfinite(label.x) && std::isfinite(label.y)) return;
    const bool fallbackFinite = std::isfinite(fallbackX) && std::isfinite(fallbackY);
    label.x = fallbackFinite ? fallbackX : 0;
    label.y = fallbackFinite ? fallbackY : 0;
}

std::string gateKey(std::string_view gateId, const std::optional<std::string>& linkId) {
    return linkId ? *linkId : std::string(gateId);
}

double characterCount(std::string_view text) { return static_cast<double>(base::graphemeCount(text)); }

std::string fileNameLabelText(std::string_view fileName, bool shorten) {
    std::string_view text = fileName;
    if (text.size() >= 4) {
        const std::string suffix = asciiLower(text.substr(text.size() - 4));
        if (suffix == ".fcs" || suffix == ".lmd") text.remove_suffix(4);
    }
    if (shorten) {
        const size_t underscore = text.rfind('_');
        if (underscore != std::string_view::npos) text.remove_prefix(underscore + 1);
    }
    return std::string(text);
}

std::vector<Label> axisAndFileLabels(const PlotItem& item, std::span<const FCSChannel> channels,
                                     std::string_view fileName) {
    std::vector<Label> labels;
    const int64_t xChan = item.xChan.value_or(-1);
    if (xChan < 0 || static_cast<uint64_t>(xChan) >= channels.size()) return labels;

    const CGRect area = plotArea(item);
    const double ox = area.origin.x;
    const double oy = area.origin.y;
    const double pw = area.size.width;
    const double ph = area.size.height;
    const double axisPt = axisFontPt(item);

    const bool showAxisNames = item.showAxisNames.value_or(true);
    const bool showFileName = item.showFileName.value_or(true);

    if (showAxisNames) {
        std::string xText = item.axisLabel_x && !item.axisLabel_x->empty()
                                ? *item.axisLabel_x
                                : channels[static_cast<size_t>(xChan)].name;
        const double xn = characterCount(xText);
        labels.push_back(
            styled(roleXLabel, std::move(xText), ox + pw / 2 - kAxisHalfAdvance * xn, oy + ph + kXLabelDrop, axisPt,
                   axisColor));

        std::string yText;
        if (item.axisLabel_y && !item.axisLabel_y->empty()) {
            yText = *item.axisLabel_y;
        } else if (graphKindOf(item.graphType) == GraphKind::hist) {
            yText = "Count";
        } else if (item.yChan && *item.yChan >= 0 && static_cast<uint64_t>(*item.yChan) < channels.size()) {
            yText = channels[static_cast<size_t>(*item.yChan)].name;
        }
        const double yn = characterCount(yText);
        Label y = styled(roleYLabel, std::move(yText), std::max(ox - (axisPt + kYLabelGap), kYLabelMinX),
                         oy + ph / 2 + kAxisHalfAdvance * yn, axisPt, axisColor);
        y.rotate = -90;
        labels.push_back(std::move(y));
    }

    if (showFileName) {
        std::string text = fileNameLabelText(fileName, item.shortenFname.value_or(true));
        const double n = characterCount(text);
        const double filePt = fileNameFontPt(item);
        labels.push_back(styled(roleFileName, std::move(text),
                                ox + pw / 2 - kFileNameAdvance * n * filePt * TextLayout::pxPerPt,
                                oy + ph + kFileNameDrop, filePt, fileNameColor));
    }

    for (Label& label : labels) settlePosition(item, label, ox + kCornerInset, oy + kCornerInset);
    return labels;
}

TextLayout::Model textModel(const Label& label) {
    TextLayout::Model model;
    model.text = label.text;
    model.sizePt = label.fontPt;
    model.color = label.color;
    model.bold = label.bold;
    model.italic = false;
    model.mono = false;
    model.align = "left";
    model.autoWidth = true;
    model.w = 0;
    // Statistic blocks break at their "\n"; other labels are one line.
    model.noWrap = !label.box;
    model.opacity = 1;
    if (label.box) model.fillColor = std::string(boxFill);
    model.fitWidth = false;
    model.fitWidthExact = false;
    return model;
}

const std::array<std::pair<double, double>, 8>& haloOffsets() {
    static const std::array<std::pair<double, double>, 8> offsets = [] {
        constexpr double d = 1.4142135623730951;
        return std::array<std::pair<double, double>, 8>{
            {{-2, 0}, {2, 0}, {0, -2}, {0, 2}, {-d, -d}, {d, -d}, {-d, d}, {d, d}}};
    }();
    return offsets;
}

std::vector<Label> withHaloRings(std::span<const Label> labels) {
    std::vector<Label> out;
    for (const Label& label : labels) {
        if (label.box || label.text.empty()) continue;
        Label ring = label;
        ring.color = std::string(haloColor);
        ring.halo = true;
        for (const auto& [dx, dy] : haloOffsets()) {
            ring.x = label.x + dx;
            ring.y = label.y + dy;
            out.push_back(ring);
        }
    }
    out.insert(out.end(), labels.begin(), labels.end());
    return out;
}

std::vector<CGPoint> rotatedRectCorners(double x, double y, double w, double h, double angleDegrees) {
    // An unrotated box keeps its exact corners; the trigonometry would leave
    // rounding residue in them.
    if (angleDegrees == 0) return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    const double a = angleDegrees * std::numbers::pi / 180;
    const double c = std::cos(a);
    const double s = std::sin(a);
    auto map = [&](double u, double v) { return CGPoint{x + u * c - v * s, y + u * s + v * c}; };
    return {map(0, 0), map(w, 0), map(w, h), map(0, h)};
}

bool pointInPolygon(double px, double py, std::span<const CGPoint> polygon) {
    // The classifier's even-odd rule: an edge is used only when it straddles
    // py, so its height difference is never zero and no guard is needed.
    if (polygon.empty()) return false;
    return MetalGating::pointInPolygon(px, py, polygon);
}

bool pointBeyondOrigin(double px, double py, double originX, double originY, double angleDegrees) {
    double lx = px - originX;
    double ly = py - originY;
    if (angleDegrees != 0) {
        const double a = angleDegrees * std::numbers::pi / 180;
        const double c = std::cos(a);
        const double s = std::sin(a);
        const double dx = lx;
        const double dy = ly;
        lx = dx * c + dy * s;
        ly = dy * c - dx * s;
    }
    return lx >= -kOriginSlack && ly >= -kOriginSlack;
}

}  // namespace PlotLabels
