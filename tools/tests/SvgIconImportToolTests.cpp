// Desktop icons from Debian packages (the theme's symbolic icons,
// applications' colour icons with gradients), placed by orv-convert as the
// layout window places an SVG file and exported as PNG, held pixel by pixel
// against rsvg-convert's rendering of the same file. Each icon is drawn
// 128 units large through a nested viewport, with two specks of white in
// opposite corners so that the placed drawing spans the whole canvas.
// ctest-labels: import svg
// ctest-tools: orv-convert
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/FileIO.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"
#include "tools/tests/PngPixels.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCanvas = 128;
// The PNG export's 144 dpi on design pixels of 1/96 inch.
constexpr double kExportScale = 1.5;
constexpr int kPlaceAt = 40;

// The icon's root attributes replaced by a canvas of our own: everything
// inside the root drawn through a viewport of the icon's viewBox.
std::optional<std::string> onCanvas(const std::string& icon) {
    const size_t open = icon.find("<svg");
    const size_t openEnd = open == std::string::npos ? open : icon.find('>', open);
    const size_t close = icon.rfind("</svg>");
    if (openEnd == std::string::npos || close == std::string::npos || close < openEnd) return std::nullopt;
    const std::string root = icon.substr(open, openEnd - open);
    auto attribute = [&](const std::string& name) -> std::optional<std::string> {
        const size_t at = root.find(" " + name + "=\"");
        if (at == std::string::npos) return std::nullopt;
        const size_t start = at + name.size() + 3;
        return root.substr(start, root.find('"', start) - start);
    };
    std::optional<std::string> viewBox = attribute("viewBox");
    if (!viewBox) {
        const auto w = attribute("width"), h = attribute("height");
        if (!w || !h) return std::nullopt;
        viewBox = "0 0 " + std::to_string(std::atof(w->c_str())) + " " + std::to_string(std::atof(h->c_str()));
    }
    const std::string s = std::to_string(kCanvas);
    const std::string far = std::to_string(kCanvas - 0.01);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" + s +
           "\" height=\"" + s + "\" viewBox=\"0 0 " + s + " " + s + "\">" +
           "<rect width=\"0.01\" height=\"0.01\" fill=\"#ffffff\"/><rect x=\"" + far + "\" y=\"" + far +
           "\" width=\"0.01\" height=\"0.01\" fill=\"#ffffff\"/><svg width=\"" + s + "\" height=\"" + s +
           "\" viewBox=\"" + *viewBox + "\">" + icon.substr(openEnd + 1, close - openEnd - 1) + "</svg></svg>";
}

// Of the pixels that either picture inks, the share whose colours differ by
// more than a quarter of the range in some channel.
double mismatch(const testpng::Rgba& ours, int x0, int y0, const testpng::Rgba& reference) {
    size_t inked = 0, differ = 0;
    for (int y = 0; y < reference.height; ++y)
        for (int x = 0; x < reference.width; ++x) {
            const int ox = x0 + x, oy = y0 + y;
            if (ox >= ours.width || oy >= ours.height) return 1;
            const uint8_t* a = &ours.pixels[(size_t(oy) * ours.width + ox) * 4];
            const uint8_t* b = &reference.pixels[(size_t(y) * reference.width + x) * 4];
            bool ink = false, apart = false;
            for (int c = 0; c < 3; ++c) {
                ink = ink || a[c] < 235 || b[c] < 235;
                apart = apart || std::abs(int(a[c]) - int(b[c])) > 64;
            }
            inked += ink;
            differ += ink && apart;
        }
    return inked ? double(differ) / double(inked) : 1;
}

class SvgIconImport : public testsupport::ToolTestFixture {
protected:
    void SetUp() override { prepare(testsupport::toolPath("orv-convert")); }
};

TEST_F(SvgIconImport, DesktopIconsLookAsRsvgDrawsThem) {
    ORV_REQUIRE_PROGRAM("rsvg-convert");
    const fs::path symbolic = "/usr/share/icons/Adwaita/scalable";
    const fs::path apps = "/usr/share/icons/hicolor/scalable/apps";
    struct Icon {
        fs::path file;
        double most;  // the mismatch allowed
    };
    // Holes in compound paths (the notes, the lens, the camera), rounded
    // outlines at small sizes, gradient fills.
    const Icon icons[] = {
        {symbolic / "places/folder-music-symbolic.svg", 0.01},
        {symbolic / "devices/printer-symbolic.svg", 0.01},
        {symbolic / "devices/camera-photo-symbolic.svg", 0.01},
        {symbolic / "actions/edit-find-symbolic.svg", 0.01},
        {symbolic / "places/user-trash-symbolic.svg", 0.01},
        {symbolic / "status/battery-level-50-symbolic.svg", 0.01},
        {apps / "gvim.svg", 0.4},  // line widths are not scaled by the viewport
        {apps / "libreoffice-calc.svg", 0.02},
        {apps / "libreoffice-writer.svg", 0.02},
        {apps / "libreoffice-impress.svg", 0.02},
    };
    for (const Icon& icon : icons)
        ORV_REQUIRE(fs::exists(icon.file), icon.file.string() + " is not installed (tools/setup.sh installs it)");
    const int side = int(kCanvas * kExportScale);
    for (const Icon& icon : icons) {
        SCOPED_TRACE(icon.file.string());
        const std::optional<std::string> bytes = base::readFile(icon.file);
        ASSERT_TRUE(bytes);
        const std::optional<std::string> canvas = onCanvas(*bytes);
        ASSERT_TRUE(canvas);
        const std::string name = icon.file.stem().string();
        const fs::path svg = dir / (name + ".svg"), ours = dir / (name + ".png"), reference = dir / (name + "-rsvg.png");
        write(svg, *canvas);
        const std::string at = std::to_string(kPlaceAt) + "," + std::to_string(kPlaceAt);
        const auto placed = testsupport::run(testsupport::toolPath("orv-convert"), {svg.string(), ours.string(), "--at", at});
        ASSERT_EQ(placed.exitCode, 0) << placed.out << placed.err;
        const auto drawn = testsupport::run(*testsupport::findProgram("rsvg-convert"),
                                            {"-w", std::to_string(side), "-h", std::to_string(side), "-b", "white", "-o",
                                             reference.string(), svg.string()});
        ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
        const auto a = testpng::readPng(ours), b = testpng::readPng(reference);
        ASSERT_TRUE(a && b);
        const int origin = int(kPlaceAt * kExportScale);
        const double share = mismatch(*a, origin, origin, *b);
        EXPECT_LE(share, icon.most) << name;
        std::printf("%s: %.4f of the inked pixels differ\n", name.c_str(), share);
    }
}

}  // namespace
