// Text recognition over Tesseract. Each calling thread keeps one engine,
// started on its first call with the language list of the user's preferred
// languages, and restarted only when that list or the data folder changes.

#include "native/QVOcr.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>

#include "base/Checked.h"
#include "base/SystemFacts.h"
#include "base/Utf.h"

namespace {

constexpr std::string_view kJapaneseFirst = "jpn+eng";
constexpr std::string_view kEnglishFirst = "eng+jpn";

// Where Debian and other distributions put the language data.
constexpr const char* kSystemDataFolders[] = {
    "/usr/share/tesseract-ocr/5/tessdata",
    "/usr/share/tesseract-ocr/4.00/tessdata",
    "/usr/share/tessdata",
    "/usr/local/share/tessdata",
};

bool holdsLanguage(const std::filesystem::path& folder, std::string_view language) {
    std::error_code ec;
    return std::filesystem::is_regular_file(folder / (std::string(language) + ".traineddata"), ec);
}

std::vector<std::string_view> splitLanguages(std::string_view languages) {
    std::vector<std::string_view> out;
    while (!languages.empty()) {
        const size_t plus = languages.find('+');
        if (plus != 0) out.push_back(languages.substr(0, plus));
        if (plus == std::string_view::npos) break;
        languages.remove_prefix(plus + 1);
    }
    return out;
}

// The engine and the library under it write progress and warnings to the
// console unless told otherwise; these are process-wide switches, so they are
// thrown once, before any engine exists.
void silenceEngineOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        setMsgSeverity(L_SEVERITY_NONE);
        tesseract::TessBaseAPI quiet;
        quiet.SetVariable("debug_file", "/dev/null");
    });
}

// The engine spreads parts of its network over a team of OpenMP threads whose
// members spin while they wait. With several recognitions at once, or a busy
// machine, those spinning teams slow recognition down many times over, so each
// call runs on its own thread alone: while it lasts, OpenMP regions started
// from this thread get no team. The setting is the calling thread's own and is
// put back afterwards. Looked up at run time so that an engine built without
// OpenMP needs nothing.
class SerialOpenMPScope {
public:
    SerialOpenMPScope() {
        static const Functions fns = lookup();
        fns_ = &fns;
        if (fns_->get && fns_->set) {
            previous_ = fns_->get();
            fns_->set(0);
        }
    }
    ~SerialOpenMPScope() {
        if (fns_->get && fns_->set) fns_->set(previous_);
    }
    SerialOpenMPScope(const SerialOpenMPScope&) = delete;
    SerialOpenMPScope& operator=(const SerialOpenMPScope&) = delete;

private:
    struct Functions {
        int (*get)() = nullptr;
        void (*set)(int) = nullptr;
    };
    static Functions lookup() {
        Functions f;
        f.get = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "omp_get_max_active_levels"));
        f.set = reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
        return f;
    }
    const Functions* fns_ = nullptr;
    int previous_ = 0;
};

struct ThreadEngine {
    std::unique_ptr<tesseract::TessBaseAPI> api;
    std::string languages;
    std::string dataDirectory;
};

// The calling thread's engine for these languages, started if need be.
// Null when the engine cannot start; the next call tries again.
tesseract::TessBaseAPI* threadEngine(const std::string& languages, const std::string& dataDirectory) {
    thread_local ThreadEngine engine;
    if (engine.api && engine.languages == languages && engine.dataDirectory == dataDirectory) return engine.api.get();
    engine = {};
    silenceEngineOnce();
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(dataDirectory.c_str(), languages.c_str(), tesseract::OEM_LSTM_ONLY) != 0) return nullptr;
    // Images on a layout hold text anywhere: labels, captions, short runs.
    // The sparse mode finds such text where the page-layout mode drops
    // short ideograph-only lines as noise at some sizes.
    api->SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    engine = {std::move(api), languages, dataDirectory};
    return engine.api.get();
}

