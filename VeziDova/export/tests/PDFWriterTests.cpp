// ctest-labels: writers
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "VeziDova/export/PDFContentStream.h"
#include "VeziDova/export/PDFWriter.h"
#include "VeziDova/codecs/RunLengthEncoder.h"
#include "VeziDova/codecs/WinAnsiEncoding.h"
#include "VeziDova/codecs/tests/WriterTestSupport.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

using writertest::bytes;
using writertest::hex;
using writertest::text;

namespace {

// Nine bytes of version line, a percent sign, four bytes above 0x7F and a newline make 15 bytes,
// which is why the offsets expected below start at 15.
const std::string kHeader = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";

// A catalog without a page tree: enough to pin the byte layout, though no reader could show pages
// from it.
PDFValue catalog() {
    return PDFValue::dict({{"Type", PDFValue::name("Catalog")}});
}

// Serialises one value on its own.
std::string ser(const PDFValue& v) {
    std::vector<uint8_t> out;
    v.serialize(out);
    return text(out);
}

}  // namespace

TEST(PDFWriter, SingleCatalogIsTheFixed153ByteFile) {
    PDFWriter w;
    int64_t root = w.add(catalog());
    auto data = w.fileData(root);
    const std::string expected = kHeader +
                                 "1 0 obj\n"
                                 "<< /Type /Catalog >>\n"
                                 "endobj\n"
                                 "xref\n"
                                 "0 2\n"
                                 "0000000000 65535 f \n"
                                 "0000000015 00000 n \n"
                                 "trailer\n"
                                 "<< /Size 2 /Root 1 0 R >>\n"
                                 "startxref\n"
                                 "51\n"
                                 "%%EOF\n";
    EXPECT_EQ(data.size(), 153u);
    EXPECT_EQ(text(data), expected);
    EXPECT_EQ(w.fileData(root), data) << "asking twice gives the same bytes";
}

// With no objects the table follows the header directly, hence startxref 15. The root number is
// copied into the trailer as passed, even though nothing carries it, and Size counts just the head
// entry.
TEST(PDFWriter, EmptyWriterHasOnlyTheHeadEntry) {
    PDFWriter w;
    EXPECT_EQ(text(w.fileData(1)), kHeader +
                                       "xref\n0 1\n0000000000 65535 f \n"
                                       "trailer\n<< /Size 1 /Root 1 0 R >>\n"
                                       "startxref\n15\n%%EOF\n");
}

// Shows what a number goes through: handed out by allocateId or add, given a value by set, and
// written in number order whatever the order of the set calls. A number left without a value still
// needs its table entry, because an entry's position in the table is what tells its number.
TEST(PDFWriter, ReservedNumbersWithoutValueAreFreeEntriesAndOrderFollowsNumbers) {
    PDFWriter w;
    int64_t pages = w.allocateId();       // 1, filled later
    int64_t unused = w.allocateId();      // 2, never filled
    int64_t page = w.add(PDFValue::integer(7));  // 3
    // Filled after object 3 was added, yet written before it. Object 1 takes 17 bytes (8 + 2 + 7),
    // so object 3 starts at 15 + 17 = 32, the offset looked for below.
    w.set(pages, PDFValue::integer(5));
    w.set(page, PDFValue::integer(8));    // replaces, keeps its place
    // An unknown number is ignored without an exception and does not widen the table, so Size
    // stays 4.
    w.set(99, PDFValue::integer(1));      // never handed out: not written
    EXPECT_EQ(unused, 2);
    // The optional second argument is the number of the information dictionary; it becomes the
    // Info entry of the trailer.
    std::string file = text(w.fileData(pages, 3));
    const std::string body = "1 0 obj\n5\nendobj\n3 0 obj\n8\nendobj\n";
    EXPECT_EQ(file.substr(15, body.size()), body);
    EXPECT_NE(file.find("xref\n0 4\n0000000000 65535 f \n0000000015 00000 n \n"
                        "0000000000 00000 f \n0000000032 00000 n \n"),
              std::string::npos)
        << file;
    EXPECT_NE(file.find("trailer\n<< /Size 4 /Root 1 0 R /Info 3 0 R >>\n"), std::string::npos);
    EXPECT_EQ(file.find("99 0 obj"), std::string::npos);
}

