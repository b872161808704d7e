// emf-fixture OUT.emf
//
// Writes the dual EMF+ metafile the gradient regression scenarios import: a
// background rectangle and a shape filled with a three-stop linear gradient
// as EMF+ records, with a classic bitmap twin. The file is written
// atomically. Exit 0 on success, 1 when it cannot be made or written, 2 on
// wrong arguments.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "OrvantaWinApp/scenarios/EmfPlusFixture.h"
#include "base/CommandLine.h"
#include "base/FileIO.h"
#include "platform/HeadlessDriver.h"

namespace {
constexpr const char* kUsage =
    "usage: emf-fixture OUT.emf\n"
    "  writes the scenarios' metafile, a dual-gradient EMF+ record, to OUT.emf\n";
}  // namespace

int main(int argc, char** argv) {
    if (const auto done = base::cli::answerStandardSwitches("emf-fixture", kUsage, argc, argv)) return *done;
    if (argc != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    platform::HeadlessDriver driver;
    const std::vector<uint8_t> bytes = dualGradientEmfPlusFixtureWin();
    if (bytes.empty()) {
        std::fputs("emf-fixture: the metafile could not be recorded\n", stderr);
        return 1;
    }
    std::string error;
    if (!base::writeFileAtomically(argv[1], std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                   &error)) {
        std::fprintf(stderr, "emf-fixture: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
