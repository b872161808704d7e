// ctest-labels: pdfcontent
#include "VeziDova/import/pdf/PDFAnnotationDecode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/tests/NumberRowsForm.h"
#include "VeziDova/model/JSONIO.h"
#include "base/Dispatch.h"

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

// The import's decoding of one record, held to the record's own reading: the
// same record, or none where that reading refuses it.
void expectReadAsTheRecordReadsIt(const std::string& text) {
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
    // Points the import made as number rows read as the same list would.
    const ImportDict rows = withNumberRows(*v.ifObject());
    if (!holdsNumberRows(rows)) return;
    testing::internal::CaptureStdout();
    const std::vector<Annotation> fromRows = decodeImportedAnnotations({rows});
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(fromRows.size(), out.size()) << "as number rows: " << text;
    if (expected) {
        EXPECT_EQ(writeJSON(fromRows[0].encode()), writeJSON(expected->encode())) << "as number rows: " << text;
    }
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
        expectReadAsTheRecordReadsIt(text);
    }
}

// Points the import made as number rows go over to the record as they are;
// a number that is not finite drops the object as it does in a list, and
// the rows read alike in a long list of records.
TEST(PDFAnnotationDecode, NumberRowsReadAsTheirLists) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    const std::vector<JSONNumberRows::Rows> cases = {
        JSONNumberRows::Rows{{1, 2}, {3.5, -4}, {1e-310, 6}},
        JSONNumberRows::Rows{{1, 2}, {inf, 4}},
        JSONNumberRows::Rows{{nan, 2}},
        JSONNumberRows::Rows{{1, 2}, {3, -inf}},
    };
    for (const JSONNumberRows::Rows& points : cases) {
        JSONObject asRows = *parseJSON(R"({"type":"polygon","color":"#000000","closed":true})").ifObject();
        JSONObject asList = asRows;
        asRows.add("points", JSONNumberRows(points));
        JSONValue::Array list;
        for (const std::vector<double>& p : points) list.emplace_back(JSONValue::Array{p[0], p[1]});
        asList.add("points", JSONValue(std::move(list)));
        std::vector<JSONObject> many;
        for (int k = 0; k < 2100; ++k) many.push_back(k % 2 ? asList : asRows);
        testing::internal::CaptureStdout();
        const std::vector<Annotation> fromRows = decodeImportedAnnotations({asRows});
        const std::vector<Annotation> fromList = decodeImportedAnnotations({asList});
        const std::vector<Annotation> fromMany = decodeImportedAnnotations(many);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(fromRows.size(), fromList.size());
        ASSERT_EQ(fromMany.size(), many.size() * fromList.size());
        if (fromList.empty()) continue;
        EXPECT_EQ(fromRows[0].points, points);
        EXPECT_EQ(writeJSON(fromRows[0].encode()), writeJSON(fromList[0].encode()));
        EXPECT_EQ(writeJSON(fromMany[2098].encode()), writeJSON(fromMany[2099].encode()));
    }
}

