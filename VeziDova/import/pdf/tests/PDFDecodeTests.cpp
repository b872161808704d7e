// ctest-labels: pdfimport
// Stream decoding through a document: filter lists and their parameters,
// image compressions left alone, data views into the file, and the bounds on
// what one stream and one document may decode.
#include <gtest/gtest.h>

#include <string>

#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/codecs/tests/DeflateTestWriter.h"
#include "VeziDova/import/pdf/tests/PDFShow.h"
#include "testsupport/PDFFixtureBuilder.h"

using testsupport::PDFFixtureBuilder;
using testsupport::pngUpRows;
using testsupport::zlibCompress;

namespace {

std::string a85(std::string_view data) {
    std::string out;
    for (size_t at = 0; at < data.size(); at += 4) {
        const size_t n = std::min<size_t>(4, data.size() - at);
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k) v = v << 8 | (k < n ? uint8_t(data[at + k]) : 0);
        char digits[5];
        for (int k = 4; k >= 0; --k) {
            digits[k] = char('!' + v % 85);
            v /= 85;
        }
        out.append(digits, n + 1);
    }
    return out + "~>";
}

// One document holding each stream as objects 10, 11, ...; gives the decoded
// bytes of each, or "FAILED".
struct Streams {
    std::shared_ptr<PDFDocument2> doc;
    std::optional<std::string> decode(int64_t n) const {
        const auto d = doc->decodeStreamData(doc->object(n));
        if (!d) return std::nullopt;
        return std::string(d->view());
    }
};

Streams makeStreams(const std::vector<std::pair<std::string, std::string>>& streams,
                    const std::vector<std::pair<int64_t, std::string>>& extraObjects = {}, const PDFLimits& limits = {}) {
    PDFFixtureBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    for (size_t k = 0; k < streams.size(); ++k) b.stream(int64_t(10 + k), streams[k].first, streams[k].second);
    for (const auto& [n, body] : extraObjects) b.object(n, body);
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(PDFFixtureBuilder::Xref::table);
    auto doc = PDFDocument2::createDiagnosing(PDFBytes::copyOf(b.bytes()), limits);
    return Streams{doc};
}

const std::string kRows = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

TEST(PDFDecode, FiltersInOrderWithTheirParameters) {
    const std::string rowsEncoded = zlibCompress(pngUpRows(kRows, 6));
    struct Case {
        std::string name, entries, data;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"A85, Flate and PNG rows chained", "/Filter [/ASCII85Decode /FlateDecode] /DecodeParms [null << /Predictor 12 /Columns 6 >>]",
         a85(rowsEncoded), kRows},
        {"a single DecodeParms belongs to the first filter",
         "/Filter [/ASCII85Decode /FlateDecode] /DecodeParms << /Predictor 12 /Columns 6 >>", a85(rowsEncoded),
         pngUpRows(kRows, 6)},
        {"abbreviations and DP", "/Filter [/A85 /Fl] /DP [null << /Predictor 15 /Columns 6 >>]", a85(rowsEncoded), kRows},
        {"parameters through references", "/Filter 30 0 R /DecodeParms 31 0 R", rowsEncoded, kRows},
        {"TIFF predictor after Flate", "/Filter /FlateDecode /DecodeParms << /Predictor 2 /Colors 1 /Columns 3 >>",
         zlibCompress(std::string("\x01\x01\x01", 3)), std::string("\x01\x02\x03", 3)},
        {"raw DEFLATE without the zlib header", "/Filter /FlateDecode", zlibCompress("plain").substr(2), "plain"},
        {"empty Flate data stays empty", "/Filter /FlateDecode", "", ""},
        {"image data stays encoded", "/Filter /DCTDecode", "\xFF\xD8jpeg", "\xFF\xD8jpeg"},
        {"Flate before DCT", "/Filter [/FlateDecode /DCTDecode]", zlibCompress("\xFF\xD8jpeg"), "\xFF\xD8jpeg"},
        {"JBIG2 passes", "/Filter /JBIG2Decode", "jb2", "jb2"},
        {"Crypt is skipped", "/Filter [/Crypt /AHx]", "414243>", "ABC"},
        {"names that are not names are left out", "/Filter [1 /AHx (x)]", "414243>", "ABC"},
        {"an unknown filter fails", "/Filter /Foo", "abc", std::nullopt},
        {"case matters", "/Filter /flatedecode", zlibCompress("abc"), std::nullopt},
        {"Predictor 5 fails", "/Filter /FlateDecode /DecodeParms << /Predictor 5 >>", zlibCompress("abc"), std::nullopt},
        {"Columns 0 fails", "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 0 >>", zlibCompress("abc"),
         std::nullopt},
        {"a Predictor that is no number is none", "/Filter /FlateDecode /DecodeParms << /Predictor /Up >>",
         zlibCompress("abc"), "abc"},
        {"RunLength", "/Filter /RL", std::string("\xFE" "A\x80", 3), "AAA"},
        {"damaged Flate fails", "/Filter /FlateDecode", "\x78\x9C\xFF\xFF", std::nullopt},
    };
    std::vector<std::pair<std::string, std::string>> streams;
    for (const Case& c : cases) streams.emplace_back(c.entries, c.data);
    const Streams s = makeStreams(streams, {{30, "[/FlateDecode]"}, {31, "[32 0 R]"}, {32, "<< /Predictor 12 /Columns 6 >>"}});
    for (size_t k = 0; k < cases.size(); ++k) EXPECT_EQ(s.decode(int64_t(10 + k)), cases[k].expected) << cases[k].name;
}

