// ctest-labels: uitest uitest-frame
// ctest-tools: uitest-check
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

// The checker judges a stand-in program: a script that prints the text a
// case gives it and ends with the case's code, so that every kind of
// manifest line meets a program that prints the wrong value.
class ScenarioChecker : public ::testing::Test {
protected:
    // Writes the script that plays the program. Its fourth word is the fixtures folder, which the
    // manifest entry passes through its args line, so the script finds the output and exit code
    // that check wrote there. The file is closed before use so that its text is complete when the
    // shell reads it.
    void SetUp() override {
        program = scratch / "program.sh";
        std::ofstream script(program);
        // Words: --uitest NAME OUTDIR FIXTURES
        script << "#!/bin/sh\n"
                  "mkdir -p \"$3\"\n"
                  "cat \"$4/output.txt\"\n"
                  "if [ -f \"$4/image.rgba\" ]; then cp \"$4/image.rgba\" \"$3/d.rgba\"; fi\n"
                  "exit $(cat \"$4/code.txt\")\n";
        script.close();
        fs::permissions(program, fs::perms::owner_all);
    }

    // Writes a two-by-two image the program leaves as "d.rgba".
    void leaveTwoByTwoImage() {
        // The header holds width 2 and height 2 as little-endian 32-bit numbers, followed by 2 * 2
        // * 4 = 16 bytes of pixels. check does not delete the image, so later runs in the same
        // test leave it too.
        fs::create_directories(scratch / "fixtures");
        std::ofstream image(scratch / "fixtures" / "image.rgba", std::ios::binary);
        const unsigned char header[8] = {2, 0, 0, 0, 2, 0, 0, 0};
        image.write(reinterpret_cast<const char*>(header), 8);
        image << std::string(16, '\x7f');
    }

