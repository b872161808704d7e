#pragma once
// The one dispatcher of the layout toolbar's commands, which the layout
// window, the menu bar, the object menu and the scenario runner all send
// toolbar hit ids to, and the selection's arrow and dash presets that the
// toolbar shows. Current document, UI thread.

#include <functional>
#include <optional>
#include <string>
#include <utility>

// Runs the command named by a toolbar hit id: tools, grouping, order, flips,
// alignment, undo and redo, locks, crop mode, text alignment and styles, the
// colour pickers, the drop-down lists, the export menu, the object finder and
// printing (all layouts or the current one). False without a layout document,
// for an id that is no such command (letter case counts), or for a text style
// with neither an open editor nor a selected text, so that callers can fall
// through.
bool layoutToolbarCommandWin(const std::string& id);

// (arrow style, arrow size) of the first selected arrow, each taken from the
// tool where the arrow has none; the tool's pair when no arrow is selected
// or there is no layout document.
std::pair<std::string, std::string> selectionArrowPresetWin();

// The dash of the first selected line (arrows do not count), absent for a
// solid one; the tool's dash when no line is selected.
std::optional<std::string> selectionLineDashWin();

struct Gradient;

// The colour picker of the stroke and fill buttons. The tool colour follows
// the pick; with a text edited in place its selection takes the colour,
// otherwise the selected objects do (live, then one undo step on apply; a
// cancel restores them).
void setToolColorWin(const std::string& color, const std::string& target);
void toolColorLiveWin(const std::string& color, const std::string& target, bool editing, bool adjusting);
void toolColorApplyWin(const std::string& color, const std::string& target, bool editing, bool adjusting);
void toolColorCancelWin(bool adjusting);
void toolGradientWin(const Gradient& gradient, const std::function<void(const Gradient&)>& operation);