// A curve's commands are read as the record's own reading reads them: the
// same commands where they are lists of commands of texts and numbers, null
// members absent, and the object dropped, or its unknown keys passed over,
// wherever that reading does so; with and without other members that only
// the generic reading reads.
TEST(PDFAnnotationDecode, CommandsReadAsTheRecordReadsThem) {
    const char* const commands[] = {
        R"([{"cmd":"M","x":1,"y":2},{"cmd":"C","x1":3,"y1":4.5,"x2":-5,"y2":6,"x":7,"y":8},{"cmd":"L","x":9,"y":0}])",
        R"([])",
        R"([{}])",
        R"([{"cmd":null,"x":null,"y":1}])",
        R"([{"x":1,"y":2,"cmd":"Q","x1":1}])",
        R"([{"cmd":"M","x":1,"y":2,"z":3}])",
        R"([{"cmd":"M","x":1,"y":2,"xx":[1,{"a":2}]}])",
        R"([{"cmd":"M","x":"1","y":2}])",
        R"([{"cmd":1,"x":1,"y":2}])",
        R"([{"cmd":"M","x":true,"y":2}])",
        R"([{"cmd":"M","x":[1],"y":2}])",
        R"([{"cmd":"M","x":1,"y":2},null])",
        R"([{"cmd":"M","x":1,"y":2},[1,2]])",
        R"({"cmd":"M"})",
        R"("M 1 2")",
        R"(null)",
    };
    const char* const around[] = {
        R"("type":"bezier","color":"#000000","size":0.5,"closed":true,"fillColor":"#FF0000")",
        R"("type":"bezier","points":[[1,2],[3,4]],"lineDash":"4 2")",
        R"("type":"bezier","fillGradient":{"type":"linear","stops":[]},"fillOpacity":0.5)",
        R"("type":"bezier","points":[[1,"2"]])",
        R"("type":"bezier","size":"thin")",
    };
    for (const char* rest : around) {
        for (const char* list : commands) {
            const std::string text = std::string("{") + rest + R"(,"commands":)" + list + "}";
            expectReadAsTheRecordReadsIt(text);
        }
    }
    // Made in code, a command's number that is not finite drops its object.
    JSONObject curve = *parseJSON(std::string("{") + around[0] + R"(,"commands":)" + commands[0] + "}").ifObject();
    (*curve.find("commands")->ifArray())[1].ifObject()->set("x1", std::numeric_limits<double>::infinity());
    testing::internal::CaptureStdout();
    EXPECT_TRUE(decodeImportedAnnotations({curve}).empty());
    testing::internal::GetCapturedStdout();
}

