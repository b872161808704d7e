// The layout toolbar's view of the selection, and the live field values drawn
// over the toolbar during drags.

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/layoutwindow/EditControlSnapshot.h"
#include "OrvantaWinApp/layoutwindow/LayoutKeys.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/layoutinput/LayoutToolbarCommands.h"
#include "OrvantaWinApp/layoutinput/TextEditRuns.h"
#include "VeziDova/layout/NumberFormat.h"
#include "VeziDova/annot/ShapeText.h"
#include "renderer/UITextField.h"

namespace {

std::string valueOf(const std::map<int64_t, std::string>& values, int64_t controlId) {
    const auto it = values.find(controlId);
    return it == values.end() ? std::string() : it->second;
}

bool isShapeTextObject(const std::optional<Annotation>& a) { return a && ShapeText::canHoldText(a->type); }

void takeShapeAlignment(LayoutSelUIState& state, const Annotation& a) {
    state.shapeVAlign = ShapeText::vAlign(a);
    state.shapeHAlign = ShapeText::align(a);
    state.curTextAlign = state.shapeHAlign;
}

}  // namespace

LayoutSelUIState layoutToolbarStateFromSelectionWin() {
    LayoutSelUIState state = LayoutSelUIState::init();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return state;
    // Selecting anything but the image being cropped ends cropping.
    if (gCropAnnotId->has_value() && doc->singleSelectedImageId() != gCropAnnotId.get()) exitImageCropModeWin();

    const std::vector<std::string> selected = doc->selectedIds();
    const std::optional<Annotation> primary = doc->primarySelectedAnnot();
    std::optional<Annotation> editing;
    if (const std::optional<std::string> id = gTextEditingAnnotId; id) editing = doc->annotation(*id);
    const std::vector<std::string> textIds = doc->selectedTextAnnotationIds();
    const std::string primaryType = primary ? primary->type.value_or("") : "";
    const bool editingText = editing && editing->type == "text";

    state.hasSelection = !selected.empty();
    state.allSelectedAreText = (!selected.empty() && textIds.size() == selected.size()) || editingText;
    state.hasShapeText = (!selected.empty() && isShapeTextObject(primary)) || isShapeTextObject(editing);

    if (isShapeTextObject(primary)) {
        takeShapeAlignment(state, *primary);
    } else if (!textIds.empty()) {
        if (const auto firstText = doc->annotation(textIds.front()))
            state.curTextAlign = firstText->textAlign.value_or("left");
    }
    if (isShapeTextObject(editing))
        takeShapeAlignment(state, *editing);
    else if (editingText)
        state.curTextAlign = editing->textAlign.value_or("left");

    if (!editing) {
        const LayoutDoc::TextToolbarState style = doc->textToolbarState();
        state.curBold = style.allBold;
        state.curItalic = style.allItalic;
        state.curSup = style.allSuperscript;
        state.curSub = style.allSubscript;
    } else {
        // While a text is edited the style buttons follow the characters
        // selected in the editor, not the object as stored.
        const TextStyleStateWin style = textEditSelectionStyleWin();
        state.curBold = style.bold;
        state.curItalic = style.italic;
        state.curSup = style.sup;
        state.curSub = style.sub;
    }

    const std::string& tool = gLayoutToolMode;
    state.hasGeomOrPending = doc->selectionBounds().has_value() || tool == "line" || tool == "rect" || tool == "ellipse";
    state.primaryIsPdf = primaryType == "pdf";
    state.primaryIsImage = primaryType == "image";
    state.imageDpiLocked = primary && primary->dpiLocked == true;

    const std::map<int64_t, std::string> values = layoutFieldValuesFromSelectionWin();
    state.imageDpiText = valueOf(values, ID_FLD_IMGDPI);

    const std::optional<std::string> cropId = gCropAnnotId;
    state.cropModeActive = cropId && primary && primary->id == cropId;
    state.aspectLocked = gAspectLock;
    state.canGroup = doc->selectionSpansSeveralUnits();
    state.canUngroup = doc->selectionCanUngroup();

    state.strokeColorHex = primary ? primary->color.value_or("#000000") : gLayoutToolStroke.get();
    state.fillColorHex = primary ? primary->fillColor.value_or("transparent") : gLayoutToolFill.get();

    std::tie(state.arrowStyle, state.arrowSize) = selectionArrowPresetWin();
    state.parametricShapeKind = gLayoutShapeKindWin;
    state.lineDash = selectionLineDashWin();

    const std::optional<int64_t> editingField = gFieldEditingId;
    for (const auto& [hitId, controlId] : gLayoutFieldIds) {
        const auto control = layoutFieldControlWin(controlId);
        if (editingField == controlId && control)
            state.fieldTexts[hitId] = snapshotEditControlWin(*control, true, "");
        else
            state.fieldTexts[hitId] = FieldLiveState{valueOf(values, controlId), false, {}, {}, {}};
    }

    if (const HWND rename = gTabRenameHwnd; rename && gTabRenameIndex.get() >= 0) {
        state.tabRenameIndex = gTabRenameIndex;
        state.tabRenameLiveText = snapshotEditControlWin(rename, true, "");
    }
    if (gLayoutTabDragging.get() && gLayoutTabDragCurrentIndex.get() >= 0) {
        state.dragTabIndex = gLayoutTabDragCurrentIndex;
        state.dragTabScreenX = gLayoutTabDragCurrentMouseX.get() - gLayoutTabDragGrabOffsetX.get();
    }
    return state;
}

void buildLiveSizeFieldsTileWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const std::optional<LayoutDoc::Rect> bounds = doc ? doc->selectionBounds() : std::nullopt;
    if (!gBackend || !gAnnotGlyphAtlas || !bounds) {
        gLiveSizeFieldsTile = std::nullopt;
        return;
    }
    std::map<int64_t, std::string> values;
    values[ID_FLD_W] = NumberFormat::significantDigits(bounds->w / kPxPerCm, 3);
    values[ID_FLD_H] = NumberFormat::significantDigits(bounds->h / kPxPerCm, 3);
    values[ID_FLD_X] = NumberFormat::significantDigits(bounds->x / kPxPerCm, 3);
    values[ID_FLD_Y] = NumberFormat::significantDigits(bounds->y / kPxPerCm, 3);
    if (const auto primary = doc->primarySelectedAnnot(); primary && primary->type != "pdf")
        values[ID_FLD_ANGLE] = NumberFormat::compactString(primary->rotation.value_or(0));

    const float scale = static_cast<float>(gSystemDpi < 1 ? 96 : gSystemDpi) / 96.0f;
    const std::optional<int64_t> editingField = gFieldEditingId;
    std::vector<GeomVertexGPU> geometry;
    std::vector<AnnotGlyphVertex> glyphs;
    for (const auto& [hitId, controlId] : gLayoutFieldIds) {
        const auto value = values.find(controlId);
        if (value == values.end() || editingField == controlId) continue;
        for (const UIHit& hit : gLayoutChrome->hits) {
            if (hit.id != hitId) continue;
            drawUITextField(geometry, glyphs, hit.x, hit.y, hit.w, hit.h, 10, scale,
                            FieldLiveState{value->second, false, {}, {}, {}}, gAnnotGlyphAtlas.get());
            break;
        }
    }
    if (geometry.empty()) {
        gLiveSizeFieldsTile = std::nullopt;
        return;
    }
    gLiveSizeFieldsTile = chromeTileWin(geometry, glyphs, gSwapW, gSwapH);
}
