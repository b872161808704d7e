// ctest-labels: pdfimport
// Streams whose FlateDecode or LZWDecode data breaks off (damage inside the
// data, a file cut short): what came out before the damage is kept, as
// poppler draws it, and the page's report says how far the stream reads.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/model/JSONIO.h"
#include "testsupport/ImageURLPixels.h"
#include "testsupport/JsonFields.h"
#include "testsupport/PDFFixtureBuilder.h"
#include "testsupport/PNGFile.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace {

using testsupport::PDFFixtureBuilder;

// A stored DEFLATE block holding `data` whose length field says `claimed`.
std::string storedBlock(std::string_view data, bool final, size_t claimed) {
    const auto len = uint16_t(claimed);
    std::string out;
    out += char(final ? 1 : 0);
    out += char(len & 0xFF);
    out += char(len >> 8);
    out += char(~len & 0xFF);
    out += char((~len >> 8) & 0xFF);
    out += data;
    return out;
}

// How the FlateDecode data of a stream breaks off.
enum class Break {
    none,           // whole
    badBlock,       // a stored block of the first part, then a block of the reserved type
    storedCut,      // one stored block that claims the whole data, cut after the first part
    compressedCut,  // zlib's compression of the whole data, cut where its output reaches the first part
    lzwBadCode      // LZW codes of the whole data, a code the table does not hold yet after the first part
};

// LZW codes of `data`, MSB first: a clear code before every 200 bytes and
// each byte its own 9-bit code (the table then never grows past 9 bits),
// then the end-of-data code. With `badAt`, a code past the table stands
// before byte `badAt`.
std::string lzwCodes(std::string_view data, size_t badAt = std::string::npos) {
    std::vector<unsigned> codes;
    for (size_t k = 0; k < data.size(); ++k) {
        if (k == badAt) codes.push_back(511);
        if (k % 200 == 0) codes.push_back(256);
        codes.push_back(uint8_t(data[k]));
    }
    codes.push_back(257);
    std::string out;
    unsigned bits = 0, held = 0;
    for (const unsigned code : codes) {
        held = (held << 9) | code;
        for (bits += 9; bits >= 8; bits -= 8) out += char((held >> (bits - 8)) & 0xFF);
        held &= (1u << bits) - 1;
    }
    if (bits > 0) out += char((held << (8 - bits)) & 0xFF);
    return out;
}

bool isLZW(Break how) { return how == Break::lzwBadCode; }

// zlib-wrapped data of `whole` that breaks off after its first `part` bytes.
std::string brokenFlate(const std::string& whole, size_t part, Break how) {
    const std::string header = "\x78\x01";
    switch (how) {
        case Break::none: return testsupport::zlibCompress(whole);
        case Break::lzwBadCode: return lzwCodes(whole, part);
        case Break::badBlock: return header + storedBlock(whole.substr(0, part), false, part) + "\x07";
        case Break::storedCut: return header + storedBlock(whole.substr(0, part), true, whole.size());
        case Break::compressedCut: {
            const std::string packed = testsupport::zlibCompress(whole);
            // The shortest cut of the compressed bytes whose output reaches the part.
            for (size_t cut = 3; cut < packed.size(); ++cut) {
                z_stream z{};
                inflateInit(&z);
                std::string out(whole.size(), '\0');
                z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
                z.avail_in = uInt(cut);
                z.next_out = reinterpret_cast<Bytef*>(out.data());
                z.avail_out = uInt(out.size());
                inflate(&z, Z_SYNC_FLUSH);
                const size_t got = z.total_out;
                inflateEnd(&z);
                if (got >= part) return packed.substr(0, cut);
            }
            return packed;
        }
    }
    return {};
}

// The samples of a 40 × 40 grey picture as a case cuts them: filtered and
// broken off as `how` says, or, with Break::none and `part` short of the
// whole, fewer samples unfiltered; and the image dictionary's entries.
struct CutSamples {
    std::string data, entries;
};
CutSamples cutGreySamples(const std::string& samples, size_t part, Break how) {
    const bool filtered = how != Break::none || part == samples.size();
    return {filtered ? brokenFlate(samples, part, how) : samples.substr(0, part),
            "/Type /XObject /Subtype /Image /Width 40 /Height 40 /ColorSpace /DeviceGray /BitsPerComponent 8" +
                std::string(!filtered    ? ""
                            : isLZW(how) ? " /Filter /LZWDecode"
                                         : " /Filter /FlateDecode")};
}

