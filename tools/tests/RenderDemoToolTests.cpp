// ctest-labels: render
// ctest-tools: render-demo
// Runs the render-demo developer tool on the bundled sample: the PNG files
// must be the same bytes on every run and for any number of threads, decode
// to their sizes with real content, and bad arguments or output folders must
// fail with their exit codes and a message.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/FileIO.h"
#include "native/QVImageDecode.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"

namespace fs = std::filesystem;

namespace {

const fs::path kTool = testsupport::toolPath("render-demo");
const fs::path kSamples = fs::path(ORV_SOURCE_DIR) / "samples";
const fs::path kBuildDir = fs::path(ORV_BIN_DIR).parent_path();

// Whether path lies in folder or below it, by their canonical forms.
bool isInside(const fs::path& path, const fs::path& folder) {
    const fs::path p = fs::weakly_canonical(path), f = fs::weakly_canonical(folder);
    return std::mismatch(f.begin(), f.end(), p.begin(), p.end()).first == f.end();
}

// Plots are a 320-pixel item drawn at twice its size, grown by up to 160
// pixels a side for labels that stand outside it.
struct Expected {
    const char* name;
    int32_t minSide;
    int32_t maxSide;
    int32_t width = 0;  // exact sizes, when fixed
    int32_t height = 0;
};
const Expected kFiles[] = {
    {"plot-density.png", 640, 1280},   {"plot-dots.png", 640, 1280},
    {"plot-contours.png", 640, 1280},  {"plot-histogram.png", 640, 1280},
    {"icons.png", 0, 0, 576, 432},     {"text.png", 0, 0, 960, 460},
};

class RenderDemoTool : public testsupport::ToolTestFixture {
protected:
    void SetUp() override { prepare(kTool); }

