/*
 * Bakes a fixed list of characters into one bitmap in a single rasteriser call and keeps the
 * metrics by character. init splits the text into grapheme clusters, hands over one UTF-16 unit
 * for each and matches the results by index. A mutex guards the process-wide slot that setShared
 * fills and shared reads.
 */
#include "renderer/WinGlyphAtlas.h"

#include <cmath>
#include <limits>
#include <mutex>

#include "base/Unicode.h"
#include "base/Utf.h"
#include "native/QVNative.h"

std::shared_ptr<WinGlyphAtlas> WinGlyphAtlas::init(std::string_view characters, int64_t dim, float fontSize,
                                                   int64_t gap) {
    // Written as !(fontSize > 0) together with the finite check, so NaN is refused too.
    if (dim < 1 || dim > maxDim || !std::isfinite(fontSize) || !(fontSize > 0.0f) || gap < 0 ||
        gap > std::numeric_limits<int32_t>::max()) {
        return nullptr;
    }
    const auto bounds = base::graphemeBoundaries(characters);
    std::vector<std::string> chars;
    std::u16string units;
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        std::string ch(characters.substr(bounds[i], bounds[i + 1] - bounds[i]));
        const std::u16string u = base::utf8ToUtf16(ch);
        // A cluster without units still adds a zero, because units and chars must keep the same
        // indices.
        units.push_back(u.empty() ? u'\0' : u[0]);
        chars.push_back(std::move(ch));
    }
    // Six floats per character follow, so this keeps their count within int32.
    if (chars.empty() || chars.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 6)) return nullptr;

    std::shared_ptr<WinGlyphAtlas> atlas(new WinGlyphAtlas());
    atlas->dim_ = dim;
    atlas->fontSize_ = static_cast<double>(fontSize);
    atlas->r8_.assign(static_cast<size_t>(dim * dim), 0);
    std::vector<float> m(chars.size() * 6, 0.0f);
    if (qvBuildUIGlyphAtlas(units.data(), static_cast<int32_t>(units.size()), static_cast<int32_t>(dim), fontSize,
                            static_cast<int32_t>(gap), atlas->r8_.data(), m.data()) != 0) {
        return nullptr;
    }
    for (size_t i = 0; i < chars.size(); ++i) {
        // Character 2 reads floats 12 to 17.
        const float* c = m.data() + i * 6;
        // A cell without width or height was not placed and stays out of the map. A repeated
        // character keeps its last cell.
        if (c[4] > 0.0f && c[5] > 0.0f) atlas->metrics_[chars[i]] = GlyphMetrics(c[0], c[1], c[2], c[3], c[4], c[5]);
    }
    return atlas;
}

std::shared_ptr<WinGlyphAtlas> WinGlyphAtlas::makeTickLabelAtlas() {
    return init(TickGlyphAtlasSpec::glyphs, TickGlyphAtlasSpec::dim, static_cast<float>(TickGlyphAtlasSpec::fontSize),
                TickGlyphAtlasSpec::padding);
}

namespace {

std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<WinGlyphAtlas>& sharedSlot() {
    static std::shared_ptr<WinGlyphAtlas> s;
    return s;
}

}  // namespace

std::shared_ptr<WinGlyphAtlas> WinGlyphAtlas::shared() {
    // The returned copy keeps its atlas alive even if setShared replaces it later.
    std::lock_guard<std::mutex> g(sharedMutex());
    return sharedSlot();
}

void WinGlyphAtlas::setShared(std::shared_ptr<WinGlyphAtlas> atlas) {
    std::lock_guard<std::mutex> g(sharedMutex());
    sharedSlot() = std::move(atlas);
}