TEST(PDFDecode, LZWWithEarlyChangeAndPredictor) {
    // 256 65 66 258 257 in 9-bit codes: ABAB.
    const std::string abab("\x80\x10\x48\x50\x28\x08", 6);
    const Streams s = makeStreams({{"/Filter /LZWDecode", abab},
                                   {"/Filter /LZW /DecodeParms << /EarlyChange 0 >>", abab},
                                   {"/Filter /LZWDecode /DecodeParms << /Predictor 2 /Columns 2 >>", abab}});
    EXPECT_EQ(s.decode(10), "ABAB");
    EXPECT_EQ(s.decode(11), "ABAB");
    EXPECT_EQ(s.decode(12), std::string("A\x83" "A\x83", 4));
}

TEST(PDFDecode, DataWithoutFiltersIsAViewOfTheFile) {
    // Thousands of streams whose lengths are all wrong end at one far
    // "endstream": each is a view of the one file buffer, found through the
    // document's index rather than a search per stream.
    std::string bytes = "%PDF-1.4\n";
    constexpr int kStreams = 50000;
    for (int k = 1; k <= kStreams; ++k) bytes += std::to_string(k) + " 0 obj << /Length 999999999 >> stream\n";
    bytes += "\nendstream\n";
    auto doc = PDFDocument2::createDiagnosing(PDFBytes::copyOf(bytes));
    ASSERT_EQ(doc->xref().size(), size_t(kStreams));
    size_t total = 0;
    for (int k = 1; k <= kStreams; ++k) {
        const PDFObj o = doc->object(k);
        ASSERT_TRUE(o.isStream()) << k;
        ASSERT_EQ(o.asStream()->data.owner(), doc->data().owner());
        const auto decoded = doc->decodeStreamData(o);
        ASSERT_EQ(decoded->data(), o.asStream()->data.data());
        total += decoded->size();
    }
    EXPECT_GT(total, bytes.size());  // far more than the file, yet no copy of it
}

