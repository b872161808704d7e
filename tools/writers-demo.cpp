// writers-demo OUTDIR
//
// Writes one file of each kind the export writers produce into OUTDIR and
// says what it wrote:
//   writers-demo.pdf  text in four standard fonts (WinAnsi) and Japanese and
//                     Latin text in an embedded subset of the CJK slot's font
//   writers-demo.png  a small RGBA gradient
//   writers-demo.zip  a stored archive holding a text file and both of the above
// Exits 1 with a message when OUTDIR is not a writable folder or a file could
// not be made.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/export/PDFContentStream.h"
#include "VeziDova/export/PDFValue.h"
#include "VeziDova/export/PDFWriter.h"
#include "VeziDova/codecs/PNGEncoder.h"
#include "VeziDova/codecs/WinAnsiEncoding.h"
#include "VeziDova/codecs/ZipWriter.h"
#include "VeziDova/export/EmbeddedFontRegistry.h"
#include "VeziDova/text/FontEmbedSource.h"
#include "base/CommandLine.h"
#include "base/FileIO.h"
#include "base/Utf.h"

namespace fs = std::filesystem;

namespace {

// Thrown by the drawing, building and writing helpers below and caught in main, which prints the
// message after the program's name and exits with 1. It does not derive from std::exception, so
// main needs a catch clause of its own for it.
struct Failure {
    std::string message;
};

// A folder we can create files in. Asking the permission bits is not enough
// (root passes them, and some file systems refuse anyway), so a probe file is
// made and removed.
std::optional<std::string> unwritableReason(const fs::path& dir) {
    // With an error code passed in, these checks do not throw. A path that cannot be examined
    // reads as false and comes back as one of the reasons below.
    std::error_code ec;
    if (!fs::exists(dir, ec)) return "output folder does not exist: " + dir.string();
    if (!fs::is_directory(dir, ec)) return "output path is not a folder: " + dir.string();
    // mkstemp overwrites the six X characters in place, so the path must sit in a writable string.
    // Afterwards probe holds the name really created, which is the one unlink needs.
    std::string probe = (dir / ".writers-demo-probe-XXXXXX").string();
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return "cannot write into the output folder: " + dir.string();
    ::close(fd);
    ::unlink(probe.c_str());
    return std::nullopt;
}

struct StandardFont {
    // The name that content stream operators use for the font. The page's Font dictionary must
    // hold the same name, or text drawn with it finds no font.
    const char* resource;
    const char* baseFont;
};
constexpr StandardFont kStandardFonts[] = {
    {"F1", "Helvetica"}, {"F2", "Helvetica-Bold"}, {"F3", "Times-Roman"}, {"F4", "Courier"}};

struct PdfResult {
    std::vector<uint8_t> bytes;
    std::vector<std::string> embedded;  // one line per embedded font
};

// Text drawn through one embedded font: every character must resolve to the
// same font, as a page sink requires of a run.
void drawEmbeddedRun(PDFWriter& writer, EmbeddedFontRegistry& registry, PDFContentStream& content,
                     PDFValue::Dict& fontResources, std::u32string_view scalars, int64_t family, double size,
                     double x, double y) {
    std::string utf8;
    for (char32_t c : scalars) base::appendUtf8(utf8, c);
    const FontEmbedSource& source = registry.source();
    std::vector<uint16_t> glyphs;
    // Empty until the first character has been resolved. From then on it is the font every later
    // character has to match.
    std::optional<int64_t> key;
    for (char32_t c : scalars) {
        auto g = source.resolveGlyph(family, false, false, c);
        if (!g) throw Failure{"no embeddable glyph for a character of \"" + utf8 + "\""};
        if (key && *key != g->fontKey) throw Failure{"\"" + utf8 + "\" needs more than one font"};
        key = g->fontKey;
        // One glyph is added per character, so glyphs[i] belongs to scalars[i]. The next loop
        // relies on that pairing.
        glyphs.push_back(g->glyphId);
    }
    std::optional<EmbeddedFontResource> resource;
    // Each glyph goes to the registry with its character, not just the first, because the subset
    // written later has to cover the whole run. The key is the same throughout, so the result of
    // the last pass serves for drawing.
    for (size_t i = 0; i < glyphs.size(); ++i) {
        resource = registry.resourceName(writer, *key, glyphs[i], scalars[i]);
        if (!resource) throw Failure{"the font of \"" + utf8 + "\" cannot be embedded"};
    }
    // Reached only with empty text: neither loop ran, key is still empty and there is nothing to
    // draw.
    if (!resource) return;
    content.showGlyphs(resource->resourceName, size, 1, 0, 0, 1, x, y, glyphs, 0.1, 0.1, 0.35);
    // The dictionary is a plain sequence of pairs that is appended to, so a second run in the same
    // font would enter its name twice without this search.
    for (const auto& [name, value] : fontResources) {
        if (name == resource->resourceName) return;
    }
    fontResources.emplace_back(resource->resourceName, PDFValue::ref(resource->objId));
}

void drawStandardText(PDFContentStream& content, const char* resource, double size, double x, double y,
                      std::string_view utf8) {
    // Checked before drawing, so a character outside the encoding stops the program with the text
    // in its message.
    if (!WinAnsiEncoding::canEncode(utf8)) throw Failure{"not WinAnsi text: " + std::string(utf8)};
    content.showText(resource, size, 1, 0, 0, 1, x, y, utf8, 0, 0, 0);
}

PdfResult makePdf() {
    PDFWriter writer;
    // The page names its parent and the parent lists the page, so one id must exist before its
    // object does. This one is reserved here and given its content by writer.set near the end.
    const int64_t pagesId = writer.allocateId();
    auto registry = EmbeddedFontRegistry::make(AnnotFontEmbedding::embedSource());

    PDFValue::Dict fontResources;
    for (const auto& f : kStandardFonts) {
        const int64_t id = writer.add(PDFValue::dict({{"Type", PDFValue::name("Font")},
                                                      {"Subtype", PDFValue::name("Type1")},
                                                      {"BaseFont", PDFValue::name(f.baseFont)},
                                                      {"Encoding", PDFValue::name("WinAnsiEncoding")}}));
        fontResources.emplace_back(f.resource, PDFValue::ref(id));
    }

    PDFContentStream content;
    // A thin rule under the title, so the page is not text alone.
    content.setStrokeRGB(0.2, 0.4, 0.8);
    content.setLineWidth(1.5);
    // PDF coordinates start at the bottom left, in points. On the 595 by 842 page this line runs
    // 72 below the top edge, with a margin of 56 on both sides (595 - 539 = 56).
    content.moveTo(56, 770);
    content.lineTo(539, 770);
    content.stroke();

    drawStandardText(content, "F2", 20, 56, 780, "Orvanta writers demo");
    drawStandardText(content, "F1", 12, 56, 740, "Helvetica, WinAnsi: caf\u00e9, na\u00efve, \u201cquotes\u201d \u2014 5 \u20ac");
    drawStandardText(content, "F3", 12, 56, 720, "Times-Roman: The quick brown fox jumps over the lazy dog.");
    // Parentheses and the backslash have a meaning of their own inside PDF string literals, so
    // this line also exercises their escaping.
    drawStandardText(content, "F4", 11, 56, 700, "Courier: 0123456789 {}[]() \\ # % & *");

    drawEmbeddedRun(writer, *registry, content, fontResources, U"\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8", 1, 24,
                    56, 650);
    drawEmbeddedRun(writer, *registry, content, fontResources, U"IPAPGothic subset: Orvanta ABC 123", 1, 14, 56, 620);

    // The stream's bytes are taken here, so all drawing has to come before this line.
    const int64_t contentsId = writer.add(PDFValue::stream({}, content.bytes()));
    // fontResources is moved into the page, so no run may add a font after this.
    const int64_t pageId = writer.add(PDFValue::dict(
        {{"Type", PDFValue::name("Page")},
         {"Parent", PDFValue::ref(pagesId)},
         {"MediaBox", PDFValue::array({PDFValue::integer(0), PDFValue::integer(0), PDFValue::integer(595),
                                       PDFValue::integer(842)})},
         {"Resources", PDFValue::dict({{"Font", PDFValue::dict(std::move(fontResources))}})},
         {"Contents", PDFValue::ref(contentsId)}}));

    // Must follow the last embedded run, when the used glyphs are known, and precede fileData. The
    // page can already refer to the fonts because their object ids were handed out while drawing.
    const std::vector<int64_t> standIns = registry->writeFonts(writer);
    if (!standIns.empty()) throw Failure{"an embedded font could not be subset"};

    writer.set(pagesId, PDFValue::dict({{"Type", PDFValue::name("Pages")},
                                        {"Kids", PDFValue::array({PDFValue::ref(pageId)})},
                                        {"Count", PDFValue::integer(1)}}));
    const int64_t catalogId =
        writer.add(PDFValue::dict({{"Type", PDFValue::name("Catalog")}, {"Pages", PDFValue::ref(pagesId)}}));

    PdfResult result;
    result.bytes = writer.fileData(catalogId);
    for (int64_t key : registry->order()) {
        const FontState& s = registry->states().at(key);
        result.embedded.push_back(s.resourceName + " " + EmbeddedFontRegistry::subsetTag(s.objId) + "+…, " +
                                  std::to_string(s.usedGlyphs.size()) + " glyphs");
    }
    return result;
}

// Both sides must be at least 2, because the ramps divide by width - 1 and height - 1.
std::vector<uint8_t> makePng(int64_t width, int64_t height) {
    std::vector<uint8_t> rgba;
    rgba.reserve(static_cast<size_t>(width * height * 4));
    for (int64_t y = 0; y < height; ++y) {
        for (int64_t x = 0; x < width; ++x) {
            // Red rises from 0 in the first column to 255 in the last; at width 256 that is one
            // step per column. Green does the same down the rows: at height 64, row 1 gives 255 /
            // 63 = 4. Blue mirrors red, so the two add up to 255 in every pixel.
            rgba.push_back(static_cast<uint8_t>(255 * x / (width - 1)));
            rgba.push_back(static_cast<uint8_t>(255 * y / (height - 1)));
            rgba.push_back(static_cast<uint8_t>(255 - 255 * x / (width - 1)));
            rgba.push_back(255);
        }
    }
    auto png = PNGEncoder::encodeRGBA(rgba, width, height, 96.0);
    if (!png) throw Failure{"the PNG encoder refused the gradient"};
    return *png;
}

std::vector<uint8_t> makeZip(const std::vector<uint8_t>& pdf, const std::vector<uint8_t>& png) {
    const std::string readme =
        "Orvanta writers demo \u2014 \u65e5\u672c\u8a9e\n"
        "demo.pdf: standard fonts and an embedded subset font\n"
        "gradient.png: 8-bit RGBA gradient\n";
    ZipWriter zip;
    // The iterator pair copies the text without its terminating null.
    zip.addFile("readme.txt", std::vector<uint8_t>(readme.begin(), readme.end()));
    zip.addFile("gradient.png", png);
    zip.addFile("demo.pdf", pdf);
    return zip.finish();
}

void writeOut(const fs::path& path, const std::vector<uint8_t>& bytes, const std::string& what) {
    std::string error;
    // The view carries an explicit length, so zero bytes inside the binary data do not cut it
    // short.
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!base::writeFileAtomically(path, view, &error)) throw Failure{"cannot write " + path.string() + ": " + error};
    std::printf("wrote %s (%zu bytes): %s\n", path.string().c_str(), bytes.size(), what.c_str());
}

