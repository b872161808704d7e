/*
 * Switches the armed drawing tool and keeps the toolbar and page in step with it. applyLineToolWin
 * first offers the kind to the selection and falls back to setLayoutToolModeWin only if the
 * document did not take it.
 */
#include "OrvantaWinApp/layoutinput/LayoutToolModes.h"

#include <memory>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"

void setLayoutToolModeWin(const std::string& mode) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const std::string current = gLayoutToolMode;
    // Choosing the same tool again keeps the open draft; the mode is compared before it is
    // overwritten below.
    if (doc && doc->isDrafting() && (current == "poly" || current == "bezier") && mode != current) {
        doc->cancelDraft();
        gDraftClickInfo = std::nullopt;
        redrawLayoutAfterEdit(true);
    }
    gLayoutToolMode = mode;
    buildLayoutChromeTile();
    if (const HWND layout = gLayoutHwnd; layout) InvalidateRect(layout, nullptr, FALSE);
}

void applyLineToolWin(const std::string& kind, const std::string& mode) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (doc && doc->setLineKind(kind, gLayoutToolArrowStyle, gLayoutToolArrowSize)) {
        redrawLayoutAfterEdit(true);
        buildLayoutChromeTile();
        if (const HWND layout = gLayoutHwnd; layout) InvalidateRect(layout, nullptr, FALSE);
        return;
    }
    setLayoutToolModeWin(mode);
}
