// ctest-labels: layoutdoc layout
// ctest-tools: layout-script
// Runs the layout-script developer tool on the bundled sample workspace and
// on small files made here.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "VeziDova/model/JSONIO.h"
#include "base/FileIO.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"
#include "tools/tests/JsonLines.h"

namespace fs = std::filesystem;

namespace {

// Drives the layout-script program from outside. A test writes a script, and in some cases a
// workspace, into the fixture's scratch folder, runs the tool with workspace, script and output
// path, then checks the exit code, the JSON lines on stdout or the message on stderr, and in one
// test the saved workspace. Results are indexed by executed operation and not by script line, so
// adding an operation to a script shifts the indexes after it.
const fs::path kTool = testsupport::toolPath("layout-script");

class LayoutScriptTool : public testsupport::ToolTestFixture {
protected:
    void SetUp() override { prepare(kTool); }

    fs::path file(const std::string& name, const std::string& bytes) {
        write(dir / name, bytes);
        return dir / name;
    }
    static std::vector<JSONValue> lines(const std::string& out) { return toolstests::jsonLines(out); }

    const fs::path sample = fs::path(ORV_SOURCE_DIR) / "samples" / "sample.orv";
};

TEST_F(LayoutScriptTool, RunsOperationsAndKeepsTheOtherKeys) {
    const fs::path script = file("s.txt",
                                  "# align two objects, then copy and paste them\n"
                                  "setSelection a2 a3\n"
                                  "alignSelection left\n"
                                  "objectBounds a3\n"
                                  "copySelection\n"
                                  "pasteClipboardBlob 10 10\n"
                                  "\n"
                                  "undo\n"
                                  "annotationBounds a2\n");
    const fs::path out = dir / "out.orv";
    const auto r = testsupport::run(kTool, {sample.string(), script.string(), out.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto v = lines(r.out);
    // Nine script lines give seven results, since the comment and the blank line produce none. The
    // indexes below rely on this count.
    ASSERT_EQ(v.size(), 7u);
    EXPECT_EQ(*v[0].member("line")->ifNumber(), 2);
    EXPECT_EQ(v[2].member("result")->equals(parseJSON("[49,480,139,560]")), true) << writeJSON(v[2]);
    EXPECT_EQ(*v[4].member("op")->ifString(), "pasteClipboardBlob");
    EXPECT_TRUE(v[4].member("result")->equals(parseJSON(R"(["a4","a5"])")));
    // The alignment and the paste are one undo step each; selecting, measuring and copying add
    // none, hence 2.
    EXPECT_EQ(*v[4].member("undo")->ifNumber(), 2);
    EXPECT_EQ(*v[5].member("redo")->ifNumber(), 1);
    EXPECT_TRUE(v[5].member("result")->equals(parseJSON("true")));
    EXPECT_TRUE(v[5].member("revision") && v[5].member("annotationRevision") && v[5].member("itemRevision"));
    // Begins with the same 49 as the bounds of a3 above: undo took back only the paste, so the
    // left alignment still holds.
    EXPECT_TRUE(v[6].member("result")->equals(parseJSON("[49,99,751,461]"))) << writeJSON(v[6]);

    const auto saved = base::readFile(out);
    ASSERT_TRUE(saved);
    const JSONValue doc = parseJSON(*saved);
    const JSONValue original = parseJSON(*base::readFile(sample));
    // Every key the document does not own is written as it was read.
    for (const auto& [key, value] : *original.ifObject()) {
        // These three keys may be rewritten by a save, so they are left out of the comparison.
        if (key == "layouts" || key == "activeLayout" || key == "embeddedFonts") continue;
        EXPECT_TRUE(doc.member(key) && doc.member(key)->equals(value)) << key;
    }
    const JSONValue& annots = *doc.member("layouts")->ifArray()->at(0).member("annots");
    EXPECT_EQ(annots.ifArray()->size(), 3u);  // the paste was undone
    EXPECT_EQ(*annots.ifArray()->at(2).member("x")->ifNumber(), 139);
}

TEST_F(LayoutScriptTool, FirstIdentifierNumber) {
    const fs::path in = file("in.orv", R"({"layouts":[{"annots":[]}]})");
    // Asking for the next identifier uses it up: with 2000000 as the start, the query gets
    // a2000001 and the added rectangle a2000002.
    const fs::path script = file("s.txt", "nextAnnotationId\naddAnnotation {\"type\":\"rect\"} false\n");
    const auto r = testsupport::run(kTool, {in.string(), script.string(), (dir / "o.orv").string(), "--first-id", "2000000"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto v = lines(r.out);
    EXPECT_EQ(*v[0].member("result")->ifString(), "a2000001");
    EXPECT_EQ(*v[1].member("result")->ifString(), "a2000002");
}

TEST_F(LayoutScriptTool, FailuresNameTheirPlace) {
    const fs::path good = file("good.orv", R"({"layouts":[{"annots":[{"id":"a1","type":"rect"}]}]})");
    struct Case {
        std::string in;
        std::string script;
        int exitCode;
        std::string mention;
    };
    const std::vector<Case> cases = {
        {R"({"layouts":[{"annots":[{"x":"wide"}]}]})", "undo\n", 1, "layouts[0].annots[0].x"},
        {"", "undo\nselectAll\nfrobnicate a1\n", 2, "line 3"},
        {"", "dragSelection 1\n", 2, "line 1"},
        {"", "dragSelection 1 nan\n", 2, "line 1"},
        {"", "addAnnotation {\"type\": } true\n", 2, "line 1"},
        {"", "pasteClipboardBlob 1 1\n", 2, "line 1"},
        {"", "setSel\n", 2, "line 1"},
    };
    for (const Case& c : cases) {
        // An empty `in` means that the script is at fault, so the valid workspace is used.
        const fs::path in = c.in.empty() ? good : file("bad.orv", c.in);
        const fs::path script = file("s.txt", c.script);
        const auto r = testsupport::run(kTool, {in.string(), script.string(), (dir / "o.orv").string()});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.script << r.err;
        EXPECT_NE(r.err.find(c.mention), std::string::npos) << r.err;
    }
}

}  // namespace
