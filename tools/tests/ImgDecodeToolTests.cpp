// ctest-labels: codecs svg
// ctest-tools: imgdecode
// Runs the imgdecode developer tool on files made by libjpeg-turbo's cjpeg and
// jpegtran and compares what it writes with djpeg's default decode of the
// same file (integer IDCT, triangle-filter upsampling), which the decoder
// equals bit for bit.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "VeziDova/codecs/tests/JPEGFixtures.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"

namespace fs = std::filesystem;
using namespace jpegtest;

namespace {

// Both tests create JPEG bytes, write them into the fixture's dir and run the tool as a separate
// process with an input and an output path. They judge it by its exit code, then by the file it
// wrote or by its stderr. readPNM parses the tool's output and djpeg's alike, so a matching pair
// agrees in magic, size and every sample.
const fs::path kTool = testsupport::toolPath("imgdecode");

struct PNM {
    std::string magic;
    int width = 0, height = 0;
    Bytes samples;
};

// Binary PGM or PPM with a maximum value of 255.
std::optional<PNM> readPNM(const fs::path& path) {
    const Bytes bytes = readFile(path);
    size_t i = 0;
    // Skips leading white space, then collects bytes up to the next white space and leaves i on
    // it. At the end of the data it returns an empty string, so an empty file fails the magic
    // check.
    auto token = [&]() {
        while (i < bytes.size() && std::isspace(bytes[i])) ++i;
        std::string t;
        while (i < bytes.size() && !std::isspace(bytes[i])) t += static_cast<char>(bytes[i++]);
        return t;
    };
    PNM p;
    p.magic = token();
    if (p.magic != "P5" && p.magic != "P6") return std::nullopt;
    p.width = std::stoi(token());
    p.height = std::stoi(token());
    if (token() != "255") return std::nullopt;
    ++i;  // the single white-space byte before the samples
    // If the file ends right after "255", the increment leaves i at size() + 1, and the iterator
    // below would lie beyond end(). When i equals size(), the result has empty samples.
    if (i > bytes.size()) return std::nullopt;
    p.samples.assign(bytes.begin() + static_cast<ptrdiff_t>(i), bytes.end());
    return p;
}

class ImgDecodeTool : public testsupport::ToolTestFixture {
protected:
    void SetUp() override {
        REQUIRE_JPEG_TOOLS();
        prepare(kTool);
    }
};

TEST_F(ImgDecodeTool, MatchesDjpeg) {
    TempDir scratch;
    // Neither side is a multiple of 8 (61 = 7 * 8 + 5, 45 = 5 * 8 + 5), so the blocks at the right
    // and bottom edges are only partly filled by the picture.
    const Picture colour = makePicture(61, 45, 3, 11);
    const Picture grey = makePicture(61, 45, 1, 12);
    // Only the jpegtran case uses this, as the file it rewrites as progressive.
    const Bytes baseline = cjpeg(scratch, colour, "-quality 85", "baseline");
    struct Case {
        const char* name;
        Bytes file;
        const char* magic;
    };
    const Case cases[] = {
        {"cjpeg -rgb", cjpeg(scratch, colour, "-quality 85 -rgb", "rgb"), "P6"},
        {"cjpeg -sample 2x2 -grayscale", cjpeg(scratch, colour, "-quality 85 -sample 2x2 -grayscale", "grey22"), "P5"},
        {"cjpeg -progressive", cjpeg(scratch, colour, "-quality 85 -progressive", "progressive"), "P6"},
        {"cjpeg -progressive, grey", cjpeg(scratch, grey, "-quality 85 -progressive", "progressive-grey"), "P5"},
        {"cjpeg -progressive -rgb", cjpeg(scratch, colour, "-quality 85 -progressive -rgb", "progressive-rgb"), "P6"},
        {"jpegtran -progressive", jpegtran(scratch, baseline, "-progressive", "jpegtran"), "P6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.empty());
        const fs::path in = dir / "in.jpg", ours = dir / "ours.pnm", theirs = dir / "djpeg.pnm";
        writeFile(in, c.file);
        const testsupport::RunResult r = testsupport::run(kTool, {in.string(), ours.string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // This command goes through a shell, so the quotes keep a path with spaces in one piece.
        const std::string djpeg = "djpeg -pnm -outfile '" + theirs.string() + "' '" + in.string() + "'";
        ASSERT_EQ(std::system(djpeg.c_str()), 0);

        const auto a = readPNM(ours), b = readPNM(theirs);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->magic, c.magic);
        EXPECT_EQ(a->magic, b->magic);
        EXPECT_EQ(a->width, 61);
        EXPECT_EQ(a->height, 45);
        EXPECT_EQ(b->width, 61);
        EXPECT_EQ(b->height, 45);
        // One sample a pixel for P5 makes 2745, three for P6 make 8235.
        ASSERT_EQ(a->samples.size(), static_cast<size_t>(61 * 45 * (a->magic == "P6" ? 3 : 1)));
        EXPECT_EQ(maxDifference(a->samples, b->samples), 0);
    }
}

TEST_F(ImgDecodeTool, FilesTheDecoderRefusesExitWithOne) {
    const fs::path in = dir / "truncated.jpg";
    TempDir scratch;
    Bytes file = cjpeg(scratch, makePicture(30, 20, 3, 4), "-progressive", "p");
    // Also keeps the unsigned subtraction below from wrapping round.
    ASSERT_GT(file.size(), 100u);
    file.resize(file.size() - 2);  // no EOI marker: a scan may be missing
    writeFile(in, file);
    const testsupport::RunResult r = testsupport::run(kTool, {in.string(), (dir / "out.pnm").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("the decoder gave nothing"), std::string::npos) << r.err;
}

}  // namespace
