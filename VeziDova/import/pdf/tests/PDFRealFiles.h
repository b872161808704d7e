#pragma once
// The real PDF files the import is tested on, read in place: gofpdf's
// reference files and the asymptote manual (installed by tools/setup.sh) and
// the files tools/testdata-pdf.sh unpacks into a cache outside the repository.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>
#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "VeziDova/text/OpenTypeFont.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "base/FileIO.h"
#include "base/Utf.h"
#include "testsupport/PDFFixtureBuilder.h"
#include "testsupport/TestdataCache.h"

// Registers the faces an imported page brings with the shared resolver, as
// the workspace does when the page is opened, so the layout measures and
// draws its text in them.
inline void registerPageFaces(const OrvPDFPageResult& page) {
    const auto resolver = AnnotFontResolver::shared();
    for (const auto& [id, bytes] : page.embeddedFonts)
        resolver->registerEmbeddedFont(id, std::span<const uint8_t>(bytes));
}

// A face the system installs, for pages made to embed the whole program: its
// bytes and the glyph each character draws.
struct SystemFace {
    std::string program;
    std::map<char32_t, uint16_t> glyphs;
    // The glyph of a character as four hex digits: its code in an
    // Identity-H font over the program.
    std::string code(char32_t c) const {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", unsigned(glyphs.at(c)));
        return std::string(hex);
    }
    // A string of those codes, as a content stream shows it: <...>.
    std::string shown(std::u32string_view s) const {
        std::string hex = "<";
        for (const char32_t c : s) hex += code(c);
        return hex + ">";
    }
};

inline const std::filesystem::path kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::filesystem::path kLohitDevanagari = "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf";

inline std::optional<SystemFace> readSystemFace(const std::filesystem::path& file) {
    std::optional<std::string> program = base::readFile(file);
    if (!program) return std::nullopt;
    auto glyphs = EmbeddedFontImport::unicodeGlyphs(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(program->data()), program->size()));
    if (!glyphs) return std::nullopt;
    return SystemFace{std::move(*program), std::move(*glyphs)};
}

inline const std::filesystem::path kNimbusSansOTF = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// The CFF program of an OpenType file and its glyphs' names, by glyph id;
// nothing when the file is missing or holds no CFF whose charset reads.
struct CFFFace {
    std::vector<uint8_t> cff;
    std::vector<std::string> names;
    // The glyph id of a name; 0 (.notdef) when the charset lacks it.
    uint32_t glyphOf(std::string_view name) const {
        const auto at = std::find(names.begin(), names.end(), name);
        return at == names.end() ? 0 : uint32_t(at - names.begin());
    }
};
inline std::optional<CFFFace> readCFFFace(const std::filesystem::path& otf) {
    const std::optional<std::string> file = base::readFile(otf);
    if (!file) return std::nullopt;
    auto cff = EmbeddedFontImport::tableData(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(file->data()), file->size()), "CFF ");
    if (!cff) return std::nullopt;
    auto names = EmbeddedFontImport::cffGlyphNames(*cff);
    if (!names) return std::nullopt;
    return CFFFace{std::move(*cff), std::move(*names)};
}