// What zlib gives of the data before it breaks off.
std::string zlibPrefix(const std::string& data, size_t room) {
    z_stream z{};
    inflateInit(&z);
    std::string out(room, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    while (inflate(&z, Z_SYNC_FLUSH) == Z_OK && z.avail_in > 0) {
    }
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

std::string pageFile(const std::string& pageEntries, const std::vector<std::pair<std::string, std::string>>& streams) {
    PDFFixtureBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.object(3, "<< /Type /Page /Parent 2 0 R " + pageEntries + " >>");
    int64_t n = 4;
    for (const auto& [entries, data] : streams) b.stream(n++, entries, data);
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(PDFFixtureBuilder::Xref::table);
    return b.bytes();
}

struct Converted {
    std::vector<JSONObject> annots;
    ImportReport report;
};

Converted convert(const std::string& file) {
    Converted out;
    const std::shared_ptr<OrvPDFDocument> doc = OrvPDFDocument::create(PDFBytes::copyOf(file));
    if (!doc) return out;
    const std::optional<OrvPDFPageDictionary> page = doc->convertPage(0, 0, 0, {});
    if (!page) return out;
    out.report = ImportReport::fromJSON(page->entries.find(kImportReportKey));
    if (const JSONValue* annots = page->entries.find("annots"); annots && annots->ifArray())
        for (const JSONValue& a : *annots->ifArray())
            if (const JSONObject* o = a.ifObject()) out.annots.push_back(*o);
    return out;
}

std::vector<std::string> filterLines(const ImportReport& report) {
    std::vector<std::string> out;
    for (const ImportOmission& e : report.entries())
        if (e.kind == ImportOmissionKind::failedFilter || e.kind == ImportOmissionKind::undecodedImage)
            out.push_back(e.detail);
    return out;
}

std::optional<testsupport::RgbPicture> popplerDrawing(testsupport::ScratchDir& dir, const std::string& name,
                                                      const std::string& file) {
    const auto pdf = dir.write(name + ".pdf", file);
    const auto r = testsupport::runOnPath(
        "pdftoppm", {"-r", "72", "-singlefile", "-png", pdf.string(), (dir.path() / name).string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return testsupport::readPNGOverWhite(dir.path() / (name + ".png"));
}

bool blueAt(const testsupport::RgbPicture& p, int64_t x, int64_t y) {
    const uint8_t* px = &p.rgb[size_t(y * p.width + x) * 3];
    return px[2] > 200 && px[0] < 100 && px[1] < 100;
}

// Ten blue squares in a row along the bottom of a 300 × 100 page.
constexpr int kSquares = 10;
std::string square(int k) { return "0 0 1 rg " + std::to_string(10 + 25 * k) + " 10 10 10 re f\n"; }

// The squares poppler draws along the row.
int squaresDrawn(const testsupport::RgbPicture& p) {
    int count = 0;
    for (int k = 0; k < kSquares; ++k) count += blueAt(p, 15 + 25 * k, 85) ? 1 : 0;
    return count;
}

}  // namespace

// A page's content stream, or a form's, whose data breaks off is drawn as
// far as its operators came out whole, as poppler draws it: an operator cut
// in two, or operands whose operator was lost, are not run. Before, the whole
// stream was lost and the page was blank. The report names the filter and
// how far the stream reads.
TEST(PDFBrokenOffStreams, AContentStreamThatBreaksOffRunsTheOperatorsThatCameOutWhole) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    std::string content;
    for (int k = 0; k < kSquares; ++k) content += square(k);
    // Where each square's line ends.
    const auto endOf = [&](int squares) { return square(0).size() * size_t(squares); };
    struct Case {
        const char* name;
        Break how;
        size_t part;  // bytes the data holds before it breaks off
        bool inForm;
        int drawn;  // squares expected, and poppler draws
    };
    const std::vector<Case> cases = {
        {"whole", Break::none, content.size(), false, 10},
        {"a block of no type after the fourth square", Break::badBlock, endOf(4), false, 4},
        {"broken off inside the fifth square's operands", Break::badBlock, endOf(4) + 14, false, 4},
        {"broken off inside an operator", Break::badBlock, endOf(6) - 3, false, 5},
        {"a stored block cut short", Break::storedCut, endOf(7) + 5, false, 7},
        {"compressed data cut short", Break::compressedCut, endOf(6) + 3, false, 6},
        {"a form's content broken off", Break::badBlock, endOf(3) + 9, true, 3},
        {"LZW: whole", Break::none, content.size(), false, 10},
        {"LZW: a code past the table inside the sixth square's operands", Break::lzwBadCode, endOf(5) + 4, false, 5},
        {"LZW: a form's content with a code past the table before a fill", Break::lzwBadCode, endOf(3) - 2, true, 2},
    };
    testsupport::ScratchDir dir("brokenoff");
    ASSERT_TRUE(dir.ok());
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool lzw = isLZW(c.how) || std::string_view(c.name).starts_with("LZW");
        const std::string data = lzw && c.how == Break::none ? lzwCodes(content) : brokenFlate(content, c.part, c.how);
        const std::string filter = lzw ? "LZWDecode" : "FlateDecode";
        const std::string file =
            c.inForm ? pageFile("/MediaBox [0 0 300 100] /Contents 4 0 R /Resources << /XObject << /Fm1 5 0 R >> >>",
                                {{"", "/Fm1 Do\n"},
                                 {"/Type /XObject /Subtype /Form /BBox [0 0 300 100] /Filter /" + filter, data}})
                     : pageFile("/MediaBox [0 0 300 100] /Contents 4 0 R", {{"/Filter /" + filter, data}});
        const Converted page = convert(file);
        const auto squares = std::count_if(page.annots.begin(), page.annots.end(), [](const JSONObject& o) {
            const JSONValue* type = o.find("type");
            return type && type->ifString() && *type->ifString() != "text";
        });
        EXPECT_EQ(squares, c.drawn);
        const auto poppler = popplerDrawing(dir, "case" + std::to_string(++k), file);
        ASSERT_TRUE(poppler);
        EXPECT_EQ(squaresDrawn(*poppler), c.drawn);

        std::vector<std::string> said;
        if (c.how != Break::none) {
            // What came out, up to the end of its last operator that white
            // space follows.
            const std::string out = lzw ? content.substr(0, c.part) : zlibPrefix(data, content.size());
            size_t kept = 0;
            for (const std::string op : {" rg ", " re ", " f\n"})
                if (const size_t at = out.rfind(op); at != std::string::npos) kept = std::max(kept, at + op.size() - 1);
            said.push_back(filter + " (" + (c.inForm ? "" : "object 4 ") + "broken off after " + std::to_string(kept) +
                           " bytes)");
        }
        EXPECT_EQ(filterLines(page.report), said);
    }
}

// A stored block whose length and its complement disagree is damage, as
// zlib reads it: the page draws what came out before that block, and the
// report names the filter. Before, the complement was not looked at, so a
// length the damage had changed was believed, and zero bytes read as empty
// blocks without a word. (Poppler believes the length; MuPDF, through zlib,
// loses the whole stream here.)
TEST(PDFBrokenOffStreams, AStoredBlockWhoseLengthsDisagreeEndsTheStreamAndIsNamed) {
    ORV_REQUIRE_PROGRAM("mutool");
    std::string content;
    for (int k = 0; k < kSquares; ++k) content += square(k);
    const size_t part = square(0).size() * 3;
    // The rest of the squares in a stored block whose complement is off by one bit.
    std::string badRest = storedBlock(content.substr(part), true, content.size() - part);
    badRest[3] = char(badRest[3] ^ 0x10);
    struct Case {
        const char* name;
        std::string data;
        int drawn;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"three squares, then a block whose complement is off",
         "\x78\x01" + storedBlock(content.substr(0, part), false, part) + badRest, 3,
         "FlateDecode (object 4 broken off after " + std::to_string(part - 1) + " bytes)"},
        {"zero bytes after the zlib header", "\x78\x01" + std::string(16, '\0'), 0, "FlateDecode"},
    };
    testsupport::ScratchDir dir("badcomplement");
    ASSERT_TRUE(dir.ok());
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // zlib gives the squares before the bad block, and refuses the rest.
        EXPECT_EQ(zlibPrefix(c.data, content.size()), content.substr(0, square(0).size() * size_t(c.drawn)));
        const std::string file =
            pageFile("/MediaBox [0 0 300 100] /Contents 4 0 R", {{"/Filter /FlateDecode", c.data}});
        const Converted page = convert(file);
        EXPECT_EQ(int(page.annots.size()), c.drawn);
        EXPECT_EQ(filterLines(page.report), std::vector<std::string>{c.said});
        if (c.drawn > 0) continue;
        const std::string name = "case" + std::to_string(++k);
        const auto pdf = dir.write(name + ".pdf", file);
        const auto png = dir.path() / (name + ".png");
        testsupport::runOnPath("mutool", {"draw", "-q", "-r", "72", "-o", png.string(), pdf.string()});
        const auto mupdf = testsupport::readPNGOverWhite(png);
        ASSERT_TRUE(mupdf);
        EXPECT_EQ(squaresDrawn(*mupdf), 0);
    }
}

