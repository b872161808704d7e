#include "base/Unicode.h"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <utility>

#include "base/Utf.h"

namespace base {
namespace {

// ICU indexes text with int32_t; stay well inside that for UTF-16 growth.
constexpr size_t kMaxIcuBytes = size_t(1) << 30;

bool isAscii(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        if (w & 0x8080808080808080ull) return false;
    }
    for (; i < n; ++i) {
        if (static_cast<uint8_t>(s[i]) >= 0x80) return false;
    }
    return true;
}

// The text ICU sees: well-formed, repaired the same way everywhere in the program.
std::string repaired(std::string_view s) {
    return isValidUtf8(s) ? std::string(s) : repairUtf8(s);
}

icu::StringPiece piece(std::string_view s) {
    return icu::StringPiece(s.data(), static_cast<int32_t>(s.size()));
}

enum class NormForm { nfc, nfd };

std::string normalize(std::string_view s, NormForm form) {
    if (isAscii(s)) return std::string(s);
    std::string text = repaired(s);
    if (text.size() > kMaxIcuBytes) return text;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* norm = form == NormForm::nfc ? icu::Normalizer2::getNFCInstance(status)
                                                         : icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || norm == nullptr) return text;
    if (norm->isNormalizedUTF8(piece(text), status) && U_SUCCESS(status)) return text;
    status = U_ZERO_ERROR;
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    icu::StringByteSink<std::string> sink(&out);
    norm->normalizeUTF8(0, piece(text), sink, nullptr, status);
    if (U_FAILURE(status)) return text;
    return out;
}

enum class CaseOp { upper, lower };

std::string mapCase(std::string_view s, CaseOp op) {
    std::string text = repaired(s);
    if (text.size() > kMaxIcuBytes) return text;
    std::string out;
    out.reserve(text.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    // The empty locale id selects the root mappings.
    if (op == CaseOp::upper) {
        icu::CaseMap::utf8ToUpper("", 0, piece(text), sink, nullptr, status);
    } else {
        icu::CaseMap::utf8ToLower("", 0, piece(text), sink, nullptr, status);
    }
    if (U_FAILURE(status)) return text;
    return out;
}

int sign(int v) { return (v > 0) - (v < 0); }

int byteCompare(std::string_view a, std::string_view b) {
    // UTF-8 byte order is code point order.
    return sign(a.compare(b));
}

// Building a collator costs milliseconds (the Japanese tailoring is large), so
// one prototype per locale is kept process-wide and each thread uses its own
// clone: ICU allows concurrent use of one collator only for const methods, and
// cloning keeps us clear of that subtlety altogether.
class CollatorPrototypes {
public:
    static CollatorPrototypes& shared() {
        static CollatorPrototypes* instance = new CollatorPrototypes();  // outlives worker threads at exit
        return *instance;
    }

    std::unique_ptr<icu::Collator> cloneFor(const std::string& locale) {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == locale; });
        if (it == entries_.end()) {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icu::Locale(locale.c_str()), status));
            if (U_FAILURE(status)) made.reset();
            entries_.emplace_front(locale, std::move(made));
            if (entries_.size() > kMaxLocales) entries_.pop_back();
            it = entries_.begin();
        } else if (it != entries_.begin()) {
            entries_.splice(entries_.begin(), entries_, it);
            it = entries_.begin();
        }
        if (!it->second) return nullptr;
        return std::unique_ptr<icu::Collator>(it->second->clone());
    }

private:
    static constexpr size_t kMaxLocales = 16;
    std::mutex mutex_;
    std::list<std::pair<std::string, std::unique_ptr<icu::Collator>>> entries_;  // most recently used first
};

struct ThreadCollators {
    static constexpr size_t kMaxPerThread = 4;
    std::list<std::pair<std::string, std::unique_ptr<icu::Collator>>> entries;  // most recently used first

    icu::Collator* get(const char* locale) {
        std::string_view key(locale);
        auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == key; });
        if (it != entries.end()) {
            if (it != entries.begin()) entries.splice(entries.begin(), entries, it);
            return entries.front().second.get();
        }
        std::string name(key);
        auto clone = CollatorPrototypes::shared().cloneFor(name);
        entries.emplace_front(std::move(name), std::move(clone));
        if (entries.size() > kMaxPerThread) entries.pop_back();
        return entries.front().second.get();
    }
};

icu::Collator* collatorForThisThread(const char* locale) {
    thread_local ThreadCollators collators;
    return collators.get(locale);
}

