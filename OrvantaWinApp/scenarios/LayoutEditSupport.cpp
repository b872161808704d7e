/*
 * Puts test annotations and plot items on the active layout, reads them back by id and sends mouse
 * messages to the layout window. A change takes the layout into a local value, edits one of its
 * lists and hands it to commitCurrentLayout; without that last call the edit stays in the local
 * value. The functions share gLayoutDoc and gLayoutHwnd, so a document must exist before anything
 * is placed, which requireDefaultLayoutDocWin sees to.
 */
#include "OrvantaWinApp/scenarios/LayoutEditSupport.h"

#include <memory>

#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "VeziDova/annot/AnnotTessellate.h"
#include "VeziDova/layout/LayoutDoc.h"

// The ensure call comes first so that the check after it finds a document. The returned pointer
// shares ownership, so the caller's document outlives a later change of gLayoutDoc.
std::shared_ptr<LayoutDoc> requireDefaultLayoutDocWin() {
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    return gLayoutDoc;
}

void dumpLayoutPageWin(const ScenarioRun& run, const std::string& name) {
    dumpLayoutRenderRGBAWin(run.outDir, name, 1400, 900);
}

Annotation makeAnnotationWin(const char* type) {
    Annotation a;
    a.type = type;
    return a;
}

Annotation makeBoxAnnotationWin(const char* type, double x, double y, double w, double h) {
    Annotation a = makeAnnotationWin(type);
    a.x = x;
    a.y = y;
    a.w = w;
    a.h = h;
    return a;
}

std::vector<std::string> placeAnnotationsWin(std::vector<Annotation> annots) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    std::vector<std::string> ids;
    for (Annotation& a : annots) {
        // Ids are set and copied out here because the list is moved into the layout below and must
        // not be read after that.
        a.id = doc->nextAnnotationId();
        ids.push_back(*a.id);
    }
    Layout layout = doc->currentLayout();
    layout.annots = SharedList<Annotation>(std::move(annots));
    doc->commitCurrentLayout(layout);
    return ids;
}

PlotItem placePaddedPlotItemWin(double x, double y, double w, double h, const std::array<double, 4>& pads) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    PlotItem item;
    item.id = doc->nextPlotItemId();
    item.x = x;
    item.y = y;
    item.w = w;
    item.h = h;
    FramePad pad;
    pad.left = pads[0];
    pad.top = pads[1];
    pad.right = pads[2];
    pad.bottom = pads[3];
    item.framePad = pad;
    Layout layout = doc->currentLayout();
    // Replaces the items list alone; annotations already in the layout are committed back with it.
    layout.items = SharedList<PlotItem>{item};
    doc->commitCurrentLayout(layout);
    return item;
}

std::string appendAnnotationWin(Annotation annotation) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    annotation.id = doc->nextAnnotationId();
    const std::string id = *annotation.id;
    Layout layout = doc->currentLayout();
    std::vector<Annotation> annots(layout.annotsList().begin(), layout.annotsList().end());
    annots.push_back(std::move(annotation));
    layout.annots = SharedList<Annotation>(std::move(annots));
    doc->commitCurrentLayout(layout);
    return id;
}

// Ids are compared across the whole list, so an unknown id commits the list with its contents
// unchanged, and an annotation without an id overwrites the entries that have none.
void replaceAnnotationWin(const Annotation& annotation) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    Layout layout = doc->currentLayout();
    std::vector<Annotation> annots(layout.annotsList().begin(), layout.annotsList().end());
    for (Annotation& a : annots)
        if (a.id == annotation.id) a = annotation;
    layout.annots = SharedList<Annotation>(std::move(annots));
    doc->commitCurrentLayout(layout);
}

std::optional<Annotation> annotationBackWin(const std::string& id) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return std::nullopt;
    const Layout layout = doc->currentLayout();
    for (const Annotation& a : layout.annotsList())
        if (a.id == std::optional<std::string>(id)) return a;
    return std::nullopt;
}

// Each coordinate falls back on its own: an object with x 12 and no y gives (12, −1).
std::pair<double, double> annotationOriginByIdWin(const std::optional<std::string>& id) {
    const std::optional<Annotation> a = id ? annotationBackWin(*id) : std::nullopt;
    return {a && a->x ? *a->x : -1.0, a && a->y ? *a->y : -1.0};
}

// Converts the point at the time of the call, so a press and a release at the same design point
// reach different pixels if the view's mapping changes between them.
void layoutPressAtWin(float x, float y) {
    const auto [cx, cy] = designToLayoutClientWin(x, y);
    sendLButtonDownWin(gLayoutHwnd, cx, cy);
}

void layoutDragToWin(float x, float y) {
    const auto [cx, cy] = designToLayoutClientWin(x, y);
    sendMouseDragMoveWin(gLayoutHwnd, cx, cy);
}

void layoutReleaseAtWin(float x, float y) {
    const auto [cx, cy] = designToLayoutClientWin(x, y);
    sendLButtonUpWin(gLayoutHwnd, cx, cy);
}

std::string optionalNumberWin(const std::optional<double>& v) {
    return v ? "Optional(" + scenarioValue(*v) + ")" : std::string("nil");
}

std::string optionalFlagWin(const std::optional<bool>& v) {
    return v ? "Optional(" + scenarioValue(*v) + ")" : std::string("nil");
}

std::string float2TextWin(Float2 p) {
    return "Float2(" + scenarioFloatWin(p.x) + ", " + scenarioFloatWin(p.y) + ")";
}

std::string pointTextWin(Float2 p) { return "(" + scenarioFloatWin(p.x) + ", " + scenarioFloatWin(p.y) + ")"; }

// The literal is the float one step below the one nearest to π. Putting a standard constant in its
// place can change the last digits of the results.
float degreesToRadiansWin(float degrees) { return degrees * 3.1415925f / 180.0f; }

// rotatePoints works on a list, so the point goes in as a list of one and the single result is
// taken out.
Float2 rotateAboutWin(Float2 p, float degrees, Float2 center) {
    return AnnotTessellate::rotatePoints({p}, degrees, center.x, center.y)[0];
}
