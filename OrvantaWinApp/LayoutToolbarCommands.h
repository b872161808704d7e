#pragma once
// The one dispatcher of the layout toolbar's commands, which the layout
// window, the menu bar, the object menu and the scenario runner all send
// toolbar hit ids to, and the selection's arrow and dash presets that the
// toolbar shows. Current document, UI thread.

#include <optional>
#include <string>
#include <utility>

// Runs the command named by a toolbar hit id. So far the buttons that drop a
// list down: the font size, line width, arrow, line dash, shape, batch and
// paper lists. False without a layout document or for an id that is no such
// command (letter case counts), so that callers can fall through.
bool layoutToolbarCommandWin(const std::string& id);

// (arrow style, arrow size) of the first selected arrow, each taken from the
// tool where the arrow has none; the tool's pair when no arrow is selected
// or there is no layout document.
std::pair<std::string, std::string> selectionArrowPresetWin();

// The dash of the first selected line (arrows do not count), absent for a
// solid one; the tool's dash when no line is selected.
std::optional<std::string> selectionLineDashWin();
