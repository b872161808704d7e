#include "VeziDova/import/pdf/PDFCharacterCollection.h"

#include "VeziDova/import/pdf/PDFToUnicode.h"
#include "base/FileIO.h"
#include "base/Utf.h"

#include <map>
#include <mutex>
#include <string>

namespace {

// The CMap files are a few hundred kilobytes; a larger file is not one.
constexpr uint64_t kMaxCollectionFileBytes = 16 << 20;

constexpr std::string_view kOrderings[] = {"Japan1", "GB1", "CNS1", "Korea1", "KR"};

}  // namespace

PDFCodeTextMap parsePDFCollectionCMap(std::string_view text) {
    const PDFCodeTextMap parsed = parseToUnicodeCMap(text);
    PDFCodeTextMap out;
    out.codes.reserve(parsed.codes.size());
    for (const auto& [cid, chars] : parsed.codes)
        if (!chars.empty() && chars != "\xEF\xBF\xBD") out.set(cid, chars);
    return out;
}

std::shared_ptr<const PDFCodeTextMap> pdfCharacterCollectionText(std::string_view registry,
                                                                 std::string_view ordering) {
    if (registry != "Adobe") return nullptr;
    bool known = false;
    for (std::string_view o : kOrderings) known = known || o == ordering;
    if (!known) return nullptr;
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<const PDFCodeTextMap>, std::less<>> tables;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (const auto it = tables.find(ordering); it != tables.end()) return it->second;
    }
    // Read outside the lock: pages of other documents go on meanwhile, and
    // two threads reading the same file at once store equal tables.
    const std::string name = "Adobe-" + std::string(ordering);
    std::shared_ptr<const PDFCodeTextMap> table;
    if (const auto text = base::readFile(kPDFCMapFolder / name / (name + "-UCS2"), kMaxCollectionFileBytes)) {
        PDFCodeTextMap parsed = parsePDFCollectionCMap(base::repairUtf8(*text));
        if (!parsed.empty()) table = std::make_shared<const PDFCodeTextMap>(std::move(parsed));
    }
    std::lock_guard<std::mutex> guard(lock);
    return tables.try_emplace(std::string(ordering), std::move(table)).first->second;
}