// The glyph of a font file by its name in the `post` table (format 2), and
// its advance in thousandths of an em; nothing when the file has neither.
struct NamedGlyph {
    uint16_t glyph = 0;
    double advance = 0;
};
inline std::optional<NamedGlyph> namedGlyph(const std::string& program, std::string_view name) {
    const std::span<const uint8_t> font(reinterpret_cast<const uint8_t*>(program.data()), program.size());
    const auto post = EmbeddedFontImport::tableData(font, "post");
    const auto head = EmbeddedFontImport::tableData(font, "head");
    const auto hhea = EmbeddedFontImport::tableData(font, "hhea");
    const auto hmtx = EmbeddedFontImport::tableData(font, "hmtx");
    if (!post || post->size() < 34 || !head || head->size() < 20 || !hhea || hhea->size() < 36 || !hmtx)
        return std::nullopt;
    const auto u16 = [](const std::vector<uint8_t>& t, size_t at) { return uint16_t(t[at] << 8 | t[at + 1]); };
    if (u16(*post, 0) != 2 || u16(*post, 2) != 0) return std::nullopt;
    const size_t count = u16(*post, 32);
    if (post->size() < 34 + 2 * count) return std::nullopt;
    std::vector<std::string> own;
    for (size_t at = 34 + 2 * count; at < post->size();) {
        const size_t length = (*post)[at];
        if (at + 1 + length > post->size()) break;
        own.emplace_back(reinterpret_cast<const char*>(post->data()) + at + 1, length);
        at += 1 + length;
    }
    for (size_t g = 0; g < count; ++g) {
        const size_t index = u16(*post, 34 + 2 * g);
        if (index < 258 || index - 258 >= own.size() || own[index - 258] != name) continue;
        const size_t metrics = u16(*hhea, 34), at = 4 * std::min(g, metrics - 1);
        if (metrics == 0 || at + 2 > hmtx->size()) return std::nullopt;
        return NamedGlyph{uint16_t(g), u16(*hmtx, at) * 1000.0 / u16(*head, 18)};
    }
    return std::nullopt;
}

// The program as a subsetter that keeps no `cmap` leaves it: the face
// reaches none of its glyphs by a character. Nothing when it has no `cmap`.
inline std::optional<std::string> withCmapLeftOut(std::string font) {
    const auto u16 = [&](size_t at) { return size_t(uint8_t(font[at]) << 8 | uint8_t(font[at + 1])); };
    for (size_t k = 0, n = u16(4); k < n && 12 + 16 * k + 16 <= font.size(); ++k)
        if (font.compare(12 + 16 * k, 4, "cmap") == 0) {
            font[12 + 16 * k + 3] = 'q';  // a table no reader looks for, in the same place in the directory
            return font;
        }
    return std::nullopt;
}

// The advance of a glyph of a TrueType program in thousandths of its em, as
// a PDF's widths give it (its hmtx table); nothing when the tables say none.
inline std::optional<int> thousandthsOf(const std::string& font, uint16_t glyph) {
    const auto u16 = [&](size_t at) {
        return at + 2 <= font.size() ? size_t(uint8_t(font[at]) << 8 | uint8_t(font[at + 1])) : 0;
    };
    const auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
    std::map<std::string, size_t> tables;
    for (size_t k = 0, n = u16(4); k < n && 12 + 16 * k + 16 <= font.size(); ++k)
        tables[font.substr(12 + 16 * k, 4)] = u32(12 + 16 * k + 8);
    if (!tables.count("head") || !tables.count("hhea") || !tables.count("hmtx")) return std::nullopt;
    const size_t unitsPerEm = u16(tables["head"] + 18), metrics = u16(tables["hhea"] + 34);
    if (unitsPerEm == 0 || metrics == 0) return std::nullopt;
    const size_t advance = u16(tables["hmtx"] + 4 * std::min<size_t>(glyph, metrics - 1));
    return int(std::lround(double(advance) * 1000 / double(unitsPerEm)));
}

