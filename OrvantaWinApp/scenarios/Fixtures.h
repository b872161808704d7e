#pragma once
// Data that scenario runs start from, all of it fixed: sample files with known
// channels, events and compensation (written by the program's one FCS writer),
// a plot item at a known place, gate-tree rows and groups in bulk, grey test
// pixels. UI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/model/PlotItem.h"
#include "renderer/GateTreeRow.h"

using FixtureEvents = std::vector<std::vector<double>>;
using FixtureChannels = std::vector<std::pair<std::string, double>>;  // name and range

// The whole FCS 3.0 image of the compact scenario layout. Throws
// std::invalid_argument for a range that is not finite or outside the 64-bit
// integers and std::length_error for a file whose offsets need more than 8
// digits.
std::string writeSyntheticFCSFileWin(const FixtureChannels& channels, const FixtureEvents& events,
                                     const std::optional<FixtureEvents>& spillover);

// The standard set: FSC-A, CD3-A, CD8-A with 200 events each (count events
// of the same three ramps on request).
const FixtureChannels& fixtureChannelsWin();
const FixtureEvents& fixtureSpilloverWin();
FixtureEvents fixtureEventsWin(int64_t count = 200);

// Writes A.fcs, B.fcs and C.fcs into the folder, registers the samples that
// read back, and makes them the current document's samples (replacing its
// samples, analysis workspace and groups). Returns {"A", "B", "C"}.
std::vector<std::string> writeFixtureSampleSetWin(const std::string& folder);

// A spillover matrix as the $SPILLOVER keyword lists it after the channel
// names: every value row by row, comma-separated, in the scenario value form.
std::string spilloverValuesTextWin(const FixtureEvents& matrix);

// Writes folder/baseName.fcs (a failure is left for the scenario to find) and
// returns the path.
std::string writeFixtureFcsFileWin(const std::string& baseName, const std::string& folder,
                                   const FixtureEvents& events, const FixtureChannels& channels,
                                   const FixtureEvents& spillover);

// Events lo..<hi of two rising channels: i / 50 × 100000 and i / 50 × 50000.
// Throws std::invalid_argument when lo > hi (as do the other range builders).
FixtureEvents makeTwoChannelRampEventsWin(int64_t lo, int64_t hi);

// n in a HEADER field ("%8d"); nothing when it needs more than 8 characters.
std::optional<std::string> fcsHeaderNumberField(int64_t n);

// The default plot item with the given item's id at (100, 100), 220 × 230.
PlotItem makeFixturePlotItemWin(const PlotItem& item);

// A sample row of a synthetic file name: 27 fixed characters, i as "%03d",
// "-CD3xCD8xCD19.fcs".
std::string syntheticSampleFileNameWin(int64_t i);
GateTreeRow makeSyntheticSampleRowWin(int64_t i);
// The synthetic sample rows lo..<hi.
std::vector<GateTreeRow> makeGateTreeRowsWin(int64_t lo, int64_t hi);
// One sample row per name: grey, counts 100, 200, …
std::vector<GateTreeRow> makeSampleGateTreeRowsWin(const std::vector<std::string>& names);

// "PERF" + i + ".fcs" for lo…hi inclusive.
std::vector<std::string> perfSampleNamesWin(int64_t lo, int64_t hi);
// "Group" + i for lo..<hi, no files, no colour.
std::vector<WsGroup> syntheticGroupsWin(int64_t lo, int64_t hi);
// An opaque grey RGBA image the size of the buffer.
std::vector<uint8_t> greyTestPixelsWin(size_t byteCount, uint8_t level);
// "Rot" once for each i of lo…hi inclusive.
std::vector<std::string> repeatedTextLinesWin(int64_t lo, int64_t hi);
// The item with that id (an unset id matching an unset id) made a histogram.
std::vector<PlotItem> plotItemMadeHistogramWin(std::vector<PlotItem> items, const std::optional<std::string>& id);

// A PowerPoint package of one slide (a red rectangle, a text box whose first
// run is bold, a 20 × 16 green picture) with exactly the parts the import
// reads: no content types, no package relationships, stored entries.
std::vector<uint8_t> pptxFixturePackageWin();

// A one-page PDF (MediaBox 0 0 100 100) whose page draws one width × height
// DeviceRGB image over the whole page, every sample 200, nothing compressed,
// with a classic cross-reference table and no line break after "%%EOF".
std::vector<uint8_t> writePDFImageFixtureWin(int64_t width, int64_t height);
