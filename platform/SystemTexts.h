#pragma once
// The texts the system itself writes into the program's windows: the buttons
// of a message box, the default titles and buttons of the file dialogs.
// Windows takes them from its own interface language; here they speak the
// program's, so that a prompt whose text names the [はい] button has one.

#include <string>
#include <utility>
#include <vector>

#include "platform/Backend.h"

namespace platform {

enum class SystemLanguage { english, japanese };

// Process-wide, kept across resetWindowSystem; English until the program says.
void setSystemLanguage(SystemLanguage language);
SystemLanguage systemLanguage();

enum class SystemText { ok, cancel, yes, no, abort, retry, ignore, open, saveAs, save, select, selectFolder, print };

// The text in the current language, "&" before its mnemonic where it has one
// (in Japanese the letter in brackets after the word, as the system writes it,
// so that Alt with the English letter still presses the button).
std::u16string systemText(SystemText text);

// A message box's buttons for its MB_ type, in order: the answer each gives
// (IDYES …) and its text.
std::vector<std::pair<int, std::u16string>> messageBoxButtons(UINT type);

// The title a file, folder or print dialog shows: the caller's, else the
// system's default for its kind (Open, Save As, Select Folder, Print).
std::u16string dialogTitle(const ModalRequest& request);

}  // namespace platform
