#pragma once
// Developer modes that inspect the program without a window or message loop
// and end the process: the workspace check, the hit areas and gate tree of a
// loaded workspace, the hand cursor images and the PDF import. Each prints checkable lines to standard output.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/import/pdf/OrvPDFImport.h"

// The image dump: width and height as little-endian int32, then the RGBA rows
// from the top. False (nothing replaced) unless pixels holds exactly
// width × height × 4 bytes and the file was written whole; the file is
// replaced atomically.
bool writeRgbaDumpFile(const std::string& path, const std::vector<uint8_t>& pixels, int64_t width, int64_t height);

// The `count` arguments following the first occurrence of the switch, or
// nothing when it is absent or fewer follow.
std::optional<std::vector<std::string>> developerSwitchOperandsWin(const std::vector<std::string>& arguments,
                                                                   std::string_view name, size_t count);

// The first developer switch present with its operands, run; its exit code.
// Nothing when none is given.
std::optional<int> runDeveloperModeWin(const std::vector<std::string>& arguments);

int runCheckFawsWin(const std::string& workspacePath, const std::string& folder);
int runDumpCursorWin(const std::string& outDir);

// The workspace loaded into the current document at the given canvas size
// (1400 × 900 for an operand that is no integer), then its groups, sample
// counts, the chrome's group and gate row areas and the gate tree rows
// written to outFile, one per line. 1 when the file cannot be written.
int runDumpHitsWin(const std::string& workspacePath, const std::string& fcsFolder, const std::string& widthOperand,
                   const std::string& heightOperand, const std::string& outFile);
// The lines of that file, from the current document.
std::vector<std::string> dumpHitsLinesWin();
// The workspace and layout windows rendered at 1400 × 900 into
// "dump_ws.rgba" and "dump_layout.rgba" in outDir: a workspace given with
// "--ridu PATH FCSFOLDER" is loaded first. 1 when an image cannot be written.
int runDumpWin(const std::string& outDir, const std::vector<std::string>& arguments);
int runDumpPdfWin(const std::string& outDir, const std::string& pdfPath, const std::string& pageOperand);

// The imported pages as the PDF dump keeps them: each page's objects placed at
// (0, 0) with its unit scale, and its sheet size in window pixels.
std::vector<PdfPageAnnots> placedPdfPagesWin(const std::vector<OrvPDFPageResult>& pages);

// The "  診断: sheet " line of one page: its sheet, the box around its objects
// (a line extends by |x2 − x| and |y2 − y|) and its kinds, most frequent
// first; all numbers truncated to integers.
std::string pdfPageDiagnosticLineWin(const PdfPageAnnots& page);