TEST(PDFValue, SerialisesEveryCase) {
    EXPECT_EQ(ser(PDFValue::boolean(true)), "true");
    EXPECT_EQ(ser(PDFValue::boolean(false)), "false");
    EXPECT_EQ(ser(PDFValue::integer(-42)), "-42");
    // The lowest int64_t has no positive counterpart, so a serialiser that negates first and
    // prints the digits afterwards would fail here.
    EXPECT_EQ(ser(PDFValue::integer(std::numeric_limits<int64_t>::min())), "-9223372036854775808");
    EXPECT_EQ(ser(PDFValue::number(2.5)), "2.5");
    EXPECT_EQ(ser(PDFValue::name("Type")), "/Type");
    EXPECT_EQ(ser(PDFValue::string("a(b)\\")), "(a\\(b\\)\\\\)");
    EXPECT_EQ(ser(PDFValue::array({})), "[]");
    EXPECT_EQ(ser(PDFValue::array({PDFValue::integer(0), PDFValue::number(0.5), PDFValue::ref(4)})),
              "[0 0.5 4 0 R]");
    EXPECT_EQ(ser(PDFValue::dict({})), "<< >>");
    // Dictionary entries are a list of pairs in the caller's order, not a map. Nothing is sorted
    // or merged, so keeping keys unique is up to the caller.
    EXPECT_EQ(ser(PDFValue::dict({{"K", PDFValue::integer(1)}, {"K", PDFValue::integer(2)}})),
              "<< /K 1 /K 2 >>")
        << "a repeated key writes both pairs";
    EXPECT_EQ(ser(PDFValue::dict({{"A", PDFValue::dict({{"B", PDFValue::array({})}})}})),
              "<< /A << /B [] >> >>");
}

// Length counts the bytes after encoding, not those passed in. Empty input under RunLengthDecode
// still has its end marker 0x80, hence Length 1.
TEST(PDFValue, StreamsAppendFilterAndLengthLast) {
    EXPECT_EQ(ser(PDFValue::stream({}, {}, "RunLengthDecode")),
              "<< /Filter /RunLengthDecode /Length 1 >>\nstream\n\x80\nendstream");
    // A zero byte and a newline in the data must pass through as they are; a reader finds the end
    // of the data by Length.
    const std::vector<uint8_t> raw = {0x00, 0x0A, 0x41};
    // The explicit length of 3 keeps the expected string from ending at its leading zero byte.
    EXPECT_EQ(ser(PDFValue::stream({{"Type", PDFValue::name("XObject")}}, raw)),
              "<< /Type /XObject /Length 3 >>\nstream\n" + std::string("\x00\x0A\x41", 3) + "\nendstream");
    // Data under another filter is the caller's encoding and passes unchanged.
    EXPECT_EQ(ser(PDFValue::stream({}, bytes("AAAA"), "DCTDecode")),
              "<< /Filter /DCTDecode /Length 4 >>\nstream\nAAAA\nendstream");
    // Four equal bytes become one run: 257 - 4 = 253 = 0xFD, the byte A and the end marker, so
    // Length 3. The literal is split after \xFD because A is a hex digit and would otherwise be
    // read as part of the escape.
    EXPECT_EQ(ser(PDFValue::stream({}, bytes("AAAA"), "RunLengthDecode")),
              "<< /Filter /RunLengthDecode /Length 3 >>\nstream\n\xFD" "A\x80\nendstream");
}