// An image whose data breaks off, or stops short, shows the pixels that came
// out, as poppler draws them; the samples after them read as ones (white
// here) and the report names the row where the data ends. Before, the whole
// image was lost (a grey placeholder). An image not one pixel of which came
// out is lost as before.
TEST(PDFBrokenOffStreams, AnImageWhoseDataBreaksOffShowsTheRowsThatCameOut) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    constexpr int kSide = 40;
    std::string samples;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) samples += char(60 + (x / 10 + y / 10) % 2 * 60);
    const size_t row = kSide;
    struct Case {
        const char* name;
        Break how;  // none with `part` short of the whole: the stream holds fewer samples, unfiltered
        size_t part;
        int rows;  // rows drawn (0: no pixels at all)
        std::string said;
    };
    const std::vector<Case> cases = {
        {"whole", Break::none, samples.size(), kSide, ""},
        {"a block of no type after 15 rows", Break::badBlock, 15 * row, 15, "FlateDecode (ends in row 16 of 40)"},
        {"a stored block cut inside row 26", Break::storedCut, 25 * row + 7, 25, "FlateDecode (ends in row 26 of 40)"},
        {"compressed data cut short", Break::compressedCut, 30 * row, 30, ""},
        {"unfiltered data of 20 rows and a few samples", Break::none, 20 * row + 3, 20,
         "short image data (ends in row 21 of 40)"},
        {"no samples", Break::none, 0, 0, "short image data"},
        {"LZW: a code past the table inside row 13", Break::lzwBadCode, 12 * row + 20, 12,
         "LZWDecode (ends in row 13 of 40)"},
    };
    testsupport::ScratchDir dir("brokenimage");
    ASSERT_TRUE(dir.ok());
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [data, entries] = cutGreySamples(samples, c.part, c.how);
        const std::string file =
            pageFile("/MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /XObject << /Im1 5 0 R >> >>",
                     {{"", "q 40 0 0 40 30 30 cm /Im1 Do Q\n"}, {entries, data}});
        const Converted page = convert(file);
        ASSERT_EQ(page.annots.size(), 1u);
        const JSONValue* url = page.annots[0].find("dataUrl");
        ASSERT_TRUE(url && url->ifString());
        const std::optional<RgbaImageData> pixels = testsupport::pixelsOfDataURL(*url->ifString());
        ASSERT_TRUE(pixels);
        int rows = 0;
        if (c.rows > 0) {
            ASSERT_EQ(pixels->width, kSide);
            ASSERT_EQ(pixels->height, kSide);
            // Looked at in the last columns: a row the data ends in shows
            // the samples it holds. The samples are never white.
            for (int y = 0; y < kSide; ++y) rows += pixels->pixels[size_t(y * kSide + 38) * 4] != 255 ? 1 : 0;
            // The rows that came out are the first, with their own samples;
            // the rest are opaque white.
            for (int y = 0; y < kSide; ++y) {
                const uint8_t* px = &pixels->pixels[size_t(y * kSide + 38) * 4];
                const uint8_t grey = y < rows ? uint8_t(samples[size_t(y * kSide + 38)]) : 255;
                EXPECT_EQ(std::vector<uint8_t>(px, px + 4), (std::vector<uint8_t>{grey, grey, grey, 255})) << y;
            }
        } else {
            // The placeholder of an image that gives no pixels.
            EXPECT_EQ(pixels->width, 1);
        }
        const std::vector<std::string> said = filterLines(page.report);
        if (c.how == Break::compressedCut) {
            // As far as zlib reads the data.
            const size_t out = zlibPrefix(data, samples.size()).size();
            int reach = 0;
            for (size_t y = 0; y * row + 38 < out; ++y) ++reach;
            EXPECT_EQ(rows, reach);
            EXPECT_EQ(said, std::vector<std::string>{"FlateDecode (ends in row " + std::to_string(out / row + 1) +
                                                     " of 40)"});
        } else {
            EXPECT_EQ(rows, c.rows);
            EXPECT_EQ(said, c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said});
        }

        // Poppler draws the same rows (at 72 dpi one pixel a row), the rest
        // of the image's square left white; a row its smoothing shares with
        // the white below is not counted.
        const auto poppler = popplerDrawing(dir, "image" + std::to_string(++k), file);
        ASSERT_TRUE(poppler);
        int popplerRows = 0;
        for (int y = 30; y < 70; ++y) {
            const uint8_t* px = &poppler->rgb[size_t(y * poppler->width + 30 + 38) * 3];
            popplerRows += px[0] < 150 ? 1 : 0;
        }
        if (c.how == Break::compressedCut) {
            // Poppler's own inflate reads the bits missing at the end as
            // zeros and may give one row more than zlib reads.
            EXPECT_GE(popplerRows, rows);
            EXPECT_LE(popplerRows, rows + 1);
        } else if (c.rows > 0) {
            EXPECT_EQ(popplerRows, rows);
        }
    }
}

