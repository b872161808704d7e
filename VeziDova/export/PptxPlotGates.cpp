/*
 * Turns the gate shapes of a plot payload into unfilled outlines on a slide. A shape whose point
 * list cannot be used is skipped, while a missing or wrongly typed "closed", "color" or
 * "lineWidth" falls back to a default, so one odd entry does not stop the rest. The bounding box
 * of the vertices places and sizes the freeform, and the path inside it is written relative to the
 * box's corner, so (dx, dy) is added to the box alone.
 */
#include "VeziDova/export/PptxPlotGates.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/export/VectorPlotContent.h"

namespace PptxPlotGates {

namespace {

constexpr const char* kDefaultGateColor = "#ee1111";
// A straight horizontal or vertical gate still needs a box PowerPoint keeps.
constexpr double kMinExtent = 0.01;
// Outline widths are design pixels in the payload and points on the slide.
constexpr double kPtPerPx = 0.75;

// The numbers of "pts", or nothing when it is missing or holds anything else.
std::optional<std::vector<double>> points(const JSONObject& gate) {
    // One entry that is not a number rejects the whole list, because dropping just that entry
    // would shift the x, y pairing of all that follow.
    const JSONValue* value = gate.find("pts");
    const JSONValue::Array* list = value ? value->ifArray() : nullptr;
    if (!list) return std::nullopt;
    std::vector<double> out;
    out.reserve(list->size());
    for (const JSONValue& v : *list) {
        const double* n = v.ifNumber();
        if (!n) return std::nullopt;
        out.push_back(*n);
    }
    return out;
}

}  // namespace

void addGates(PptxSlideBuilder& builder, const JSONValue::Array& gates, double dx, double dy) {
    for (const JSONValue& gateValue : gates) {
        const JSONObject* gate = gateValue.ifObject();
        if (!gate || gate->empty()) continue;
        const std::optional<std::vector<double>> pts = points(*gate);
        if (!pts || pts->size() < 4) continue;

        const JSONValue* closedValue = gate->find("closed");
        const bool closed = closedValue && closedValue->ifBool() ? *closedValue->ifBool() : false;
        const JSONValue* colorValue = gate->find("color");
        const std::string color =
            colorValue && colorValue->ifString() ? *colorValue->ifString() : std::string(kDefaultGateColor);
        const JSONValue* widthValue = gate->find("lineWidth");
        const double lineWidth = widthValue && widthValue->ifNumber() ? *widthValue->ifNumber()
                                                                      : VectorPageRenderer::kGateOutlineWidth;
        const double widthPt = lineWidth * kPtPerPx;

        // The list is flat (x, y, x, y), and an odd last number is ignored: 7 numbers give 3
        // vertices.
        const size_t count = pts->size() / 2;
        double minX = (*pts)[0], maxX = (*pts)[0], minY = (*pts)[1], maxY = (*pts)[1];
        for (size_t i = 1; i < count; ++i) {
            minX = std::min(minX, (*pts)[2 * i]);
            maxX = std::max(maxX, (*pts)[2 * i]);
            minY = std::min(minY, (*pts)[2 * i + 1]);
            maxY = std::max(maxY, (*pts)[2 * i + 1]);
        }
        // For points 10, 20, 40, 20 the box starts at (10, 20), so the path runs from (0, 0) to
        // (30, 0) and the box is 30 wide and kMinExtent high.
        std::vector<PptxSlideBuilder::PathCmd> path;
        path.reserve(count);
        path.push_back(PptxSlideBuilder::PathCmd::moveTo((*pts)[0] - minX, (*pts)[1] - minY));
        for (size_t i = 1; i < count; ++i)
            path.push_back(PptxSlideBuilder::PathCmd::lineTo((*pts)[2 * i] - minX, (*pts)[2 * i + 1] - minY));

        builder.addFreeform(minX + dx, minY + dy, std::max(maxX - minX, kMinExtent), std::max(maxY - minY, kMinExtent),
                            0, closed, path, std::string("none"), std::nullopt, color, widthPt, 1, std::nullopt,
                            std::nullopt, std::nullopt);
    }
}

}  // namespace PptxPlotGates
