#pragma once
// The reference the reader's event values are held to: numpy decoding the
// file's bytes from a layout the test states (fcs_events_numpy.py), and the
// layouts of the real-world files as read off their bytes by hand.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/fcs/FCSParser.h"
#include "base/FileIO.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace fcstest {

// Debian's interpreter first: python3-numpy installs for it, while a python3
// earlier on PATH may be a separate installation.
inline const std::string& pythonWithNumpy() {
    static const std::string found = [] {
        for (const char* candidate : {"/usr/bin/python3", "python3"}) {
            if (testsupport::runShell(std::string(candidate) + " -c 'import numpy' >/dev/null 2>&1").exitCode == 0)
                return std::string(candidate);
        }
        return std::string();
    }();
    return found;
}

#define REQUIRE_NUMPY() \
    ORV_REQUIRE(!::fcstest::pythonWithNumpy().empty(), "python3-numpy is not installed (tools/setup.sh installs it)")

// Where and how a file's events lie, as the test knows it.
struct EventLayout {
    int64_t start = 0;
    int64_t events = 0;
    char order = '<';
    std::vector<std::string> types;  // per parameter: "u2", "u4", "f4", "f8"
    std::vector<uint32_t> masks;     // per parameter (integer data); empty: none
    // Log-amplified parameters by zero-based number: decades, zero, range.
    std::map<int64_t, std::array<double, 3>> log;
    std::vector<int64_t> columns;  // the kept parameters, in order
};

inline std::string layoutJSON(const EventLayout& l) {
    auto list = [](const auto& items, auto text) {
        std::string out = "[";
        for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + text(items[i]);
        return out + "]";
    };
    std::string json = "{\"start\":" + std::to_string(l.start) + ",\"events\":" + std::to_string(l.events) +
                       ",\"order\":\"" + std::string(1, l.order) + "\",\"types\":" +
                       list(l.types, [](const std::string& t) { return "\"" + t + "\""; }) +
                       ",\"columns\":" + list(l.columns, [](int64_t c) { return std::to_string(c); });
    if (!l.masks.empty()) json += ",\"masks\":" + list(l.masks, [](uint32_t m) { return std::to_string(m); });
    json += ",\"log\":{";
    bool first = true;
    for (const auto& [j, p] : l.log) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "%s\"%lld\":[%.17g,%.17g,%.17g]", first ? "" : ",", static_cast<long long>(j),
                      p[0], p[1], p[2]);
        json += buf;
        first = false;
    }
    return json + "}}";
}

// The kept columns of the file as numpy decodes them; nothing (and a test
// failure) when the script fails.
inline std::optional<std::vector<std::vector<float>>> numpyEvents(const std::filesystem::path& file,
                                                                  const EventLayout& layout) {
    testsupport::ScratchDir dir("fcs-numpy");
    const auto layoutPath = dir.write("layout.json", layoutJSON(layout));
    const auto out = dir / "events.f32";
    const std::filesystem::path script = std::filesystem::path(ORV_SOURCE_DIR) / "VeziDova/fcs/tests/fcs_events_numpy.py";
    const testsupport::RunResult r =
        testsupport::run(pythonWithNumpy(), {script.string(), file.string(), layoutPath.string(), out.string()});
    if (r.exitCode != 0) {
        ADD_FAILURE() << "numpy decoding failed: " << r.err;
        return std::nullopt;
    }
    const std::optional<std::string> bytes = base::readFile(out, uint64_t{1} << 30);
    const size_t perColumn = static_cast<size_t>(layout.events) * sizeof(float);
    if (!bytes || bytes->size() != perColumn * layout.columns.size()) {
        ADD_FAILURE() << "numpy wrote " << (bytes ? bytes->size() : 0) << " bytes";
        return std::nullopt;
    }
    std::vector<std::vector<float>> columns(layout.columns.size(), std::vector<float>(static_cast<size_t>(layout.events)));
    for (size_t k = 0; k < columns.size(); ++k) std::memcpy(columns[k].data(), bytes->data() + k * perColumn, perColumn);
    return columns;
}

