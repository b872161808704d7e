// ctest-labels: pdfimport
// ctest-tools: pdfimport
// The pdfimport developer tool's object view on small built files: object
// kinds, filters, lengths and hashes, page boxes under rotation and crop,
// fonts, the same output on 1 and 8 threads, and its exit statuses.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "VeziDova/model/JSONIO.h"
#include "base/FileIO.h"
#include "base/Hash.h"
#include "base/Hex.h"
#include "testsupport/PDFFixtureBuilder.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"

namespace fs = std::filesystem;
using testsupport::PDFFixtureBuilder;

namespace {

// Builds small PDFs, runs pdfimport on them and compares what it prints with values worked out
// from the same input, such as the length and hash of kContent. writeSample supplies the file for
// most tests, and the truncation test cuts that same file at chosen offsets. The remaining cases
// use an encrypted document and two files that are not PDFs. Throughout, exit 0 means success, 1 a
// file that cannot be read or opened, and 2 wrong arguments.
const fs::path kTool = testsupport::toolPath("pdfimport");
// The expected lengths and hash are computed from this string, so its text can change without
// touching them. It is 36 bytes long.
const std::string kContent = "BT /F1 12 Tf 72 700 Td (hello) Tj ET";

class PdfImportTool : public testsupport::ToolTestFixture {
protected:
    void SetUp() override { prepare(kTool); }

