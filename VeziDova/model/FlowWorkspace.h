#pragma once
// The analysis part of a workspace: per sample its gates and its compensation
// and channel settings, and for the whole workspace the axis transform chosen
// per channel with each transform's parameters.
//
// In the workspace file these live beside the layout part as top-level keys
// ("files", "axisTrans", "biexParams", "logParams", "linParams", plus the
// "groups", "compAxisRedScale" and "layoutDefaults" that the shell reads
// itself). They are built and read as JSON trees, not by keyed coding: the
// reader takes numbers given as text or flags, turns anything unexpected into
// an unset, empty or skipped value, and never fails.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/model/GateObj.h"
#include "VeziDova/model/JSONValue.h"

struct Workspace;

// Parameter name → value for one channel ("cof", "fjPos", ... or "min", "max").
using AxisParams = std::map<std::string, double>;
// Channel name → its parameters.
using AxisParamMap = std::map<std::string, AxisParams>;

// The analysis state of one sample.
struct FileWs {
    std::map<std::string, GateObj> gates;  // by gate id
    std::vector<std::string> gateOrder;    // ids in listing order
    std::optional<std::vector<std::string>> spilloverNames;
    std::optional<std::vector<std::vector<double>>> spilloverMat;  // one row per name
    std::optional<std::vector<int64_t>> compHiddenChans;           // channel indices
    // Short names of channels that reading the FCS file keeps in any case.
    std::optional<std::vector<std::string>> forceKeepChannels;

    // Every field; unset equals only unset, an empty list is not unset.
    bool operator==(const FileWs& other) const;
};

struct FlowWorkspace {
    std::map<std::string, FileWs> files;  // by sample name as the file lists it
    // Channel name → "linear", "log" or "biex".
    std::map<std::string, std::string> axisTrans;
    AxisParamMap biexParams;
    AxisParamMap logParams;  // "min", "max"
    AxisParamMap linParams;  // "min", "max"

    FlowWorkspace() = default;
    explicit FlowWorkspace(const Workspace& workspace);

    // Reads the analysis keys among the workspace's unrecognised top-level
    // keys. Never fails: a missing or wrongly typed key leaves its part empty.
    static FlowWorkspace fromJSON(const Workspace& workspace);
    static FlowWorkspace fromJSON(const JSONObject& extras);
    // The same without the samples: the axis settings alone.
    static FlowWorkspace settingsFromJSON(const JSONObject& extras);
    // One sample's entry of "files"; anything but an object gives an empty
    // FileWs. Reads only the entry, so entries may be read on several
    // threads at once.
    static FileWs sampleFromJSON(const JSONValue& entry);

    // Channel → (parameter → number) from an object of objects; anything else
    // gives an empty map. Values that are not finite numbers are skipped, and
    // channel keys ending in "-A" (any case) lose that ending.
    static AxisParamMap paramMapFromJSON(const JSONValue* value);

    // The same as the free functions below, with this workspace's maps.
    // Lookups are exact: pass the name the setting is stored under.
    std::string axisTransform(std::string_view channel) const;
    static std::string defaultAxisTransform(std::string_view channel);
    AxisParams channelBiexParams(std::string_view channel, double range) const;
    AxisParams channelLogParams(std::string_view channel, double range) const;
    AxisParams mergedAxisParams(std::string_view channel, double range) const;
};

// "linear" for scatter and time channels (the upper-cased name contains "FSC"
// or "TIME"), "log" for the rest.
std::string defaultAxisTransform(std::string_view channel);

// Exactly "cof", "neg", "fjMax", "fjPos", "fjWidth", "fjNeg", "fjLength": the
// channel's stored values, defaults where missing, held to their limits.
// range is the channel's value range.
AxisParams channelBiexParams(std::string_view channel, double range, const AxisParamMap& biexParams);

// Exactly "logMin" and "logMax".
AxisParams channelLogParams(std::string_view channel, double range, const AxisParamMap& logParams);

// Both of the above, plus "linMax" (a stored positive "max") and "linMin" (a
// stored "min") of the linear map where they apply.
AxisParams mergedAxisParams(std::string_view channel, double range, const AxisParamMap& biexParams,
                            const AxisParamMap& logParams, const AxisParamMap& linParams);

// Builds the analysis entries of the workspace file as JSON trees. Numbers go
// in as they are; the file writer refuses a non-finite one.
namespace RiduWrite {

// One sample group as the "groups" array stores it.
struct GroupInfo {
    std::string name;
    bool all = false;  // the all-samples group: written as name and "all" only
    std::vector<std::string> fileNames;
    std::optional<std::string> color;
};

// The gate object: "id", "type", "xChan" and "geom" always, the other fields
// when set ("unique" only when true, "quadId" only when not synthesized), then
// every extra entry whose key is not yet present.
JSONValue gateEntry(const GateObj& gate);

// The sample object: "gates" and "gateOrder" always; "spillover" only with
// both names and matrix; "compHiddenChans" whenever set, also empty;
// "forceKeepChannels" only when set and not empty.
JSONValue fileEntry(const std::map<std::string, GateObj>& gates, const std::vector<std::string>& gateOrder,
                    const std::optional<std::vector<std::string>>& spilloverNames,
                    const std::optional<std::vector<std::vector<double>>>& spilloverMat,
                    const std::optional<std::vector<int64_t>>& compHiddenChans,
                    const std::optional<std::vector<std::string>>& forceKeepChannels);
JSONValue fileEntry(const FileWs& file);

// The "groups" array, in list order.
JSONValue groupEntry(const std::vector<GroupInfo>& groups);

// "axisTrans", "biexParams", "logParams", "compAxisRedScale" and
// "layoutDefaults" (whose "textStyleDefaults" has "script": null when script
// is unset).
JSONObject settingsEntries(const std::map<std::string, std::string>& axisTrans, const AxisParamMap& biexParams,
                           const AxisParamMap& logParams, double compAxisRedScale, bool bold, bool italic,
                           const std::optional<std::string>& script);

}  // namespace RiduWrite
