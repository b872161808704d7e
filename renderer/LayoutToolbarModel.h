#pragma once
// What every section of the layout window's editor toolbar shares: the result
// record all of them append to, the selection summary they read, and the two
// text helpers they lay their labels out with.
//
// Coordinates are client pixels of the layout window, y down. s is the
// window's dpi / 96 (96 taken below 1); design lengths are multiplied by it,
// 1-pixel lines are not.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/model/GPUVertex.h"
#include "renderer/ChromeHelpers.h"
#include "renderer/UITextField.h"

class WinAnnotGlyphAtlas;

struct LayoutChromeRect {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    bool operator==(const LayoutChromeRect&) const = default;
};

struct LayoutChrome {
    std::vector<GeomVertexGPU> geom;      // drawn in list order
    std::vector<AnnotGlyphVertex> glyph;  // drawn after all triangles
    std::vector<UIHit> hits;              // in the order they were appended
    float contentTop = 0;                 // where the page area starts below the tab strip
    float contentLeft = 0;
    std::optional<LayoutChromeRect> iconRect;  // the toolbar builder never sets it
    // The title row's controls that did not fit (their hit ids, in the row's
    // order): the "lt:titlemore" button offers them in a menu.
    std::vector<std::string> titleOverflow;
};

// The toolbar's summary of the layout selection. Value-initialised it is the
// state with nothing selected.
struct LayoutSelUIState {
    bool hasSelection = false;
    bool allSelectedAreText = false;
    bool hasShapeText = false;
    std::string shapeVAlign = "middle";
    std::string shapeHAlign = "center";  // carried along; the toolbar does not read it
    std::string curTextAlign = "left";
    bool curBold = false;
    bool curItalic = false;
    bool curSup = false;
    bool curSub = false;
    bool hasGeomOrPending = false;
    bool primaryIsPdf = false;
    bool primaryIsImage = false;
    bool imageDpiLocked = false;
    std::string imageDpiText;
    bool cropModeActive = false;
    bool aspectLocked = false;
    bool canGroup = false;
    bool canUngroup = false;
    std::string strokeColorHex = "#000000";
    std::string fillColorHex = "transparent";
    std::string arrowStyle = "classic";
    std::string parametricShapeKind = "blockarrow";
    std::string arrowSize = "medium";
    std::optional<std::string> lineDash;  // absent: solid
    std::map<std::string, FieldLiveState> fieldTexts;  // keyed by the field's hit id
    int64_t tabRenameIndex = -1;
    FieldLiveState tabRenameLiveText;
    int64_t dragTabIndex = -1;
    float dragTabScreenX = 0;

    static LayoutSelUIState init() { return {}; }

    bool operator==(const LayoutSelUIState&) const = default;
};

// The toolbar's scale: dpi / 96, with 96 taken for a dpi below 1.
float layoutToolbarScale(int64_t dpi);

// One line of toolbar text at size x scale points, its layout box's top-left
// corner at (x, y), into the chrome's glyphs. Nothing without an atlas or for
// an empty text.
void drawToolbarText(std::string_view text, float x, float y, float size, Float4 colour, bool bold,
                     WinAnnotGlyphAtlas* atlas, float scale, LayoutChrome& chrome);

// The laid-out width of such a line; 0 for an empty text. Needs no atlas, so
// the toolbar's geometry is the same with and without one.
float measureToolbarText(std::string_view text, float size, bool bold, float scale);

// A framed box of the toolbar: a one-pixel #bfbfbf frame of the given corner
// radius around the fill. The frame is left out only for the one exact accent
// value (0.184, 0.435, 0.929) that colour swatches reserve; the application
// accent differs from it, so active toolbar faces keep their frame.
void appendFramedBox(std::vector<GeomVertexGPU>& geometry, float x, float y, float w, float h, Float4 colour,
                     float radius);

// The whole editor toolbar of a width-wide layout window: title row, tool row
// and tab strip. `height` is the window's client height, which the toolbar
// does not depend on. Without an atlas there are no glyphs but the same
// geometry and hits.
LayoutChrome buildLayoutToolbarChrome(int64_t width, int64_t height, int64_t dpi, WinAnnotGlyphAtlas* atlas,
                                      const std::vector<std::string>& layoutNames, int64_t currentLayout,
                                      const std::string& toolMode, const LayoutSelUIState& sel,
                                      const std::vector<std::string>& batchGroupNames, int64_t batchGroupIndex,
                                      const std::string& batchOrder, int64_t batchCount, const std::string& paper,
                                      bool fileListVisible, const std::string& infoMain,
                                      const std::optional<std::string>& infoStroke,
                                      const std::optional<std::string>& infoFill);