    // Runs the tool into a fresh folder and returns every file it left there.
    std::map<std::string, std::string> render(const std::string& run, std::vector<std::string> extra) {
        const fs::path out = dir / run;
        fs::create_directories(out);
        std::vector<std::string> args = {out.string(), "--samples", kSamples.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        const testsupport::RunResult r = testsupport::run(kTool, args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::map<std::string, std::string> files;
        for (const fs::directory_entry& e : fs::directory_iterator(out)) {
            std::ifstream in(e.path(), std::ios::binary);
            files[e.path().filename().string()].assign(std::istreambuf_iterator<char>(in),
                                                       std::istreambuf_iterator<char>());
        }
        return files;
    }
};

struct Decoded {
    std::vector<uint8_t> rgba;
    int32_t width = 0;
    int32_t height = 0;
};

std::optional<Decoded> decode(const std::string& png) {
    uint8_t* pixels = nullptr;
    Decoded d;
    double dpiX = 0, dpiY = 0;
    if (qvImageLoadMemory(reinterpret_cast<const uint8_t*>(png.data()), static_cast<int64_t>(png.size()), &pixels,
                          &d.width, &d.height, &dpiX, &dpiY) != 1)
        return std::nullopt;
    d.rgba.assign(pixels, pixels + size_t(d.width) * size_t(d.height) * 4);
    qvFree(pixels);
    return d;
}

TEST_F(RenderDemoTool, FilesAreTheSameBytesOnEveryRunAndForAnyThreadCount) {
    const auto first = render("first", {});
    const auto again = render("again", {});
    const auto one = render("one", {"--threads", "1"});
    const auto eight = render("eight", {"--threads", "8"});
    ASSERT_EQ(first.size(), std::size(kFiles));
    for (const Expected& f : kFiles) ASSERT_TRUE(first.count(f.name)) << f.name;
    EXPECT_TRUE(first == again);
    EXPECT_TRUE(first == one);
    EXPECT_TRUE(first == eight);
    for (const auto& [name, bytes] : first) {
        EXPECT_EQ(bytes, one.at(name)) << name << " differs between 1 thread and the default";
        EXPECT_EQ(bytes, eight.at(name)) << name << " differs between 8 threads and the default";
    }

    // Each file decodes to its size, is opaque (drawn on white) and has real
    // content: many pixels of ink, and colour where plots and icons have it.
    for (const Expected& f : kFiles) {
        const std::optional<Decoded> d = decode(first.at(f.name));
        ASSERT_TRUE(d) << f.name;
        if (f.width > 0) {
            EXPECT_EQ(d->width, f.width) << f.name;
            EXPECT_EQ(d->height, f.height) << f.name;
        } else {
            for (int32_t side : {d->width, d->height}) {
                EXPECT_GE(side, f.minSide) << f.name;
                EXPECT_LE(side, f.maxSide) << f.name;
            }
        }
        size_t ink = 0, coloured = 0, transparent = 0;
        std::set<uint32_t> distinct;
        for (size_t i = 0; i + 3 < d->rgba.size(); i += 4) {
            const uint8_t r = d->rgba[i], g = d->rgba[i + 1], b = d->rgba[i + 2], a = d->rgba[i + 3];
            if (a != 255) ++transparent;
            if (r < 200 || g < 200 || b < 200) ++ink;
            if (std::max({r, g, b}) - std::min({r, g, b}) > 60) ++coloured;
            distinct.insert(uint32_t(r) << 16 | uint32_t(g) << 8 | b);
        }
        const size_t pixels = size_t(d->width) * size_t(d->height);
        EXPECT_EQ(transparent, 0u) << f.name;
        EXPECT_GT(ink, pixels / 100) << f.name;
        EXPECT_LT(ink, pixels) << f.name << " has no background left";
        // Anti-aliased edges and text give many shades.
        EXPECT_GT(distinct.size(), 50u) << f.name;
        if (std::string(f.name) != "text.png") {
            EXPECT_GT(coloured, pixels / 1000) << f.name;
        }
    }
}

TEST_F(RenderDemoTool, PlotOnlyWritesTheDensityPlotAlone) {
    const auto all = render("all", {});
    const auto plot = render("plot", {"--plot-only"});
    ASSERT_EQ(plot.size(), 1u);
    ASSERT_TRUE(plot.count("plot-density.png"));
    EXPECT_EQ(plot.at("plot-density.png"), all.at("plot-density.png"));
}

// The bundled samples are found from the tool's own path, whatever folder it
// starts in; a --samples path is read from the current folder.
TEST_F(RenderDemoTool, StartedFromAnotherFolderFindsTheBundledSamples) {
    const std::string expected = render("reference", {"--plot-only"}).at("plot-density.png");
    struct Case {
        const char* what;
        fs::path workingDirectory;
        std::vector<std::string> samples;
    };
    const Case cases[] = {
        {"bundled, from a scratch folder", dir, {}},
        {"bundled, from the filesystem root", "/", {}},
        {"relative --samples from the source tree", kSamples.parent_path(), {"--samples", "samples"}},
    };
    for (const Case& c : cases) {
        const fs::path out = dir / "from-elsewhere";
        fs::create_directories(out);
        std::vector<std::string> args = {out.string(), "--plot-only"};
        args.insert(args.end(), c.samples.begin(), c.samples.end());
        const testsupport::RunResult r = testsupport::run(kTool, args, {.workingDirectory = c.workingDirectory});
        EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.err;
        EXPECT_EQ(base::readFile(out / "plot-density.png"), expected) << c.what;
        fs::remove_all(out);
    }
    // A tool copied away from both the build and the source tree has no
    // bundled samples to find.
    ASSERT_FALSE(isInside(dir, kBuildDir)) << dir;
    ASSERT_FALSE(isInside(dir, kSamples.parent_path())) << dir;
    fs::copy_file(kTool, dir / "render-demo");
    const testsupport::RunResult lost = testsupport::run(dir / "render-demo", {dir.string(), "--plot-only"});
    EXPECT_EQ(lost.exitCode, 1);
    EXPECT_NE(lost.err.find("no bundled sample folder"), std::string::npos) << lost.err;
    EXPECT_NE(lost.err.find("--samples DIR"), std::string::npos) << lost.err;
}

// A build folder need not sit inside the checkout, nor the tool right below
// it: wherever the build put the tool, it knows the source tree it came from.
TEST_F(RenderDemoTool, AToolFarFromTheSamplesInsideTheBuildFindsThemInItsSourceTree) {
    const std::string expected = render("reference", {"--plot-only"}).at("plot-density.png");
    // Three folders deeper than any folder holding "samples".
    const fs::path nest = kBuildDir / ("render-demo-nest-" + std::to_string(::getpid()));
    struct Removed {
        fs::path path;
        ~Removed() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } cleanup{nest};
    const fs::path deep = nest / "a" / "b";
    fs::create_directories(deep);
    fs::copy_file(kTool, deep / "render-demo");
    const fs::path out = dir / "deep";
    fs::create_directories(out);
    const testsupport::RunResult r =
        testsupport::run(deep / "render-demo", {out.string(), "--plot-only"}, {.workingDirectory = "/"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(base::readFile(out / "plot-density.png") == expected);
}

TEST_F(RenderDemoTool, BadArgumentsExitTwoWithTheUsageLine) {
    const std::string out = dir.string();
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--threads", "4"},
        {out, "--threads"},
        {out, "--threads", "0"},
        {out, "--threads", "257"},
        {out, "--threads", "2.5"},
        {out, "--threads", "nan"},
        {out, "--threads", "1", "--threads", "2"},
        {out, "--samples"},
        {out, "--samples", ""},
        {out, "--frobnicate"},
        {out, out},
        {out, "--plot-only", "--plot-only"},
    };
    for (const auto& args : cases) {
        const testsupport::RunResult r = testsupport::run(kTool, args);
        std::string joined;
        for (const std::string& a : args) joined += "[" + a + "]";
        EXPECT_EQ(r.exitCode, 2) << joined;
        EXPECT_TRUE(r.err.find("usage: render-demo OUTDIR") != std::string::npos ||
                    r.err.find("render-demo: unknown switch ") == 0)
            << joined << "\n" << r.err;
        EXPECT_TRUE(r.out.empty()) << joined;
    }
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(RenderDemoTool, MissingOrUnwritableFoldersExitOneWithAMessage) {
    struct Case {
        std::string what;
        std::vector<std::string> args;
        std::string message;
    };
    const fs::path missing = dir / "missing";
    const fs::path file = dir / "a-file";
    std::ofstream(file) << "x";
    const fs::path locked = dir / "locked";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    const fs::path emptySamples = dir / "no-samples";
    fs::create_directories(emptySamples);
    const std::vector<Case> cases = {
        {"missing output folder", {missing.string(), "--samples", kSamples.string()}, "no such folder"},
        {"output is a file", {file.string(), "--samples", kSamples.string()}, "no such folder"},
        {"missing sample folder", {dir.string(), "--samples", missing.string()}, "no such sample folder"},
        {"no workspace in the sample folder", {dir.string(), "--samples", emptySamples.string()}, "sample.orv"},
    };
    // Root may write anywhere; the permission case means something only
    // for other users. No one can make files in /proc.
    std::vector<Case> all = cases;
    if (fs::is_directory("/proc/self"))
        all.push_back({"output folder that takes no files", {"/proc/self", "--samples", kSamples.string()},
                       "cannot write"});
    if (geteuid() != 0)
        all.push_back({"unwritable output folder", {locked.string(), "--samples", kSamples.string()}, "cannot write"});
    for (const Case& c : all) {
        const testsupport::RunResult r = testsupport::run(kTool, c.args);
        EXPECT_EQ(r.exitCode, 1) << c.what << "\n" << r.err;
        EXPECT_NE(r.err.find("render-demo: "), std::string::npos) << c.what << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << r.err;
    }
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(fs::is_empty(locked));
}

}  // namespace