// The list the layout keeps holds the records the plain reading gives, in
// the same order, each in a handle of its own, and names the same losses.
TEST(PDFAnnotationDecode, ListForTheLayoutHoldsTheSameRecords) {
    const char* const texts[] = {
        R"({"type":"polygon","points":[[1,2],[3,4],[5,6]],"color":"#000000","closed":true})",
        R"({"type":"rect","x":1,"y":2,"w":"wide","h":4})",
        R"({"type":"bezier","commands":[{"cmd":"M","x":1,"y":2},{"cmd":"C","x1":3,"y1":4,"x2":5,"y2":6,"x":7,"y":8}]})",
        R"({"type":"text","text":"t","x":9,"fontSize":12,"unknownKey":[1]})",
        R"({"type":"polygon","points":[[1,"2"]]})",
        R"({"type":"ellipse","x":1,"y":2,"w":3,"h":4,"fillGradient":{"type":"linear","stops":[]}})",
    };
    std::vector<JSONObject> dicts;
    for (int round = 0; round < 30; ++round)
        for (const char* text : texts) dicts.push_back(*parseJSON(text).ifObject());
    testing::internal::CaptureStdout();
    const std::vector<Annotation> plain = decodeImportedAnnotations(dicts);
    const std::string plainLog = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    const SharedList<Annotation> list = decodeImportedAnnotationList(dicts);
    const std::string listLog = testing::internal::GetCapturedStdout();
    EXPECT_LT(plain.size(), dicts.size());
    EXPECT_FALSE(plainLog.empty());
    EXPECT_EQ(listLog, plainLog);
    ASSERT_EQ(list.size(), plain.size());
    for (size_t k = 0; k < plain.size(); ++k) {
        EXPECT_TRUE(list[k].equals(plain[k])) << k;
        EXPECT_EQ(writeJSON(list[k].encode()), writeJSON(plain[k].encode())) << k;
        EXPECT_EQ(list.handle(k).useCount(), 1) << k;
    }
    testing::internal::CaptureStdout();
    EXPECT_TRUE(decodeImportedAnnotationList({}).empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// A page of many thousand objects reads into the layout's list as a short
// one does, whatever the number of threads reading it: every record in
// paint order, each undecodable dictionary left out where it stood (the
// first and last of a stretch of objects among them), none lost or doubled.
TEST(PDFAnnotationDecode, LongListKeepsOrderAndDropsOnAnyThreads) {
    const char* const texts[] = {
        R"({"type":"polygon","points":[[1,2],[3,4],[5,6]],"color":"#000000","closed":true})",
        R"({"type":"bezier","commands":[{"cmd":"M","x":1,"y":2},{"cmd":"C","x1":3,"y1":4,"x2":5,"y2":6,"x":7,"y":8}]})",
        R"({"type":"text","text":"t","x":9,"fontSize":12,"unknownKey":[1]})",
        R"({"type":"ellipse","x":1,"y":2,"w":3,"h":4,"fillGradient":{"type":"linear","stops":[]}})",
    };
    std::vector<JSONObject> dicts;
    for (int k = 0; k < 7000; ++k) {
        JSONObject o = k % 5 == 4 ? rect(k) : *parseJSON(texts[k % 5]).ifObject();
        o.set("id", "a" + std::to_string(k));
        dicts.push_back(std::move(o));
    }
    const int undecodable[] = {0, 2047, 2048, 4095, 4096, 6999};
    for (int k : undecodable) dicts[size_t(k)].set("x", std::nan(""));
    testing::internal::CaptureStdout();
    const std::vector<Annotation> plain = decodeImportedAnnotations(dicts);
    const std::string plainLog = testing::internal::GetCapturedStdout();
    ASSERT_EQ(plain.size(), dicts.size() - std::size(undecodable));
    for (const size_t workers : {1, 4}) {
        base::setWorkerCountForTesting(workers);
        testing::internal::CaptureStdout();
        const SharedList<Annotation> list = decodeImportedAnnotationList(dicts);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), plainLog) << workers;
        ASSERT_EQ(list.size(), plain.size()) << workers;
        for (size_t k = 0; k < plain.size(); ++k) {
            ASSERT_EQ(writeJSON(list[k].encode()), writeJSON(plain[k].encode())) << workers << " " << k;
            ASSERT_EQ(list.handle(k).useCount(), 1) << k;
        }
    }
    base::setWorkerCountForTesting(0);
    EXPECT_EQ(*plain[0].id, "a1");
    EXPECT_EQ(*plain.back().id, "a6998");
}

