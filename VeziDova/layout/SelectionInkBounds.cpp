/*
 * Starts from the data frame's rectangle inside a plot item and grows it in place until it also
 * covers the tick labels and the text labels. Tick labels come from the optional JSON payload,
 * text labels from the span handed in, and both are measured with font widths. The union over
 * several items asks a caller-supplied measure for each item's ink, so it needs neither payloads
 * nor labels itself. Coordinates are in page space: the item's own position is added to frame,
 * tick and label offsets.
 */
#include "VeziDova/layout/SelectionInkBounds.h"

#include <algorithm>
#include <string>

#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/TextLayout.h"

namespace SelectionInkBounds {

namespace {

// The data frame's margins inside the item, and its least side.
constexpr double kFrameLeft = 60;
constexpr double kFrameTop = 8;
constexpr double kFrameWidthMargin = 70;
constexpr double kFrameHeightMargin = 60;
constexpr double kMinFrameSide = 10;
constexpr double kTickLineFactor = 1.2;
constexpr double kLabelLineFactor = 1.25;
constexpr double kBoxPad = 3;

// Widens b in place and never shrinks it. There is no empty state, so b must already hold a real
// box: starting from a default Bounds would pull the page origin into the result.
void unite(Bounds& b, double left, double top, double right, double bottom) {
    b.left = std::min(b.left, left);
    b.top = std::min(b.top, top);
    b.right = std::max(b.right, right);
    b.bottom = std::max(b.bottom, bottom);
}

const JSONObject* objectEntry(const JSONObject& o, std::string_view key) {
    const JSONValue* v = o.find(key);
    return v ? v->ifObject() : nullptr;
}

const double* numberEntry(const JSONObject& o, std::string_view key) {
    const JSONValue* v = o.find(key);
    return v ? v->ifNumber() : nullptr;
}

double numberOr(const JSONObject& o, std::string_view key, double fallback) {
    const double* v = numberEntry(o, key);
    return v ? *v : fallback;
}

double textWidth(std::string_view text, bool bold, double px) {
    return AnnotFontResolver::shared()->textWidth(text, 0, bold, false, px);
}

// Calls f(pos, label) for each tick entry with a number position and a non-empty label.
template <class F>
void forEachTick(const JSONObject& payload, std::string_view key, F&& f) {
    // A missing key, a value that is not an array and a malformed entry are passed over silently,
    // so one bad tick does not cost the others their place in the box.
    const JSONValue* list = payload.find(key);
    const JSONValue::Array* ticks = list ? list->ifArray() : nullptr;
    if (!ticks) return;
    for (const JSONValue& entry : *ticks) {
        const JSONObject* tick = entry.ifObject();
        if (!tick) continue;
        const double* pos = numberEntry(*tick, "pos");
        const JSONValue* label = tick->find("label");
        const std::string* text = label ? label->ifString() : nullptr;
        if (pos && text && !text->empty()) f(*pos, *text);
    }
}

void addTickLabels(Bounds& b, const PlotItem& item, const JSONObject& payload) {
    const JSONObject* frame = objectEntry(payload, "frame");
    const JSONObject* border = frame ? objectEntry(*frame, "border") : nullptr;
    if (!border) return;
    const double* bx = numberEntry(*border, "x");
    const double* by = numberEntry(*border, "y");
    const double* bw = numberEntry(*border, "w");
    const double* bh = numberEntry(*border, "h");
    // Without a complete border there is nothing to hang the labels on, so no tick label counts,
    // not even when the tick lists are filled.
    if (!bx || !by || !bw || !bh) return;
    const double x = item.x.value_or(0);
    const double y = item.y.value_or(0);
    const double font = numberOr(payload, "tickFont", 8);
    const double line = font * kTickLineFactor;
    // The middle of the x label row. With font 8 and gap 4 it lies 8 below the border's bottom
    // edge, and the 9.6 high line reaches from 3.2 to 12.8 below it.
    const double xCenter = y + *by + *bh + numberOr(payload, "tickGap", 4) + font / 2;
    forEachTick(payload, "xTicks", [&](double pos, const std::string& text) {
        const double w = textWidth(text, false, font);
        // The tick position counts from the item's corner, as the border does, so the border's x
        // is not added again.
        unite(b, x + pos - w / 2, xCenter - line / 2, x + pos + w / 2, xCenter + line / 2);
    });
    // Y labels are right-aligned: they share this right edge and grow leftwards by their own
    // width.
    const double right = x + *bx - numberOr(payload, "yTickGap", 5);
    forEachTick(payload, "yTicks", [&](double pos, const std::string& text) {
        const double w = textWidth(text, false, font);
        unite(b, right - w, y + pos - line / 2, right, y + pos + line / 2);
    });
}

void addLabel(Bounds& b, const PlotItem& item, const PlotLabels::Label& label) {
    // Points to pixels at 96 per inch: 9 pt gives 12 px, and two lines of it are 2 * 12 * 1.25 =
    // 30 high.
    const double px = label.fontPt * 4 / 3;
    const std::vector<std::string> lines = TextLayout::paragraphs(label.text);
    double widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, textWidth(line, label.bold, px));
    const double height = static_cast<double>(lines.size()) * px * kLabelLineFactor;
    const double x = item.x.value_or(0) + label.x;
    const double y = item.y.value_or(0) + label.y;
    // Any non-zero value takes the same quarter-turn box, whose anchor is the bottom left corner:
    // the widest line becomes the height and the stacked lines the width. The box padding is not
    // applied here.
    if (label.rotate != 0) {
        unite(b, x, y - widest, x + height, y);  // the text runs upwards
        return;
    }
    const double pad = label.box ? kBoxPad : 0;
    unite(b, x - pad, y, x + widest + pad, y + height);
}

}  // namespace

Bounds plotItemInk(const PlotItem& item, const JSONObject* payload, std::span<const PlotLabels::Label> labels) {
    const double iw = item.w.value_or(0) - kFrameWidthMargin;
    const double ih = item.h.value_or(0) - kFrameHeightMargin;
    double offX = kFrameLeft, offY = kFrameTop, fw = 0, fh = 0;
    if (item.freeAspect.value_or(false)) {
        fw = std::max(iw, kMinFrameSide);
        fh = std::max(ih, kMinFrameSide);
    } else {
        // With a locked aspect the frame is the largest square that fits, centred in the free
        // area. An item of 370 × 260 leaves 300 × 200, so the side is 200 and the offsets become
        // 60 + 50 = 110 and 8.
        const double side = std::max(std::min(iw, ih), kMinFrameSide);
        offX += (iw - side) / 2;
        offY += (ih - side) / 2;
        fw = fh = side;
    }
    const double x = item.x.value_or(0) + offX;
    const double y = item.y.value_or(0) + offY;
    Bounds b{x, y, x + fw, y + fh};
    if (payload) addTickLabels(b, item, *payload);
    for (const PlotLabels::Label& label : labels) addLabel(b, item, label);
    return b;
}

Bounds unionPlotItemInk(Bounds bounds, std::span<const PlotItem> items, const Measure& measure) {
    bool any = false;
    for (const PlotItem& item : items) {
        const std::optional<Bounds> ink = measure(item);
        if (!ink) continue;
        unite(bounds, ink->left, ink->top, ink->right, ink->bottom);
        any = true;
    }
    // The extra margin is added once, after the loop, and also when the ink lay wholly inside the
    // bounds: a right edge of 100 then becomes 103.
    if (any) {
        bounds.right += 3;
        bounds.top -= 2;
    }
    return bounds;
}

}  // namespace SelectionInkBounds