    // Catalog 1, pages 2, a rotated and cropped page 3, its Flate content 4
    // and a font 5 with descriptor 6.
    fs::path writeSample() {
        // The sample puts several rules into one page: /Rotate stands on the page tree node and
        // must be inherited, the crop box is 12 units lower than the media box, and the font has
        // neither widths nor an embedded program, which forces a substitute face.
        PDFFixtureBuilder b;
        // Reserves numbers 1 to 6 so that the bodies can refer to objects written after them.
        for (int k = 0; k < 6; ++k) b.next();
        b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Rotate 90 >>");
        b.object(3,
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /CropBox [0 0 612 780] /Contents 4 0 R "
                 "/Resources << /Font << /F1 5 0 R >> >> >>");
        b.stream(4, "/Filter /FlateDecode", testsupport::zlibCompress(kContent));
        b.object(5, "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FontDescriptor 6 0 R >>");
        b.object(6, "<< /Type /FontDescriptor /Flags 32 >>");
        b.trailerEntries("/Root 1 0 R");
        // The sample ends in a cross-reference stream, where the encrypted file below uses a
        // classic table, so both forms are read.
        b.finishRevision(PDFFixtureBuilder::Xref::stream);
        const fs::path file = dir / "sample.pdf";
        write(file, b.bytes());
        return file;
    }
};

// Returns null for a value that is no object and for an absent key, so a lookup can be tested
// before it is followed.
const JSONValue* at(const JSONValue& v, std::string_view key) {
    return v.ifObject() ? v.ifObject()->find(key) : nullptr;
}

// Sixteen lowercase digits with leading zeros kept, the form in which the tool prints its hashes:
// 255 gives 00000000000000ff.
std::string hex64(uint64_t v) {
    std::string s;
    base::appendHex(s, v, 16, base::HexCase::lower);
    return s;
}

TEST_F(PdfImportTool, ObjectsAndPagesOfABuiltFile) {
    const fs::path file = writeSample();
    const testsupport::RunResult r = testsupport::run(kTool, {file.string(), "--objects"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const JSONValue out = parseJSON(r.out);
    ASSERT_TRUE(at(out, "openFailure") && at(out, "openFailure")->isNull());
    EXPECT_EQ(writeJSON(*at(out, "aiKind")), "\"pdfCompatible\"");

    const JSONValue* objects = at(out, "objects");
    ASSERT_TRUE(objects && objects->ifArray());
    const JSONValue* content = nullptr;
    // Looks the content stream up by its object number, so its position in the list does not
    // matter.
    for (const JSONValue& o : *objects->ifArray())
        if (at(o, "number")->intValue() == 4) content = &o;
    ASSERT_TRUE(content);
    EXPECT_EQ(at(*content, "kind")->stringValue(), "stream");
    EXPECT_EQ(writeJSON(*at(*content, "filters")), "[\"FlateDecode\"]");
    EXPECT_EQ(at(*content, "decodedLength")->intValue(), int64_t(kContent.size()));
    // Compressing the same text again gives the stored length, as long as zlibCompress uses the
    // same settings in both places.
    EXPECT_EQ(at(*content, "rawLength")->intValue(), int64_t(testsupport::zlibCompress(kContent).size()));
    // The hash covers the decoded bytes, not the compressed ones in the file.
    EXPECT_EQ(at(*content, "fnv1a64")->stringValue(), hex64(base::fnv1a64(std::string_view(kContent))));
    EXPECT_EQ(at((*objects->ifArray())[0], "type")->stringValue(), "Catalog");

    const JSONValue* pages = at(out, "pages");
    ASSERT_TRUE(pages && pages->ifArray() && pages->ifArray()->size() == 1);
    const JSONValue& page = (*pages->ifArray())[0];
    // The box is the crop box, before the turn: 612 × 780. The turn shows up in the displayed
    // size, which swaps the two.
    EXPECT_EQ(writeJSON(*at(page, "box")), "[0,0,612,780]");
    EXPECT_EQ(at(page, "cropped")->boolValue(), true);
    EXPECT_EQ(at(page, "rotation")->intValue(), 90);
    // A quarter turn shows the page on its side.
    EXPECT_EQ(at(page, "displayedWidth")->doubleValue(), 780);
    EXPECT_EQ(at(page, "displayedHeight")->doubleValue(), 612);
    // The page's content counts one byte more than the decoded stream: 37 for the 36 bytes of
    // kContent.
    EXPECT_EQ(at(page, "contentLength")->intValue(), int64_t(kContent.size() + 1));
    // Arial, not embedded and without widths, reads in the standard
    // encoding (149 of its codes name characters) and is drawn and measured
    // in the face fontconfig gives for its name, Liberation Sans (its widths
    // for those codes).
    const char* sans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    // The face is read at run time because embeddedId is the hash of its whole file; a different
    // release of the font then changes both sides of the comparison.
    const std::optional<std::string> face = base::readFile(sans);
    ASSERT_TRUE(face) << sans << " is missing (tools/setup.sh installs fonts-liberation2)";
    // "program" is null because the PDF embeds no font, yet embeddedId and embeddedKind are filled
    // in from the substitute face.
    EXPECT_EQ(writeJSON(*at(page, "fonts")),
              "[{\"resource\":\"F1\",\"baseFont\":\"Arial\",\"subtype\":\"TrueType\",\"flags\":32,\"program\":null,"
              "\"unicodeEntries\":149,\"widthEntries\":149,\"twoByte\":false,\"embeddedId\":\"" +
                  hex64(base::fnv1a64(std::string_view(*face))) + "\",\"embeddedKind\":\"fontFile2\"}]");
}

// Compares the raw output byte for byte, so the object view must print nothing that varies between
// runs, such as timings, and must keep its order whatever thread finishes first.
TEST_F(PdfImportTool, SameOutputOnOneAndEightThreads) {
    const fs::path file = writeSample();
    const testsupport::RunResult one = testsupport::run(kTool, {file.string(), "--objects", "--threads", "1"});
    const testsupport::RunResult eight = testsupport::run(kTool, {file.string(), "--objects", "--threads", "8"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    ASSERT_EQ(eight.exitCode, 0) << eight.err;
    EXPECT_EQ(one.out, eight.out);
}

TEST_F(PdfImportTool, HelpPrintsTheUsageAndSucceeds) {
    for (const char* flag : {"--help", "-h"}) {
        const auto r = testsupport::run(kTool, {flag});
        EXPECT_EQ(r.exitCode, 0) << flag;
        // rfind with position 0 can match at the very start alone, which makes this a test for the
        // prefix.
        EXPECT_EQ(r.out.rfind("usage: pdfimport FILE --objects", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("pdfimport calc PROGRAM"), std::string::npos);
        EXPECT_EQ(r.err, "");
    }
    // Without arguments the usage still goes to standard error with exit 2.
    const auto none = testsupport::run(kTool, {});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_EQ(none.out, "");
}

TEST_F(PdfImportTool, EncryptedAndBrokenFilesExitOneWithTheReason) {
    PDFFixtureBuilder b;
    // The numbers come out as 1, 2 and 3 in this order, and the bodies and the trailer rely on it
    // with "2 0 R" and "3 0 R". Keep the order when adding objects.
    const int64_t catalog = b.next(), pages = b.next(), enc = b.next();
    b.object(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(pages, "<< /Type /Pages /Kids [] /Count 0 >>");
    b.object(enc, "<< /Filter /Standard /V 1 /R 2 /O <00> /U <00> /P -4 >>");
    // This document also has no pages, but the reason expected is the encryption.
    b.trailerEntries("/Root 1 0 R /Encrypt 3 0 R");
    b.finishRevision(PDFFixtureBuilder::Xref::table);
    write(dir / "enc.pdf", b.bytes());
    write(dir / "junk.pdf", "no PDF here");
    write(dir / "old.ai", "%!PS-Adobe-3.0\n%%Creator: drawing program\n");
    struct Case {
        const char* name;
        const char* reason;
        const char* aiKind;  // what the object view reads from the file's head
    };
    for (const Case& c : {Case{"enc.pdf", "encrypted", "pdfCompatible"}, Case{"junk.pdf", "corrupt", "unknown"},
                          Case{"old.ai", "corrupt", "legacyPostScript"}}) {
        const testsupport::RunResult objects = testsupport::run(kTool, {(dir / c.name).string(), "--objects"});
        EXPECT_EQ(objects.exitCode, 1) << c.name;
        // The whole output is compared: a file that does not open gives one line of JSON on
        // standard output. The object view adds aiKind to the reason; the page mode prints the
        // reason alone.
        EXPECT_EQ(objects.out, std::string("{\"openFailure\":\"") + c.reason + "\",\"aiKind\":\"" + c.aiKind + "\"}\n")
            << c.name;
        const testsupport::RunResult pages = testsupport::run(kTool, {(dir / c.name).string()});
        EXPECT_EQ(pages.exitCode, 1) << c.name;
        EXPECT_EQ(pages.out, std::string("{\"openFailure\":\"") + c.reason + "\"}\n") << c.name;
    }
}

// A file cut short is rebuilt from the objects that survive. When the page
// was among the lost ones the document has nothing to show: it does not open,
// in the object view and the page mode alike.
TEST_F(PdfImportTool, TruncatedFilesWithoutAPageDoNotOpen) {
    const std::string whole = base::readFile(writeSample()).value();
    // The leading newline ties the match to the start of a line, so a number that merely ends in
    // 3, as in "13 0 obj", is not taken for object 3.
    const size_t page = whole.find("\n3 0 obj");
    const size_t content = whole.find("\n4 0 obj");
    ASSERT_NE(page, std::string::npos);
    ASSERT_NE(content, std::string::npos);
    // opens tells whether the page object, number 3, lies complete before the cut.
    struct Case {
        const char* name;
        size_t cut;  // bytes kept
        bool opens;
    };
    // The marker takes 8 bytes, so page + 12 keeps 4 bytes of what follows it and the page is
    // lost. content + 40 lies beyond the complete page, which is enough to open the file even
    // though the content stream is damaged.
    const Case cases[] = {
        {"inside the catalog", whole.find("/Pages 2 0 R"), false},
        {"inside the page tree", whole.find("/Kids"), false},
        {"inside the page", page + 12, false},
        {"inside the content stream", content + 40, true},
        {"in the middle of the file", whole.size() / 2, true},
    };
    for (const Case& c : cases) {
        // Also catches a marker that was not found: npos is the largest size_t, so it can never be
        // below the file's size.
        ASSERT_LT(c.cut, whole.size()) << c.name;
        const fs::path file = dir / "cut.pdf";
        write(file, whole.substr(0, c.cut));
        const testsupport::RunResult objects = testsupport::run(kTool, {file.string(), "--objects"});
        const testsupport::RunResult pages = testsupport::run(kTool, {file.string()});
        const testsupport::RunResult first = testsupport::run(kTool, {file.string(), "--page", "1"});
        // With the page intact the three calls succeed and one page is listed. What survives of
        // its content is not checked.
        if (c.opens) {
            EXPECT_EQ(objects.exitCode, 0) << c.name << "\n" << objects.err;
            const JSONValue out = parseJSON(objects.out);
            EXPECT_TRUE(at(out, "openFailure")->isNull()) << c.name;
            EXPECT_EQ(at(out, "pages")->ifArray()->size(), 1u) << c.name;
            EXPECT_EQ(pages.exitCode, 0) << c.name << "\n" << pages.err;
            EXPECT_EQ(first.exitCode, 0) << c.name << "\n" << first.err;
            continue;
        }
        EXPECT_EQ(objects.exitCode, 1) << c.name << "\n" << objects.out;
        EXPECT_EQ(objects.out, "{\"openFailure\":\"corrupt\",\"aiKind\":\"pdfCompatible\"}\n") << c.name;
        EXPECT_EQ(pages.exitCode, 1) << c.name << "\n" << pages.out;
        EXPECT_EQ(pages.out, "{\"openFailure\":\"corrupt\"}\n") << c.name;
        // Page 1 is asked for and does not exist, yet the status is 1, not 2: the failure to open
        // takes precedence over the page number.
        EXPECT_EQ(first.exitCode, 1) << c.name << "\n" << first.out;
        EXPECT_EQ(first.out, "{\"openFailure\":\"corrupt\"}\n") << c.name;
        // The raw view reports the same failure as a message on standard error instead of as JSON.
        const testsupport::RunResult raw = testsupport::run(kTool, {file.string(), "--page", "1", "--raw"});
        EXPECT_EQ(raw.exitCode, 1) << c.name;
        EXPECT_NE(raw.err.find("does not open: corrupt"), std::string::npos) << c.name << "\n" << raw.err;
    }
}

// A page past the last is a wrong argument (exit 2), said on standard error,
// with nothing on standard output.
TEST_F(PdfImportTool, APagePastTheLastIsAWrongArgument) {
    const fs::path file = writeSample();
    // One page past the end and one far past it; both must be turned down in the same way, with
    // the real page count in the message.
    for (const char* page : {"2", "1000000"}) {
        const testsupport::RunResult r = testsupport::run(kTool, {file.string(), "--page", page});
        EXPECT_EQ(r.exitCode, 2) << page;
        EXPECT_TRUE(r.out.empty()) << page << "\n" << r.out;
        EXPECT_NE(r.err.find("pdfimport: the file has 1 page"), std::string::npos) << page << "\n" << r.err;
    }
}

TEST_F(PdfImportTool, WrongArgumentsExitTwo) {
    const fs::path file = writeSample();
    // No arguments, an option without its value, a thread count of zero and an unknown option. The
    // file itself is valid, so the status comes from the arguments.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {file.string(), "--page"}, {file.string(), "--objects", "--threads", "0"}, {file.string(), "--bogus"}}) {
        EXPECT_EQ(testsupport::run(kTool, args).exitCode, 2);
    }
    // The arguments are well formed here; a file that is not there counts as a failure to read, so
    // 1 and not 2.
    EXPECT_EQ(testsupport::run(kTool, {(dir / "missing.pdf").string(), "--objects"}).exitCode, 1);
}

}  // namespace