// Bytes outside 0x21 to 0x7E, the delimiters and # itself are written as # and two upper-case hex
// digits. # has to be among them, or a name that contains #20 literally would be read back as a
// space. Escaping works per byte, so a two-byte UTF-8 character gives two escapes.
TEST(PDFValue, NamesAreEscapedByNameSyntax) {
    struct Case {
        // A std::string rather than a char pointer, so that a name can hold a zero byte in the
        // middle.
        std::string name;
        std::string written;
    };
    const Case cases[] = {
        {"F1", "/F1"},
        {"", "/"},
        {"A B", "/A#20B"},
        {"a#b", "/a#23b"},
        {"(x)<y>[z]{w}/%", "/#28x#29#3Cy#3E#5Bz#5D#7Bw#7D#2F#25"},
        {"tab\there", "/tab#09here"},
        {"\x7F\x80", "/#7F#80"},
        {"\xC3\xA9", "/#C3#A9"},  // é as UTF-8
        {std::string("a\0b", 3), "/ab"},  // NUL has no form in a name
        {"~!", "/~!"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ser(PDFValue::name(c.name)), c.written) << hex(bytes(c.name));
    }
    // Dictionary keys go through the same escaping as name values; otherwise a key with a space
    // would split into two tokens.
    EXPECT_EQ(ser(PDFValue::dict({{"My Key", PDFValue::integer(1)}})), "<< /My#20Key 1 >>");
}

// At most four decimals, with trailing zeros and a bare point dropped: 123456.78901 rounds to
// 123456.7890 and is written as 123456.789. PDF has no exponent notation, so 1e20 must be spelled
// out, and it is too large to pass through int64_t. NaN and the infinities have no PDF form and
// become 0. A small negative value that rounds to zero keeps its sign, while -0.0 itself does not.
TEST(PDFWriter, FormatNumberTable) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {2.5, "2.5"},
        {1.0 / 3.0, "0.3333"},
        {-12.25, "-12.25"},
        {123456.78901, "123456.789"},
        {2.99996, "3"},
        {0.00005, "0.0001"},
        {0.00004999, "0"},
        {-0.00001, "-0"},
        {1e15, "1000000000000000"},
        {1e15 + 0.5, "1000000000000000.5"},
        {3.0, "3"},
        {-12.0, "-12"},
        {-0.0, "0"},
        {100.0, "100"},
        {10.5, "10.5"},
        {999999999999999.0, "999999999999999"},
        {-1e15, "-1000000000000000"},
        {1e20, "100000000000000000000"},
        {std::nan(""), "0"},
        {std::numeric_limits<double>::infinity(), "0"},
        {-std::numeric_limits<double>::infinity(), "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(PDFWriter::formatNumber(c.value), c.text) << c.value;
}

// Parentheses are escaped even when they balance. Line ends, tabs and bytes above 0x7F stay as
// they are, so the result may hold raw control bytes.
TEST(PDFWriter, EscapeStringOnlyTouchesParenthesesAndBackslash) {
    EXPECT_EQ(PDFWriter::escapeString("a(b)c\\d"), "a\\(b\\)c\\\\d");
    EXPECT_EQ(PDFWriter::escapeString(")"), "\\)");
    EXPECT_EQ(PDFWriter::escapeString("line\r\nt\tab\xC3\xA9"), "line\r\nt\tab\xC3\xA9");
}

// Takes a code point and gives its byte, or nothing. From 0xA0 to 0xFF the two are equal; the
// additions of code page 1252 lie in bytes 0x80 to 0x9F, for example U+20AC at 0x80.
TEST(WinAnsiEncoding, MapsLatin1AndTheCodePage1252Additions) {
    EXPECT_EQ(WinAnsiEncoding::byte(U'A'), 0x41);
    EXPECT_EQ(WinAnsiEncoding::byte(U' '), 0x20);
    EXPECT_EQ(WinAnsiEncoding::byte(U'~'), 0x7E);
    EXPECT_EQ(WinAnsiEncoding::byte(0xA0), 0xA0);
    EXPECT_EQ(WinAnsiEncoding::byte(0xFF), 0xFF);
    EXPECT_EQ(WinAnsiEncoding::byte(0x20AC), 0x80);
    EXPECT_EQ(WinAnsiEncoding::byte(0x201A), 0x82);
    EXPECT_EQ(WinAnsiEncoding::byte(0x2122), 0x99);
    EXPECT_EQ(WinAnsiEncoding::byte(0x0178), 0x9F);
    // These are code points, not bytes: U+0080 is a control character and has no encoding,
    // although the byte 0x80 is in use for the euro sign.
    for (char32_t none : {0x09u, 0x1Fu, 0x7Fu, 0x80u, 0x81u, 0x9Fu, 0x100u, 0x3042u, 0x1F600u}) {
        EXPECT_FALSE(WinAnsiEncoding::byte(none)) << std::hex << uint32_t(none);
    }
    // Bytes 0x80 to 0x9F are 32 codes, five of them unassigned in code page 1252, which leaves 27.
    // The highest code point among them is U+2122, so scanning up to 0x21FF finds them all, and a
    // wrong extra mapping in that range would show as well.
    int assigned = 0;
    for (char32_t s = 0x100; s < 0x2200; ++s) assigned += WinAnsiEncoding::byte(s).has_value();
    EXPECT_EQ(assigned, 27);
}

