/*
 * Carries out the commands of the layout toolbar by their string ids. layoutToolbarCommandWin
 * matches the id and then changes the document, the tool state held in globals, or opens a popup,
 * and its result says whether the command was taken. Colours take a longer path:
 * openToolColorPicker fixes at opening whether the open text editor, the selection or just the
 * tool is being coloured, and hands that choice to the live, apply and cancel callbacks. Most
 * document changes end in redraw(), while changes that show in the toolbar rebuild its tile.
 */
#include "OrvantaWinApp/layoutinput/LayoutToolbarCommands.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "OrvantaWinApp/workspace/BatchLayouts.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/export/ExportMenu.h"
#include "OrvantaWinApp/layoutinput/TextEditSizing.h"
#include "OrvantaWinApp/layoutinput/TextEditRuns.h"
#include "OrvantaWinApp/layoutinput/ObjectOps.h"
#include "OrvantaWinApp/layoutinput/PlotUngroup.h"
#include "OrvantaWinApp/layoutinput/LayoutToolModes.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/LayoutKeys.h"
#include "OrvantaWinApp/panels/ColorPickerHost.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/export/Printing.h"
#include "OrvantaWinApp/layoutinput/ToolbarPopups.h"
#include "VeziDova/layout/LayoutToolbarPresets.h"

