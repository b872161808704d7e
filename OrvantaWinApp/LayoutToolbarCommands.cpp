/*
 * Maps toolbar hit ids to the drop-down lists they open. layoutToolbarCommandWin compares the id
 * and either shows a plain text menu or calls a helper that builds preview rows and finds the row
 * to check. The arrow and dash rows are checked against the selection, falling back to the tool's
 * settings, while line width looks at the tool alone. The id is handed on to the text and preview
 * popups. Nothing here changes the document.
 */
#include "OrvantaWinApp/LayoutToolbarCommands.h"

#include <cmath>
#include <memory>
#include <span>
#include <vector>

#include "OrvantaWinApp/DocumentState.h"
#include "OrvantaWinApp/LayoutFieldsWin.h"
#include "OrvantaWinApp/ToolbarPopups.h"
#include "VeziDova/layout/LayoutToolbarPresets.h"

namespace {

// The first selected annotation of the type, in selection order.
std::optional<Annotation> firstSelectedOfType(LayoutDoc& doc, const std::string& type) {
    // An id that no longer yields an annotation is passed over, not treated as the end of the
    // search.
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

// Checks the row by the tool's width; a selected line's own width plays no part.
void openLineWidthPopup(const std::string& id) {
    std::vector<PreviewPresetItem> items;
    std::optional<int64_t> checked;
    const std::span<const double> widths = LayoutToolbarPresets::lineWidths();
    for (size_t i = 0; i < widths.size(); ++i) {
        items.push_back({formatOneDecimalWin(widths[i]), PreviewGlyphKind::lineWidth(widths[i])});
        // The tolerance absorbs small floating-point differences: a tool width of 1.004 would
        // still check a 1.0 preset. The first match is kept, and without one no row is checked.
        if (!checked && std::abs(widths[i] - gLayoutToolLw.get()) < 0.01) checked = static_cast<int64_t>(i);
    }
    openPreviewPresetPopupWin(id, std::move(items), checked);
}

// Serves both the start and the end menu. They show the same rows and the same check, and only the
// id passed on tells them apart.
void openArrowPopup(const std::string& id) {
    const auto [style, size] = selectionArrowPresetWin();
    std::vector<PreviewPresetItem> items;
    std::optional<int64_t> checked;
    const std::vector<LayoutToolbarPresets::ArrowPreset> presets = LayoutToolbarPresets::arrowPresets();
    for (size_t i = 0; i < presets.size(); ++i) {
        items.push_back({presets[i].label, PreviewGlyphKind::arrow(presets[i].style, presets[i].size)});
        // Style and size must both match, so an arrow with a preset's style but another size
        // leaves every row unchecked.
        if (!checked && presets[i].style == style && presets[i].size == size) checked = static_cast<int64_t>(i);
    }
    openPreviewPresetPopupWin(id, std::move(items), checked);
}

void openLineDashPopup(const std::string& id) {
    const std::optional<std::string> current = selectionLineDashWin();
    std::vector<PreviewPresetItem> items;
    std::optional<int64_t> checked;
    // In each choice, first is the dash key compared with the current one and second is the label
    // shown.
    const auto& choices = toolbarLineDashChoices();
    for (size_t i = 0; i < choices.size(); ++i) {
        items.push_back({choices[i].second, PreviewGlyphKind::lineDash(choices[i].first)});
        // An absent key (solid) matches only an absent current dash.
        if (!checked && choices[i].first == current) checked = static_cast<int64_t>(i);
    }
    openPreviewPresetPopupWin(id, std::move(items), checked);
}

}  // namespace

// The two halves fall back separately: an arrow with a style but no size returns its own style
// with the tool's size.
std::pair<std::string, std::string> selectionArrowPresetWin() {
    const std::string toolStyle = gLayoutToolArrowStyle, toolSize = gLayoutToolArrowSize;
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return {toolStyle, toolSize};
    const std::optional<Annotation> arrow = firstSelectedOfType(*doc, "arrow");
    if (!arrow) return {toolStyle, toolSize};
    return {arrow->arrowStyle.value_or(toolStyle), arrow->arrowSize.value_or(toolSize)};
}

// An absent result can come from a solid selected line or from a tool without a dash; the caller
// cannot tell which.
std::optional<std::string> selectionLineDashWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return gLayoutToolLineDash.get();
    // A selected solid line shows as solid, not as the tool's dash.
    if (const std::optional<Annotation> line = firstSelectedOfType(*doc, "line")) return line->lineDash;
    return gLayoutToolLineDash.get();
}

// True means the id was recognised and its list requested, not that the user picked an entry.
bool layoutToolbarCommandWin(const std::string& id) {
    // Checked before any id, so even a valid id returns false without a document and opens
    // nothing.
    if (!gLayoutDoc.get()) return false;
    if (id == "lt:shapemenu") {
        openShapeMenuPopupWin();
    } else if (id == "lt:fontsizemenu") {
        showToolbarTextMenuWin(id, oneDecimalLabels(LayoutToolbarPresets::fontSizes()), std::nullopt);
    } else if (id == "lt:linewidthmenu") {
        openLineWidthPopup(id);
    } else if (id == "lt:arrowmenu:end" || id == "lt:arrowmenu:start") {
        openArrowPopup(id);
    } else if (id == "lt:batchgroup") {
        // "All Samples" takes row 0, so the group at index i in gGroups sits at row i + 1. Code
        // that maps a row back to a group must allow for this.
        std::vector<std::string> labels = {"All Samples"};
        for (const WsGroup& group : *gGroups) labels.push_back(group.name);
        showToolbarTextMenuWin(id, labels, std::nullopt);
    } else if (id == "lt:batchorder") {
        showToolbarTextMenuWin(id, LayoutToolbarPresets::batchOrderLabels(), std::nullopt);
    } else if (id == "lt:batchcount") {
        std::vector<std::string> labels;
        // Labels start at 1 while rows start at 0, so the row at index 4 reads "5".
        for (int n = 1; n <= 20; ++n) labels.push_back(std::to_string(n));
        showToolbarTextMenuWin(id, labels, std::nullopt);
    } else if (id == "lt:paper") {
        showToolbarTextMenuWin(id, LayoutToolbarPresets::paperLabels(), std::nullopt);
    } else if (id == "lt:linedashmenu") {
        openLineDashPopup(id);
    } else {
        // Reached only when no branch matched, so nothing has been opened and the caller can try
        // the id elsewhere.
        return false;
    }
    return true;
}