// The rows a colour image's data leaves out are painted in the colour its
// samples of all ones give (white in grey and RGB, black in CMYK), as poppler
// paints them over what lies below. Before, they were left clear and the
// red under the image showed through.
TEST(PDFBrokenOffStreams, TheRowsAnImageLeavesOutArePaintedAsPopplerPaintsThem) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    constexpr int kSide = 40, kRows = 20;
    struct Case {
        const char* space;
        int components;
        Break how;  // none: the stream holds fewer samples, unfiltered
    };
    const std::vector<Case> cases = {
        {"DeviceGray", 1, Break::none},    {"DeviceRGB", 3, Break::none},       {"DeviceCMYK", 4, Break::none},
        {"DeviceRGB", 3, Break::badBlock}, {"DeviceCMYK", 4, Break::storedCut},
    };
    testsupport::ScratchDir dir("shortcolour");
    ASSERT_TRUE(dir.ok());
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.space) + (c.how == Break::none ? "" : " filtered"));
        const size_t row = size_t(kSide * c.components);
        const std::string samples(row * kSide, char(90));
        const std::string data =
            c.how == Break::none ? samples.substr(0, row * kRows) : brokenFlate(samples, row * kRows, c.how);
        const std::string file =
            pageFile("/MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /XObject << /Im1 5 0 R >> >>",
                     {{"", "1 0 0 rg 0 0 100 100 re f q 40 0 0 40 30 30 cm /Im1 Do Q\n"},
                      {"/Type /XObject /Subtype /Image /Width 40 /Height 40 /ColorSpace /" + std::string(c.space) +
                           " /BitsPerComponent 8" + (c.how == Break::none ? "" : " /Filter /FlateDecode"),
                       data}});
        const Converted page = convert(file);
        // The red square below and the image.
        ASSERT_EQ(page.annots.size(), 2u);
        const JSONValue* url = page.annots[1].find("dataUrl");
        ASSERT_TRUE(url && url->ifString());
        const std::optional<RgbaImageData> pixels = testsupport::pixelsOfDataURL(*url->ifString());
        ASSERT_TRUE(pixels);
        ASSERT_EQ(pixels->width, kSide);
        ASSERT_EQ(pixels->height, kSide);
        const auto poppler = popplerDrawing(dir, "short" + std::to_string(++k), file);
        ASSERT_TRUE(poppler);
        // Rows well inside the part left out, away from poppler's smoothing
        // at the edges.
        for (const int y : {kRows + 2, kSide - 3})
            for (const int x : {2, 20, 37}) {
                const uint8_t* ours = &pixels->pixels[size_t(y * kSide + x) * 4];
                const uint8_t* theirs = &poppler->rgb[size_t((30 + y) * poppler->width + 30 + x) * 3];
                EXPECT_EQ(ours[3], 255) << x << "," << y;
                for (int ch = 0; ch < 3; ++ch)
                    EXPECT_NEAR(ours[ch], theirs[ch], 3) << x << "," << y << " channel " << ch;
            }
        EXPECT_EQ(filterLines(page.report).size(), 1u);
    }
}

