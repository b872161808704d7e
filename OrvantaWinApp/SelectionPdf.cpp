#include "OrvantaWinApp/SelectionPdf.h"

#include "OrvantaWinApp/DocumentState.h"
#include "OrvantaWinApp/ExportDrawing.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/SelectionInkBounds.h"

std::optional<SelectionPdfPageWin> selectionPdfPageWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return std::nullopt;
    std::optional<SelectionExportGeometry::Selection> selection = SelectionExportGeometry::selectedObjects(*doc);
    if (!selection) return std::nullopt;
    const std::optional<SelectionExportGeometry::Bounds> found =
        SelectionExportGeometry::exportBounds(selection->items, selection->annots);
    if (!found) return std::nullopt;

    SelectionPdfPageWin page;
    page.layout = doc->currentLayout();
    page.layout.items = SharedList<PlotItem>(selection->items);
    page.layout.annots = SharedList<Annotation>(std::move(selection->annots));
    // The renders come first: they load the samples, without which a plot's
    // labels cannot be measured and would be cut off the page.
    refreshLayoutPlotsForExportWin(page.layout);

    const SelectionInkBounds::Bounds inked = SelectionInkBounds::unionPlotItemInk(
        SelectionInkBounds::Bounds{found->L, found->T, found->R, found->B}, selection->items, plotInkBoundsWin);
    page.bounds = SelectionExportGeometry::Bounds{inked.left, inked.top, inked.right, inked.bottom};
    page.width = page.bounds.pixelWidth();
    page.height = page.bounds.pixelHeight();
    return page;
}
