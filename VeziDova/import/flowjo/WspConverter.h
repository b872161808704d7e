#pragma once
// The import of FlowJo XML workspaces (".wsp") into the program's own
// workspace JSON text: samples with their FCS file names and folders, sample
// groups, the gate tree of every sample, one spillover matrix, the per-channel
// axis transforms and the layout pages with plots and text boxes.
//
// Everything missing or unusable in a FlowJo document is skipped or given its
// default, never reported; the import fails only when no element tree can be
// built (code 1) or the JSON it produced is not UTF-8 (code 2).
//
// Samples are converted in parallel, one task per sample, each writing only
// its own result; the tree and the shared tables are only read meanwhile.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VeziDova/import/flowjo/FlowJoText.h"
#include "VeziDova/import/flowjo/WXNode.h"
#include "VeziDova/model/FjChanDef.h"
#include "VeziDova/model/JSONValue.h"
#include "base/LocalizedError.h"

// The error of the .wsp import: domain "WspConverter" with a code and the
// localized text of its key.
class WspConverterError : public base::LocalizedError {
public:
    static constexpr std::string_view kDomain = "WspConverter";
    enum Code { noElementTree = 1, notUtf8 = 2 };

    explicit WspConverterError(Code code);
    Code code() const { return code_; }
    std::string_view domain() const { return kDomain; }
    // The text shown to the user (what() holds the same text).
    std::string localizedDescription() const { return what(); }

private:
    Code code_;
};