namespace {

// The first selected annotation of the type, in selection order.
std::optional<Annotation> firstSelectedOfType(LayoutDoc& doc, const std::string& type) {
    // Selected ids that are not annotations, such as plot items, give no value and are passed
    // over.
    for (const std::string& id : doc.selectedIds()) {
        std::optional<Annotation> a = doc.annotation(id);
        if (a && a->type == type) return a;
    }
    return std::nullopt;
}

std::vector<std::string> oneDecimalLabels(std::span<const double> values) {
    std::vector<std::string> labels;
    for (const double v : values) labels.push_back(formatOneDecimalWin(v));
    return labels;
}

void openLineWidthPopup(const std::string& id) {
    std::vector<PreviewPresetItem> items;
    std::optional<int64_t> checked;
    const std::span<const double> widths = LayoutToolbarPresets::lineWidths();
    for (size_t i = 0; i < widths.size(); ++i) {
        items.push_back({formatOneDecimalWin(widths[i]), PreviewGlyphKind::lineWidth(widths[i])});
        // Widths are doubles, so they are compared with a tolerance: against a preset of 1.5, a
        // tool width of 1.505 is checked and 1.52 is not. Without a match no entry is checked.
        if (!checked && std::abs(widths[i] - gLayoutToolLw.get()) < 0.01) checked = static_cast<int64_t>(i);
    }
    openPreviewPresetPopupWin(id, std::move(items), checked);
}

void openArrowPopup(const std::string& id) {
    // Style and size must both equal a preset for it to be checked, so an arrow with an unusual
    // pairing opens the popup with no mark.
    const auto [style, size] = selectionArrowPresetWin();
    std::vector<PreviewPresetItem> items;
    std::optional<int64_t> checked;
    const std::vector<LayoutToolbarPresets::ArrowPreset> presets = LayoutToolbarPresets::arrowPresets();
    for (size_t i = 0; i < presets.size(); ++i) {
        items.push_back({presets[i].label, PreviewGlyphKind::arrow(presets[i].style, presets[i].size)});
        if (!checked && presets[i].style == style && presets[i].size == size) checked = static_cast<int64_t>(i);
    }
    openPreviewPresetPopupWin(id, std::move(items), checked);
}

void openLineDashPopup(const std::string& id) {
    const std::optional<std::string> current = selectionLineDashWin();
    std::vector<PreviewPresetItem> items;
    std::optional<int64_t> checked;
    const auto& choices = toolbarLineDashChoices();
    for (size_t i = 0; i < choices.size(); ++i) {
        items.push_back({choices[i].second, PreviewGlyphKind::lineDash(choices[i].first)});
        // An absent key (solid) matches only an absent current dash.
        if (!checked && choices[i].first == current) checked = static_cast<int64_t>(i);
    }
    openPreviewPresetPopupWin(id, std::move(items), checked);
}

// The export menu under its toolbar button.
void openExportMenu(const std::string& id) {
    const HWND host = gLayoutHwnd;
    const auto& hits = gLayoutChrome->hits;
    const auto anchor = std::find_if(hits.begin(), hits.end(), [&](const UIHit& h) { return h.id == id; });
    POINT at{0, 0};
    // Takes the lower left corner of the button: a hit at y 10 with height 24 puts the menu at y
    // 34. If the button is not among the hits, the menu opens at the window's client origin.
    if (anchor != hits.end()) at = POINT{static_cast<LONG>(anchor->x), static_cast<LONG>(anchor->y + anchor->h)};
    // Hit rectangles are in client coordinates and the menu is placed in screen coordinates, hence
    // the conversion.
    if (host) ClientToScreen(host, &at);
    showExportMenuWin(host, at);
}

void redraw() { redrawLayoutAfterEdit(true); }

// Refreshes the toolbar without going through redrawLayoutAfterEdit, for commands such as the
// aspect lock whose effect shows in the toolbar itself.
void chrome() {
    buildLayoutChromeTile();
    if (const HWND layout = gLayoutHwnd; layout) InvalidateRect(layout, nullptr, FALSE);
}

// Bold, italic, superscript and subscript: on the open editor's selection
// while a text is edited in place, else on the selected texts and shapes.
bool applyTextStyle(LayoutDoc& doc, const std::string& style) {
    struct Effect {
        DWORD mask, effect;
    };
    // Superscript and subscript exclude each other, so their shared mask covers both bits and
    // setting one clears the other. Any style other than the first three is treated as subscript.
    const Effect effect = style == "bold"     ? Effect{CFM_BOLD, CFE_BOLD}
                          : style == "italic" ? Effect{CFM_ITALIC, CFE_ITALIC}
                          : style == "sup"    ? Effect{0x30000, CFE_SUPERSCRIPT}
                                              : Effect{0x30000, CFE_SUBSCRIPT};
    if (const HWND editor = gTextEditHwnd; editor) {
        toggleTextEditEffectWin(editor, effect.mask, effect.effect);
        // Copies the editor's new formatting into the live runs before the page is redrawn. The
        // focus then goes back to the editor so that typing can continue after the toolbar click.
        syncTextEditLiveRunsWin();
        SetFocus(editor);
        redraw();
        return true;
    }
    // With no text or shape to style, the false travels back through layoutToolbarCommandWin,
    // which then reports the command as not taken.
    if (doc.selectedShapeAndTextIds().empty()) return false;
    if (style == "bold")
        doc.toggleBold();
    else if (style == "italic")
        doc.toggleItalic();
    else
        doc.toggleScript(style);
    redraw();
    return true;
}

// The colour the picker of the stroke or fill button opens on.
std::string initialToolColor(LayoutDoc& doc, const std::string& target, bool adjusting) {
    // A transparent tool fill opens the picker on white, since it gives no colour to start from.
    std::string color = target == "fill" ? (gLayoutToolFill.get() == "transparent" ? std::string("#ffffff")
                                                                                    : gLayoutToolFill.get())
                                         : gLayoutToolStroke.get();
    // While a selection is being adjusted, the primary annotation's own colour replaces the
    // tool's. If the primary is not an annotation, the tool colour stands.
    if (!adjusting) return color;
    const std::optional<std::string> sel = doc.activePage().sel;
    if (const std::optional<Annotation> a = sel ? doc.annotation(*sel) : std::nullopt)
        color = target == "fill" ? a->fillColor.value_or("transparent") : a->color.value_or("#000000");
    return color;
}

void openToolColorPicker(LayoutDoc& doc, const std::string& id) {
    const std::string target = id == "lt:fill" ? "fill" : "stroke";
    const auto& hits = gLayoutChrome->hits;
    const auto anchor = std::find_if(hits.begin(), hits.end(), [&](const UIHit& h) { return h.id == id; });
    // Leaving here, before beginColorAdjust, means that no adjustment is left open without a
    // picker to finish it.
    if (anchor == hits.end()) return;
    const bool editing = gTextEditHwnd.get() != nullptr;
    // The open text editor takes precedence: while it exists beginColorAdjust is not even called,
    // so editing and adjusting are never both true.
    const bool adjusting = !editing && doc.beginColorAdjust(target);
    const std::string color = initialToolColor(doc, target, adjusting);
    // The picker starts from the first gradient found among the targets; it stays empty if none
    // has one or nothing is being adjusted.
    std::optional<Gradient> gradient;
    if (adjusting)
        for (const Annotation& a : doc.gradientTargets(target))
            if (const std::optional<Gradient>& g = target == "fill" ? a.fillGradient : a.strokeGradient) {
                gradient = g;
                break;
            }
    const HWND host = gLayoutHwnd;
    if (!host) {
        closeColorPickerPanelWin(false);
        redraw();
        return;
    }
    // Both stay empty unless a selection is being adjusted, as a gradient has no tool setting or
    // editor text to go to here.
    docfield::GradientCallback gradientLive, gradientApply;
    if (adjusting) {
        // The callbacks run after this function has returned, so they look the document up again
        // each time and capture only values. Capturing doc, id or anchor by reference would leave
        // them dangling.
        gradientLive = [](const std::optional<Gradient>& g) {
            if (const std::shared_ptr<LayoutDoc> d = gLayoutDoc; d && g) toolGradientWin(*g, [&](const Gradient& v) { d->updateGradientAdjust(v); });
        };
        gradientApply = [](const std::optional<Gradient>& g) {
            if (const std::shared_ptr<LayoutDoc> d = gLayoutDoc; d && g) toolGradientWin(*g, [&](const Gradient& v) { d->commitGradientAdjust(v); });
        };
    }
    openColorPickerPanelWin(
        host, anchor->x, anchor->y, anchor->w, anchor->h, color, !editing,
        [target, editing, adjusting](const std::string& c) { toolColorLiveWin(c, target, editing, adjusting); },
        [target, editing, adjusting](const std::string& c) { toolColorApplyWin(c, target, editing, adjusting); },
        [adjusting] { toolColorCancelWin(adjusting); }, gradientLive, gradientApply, gradient);
    InvalidateRect(host, nullptr, FALSE);
    redraw();
}

}  // namespace