// Input is UTF-8. One character without a byte makes the whole result empty-handed instead of
// dropping or replacing it, so a caller can tell that the text needs another encoding.
TEST(WinAnsiEncoding, EncodesAllOrNothing) {
    EXPECT_EQ(WinAnsiEncoding::encode("\xE2\x82\xAC"), std::string("\x80"));
    EXPECT_EQ(WinAnsiEncoding::encode("caf\xC3\xA9 \xE2\x80\x93 x"), std::string("caf\xE9 \x96 x"));
    EXPECT_EQ(WinAnsiEncoding::encode(""), std::string());
    EXPECT_TRUE(WinAnsiEncoding::canEncode(""));
    // A tab, U+0100, U+0081, a good start followed by U+3042, and two malformed inputs: a byte
    // that never occurs in UTF-8 and a sequence cut off after its lead byte. encode and canEncode
    // must agree on each.
    for (const char* bad : {"a\tb", "\xC4\x80", "\xC2\x81", "ok\xE3\x81\x82", "\xFF", "\xC3"}) {
        EXPECT_FALSE(WinAnsiEncoding::encode(bad)) << hex(bytes(bad));
        EXPECT_FALSE(WinAnsiEncoding::canEncode(bad)) << hex(bytes(bad));
    }
}

// A length byte n from 0 to 127 is followed by n + 1 literal bytes, one from 129 to 255 by a
// single byte to repeat 257 - n times, and 128 ends the data. Runs start at three equal bytes: AAB
// stays one literal block (0x02), while AAAB starts with 0xFE, 257 - 254 = 3. 200 zeros need two
// runs, 0x81 for 128 and 0xB9 for 72.
TEST(RunLengthEncoder, Table) {
    struct Case {
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
    };
    std::vector<uint8_t> zeros200(200, 0);
    // 130 different bytes overflow one literal block, which holds at most 128.
    std::vector<uint8_t> ascending(130);
    for (int i = 0; i < 130; ++i) ascending[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> ascendingOut = {0x7F};
    for (int i = 0; i < 128; ++i) ascendingOut.push_back(static_cast<uint8_t>(i));
    // The second block: 0x01 announces two literals, the data bytes 0x80 and 0x81, and the last
    // 0x80 is the end marker. The same value is data in one place and a marker in the other.
    ascendingOut.insert(ascendingOut.end(), {0x01, 0x80, 0x81, 0x80});
    // Either side of the longest run: 128 equal bytes fit into one, and the 129th is left over as
    // a literal block of one.
    std::vector<uint8_t> run128(128, 7), run129(129, 7);
    const Case cases[] = {
        {{}, {0x80}},
        {bytes("A"), {0x00, 0x41, 0x80}},
        {bytes("AAB"), {0x02, 0x41, 0x41, 0x42, 0x80}},
        {bytes("AAAB"), {0xFE, 0x41, 0x00, 0x42, 0x80}},
        {bytes("ABCCCD"), {0x01, 0x41, 0x42, 0xFE, 0x43, 0x00, 0x44, 0x80}},
        {zeros200, {0x81, 0x00, 0xB9, 0x00, 0x80}},
        {ascending, ascendingOut},
        {run128, {0x81, 7, 0x80}},
        {run129, {0x81, 7, 0x00, 7, 0x80}},
        {bytes("ABB"), {0x02, 0x41, 0x42, 0x42, 0x80}},
    };
    for (const auto& c : cases) EXPECT_EQ(hex(RunLengthEncoder::encode(c.in)), hex(c.out)) << hex(c.in);
}

// Decodes as PDF readers do, to check arbitrary inputs round-trip.
static std::vector<uint8_t> runLengthDecode(const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < in.size() && in[i] != 128) {
        uint8_t len = in[i++];
        if (len < 128) {
            out.insert(out.end(), in.begin() + i, in.begin() + i + len + 1);
            // len + 1 is computed as int, so a full block of 128 does not wrap in uint8_t.
            i += len + 1;
        } else {
            out.insert(out.end(), 257 - len, in[i++]);
        }
    }
    return out;
}

