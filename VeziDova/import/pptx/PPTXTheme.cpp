// Theme colours, line widths and fonts, and the placeholder text defaults a
// slide inherits from its layout and master.
#include <algorithm>
#include <cmath>

#include "VeziDova/import/pptx/OrvPPTXImport.h"

namespace X = PPTXXml;

namespace {

// DrawingML gives line widths in EMU, 914400 to the inch and so 914400 / 72 = 12700 to the point.
constexpr double kEmuPerPoint = 12700;

// True for an empty string as well, so the caller has to check the length itself, as readTheme
// does before it calls this.
bool isHexDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

void OrvPPTXImport::readTheme(const std::optional<std::string>& themePart) {
    // Defaults go in first because each early return below leaves them as the result. Clearing
    // themeFormatScheme also drops a node handle that may point into the tree of an earlier theme.
    themeColors = pptxDefaultThemeColors();
    themeLineWidths = {1.0, 1.5, 2.0};
    themeFormatScheme = {};
    std::optional<std::string> name = themePart;
    if (!name) {
        // With no part named, the first match in the order of entries() is taken.
        // "ppt/theme/theme1.xml" matches, while "ppt/theme/_rels/theme1.xml.rels" fails both
        // tests.
        for (const auto& [entry, info] : zip_.entries()) {
            const std::string_view n = entry;
            if (n.starts_with("ppt/theme/theme") && n.ends_with(".xml")) {
                name = entry;
                break;
            }
        }
    }
    if (!name) return;
    const pugi::xml_node elements = X::firstChild(X::root(part(*name)), "themeElements");
    const pugi::xml_node scheme = X::firstChild(elements, "clrScheme");
    if (!elements || !scheme) return;
    for (const pugi::xml_node entry : X::elementChildren(scheme)) {
        // A literal srgbClr wins. For a sysClr the val attribute is a name such as "windowText",
        // so the colour is taken from lastClr, the RGB value stored beside it.
        std::optional<std::string> value = X::attribute(X::firstChild(entry, "srgbClr"), "val");
        if (!value) value = X::attribute(X::firstChild(entry, "sysClr"), "lastClr");
        // The value ends up in colour strings and style attributes: only hex
        // digits are a colour.
        if (!value || (value->size() != 6 && value->size() != 8) || !isHexDigits(*value)) continue;
        // The slot name is the key: an a:accent1 entry with "4f81bd" is stored as "accent1" ->
        // "4F81BD". A slot skipped above keeps its default colour.
        themeColors[std::string(X::localName(entry.name()))] = upper(*value);
    }
    // A pugixml node is a bare handle that does not keep its tree alive, so this is valid only
    // while the theme document is held.
    themeFormatScheme = X::firstChild(elements, "fmtScheme");
    std::vector<double> widths;
    // Widths of 6350, 12700 and 19050 become 0.5, 1 and 1.5 points. The default list is replaced
    // as a whole, and only if at least one width could be read.
    for (const pugi::xml_node ln :
         X::children(X::firstChild(X::firstChild(elements, "fmtScheme"), "lnStyleLst"), "ln"))
        if (const auto w = X::numberAttribute(ln, "w")) widths.push_back(*w / kEmuPerPoint);
    if (!widths.empty()) themeLineWidths = std::move(widths);
    if (const pugi::xml_node fonts = X::firstChild(elements, "fontScheme")) {
        themeMajorFont = X::attribute(X::firstChild(X::firstChild(fonts, "majorFont"), "latin"), "typeface");
        themeMinorFont = X::attribute(X::firstChild(X::firstChild(fonts, "minorFont"), "latin"), "typeface");
    }
}

// The first script with a non-empty typeface decides, in the order latin, ea, cs. A theme
// reference such as "+mn-lt" resolves to the theme's minor font and ends the search even if the
// theme named none; any other name is returned as written.
std::optional<std::string> OrvPPTXImport::themeFont(pugi::xml_node rPr) const {
    if (!rPr) return std::nullopt;
    for (const char* script : {"latin", "ea", "cs"}) {
        const std::optional<std::string> face = X::attribute(X::firstChild(rPr, script), "typeface");
        if (!face || face->empty()) continue;
        if (face->starts_with("+mj")) return themeMajorFont;
        if (face->starts_with("+mn")) return themeMinorFont;
        return face;
    }
    return std::nullopt;
}

// Resolves the lnRef of a shape's style to a colour, width and opacity. The idx counts from 1:
// with the default widths, idx 2 gives 1.5 points and idx 7, past the end of the list, gives 1.0.
// A missing or unreadable idx counts as 0, which means no line, and so does a reference without a
// colour.
std::optional<OrvPPTXImport::LineRef> OrvPPTXImport::styleLineRef(pugi::xml_node shape) const {
    const pugi::xml_node lnRef = X::firstChild(X::firstChild(shape, "style"), "lnRef");
    if (!lnRef) return std::nullopt;
    const std::optional<std::string> idxText = X::attribute(lnRef, "idx");
    const int64_t idx = idxText ? X::integer(*idxText).value_or(0) : 0;
    const auto [color, opacity] = firstColor(lnRef);
    if (idx < 1 || !color) return std::nullopt;
    // The casts rely on idx being at least 1, which the return above has made certain.
    const double width =
        static_cast<uint64_t>(idx) <= themeLineWidths.size() ? themeLineWidths[static_cast<size_t>(idx - 1)] : 1.0;
    return LineRef{*color, std::max(width, 0.2), opacity};
}

// A null node gives an empty result, so callers can pass the outcome of a failed lookup straight
// in.
OrvPPTXImport::PlaceholderTextDefaults OrvPPTXImport::readLevelDefaults(pugi::xml_node pPr) const {
    PlaceholderTextDefaults d;
    if (!pPr) return d;
    d.align = X::attribute(pPr, "algn");
    if (const pugi::xml_node defRPr = X::firstChild(pPr, "defRPr")) {
        // Font sizes are in hundredths of a point: sz="1800" is 18 points.
        if (const auto sz = X::numberAttribute(defRPr, "sz")) d.sizePt = *sz / 100;
        d.font = themeFont(defRPr);
    }
    return d;
}

// Fills gaps only: a field that already has a value is never overwritten, so the source that
// should win must be merged first. If "title" already holds a size of 44 and d brings size 40 and
// a font, the size stays 44 and the font is added.
void OrvPPTXImport::mergePlaceholderDefaults(const std::vector<std::string>& keys, const PlaceholderTextDefaults& d,
                                             PlaceholderTable& table) {
    for (const std::string& key : keys) {
        const auto found = table.find(key);
        if (found == table.end()) {
            table.emplace(key, d);
            continue;
        }
        PlaceholderTextDefaults& e = found->second;
        if (!e.align) e.align = d.align;
        if (!e.sizePt) e.sizePt = d.sizePt;
        if (!e.font) e.font = d.font;
    }
}

// Collects the defaults of each placeholder shape in one part. Shapes without a ph element or a
// text body are skipped.
void OrvPPTXImport::readPlaceholderDefaults(const std::string& partName, PlaceholderTable& table) {
    const pugi::xml_node tree = X::firstChild(X::firstChild(X::root(part(partName)), "cSld"), "spTree");
    for (const pugi::xml_node sp : X::children(tree, "sp")) {
        const pugi::xml_node ph = X::firstChild(X::firstChild(X::firstChild(sp, "nvSpPr"), "nvPr"), "ph");
        const pugi::xml_node body = X::firstChild(sp, "txBody");
        if (!ph || !body) continue;
        // A ph without a type is filed as "body".
        const std::string type = X::attribute(ph, "type").value_or("body");
        const std::string idx = X::attribute(ph, "idx").value_or("");
        // The shape's own list style comes first; the properties of its first paragraph only fill
        // what that leaves open.
        PlaceholderTextDefaults d = readLevelDefaults(X::firstChild(X::firstChild(body, "lstStyle"), "lvl1pPr"));
        const pugi::xml_node pPr = X::firstChild(X::firstChild(body, "p"), "pPr");
        if (!d.align) d.align = X::attribute(pPr, "algn");
        if (!d.sizePt || !d.font) {
            const PlaceholderTextDefaults own = readLevelDefaults(pPr);
            if (!d.sizePt) d.sizePt = own.sizePt;
            if (!d.font) d.font = own.font;
        }
        // Filed under the exact slot and under the bare type, so type "body" with idx "1" goes to
        // "body:1" and "body". A second body with idx "2" gets its own "body:2" but can only fill
        // gaps in "body".
        mergePlaceholderDefaults({type + ":" + idx, type}, d, table);
    }
}

// Spreads the master's three text styles over the placeholder types that share them. Only bare
// type keys are touched, so an entry such as "body:1" gains nothing here.
void OrvPPTXImport::readTextStyles(const std::string& master, PlaceholderTable& table) {
    const pugi::xml_node styles = X::firstChild(X::root(part(master)), "txStyles");
    if (!styles) return;
    auto level = [&](const char* style) {
        return readLevelDefaults(X::firstChild(X::firstChild(styles, style), "lvl1pPr"));
    };
    mergePlaceholderDefaults({"title", "ctrTitle"}, level("titleStyle"), table);
    mergePlaceholderDefaults({"body", "subTitle", "obj"}, level("bodyStyle"), table);
    mergePlaceholderDefaults({"_other"}, level("otherStyle"), table);
}
