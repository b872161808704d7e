#include <gtest/gtest.h>

#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/Workspace.h"
#include "base/FileIO.h"

// The bundled sample is written by our own writer: loading and saving it must
// give back exactly its bytes, and its analysis part must read completely.
TEST(SampleWorkspace, SavesBackToTheSameBytes) {
    auto bytes = base::readFile(std::string(ORV_SOURCE_DIR) + "/samples/sample.orv");
    ASSERT_TRUE(bytes);
    Workspace w = RiduCodec::decode(*bytes);
    EXPECT_EQ(RiduCodec::encode(w), *bytes);
    FlowWorkspace analysis = FlowWorkspace::fromJSON(w);
    ASSERT_EQ(analysis.files.size(), 2u);
    EXPECT_EQ(analysis.files.at("sample1.fcs").gates.size(), 4u);
    EXPECT_EQ(analysis.files.at("sample2.fcs").gates.size(), 3u);
    EXPECT_TRUE(w.extras.contains("futureSettings"));
}
