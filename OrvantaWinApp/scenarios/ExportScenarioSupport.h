#pragma once
// What the export and print scenarios share: the objects they place on a
// layout, the one-sample export fixture with its plot items, and the small
// byte and font checks they make on what the program wrote. UI thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/PlotItem.h"

// ----- Layout objects ----------------------------------------------------------------------------

// An empty object with the layout document's next object id and the type.
Annotation exportObjectWin(const std::string& type);
// A rectangle at (x, y, w, h) with stroke colour and width; nothing else set.
Annotation exportRectWin(double x, double y, double w, double h, const std::string& color, double size);
// A text at (x, y) with its size in points and colour.
Annotation exportTextWin(double x, double y, const std::string& text, double size,
                         const std::optional<std::string>& color);
// 0 … the layout count − 1.
std::vector<int64_t> allLayoutIndicesWin();
// The current layout's objects replaced by these (in z order), committed and
// redrawn.
void replaceCurrentObjectsWin(const std::vector<Annotation>& objects);

// ----- The export sample -------------------------------------------------------------------------

// One event per i of 0..<count from the fraction i / count: (FSC-A, SSC-A).
using ExportEventRuleWin = std::vector<double> (*)(double d);

// Writes folder/S1.fcs (the folder made with its parents) with the channels
// FSC-A and SSC-A and the events, imports it and returns the first sample
// name; nothing when no sample is loaded afterwards.
std::optional<std::string> loadExportSampleWin(const std::filesystem::path& folder, int64_t count,
                                               ExportEventRuleWin rule);

// A dot or histogram item of the sample at (x, y, w, h), added to the current
// layout as one undo step; its id.
std::string addExportPlotItemWin(const std::string& sample, int64_t xChan, std::optional<int64_t> yChan,
                                 const std::string& graphType, double x, double y, double w, double h,
                                 std::optional<double> layoutDpi);
// The viewport index in line with the current layout, the sample's plots up
// to date and every item of the layout rendered and placed.
void refreshExportPlotsWin(const std::string& sample);

// The page the one-layout exports share: the orange rectangle (its fill
// opacity set when asked), the texts, the green triangle, then the 300-event
// sample in outDir/folder and its dot plot at (400, 50), 220 × 230, rendered,
// and the page dumped under the name. "UITEST FAIL: no sample loaded" and the
// end when the sample does not load. The plot item's id.
std::string setUpExportPageWin(const std::filesystem::path& outDir, const std::vector<Annotation>& texts,
                               bool opaqueFill, const std::string& folder, const std::string& dumpName);

// Writes the exported bytes and prints prefix + "wrote " + the path, or
// "UITEST FAIL: write failed " and the reason (the run goes on).
void writeExportReportedWin(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                            const std::string& prefix);

// ----- Byte and font checks ----------------------------------------------------------------------

// Whether the needle occurs as one run in the haystack (never for an empty
// needle or one longer than the haystack).
bool dataContainsBytesWin(std::span<const uint8_t> haystack, std::span<const uint8_t> needle);
// Whether no two buffers have equal contents.
bool allPairwiseDistinctWin(const std::vector<std::vector<uint8_t>>& buffers);
// The face the screen device reports for a 16-pixel font requested by that
// name; nothing when no font can be made.
std::optional<std::string> resolvedFontFaceWin(const std::string& faceName);

// The whole file, or no bytes when it is missing or cannot be read.
std::vector<uint8_t> fileBytesOrEmptyWin(const std::filesystem::path& path);
// The bytes as text, invalid sequences repaired.
std::string repairedUtf8TextWin(std::span<const uint8_t> bytes);
// Whether the bytes begin with the text.
bool bytesStartWithWin(std::span<const uint8_t> bytes, std::string_view head);
// Writes the bytes atomically; the error's description when that fails.
std::optional<std::string> writeExportFileWin(const std::filesystem::path& path, std::span<const uint8_t> bytes);
