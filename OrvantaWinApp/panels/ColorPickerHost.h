#pragma once
// The colour picker as the shell hosts it: one floating, custom-drawn panel
// per document over the layout window or the workspace canvas, opened by
// whoever edits a colour. The caller hands over a colour (and maybe a
// gradient) with callbacks and hears back only through them: live on every
// change, apply or cancel exactly once at the close.
//
// The panel state lives in the current document (gColorPickerPanel and its
// neighbours in DocumentState.h) and is a value: every change copies it,
// edits the copy and stores it back. Nothing caches hit areas; every hit
// test, drag step and control layout builds the panel afresh. The value
// fields are real EDIT children of the host laid over the drawn boxes;
// values change only on Enter or Escape in them.
//
// Also here: the recent colours and gradients the picker offers, and the
// system colour chooser of the gradient stop button. UI thread only.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/panels/PanelChromeTiles.h"
#include "VeziDova/model/Gradient.h"
#include "VeziDova/model/GPUVertex.h"
#include "platform/Win32.h"
#include "renderer/ChromeHelpers.h"
#include "renderer/ColorPickerPanelState.h"
#include "renderer/UITextField.h"

// ----- Opening and closing ------------------------------------------------------------------------

// Cancels any open picker, then (with a host) opens one on the colour just
// below the anchor (host client pixels), or above it when there is no room
// below, kept inside the client width. The live, apply and cancel callbacks
// are expected; either gradient callback may be empty. A gradient with a type
// opens on the gradient tab when gradients are allowed.
void openColorPickerPanelWin(HWND host, float anchorX, float anchorY, float anchorW, float anchorH,
                             const std::string& color, bool allowGradient, docfield::ColorCallback onLive,
                             docfield::ColorCallback onApply, docfield::CancelCallback onCancel,
                             docfield::GradientCallback onGradientLive, docfield::GradientCallback onGradientApply,
                             const std::optional<Gradient>& gradient);

// Applies (the gradient on the gradient tab of a picker that allows one,
// else the live colour) or cancels, then removes the picker, its controls and
// its callbacks. Nothing when no picker is open.
void closeColorPickerPanelWin(bool apply);

// ----- State accessors -------------------------------------------------------------------------------

const std::optional<ColorPickerPanelState>& colorPickerPanelWin();
void setColorPickerPanelWin(std::optional<ColorPickerPanelState> state);
void setColorPickerGradBarHitWin(std::optional<UIHit> hit);

// The panel width and the scale of its lengths at the current DPI.
float colorPickerScaleWin();
float colorPickerPanelWidthWin();

// Whether the open picker on this window overlaps the client rectangle.
// Native edits of the panels beneath draw above anything the canvas paints,
// so their owners hide the ones it covers.
bool colorPickerCoversWin(HWND window, float x, float y, float w, float h);

// ----- Hit testing and input ------------------------------------------------------------------------

// The hit area under a client point of the window (panel-local rectangle),
// topmost first; nothing when no picker is shown on that window or the
// point is outside the panel.
std::optional<UIHit> colorPickerHitAtWin(float x, float y, HWND window);

// A left-button press in a window that may host the picker. True when the
// picker took it; false lets the window handle it, after closing the picker
// without applying when the press missed the picker on its host.
bool colorPickerLButtonDownWin(HWND window, float x, float y);
// A pointer move during one of the picker's drags (title, slider, gradient
// stop); false when none is running.
bool colorPickerMouseMoveWin(float x, float y);
// Ends the picker's drag; false when none was running. Releasing the capture
// stays with the window's own button-up handling.
bool colorPickerLButtonUpWin();

// Moves slider "slider:" + name to the pointer's client x.
void dragColorPickerSliderWin(const std::string& name, float x);
// A press on the gradient bar at client x adds a stop there, sampled from
// the gradient, at the end of the list, and selects it.
void handleColorPickerGradBarClickWin(const UIHit& bar, float x);

// ----- Values --------------------------------------------------------------------------------------

// The range of a slider or field name ("h", "s", "b", "r", "g", "b2",
// "gpos", "gop", "gangle", "gcx", "gcy", "gaspect", "gradius"); 0…1 for any
// other name.
std::pair<double, double> colorPickerSliderRangeWin(std::string_view name);
// What the field of that name shows for the state: a whole number, or empty
// for an unknown name and for a stop field without a selected stop.
std::string colorPickerFieldTextWin(const ColorPickerPanelState& state, std::string_view name);

// Sets one hue/saturation/brightness or red/green/blue component of the live
// colour (a "transparent" colour counts as black) and reports the colour live.
void applyColorPickerComponentWin(const std::string& name, double value);

