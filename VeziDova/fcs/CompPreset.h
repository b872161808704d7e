#pragma once
// Compensation presets: a spillover matrix saved for one instrument
// configuration (cytometer, serial number, detector voltages) and applied
// again to every later sample measured with it. This file holds the preset
// record and its JSON, the key it is stored under, the rows of the preset
// list and the check that turns stored bytes back into a Spillover for a
// sample. The stores themselves (user preferences, the comp_presets folder)
// live with their owners and all go through these functions.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/model/JSONValue.h"

namespace CompMath {

struct CompPreset {
    // The matrix as stored: same content and rules as Spillover.
    struct SpilloverJSON {
        std::vector<std::string> names;
        std::vector<std::vector<double>> mat;

        bool operator==(const SpilloverJSON&) const = default;

        JSONValue toJSON() const;
        // Requires "names" (strings) and "mat" (arrays of numbers); other keys are ignored.
        static std::optional<SpilloverJSON> fromJSON(const JSONValue& value);
    };

    std::string savedAt;  // ISO 8601 in UTC, e.g. "2024-05-01T09:05:03Z"
    std::string cyt;      // $CYT of the sample it was saved from
    std::string cytsn;    // $CYTSN
    // "$P<n>V" (n counted from 1) → the voltage text of that parameter.
    std::map<std::string, std::string> pnvs;
    SpilloverJSON spillover;

    bool operator==(const CompPreset&) const = default;

    // All five keys, in the order savedAt, cyt, cytsn, pnvs, spillover.
    JSONValue toJSON() const;
    // Every key must be present with its type; otherwise nothing.
    static std::optional<CompPreset> fromJSON(const JSONValue& value);

    // The stored form: compact JSON text in the workspace writer's form.
    // Nothing when the matrix holds a value JSON cannot carry (NaN, infinity).
    std::optional<std::string> encode() const;
    // Nothing for bytes that are not the JSON of a preset.
    static std::optional<CompPreset> decode(std::string_view bytes);
};

// One row of the preset list.
struct CompPresetSummary {
    std::string key;
    std::string cyt;
    std::string cytsn;
    std::optional<std::chrono::system_clock::time_point> savedAt;
    std::vector<std::string> paramNames;

    bool operator==(const CompPresetSummary&) const = default;
};

// "fca_comp_" + Base64 of the sorted-key compact JSON of {"cyt", "cytsn",
// "pnvArr"}. Keys written earlier must keep being found, so the text is
// written exactly as given (no trimming) and always in the same escaping.
// Nothing only when the JSON writer fails.
std::optional<std::string> presetKey(std::string_view cytometer, std::string_view serialNumber,
                                     const std::vector<std::string>& voltages);

// The list row of a stored preset; savedAt is absent when it does not parse.
CompPresetSummary makeSummary(std::string key, const CompPreset& preset);

// Display order: dated rows first, newest first; then by cyt, cytsn and key.
// Stable.
std::vector<CompPresetSummary> sortSummaries(std::vector<CompPresetSummary> summaries);

// "y/M/d H:mm:ss" in the user's time zone (2024/5/1 9:05:03), "-" without a date.
std::string savedAtText(const std::optional<std::chrono::system_clock::time_point>& date);
// The names joined with ", "; "-" for none.
std::string namesSummary(const std::vector<std::string>& names);
// The text without white space and line breaks at either end; "-" when nothing is left.
std::string textOrDash(std::string_view text);

// As many rows as names, each exactly that long.
bool matrixFitsNames(const std::vector<std::string>& names, const std::vector<std::vector<double>>& mat);

// The Spillover in the stored bytes, when they are a readable preset whose
// names equal the expected ones position by position (compared in upper case)
// and whose matrix fits them. The names come back as stored, in their own
// case. A preset saved for another channel set is never returned.
std::optional<Spillover> decodePreset(const std::optional<std::string>& bytes,
                                      const std::vector<std::string>& expectedNames);

// Formats a moment as "y/M/d H:mm:ss" in the user's time zone; nothing when
// the calendar cannot represent it.
std::optional<std::string> formatSavedAt(std::chrono::system_clock::time_point date);

}  // namespace CompMath
