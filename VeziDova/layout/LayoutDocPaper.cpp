// The paper and print scale of the active page, chosen for content of a given
// size. Neither records an undo step: the caller takes one first.

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/LayoutSheetGeom.h"

namespace {

std::optional<std::string_view> paperOf(const Layout& page) {
    return page.paper ? std::optional<std::string_view>(*page.paper) : std::nullopt;
}

}  // namespace

bool LayoutDoc::orientPaperToContent(double width, double height) {
    const auto paper = LayoutSheetGeom::orientedPaper(paperOf(activePage()), width, height);
    if (!paper) return false;
    Layout l = currentLayout();
    l.paper = *paper;
    commitCurrentLayout(std::move(l));
    l = currentLayout();
    l.printScale = 100;
    commitCurrentLayout(std::move(l));
    return true;
}

bool LayoutDoc::fitPrintScaleToContent(double width, double height) {
    const auto scale = LayoutSheetGeom::fitPrintScale(paperOf(activePage()), width, height);
    if (!scale) return false;
    Layout l = currentLayout();
    l.printScale = *scale;
    commitCurrentLayout(std::move(l));
    return true;
}
