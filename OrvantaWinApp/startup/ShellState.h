#pragma once
// Process-wide state of the shell that start-up initialises and every part
// of the shell reads: the render backend and UI glyph atlas, the result locks
// with their messages, the work queues, DPI and module, icon and cursors,
// palettes, field identifiers and the per-user settings. It belongs to the
// UI thread except where a comment says otherwise.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Dispatch.h"
#include "platform/Win32.h"

class D3D11RenderBackend;
class WinAnnotGlyphAtlas;
class WinGlyphAtlas;

// ----- Render backend and atlas ---------------------------------------------------------------

inline std::shared_ptr<D3D11RenderBackend> gBackend;
inline std::shared_ptr<WinGlyphAtlas> gUIGlyphAtlas;
// Every chrome, panel and badge text is rasterised into this one; the chrome
// rebuild takes it from the backend.
inline std::shared_ptr<WinAnnotGlyphAtlas> gAnnotGlyphAtlas;

// ----- Background results: six locks, each with its message ---------------------------------------
// Each lock guards one pending-result field in every document (see HandOff.h).

inline constexpr UINT kMsgPanelPlotResult = WM_APP + 1;
inline constexpr UINT kMsgLayoutTileResult = WM_APP + 2;
inline constexpr UINT kMsgGateTreeResult = WM_APP + 3;
inline constexpr UINT kMsgCompLoadResult = WM_APP + 4;
inline constexpr UINT kMsgStatsResult = WM_APP + 5;
inline constexpr UINT kMsgOcrResult = WM_APP + 6;

inline std::mutex gPanelPlotResultLock;
inline std::mutex gLayoutTileResultLock;
inline std::mutex gGateTreeResultLock;
inline std::mutex gCompLoadResultLock;
inline std::mutex gStatsResultLock;
inline std::mutex gOcrResultLock;

// Text recognition results received, counted by the layout window.
inline int64_t gOcrResultCount = 0;
// Every rebuild of the page objects' geometry, counted (a scenario checks
// that small zoom steps do not rebuild it).
inline int64_t gRebuildAnnotGeomCalls = 0;

// ----- Work queues -----------------------------------------------------------------------------------

// Graph panel plots and layout tiles: at most makeLayoutPlotRenderQueue's width at a time.
inline std::shared_ptr<base::OperationQueue> gLayoutPlotRenderQueue;

// Headless mode is base's wait-for-workers switch: starters of background
// builds wait for them on the spot (dumps, scenario runs, --ndtest).
struct HeadlessModeSwitch {
    operator bool() const { return base::waitForWorkers(); }
    HeadlessModeSwitch& operator=(bool on) {
        base::setWaitForWorkers(on);
        return *this;
    }
};
inline HeadlessModeSwitch gHeadlessMode;

// ----- Display ---------------------------------------------------------------------------------------

inline int gSystemDpi = 96;
inline HINSTANCE gHInstance = nullptr;
inline int gInitialWindowW = 1550;
inline int gInitialWindowH = 1000;
// The layout window lies as a child over the workspace canvas; only the
// scenario runner clears it.
inline bool gSingleWindowMode = true;

inline constexpr float kLayoutZoomMin = 0.05f;
inline constexpr float kLayoutZoomMax = 29.2f;
inline constexpr double kPxPerCm = 96.0 / 2.54;

// Hover tips of the layout window.
inline constexpr UINT_PTR kHoverTipTimerId = 601;
inline constexpr UINT kHoverTipDelayMs = 600;

// ----- Export options -----------------------------------------------------------------------------------

inline bool gExportTickLabelsAsText = true;  // "目盛りをテキストに変換（指数は上付き）"
inline bool gExportGatesAsShapes = true;     // "ゲートを図形に変換"
inline std::optional<double> gExportPointCloudDpi = 300.0;
inline double gExportPngDpi = 144.0;

// ----- Palettes and field identifiers ----------------------------------------------------------------------

// Group colours by group number modulo 8.
inline const std::vector<std::string> gGroupPalette = {"#2e8ce6", "#1aa16e", "#e67d21", "#8f59d4",
                                                       "#d93d59", "#21a1b2", "#c9990d", "#6670e6"};

inline constexpr int ID_FLD_LINEWIDTH = 4001;
inline constexpr int ID_FLD_W = 4002;
inline constexpr int ID_FLD_H = 4003;
inline constexpr int ID_FLD_X = 4004;
inline constexpr int ID_FLD_Y = 4005;
inline constexpr int ID_FLD_ANGLE = 4006;
inline constexpr int ID_FLD_SCALEW = 4007;
inline constexpr int ID_FLD_SCALEH = 4008;
inline constexpr int ID_FLD_FONTSIZE = 4009;
inline constexpr int ID_FLD_ZOOM = 4010;
inline constexpr int ID_FLD_PRINTSCALE = 4011;
inline constexpr int ID_FLD_IMGDPI = 4012;

// The numeric edit fields of the layout toolbar with their hit-area keys, in order.
inline const std::vector<std::pair<std::string, int>> gLayoutFieldIds = {
    {"lt:linewidth", ID_FLD_LINEWIDTH}, {"lt:w", ID_FLD_W},         {"lt:h", ID_FLD_H},
    {"lt:x", ID_FLD_X},                 {"lt:y", ID_FLD_Y},         {"lt:angle", ID_FLD_ANGLE},
    {"lt:scalew", ID_FLD_SCALEW},       {"lt:scaleh", ID_FLD_SCALEH}, {"lt:fontsize", ID_FLD_FONTSIZE},
    {"lt:zoom", ID_FLD_ZOOM},           {"lt:printscale", ID_FLD_PRINTSCALE}, {"lt:imgdpi", ID_FLD_IMGDPI}};

// Raised around the program's own SetWindowTextW on an edit control, so that
// the EN_CHANGE it causes is not taken for typing.
inline int gProgrammaticEditDepth = 0;

// "file:line" of the last caller that rebuilt the layout chrome, so that the
// placement lines of the field controls say which rebuild moved them.
inline std::string gLayoutChromeCallSite;

// ----- Icon and cursors ------------------------------------------------------------------------------------

inline HICON gAppIcon = nullptr;
inline std::vector<uint8_t> gAppIconRGBA;
inline int32_t gAppIconWidth = 0;
inline int32_t gAppIconHeight = 0;
inline HCURSOR gHandOpenCursor = nullptr;
inline HCURSOR gHandClosedCursor = nullptr;

// ----- Per-user settings (Settings.h) and the accelerators ------------------------------------------------

enum class GateColorModeWin { colored, black };
enum class RulerUnitWin { inch, cm };
inline GateColorModeWin gGateColorMode = GateColorModeWin::black;
inline RulerUnitWin gRulerUnit = RulerUnitWin::cm;
inline int gGridSnapMm = 0;
inline bool gPopCountVisible = false;

inline HACCEL gAccelTable = nullptr;
