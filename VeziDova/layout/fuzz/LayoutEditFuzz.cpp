// Outside texts through the layout editor's readers: a page's paper text (from
// a workspace file), a number typed into a field, and the stored
// recent_gradients.json. The first byte picks the reader, the rest is the
// text. Sheets must come out finite and above 0, fit scales finite within
// 10 … 100, typed numbers finite, and every recent gradient complete, in range
// and writable to a file.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/layout/GradientRecents.h"
#include "VeziDova/layout/LayoutSheetGeom.h"
#include "VeziDova/layout/NumberFormat.h"
#include "VeziDova/model/JSONCoding.h"
#include "VeziDova/model/JSONIO.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

bool fraction(const std::optional<double>& v) { return v && *v >= 0 && *v <= 1; }

void paper(std::string_view text) {
    const CGSize sheet = LayoutSheetGeom::sheetSize(text);
    require(std::isfinite(sheet.width) && sheet.width > 0 && std::isfinite(sheet.height) && sheet.height > 0);
    for (const CGSize content : {CGSize{1000, 500}, CGSize{20000, 20000}, CGSize{1e-300, 1e300}, sheet}) {
        if (const std::optional<double> scale = LayoutSheetGeom::fitPrintScale(text, content.width, content.height))
            require(std::isfinite(*scale) && *scale >= 10 && *scale <= 100);
        if (const std::optional<std::string> p = LayoutSheetGeom::orientedPaper(text, content.width, content.height))
            require(*p == "794x1123" || *p == "1123x794");
    }
}

void typedNumber(std::string_view text) {
    const std::optional<double> v = NumberFormat::parseNumber(text);
    if (!v) return;
    require(std::isfinite(*v));
    require(!NumberFormat::significantDigits(*v, 4).empty());
    require(!NumberFormat::compactString(*v).empty());
    NumberFormat::decimalPlacesForStep(*v, 1);
}

void checkGradient(const Gradient& g) {
    require(g.type == "linear" || g.type == "radial");
    require(g.angle && std::isfinite(*g.angle));
    require(fraction(g.cx) && fraction(g.cy) && fraction(g.fx) && fraction(g.fy));
    require(g.radius && std::isfinite(*g.radius) && *g.radius > 0);
    require(g.aspect && std::isfinite(*g.aspect) && *g.aspect > 0);
    require(g.stops && g.stops->size() >= 2);
    double last = 0;
    for (const GradientStop& s : *g.stops) {
        require(fraction(s.pos) && fraction(s.opacity) && fraction(s.mid) && s.color);
        require(*s.pos >= last);
        last = *s.pos;
    }
}

void recentGradients(std::string_view text) {
    std::vector<Gradient> stored;
    try {
        JSONValue root = parseJSON(text);
        coding::Path path;
        coding::Codec<std::vector<Gradient>>::decode(root, stored, path);
    } catch (const std::exception&) {
        return;  // the shell starts from an empty list
    }
    std::vector<Gradient> recents;
    for (const Gradient& g : stored) {
        recents = GradientRecents::adding(recents, g);
        require(recents.size() <= GradientRecents::maxCount);
        require(recents.front() == GradientRecents::normalized(g));
    }
    recents = GradientRecents::adding(stored, GradientRecents::defaultGradient("radial"));
    for (const Gradient& g : recents) checkGradient(g);
    require(isValidJSONDocument(coding::Codec<std::vector<Gradient>>::encode(recents)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
        case 0:
            paper(text);
            break;
        case 1:
            typedNumber(text);
            break;
        default:
            recentGradients(text);
            break;
    }
    return 0;
}
