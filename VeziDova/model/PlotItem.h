#pragma once
// One plot placed on a layout page: the sample and population it shows, its
// channels and per-axis settings, its frame on the page and its display
// settings. Every coded field is optional; only the default constructor puts
// a value in (statNumOnly), decoding never does. `extra` keeps every key of the
// object that is not coded, so that such keys survive a load and a save.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "VeziDova/model/Gradient.h"
#include "VeziDova/model/JSONCoding.h"
#include "VeziDova/model/JSONValue.h"
#include "VeziDova/model/TextRecords.h"

struct PlotItem {
    std::optional<std::string> id;
    std::optional<std::string> fileId;
    std::optional<std::string> popId;
    std::optional<int64_t> xChan;
    std::optional<int64_t> yChan;
    std::optional<JSONValue> xCof;
    std::optional<JSONValue> yCof;
    std::optional<JSONValue> xTrans;
    std::optional<JSONValue> yTrans;
    std::optional<std::string> graphType;  // "pseudo", "dot", "contour", "density", "hist"
    std::optional<double> resolution;
    std::optional<double> layoutDpi;
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> w;
    std::optional<double> h;
    std::optional<double> z;
    std::optional<std::vector<SeriesEntry>> series;
    std::optional<std::string> groupId;
    std::optional<std::vector<std::string>> groupStack;
    std::optional<double> axisFont;
    std::optional<double> statFont;
    std::optional<double> fnameFont;
    std::optional<double> frameLineWidth;
    std::optional<double> tickFont;
    std::optional<bool> tickLabelsVisible;
    std::optional<bool> minorTicksVisible;
    // Keyed by the gate's linkId when it has one, else by its identifier.
    std::optional<std::map<std::string, GateStyleOverride>> gateStyle;
    std::optional<FramePad> framePad;
    std::optional<JSONValue> margins;
    // Keyed by label role: "xlab", "ylab", "fname", "gstat_all", "gname_…", "gstat_…".
    std::optional<std::map<std::string, LabelPos>> lp;
    std::optional<double> histHeightScale;
    std::optional<std::string> histNorm;  // "group-peak", "own-peak", "area"
    std::optional<bool> histSmooth;
    std::optional<double> histSmoothAmount;
    std::optional<bool> normalizeByCount;
    std::optional<double> colorGamma;
    std::optional<std::string> colorMode;  // "color" or "mono"
    std::optional<bool> contourShowDots;
    std::optional<double> contourLevelCount;
    std::optional<bool> opaqueBg;
    std::optional<std::string> mfiAxis;  // "x" or "y"
    std::optional<bool> showMFI;
    std::optional<bool> showGeoMean;
    std::optional<bool> showMedianStat;
    std::optional<bool> showMode;
    std::optional<bool> showPct;
    std::optional<bool> showGateNames;
    std::optional<bool> statNumOnly = true;
    std::optional<bool> shortenFname;
    std::optional<bool> showAxisNames;
    std::optional<bool> showFileName;
    std::optional<bool> noMetalGates;
    std::optional<double> plotW;
    std::optional<double> plotH;
    std::optional<std::string> axisLabel_x;
    std::optional<std::string> axisLabel_y;
    std::optional<Gloss> gloss;
    std::optional<std::string> _fname;
    std::optional<bool> freeAspect;
    JSONObject extra;

    // The frame as plain numbers: absent reads as 0, and a write makes the field present.
    double xValue() const { return x.value_or(0.0); }
    double yValue() const { return y.value_or(0.0); }
    double wValue() const { return w.value_or(0.0); }
    double hValue() const { return h.value_or(0.0); }
    void setXValue(double v) { x = v; }
    void setYValue(double v) { y = v; }
    void setWValue(double v) { w = v; }
    void setHValue(double v) { h = v; }

    // The coded JSON keys in table order.
    static const std::vector<std::string_view>& codingKeys();
    static bool isCodingKey(std::string_view key);

    // Reads one object into a record whose every field starts absent (statNumOnly
    // included). Throws coding::DecodingError naming the key path.
    static PlotItem decode(JSONValue& value, coding::Path& path);
    JSONValue encode() const;
    bool equals(const PlotItem& other) const;
};