// The image as the engine reads it: RGB with the straight alpha composited
// over white, which is how the image shows on a page. Passing the alpha
// through would let the engine read the colour of transparent pixels, so
// text on a transparent background (usually stored as transparent black)
// would vanish into a black page.
std::vector<uint8_t> compositeOverWhite(const uint8_t* rgba, uint32_t width, uint32_t height) {
    const size_t pixels = size_t{width} * height;
    std::vector<uint8_t> rgb(pixels * 3);
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* s = rgba + i * 4;
        uint8_t* d = rgb.data() + i * 3;
        const unsigned a = s[3];
        const unsigned white = 255u * (255u - a);
        for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((s[c] * a + white + 127u) / 255u);
    }
    return rgb;
}

void trimSpaces(std::string& s) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && isSpace(s.back())) s.pop_back();
    size_t start = 0;
    while (start < s.size() && isSpace(s[start])) ++start;
    s.erase(0, start);
}

// First or last code point of UTF-8 text that is not empty.
char32_t firstCodePoint(std::string_view s) {
    size_t i = 0;
    return base::decodeUtf8(s, i);
}

char32_t lastCodePoint(std::string_view s) {
    size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    return firstCodePoint(s.substr(start));
}

// Scripts written without spaces between words.
bool joinsWithoutSpace(char32_t cp) {
    return (cp >= 0x3000 && cp <= 0x30FF) ||    // CJK punctuation, hiragana, katakana
           (cp >= 0x31F0 && cp <= 0x31FF) ||    // katakana extensions
           (cp >= 0x3400 && cp <= 0x4DBF) ||    // ideographs, extension A
           (cp >= 0x4E00 && cp <= 0x9FFF) ||    // ideographs
           (cp >= 0xF900 && cp <= 0xFAFF) ||    // compatibility ideographs
           (cp >= 0xFF00 && cp <= 0xFFEF) ||    // full-width and half-width forms
           (cp >= 0x20000 && cp <= 0x3FFFF);    // supplementary ideographs
}

struct LineBuilder {
    std::vector<std::string> words;
    int left = 0, top = 0, right = 0, bottom = 0;

    void add(std::string word, int l, int t, int r, int b) {
        if (words.empty()) {
            left = l, top = t, right = r, bottom = b;
        } else {
            left = std::min(left, l), top = std::min(top, t);
            right = std::max(right, r), bottom = std::max(bottom, b);
        }
        words.push_back(std::move(word));
    }
};

struct LineRecord {
    std::string text;
    double x, y, w, h;
};

void freeRecords(QVOcrLine* lines, size_t count) {
    for (size_t i = 0; i < count; ++i) std::free(lines[i].text);
    std::free(lines);
}

// Copies the records into one array from the standard allocator.
QVOcrLine* allocateLines(const std::vector<LineRecord>& records) {
    auto* lines = static_cast<QVOcrLine*>(std::calloc(records.size(), sizeof(QVOcrLine)));
    if (!lines) return nullptr;
    for (size_t i = 0; i < records.size(); ++i) {
        const std::string& text = records[i].text;
        auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
        if (!copy) {
            freeRecords(lines, i);
            return nullptr;
        }
        std::memcpy(copy, text.c_str(), text.size() + 1);
        lines[i] = {copy, records[i].x, records[i].y, records[i].w, records[i].h};
    }
    return lines;
}

// The lines of the last recognition, in the engine's order. Words are read
// one by one so that a line's text and its rectangle come from the same words.
std::vector<LineRecord> collectLines(tesseract::TessBaseAPI& api) {
    std::vector<LineRecord> records;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it) return records;

    LineBuilder line;
    const auto flush = [&] {
        std::string text = TextRecognition::joinWords(line.words);
        if (!text.empty()) {
            records.push_back({std::move(text), double(line.left), double(line.top), double(line.right - line.left),
                               double(line.bottom - line.top)});
        }
        line = {};
    };

    it->Begin();
    do {
        if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) flush();
        if (it->Empty(tesseract::RIL_WORD)) continue;
        std::unique_ptr<char[]> raw(it->GetUTF8Text(tesseract::RIL_WORD));
        if (!raw) continue;
        std::string word = base::repairUtf8(raw.get());
        trimSpaces(word);
        int l = 0, t = 0, r = 0, b = 0;
        if (word.empty() || !it->BoundingBox(tesseract::RIL_WORD, &l, &t, &r, &b)) continue;
        line.add(std::move(word), l, t, r, b);
    } while (it->Next(tesseract::RIL_WORD));
    flush();
    return records;
}

}  // namespace

