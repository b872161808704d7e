// The SVG import's fuzz target, built into this ordinary executable, run on
// every file of its seed corpus: the checks it makes on arbitrary bytes must
// hold on the seeds too, or fuzzing would only ever report the seeds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/import/svg/SVGImport.h"
#include "base/FileIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

namespace {

const fs::path kSeeds = fs::path(ORV_SOURCE_DIR) / "tools" / "fuzz-seeds" / "SVGImportFuzz";

std::vector<fs::path> seedFiles() {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(kSeeds, ec))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(SVGImportFuzzSeeds, EverySeedPassesTheTargetsChecks) {
    const std::vector<fs::path> seeds = seedFiles();
    ASSERT_FALSE(seeds.empty()) << "no seeds in " << kSeeds;
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    for (const fs::path& seed : seeds) {
        const std::optional<std::string> bytes = base::readFile(seed);
        ASSERT_TRUE(bytes) << seed;
        // The target aborts on a failed check.
        EXPECT_EXIT(
            {
                LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "")
            << seed.filename();
    }
}

// The corpus holds a drawing's long outline: a polygon and a polyline of
// hundreds of points, each kept whole by the import.
TEST(SVGImportFuzzSeeds, TheCorpusHoldsPointListsLongerThanASampledOutline) {
    const std::optional<std::string> bytes = base::readFile(kSeeds / "coast.svg");
    ASSERT_TRUE(bytes);
    const std::vector<Annotation> out = SVGImport::importDocument(*bytes);
    ASSERT_EQ(out.size(), 2u);
    ASSERT_TRUE(out[0].points && out[1].points);
    EXPECT_EQ(out[0].points->size(), 613u);
    EXPECT_EQ(out[0].closed, true);
    EXPECT_EQ(out[1].points->size(), 307u);
    EXPECT_EQ(out[1].closed, false);
}

}  // namespace