namespace WspConverter {

// The workspace JSON text of a .wsp document. Progress: 0, 0.05, the
// conversion's own fractions from 0.1 to 0.95, then 1.
std::string convert(std::string_view xmlText, const ImportProgress& progress = {});

// ---- list operations ---------------------------------------------------------------

using Nodes = std::vector<const WXNode*>;

std::vector<std::string> parameterNames(const Nodes& nodes);
const WXNode* axisNode(const Nodes& nodes, std::string_view dimension);
const WXNode* layoutGatesNode(const Nodes& nodes);
const WXNode* windowPositionNode(const Nodes& nodes);
std::optional<int64_t> channelIndexOfName(const WXNode* node, const std::vector<std::string>& channels);

// ---- text matching -------------------------------------------------------------------
// Patterns are compiled case-insensitively over Unicode text. A match that
// runs into the engine's limits counts as no match.

struct RegexPattern;
using MatchGroups = std::vector<std::string>;  // whole match first, "" for groups not taking part

// The compiled pattern from the process-wide cache; null when it does not compile.
std::shared_ptr<const RegexPattern> cachedRegex(std::string_view pattern);
std::optional<MatchGroups> firstMatchGroups(std::string_view text, std::string_view pattern);
// A pattern with any of ^$.*+?{}[]|()\ is a regular expression; else plain caseless text.
bool textMatches(std::string_view text, std::string_view pattern);
std::string replaceMatches(std::string_view text, std::string_view pattern,
                           const std::function<std::string(const MatchGroups&)>& transform);
// Every match, left to right.
void forEachMatch(std::string_view text, std::string_view pattern,
                  const std::function<void(const MatchGroups&)>& onMatch);
// (colour, tint): the tint from "tinted.NN" in the style, in hundredths.
std::pair<std::string, double> tintFromStyle(std::string_view style, std::string colour);

// ---- file URIs -------------------------------------------------------------------------
// Names and folders are only hints for locating the FCS files; the import opens nothing.

std::string fileNameFromURI(std::string_view uri);
std::optional<std::string> folderFromURI(std::string_view uri);

// ---- transforms --------------------------------------------------------------------------

// Channel name → the FlowJo transform defined for it.
using ChannelTransforms = std::map<std::string, FjChanDef, std::less<>>;

ChannelTransforms collectTransforms(const WXNode& root);
void scanTransforms(const WXNode& subtree, ChannelTransforms& table);
void addChannelTransform(const WXNode& element, std::string_view kind, ChannelTransforms& table);
FjChanDef channelTransform(const ChannelTransforms& table, std::string_view name);

struct AxisParameters {
    JSONObject axisTrans;
    JSONObject linParams;
    JSONObject logParams;
    JSONObject biexParams;
};
AxisParameters axisParameters(const WXNode& root, const std::map<std::string, std::string>& channelLabels);

// FlowJo channel-scale coordinate → position on the plot axis (0 … 1).
std::function<double(double)> mapTransform(const std::optional<FjChanDef>& definition);

// ---- gates ---------------------------------------------------------------------------------

struct Div {
    std::optional<std::string> id;
    std::string name;
    double value = 0;
};

std::optional<JSONObject> convertGates(const WXNode& gate, const std::vector<std::string>& channels,
                                       const ChannelTransforms& transforms, const std::optional<std::string>& parentId,
                                       const std::string& name, const std::string& id);
std::optional<int64_t> channelIndex(const std::vector<std::string>& channels, std::string_view name);
std::vector<std::string> dimensionNames(const WXNode& element);
std::vector<std::vector<double>> vertexCoordinates(const WXNode& element);

// ---- samples and populations -------------------------------------------------------------

struct SampleResult {
    std::map<std::string, JSONObject> gates;  // by gate id
    std::vector<std::string> gateOrder;
    std::vector<std::string> fileChans;
    std::map<std::string, std::string> pathToGateId;
    std::vector<std::string> forceKeepChannels;
};

using GroupIndex = std::map<std::string, int64_t>;

// What every sample's conversion reads; built once, only read in the loop.
struct SampleInputs {
    ChannelTransforms transforms;
    GroupIndex groupIndexByPath;
    GroupIndex groupIndexByName;
    std::map<std::string, std::set<std::string>> layoutChannels;  // FCS file → axis channels
};

SampleResult convertSampleNode(const WXNode& sample, size_t sampleIndex, const ChannelTransforms& transforms,
                               const GroupIndex& groupIndexByPath, const GroupIndex& groupIndexByName,
                               const std::set<std::string>& forceKeep);
void convertSampleAt(size_t i, const Nodes& samples, const std::vector<std::string>& fileNames,
                     const SampleInputs& inputs, std::vector<std::optional<SampleResult>>& results);

struct PopulationWalk {
    size_t sampleIndex = 0;
    int64_t counter = 0;
    const std::vector<std::string>* channels = nullptr;
    const ChannelTransforms* transforms = nullptr;
    const GroupIndex* groupIndexByName = nullptr;
    const GroupIndex* groupIndexByPath = nullptr;
    SampleResult* result = nullptr;
};
void convertPopulation(const WXNode& node, const std::optional<std::string>& parentId, const std::string& parentPath,
                       std::optional<int64_t> group, PopulationWalk& walk);
std::set<std::string> gateChannelNames(const WXNode& node);
std::set<std::string> groupPopulationPaths(const WXNode& groupNode);
void collectPopulationPaths(const WXNode& node, const std::string& parentPath, std::set<std::string>& paths);
bool geometriesMatch(const JSONValue* a, const JSONValue* b);

// ---- the workspace ----------------------------------------------------------------------------

JSONValue convertWorkspace(const WXNode& root, const ImportProgress& progress = {});
std::map<std::string, std::set<std::string>> layoutAxisChannels(const WXNode& root,
                                                                 const std::map<std::string, std::string>& sampleFiles);
// The colour of a link id: the one it got before, in this or an earlier
// import of the process, else the next of a cycle of ten.
std::string linkColor(const std::string& linkId);
void resetLinkColorsForTesting();

// ---- text boxes ---------------------------------------------------------------------------------

std::string decodeAnnotationHtml(std::string_view text);
std::string extractAnnotationInputs(std::string_view text, std::string_view sampleName);
std::vector<int64_t> allGroupInts(std::string_view pattern, std::string_view text);
std::string dropSmallFontSpan(const MatchGroups& groups, int64_t largest);
std::optional<std::string> fillColorOf(const WXNode& styledText);

// Per-layout state the text boxes share.
struct LayoutTextState {
    double scale = 1;
    std::set<std::string> keys;
    int64_t baseFontSize = 0;
};
std::optional<JSONObject> convertStyledText(const WXNode& styledText, LayoutTextState& layout, int64_t& counter);

// Linear scanners with the matches of the markup patterns that a regular
// expression engine would try from every unclosed tag to the end of the text:
//   replaceInputPlaceholders  <input\b[^>]*\bvalue="(%3C[^"]*)"[^>]*/?>
//   removeBareInputs          <input\b[^>]*/?>(?!</)   (removed)
//   removeTags                <[^>]+>                  (removed)
//   replaceFontSpans          (<font[^>]*>)([\s\S]*?)(</font>)
// all ASCII-caseless. Each transform receives the groups as the regular
// expression would give them.
std::string replaceInputPlaceholders(std::string_view text, const std::function<std::string(const MatchGroups&)>& transform);
std::string removeBareInputs(std::string_view text);
std::string removeTags(std::string_view text);
std::string replaceFontSpans(std::string_view text, const std::function<std::string(const MatchGroups&)>& transform);

// ---- layouts and plots ------------------------------------------------------------------------------

struct LayoutInputs {
    std::map<std::string, std::string> sampleFiles;                               // sample id → FCS file
    std::map<std::string, std::vector<std::string>> fileChansByFile;              // file → kept channels
    std::map<std::string, std::map<std::string, std::string>> pathToGateIdByFile;  // file → path → gate id
};

JSONValue::Array convertLayouts(const WXNode& root, const LayoutInputs& inputs);
bool baseOrientation(const WXNode& root);
int64_t scaledRound(double value, double factor);

struct StatRef {
    std::string kind;  // "mean", "geoMean", "median" or ""
    std::string statId;
    std::optional<int64_t> fontSize;
};
using StatsByDataset = std::map<std::string, std::vector<StatRef>>;
using StatMap = std::map<std::string, std::string>;  // kind → statistic id

StatsByDataset collectDatasetStatistics(const Nodes& styledTexts);
void collectStatisticRef(std::string_view text, StatMap& stats);
std::optional<int64_t> intOfFirstGroup(const std::optional<MatchGroups>& groups);

struct ChartInputs {
    const LayoutInputs* layout = nullptr;
    std::map<const WXNode*, const WXNode*> figures;  // ChartData → its FigList
    StatsByDataset statsByDataset;
};
std::optional<JSONObject> convertChartData(const WXNode& chart, const ChartInputs& inputs, int64_t& counter);

}  // namespace WspConverter