// The catalog, the page tree and the one page of a made file: the page shows
// the content stream `contents` with the font `font` as /F1 (object numbers).
inline void writeOneFontPage(testsupport::PDFFixtureBuilder& b, int64_t catalog, int64_t pages, int64_t page,
                             int64_t font, int64_t contents, const std::string& mediaBox = "0 0 612 792") {
    const auto ref = [](int64_t n) { return std::to_string(n) + " 0 R"; };
    b.object(catalog, "<< /Type /Catalog /Pages " + ref(pages) + " >>");
    b.object(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    b.object(page, "<< /Type /Page /Parent " + ref(pages) + " /MediaBox [" + mediaBox +
                       "] /Resources << /Font << /F1 " + ref(font) + " >> >> /Contents " + ref(contents) + " >>");
}

// The font dictionary of a page made to draw DejaVu Sans (kDejaVuSans) by
// glyph codes: a Type0 font, Identity-H, over the whole program, with the
// objects of its ToUnicode map and of the program named by reference and
// `descendant` (a /W or /DW entry, or nothing) added to its CID font.
inline std::string dejaVuIdentityFont(const std::string& toUnicode, const std::string& program,
                                      const std::string& descendant = "") {
    return "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+DejaVuSans /Encoding /Identity-H /ToUnicode " +
           toUnicode +
           " /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+DejaVuSans "
           "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /CIDToGIDMap /Identity" +
           (descendant.empty() ? std::string() : " " + descendant) +
           " /FontDescriptor << /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 4 /FontBBox "
           "[-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 700 /StemV 80 "
           "/FontFile2 " +
           program + " >> >>] >>";
}

// The A4 sheet, which the export keeps as it is when it draws an imported
// page on it.
inline const std::string kA4MediaBox = "0 0 595.276 841.89";

// A one-page file made to draw DejaVu Sans by glyph codes: the content
// stream `contents` with the font of dejaVuIdentityFont as /F1, over the
// whole `program`, with the ToUnicode map `cmap` and `descendant` entries,
// on a page of `mediaBox`.
inline std::string dejaVuPagePDF(const std::string& program, const std::string& cmap, const std::string& contents,
                                 const std::string& descendant = "", const std::string& mediaBox = "0 0 612 792") {
    testsupport::PDFFixtureBuilder b;
    const int64_t catalog = b.next(), pages = b.next(), page = b.next(), stream = b.next();
    const int64_t file = b.next(), toUnicode = b.next(), font = b.next();
    const auto ref = [](int64_t n) { return std::to_string(n) + " 0 R"; };
    writeOneFontPage(b, catalog, pages, page, font, stream, mediaBox);
    b.stream(stream, "", contents);
    b.stream(file, " /Length1 " + std::to_string(program.size()), program);
    b.stream(toUnicode, "", cmap);
    b.object(font, dejaVuIdentityFont(ref(toUnicode), ref(file), descendant));
    b.trailerEntries("/Root " + ref(catalog));
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    return b.bytes();
}

// The glyph a face's glyph draws: itself, or for a composite of one glyph
// (a copy the import added at an advance of its own) that one.
inline uint16_t drawnGlyph(std::span<const uint8_t> bytes, uint16_t glyph) {
    return EmbeddedFontImport::drawnGlyphOf(bytes, glyph).value_or(glyph);
}

// What the text objects of an imported page read, and the glyphs their runs
// draw through the faces the import embedded, in the order of each run's
// text. Characters `skipped` says are left out; of the others, those whose
// glyph `counted` accepts are listed in `drawn`, and those the run's face
// does not reach in `missing` ("U+0915 "). `notEmbedded` names the text
// objects with a run in no embedded face. With `throughCopies`, a glyph
// copy counts as the glyph it draws.
struct PageRunGlyphs {
    std::string text;
    std::vector<uint16_t> drawn;
    std::string missing;
    std::string notEmbedded;
};
inline PageRunGlyphs pageRunGlyphs(const OrvPDFPageResult& page, bool throughCopies,
                                   const std::function<bool(char32_t)>& skipped = {},
                                   const std::function<bool(uint16_t)>& counted = {}) {
    std::map<std::string, std::map<char32_t, uint16_t>> faces;
    for (const auto& [id, bytes] : page.embeddedFonts) {
        faces[id] = EmbeddedFontImport::unicodeGlyphs(bytes).value_or(std::map<char32_t, uint16_t>{});
        if (throughCopies)
            for (auto& [ch, glyph] : faces[id]) glyph = drawnGlyph(bytes, glyph);
    }
    PageRunGlyphs out;
    for (const Annotation& a : page.annots) {
        if (a.type != "text" || !a.text) continue;
        out.text += *a.text;
        for (const TextLayout::Run& run : TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a)).runsLocal) {
            const auto face = run.embeddedFontId ? faces.find(*run.embeddedFontId) : faces.end();
            if (face == faces.end()) {
                out.notEmbedded += "\"" + *a.text + "\" ";
                continue;
            }
            for (size_t i = 0; i < run.text.size();) {
                const char32_t ch = base::decodeUtf8(run.text, i);
                if (skipped && skipped(ch)) continue;
                const auto g = face->second.find(ch);
                if (g == face->second.end()) {
                    char name[16];
                    std::snprintf(name, sizeof name, "U+%04X ", unsigned(ch));
                    out.missing += name;
                } else if (!counted || counted(g->second)) {
                    out.drawn.push_back(g->second);
                }
            }
        }
    }
    return out;
}