// Mixes ascending stretches, which have no runs, with stretches of one repeated byte, 1 to 300
// long, so that block and run limits are crossed at many different positions.
TEST(RunLengthEncoder, RoundTripsMixedData) {
    std::vector<uint8_t> data;
    uint32_t x = 12345;
    for (int i = 0; i < 20000; ++i) {
        // A fixed seed and unsigned arithmetic, which wraps by definition, give the same data in
        // each run, so a failure can be repeated.
        x = x * 1103515245 + 12345;
        int kind = (x >> 16) % 4;
        int len = 1 + (x >> 20) % 300;
        for (int k = 0; k < len; ++k) data.push_back(kind == 0 ? uint8_t(k) : uint8_t(kind));
    }
    auto enc = RunLengthEncoder::encode(data);
    EXPECT_EQ(enc.back(), 0x80);
    EXPECT_EQ(runLengthDecode(enc), data);
}

// A real one-page document: catalog, page tree, a page with a run-length
// encoded content stream in a standard font, an image, and an odd resource
// name, checked by qpdf.
TEST(PDFWriter, WrittenDocumentPassesQpdf) {
    ORV_REQUIRE_PROGRAM("qpdf");
    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());

    PDFContentStream cs;
    cs.setFillRGB(0.2, 0.4, 0.6);
    cs.rect(72, 72, 200.5, 100.25);
    cs.fill(false);
    cs.saveState();
    // The same name is a key of the ExtGState resources below, where its space is written as #20,
    // giving /GS#201.
    cs.setExtGState("GS 1");
    cs.restoreState();
    cs.drawImage("Im1", 300, 300, 64, 32);
    // The text brings in both parentheses and a backslash, which need escaping, and a euro sign,
    // which the font's WinAnsiEncoding has at byte 0x80.
    cs.showText("F1", 12, 1, 0, 0, 1, 72, 700, "Orvanta (PDF) \xE2\x82\xAC 100 \\ ok", 0, 0, 0);

    std::vector<uint8_t> pixels;
    // Eight red pixels of three bytes each. The 24 bytes have to match the Width, Height,
    // ColorSpace and BitsPerComponent given for the image.
    for (int i = 0; i < 4 * 2; ++i) pixels.insert(pixels.end(), {0xFF, 0x00, 0x00});

    PDFWriter w;
    // Page and page tree refer to each other, so the tree's number is reserved first for the
    // page's Parent, and its value is set once the page has a number.
    int64_t pagesId = w.allocateId();
    int64_t font = w.add(PDFValue::dict({{"Type", PDFValue::name("Font")},
                                         {"Subtype", PDFValue::name("Type1")},
                                         {"BaseFont", PDFValue::name("Helvetica")},
                                         {"Encoding", PDFValue::name("WinAnsiEncoding")}}));
    int64_t gs = w.add(PDFValue::dict({{"Type", PDFValue::name("ExtGState")}, {"ca", PDFValue::number(0.5)}}));
    int64_t image = w.add(PDFValue::stream({{"Type", PDFValue::name("XObject")},
                                            {"Subtype", PDFValue::name("Image")},
                                            {"Width", PDFValue::integer(4)},
                                            {"Height", PDFValue::integer(2)},
                                            {"ColorSpace", PDFValue::name("DeviceRGB")},
                                            {"BitsPerComponent", PDFValue::integer(8)}},
                                           pixels, "RunLengthDecode"));
    // The bytes go in unencoded: naming the RunLengthDecode filter makes serialisation encode
    // them, so encoding them here would do it twice.
    int64_t content = w.add(PDFValue::stream({}, cs.bytes(), "RunLengthDecode"));
    int64_t page = w.add(PDFValue::dict(
        {{"Type", PDFValue::name("Page")},
         {"Parent", PDFValue::ref(pagesId)},
         {"MediaBox", PDFValue::array({PDFValue::integer(0), PDFValue::integer(0), PDFValue::number(595.2756),
                                       PDFValue::number(841.8898)})},
         {"Resources", PDFValue::dict({{"Font", PDFValue::dict({{"F1", PDFValue::ref(font)}})},
                                       {"ExtGState", PDFValue::dict({{"GS 1", PDFValue::ref(gs)}})},
                                       {"XObject", PDFValue::dict({{"Im1", PDFValue::ref(image)}})}})},
         {"Contents", PDFValue::ref(content)}}));
    w.set(pagesId, PDFValue::dict({{"Type", PDFValue::name("Pages")},
                                   {"Kids", PDFValue::array({PDFValue::ref(page)})},
                                   {"Count", PDFValue::integer(1)}}));
    w.allocateId();  // a reserved number left free must not upset readers
    int64_t root = w.add(PDFValue::dict({{"Type", PDFValue::name("Catalog")}, {"Pages", PDFValue::ref(pagesId)}}));
    int64_t info = w.add(PDFValue::dict({{"Title", PDFValue::string("Test (1)")}}));

    std::string path = dir.write("doc.pdf", w.fileData(root, info));
    auto check = testsupport::runShell("qpdf --check " + testsupport::shellQuoted(path));
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;

    // qpdf's own RunLengthDecode must give back the exact content bytes.
    auto decoded = testsupport::runShell("qpdf --show-object=" + std::to_string(content) + " --filtered-stream-data " +
                                         testsupport::shellQuoted(path));
    EXPECT_EQ(decoded.exitCode, 0) << decoded.output;
    EXPECT_EQ(decoded.output, text(cs.bytes()));
}

