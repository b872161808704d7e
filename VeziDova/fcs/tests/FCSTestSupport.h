#pragma once
// Helpers shared by the FCS reader tests: fixture shorthands and a guard that
// pins the interface language for the duration of a test.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/AppLocalization.h"
#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/fcs/SyntheticFCSWriter.h"
#include "VeziDova/gating/GateDesc.h"

namespace fcstest {

using SyntheticFCSWriter::FCSFixture;
using SyntheticFCSWriter::Param;

// A one-channel rectangle: x0 ≤ value ≤ x1 on channel xChan.
inline GateDesc bandGate(std::string id, std::optional<std::string> parent, int64_t xChan, double x0, double x1) {
    GateDesc d;
    d.type = "rect";
    d.xChan = xChan;
    d.yChan = -1;
    d.x0 = x0;
    d.x1 = x1;
    d.id = std::move(id);
    d.parentId = std::move(parent);
    return d;
}

// Pins Japanese (or English from the source tree's table) and restores the
// previous settings afterwards.
class LanguageGuard {
public:
    explicit LanguageGuard(bool japanese) {
        savedForce_ = AppLocalizationConfig::forceJapanese;
        savedBundle_ = AppLocalizationConfig::englishBundle;
        AppLocalizationConfig::forceJapanese = japanese;
        AppLocalizationConfig::englishBundle =
            std::filesystem::path(ORV_SOURCE_DIR) / "VeziDova/Resources/VeziDova_VeziDova.resources/en.lproj";
        AppLocalization::resetForTesting();
    }
    ~LanguageGuard() {
        AppLocalizationConfig::forceJapanese = savedForce_;
        AppLocalizationConfig::englishBundle = savedBundle_;
        AppLocalization::resetForTesting();
    }
    LanguageGuard(const LanguageGuard&) = delete;
    LanguageGuard& operator=(const LanguageGuard&) = delete;

private:
    std::optional<bool> savedForce_;
    std::optional<std::filesystem::path> savedBundle_;
};

inline std::vector<Param> params(std::initializer_list<const char*> names) {
    std::vector<Param> out;
    for (const char* n : names) out.push_back(Param{.name = n});
    return out;
}

// A small valid float file: the given channel names, `events` events whose
// value is e * 10 + j.
inline FCSFixture floatFixture(std::initializer_list<const char*> names, int64_t events = 3) {
    FCSFixture f;
    f.params = params(names);
    for (int64_t e = 0; e < events; ++e)
        for (size_t j = 0; j < f.params.size(); ++j) f.values.push_back(static_cast<double>(e * 10 + static_cast<int64_t>(j)));
    return f;
}

// A file whose TEXT is exactly the given keyword pairs (delimiter "/"), with
// `dataBytes` zero bytes after it. The HEADER's DATA offsets are 0, so
// $BEGINDATA and $ENDDATA decide them.
inline std::string fileWithKeywords(const std::vector<std::pair<std::string, std::string>>& kv,
                                    size_t dataBytes = 0) {
    FCSFixture f;
    f.version = "FCS2.0";
    std::string text = "/";
    for (const auto& [k, v] : kv) text += k + "/" + v + "/";
    f.rawText = text;
    f.headerDataBegin = "0";
    f.headerDataEnd = "0";
    std::string file = SyntheticFCSWriter::write(f);
    file.append(dataBytes, '\0');
    return file;
}

// A $BEGINDATA value that fileWithKeywordsAndData replaces by the offset of
// the bytes after TEXT.
inline constexpr const char* kAtData = "@data";

// fileWithKeywords, with every value kAtData replaced by where the
// `dataBytes` bytes after TEXT begin.
inline std::string fileWithKeywordsAndData(std::vector<std::pair<std::string, std::string>> kv, size_t dataBytes) {
    std::string file = fileWithKeywords(kv, dataBytes);
    // The offset changes the TEXT's length, which changes the offset.
    for (int round = 0; round < 4; ++round) {
        const std::string at = std::to_string(file.size() - dataBytes);
        auto placed = kv;
        for (auto& [k, v] : placed)
            if (v == kAtData) v = at;
        const std::string next = fileWithKeywords(placed, dataBytes);
        if (next.size() == file.size() && round > 0) return next;
        file = next;
    }
    return file;
}

// Runs fn, expecting an FCSError; returns it.
inline FCSError expectFCSError(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const FCSError& e) {
        return e;
    }
    ADD_FAILURE() << "no FCSError was thrown";
    return FCSError::badHeader();
}

}  // namespace fcstest
