// ctest-labels: pdfcontent
#include "VeziDova/import/pdf/PDFAnnotationDecode.h"

#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace
