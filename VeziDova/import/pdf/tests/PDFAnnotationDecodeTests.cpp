// ctest-labels: pdfcontent
#include "VeziDova/import/pdf/PDFAnnotationDecode.h"

#include <gtest/gtest.h>

#include <cmath>

#include "VeziDova/model/JSONIO.h"

namespace {

JSONObject rect(double x) {
    JSONObject o;
    o.set("type", "rect");
    o.set("x", x);
    o.set("y", 2.0);
    o.set("w", 3.0);
    o.set("h", 4.0);
    o.set("fillColor", "#FF0000");
    o.set("closed", true);
    return o;
}

TEST(PDFAnnotationDecode, EmptyListGivesNothing) {
    testing::internal::CaptureStdout();
    EXPECT_TRUE(decodeImportedAnnotations({}).empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(PDFAnnotationDecode, UndecodableDictionariesAreDroppedAndCounted) {
    std::vector<JSONObject> dicts;
    for (int k = 0; k < 10; ++k) dicts.push_back(rect(k));
    dicts[4].set("w", std::nan(""));
    testing::internal::CaptureStdout();
    const auto out = decodeImportedAnnotations(dicts);
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_EQ(out.size(), 9u);
    EXPECT_EQ(out[4].x, 5);  // order kept
    EXPECT_EQ(log, "OrvPDFDecode: 1 件の注釈がデコード失敗により脱落 (raw=10 decoded=9)\n");
}

// Long pages decode exactly like short ones: no key is lost past any length.
TEST(PDFAnnotationDecode, SameAtAnyLength) {
    std::vector<JSONObject> dicts;
    for (int k = 0; k < 3000; ++k) dicts.push_back(rect(k));
    dicts[2500].set("arrowHead", "end");
    const auto out = decodeImportedAnnotations(dicts);
    ASSERT_EQ(out.size(), 3000u);
    EXPECT_EQ(out[2999].x, 2999);
    const auto one = decodeImportedAnnotations({dicts[2500]});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_TRUE(one[0].equals(out[2500]));
    EXPECT_EQ(out[2500].encode().member("arrowHead")->ifString() != nullptr, true);
}

// A polygon's points are read as the record's own reading reads them: the
// same values where they are lists of lists of numbers, and the object
// dropped wherever that reading refuses them.
TEST(PDFAnnotationDecode, PointsReadAsTheRecordReadsThem) {
    const char* const cases[] = {
        R"({"type":"polygon","points":[[1,2],[3.5,-4],[5,6]],"color":"#000000"})",
        R"({"type":"polygon","points":[]})",
        R"({"type":"polygon","points":[[],[1],[1,2,3]]})",
        R"({"type":"polygon","points":null,"x":1})",
        R"({"type":"polygon","points":[[1,2],[3,"4"]]})",
        R"({"type":"polygon","points":[[1,2],[3,null]]})",
        R"({"type":"polygon","points":[[1,2],null]})",
        R"({"type":"polygon","points":[[1,2],3]})",
        R"({"type":"polygon","points":[[1,[2]]]})",
        R"({"type":"polygon","points":"1,2"})",
        R"({"type":"polygon","points":[[true,2]]})",
        R"({"type":"polygon","points":[[1,2]],"size":"thin"})",
        R"({"type":"polygon","points":[[1,2]],"closed":1})",
    };
    for (const char* text : cases) {
        std::optional<Annotation> expected;
        try {
            JSONValue v = parseJSON(text);
            coding::Path path;
            expected = Annotation::decode(v, path);
        } catch (const coding::DecodingError&) {
        }
        JSONValue v = parseJSON(text);
        testing::internal::CaptureStdout();
        const std::vector<Annotation> out = decodeImportedAnnotations({*v.ifObject()});
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(out.size(), expected ? 1u : 0u) << text;
        if (expected) {
            EXPECT_TRUE(out[0].equals(*expected)) << text;
            EXPECT_EQ(writeJSON(out[0].encode()), writeJSON(expected->encode())) << text;
        }
    }
}

}  // namespace
