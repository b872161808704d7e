/*
 * Helpers that let a scenario set up a layout page, drive the mouse over it and print what came
 * out. Page changes copy the current layout, replace one list and commit the copy, so the other
 * parts of the page are carried over. Mouse input goes either through window messages or straight
 * into the layout handlers, and in both cases design coordinates are first converted to client
 * coordinates. The page helpers depend on the global layout document and do nothing, or return an
 * empty result or −1, when there is none.
 */
#include "OrvantaWinApp/scenarios/LayoutDrawingSupport.h"

#include "OrvantaWinApp/layoutinput/LayoutMouse.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "VeziDova/layout/LayoutDoc.h"

// Takes an id from the document but does not add the object to the page; the caller has to commit
// it, for example through replacePageAnnotationsWin.
Annotation lineAnnotationWin(LayoutDoc& doc, const std::string& type, double x, double y, double x2, double y2) {
    Annotation a;
    a.id = doc.nextAnnotationId();
    a.type = type;
    a.x = x;
    a.y = y;
    a.x2 = x2;
    a.y2 = y2;
    return a;
}

Annotation rectAnnotationWin(LayoutDoc& doc, double x, double y, double w, double h, const std::string& color,
                             double size) {
    Annotation a;
    a.id = doc.nextAnnotationId();
    a.type = "rect";
    a.x = x;
    a.y = y;
    a.w = w;
    a.h = h;
    a.color = color;
    a.size = size;
    return a;
}

std::vector<Annotation> pageAnnotationsWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return {};
    return doc->activePage().annotsList().toVector();
}

int64_t pageAnnotationCountWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    // The −1 keeps a missing document apart from a page with no objects, which gives 0.
    return doc ? static_cast<int64_t>(doc->activePage().annotsList().size()) : -1;
}

void replacePageAnnotationsWin(const std::vector<Annotation>& annots) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    Layout layout = doc->currentLayout();
    layout.setAnnotsList(SharedList<Annotation>(annots));
    doc->commitCurrentLayout(std::move(layout));
}

void replacePagePlotItemsWin(const std::vector<PlotItem>& items) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    Layout layout = doc->currentLayout();
    layout.setItemsList(SharedList<PlotItem>(items));
    doc->commitCurrentLayout(std::move(layout));
}

void setPageSelSetWin(const std::vector<std::string>& ids) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    Layout layout = doc->currentLayout();
    // The ids are passed on without checking that the page has objects or items that bear them.
    layout.setSelSetList(ids);
    doc->commitCurrentLayout(std::move(layout));
}

std::optional<Annotation> findAnnotationByIdWin(const std::string& id) {
    // Compares an optional id with a string, so an object without an id never matches, not even an
    // empty string. The first match is returned as a copy, and editing it leaves the page
    // unchanged.
    for (const Annotation& a : pageAnnotationsWin())
        if (a.id == id) return a;
    return std::nullopt;
}

void layoutPressAtDesignWin(double x, double y) {
    const auto [cx, cy] = designToLayoutClientWin(static_cast<float>(x), static_cast<float>(y));
    sendLButtonDownWin(gLayoutHwnd, cx, cy);
}

void layoutMoveToDesignWin(double x, double y) {
    const auto [cx, cy] = designToLayoutClientWin(static_cast<float>(x), static_cast<float>(y));
    sendMouseDragMoveWin(gLayoutHwnd, cx, cy);
}

void layoutReleaseAtDesignWin(double x, double y) {
    const auto [cx, cy] = designToLayoutClientWin(static_cast<float>(x), static_cast<float>(y));
    sendLButtonUpWin(gLayoutHwnd, cx, cy);
}

// The single move goes straight to the end point, so handlers see no positions in between, and the
// release repeats that point.
void layoutDragDesignWin(double x0, double y0, double x1, double y1) {
    layoutPressAtDesignWin(x0, y0);
    layoutMoveToDesignWin(x1, y1);
    layoutReleaseAtDesignWin(x1, y1);
}

void handlerPressAtDesignWin(double x, double y) {
    const auto [cx, cy] = designToLayoutClientFloatWin(x, y);
    // Bypasses the window procedure and keeps the fraction of the client point. The press should
    // be paired with handlerReleaseWin.
    layoutPlotMouseDown(cx, cy, false);
}

void handlerMoveToDesignWin(double x, double y) {
    const auto [cx, cy] = designToLayoutClientFloatWin(x, y);
    layoutPlotMouseMove(cx, cy);
}

// Takes no point, so a drag ends where the last handlerMoveToDesignWin left it.
void handlerReleaseWin() { layoutPlotMouseUp(); }

// A real value of −1 prints the same as an absent one; optionalDescriptionWin tells the two apart.
std::string numberOrMinusOneWin(const std::optional<double>& v) { return scenarioValue(v.value_or(-1.0)); }

std::string optionalDescriptionWin(const std::optional<double>& v) {
    return v ? "Optional(" + scenarioValue(*v) + ")" : std::string("nil");
}

std::string optionalDescriptionWin(const std::optional<bool>& v) {
    return v ? "Optional(" + scenarioValue(*v) + ")" : std::string("nil");
}
