// Tesseract behind the flat entry points of OcrEngine.h. Each calling thread
// keeps one engine for the languages and data folder it was started with.
#include "native/ocr/OcrEngine.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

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

void freeWords(OrvOcrWord* words, size_t count) {
    for (size_t i = 0; i < count; ++i) std::free(words[i].text);
    std::free(words);
}

}  // namespace

extern "C" int32_t orvOcrEngineRecognize(const uint8_t* rgb, uint32_t width, uint32_t height, const char* languages,
                                         const char* dataDirectory, OrvOcrWord** words, int32_t* count) noexcept {
    if (words) *words = nullptr;
    if (count) *count = 0;
    if (!rgb || !languages || !dataDirectory || !words || !count || width == 0 || height == 0 ||
        width > uint32_t{INT32_MAX} / 3 || height > uint32_t{INT32_MAX})
        return 0;
    try {
        tesseract::TessBaseAPI* api = threadEngine(languages, dataDirectory);
        if (!api) return 0;
        api->SetImage(rgb, static_cast<int>(width), static_cast<int>(height), 3, static_cast<int>(width) * 3);
        // Images carry no trustworthy resolution. This is the engine's own
        // assumption for an unknown one, stated so that it need not warn;
        // a screen's 96 trips its noise filter on ideographs of some sizes.
        api->SetSourceResolution(70);
        int status = -1;
        {
            SerialOpenMPScope serial;
            status = api->Recognize(nullptr);
        }
        struct Word {
            std::string text;
            int l, t, r, b;
            bool beginsLine;
        };
        std::vector<Word> found;
        if (status == 0) {
            // Words are read one by one so that a line's text and its
            // rectangle come from the same words.
            std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
            if (it) {
                it->Begin();
                bool lineStarts = true;
                do {
                    if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) lineStarts = true;
                    if (it->Empty(tesseract::RIL_WORD)) continue;
                    std::unique_ptr<char[]> raw(it->GetUTF8Text(tesseract::RIL_WORD));
                    int l = 0, t = 0, r = 0, b = 0;
                    if (!raw || !it->BoundingBox(tesseract::RIL_WORD, &l, &t, &r, &b)) continue;
                    found.push_back({raw.get(), l, t, r, b, lineStarts});
                    lineStarts = false;
                } while (it->Next(tesseract::RIL_WORD));
            }
        }
        api->Clear();
        if (status != 0) return 0;
        if (found.empty()) return 1;
        if (found.size() > size_t{INT32_MAX}) return 0;
        auto* out = static_cast<OrvOcrWord*>(std::calloc(found.size(), sizeof(OrvOcrWord)));
        if (!out) return 0;
        for (size_t i = 0; i < found.size(); ++i) {
            auto* copy = static_cast<char*>(std::malloc(found[i].text.size() + 1));
            if (!copy) {
                freeWords(out, i);
                return 0;
            }
            std::memcpy(copy, found[i].text.c_str(), found[i].text.size() + 1);
            out[i] = {copy, found[i].l, found[i].t, found[i].r, found[i].b, found[i].beginsLine ? 1 : 0};
        }
        *words = out;
        *count = static_cast<int32_t>(found.size());
        return 1;
    } catch (...) {
        return 0;
    }
}

extern "C" void orvOcrEngineFreeWords(OrvOcrWord* words, int32_t count) noexcept {
    if (!words) return;
    freeWords(words, count > 0 ? static_cast<size_t>(count) : 0);
}
