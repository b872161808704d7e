// libFuzzer target for the clean-up of an imported page: the input is a JSON
// list of annotation dictionaries (anything else is read as the empty page),
// placed on a page with and without cropping and with a fixed recogniser
// whose lines land on markers, on each other and off the page. Any exception
// or a result without its six entries is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "VeziDova/import/pdf/PDFPagePlacement.h"
#include "VeziDova/model/JSONIO.h"

namespace {

std::vector<PDFRecognisedLine> fakeRecogniser(const std::vector<uint8_t>& rgba, int64_t width, int64_t height) {
    if (width < 1 || height < 1 || rgba.size() != size_t(width * height * 4)) std::abort();
    return {{"O", 0.1, 0.1, 0.02, 0.02},
            {"  Gate 1  ", 0.1, 0.1, 0.3, 0.05},
            {"0", 0.5, 0.5, 0.01, 0.01},
            {"日本語", 0.4, 0.6, 0.2, 0.05},
            {"a\u2192b", 0.2, 0.2, 0.1, 0.1},
            {"edge", 0.95, 0.95, 0.5, 0.5}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ImportDictList annots;
    try {
        const JSONValue parsed = parseJSON(std::string_view(reinterpret_cast<const char*>(data), size));
        if (const JSONValue::Array* items = parsed.ifArray())
            for (const JSONValue& item : *items)
                if (const JSONObject* object = item.ifObject()) annots.push_back(*object);
    } catch (const JSONParseError&) {
        return 0;
    }
    // Keeps each run short: the passes are near-linear but the raster is not free.
    if (annots.size() > 2000) annots.resize(2000);
    // The cropped run draws the recogniser's picture below the page's own
    // scale, as a large page would be drawn.
    PDFLimits coarse;
    coarse.maxRecognitionPixels = 1 << 14;
    for (const bool cropped : {false, true}) {
        const JSONObject page = placeImportedPage(annots, CGRect(0, 0, 120, 90), 0, 0, cropped,
                                                  PDFTextRecogniser(fakeRecogniser), cropped ? coarse : PDFLimits{});
        const JSONValue* list = page.find("annots");
        if (page.size() != 6 || !list || !list->ifArray()) std::abort();
    }
    return 0;
}
