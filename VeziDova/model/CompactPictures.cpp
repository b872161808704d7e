#include "VeziDova/model/CompactPictures.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "VeziDova/codecs/RgbaDataURL.h"

namespace {

constexpr std::string_view kRawPrefix = "data:image/x-qv-rgba;";

bool isRaw(const std::optional<SharedText>& url) { return url && url->str().starts_with(kRawPrefix); }

}  // namespace

size_t compactRawPictures(std::vector<Layout>& layouts) {
    // Keyed by the text itself: the originals stay alive in the pages until
    // their object is replaced, and the copies kept here hold them after.
    std::map<std::string_view, SharedText> done;
    std::vector<SharedText> originals;
    size_t rewritten = 0;
    auto compacted = [&](const SharedText& url) -> SharedText {
        if (const auto it = done.find(url.str()); it != done.end()) return it->second;
        const std::optional<std::string> compact = compactRawDataURL(url.str());
        const SharedText result = compact ? SharedText(std::move(*compact)) : url;
        if (compact) ++rewritten;
        originals.push_back(url);
        done.emplace(originals.back().str(), result);
        return result;
    };
    for (Layout& layout : layouts) {
        if (!layout.annots) continue;
        SharedList<Annotation>& annots = *layout.annots;
        for (size_t i = 0; i < annots.size(); ++i) {
            const Annotation& a = annots[i];
            if (!isRaw(a.dataUrl) && !isRaw(a.originalDataUrl)) continue;
            Annotation& changed = annots.mutableAt(i);
            if (isRaw(changed.dataUrl)) changed.dataUrl = compacted(*changed.dataUrl);
            if (isRaw(changed.originalDataUrl)) changed.originalDataUrl = compacted(*changed.originalDataUrl);
        }
    }
    return rewritten;
}