int run(int argc, char** argv) {
    constexpr const char* kUsage =
        "usage: writers-demo OUTDIR\n"
        "  writes a PDF, a PNG and a ZIP file made by the program's own writers into OUTDIR\n";
    // Comes before the argument count is checked, so that a standard switch is not taken for
    // OUTDIR.
    if (const auto done = base::cli::answerStandardSwitches("writers-demo", kUsage, argc, argv)) return *done;
    // Wrong usage returns 2, which keeps it apart from the 1 that other failures give.
    if (argc != 2 || argv[1][0] == '\0') {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const fs::path dir(argv[1]);
    if (auto reason = unwritableReason(dir)) {
        std::fprintf(stderr, "writers-demo: %s\n", reason->c_str());
        return 1;
    }

    // All three results are built in memory before the first is written, so a failure while
    // building leaves no output file behind. The archive holds the same PDF and PNG bytes that are
    // written beside it.
    const PdfResult pdf = makePdf();
    const std::vector<uint8_t> png = makePng(256, 64);
    const std::vector<uint8_t> zip = makeZip(pdf.bytes, png);

    std::string fonts = "standard fonts";
    for (const auto& f : kStandardFonts) fonts += std::string(" ") + f.baseFont;
    for (const auto& e : pdf.embedded) fonts += "; embedded " + e;
    writeOut(dir / "writers-demo.pdf", pdf.bytes, "1 page, " + fonts);
    writeOut(dir / "writers-demo.png", png, "256x64 RGBA gradient");
    writeOut(dir / "writers-demo.zip", zip, "3 stored entries: readme.txt, gradient.png, demo.pdf");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const Failure& f) {
        std::fprintf(stderr, "writers-demo: %s\n", f.message.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "writers-demo: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "writers-demo: unexpected failure\n");
    }
    // Every catch clause ends up here, so any exception becomes exit status 1.
    return 1;
}
