/*
 * Puts four fixed annotations on the active layout when the flag is among the arguments, then
 * repaints and shows the layout window. Control ends early if the flag is absent or no document
 * exists. Afterwards the active page is searched, and the first bezier with both a gradient fill
 * and an id is selected and handed to the fill command.
 */
#include "OrvantaWinApp/scenarios/VisualVerify.h"

#include <algorithm>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutinput/LayoutToolbarCommands.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/LayoutFixtures.h"
#include "VeziDova/layout/LayoutDoc.h"

namespace {

Gradient gradient(std::string type, std::vector<GradientStop> stops) {
    Gradient g;
    g.type = std::move(type);
    g.stops = std::move(stops);
    return g;
}

// Opacity is fixed at 1, so a stop differs only in position, colour and the optional mid, which
// the radial fixture leaves unset.
GradientStop stop(double pos, std::string color, std::optional<double> mid) {
    GradientStop s;
    s.pos = pos;
    s.color = std::move(color);
    s.opacity = 1;
    s.mid = mid;
    return s;
}

std::vector<Annotation> fixtureObjects() {
    Annotation thick = shapeAnnotationWin("rect", 80, 80, 250, 180, "#000000", 20);
    thick.fillColor = "transparent";
    thick.rotation = 0;
    Annotation ellipse = shapeAnnotationWin("ellipse", 400, 80, 220, 220, "#000000", 2);
    ellipse.rotation = 45;
    ellipse.fillGradient = gradient("linear", {stop(0, "#ff0000", 0.5), stop(1, "#0000ff", 0.5)});
    // Width and height are left unset here; autoWidth is turned on instead.
    Annotation text = shapeAnnotationWin("text", 80, 340, std::nullopt, std::nullopt, "#1a1a1a", 48);
    text.text = "Gloss 88";
    text.autoWidth = true;
    Gloss gloss;
    gloss.color = "#ff2d55";
    gloss.sizePt = 10;
    gloss.opacity = 100;
    text.gloss = gloss;
    Annotation radial = shapeAnnotationWin("rect", 400, 340, 180, 140, "#000000", 2);
    radial.fillGradient = gradient("radial", {stop(0, "#ffcc00", std::nullopt), stop(1, "#ff3b30", std::nullopt)});
    return {thick, ellipse, text, radial};
}

}  // namespace

void runVisualVerifyFixtureWin(const std::vector<std::string>& arguments) {
    if (std::find(arguments.begin(), arguments.end(), "--visualverify") == arguments.end()) return;
    ensureDefaultLayoutDocWin();
    // This copy of the pointer keeps the document alive through the calls below, even if the
    // global is assigned meanwhile.
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    // The returned vector lives until the loop ends, so its elements can be moved into the
    // document.
    for (Annotation& a : fixtureObjects()) doc->addAnnotation(std::move(a), false);
    // The sample metafile of a developer machine is not looked for: this
    // build has no metafile importer, so the fixed objects are all there is.
    doc->clearSelection();
    redrawLayoutAfterEdit(true);
    showLayoutWindow();
    const Layout page = doc->activePage();
    if (!page.annots) return;
    for (const Annotation& a : *page.annots) {
        if (a.fillGradient && a.type == "bezier" && a.id) {
            // Selection comes first, so that the chrome rebuild and the command both run with the
            // object already selected. The return stops at the first match.
            doc->setSel(*a.id);
            buildLayoutChromeTile();
            layoutToolbarCommandWin("lt:fill");
            return;
        }
    }
}