namespace {

// A document of three pages, each with a picture of its own and all with one
// shared picture, the page tree reserved first and set last, written through
// `w` with a flush after each page.
int64_t writeFlushedPages(PDFWriter& w) {
    const int64_t pages = w.allocateId();
    const std::vector<uint8_t> shared(300, 0x5A);
    std::vector<PDFValue> kids;
    for (int p = 0; p < 3; ++p) {
        // The page index goes into the dictionary as well as the data, so no two of these streams
        // are alike.
        const int64_t own = w.add(PDFValue::stream({{"Page", PDFValue::integer(p)}}, std::vector<uint8_t>(1000, uint8_t(p))));
        // An equal stream is passed each time. The first call hands out number 3, and the later
        // ones must return 3 again, although that object has been flushed by then.
        const int64_t pic = w.addShared(PDFValue::stream({{"Subtype", PDFValue::name("Image")}}, shared));
        const int64_t page = w.add(PDFValue::dict({{"Type", PDFValue::name("Page")},
                                                   {"Parent", PDFValue::ref(pages)},
                                                   {"Own", PDFValue::ref(own)},
                                                   {"Pic", PDFValue::ref(pic)}}));
        kids.push_back(PDFValue::ref(page));
        // Parent already points to object 1, which has no value yet. That is allowed, since a
        // reference is resolved through the table at the end; the flush has to leave the number
        // open for the set below.
        w.flush();
    }
    w.set(pages, PDFValue::dict({{"Type", PDFValue::name("Pages")},
                                 {"Kids", PDFValue::array(kids)},
                                 {"Count", PDFValue::integer(3)}}));
    return w.add(PDFValue::dict({{"Type", PDFValue::name("Catalog")}, {"Pages", PDFValue::ref(pages)}}));
}

// "N 0 obj" at each offset the cross-reference table gives, for every number.
void expectOffsetsPointAtTheirObjects(const std::string& file, int64_t count) {
    const size_t startxref = file.rfind("startxref\n");
    ASSERT_NE(startxref, std::string::npos);
    // Skips the ten characters of "startxref\n"; stoul then reads up to the line end.
    const size_t xref = std::stoul(file.substr(startxref + 10));
    ASSERT_EQ(file.compare(xref, 5, "xref\n"), 0);
    // In the 153-byte file above, the table is at 51, its "0 2" line at 56 and the head entry at
    // 60, so the entry of object 1 starts at 80.
    const size_t entries = file.find('\n', xref + 5) + 1 + 20;  // past "0 N" and the head entry
    for (int64_t id = 1; id < count; ++id) {
        SCOPED_TRACE(id);
        // The 20 bytes are ten digits of offset followed by " 00000 n \n"; a free entry has f
        // there and fails the check.
        const std::string entry = file.substr(entries + 20 * size_t(id - 1), 20);
        ASSERT_EQ(entry.substr(10), " 00000 n \n");
        const std::string header = std::to_string(id) + " 0 obj\n";
        EXPECT_EQ(file.compare(std::stoul(entry.substr(0, 10)), header.size(), header), 0);
    }
}

}  // namespace

