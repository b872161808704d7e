// Text recognition over Tesseract. Each calling thread keeps one engine,
// started on its first call with the language list of the user's preferred
// languages, and restarted only when that list or the data folder changes.
// The engine is a library of its own (native/ocr), loaded from beside this
// one on the first recognition; a static build links it in.

#include "native/QVOcr.h"
#include "native/ocr/OcrEngine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <memory>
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

struct Engine {
    OrvOcrEngineRecognizeFn recognize = nullptr;
    OrvOcrEngineFreeWordsFn freeWords = nullptr;
};

// The engine's entry points, loaded once; none when its library is missing.
const Engine& engine() {
    static const Engine loaded = [] {
        Engine e;
#ifdef ORV_OCR_LINKED_IN
        e.recognize = &orvOcrEngineRecognize;
        e.freeWords = &orvOcrEngineFreeWords;
#else
        const std::filesystem::path folder = base::folderHoldingCode(reinterpret_cast<const void*>(&qvOcrRecognize));
        if (folder.empty()) return e;
        const std::filesystem::path library = folder / "liborv_ocr.so";
        // Global, as when the engine was linked in: its OpenMP runtime is
        // looked up by name.
        void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (!handle) return e;
        e.recognize = reinterpret_cast<OrvOcrEngineRecognizeFn>(dlsym(handle, "orvOcrEngineRecognize"));
        e.freeWords = reinterpret_cast<OrvOcrEngineFreeWordsFn>(dlsym(handle, "orvOcrEngineFreeWords"));
        if (!e.recognize || !e.freeWords) e = {};
#endif
        return e;
    }();
    return loaded;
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

// The lines of the engine's words, in its order: a line's text and its
// rectangle come from the same words.
std::vector<LineRecord> collectLines(const OrvOcrWord* words, int32_t count) {
    std::vector<LineRecord> records;
    LineBuilder line;
    const auto flush = [&] {
        std::string text = TextRecognition::joinWords(line.words);
        if (!text.empty()) {
            records.push_back({std::move(text), double(line.left), double(line.top), double(line.right - line.left),
                               double(line.bottom - line.top)});
        }
        line = {};
    };
    for (int32_t k = 0; k < count; ++k) {
        const OrvOcrWord& w = words[k];
        if (w.beginsLine) flush();
        if (!w.text) continue;
        std::string word = base::repairUtf8(w.text);
        trimSpaces(word);
        if (word.empty()) continue;
        line.add(std::move(word), w.left, w.top, w.right, w.bottom);
    }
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
        const Engine& e = engine();
        if (!e.recognize) return 0;
        const std::vector<uint8_t> rgb = compositeOverWhite(rgba, width, height);
        OrvOcrWord* words = nullptr;
        int32_t wordCount = 0;
        if (!e.recognize(rgb.data(), width, height, languages.c_str(), dataDirectory.c_str(), &words, &wordCount))
            return 0;
        std::vector<LineRecord> records;
        try {
            records = collectLines(words, wordCount);
        } catch (...) {
            e.freeWords(words, wordCount);
            throw;
        }
        e.freeWords(words, wordCount);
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
