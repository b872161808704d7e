/*
 * Keeps decoded pictures in memory and gives out short texts naming them, which any thread can
 * turn back into pixels while the holder lives. A registry under one lock maps holder ids to
 * picture lists, and a thread-local pointer tells url() which holder takes a new picture. Holders
 * on a thread form a chain through outer_, so they must end in the reverse order of their making.
 */
#include "VeziDova/import/pdf/PDFHeldPixels.h"

#include <charconv>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "base/Checked.h"

namespace {

// No raw form's text has it: the raw form's reader finds no "base64," in it.
constexpr std::string_view kHeldPrefix = "data:image/x-qv-rgba;held=";

// The holders alive, by id: a text is looked up on whichever thread reads
// it, while the holder's own thread may be adding pictures.
struct Holders {
    std::mutex lock;
    std::unordered_map<uint64_t, const std::vector<std::shared_ptr<const RgbaImageData>>*> byId;
    // Counts up and is not reset, so a text that outlives its holder does not name a later
    // holder's picture.
    uint64_t lastId = 0;
};

Holders& holders() {
    static Holders all;
    return all;
}

thread_local PDFHeldPixels* current = nullptr;

// Whether the raw form's text of the pixels reads back as them.
bool readable(const RgbaImageData& image) {
    if (image.width < 1 || image.height < 1) return false;
    // The multiplication is checked, since a product that wrapped around could match the length of
    // a much smaller buffer.
    std::optional<uint64_t> bytes = base::checkedMul(uint64_t(image.width), uint64_t(image.height));
    if (bytes) bytes = base::checkedMul(*bytes, 4);
    return bytes && image.pixels.size() == *bytes;
}

std::optional<uint64_t> number(std::string_view text) {
    uint64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be digits: "12x" and an empty text are refused.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

}  // namespace

PDFHeldPixels::PDFHeldPixels() : outer_(current) {
    Holders& all = holders();
    const std::lock_guard<std::mutex> guard(all.lock);
    id_ = ++all.lastId;
    all.byId.emplace(id_, &images_);
    current = this;
}

PDFHeldPixels::~PDFHeldPixels() {
    current = outer_;
    Holders& all = holders();
    const std::lock_guard<std::mutex> guard(all.lock);
    // Runs before images_ is destroyed, so no lookup can follow a pointer to a list that is gone.
    all.byId.erase(id_);
}

std::string PDFHeldPixels::url(RgbaImageData image) {
    PDFHeldPixels* holder = current;
    if (!holder || !readable(image)) return makeRgbaDataURL(image.pixels, image.width, image.height);
    auto kept = std::make_shared<const RgbaImageData>(std::move(image));
    size_t index = 0;
    {
        // Adding may move the list's storage while another thread reads it in held(), hence the
        // lock.
        const std::lock_guard<std::mutex> guard(holders().lock);
        index = holder->images_.size();
        holder->images_.push_back(std::move(kept));
    }
    // The third picture of holder 5 ends in "held=5:2".
    return std::string(kHeldPrefix) + std::to_string(holder->id_) + ":" + std::to_string(index);
}

std::shared_ptr<const RgbaImageData> PDFHeldPixels::held(std::string_view url) {
    if (!url.starts_with(kHeldPrefix)) return nullptr;
    url.remove_prefix(kHeldPrefix.size());
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos) return nullptr;
    const std::optional<uint64_t> id = number(url.substr(0, colon));
    const std::optional<uint64_t> index = number(url.substr(colon + 1));
    if (!id || !index) return nullptr;
    Holders& all = holders();
    const std::lock_guard<std::mutex> guard(all.lock);
    const auto it = all.byId.find(*id);
    if (it == all.byId.end() || *index >= it->second->size()) return nullptr;
    // The caller shares ownership, so the pixels stay valid after the holder ends.
    return (*it->second)[size_t(*index)];
}

std::shared_ptr<const RgbaImageData> PDFHeldPixels::pixels(std::string_view url) {
    if (std::shared_ptr<const RgbaImageData> image = held(url)) return image;
    std::optional<RgbaImageData> decoded = decodeRawOrJPEGDataURL(url);
    return decoded ? std::make_shared<const RgbaImageData>(std::move(*decoded)) : nullptr;
}
