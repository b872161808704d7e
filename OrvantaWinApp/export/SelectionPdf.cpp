/*
 * Cuts the active layout down to its selection and writes that as a one-page PDF.
 * selectionPdfPageWin builds the reduced layout and its measured bounds, and buildSelectionPDFWin
 * turns them into page geometry and lets the package builder call back for the drawing. Every
 * early exit of the first function passes through the second as an empty result.
 */
#include "OrvantaWinApp/export/SelectionPdf.h"

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/export/ExportDrawing.h"
#include "VeziDova/export/PDFPackageBuilder.h"
#include "VeziDova/export/PDFWriter.h"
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
    // Copied and not moved, since the ink measurement below still reads selection->items; the
    // annotations are not used again and can be moved.
    page.layout.items = SharedList<PlotItem>(selection->items);
    page.layout.annots = SharedList<Annotation>(std::move(selection->annots));
    // The renders come first: they load the samples, without which a plot's
    // labels cannot be measured and would be cut off the page.
    refreshLayoutPlotsForExportWin(page.layout);

    // Starts from the export bounds found above and takes the union with the ink of the plots, so
    // labels outside a plot's box fit on the page.
    const SelectionInkBounds::Bounds inked = SelectionInkBounds::unionPlotItemInk(
        SelectionInkBounds::Bounds{found->L, found->T, found->R, found->B}, selection->items, plotInkBoundsWin);
    page.bounds = SelectionExportGeometry::Bounds{inked.left, inked.top, inked.right, inked.bottom};
    page.width = page.bounds.pixelWidth();
    page.height = page.bounds.pixelHeight();
    return page;
}

std::optional<std::vector<uint8_t>> buildSelectionPDFWin() {
    const std::optional<SelectionPdfPageWin> page = selectionPdfPageWin();
    if (!page) return std::nullopt;
    PDFPageGeometry geometry;
    geometry.bounds = page->bounds;
    geometry.mediaBoxPtW = page->mediaWidth();
    geometry.mediaBoxPtH = page->mediaHeight();
    geometry.pageScaleX = kSelectionPdfPageScaleWin;
    geometry.pageScaleY = kSelectionPdfPageScaleWin;
    const double pageHeight = static_cast<double>(page->height);

    PDFWriter writer;
    const PDFFontSetup fonts = PDFDocumentSkeleton::makeFontSetup(writer);
    // The page tree's id is reserved before the page is written, because the page refers to it;
    // finishDocument gets the same id with the finished page.
    const int64_t pageTree = writer.allocateId();
    const int64_t pageId = PDFPackageBuilder::writeSinglePage(
        writer, pageTree, fonts.standardFontIds, fonts.fontEmbedder, fonts.embedSource, page->layout, geometry,
        [&](VectorDrawSink& sink, const Layout& layout, const PDFPageGeometry& g) {
            renderLayoutPageForExportWin(sink, pageHeight, layout, g.bounds, false, kSelectionPdfPageScaleWin,
                                         std::nullopt, [] { return false; });
        });
    return PDFDocumentSkeleton::finishDocument(writer, *fonts.fontEmbedder, pageTree, {pageId});
}