// Break iterators keep per-text state, so each thread gets its own.
icu::BreakIterator* graphemeIteratorForThisThread() {
    static std::mutex mutex;
    static icu::BreakIterator* prototype = [] {
        UErrorCode status = U_ZERO_ERROR;
        icu::BreakIterator* bi = icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status);
        if (U_FAILURE(status)) {
            delete bi;
            return static_cast<icu::BreakIterator*>(nullptr);
        }
        return bi;
    }();
    thread_local std::unique_ptr<icu::BreakIterator> mine;
    thread_local bool tried = false;
    if (!tried) {
        tried = true;
        if (prototype != nullptr) {
            std::lock_guard lock(mutex);
            mine.reset(prototype->clone());
        }
    }
    return mine.get();
}

// Fallback when ICU is unusable for this text: one cluster per code point.
std::vector<size_t> codePointBoundaries(std::string_view s) {
    std::vector<size_t> out{0};
    size_t i = 0;
    while (i < s.size()) {
        size_t len = utf8SequenceLength(s, i);
        i += len == 0 ? 1 : len;
        out.push_back(i);
    }
    return out;
}

// Calls visit with each boundary after 0, in increasing order.
template <typename Visit>
void forEachBoundary(std::string_view s, Visit&& visit) {
    if (s.empty()) return;
    if (isAscii(s)) {
        // Among ASCII characters the only cluster longer than one byte is CR LF.
        for (size_t i = 1; i <= s.size(); ++i) {
            if (i < s.size() && s[i - 1] == '\r' && s[i] == '\n') continue;
            visit(i);
        }
        return;
    }
    icu::BreakIterator* bi = s.size() <= kMaxIcuBytes ? graphemeIteratorForThisThread() : nullptr;
    if (bi != nullptr) {
        UErrorCode status = U_ZERO_ERROR;
        UText* ut = utext_openUTF8(nullptr, s.data(), static_cast<int64_t>(s.size()), &status);
        if (U_SUCCESS(status)) bi->setText(ut, status);
        if (U_SUCCESS(status)) {
            size_t last = 0;
            bi->first();
            for (int32_t b = bi->next(); b != icu::BreakIterator::DONE; b = bi->next()) {
                // Keep the promise of strictly increasing offsets inside the text
                // even if ICU were to report something odd for ill-formed bytes.
                size_t off = static_cast<size_t>(b);
                if (b <= 0 || off <= last || off > s.size()) continue;
                visit(off);
                last = off;
            }
            // Detach the iterator from text that dies with this call.
            UText* empty = utext_openUTF8(nullptr, "", 0, &status);
            bi->setText(empty, status);
            utext_close(empty);
            utext_close(ut);
            if (last != s.size()) visit(s.size());
            return;
        }
        if (ut != nullptr) utext_close(ut);
    }
    auto cps = codePointBoundaries(s);
    for (size_t k = 1; k < cps.size(); ++k) visit(cps[k]);
}

}  // namespace

bool canonicallyEquivalent(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (isAscii(a) && isAscii(b)) return false;
    return normalize(a, NormForm::nfd) == normalize(b, NormForm::nfd);
}

std::string toNFC(std::string_view s) { return normalize(s, NormForm::nfc); }

std::string toNFD(std::string_view s) { return normalize(s, NormForm::nfd); }

std::string toUpper(std::string_view s) { return mapCase(s, CaseOp::upper); }

std::string toLower(std::string_view s) { return mapCase(s, CaseOp::lower); }

int collateCompare(std::string_view a, std::string_view b, const char* locale) {
    if (a.size() > kMaxIcuBytes || b.size() > kMaxIcuBytes) return byteCompare(a, b);
    icu::Collator* coll = collatorForThisThread(locale != nullptr ? locale : "");
    if (coll == nullptr) return byteCompare(a, b);
    std::string ra, rb;
    if (!isValidUtf8(a)) a = ra = repairUtf8(a);
    if (!isValidUtf8(b)) b = rb = repairUtf8(b);
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r = coll->compareUTF8(piece(a), piece(b), status);
    if (U_FAILURE(status)) return byteCompare(a, b);
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

std::vector<size_t> graphemeBoundaries(std::string_view utf8) {
    std::vector<size_t> out{0};
    forEachBoundary(utf8, [&](size_t off) { out.push_back(off); });
    return out;
}

size_t graphemeCount(std::string_view utf8) {
    size_t n = 0;
    forEachBoundary(utf8, [&](size_t) { ++n; });
    return n;
}

}  // namespace base