std::pair<std::string, std::string> selectionArrowPresetWin() {
    const std::string toolStyle = gLayoutToolArrowStyle, toolSize = gLayoutToolArrowSize;
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return {toolStyle, toolSize};
    const std::optional<Annotation> arrow = firstSelectedOfType(*doc, "arrow");
    if (!arrow) return {toolStyle, toolSize};
    // Style and size fall back separately: an arrow that stores a style but no size is reported
    // with its own style and the tool's size.
    return {arrow->arrowStyle.value_or(toolStyle), arrow->arrowSize.value_or(toolSize)};
}

std::optional<std::string> selectionLineDashWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return gLayoutToolLineDash.get();
    // A selected solid line shows as solid, not as the tool's dash.
    if (const std::optional<Annotation> line = firstSelectedOfType(*doc, "line")) return line->lineDash;
    return gLayoutToolLineDash.get();
}

// Any target other than "fill" sets the stroke colour.
void setToolColorWin(const std::string& color, const std::string& target) {
    if (target == "fill")
        gLayoutToolFill = color;
    else
        gLayoutToolStroke = color;
}

// Runs for each colour tried in the picker. The tool colour always changes; beyond that the colour
// goes to the open editor or to the adjusted selection. If the editor has closed since the picker
// opened, only the tool colour changes, because adjusting is false in that case.
void toolColorLiveWin(const std::string& color, const std::string& target, bool editing, bool adjusting) {
    setToolColorWin(color, target);
    if (const HWND editor = gTextEditHwnd; editing && editor) {
        setTextEditCharFormatWin(editor, color, std::nullopt, static_cast<float>(gLayoutFit.get()));
    } else if (adjusting) {
        if (const std::shared_ptr<LayoutDoc> doc = gLayoutDoc) doc->updateColorAdjust(color);
        redraw();
    }
    buildLayoutChromeTile();
}