// An image's soft mask whose data breaks off, or stops short: the rows of
// the mask that came out mask the image, the rows after them leave it as it
// is, as poppler draws it (it reads the missing samples as opaque). Before,
// the whole mask was dropped without a word and every row drawn opaque.
TEST(PDFBrokenOffStreams, ASoftMaskWhoseDataBreaksOffMasksTheRowsThatCameOut) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    constexpr int kSide = 40;
    const std::string samples(kSide * kSide, char(60));
    // The mask hides the left half of the image and shows the right.
    std::string mask;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) mask += char(x < kSide / 2 ? 0 : 255);
    const size_t row = kSide;
    struct Case {
        const char* name;
        Break how;  // none with `part` short of the whole: the mask holds fewer samples, unfiltered
        size_t part;
        int rows;  // mask rows that came out
        std::string said;
    };
    const std::vector<Case> cases = {
        {"whole", Break::none, mask.size(), kSide, ""},
        {"a block of no type after 15 rows", Break::badBlock, 15 * row, 15,
         "soft mask: FlateDecode (ends in row 16 of 40)"},
        {"an LZW code past the table inside row 23", Break::lzwBadCode, 22 * row + 9, 22,
         "soft mask: LZWDecode (ends in row 23 of 40)"},
        {"unfiltered data of 30 rows", Break::none, 30 * row, 30, "soft mask: short image data (ends in row 31 of 40)"},
    };
    testsupport::ScratchDir dir("brokenmask");
    ASSERT_TRUE(dir.ok());
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [data, maskEntries] = cutGreySamples(mask, c.part, c.how);
        const std::string file =
            pageFile("/MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /XObject << /Im1 5 0 R >> >>",
                     {{"", "q 40 0 0 40 30 30 cm /Im1 Do Q\n"},
                      {"/Type /XObject /Subtype /Image /Width 40 /Height 40 /ColorSpace /DeviceGray "
                       "/BitsPerComponent 8 /SMask 6 0 R",
                       samples},
                      {maskEntries, data}});
        const Converted page = convert(file);
        ASSERT_EQ(page.annots.size(), 1u);
        const JSONValue* url = page.annots[0].find("dataUrl");
        ASSERT_TRUE(url && url->ifString());
        const std::optional<RgbaImageData> pixels = testsupport::pixelsOfDataURL(*url->ifString());
        ASSERT_TRUE(pixels);
        ASSERT_EQ(pixels->width, kSide);
        ASSERT_EQ(pixels->height, kSide);
        const auto poppler = popplerDrawing(dir, "mask" + std::to_string(++k), file);
        ASSERT_TRUE(poppler);
        // Rows shown in the left half and in the right, by us and by poppler.
        for (const int x : {10, 30}) {
            SCOPED_TRACE("column " + std::to_string(x));
            int shown = 0, popplerShown = 0;
            for (int y = 0; y < kSide; ++y) {
                shown += pixels->pixels[size_t(y * kSide + x) * 4 + 3] == 255 ? 1 : 0;
                popplerShown += poppler->rgb[size_t((30 + y) * poppler->width + 30 + x) * 3] < 150 ? 1 : 0;
            }
            EXPECT_EQ(shown, x < kSide / 2 ? kSide - c.rows : kSide);
            // Poppler's smoothing of the mask may share the row where the
            // samples end with the row above.
            EXPECT_NEAR(popplerShown, shown, 1);
        }
        EXPECT_EQ(filterLines(page.report),
                  c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said});
    }
}