inline const std::filesystem::path kGofpdf = "/usr/share/gocode/src/github.com/jung-kurt/gofpdf/pdf/reference";

inline std::filesystem::path unpackedCache() {
    return testsupport::testdataCache("ORV_PDF_TESTDATA_CACHE", "pdf-testdata");
}

inline std::vector<std::filesystem::path> realFiles() {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(kGofpdf, ec))
        if (entry.path().extension() == ".pdf") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    const fs::path cache = unpackedCache();
    files.push_back("/usr/share/doc/asymptote/asymptote.pdf");
    files.push_back(cache / "usr/lib/R/site-library/tikzDevice/doc/tikzDevice.pdf");
    files.push_back(cache / "usr/share/doc/debian-edu-doc-ja/debian-edu-bookworm-manual.pdf");
    files.push_back(cache / "usr/share/doc/debian-edu-doc-ja/debian-edu-bullseye-manual.pdf");
    files.push_back(cache / "usr/share/circos/tools/connectogram/connectogram.ai");
    return files;
}

inline std::string realFileTestName(const ::testing::TestParamInfo<std::filesystem::path>& info) {
    std::string name = info.param.stem().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// The objects of a page (from 0) as the import converts it; none when the
// file or the page does not convert.
inline std::optional<JSONValue::Array> importedPageObjects(const std::filesystem::path& path, int64_t page = 0) {
    const std::optional<std::string> bytes = base::readFile(path);
    if (!bytes) return std::nullopt;
    const std::shared_ptr<OrvPDFDocument> doc = OrvPDFDocument::create(PDFBytes::copyOf(*bytes));
    if (!doc) return std::nullopt;
    const std::optional<OrvPDFPageDictionary> converted = doc->convertPage(page, 0, 0, {});
    const JSONValue* annots = converted ? converted->entries.find("annots") : nullptr;
    if (!annots || !annots->ifArray()) return std::nullopt;
    return *annots->ifArray();
}

// The texts of a page's imported text objects (page from 0), each followed
// by one space; empty when the file or the page does not convert.
inline std::string importedPageText(const std::filesystem::path& path, int64_t page) {
    const std::optional<JSONValue::Array> annots = importedPageObjects(path, page);
    if (!annots) return {};
    std::string text;
    for (const JSONValue& a : *annots) {
        const JSONObject* o = a.ifObject();
        const JSONValue* type = o ? o->find("type") : nullptr;
        const JSONValue* t = o ? o->find("text") : nullptr;
        if (type && type->ifString() && *type->ifString() == "text" && t && t->ifString()) text += *t->ifString() + " ";
    }
    return text;
}

// The whole of a gzipped file, unpacked in memory; none when it cannot be
// read to its end.
inline std::optional<std::string> readGzipped(const std::filesystem::path& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) return std::nullopt;
    std::string bytes;
    char buffer[1 << 16];
    int n = 0;
    while ((n = gzread(file, buffer, sizeof buffer)) > 0) bytes.append(buffer, size_t(n));
    const bool whole = n == 0;
    gzclose(file);
    if (!whole) return std::nullopt;
    return bytes;
}
