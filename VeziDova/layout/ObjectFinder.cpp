/*
 * Turns a list of ids into rows of look-alike objects. findGroups resolves each id to an
 * annotation, builds a text key from its normalised looks and lets equal keys share one Group,
 * whose displayed values come from the object that opened it. Key and Group fields go through the
 * same normalising functions, so objects that differ only in how a colour is written meet in one
 * row. Sorting comes last, because until then groups are addressed by their position in the result
 * vector.
 */
#include "VeziDova/layout/ObjectFinder.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "base/AppLocalization.h"
#include "VeziDova/layout/NumberFormat.h"
#include "VeziDova/model/ColorMath.h"
#include "base/NumberFormat.h"
#include "base/Unicode.h"
#include "base/Utf.h"

namespace ObjectFinder {

namespace {

constexpr double kDefaultTextSize = 14;
constexpr double kDefaultLineWidth = 1;
constexpr double kSameDpiTolerance = 0.6;

// findGroups drops kinds outside this list, although kindLabel would pass their names through.
// "arrow", the type that setArrowHead gives a line, is one of them.
bool isSupportedKind(std::string_view kind) {
    static const std::vector<std::string_view> kinds{"text", "line", "rect", "polygon", "bezier", "ellipse", "image"};
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// Unicode white space and line breaks at both ends.
std::string_view trimWhiteSpace(std::string_view s) {
    // Starting with first at the end and last at 0 makes a text of white space alone fail the
    // final comparison and yield an empty view. For " #fff " the loop ends with first 1 and last
    // 5.
    size_t first = s.size();
    size_t last = 0;
    for (size_t i = 0; i < s.size();) {
        const size_t start = i;
        // decodeUtf8 moves i past the whole character, so the loop has no step of its own and a
        // cut does not fall inside a multi-byte character.
        const char32_t c = base::decodeUtf8(s, i);
        if (u_isUWhiteSpace(static_cast<UChar32>(c))) continue;
        first = std::min(first, start);
        last = i;
    }
    return first < last ? s.substr(first, last - first) : std::string_view{};
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isHashHex(std::string_view s, size_t digits) {
    return s.size() == digits + 1 && s[0] == '#' && std::all_of(s.begin() + 1, s.end(), isHexDigit);
}

// Raises only a to f, which is enough because normalizedColor calls it after isHashHex has
// accepted the text.
std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Four decimals set how finely keys tell values apart: line widths 1 and 1.00001 both give
// "1.0000" and share a group.
std::string keyNumber(double v) { return base::formatFixed(v, 4); }

// A missing outline colour counts as black, whereas a missing fill goes straight to
// normalizedColor and counts as transparent.
std::string strokeOf(const Annotation& a) { return normalizedColor(a.color ? a.color : std::optional<std::string>("#000000")); }

double roundTenth(double v) { return std::round(v * 10) / 10; }

std::string colorText(const std::string& color) { return rgbText(color).value_or(color); }

std::string dpiText(double dpiX, double dpiY) {
    if (std::abs(dpiX - dpiY) < kSameDpiTolerance) return base::formatFixed(std::round((dpiX + dpiY) * 0.5), 0);
    return base::formatFixed(std::round(dpiX), 0) + " x " + base::formatFixed(std::round(dpiY), 0);
}

// a before b in the finder's row order.
bool precedes(const Group& a, const Group& b) {
    // A later field is compared only when the earlier ones are equal, and equal groups give false,
    // as std::stable_sort requires of its ordering.
    const std::string la = kindLabel(a.type);
    const std::string lb = kindLabel(b.type);
    if (la != lb) return base::collateCompare(la, lb, "ja_JP") < 0;
    if (a.type == "image") {
        if (a.dpiX != b.dpiX) return a.dpiX < b.dpiX;
        if (a.dpiY != b.dpiY) return a.dpiY < b.dpiY;
        if (a.pxW != b.pxW) return a.pxW < b.pxW;
        return a.pxH < b.pxH;
    }
    if (a.size != b.size) return a.size < b.size;
    if (a.stroke != b.stroke) return a.stroke < b.stroke;
    return a.fill < b.fill;
}

}  // namespace

std::string normalizedColor(const std::optional<std::string>& color) {
    if (!color || *color == "transparent" || *color == "none") return "transparent";
    const std::string_view trimmed = trimWhiteSpace(*color);
    if (isHashHex(trimmed, 6)) return upper(trimmed);
    if (isHashHex(trimmed, 3)) {
        std::string out = "#";
        // Each digit is doubled: "#f80" becomes "#ff8800", then "#FF8800".
        for (char c : trimmed.substr(1)) out.append(2, c);
        return upper(out);
    }
    return std::string(trimmed);
}

double normalizedSize(const Annotation& a) {
    if (a.type == "text") return a.size ? roundTenth(*a.size) : kDefaultTextSize;
    return a.size.value_or(kDefaultLineWidth);
}

std::optional<ImageSig> imageSignature(const Annotation& a) {
    // Written as !(v > 0) so that NaN is turned away along with zero, negative and absent values.
    if (!(a.imgPxW.value_or(0) > 0) || !(a.imgPxH.value_or(0) > 0) || !(a.w.value_or(0) > 0) ||
        !(a.h.value_or(0) > 0))
        return std::nullopt;
    ImageSig sig;
    sig.pxW = std::round(*a.imgPxW);
    sig.pxH = std::round(*a.imgPxH);
    // 800 pixels shown 400 wide give 800 * 96 / 400 = 192.0. A displayed side below 1 counts as 1,
    // which keeps tiny sides from inflating the result.
    sig.dpiX = roundTenth(sig.pxW * 96 / std::max(*a.w, 1.0));
    sig.dpiY = roundTenth(sig.pxH * 96 / std::max(*a.h, 1.0));
    return sig;
}

std::string groupKey(const Annotation& a) {
    const std::string type = a.type.value_or("");
    if (type == "text")
        return "text|" + keyNumber(normalizedSize(a)) + "|" + strokeOf(a) + "|" + normalizedColor(a.fillColor);
    if (type == "image") {
        // Images without a signature all take the zero one and so land in a common group. The
        // picture data is not part of the key, so different pictures of equal size and resolution
        // are grouped as well.
        const ImageSig sig = imageSignature(a).value_or(ImageSig{});
        return "image|" + keyNumber(sig.pxW) + "|" + keyNumber(sig.pxH) + "|" + keyNumber(sig.dpiX) + "|" +
               keyNumber(sig.dpiY);
    }
    return type + "|" + strokeOf(a) + "|" + normalizedColor(a.fillColor) + "|" + keyNumber(normalizedSize(a));
}

std::string kindLabel(std::string_view kind) {
    if (kind == "text") return AppLocalization::lookup("テキスト");
    if (kind == "line") return AppLocalization::lookup("線");
    if (kind == "rect") return AppLocalization::lookup("長方形");
    if (kind == "polygon") return AppLocalization::lookup("ポリゴン");
    if (kind == "bezier") return AppLocalization::lookup("ベジェ");
    if (kind == "ellipse") return AppLocalization::lookup("円");
    if (kind == "image") return AppLocalization::lookup("画像");
    return std::string(kind);
}

std::optional<std::string> rgbText(std::string_view color) {
    if (color == "transparent" || color.size() != 7 || color[0] != '#') return std::nullopt;
    // "#FF8000" parses to 0xFF8000, which the shifts split into 255, 128 and 0. A negative value
    // is refused, since its sign bits would be read as colour parts.
    const std::optional<int64_t> v = ColorMath::parseSignedHex(color.substr(1));
    if (!v || *v < 0) return std::nullopt;
    return std::to_string((*v >> 16) & 0xFF) + "r " + std::to_string((*v >> 8) & 0xFF) + "g " +
           std::to_string(*v & 0xFF) + "b";
}

std::string Group::detailText() const {
    if (type == "image")
        return base::formatFixed(pxW, 0) + " x " + base::formatFixed(pxH, 0) + " px / " + dpiText(dpiX, dpiY) + " dpi";
    const std::string sizeText = NumberFormat::compactString(size);
    const std::string fillText = fill == "transparent" ? AppLocalization::lookup("なし") : colorText(fill);
    if (type == "text") return AppLocalization::format("%@ pt / 文字 %@ / 背景 %@", sizeText, colorText(stroke), fillText);
    return AppLocalization::format("%@ pt / 線 %@ / 背景 %@", sizeText, colorText(stroke), fillText);
}

std::vector<Group> findGroups(const std::vector<std::string>& ids, const SharedList<Annotation>& annotations) {
    // A page whose ids repeat still resolves each id to one object: the first.
    std::unordered_map<std::string_view, const Annotation*> byId;
    // The map holds views of the ids and pointers to the annotations, so the list must not change
    // while it is in use.
    byId.reserve(annotations.size());
    for (const Annotation& a : annotations)
        if (a.id) byId.try_emplace(*a.id, &a);

    std::vector<Group> groups;
    std::unordered_map<std::string, size_t> groupOfKey;
    for (const std::string& id : ids) {
        const auto found = byId.find(id);
        if (found == byId.end()) continue;
        const Annotation& a = *found->second;
        if (!a.type || !isSupportedKind(*a.type)) continue;
        std::string key = groupKey(a);
        // groups.size() is the position the new Group takes at the push_back below; for a known
        // key the stored position stays. The map gets a copy of the key, which leaves the original
        // free to be moved into the Group.
        auto [slot, isNew] = groupOfKey.try_emplace(key, groups.size());
        if (isNew) {
            Group g;
            g.key = std::move(key);
            g.type = *a.type;
            g.stroke = strokeOf(a);
            g.fill = normalizedColor(a.fillColor);
            g.size = normalizedSize(a);
            if (*a.type == "image") {
                // Without a signature the four numbers stay 0, in line with the zeros in the key.
                if (const std::optional<ImageSig> sig = imageSignature(a)) {
                    g.pxW = sig->pxW;
                    g.pxH = sig->pxH;
                    g.dpiX = sig->dpiX;
                    g.dpiY = sig->dpiY;
                }
                if (a.dataUrl) g.thumb = *a.dataUrl;
            }
            groups.push_back(std::move(g));
        }
        // An id given twice in the input is listed twice here.
        groups[slot->second].ids.push_back(id);
    }
    // Must follow the loop: sorting makes the positions held in groupOfKey stale.
    std::stable_sort(groups.begin(), groups.end(), precedes);
    return groups;
}

}  // namespace ObjectFinder
