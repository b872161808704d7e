// ctest-labels: flowjo
// The kind of a workspace file by its first bytes, and what the import entry
// returns or throws for each kind.

#include <gtest/gtest.h>

#include "VeziDova/import/flowjo/JoImportError.h"
#include "VeziDova/import/flowjo/WorkspaceFileKind.h"
#include "VeziDova/import/flowjo/WspConverter.h"

namespace {

TEST(WorkspaceFileKind, DetectsByContent) {
    struct Case {
        std::string bytes;
        WorkspaceFileKind::Value kind;
    };
    const Case cases[] = {
        {"FlowJo", WorkspaceFileKind::jo},
        {"FlowJo{\"version\": 7}", WorkspaceFileKind::jo},
        {"FlowJ", WorkspaceFileKind::ridu},
        {"FlowJx<abc>", WorkspaceFileKind::ridu},
        {"  \r\n<Workspace/>", WorkspaceFileKind::wsp},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?>", WorkspaceFileKind::wsp},
        {"\xEF\xBB\xBF{}", WorkspaceFileKind::ridu},
        {"\xBF\xEF\xBB\xBB<x/>", WorkspaceFileKind::wsp},  // the mark's bytes in any order
        {"\t<x/>", WorkspaceFileKind::wsp},
        {std::string(7, ' ') + "<", WorkspaceFileKind::wsp},
        {std::string(8, ' ') + "<", WorkspaceFileKind::ridu},  // the ninth byte is never looked at
        {"", WorkspaceFileKind::ridu},
        {"   ", WorkspaceFileKind::ridu},
        {"{\"layouts\": []}", WorkspaceFileKind::ridu},
    };
    for (const Case& c : cases) EXPECT_EQ(WorkspaceFileKind::detect(c.bytes), c.kind) << c.bytes;
}

TEST(WorkspaceImportEntry, OwnWorkspacesComeBackAsTheirText) {
    EXPECT_EQ(workspaceJSONFromFileData(""), "");
    EXPECT_EQ(workspaceJSONFromFileData("{\"version\":7}"), "{\"version\":7}");
    bool called = false;
    EXPECT_EQ(workspaceJSONFromFileData("[1]", [&](double) { called = true; }), "[1]");
    EXPECT_FALSE(called);
}

TEST(WorkspaceImportEntry, OwnWorkspaceThatIsNotUtf8FailsInsteadOfBeingRepaired) {
    try {
        workspaceJSONFromFileData("{\"name\":\"\xFF\"}");
        FAIL() << "no error";
    } catch (const JoImportError& e) {
        EXPECT_EQ(e.kind(), JoImportError::Kind::unsupported);
        EXPECT_STREQ(e.what(), "未対応の構造です: UTF-8 として読めないワークスペースファイル");
    }
}

TEST(WorkspaceImportEntry, FileNamesPlayNoPartAndErrorsPassThrough) {
    // A .jo without samples, whatever it is called, fails as a .jo.
    EXPECT_THROW(workspaceJSONFromFileData("FlowJo and nothing else"), JoImportError);
    // Latin-1 XML is read, not rejected for its encoding.
    const std::string latin1 = "<Workspace><Sample><DataSet uri=\"file:/d/caf\xE9.fcs\"/></Sample></Workspace>";
    const std::string json = workspaceJSONFromFileData(latin1);
    EXPECT_NE(json.find("caf\xC3\xA9.fcs"), std::string::npos) << json;
    // An unreadable .wsp text fails in the XML stage with that stage's error.
    try {
        workspaceJSONFromFileData("<Workspace><Sample>");
        FAIL() << "no error";
    } catch (const WspConverterError& e) {
        EXPECT_EQ(e.code(), WspConverterError::noElementTree);
        EXPECT_EQ(e.domain(), "WspConverter");
    }
}

TEST(WorkspaceImportEntry, DecodingKeepsTheImportErrorForTheUser) {
    const WorkspaceFileDecoding damaged = decodeWorkspaceData("FlowJo");
    EXPECT_FALSE(damaged.workspace);
    EXPECT_TRUE(damaged.importFailed);
    EXPECT_EQ(damaged.error, "未対応の構造です: サンプル(埋め込み FCS TEXT)が1件も見つからない");

    const WorkspaceFileDecoding notJson = decodeWorkspaceData("{\"layouts\": 5}");
    EXPECT_FALSE(notJson.workspace);
    EXPECT_FALSE(notJson.importFailed);
    EXPECT_EQ(notJson.keyPath, "layouts");

    const WorkspaceFileDecoding wsp = decodeWorkspaceData("<Workspace/>");
    ASSERT_TRUE(wsp.workspace) << wsp.error;
    ASSERT_TRUE(wsp.workspace->layouts);
    EXPECT_EQ(wsp.workspace->layouts->size(), 1u);
}

}  // namespace