void toolColorApplyWin(const std::string& color, const std::string& target, bool editing, bool adjusting) {
    setToolColorWin(color, target);
    if (const HWND editor = gTextEditHwnd; editing && editor) {
        setTextEditCharFormatWin(editor, color, std::nullopt, static_cast<float>(gLayoutFit.get()));
        // This sync is what the apply step adds for an open editor; the live step only formats the
        // text.
        syncTextEditLiveRunsWin();
    } else if (adjusting) {
        // Ends the adjustment that beginColorAdjust opened, where the live step only updates it.
        if (const std::shared_ptr<LayoutDoc> doc = gLayoutDoc) doc->commitColorAdjust(color);
        redraw();
    }
    buildLayoutChromeTile();
}

// The document is asked to cancel only if the picker had opened an adjustment on it; otherwise
// there is just the toolbar to rebuild.
void toolColorCancelWin(bool adjusting) {
    if (adjusting) {
        if (const std::shared_ptr<LayoutDoc> doc = gLayoutDoc) doc->cancelColorAdjust();
        redraw();
    }
    buildLayoutChromeTile();
}

// The caller passes the document operation, so the live update and the final commit share the same
// refresh afterwards.
void toolGradientWin(const Gradient& gradient, const std::function<void(const Gradient&)>& operation) {
    operation(gradient);
    redraw();
    buildLayoutChromeTile();
}