// Shapes whose members are all plain texts, numbers and flags are read
// straight into their records: every such member lands where the record's
// own reading puts it, a null reads as absent, and anything that reading
// refuses (a value of another kind, a number that is not finite) or keeps
// aside (a key it does not know) is decided as it decides it.
TEST(PDFAnnotationDecode, PlainMembersReadAsTheRecordReadsThem) {
    const char* const members = R"("id":"a1","type":"polygon","color":"#112233","fillColor":"#445566",)"
                                R"("lineDash":"4 2","groupId":"G7","opacity":0.25,"strokeOpacity":0.5,)"
                                R"("fillOpacity":0.75,"size":1.5,"rotation":30,"x":1,"y":2,"w":3,"h":4,)"
                                R"("x2":5,"y2":6,"closed":true,)";
    const std::vector<std::string> cases = {
        std::string("{") + members + R"("points":[[1,2],[3,4]]})",
        std::string("{") + members + R"("points":null})",
        std::string("{") + members + R"("flipH":true})",
        std::string("{") + members + R"("unknownKey":[1,{"a":2}]})",
        R"({"type":"rect","x":-0.0,"y":1e-300,"w":1e300,"h":7,"fillColor":null,"color":null})",
        R"({"type":"polygon","points":[[1,2]],"x":"1"})",
        R"({"type":"polygon","points":[[1,2]],"closed":"yes"})",
        R"({"type":"polygon","points":[[1,2]],"color":3})",
        R"({"type":"polygon","points":[[1,2]],"size":true})",
        R"({"type":"polygon","points":[[1,2]],"id":["a"]})",
        R"({"type":7})",
        R"({})",
    };
    for (const std::string& text : cases) expectReadAsTheRecordReadsIt(text);
    // Each member in its own field, read once, in a list where shapes of
    // both readings follow one another.
    JSONValue v = parseJSON(std::string("{") + members + R"("points":[[1,2],[3,4]]})");
    std::vector<JSONObject> dicts = {*v.ifObject(), *parseJSON(R"({"type":"text","text":"t","x":9})").ifObject(),
                                     *v.ifObject()};
    // Made in code, whole numbers and values that are not finite come as such.
    dicts[2].set("size", 2);
    JSONObject infinite = *v.ifObject();
    infinite.set("opacity", std::numeric_limits<double>::infinity());
    dicts.push_back(infinite);
    testing::internal::CaptureStdout();
    const std::vector<Annotation> out = decodeImportedAnnotations(dicts);
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(log, "OrvPDFDecode: 1 件の注釈がデコード失敗により脱落 (raw=4 decoded=3)\n");
    const Annotation& a = out[0];
    EXPECT_EQ(a.id, "a1");
    EXPECT_EQ(a.type, "polygon");
    EXPECT_EQ(a.color, "#112233");
    EXPECT_EQ(a.fillColor, "#445566");
    EXPECT_EQ(a.lineDash, "4 2");
    EXPECT_EQ(a.groupId, "G7");
    EXPECT_EQ(a.opacity, 0.25);
    EXPECT_EQ(a.strokeOpacity, 0.5);
    EXPECT_EQ(a.fillOpacity, 0.75);
    EXPECT_EQ(a.size, 1.5);
    EXPECT_EQ(a.rotation, 30);
    EXPECT_EQ(a.x, 1);
    EXPECT_EQ(a.y, 2);
    EXPECT_EQ(a.w, 3);
    EXPECT_EQ(a.h, 4);
    EXPECT_EQ(a.x2, 5);
    EXPECT_EQ(a.y2, 6);
    EXPECT_EQ(a.closed, true);
    EXPECT_EQ(a.points, (std::vector<std::vector<double>>{{1, 2}, {3, 4}}));
    EXPECT_TRUE(a.extra.empty());
    EXPECT_EQ(out[1].text, std::string("t"));
    EXPECT_EQ(out[2].size, 2);
}

}  // namespace

namespace {

// An imported picture comes as its current and its first picture, the same
// text twice (a photo's file each time); the record holds one text for both,
// in either decoding, and two that differ stay apart.
TEST(PDFAnnotationDecode, APictureAndItsSameFirstPictureShareOneText) {
    const std::string photo = "data:image/jpeg;base64," + std::string(4000, 'Q');
    auto image = [&](const std::string& original) {
        JSONObject o;
        o.set("type", "image");
        o.set("x", 1.0);
        o.set("y", 2.0);
        o.set("w", 3.0);
        o.set("h", 4.0);
        o.set("dataUrl", photo);
        o.set("originalDataUrl", original);
        return o;
    };
    const std::vector<Annotation> list = decodeImportedAnnotations({image(photo), image(photo + "A")});
    const SharedList<Annotation> shared = decodeImportedAnnotationList({image(photo), image(photo + "A")});
    ASSERT_EQ(list.size(), 2u);
    ASSERT_EQ(shared.size(), 2u);
    for (const Annotation* a : {&list[0], &shared[0]}) {
        ASSERT_TRUE(a->dataUrl && a->originalDataUrl);
        EXPECT_EQ(a->dataUrl->str(), photo);
        EXPECT_TRUE(a->originalDataUrl->sameStorage(*a->dataUrl));
    }
    for (const Annotation* a : {&list[1], &shared[1]}) {
        ASSERT_TRUE(a->dataUrl && a->originalDataUrl);
        EXPECT_EQ(a->originalDataUrl->str(), photo + "A");
        EXPECT_FALSE(a->originalDataUrl->sameStorage(*a->dataUrl));
    }
}

}  // namespace
