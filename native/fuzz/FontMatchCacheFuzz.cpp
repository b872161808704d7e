// Any bytes after the inputs this process would record, as the rest of a
// record of fontconfig's answers: reading never fails other than by not
// believing it, and a record it believes is written and read back with the
// same answers.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "native/FontMatchCache.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path dir = [] {
        std::string tmpl = (fs::temp_directory_path() / "orv-fontmatch-fuzz-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        return fs::path(tmpl);
    }();
    const fs::path in = dir / "in", out = dir / "out";
    static const std::string head = [&] {
        const fs::path made = dir / "head";
        if (!FontSlots::MatchCache::describing(nullptr).write(made)) std::abort();
        std::ifstream f(made, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }();
    {
        std::ofstream f(in, std::ios::binary | std::ios::trunc);
        f << head;
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const FontSlots::MatchCache record = FontSlots::MatchCache::read(in);
    if (!record.believed()) return 0;
    if (!record.write(out)) std::abort();
    const FontSlots::MatchCache again = FontSlots::MatchCache::read(out);
    if (!again.believed() || again.size() != record.size()) std::abort();
    return 0;
}