// True means that the id was recognised, even if the command had nothing to change. False is
// returned without a document, for an unknown id, and for a text style with nothing to apply it
// to.
bool layoutToolbarCommandWin(const std::string& id) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return false;
    static const std::vector<std::pair<std::string, std::string>> kAligns = {
        {"lt:align:left", "left"},  {"lt:align:hcenter", "hcenter"}, {"lt:align:right", "right"},
        {"lt:align:top", "top"},    {"lt:align:vcenter", "vcenter"}, {"lt:align:bottom", "bottom"}};
    // Looked up before the chain so that all six alignments share one branch; other ids give end()
    // and fall through.
    const auto align = std::find_if(kAligns.begin(), kAligns.end(), [&](const auto& a) { return a.first == id; });
    if (id == "lt:select") {
        setLayoutToolModeWin("select");
    } else if (id == "lt:mode:line") {
        applyLineToolWin("line", "line");
    } else if (id == "lt:mode:arrow:end") {
        applyLineToolWin("arrow-end", "arrow:end");
    } else if (id == "lt:mode:arrow:start") {
        applyLineToolWin("arrow-start", "arrow:start");
    } else if (id == "lt:mode:rect" || id == "lt:mode:ellipse") {
        // The prefix "lt:mode:" is 8 characters long, so "lt:mode:rect" arms "rect".
        setLayoutToolModeWin(id.substr(8));
    } else if (id == "lt:mode:shape") {
        // The general shape button arms the kind remembered in gLayoutShapeKindWin, not one named
        // by its id.
        setLayoutToolModeWin(gLayoutShapeKindWin);
    } else if (id == "lt:mode:poly" || id == "lt:mode:bezier") {
        setLayoutToolModeWin(id.substr(8));
    } else if (id == "lt:group") {
        doc->groupSelection();
        redraw();
    } else if (id == "lt:ungroup") {
        ungroupOrExplodeSelectionWin();
        redraw();
    } else if (id == "lt:front") {
        doc->bringSelectionToFront();
        redraw();
    } else if (id == "lt:back") {
        doc->sendSelectionToBack();
        redraw();
    } else if (id == "lt:flipv" || id == "lt:fliph") {
        doc->flipSelection(id == "lt:fliph");
        redraw();
    } else if (align != kAligns.end()) {
        doc->alignSelection(align->second);
        redraw();
    } else if (id == "lt:dist:v" || id == "lt:dist:h") {
        doc->distributeSelection(id.substr(8));
        redraw();
    } else if (id == "lt:undo" || id == "lt:redo") {
        // The layout state is synchronised only if the document reports that a step was undone or
        // redone.
        if (id == "lt:undo" ? doc->undo() : doc->redo()) syncActiveLayoutStateWin();
        redraw();
    } else if (id == "lt:aspectlock") {
        gAspectLock = !gAspectLock;
        chrome();
    } else if (id == "lt:imgdpilock") {
        const std::optional<std::string> image = doc->singleSelectedImageId();
        // The command counts as handled even when the selection is not a single image.
        if (!image) return true;
        const std::optional<Annotation> a = doc->annotation(*image);
        // A missing lock value counts as unlocked, so the first use turns the lock on.
        doc->setImageDpiLocked(*image, !(a && a->dpiLocked.value_or(false)));
        chrome();
    } else if (id == "lt:imgcrop") {
        toggleImageCropModeWin();
        chrome();
    } else if (id == "lt:valign:top" || id == "lt:valign:middle" || id == "lt:valign:bottom") {
        // The prefix has 10 characters here, which leaves "top", "middle" or "bottom"; the text
        // alignment ids below are cut at the same place.
        doc->setShapeTextVAlign(id.substr(10));
        if (gTextEditingAnnotId->has_value()) syncTextEditLiveRunsWin();
        redraw();
        chrome();
        redraw();
    } else if (id == "lt:talign:left" || id == "lt:talign:center" || id == "lt:talign:right") {
        const std::string position = id.substr(10);
        doc->setTextAlign(position);
        // An open editor holds its own copy of the text, so it is aligned as well, and only then
        // are the live runs read back from it.
        if (const HWND editor = gTextEditHwnd; editor) {
            setTextEditAlignmentWin(editor, position);
            syncTextEditLiveRunsWin();
        }
        redraw();
    } else if (id == "lt:style:bold" || id == "lt:style:italic" || id == "lt:style:sup" || id == "lt:style:sub") {
        return applyTextStyle(*doc, id.substr(9));
    } else if (id == "lt:stroke" || id == "lt:fill") {
        openToolColorPicker(*doc, id);
    } else if (id == "lt:finder") {
        openObjectFinderWin();
    } else if (id == "lt:shapemenu") {
        openShapeMenuPopupWin();
    } else if (id == "lt:fontsizemenu") {
        showToolbarTextMenuWin(id, oneDecimalLabels(LayoutToolbarPresets::fontSizes()), std::nullopt);
    } else if (id == "lt:linewidthmenu") {
        openLineWidthPopup(id);
    } else if (id == "lt:arrowmenu:end" || id == "lt:arrowmenu:start") {
        openArrowPopup(id);
    } else if (id == "lt:batchgroup") {
        // The fixed entry takes position 0, so the first group in gGroups is menu entry 1;
        // whatever maps a choice back to a group has to allow for that shift.
        std::vector<std::string> labels = {"All Samples"};
        for (const WsGroup& group : *gGroups) labels.push_back(group.name);
        showToolbarTextMenuWin(id, labels, std::nullopt);
    } else if (id == "lt:batchorder") {
        showToolbarTextMenuWin(id, LayoutToolbarPresets::batchOrderLabels(), std::nullopt);
    } else if (id == "lt:batchcount") {
        std::vector<std::string> labels;
        // Entries start at 1 while positions start at 0, so position 4 stands for a count of 5.
        for (int n = 1; n <= 20; ++n) labels.push_back(std::to_string(n));
        showToolbarTextMenuWin(id, labels, std::nullopt);
    } else if (id == "lt:batchgo") {
        runBatchLayoutFromTemplateWin();
    } else if (id == "lt:paper") {
        showToolbarTextMenuWin(id, LayoutToolbarPresets::paperLabels(), std::nullopt);
    } else if (id == "lt:linedashmenu") {
        openLineDashPopup(id);
    } else if (id == "ltb:export") {
        openExportMenu(id);
    } else if (id == "ltb:print" || id == "ltb:printcurrent") {
        // The flag is true for "ltb:print" and false for "ltb:printcurrent"; it is all that
        // separates the two commands here.
        printLayoutWin(gLayoutHwnd, id == "ltb:print");
    } else {
        return false;
    }
    return true;
}