// A soft mask's group, or a tiling pattern's cell, whose content breaks off
// draws the operators that came out whole, as poppler draws it: the group's
// first white band shows the black fill under it, the cell's first square
// is its pattern. Before, the group or the cell was lost without a word and
// the fill drawn whole (unmasked, or in the pattern's stand-in colour).
TEST(PDFBrokenOffStreams, ASoftMaskGroupOrPatternCellThatBreaksOffDrawsWhatCameOut) {
    for (const char* tool : {"pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(tool);
    const std::string bands = "1 g 0 0 100 50 re f\n1 g 0 50 100 50 re f\n";
    const std::string squares = "0 0 1 rg 0 0 5 5 re f\n0 0 1 rg 5 5 5 5 re f\n";
    const size_t firstBand = bands.find('\n') + 1, firstSquare = squares.find('\n') + 1;
    struct Case {
        const char* name;
        bool mask;  // a soft mask's group, else a pattern's cell
        Break how;
        size_t part;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"a group whole", true, Break::none, bands.size(), ""},
        {"a group broken off after its first band", true, Break::badBlock, firstBand + 2,
         "soft mask: FlateDecode (broken off after " + std::to_string(firstBand - 1) + " bytes)"},
        {"a cell whole", false, Break::none, squares.size(), ""},
        {"a cell broken off after its first square", false, Break::badBlock, firstSquare + 6,
         "tiling pattern: FlateDecode (broken off after " + std::to_string(firstSquare - 1) + " bytes)"},
    };
    testsupport::ScratchDir dir("brokengroup");
    ASSERT_TRUE(dir.ok());
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data = brokenFlate(c.mask ? bands : squares, c.part, c.how);
        const std::string file =
            c.mask ? pageFile(
                         "/MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /ExtGState << /GS1 << /SMask "
                         "<< /S /Luminosity /G 5 0 R >> >> >> >>",
                         {{"", "/GS1 gs 0 0 0 rg 0 0 100 100 re f\n"},
                          {"/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency /CS "
                           "/DeviceGray >> /Filter /FlateDecode",
                           data}})
                   : pageFile("/MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /Pattern << /P1 5 0 R >> >>",
                              {{"", "/Pattern cs /P1 scn 0 0 100 100 re f\n"},
                               {"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                                "/Resources << >> /Filter /FlateDecode",
                                data}});
        EXPECT_EQ(filterLines(convert(file).report),
                  c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said});
        const std::string name = "case" + std::to_string(++k);
        const auto source = dir.write(name + ".pdf", file);
        const auto ours = dir.path() / (name + "-ours.pdf");
        std::string why;
        const auto judged = testsupport::inkOfOurExport(source, ours, dir.path(), &why);
        ASSERT_TRUE(judged) << why;
        const testsupport::InkBesideReaders& ink = *judged;
        EXPECT_GT(ink.inked, 0u);
        EXPECT_GT(ink.mupdf, 0.95);
        EXPECT_GT(ink.ours, 0.95);
    }
}

// A Type 3 font one of whose glyph procedures breaks off, or does not
// decode at all: the face of its glyphs keeps every glyph that reads, the
// broken glyph draws what its operators that came out whole draw (nothing
// when none did), as poppler draws it, and the page names the glyph and its
// font. Before, the whole face was lost without a word and the text drawn
// in a stand-in face.
TEST(PDFBrokenOffStreams, ATypeThreeGlyphWhoseProcedureBreaksOffKeepsTheFaceAndIsNamed) {
    for (const char* tool : {"pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(tool);
    const std::string box = "100 0 0 0 100 100 d1\n";
    // Glyph B is two bars; the others are a square and a triangle.
    const std::string bars = box + "0 0 100 40 re f\n0 60 100 40 re f\n";
    const size_t firstBar = bars.find("f\n") + 1;
    // Or a bitmap of rows painted and not, as bitmap fonts draw their glyphs.
    const std::string bitmap = box + "q 100 0 0 100 0 0 cm BI /IM true /W 8 /H 8 /F /AHx ID 00FF00FF00FF00FF> EI Q\n";
    const size_t samples = bitmap.find(" ID ") + 3;
    struct Case {
        const char* name;
        Break how;  // none with an empty part: data that does not decode
        size_t part;
        std::string said;
        std::string glyph = {};  // glyph B's procedure, when not the bars
        double ink = 0.95;       // shared with poppler's drawing at least
    };
    const std::vector<Case> cases = {
        {"whole", Break::none, bars.size(), ""},
        {"broken off after its first bar", Break::badBlock, firstBar + 2,
         "FlateDecode (glyph /B of font T3 broken off after " + std::to_string(firstBar) + " bytes)"},
        {"broken off inside its first operator", Break::badBlock, box.size() - 3, "FlateDecode (glyph /B of font T3)"},
        {"data that does not decode", Break::none, 0, "FlateDecode (glyph /B of font T3)"},
        {"a bitmap broken off before its samples", Break::badBlock, samples + 1,
         "FlateDecode (glyph /B of font T3 broken off after " + std::to_string(samples) + " bytes)", bitmap,
         // Poppler paints the bitmap's top row of no samples; the rest is clear.
         0.9},
    };
    testsupport::ScratchDir dir("brokenglyph");
    ASSERT_TRUE(dir.ok());
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data =
            c.part == 0 ? std::string(24, '\0') : brokenFlate(c.glyph.empty() ? bars : c.glyph, c.part, c.how);
        PDFFixtureBuilder b;
        b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.object(3,
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 120 50] /Contents 4 0 R "
                 "/Resources << /Font << /T3 8 0 R >> >> >>");
        b.stream(4, "", "BT /T3 20 Tf 10 15 Td (ABCA) Tj ET\n");
        b.stream(5, "", box + "0 0 100 100 re f\n");
        b.stream(6, "/Filter /FlateDecode", data);
        b.stream(7, "", box + "0 0 m 100 0 l 50 100 l h f\n");
        b.object(8,
                 "<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 0 100 100] "
                 "/CharProcs << /A 5 0 R /B 6 0 R /C 7 0 R >> /Encoding << /Differences [65 /A /B /C] >> "
                 "/FirstChar 65 /LastChar 67 /Widths [100 100 100] /Resources << >> >>");
        b.trailerEntries("/Root 1 0 R");
        b.finishRevision(PDFFixtureBuilder::Xref::table);
        const std::string withFont = b.bytes();
        const Converted page = convert(withFont);
        ASSERT_EQ(page.annots.size(), 1u);
        EXPECT_EQ(testsupport::stringAt(page.annots[0], "text"), "ABCA");
        // Drawn in the face of the glyphs, not a stand-in.
        EXPECT_TRUE(page.annots[0].find("embeddedFontId"));
        EXPECT_EQ(filterLines(page.report),
                  c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said});
        const std::string name = "glyph" + std::to_string(++k);
        const auto source = dir.write(name + ".pdf", withFont);
        const auto ours = dir.path() / (name + "-ours.pdf");
        std::string why;
        const auto judged = testsupport::inkOfOurExport(source, ours, dir.path(), &why);
        ASSERT_TRUE(judged) << why;
        EXPECT_GT(judged->inked, 0u);
        EXPECT_GT(judged->ours, c.ink);
    }
}

