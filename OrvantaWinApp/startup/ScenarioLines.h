#pragma once
// The result lines of scenario runs ("UITEST " kind scenario ": " …), the way
// values are written inside them, and the projections that turn model lists
// into printable lists. The developer modes print them too.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/Gradient.h"
#include "VeziDova/model/Layout.h"
#include "renderer/ChromeHelpers.h"

// Prints one whole line (with its line feed) in a single write.
void printScenarioLineWin(std::string_view line);
// Whether a "UITEST FAIL" line was printed since the last reset: a failed
// check is a negative verdict, and the run ends with 1 however the scenario
// ends.
bool scenarioFailurePrintedWin();
void resetScenarioFailurePrintedWin();

// ----- Values ---------------------------------------------------------------------------------

std::string scenarioValue(int64_t v);
std::string scenarioValue(double v);  // shortest round trip, whole numbers with ".0"
std::string scenarioValue(bool v);
std::string scenarioValue(std::string_view v);  // as it is
template <class T>
std::string scenarioValue(const std::optional<T>& v) {
    return v ? scenarioValue(*v) : std::string("nil");
}
template <class T>
std::string scenarioValue(const HeapOptional<T>& v) {
    return v ? scenarioValue(*v) : std::string("nil");
}
// Lists: "[a, b]", strings quoted with backslash escapes, "[]" when empty.
std::string scenarioList(const std::vector<std::string>& strings);
std::string scenarioList(const std::vector<double>& numbers);
std::string scenarioList(const std::vector<int64_t>& numbers);

// ----- Projections ----------------------------------------------------------------------------

std::vector<std::string> groupNamesWin(const std::vector<WsGroup>& groups);
std::vector<std::string> layoutNamesWin(const std::vector<Layout>& layouts);  // "?" for a nameless one
std::vector<std::string> annotationTypesWin(const std::vector<Annotation>& annots);  // "nil" when unset
std::vector<std::string> annotationIdsWin(const std::vector<Annotation>& annots);
std::vector<std::string> annotationGroupIdsWin(const std::vector<Annotation>& annots);
std::vector<std::string> plotItemFilesWin(const std::vector<PlotItem>& items);
std::vector<double> plotItemLeftEdgesWin(const std::vector<PlotItem>& items);
std::vector<double> plotItemTopEdgesWin(const std::vector<PlotItem>& items);
std::vector<double> plotItemRightEdgesWin(const std::vector<PlotItem>& items);   // x + w, unset as 0
std::vector<double> plotItemBottomEdgesWin(const std::vector<PlotItem>& items);  // y + h, unset as 0
std::vector<std::string> hitIdsWin(const std::vector<UIHit>& hits);
// "(0.00,#ff0000)", "(nil,nil)" for an empty stop.
std::vector<std::string> gradientStopTextsWin(const std::vector<GradientStop>& stops);
std::vector<int64_t> annotBandIndicesWin(const std::vector<AnnotBand>& bands);
std::vector<std::string> annotBandSheetsWin(const std::vector<AnnotBand>& bands);  // "x,y,w,h"
std::vector<std::string> integersAsTextWin(const std::vector<int64_t>& values);
std::vector<double> distancesFromMiddleWin(const std::vector<float>& values);  // |v − 50|
// The bytes as UTF-8 text; nothing without bytes or for bytes that are not UTF-8.
std::optional<std::string> decodeUTF8TextWin(const std::optional<std::vector<uint8_t>>& bytes);
