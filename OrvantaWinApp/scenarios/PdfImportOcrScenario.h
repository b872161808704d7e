#pragma once
// A scanned PDF page imported with the import's text recognition off and on.
// UI thread.

struct ScenarioRun;

void scenarioPdfImportOcrWin(const ScenarioRun& run);
