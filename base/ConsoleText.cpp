#include "base/ConsoleText.h"

#include <langinfo.h>
#include <locale.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ext/stdio_sync_filebuf.h>
#include <iostream>
#include <mutex>

#include "base/SystemFacts.h"
#include "base/Utf.h"

namespace base {

namespace {

// The plain forms of the typographic characters English text uses; nothing
// when the character has none.
const char* plainForm(char32_t c) {
    switch (c) {
        case 0x2010:  // hyphen
        case 0x2011:  // non-breaking hyphen
        case 0x2012:  // figure dash
        case 0x2013:  // en dash
        case 0x2014:  // em dash
        case 0x2015:  // horizontal bar
        case 0x2212:  // minus sign
            return "-";
        case 0x2026: return "...";
        case 0x2018:
        case 0x2019:
        case 0x201A:
        case 0x201B:
        case 0x2032:  // prime
            return "'";
        case 0x201C:
        case 0x201D:
        case 0x201E:
        case 0x201F:
        case 0x2033:  // double prime
            return "\"";
        case 0x00AB: return "<<";
        case 0x00BB: return ">>";
        case 0x2039: return "<";
        case 0x203A: return ">";
        case 0x00D7: return "x";
        case 0x00F7: return "/";
        case 0x00B1: return "+/-";
        case 0x2264: return "<=";
        case 0x2265: return ">=";
        case 0x2260: return "!=";
        case 0x2248: return "~";
        case 0x2190: return "<-";
        case 0x2192: return "->";
        case 0x2194: return "<->";
        case 0x21D2: return "=>";
        case 0x2022: return "*";  // bullet
        case 0x00B7: return ".";  // middle dot
        case 0x00B5:              // micro sign
        case 0x03BC:              // Greek mu
            return "u";
        case 0x00A0:  // no-break space
        case 0x2002:
        case 0x2003:
        case 0x2004:
        case 0x2005:
        case 0x2006:
        case 0x2007:
        case 0x2008:
        case 0x2009:
        case 0x200A:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return " ";
        case 0x200B:  // zero width space, joiners, byte-order mark: nothing to show
        case 0x200C:
        case 0x200D:
        case 0x2060:
        case 0xFEFF:
            return "";
        default: return nullptr;
    }
}

// The number of bytes the UTF-8 sequence led by c takes; 0 for a byte that
// leads none.
size_t sequenceLengthFor(unsigned char c) {
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 0;
}

// Whether the bytes from i to the end are the start of a sequence, so far
// well formed, that the end cut short.
bool cutShortAt(std::string_view text, size_t i) {
    const size_t need = sequenceLengthFor(static_cast<unsigned char>(text[i]));
    if (need == 0 || text.size() - i >= need) return false;
    for (size_t k = i + 1; k < text.size(); ++k)
        if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) return false;
    return true;
}

std::string convert(std::string_view text, size_t* taken, bool holdCutShort) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        const Utf8Step step = utf8Step(text, i);
        if (step.length == 0) {
            if (holdCutShort && cutShortAt(text, i)) break;
            out.push_back(static_cast<char>(c));  // not UTF-8: the byte as it came
            ++i;
            continue;
        }
        const char* plain = plainForm(step.scalar);
        out += plain ? plain : "?";
        i += step.length;
    }
    if (taken) *taken = i;
    return out;
}

// What a console stream writes through: the stream it was made for, and the
// start of a sequence the last write cut short.
struct ConsoleSink {
    FILE* target = nullptr;
    std::string pending;
    std::mutex mutex;
};

ssize_t writeToConsole(void* cookie, const char* data, size_t size) {
    auto* sink = static_cast<ConsoleSink*>(cookie);
    const std::lock_guard lock(sink->mutex);
    sink->pending.append(data, size);
    size_t taken = 0;
    const std::string out = asciiConsoleTextPrefix(sink->pending, &taken);
    sink->pending.erase(0, taken);
    if (!out.empty() && std::fwrite(out.data(), 1, out.size(), sink->target) != out.size()) return -1;
    // The target keeps nothing back: what was written through either stream
    // reaches the console in the order it was written.
    if (std::fflush(sink->target) != 0) return -1;
    return static_cast<ssize_t>(size);
}

int closeConsole(void* cookie) {
    auto* sink = static_cast<ConsoleSink*>(cookie);
    if (!sink->pending.empty()) std::fwrite(sink->pending.data(), 1, sink->pending.size(), sink->target);
    std::fflush(sink->target);
    delete sink;
    return 0;
}

FILE* makeConsoleStream(FILE* target, int bufferMode) {
    auto* sink = new ConsoleSink;
    sink->target = target;
    cookie_io_functions_t functions{};
    functions.write = &writeToConsole;
    functions.close = &closeConsole;
    FILE* stream = fopencookie(sink, "w", functions);
    if (!stream) {
        delete sink;
        return target;
    }
    std::setvbuf(stream, nullptr, bufferMode, bufferMode == _IONBF ? 0 : BUFSIZ);
    return stream;
}

}  // namespace

bool consoleTakesUtf8() {
    // A locale whose name spells out UTF-8 takes it, whether the system has
    // that locale or not (the usual case, and loading the locale only to ask
    // costs a run of the converter a tenth of a millisecond each time).
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        if (std::strchr(value, '.') && localeNameTakesUtf8(value)) return true;
        break;
    }
    if (locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
        const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
        freelocale(locale);
        return utf8;
    }
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* value = std::getenv(name); value && *value) return localeNameTakesUtf8(value);
    return false;
}

std::string asciiConsoleText(std::string_view text) { return convert(text, nullptr, false); }

std::string asciiConsoleTextPrefix(std::string_view text, size_t* taken) { return convert(text, taken, true); }

FILE* consoleStream(FILE* stream) {
    static const bool utf8 = consoleTakesUtf8();
    if (utf8 || !stream) return stream;
    return makeConsoleStream(stream, _IOLBF);
}

void fitConsoleToCharset() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (consoleTakesUtf8()) return;
        std::fflush(stdout);
        std::fflush(stderr);
        // Standard output keeps its lines together on a terminal and is
        // written in blocks elsewhere, as it would be without the conversion;
        // standard error writes at once.
        stdout = makeConsoleStream(stdout, isatty(fileno(stdout)) ? _IOLBF : _IOFBF);
        stderr = makeConsoleStream(stderr, _IONBF);
        static __gnu_cxx::stdio_sync_filebuf<char> out(stdout);
        static __gnu_cxx::stdio_sync_filebuf<char> err(stderr);
        std::cout.rdbuf(&out);
        std::cerr.rdbuf(&err);
        std::clog.rdbuf(&err);
    });
}

}  // namespace base
