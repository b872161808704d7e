#pragma once
// The page of a one-page PDF of the selection: the selected plot items and
// objects of the active layout on a page that is exactly their export
// bounds, the plot renders it will use brought up to date. Current
// document, UI thread.

#include <cstdint>
#include <optional>
#include <vector>

#include "VeziDova/layout/SelectionExportGeometry.h"
#include "VeziDova/model/Layout.h"

// PDF points per design pixel (72 per 96).
inline constexpr double kSelectionPdfPageScaleWin = 0.75;

struct SelectionPdfPageWin {
    // A copy of the active layout holding only the selected plot items and
    // objects; paper, gloss, guides and the rest as they are.
    Layout layout;
    // The selection's export bounds widened by the measured ink of its plots.
    SelectionExportGeometry::Bounds bounds;
    // The bounds rounded up to whole design pixels (at least 1).
    int64_t width = 1;
    int64_t height = 1;
    // The MediaBox in points.
    double mediaWidth() const { return static_cast<double>(width) * kSelectionPdfPageScaleWin; }
    double mediaHeight() const { return static_cast<double>(height) * kSelectionPdfPageScaleWin; }
};

// Nothing without a layout document, with nothing selected or when the
// selection has no export bounds. Plot renders that are stale are rebuilt
// before this returns; the active layout is not switched.
std::optional<SelectionPdfPageWin> selectionPdfPageWin();

// The selection as a one-page PDF file: the page of selectionPdfPageWin at
// 0.75 points per design pixel, drawn like an exported layout page except
// that plot rasters follow their own scale rule (no point-cloud resolution).
// Nothing in the same cases as selectionPdfPageWin.
std::optional<std::vector<uint8_t>> buildSelectionPDFWin();