template <>
struct coding::Fields<PlotItem> {
    static constexpr auto list = std::make_tuple(
        coding::field("id", &PlotItem::id),
        coding::field("fileId", &PlotItem::fileId),
        coding::field("popId", &PlotItem::popId),
        coding::field("xChan", &PlotItem::xChan),
        coding::field("yChan", &PlotItem::yChan),
        coding::field("xCof", &PlotItem::xCof),
        coding::field("yCof", &PlotItem::yCof),
        coding::field("xTrans", &PlotItem::xTrans),
        coding::field("yTrans", &PlotItem::yTrans),
        coding::field("graphType", &PlotItem::graphType),
        coding::field("resolution", &PlotItem::resolution),
        coding::field("layoutDpi", &PlotItem::layoutDpi),
        coding::field("x", &PlotItem::x),
        coding::field("y", &PlotItem::y),
        coding::field("w", &PlotItem::w),
        coding::field("h", &PlotItem::h),
        coding::field("z", &PlotItem::z),
        coding::field("series", &PlotItem::series),
        coding::field("groupId", &PlotItem::groupId),
        coding::field("groupStack", &PlotItem::groupStack),
        coding::field("axisFont", &PlotItem::axisFont),
        coding::field("statFont", &PlotItem::statFont),
        coding::field("fnameFont", &PlotItem::fnameFont),
        coding::field("frameLineWidth", &PlotItem::frameLineWidth),
        coding::field("tickFont", &PlotItem::tickFont),
        coding::field("tickLabelsVisible", &PlotItem::tickLabelsVisible),
        coding::field("minorTicksVisible", &PlotItem::minorTicksVisible),
        coding::field("gateStyle", &PlotItem::gateStyle),
        coding::field("framePad", &PlotItem::framePad),
        coding::field("margins", &PlotItem::margins),
        coding::field("lp", &PlotItem::lp),
        coding::field("histHeightScale", &PlotItem::histHeightScale),
        coding::field("histNorm", &PlotItem::histNorm),
        coding::field("histSmooth", &PlotItem::histSmooth),
        coding::field("histSmoothAmount", &PlotItem::histSmoothAmount),
        coding::field("normalizeByCount", &PlotItem::normalizeByCount),
        coding::field("colorGamma", &PlotItem::colorGamma),
        coding::field("colorMode", &PlotItem::colorMode),
        coding::field("contourShowDots", &PlotItem::contourShowDots),
        coding::field("contourLevelCount", &PlotItem::contourLevelCount),
        coding::field("opaqueBg", &PlotItem::opaqueBg),
        coding::field("mfiAxis", &PlotItem::mfiAxis),
        coding::field("showMFI", &PlotItem::showMFI),
        coding::field("showGeoMean", &PlotItem::showGeoMean),
        coding::field("showMedianStat", &PlotItem::showMedianStat),
        coding::field("showMode", &PlotItem::showMode),
        coding::field("showPct", &PlotItem::showPct),
        coding::field("showGateNames", &PlotItem::showGateNames),
        coding::field("statNumOnly", &PlotItem::statNumOnly),
        coding::field("shortenFname", &PlotItem::shortenFname),
        coding::field("showAxisNames", &PlotItem::showAxisNames),
        coding::field("showFileName", &PlotItem::showFileName),
        coding::field("noMetalGates", &PlotItem::noMetalGates),
        coding::field("plotW", &PlotItem::plotW),
        coding::field("plotH", &PlotItem::plotH),
        coding::field("axisLabel_x", &PlotItem::axisLabel_x),
        coding::field("axisLabel_y", &PlotItem::axisLabel_y),
        coding::field("gloss", &PlotItem::gloss),
        coding::field("_fname", &PlotItem::_fname),
        coding::field("freeAspect", &PlotItem::freeAspect));
};

// Instantiated once, in PlotItem.cpp.
template <>
struct coding::Codec<PlotItem> {
    static void decode(JSONValue& v, PlotItem& out, Path& path);
    static JSONValue encode(const PlotItem& p);
    static void stream(JSONStream& out, const PlotItem& p);
    static bool equal(const PlotItem& a, const PlotItem& b);
};

inline bool operator==(const PlotItem& a, const PlotItem& b) { return a.equals(b); }