    // The checker's exit code for one entry "t" whose body is given, run
    // against a program that prints `output` and exits with `code`.
    int check(const std::string& body, const std::string& output, int code = 0) {
        // Rewrites the manifest, output and exit code on every call, so one test can check many
        // cases in turn. The scratch folder, including the work folder, is shared by these calls.
        fs::create_directories(scratch / "fixtures");
        std::ofstream(scratch / "manifest") << "scenario t\n  args @FIXTURES@\n" << body << "end\n";
        std::ofstream(scratch / "fixtures" / "output.txt") << output;
        std::ofstream(scratch / "fixtures" / "code.txt") << code << "\n";
        const std::string command = std::string(ORV_BIN_DIR) + "/uitest-check --manifest " +
                                    (scratch / "manifest").string() + " --entry t --program " + program.string() +
                                    " --work " + (scratch / "work").string() + " --fixtures " +
                                    (scratch / "fixtures").string() + " > " + (scratch / "log").string() + " 2>&1";
        // The checker's own output went to the log file, which is kept in lastLog so that a failed
        // expectation can show it.
        const int status = std::system(command.c_str());
        std::ifstream log(scratch / "log");
        std::ostringstream text;
        text << log.rdbuf();
        lastLog = text.str();
        // Returns -1 when the checker did not end normally, which cannot be mistaken for its codes
        // 0, 1 and 2.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    testsupport::ScratchDir scratch{"uitest-checker"};
    fs::path program;
    std::string lastLog;
};

// One manifest body with two outputs. Both are needed: the right one shows that the body can pass
// at all, the wrong one that the line really tests the value.
struct Case {
    const char* what;
    const char* body;
    const char* right;  // output that passes
    const char* wrong;  // output with one wrong value
};

// A capture such as {w} must hold the same value on every line that uses it, and the checker tries
// other matches: with a=1, a=2 and b=2 it has to settle on 2. A known line names a result that
// must not be printed yet, and the pin beside it fixes the value printed now. In the shared
// capture case, w=5 makes the known line h=5, which is absent; w=1 makes it h=1, which is printed,
// so the run fails.
TEST_F(ScenarioChecker, EveryKindOfLineFailsOnAWrongValue) {
    const std::vector<Case> cases = {
        {"line", "  line UITEST ASSERT t: n=3 (expect 3)\n", "UITEST ASSERT t: n=3 (expect 3)\n",
         "UITEST ASSERT t: n=4 (expect 3)\n"},
        {"like with a capture on two lines", "  like UITEST ASSERT t: before w={w}\n  like UITEST ASSERT t: after w={w}\n",
         "UITEST ASSERT t: before w=10\nUITEST ASSERT t: after w=10\n",
         "UITEST ASSERT t: before w=10\nUITEST ASSERT t: after w=11\n"},
        {"like with a capture, the matching pair among others",
         "  like UITEST ASSERT t: a={a}\n  like UITEST ASSERT t: b={a}\n",
         "UITEST ASSERT t: a=1\nUITEST ASSERT t: a=2\nUITEST ASSERT t: b=2\n",
         "UITEST ASSERT t: a=1\nUITEST ASSERT t: a=2\nUITEST ASSERT t: b=3\n"},
        {"like with literal braces", "  like UITEST ASSERT t: sel=* (expect \\{A,B\\})\n",
         "UITEST ASSERT t: sel=[a] (expect {A,B})\n", "UITEST ASSERT t: sel=[a] (expect AB)\n"},
        {"known with its pin",
         "  known UITEST ASSERT t: clamp=1200 (expect 1200)\n  line UITEST ASSERT t: clamp=1100 (expect 1200)\n",
         "UITEST ASSERT t: clamp=1100 (expect 1200)\n", "UITEST ASSERT t: clamp=1150 (expect 1200)\n"},
        {"known printed at last", "  like UITEST ASSERT t: clamp=11* (expect 1200)\n  known UITEST ASSERT t: clamp=1200*\n",
         "UITEST ASSERT t: clamp=1100 (expect 1200)\n", "UITEST ASSERT t: clamp=1200 (expect 1200)\n"},
        {"known sharing a capture", "  like UITEST ASSERT t: w={w}\n  line UITEST ASSERT t: h=1\n  known UITEST ASSERT t: h={w}\n",
         "UITEST ASSERT t: w=5\nUITEST ASSERT t: h=1\n", "UITEST ASSERT t: w=1\nUITEST ASSERT t: h=1\n"},
        {"forbid", "  forbid UITEST ASSERT t: * -> FAIL\n", "UITEST ASSERT t: a -> OK\n", "UITEST ASSERT t: a -> FAIL\n"},
        {"a failure line", "  line UITEST PASS: t\n", "UITEST PASS: t\n", "UITEST PASS: t\nUITEST FAIL t: no doc\n"},
        {"a skip line", "", "UITEST DONE t\n", "UITEST SKIP t: no file\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(check(c.body, c.right), 0) << c.what << "\n" << lastLog;
        // The code must be 1 and not 2, which shows that the manifest was accepted and the output
        // was at fault. The last two cases fail on a FAIL or SKIP line that their manifest never
        // mentions.
        EXPECT_EQ(check(c.body, c.wrong), 1) << c.what << "\n" << lastLog;
    }
}

// A dump needs both the printed size and the image file to agree with the manifest.
TEST_F(ScenarioChecker, ADumpOfAnotherSizeOrWithoutItsImageFails) {
    const std::string body = "  dump d 2x2\n";
    leaveTwoByTwoImage();
    EXPECT_EQ(check(body, "UITEST DUMP d: 2x2\n"), 0) << lastLog;
    EXPECT_EQ(check(body, "UITEST DUMP d: 2x3\n"), 1) << lastLog;
    // From here on the script has nothing to copy. The work folder is the one used by the earlier
    // runs, so an image left there by them must not satisfy the dump either.
    fs::remove(scratch / "fixtures" / "image.rgba");
    EXPECT_EQ(check(body, "UITEST DUMP d: 2x2\n"), 1) << lastLog;
}

// An entry that expects failure needs the matching exit code and an allowance for each failure
// line. The same output with code 0 fails, and so does a second failure line that is not allowed.
// An entry without an exit line expects 0, so the last run fails although its output is right.
TEST_F(ScenarioChecker, ExitCodes) {
    const std::string failing =
        "  exit 1\n  line UITEST FAIL t: needs 4th arg\n  allow-fail UITEST FAIL t: needs 4th arg\n";
    EXPECT_EQ(check(failing, "UITEST FAIL t: needs 4th arg\n", 1), 0) << lastLog;
    EXPECT_EQ(check(failing, "UITEST FAIL t: needs 4th arg\n", 0), 1) << lastLog;
    EXPECT_EQ(check(failing, "UITEST FAIL t: other\nUITEST FAIL t: needs 4th arg\n", 1), 1) << lastLog;
    EXPECT_EQ(check("  line UITEST PASS: t\n", "UITEST PASS: t\n", 1), 1) << lastLog;
}

// Manifests that could let a wrong program pass are refused before any run.
TEST_F(ScenarioChecker, ManifestsThatWouldAcceptAWrongResultAreRefused) {
    // A known line needs an ordinary check of the same assertion with it; another known line, a
    // dump or a check of a different value does not pin it. A failure may be allowed only where
    // the entry expects a nonzero exit and also expects that failure line. Literal braces have to
    // be escaped, as in the case with \{A,B\} above, since a bare one would be read as a capture.
    const std::vector<std::pair<const char*, const char*>> bodies = {
        {"a known line without a pin", "  known UITEST ASSERT t: n=3\n  dump d 2x2\n"},
        {"a known line pinned by another known", "  known UITEST ASSERT t: n=3\n  known UITEST ASSERT t: n=4\n"},
        {"a known line beside another check", "  line UITEST ASSERT t: m=1\n  known UITEST ASSERT t: n=3\n"},
        {"a known line at the end", "  line UITEST ASSERT t: m=1\n  dump d 2x2\n  known UITEST ASSERT t: n=3\n"},
        {"a failure allowed in a run that exits 0", "  line UITEST FAIL t: x\n  allow-fail UITEST FAIL t: x\n"},
        {"a failure allowed but not expected", "  exit 1\n  allow-fail UITEST FAIL t: x*\n"},
        {"a brace that opens no capture", "  like UITEST ASSERT t: sel={A,B}\n"},
        {"a closing brace alone", "  like UITEST ASSERT t: sel=}\n"},
    };
    for (const auto& [what, body] : bodies) {
        // Code 2 stands for a refused manifest, apart from 1 for a wrong result. Some of these
        // bodies would match the printed lines, so the log is also searched to make sure the
        // manifest was the reason.
        EXPECT_EQ(check(body, "UITEST ASSERT t: n=3\nUITEST FAIL t: x\n"), 2) << what << "\n" << lastLog;
        EXPECT_NE(lastLog.find("manifest:"), std::string::npos) << what << "\n" << lastLog;
    }
}

// Checks only the form of the real manifest and runs no scenario, so it needs neither the script
// nor the scratch folder. ORV_SOURCE_DIR must be a string literal, because it is joined to the
// path that follows it.
TEST(ScenarioManifest, TheSuiteManifestIsWellFormed) {
    const std::string command = std::string(ORV_BIN_DIR) + "/uitest-check --check-manifest " + ORV_SOURCE_DIR +
                                "/OrvantaWinApp/scenarios/manifest/scenarios.manifest";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