namespace TextRecognition {

std::string languagesFor(const std::vector<std::string>& preferredLanguages) {
    // The same rule that picks the Japanese interface.
    const std::string_view first =
        preferredLanguages.empty() ? std::string_view("ja") : std::string_view(preferredLanguages.front());
    return std::string(first.substr(0, 2) == "ja" ? kJapaneseFirst : kEnglishFirst);
}

std::string dataDirectoryFor(const char* prefix, const std::string& languages) {
    const auto wanted = splitLanguages(languages);
    if (wanted.empty()) return {};
    std::vector<std::filesystem::path> candidates;
    if (prefix && *prefix) {
        candidates.emplace_back(prefix);
        candidates.emplace_back(std::filesystem::path(prefix) / "tessdata");
    }
    for (const char* folder : kSystemDataFolders) candidates.emplace_back(folder);

    // A folder with every language wins; else the first with the first one,
    // which is all the engine needs to start.
    for (const auto& folder : candidates) {
        if (std::all_of(wanted.begin(), wanted.end(), [&](auto lang) { return holdsLanguage(folder, lang); }))
            return folder.string();
    }
    for (const auto& folder : candidates) {
        if (holdsLanguage(folder, wanted.front())) return folder.string();
    }
    return {};
}

std::string joinWords(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        if (word.empty()) continue;
        if (!text.empty() && !(joinsWithoutSpace(lastCodePoint(text)) && joinsWithoutSpace(firstCodePoint(word))))
            text += ' ';
        text += word;
    }
    return text;
}

}  // namespace TextRecognition

extern "C" int32_t qvOcrRecognize(const uint8_t* rgba, uint32_t width, uint32_t height, QVOcrLine** lines,
                                  int32_t* count) noexcept {
    if (lines) *lines = nullptr;
    if (count) *count = 0;
    if (!rgba || !lines || !count) return 0;
    if (width == 0 || height == 0 || width > uint32_t{INT32_MAX} || height > uint32_t{INT32_MAX}) return 0;
    const auto bytes = base::checkedMul(uint64_t{width} * height, 4);
    if (!bytes || *bytes > SIZE_MAX) return 0;
    // The engine cannot address larger images; refuse them before copying.
    if (width > TextRecognition::kMaxSide || height > TextRecognition::kMaxSide ||
        uint64_t{width} * height > TextRecognition::kMaxPixels)
        return 0;

    try {
        const std::string languages = TextRecognition::languagesFor(base::preferredLanguages());
        const char* prefix = std::getenv("TESSDATA_PREFIX");
        const std::string dataDirectory = TextRecognition::dataDirectoryFor(prefix, languages);
        if (dataDirectory.empty()) return 0;
        tesseract::TessBaseAPI* api = threadEngine(languages, dataDirectory);
        if (!api) return 0;

        const std::vector<uint8_t> rgb = compositeOverWhite(rgba, width, height);
        api->SetImage(rgb.data(), static_cast<int>(width), static_cast<int>(height), 3, static_cast<int>(width) * 3);
        // Images carry no trustworthy resolution. This is the engine's own
        // assumption for an unknown one, stated so that it need not warn;
        // a screen's 96 trips its noise filter on ideographs of some sizes.
        api->SetSourceResolution(70);
        int status = -1;
        {
            SerialOpenMPScope serial;
            status = api->Recognize(nullptr);
        }
        std::vector<LineRecord> records;
        if (status == 0) records = collectLines(*api);
        api->Clear();
        if (status != 0) return 0;
        if (records.empty()) return 1;
        if (records.size() > size_t{INT32_MAX}) return 0;

        QVOcrLine* array = allocateLines(records);
        if (!array) return 0;
        *lines = array;
        *count = static_cast<int32_t>(records.size());
        return 1;
    } catch (...) {
        return 0;
    }
}

extern "C" void qvOcrFreeLines(QVOcrLine* lines, int32_t count) noexcept {
    if (!lines) return;
    freeRecords(lines, count > 0 ? static_cast<size_t>(count) : 0);
}