// Columns equal value for value; log-converted columns (where the two sides
// may round a power differently) to 4 ULP. Infinities must match exactly.
inline void expectSameEvents(const std::vector<base::FloatColumn>& got, const std::vector<std::vector<float>>& want,
                             const EventLayout& layout, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t k = 0; k < want.size(); ++k) {
        ASSERT_EQ(got[k].size(), want[k].size()) << what << ", column " << k;
        const bool logColumn = layout.log.count(layout.columns[k]) > 0;
        size_t differing = 0;
        for (size_t e = 0; e < want[k].size(); ++e) {
            const float a = got[k][e], b = want[k][e];
            const bool same = logColumn && std::isfinite(a) && std::isfinite(b)
                                  ? std::abs(std::bit_cast<int32_t>(a) - std::bit_cast<int32_t>(b)) <= 4
                                  : std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
            if (!same && differing++ < 3)
                ADD_FAILURE() << what << ": column " << k << " event " << e << ": " << a << " instead of " << b;
        }
        EXPECT_EQ(differing, 0u) << what << ", column " << k;
    }
}

// The real-world files of the test data whose layouts were read off their
// bytes: HEADER and TEXT offsets, $PnB, $PnR masks, $PnE and the kept
// channels of each.
struct RealFile {
    const char* name;
    EventLayout layout;
};

inline EventLayout uniformLayout(int64_t start, int64_t events, char order, int par, const char* type,
                                 uint32_t mask, std::map<int64_t, std::array<double, 3>> log,
                                 std::vector<int64_t> columns) {
    EventLayout l;
    l.start = start;
    l.events = events;
    l.order = order;
    l.types.assign(static_cast<size_t>(par), type);
    if (mask) l.masks.assign(static_cast<size_t>(par), mask);
    l.log = std::move(log);
    l.columns = std::move(columns);
    return l;
}

// 25 parameters of 16 bits and a 32-bit time, two events at 6081.
inline EventLayout mixedWidthLayout() {
    EventLayout l;
    l.start = 6081;
    l.events = 2;
    l.types.assign(25, "u2");
    l.types.push_back("u4");
    l.masks.assign(25, 0xFFFF);
    l.masks.push_back(0xFFFFFF);  // $P26R 11209599
    for (int64_t j : {0, 1, 4, 5})
        l.log[j] = {4, 1, 65536};
    for (int64_t j = 8; j <= 23; ++j) l.log[j] = {4, 1, 65536};
    for (int64_t j = 0; j < 26; ++j) l.columns.push_back(j);
    return l;
}

inline const std::vector<RealFile>& realFiles() {
    static const std::vector<RealFile> files = {
        {"3FITC_4PE_004.fcs", uniformLayout(1377, 94569, '<', 4, "u2", 0x3FF, {{2, {4, 1, 1024}}, {3, {4, 1, 1024}}},
                                            {0, 1, 2, 3})},
        {"G11.fcs", uniformLayout(8192, 5785, '<', 12, "f4", 0, {}, {0, 1, 2, 3, 4, 5, 6, 7, 9, 10})},
        {"data1.fcs", uniformLayout(2560, 13367, '>', 8, "u2", 0x3FF,
                                    {{2, {4, 1, 1024}}, {3, {4, 1, 1024}}, {4, {4, 1, 1024}}, {6, {4, 1, 1024}}},
                                    {0, 1, 2, 4, 5, 6, 7})},
        {"coulter.lmd", uniformLayout(8192, 18110, '<', 8, "u2", 0x3FF,
                                      {{2, {4, 0.1024, 1024}}, {3, {4, 0.1024, 1024}}, {7, {4, 0.1024, 1024}}},
                                      {0, 1, 2, 3, 4, 5, 6, 7})},
        {"variable_int_example.fcs", mixedWidthLayout()},
        {"data_start_offset_discrepancy_example.fcs", mixedWidthLayout()},
        {"data_stop_offset_discrepancy_example.fcs", mixedWidthLayout()},
    };
    return files;
}

inline const RealFile& realFile(std::string_view name) {
    for (const RealFile& f : realFiles())
        if (name == f.name) return f;
    throw std::invalid_argument("no such real file");
}

inline std::filesystem::path realFilePath(std::string_view name) { return testsupport::testDataDir() / "fcs" / name; }

#define REQUIRE_REAL_FCS(name)                                                                     \
    ORV_REQUIRE(std::filesystem::exists(::fcstest::realFilePath(name)),                            \
                "test data " + ::fcstest::realFilePath(name).string() +                            \
                    " is missing (real-world files: ../shared/testdata beside the clone, or "      \
                    "-DORV_TESTDATA_DIR)")

}  // namespace fcstest