// A DEFLATE stream of one zero byte and `repeats` copies of 258 more, at
// three bits per copy: about 690 output bytes per input byte.
std::string zeroBomb(uint64_t repeats) {
    using namespace deflate_test;
    std::vector<int> lit(286, 0);
    lit[0] = 1;
    lit[256] = 2;
    lit[285] = 2;
    const std::vector<int> dist(1, 1);
    const Code litCode(lit), distCode(dist);
    auto copy = [&](BitWriter& w) {
        litCode.write(w, 285);
        distCode.write(w, 0);
    };
    BitWriter head;
    plainDynamicHeader(head, true, lit, dist);
    litCode.write(head, 0);
    uint64_t written = 0;
    while (head.bitCount() % 8 != 0 && written < repeats) {
        copy(head);
        ++written;
    }
    std::string out(head.bytes().begin(), head.bytes().end());
    if (head.bitCount() % 8 == 0) {
        // From a byte edge, eight copies are exactly three bytes.
        BitWriter eight;
        for (int k = 0; k < 8; ++k) copy(eight);
        const std::string period(eight.bytes().begin(), eight.bytes().end());
        for (; written + 8 <= repeats; written += 8) out += period;
        BitWriter tail;
        for (; written < repeats; ++written) copy(tail);
        litCode.write(tail, 256);
        out.append(tail.bytes().begin(), tail.bytes().end());
    } else {
        litCode.write(head, 256);
        out.assign(head.bytes().begin(), head.bytes().end());
    }
    return out;
}

TEST(PDFDecode, ChainedFlateWorthGigabytesFailsAtTheCap) {
    // About 10 GB after three inflations, from a stream under a kilobyte.
    const std::string level1 = zeroBomb((uint64_t(10) << 30) / 258);
    const std::string level3 = zlibCompress(zlibCompress(level1));
    ASSERT_LT(level3.size(), 1024u);
    const Streams s = makeStreams({{"/Filter [/FlateDecode /FlateDecode /FlateDecode]", level3},
                                   {"/Filter [/FlateDecode /FlateDecode]", zlibCompress(zeroBomb(4000))}});
    EXPECT_EQ(s.decode(10), std::nullopt);
    EXPECT_EQ(s.decode(11), std::string(1 + 4000 * 258, '\0'));
}

TEST(PDFDecode, LZWAndRunLengthFailAtALoweredCap) {
    PDFLimits limits;
    limits.maxFilterOutput = 4096;
    std::string runs;
    for (int k = 0; k < 40; ++k) runs += "\x81Z";  // 40 × 128 bytes
    // LZW: 256, then 'A' and codes 258.. each one byte longer than the last.
    std::string lzw;
    {
        std::vector<std::pair<unsigned, unsigned>> codes{{256, 9}, {65, 9}};
        for (unsigned c = 258; c < 400; ++c) codes.push_back({c, 9});
        unsigned used = 0;
        for (auto [code, width] : codes)
            for (unsigned k = width; k-- > 0;) {
                if (used == 0) lzw.push_back(0);
                lzw.back() = char(uint8_t(lzw.back()) | (((code >> k) & 1) << (7 - used)));
                used = (used + 1) & 7;
            }
    }
    const Streams s = makeStreams({{"/Filter /RL", runs}, {"/Filter /LZW", lzw}, {"/Filter /RL", "\x81Z"}}, {}, limits);
    EXPECT_EQ(s.decode(10), std::nullopt);
    EXPECT_EQ(s.decode(11), std::nullopt);
    EXPECT_EQ(s.decode(12), std::string(128, 'Z'));
    const Streams unlimited = makeStreams({{"/Filter /RL", runs}, {"/Filter /LZW", lzw}});
    EXPECT_EQ(unlimited.decode(10)->size(), 40u * 128u);
    EXPECT_GT(unlimited.decode(11)->size(), 4096u);
}

TEST(PDFDecode, TheDocumentBudgetCountsEachDecodeOnceWhileCached) {
    PDFLimits limits;
    limits.maxDecodedPerDocument = 1000;
    const std::string six(600, 'x');
    const Streams cached = makeStreams({{"/Filter /FlateDecode", zlibCompress(six)}, {"/Filter /FlateDecode", zlibCompress(six)}},
                                       {}, limits);
    EXPECT_EQ(cached.decode(10), six);
    EXPECT_EQ(cached.decode(10), six);  // from the cache, not counted again
    EXPECT_EQ(cached.decode(11), std::nullopt);
    EXPECT_EQ(cached.doc->decodedBytes(), 600u);

    limits.decodedCacheBytes = 0;
    const Streams uncached = makeStreams({{"/Filter /FlateDecode", zlibCompress(six)}}, {}, limits);
    EXPECT_EQ(uncached.decode(10), six);
    EXPECT_EQ(uncached.decode(10), std::nullopt);
}

}  // namespace
