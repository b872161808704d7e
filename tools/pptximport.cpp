// pptximport FILE [--slide N]
//
// Shows what the PowerPoint import makes of a presentation: one JSON line per
// slide (numbered from 1 in presentation order) with its size, its unit
// scale and its objects in the workspace's keys, bottom-most first. Pictures
// are decoded as the program decodes them; no text is recognised.
//
// Exit status: 0 when the package opens, 1 when it does not or the slide
// number is past the last slide, 2 for wrong arguments.

#include <charconv>
#include <cstdint>
#include <iostream>
#include <string_view>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/import/LayoutImport.h"
#include "VeziDova/import/pptx/OrvPPTXImport.h"
#include "VeziDova/model/JSONIO.h"
#include "base/CommandLine.h"
#include "base/FileIO.h"

namespace {

// Packages larger than this are not read at all.
constexpr uint64_t kMaxFileBytes = uint64_t{2} << 30;

constexpr const char* kUsage = "usage: pptximport FILE [--slide N]\n";

int usage() {
    std::cerr << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto done = base::cli::answerStandardSwitches("pptximport", kUsage, argc, argv, {{"--slide", 1}})) return *done;
    if (argc != 2 && argc != 4) return usage();
    std::optional<int64_t> only;
    if (argc == 4) {
        const std::string_view flag = argv[2], value = argv[3];
        int64_t n = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        if (flag != "--slide" || ec != std::errc() || end != value.data() + value.size() || n < 1) return usage();
        only = n;
    }
    const std::optional<std::string> bytes = base::readFile(argv[1], kMaxFileBytes);
    if (!bytes) {
        std::cerr << "pptximport: cannot read " << argv[1] << "\n";
        return 1;
    }
    const std::shared_ptr<OrvPPTXImport> importer =
        OrvPPTXImport::create(std::vector<uint8_t>(bytes->begin(), bytes->end()), pptxMediaDecodeWin, {}, {},
                              pptxMetafileImportWin);
    if (!importer) {
        std::cerr << "pptximport: " << argv[1] << " is no readable PowerPoint package\n";
        return 1;
    }
    const std::vector<JSONObject> slides = importer->importSlide(0, 0, false);
    if (only && static_cast<uint64_t>(*only) > slides.size()) {
        std::cerr << "pptximport: the package has " << slides.size() << " slides\n";
        return 1;
    }
    for (size_t i = 0; i < slides.size(); ++i) {
        if (only && static_cast<int64_t>(i + 1) != *only) continue;
        JSONObject line;
        line.set("slide", static_cast<int64_t>(i + 1));
        for (const auto& [key, value] : slides[i]) line.set(key, value);
        std::cout << writeJSON(JSONValue(std::move(line))) << "\n";
    }
    return 0;
}
