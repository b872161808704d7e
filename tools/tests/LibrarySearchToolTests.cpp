// The tools that carry the layers' code start from any folder the user is in,
// whatever files lie there: the system's libraries come from the system's
// folders, never from the current one. Each tool is started with --version
// from a folder that holds unreadable files under the names of the libraries
// it needs; a tool that looked there first would stop in the loader. The
// same holds for the libraries the conversion tool loads only when a page
// needs them (the polygon clipper).
// ctest-labels: tools
// ctest-tools: orv-convert statstable
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testsupport/PDFFixtureBuilder.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/ToolRunner.h"

namespace {

namespace fs = std::filesystem;

TEST(LibrarySearchTool, ToolsIgnoreLibrariesInTheCurrentFolder) {
    testsupport::ScratchDir folder("libsearch");
    ASSERT_TRUE(folder.ok());
    for (const char* library : {"libc.so.6", "libm.so.6", "libstdc++.so.6", "libgcc_s.so.1", "libpolyclipping.so.22"})
        folder.write(library, "not a library");
    for (const char* tool : {"orv-convert", "statstable"}) {
        const fs::path program = testsupport::toolPath(tool);
        ASSERT_TRUE(fs::exists(program)) << program << " is missing: build the " << tool << " target";
        const testsupport::RunResult r = testsupport::run(program, {"--version"}, {.workingDirectory = folder.path()});
        EXPECT_EQ(r.exitCode, 0) << tool << "\n" << r.both();
        EXPECT_EQ(r.out.rfind(std::string(tool) + " (Orvanta) ", 0), 0u) << tool << "\n" << r.both();
    }
}

// A bow tie and a five-pointed star drawn as single rings: their fills cross
// themselves, and the import outlines what they fill with the polygon
// clipper, which the tool loads from beside itself on that first fill.
TEST(LibrarySearchTool, ClipperLoadedOnDemandIgnoresLibrariesInTheCurrentFolder) {
    testsupport::ScratchDir folder("libsearch-clipper");
    ASSERT_TRUE(folder.ok());
    for (const char* library : {"libc.so.6", "libm.so.6", "libstdc++.so.6", "libgcc_s.so.1", "libpolyclipping.so.22"})
        folder.write(library, "not a library");
    testsupport::PDFFixtureBuilder b;
    const int64_t catalog = b.next(), pages = b.next(), page = b.next(), content = b.next();
    b.object(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(pages, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 800] /Contents 4 0 R >>");
    b.stream(content, "",
             "0 0 1 rg 100 100 m 300 300 l 300 100 l 100 300 l h f\n"
             "50 400 m 150 700 l 250 400 l 0 600 l 300 600 l h f*\n");
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    folder.write("crossing.pdf", b.bytes());
    const fs::path program = testsupport::toolPath("orv-convert");
    ASSERT_TRUE(fs::exists(program)) << program << " is missing: build the orv-convert target";
    const testsupport::RunResult r =
        testsupport::run(program, {"crossing.pdf", "crossing.svg"}, {.workingDirectory = folder.path()});
    ASSERT_EQ(r.exitCode, 0) << r.both();
    // Two rings bound what each figure fills; without the clipper the fills
    // would be lost.
    EXPECT_NE(r.out.find("4 objects (polygon 4)"), std::string::npos) << r.both();
    EXPECT_EQ(r.out.find("could not be loaded"), std::string::npos) << r.both();
}

}  // namespace