// A flushed page's objects are written out and let go; a picture shared with
// later pages is still found after its object went out, and the numbers
// reserved before them follow when they get their values.
TEST(PDFWriter, FlushedObjectsAreWrittenOnceAndLetGo) {
    PDFWriter w;
    const int64_t root = writeFlushedPages(w);
    EXPECT_EQ(root, 9) << "the tree, three objects on the first page, two on each further one";
    EXPECT_EQ(w.objects().size(), 2u) << "only the page tree and the catalog are still held";
    // The flushed objects are gone from objects(), but a writer without an output has kept their
    // bytes, so the whole file can still be asked for.
    const std::string file = text(w.fileData(root));
    EXPECT_EQ(file.substr(0, kHeader.size()), kHeader);
    size_t pictures = 0;
    for (size_t at = file.find("/Subtype /Image"); at != std::string::npos; at = file.find("/Subtype /Image", at + 1))
        ++pictures;
    EXPECT_EQ(pictures, 1u);
    EXPECT_NE(file.find("/Kids [4 0 R 6 0 R 8 0 R]"), std::string::npos);
    // The page tree (1) comes after the pages it was reserved before.
    EXPECT_GT(file.find("1 0 obj\n<< /Type /Pages"), file.find("8 0 obj\n"));
    // Nine objects and the head entry.
    expectOffsetsPointAtTheirObjects(file, 10);
    // Before its flush an object can be replaced by set. Afterwards its bytes are fixed, and this
    // throws instead of being ignored like a number that was never handed out.
    EXPECT_THROW(w.set(4, catalog()), std::logic_error) << "a written object cannot change";
    EXPECT_EQ(w.fileData(root), w.fileData(root)) << "fileData does not change the writer";
}

// A writer with an output hands over the same bytes as it makes them: each
// page is out before the next is begun.
TEST(PDFWriter, AnOutputGetsTheFileAsItIsMade) {
    PDFWriter kept;
    const std::vector<uint8_t> whole = kept.fileData(writeFlushedPages(kept));

    std::string streamed;
    // The view is copied at once. The string is declared before the writer, so it outlives the
    // callback that refers to it.
    PDFWriter w([&](std::string_view bytes) { streamed.append(bytes); });
    const int64_t first = w.add(PDFValue::stream({}, std::vector<uint8_t>(1000, 1)));
    // Adding an object sends nothing, not even the header; that goes out with the first flush.
    EXPECT_TRUE(streamed.empty());
    w.flush();
    EXPECT_EQ(streamed.find(kHeader + "1 0 obj\n<< /Length 1000 >>\nstream\n"), 0u) << "out at its flush";
    EXPECT_TRUE(w.objects().empty());
    // The bytes were handed to the output, so this writer cannot give the file as a whole.
    EXPECT_THROW((void)w.fileData(first), std::logic_error);

    std::string second;
    PDFWriter again([&](std::string_view bytes) { second.append(bytes); });
    // finish takes the place of fileData here: it sends the objects still held, the table and the
    // trailer.
    again.finish(writeFlushedPages(again));
    EXPECT_EQ(second, text(whole));
    EXPECT_THROW(again.flush(), std::logic_error) << "a finished writer takes nothing";

    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    // Placed after the byte comparisons, which need no outside program.
    ORV_REQUIRE_PROGRAM("qpdf");
    const std::string path = dir.write("flushed.pdf", whole);
    const auto check = testsupport::runShell("qpdf --check " + testsupport::shellQuoted(path));
    EXPECT_EQ(check.exitCode, 0) << check.output;
}