// The gradient the state describes, every field set; nothing when its type is empty.
std::optional<Gradient> colorPickerGradientWin(const ColorPickerPanelState& state);
// Copies the gradient, normalised, into the state; the first stop is selected.
void loadGradientIntoColorPickerWin(ColorPickerPanelState& state, const Gradient& gradient);
// On the gradient tab of a picker without a gradient: starts from the last
// gradient edited, or the default linear one, and reports it live.
void ensureColorPickerGradientWin();
// Reports the picker's gradient (or none) to the live callback, keeps it as
// the last gradient, lays out the controls again and repaints.
void applyColorPickerGradientLiveWin();

// The colour ("#RRGGBB" between stops, a stop's own text at or beyond the
// ends) and opacity of the stops at position t; "#808080" and 1 without stops.
std::pair<std::string, double> sampleGradientColorWin(const std::vector<CPGradStop>& stops, double t);

// ----- Field controls -------------------------------------------------------------------------------

// Creates, moves and fills the EDIT controls over the picker's fields and
// destroys those of fields no longer shown (all of them with no picker). A
// control with the keyboard focus keeps what is typed in it.
void syncColorPickerFieldControlsWin();
// Applies the number typed in one of the picker's controls, clamped to the
// field's range; text without a number puts the field's value back.
void applyColorPickerFieldEditWin(HWND edit);
// The procedure the picker's controls are subclassed with: Enter and Escape
// both apply the field.
LRESULT colorPickerEditProcWin(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// "field:" + name of the picker control that has the keyboard focus, or nothing.
std::optional<std::string> focusedColorPickerFieldIdWin();
// The live state of every picker field that has a control, under "field:" +
// name, as the drawn panel shows it: the focused control's own text and
// selection (it is being typed in), every other field's value from the state.
// Named after the focused field because that is the one entry that differs.
std::map<std::string, FieldLiveState> focusedColorPickerFieldIdWin(const ColorPickerPanelState& state);

// ----- The drawn tile ----------------------------------------------------------------------------------

// Everything the picture of the picker depends on apart from the DPI and the atlas.
struct ColorPickerChromeInputs {
    ColorPickerPanelState panel;
    std::map<std::string, FieldLiveState> fieldTexts;  // focusedColorPickerFieldIdWin(panel)
    bool operator==(const ColorPickerChromeInputs&) const = default;
};
using ColorPickerChromeCache = PanelChromeTileCache<ColorPickerChromeInputs>;

// Shared by every document and keyed by the picker's id; a picker of another
// document with the same id fails the comparison and rebuilds.
ColorPickerChromeCache& colorPickerChromeCache();

// The picker's tile, width wide (300 × the DPI scale) and as tall as the
// panel builds, rebuilt only when the inputs, DPI or atlas changed; nothing
// without a render backend.
std::optional<PanelChromeTile> buildColorPickerChromeTileWin(int64_t id, const ColorPickerChromeInputs& inputs,
                                                             ColorPickerChromeCache& cache, float width);

// ----- Recent colours and gradients -------------------------------------------------------------------

// Process-wide and shared by every document, read from the per-user files on
// first use. Most recent first.
const std::vector<std::string>& recentColorsWin();
const std::vector<Gradient>& recentGradientsWin();
const std::optional<Gradient>& lastGradientWin();
// A committed colour goes in front (normalised, equal entries removed, at
// most 12) and the list is saved; "transparent" is never recorded.
void addRecentColorWin(const std::string& color);
// A committed gradient becomes the last gradient and goes in front of the
// recent ones, which are saved.
void addRecentGradientWin(const Gradient& gradient);
// The gradient being edited, kept in memory only; the file follows when the
// picker closes.
void setLastGradientWin(const Gradient& gradient);
// Writes the last gradient, when there is one.
void saveLastGradientWin();
// Empties the recent gradients and the last gradient in memory; the files
// keep what they hold until the next commit writes them.
void forgetRecentGradientsWin();
// Forgets what was read, so that the next use reads the files again (tests).
void resetColorPickerRecentsForTesting();

// ----- System colour chooser ---------------------------------------------------------------------------

// The colour text as a COLORREF (red in the low byte), through the text colour parser.
COLORREF colorRefFromHexWin(const std::string& color);
// The "#rrggbb" colour as opaque fractions; grey (0.5) when the text is
// absent or no such colour.
Float4 rgbaFromHexWin(const std::optional<std::string>& color);
// The system colour dialog owned by the window and opened on the colour;
// "#rrggbb" or nothing when cancelled. The custom colours are kept for the
// whole process.
std::optional<std::string> chooseColorWin(HWND owner, const std::string& color);