// A form whose content breaks off may leave a save open and a path
// unpainted: both end with the form, as poppler ends them, so that what the
// page draws after it keeps its place and paints only its own path. Before,
// the page went on in the form's space, its next fill painting the form's
// path too.
TEST(PDFBrokenOffStreams, WhatAFormThatBreaksOffLeftOpenEndsWithTheForm) {
    for (const char* tool : {"pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(tool);
    struct Case {
        const char* name;
        std::string content;  // the form's, broken off after its last line
        bool mupdfAlike;      // MuPDF keeps a path left unpainted for the page's next fill
    };
    const std::vector<Case> cases = {
        {"a save left open", "q 3 0 0 3 0 0 cm\n1 0 0 rg 0 0 10 10 re f\n", true},
        {"a path left unpainted", "1 0 0 rg 5 5 m 40 5 l 40 40 l\n", false},
        {"both", "q 3 0 0 3 0 0 cm\n1 0 0 rg 5 5 m 10 5 l 10 10 l\n", false},
    };
    testsupport::ScratchDir dir("brokenform");
    ASSERT_TRUE(dir.ok());
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string whole = c.content + "Q\n";
        const std::string data = brokenFlate(whole, c.content.size() + 1, Break::badBlock);
        const std::string file =
            pageFile("/MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /XObject << /Fm 5 0 R >> >>",
                     {{"", "/Fm Do 0 0 1 rg 60 60 30 30 re f\n"},
                      {"/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Filter /FlateDecode", data}});
        const std::string name = "form" + std::to_string(++k);
        const auto source = dir.write(name + ".pdf", file);
        const auto ours = dir.path() / (name + "-ours.pdf");
        std::string why;
        const auto judged = testsupport::inkOfOurExport(source, ours, dir.path(), &why);
        ASSERT_TRUE(judged) << why;
        EXPECT_GT(judged->inked, 0u);
        if (c.mupdfAlike) {
            EXPECT_GT(judged->mupdf, 0.95);
        }
        EXPECT_GT(judged->ours, 0.95);
    }
}

// A mask whose samples stop short (a soft mask of another depth or an
// inverting Decode, which is decoded as the image it is; an image's stencil
// Mask; a stencil painted in the fill colour; the picture of a luminosity
// group) reads the missing samples as ones, as poppler reads them, and the
// page says where the data ends. Before, they were read as zeros (a soft mask
// hid the rest, an inverted one showed it), and a stencil Mask that stopped
// short was dropped whole.
TEST(PDFBrokenOffStreams, AMaskWhoseSamplesStopShortReadsTheRestAsOnes) {
    for (const char* tool : {"pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(tool);
    constexpr int kSide = 40, kRows = 15;
    const std::string dark(kSide * kSide, char(60));
    const std::string image =
        "/Type /XObject /Subtype /Image /Width 40 /Height 40 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8";
    const std::string maskSize = "/Type /XObject /Subtype /Image /Width 40 /Height 40 ";
    // The samples of the first rows, each showing the image.
    const auto rows = [&](size_t rowBytes, char shown) { return std::string(rowBytes * kRows, shown); };
    struct Case {
        const char* name;
        std::string imageEntries, maskEntries, maskData, said;
    };
    const std::vector<Case> cases = {
        {"a soft mask of one bit a sample", image + " /SMask 6 0 R",
         maskSize + "/ColorSpace /DeviceGray /BitsPerComponent 1", rows(5, char(0xFF)),
         "soft mask: short image data (ends in row 16 of 40)"},
        {"a soft mask inverted by its Decode", image + " /SMask 6 0 R",
         maskSize + "/ColorSpace /DeviceGray /BitsPerComponent 8 /Decode [1 0]", rows(40, '\0'),
         "soft mask: short image data (ends in row 16 of 40)"},
        {"a stencil Mask", image + " /Mask 6 0 R", maskSize + "/ImageMask true", rows(5, '\0'),
         "mask: short image data (ends in row 16 of 40)"},
        {"a stencil Mask inverted by its Decode", image + " /Mask 6 0 R", maskSize + "/ImageMask true /Decode [1 0]",
         rows(5, char(0xFF)), "mask: short image data (ends in row 16 of 40)"},
    };
    std::vector<std::pair<std::string, std::string>> files;
    for (const Case& c : cases)
        files.emplace_back(
            c.name,
            pageFile("/MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /XObject << /Im1 5 0 R >> >>",
                     {{"", "q 40 0 0 40 30 30 cm /Im1 Do Q\n"}, {c.imageEntries, dark}, {c.maskEntries, c.maskData}}));
    // A stencil inverted by its Decode, painted in the fill colour.
    files.emplace_back("an inverted stencil",
                       pageFile("/MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /XObject << /Im1 5 0 R >> >>",
                                {{"", "0 0 1 rg q 40 0 0 40 30 30 cm /Im1 Do Q\n"},
                                 {maskSize + "/ImageMask true /Decode [1 0]", rows(5, char(0xFF))}}));
    // The picture of a luminosity group.
    files.emplace_back(
        "the picture of a luminosity group",
        pageFile("/MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /ExtGState << /GS1 << /SMask "
                 "<< /S /Luminosity /G 5 0 R >> >> >> >>",
                 {{"", "/GS1 gs 0 0 1 rg 30 30 40 40 re f\n"},
                  {"/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency /CS /DeviceGray >> "
                   "/Resources << /XObject << /M 6 0 R >> >>",
                   "q 40 0 0 40 30 30 cm /M Do Q\n"},
                  {maskSize + "/ColorSpace /DeviceGray /BitsPerComponent 8", rows(40, char(0xFF))}}));
    const std::vector<std::string> said = {cases[0].said,
                                           cases[1].said,
                                           cases[2].said,
                                           cases[3].said,
                                           "short image data (ends in row 16 of 40)",
                                           "soft mask: short image data (ends in row 16 of 40)"};
    testsupport::ScratchDir dir("shortmask");
    ASSERT_TRUE(dir.ok());
    for (size_t k = 0; k < files.size(); ++k) {
        const auto& [name, file] = files[k];
        SCOPED_TRACE(name);
        EXPECT_EQ(filterLines(convert(file).report), std::vector<std::string>{said[k]});
        const auto source = dir.write("mask" + std::to_string(k) + ".pdf", file);
        const auto ours = dir.path() / ("mask" + std::to_string(k) + "-ours.pdf");
        std::string why;
        const auto judged = testsupport::inkOfOurExport(source, ours, dir.path(), &why);
        ASSERT_TRUE(judged) << why;
        EXPECT_GT(judged->inked, 0u);
        EXPECT_GT(judged->ours, 0.95);
    }
}

// A soft mask's group, or a tiling pattern's cell, whose data gives no whole
// operator (it breaks off inside the first, or does not decode) draws
// nothing, as poppler and MuPDF draw it: the mask is its backdrop and hides
// the fill under it, the pattern leaves its fill clear. The page names it.
// Before, it was lost without a word: the fill was drawn unmasked, or in the
// colour set before the pattern. A cell that paints nothing leaves its fill
// clear as well.
TEST(PDFBrokenOffStreams, AGroupOrCellThatGivesNoWholeOperatorDrawsNothingAndIsNamed) {
    for (const char* tool : {"pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(tool);
    const std::string band = "1 g 0 0 100 100 re f\n", square = "1 0 0 rg 0 0 5 5 re f\n";
    const std::string undecodable = std::string("\x78\x01\x07", 3);
    struct Case {
        const char* name;
        bool mask;  // a soft mask's group, else a pattern's cell
        std::string data;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"a group broken off inside its first operator", true, brokenFlate(band, 2, Break::badBlock),
         "soft mask: FlateDecode"},
        {"a group whose data does not decode", true, undecodable, "soft mask: FlateDecode"},
        {"a cell broken off inside its first operator", false, brokenFlate(square, 5, Break::badBlock),
         "tiling pattern: FlateDecode"},
        {"a cell whose data does not decode", false, undecodable, "tiling pattern: FlateDecode"},
        {"a cell that paints nothing", false, testsupport::zlibCompress("1 0 0 rg\n"), ""},
    };
    testsupport::ScratchDir dir("emptygroup");
    ASSERT_TRUE(dir.ok());
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A black bar along the bottom, then the fill through the mask or
        // with the pattern, in blue before it.
        const std::string file =
            c.mask ? pageFile(
                         "/MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /ExtGState << /GS1 << /SMask "
                         "<< /S /Luminosity /G 5 0 R >> >> >> >>",
                         {{"", "0 0 0 rg 0 0 100 10 re f /GS1 gs 0 0 1 rg 0 20 100 80 re f\n"},
                          {"/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency /CS "
                           "/DeviceGray >> /Filter /FlateDecode",
                           c.data}})
                   : pageFile("/MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /Pattern << /P1 5 0 R >> >>",
                              {{"", "0 0 0 rg 0 0 100 10 re f 0 0 1 rg /Pattern cs /P1 scn 0 20 100 80 re f\n"},
                               {"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                                "/Resources << >> /Filter /FlateDecode",
                                c.data}});
        EXPECT_EQ(filterLines(convert(file).report),
                  c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said});
        const std::string name = "case" + std::to_string(++k);
        const auto source = dir.write(name + ".pdf", file);
        const auto ours = dir.path() / (name + "-ours.pdf");
        std::string why;
        const auto judged = testsupport::inkOfOurExport(source, ours, dir.path(), &why);
        ASSERT_TRUE(judged) << why;
        EXPECT_GT(judged->inked, 0u);
        EXPECT_GT(judged->mupdf, 0.95);
        EXPECT_GT(judged->ours, 0.95);
    }
}
