// ctest-labels: pdfimport
// Annotation dictionaries: the number reading and the geometry and paint
// tests the page clean-up shares.
#include "VeziDova/import/pdf/ImportedGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "VeziDova/import/pdf/tests/NumberRowsForm.h"
#include "VeziDova/model/JSONIO.h"

namespace {

ImportDict dict(std::string_view json) { return *parseJSON(json).ifObject(); }

void expectRect(const std::optional<CGRect>& r, double x, double y, double w, double h, const std::string& what) {
    ASSERT_TRUE(r.has_value()) << what;
    EXPECT_NEAR(r->minX(), x, 1e-9) << what;
    EXPECT_NEAR(r->minY(), y, 1e-9) << what;
    EXPECT_NEAR(r->width(), w, 1e-9) << what;
    EXPECT_NEAR(r->height(), h, 1e-9) << what;
}

TEST(ImportDictNumber, OnlyFiniteNumbers) {
    JSONObject o;
    o.set("int", JSONValue(12));
    o.set("float", JSONValue(2.5));
    o.set("text", JSONValue("12"));
    o.set("bool", JSONValue(true));
    o.set("list", JSONValue(JSONValue::Array{JSONValue(1)}));
    o.set("inf", JSONValue(INFINITY));
    o.set("nan", JSONValue(NAN));
    EXPECT_EQ(importDictNumber(o, "int"), 12.0);
    EXPECT_EQ(importDictNumber(o, "float"), 2.5);
    for (const char* key : {"text", "bool", "list", "inf", "nan", "missing"})
        EXPECT_EQ(importDictNumber(o, key), std::nullopt) << key;
}

TEST(ImportedTextBounds, DefaultsWidthsAndRotation) {
    expectRect(importedTextBounds(dict(R"({"type":"text","text":"abc","x":5,"y":7})")), 5, 7, 20.88, 13.8, "abc");
    expectRect(importedTextBounds(dict(R"({"type":"text","w":1,"h":0.5})")), 0, 0, 2, 2, "tiny");
    expectRect(importedTextBounds(dict(R"({"type":"text","w":10,"h":4,"rotation":90})")), -4, 0, 4, 10, "turned");
    // Characters are grapheme clusters: a flag and an accented letter are two.
    expectRect(importedTextBounds(dict("{\"type\":\"text\",\"size\":10,\"text\":\"\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5"
                                       "e\xCC\x81\"}")),
               0, 0, 2 * 10 * 0.58, 11.5, "clusters");
    EXPECT_FALSE(importedTextBounds(dict(R"({"type":"rect","x":0,"y":0,"w":1,"h":1})")));
    EXPECT_FALSE(importedTextBounds(dict(R"({"text":"abc"})")));
}

TEST(ImportedShapeBounds, ByKind) {
    expectRect(importedShapeBounds(dict(R"({"type":"rect","x":1,"y":2,"w":3,"h":4})")), 1, 2, 3, 4, "rect");
    expectRect(importedShapeBounds(dict(R"({"type":"image","x":1,"y":2,"w":-3,"h":4})")), -2, 2, 3, 4, "mirrored");
    expectRect(importedShapeBounds(dict(R"({"type":"arrow","x":5,"y":1,"x2":2,"y2":7})")), 2, 1, 3, 6, "arrow");
    expectRect(importedShapeBounds(dict(R"({"type":"polygon","points":[[1,5],[3],["a",9],[2,-1]]})")), 1, -1, 2, 10,
               "polygon");
    expectRect(importedShapeBounds(dict(R"({"type":"bezier","commands":[{"cmd":"C","x1":1,"y1":2,"x2":5,"y2":3},{"x":4}]})")),
               1, 2, 4, 1, "control points only");
    for (const char* missing : {R"({"type":"rect","x":0,"y":0,"h":1})", R"({"type":"text","x":0,"y":0,"w":1,"h":1})",
                                R"({"type":"polygon","points":[1,2]})", R"({"type":"polygon","points":[]})",
                                R"({"type":"bezier","commands":[]})", R"({"type":"bezier","commands":[{"x":1}]})",
                                R"({"type":"line","x":0,"y":0,"x2":1})", R"({"x":0,"y":0,"w":1,"h":1})"})
        EXPECT_FALSE(importedShapeBounds(dict(missing))) << missing;
}

TEST(ImportedGeometryVector, ByKind) {
    using V = std::vector<double>;
    EXPECT_EQ(importedGeometryVector(dict(R"({"x":1,"y":2,"w":3,"h":4})"), "ellipse"), (V{1, 2, 3, 4}));
    EXPECT_EQ(importedGeometryVector(dict(R"({"points":[[1,2],[3,4,9]]})"), "polygon"), (V{1, 2, 3, 4}));
    EXPECT_FALSE(importedGeometryVector(dict(R"({"points":[[1,2],[3]]})"), "polygon"));
    EXPECT_EQ(importedGeometryVector(dict(R"({"commands":[{"x":1,"y":2,"x1":3,"y1":4},{"x2":5,"y2":6}]})"), "bezier"),
              (V{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(importedGeometryVector(dict(R"({"commands":[{"cmd":"M"}]})"), "bezier"), V{});
    EXPECT_FALSE(importedGeometryVector(dict(R"({"x":1,"y":2,"w":3,"h":4})"), "line"));
    EXPECT_EQ(importedPointCount(dict(R"({"points":[[1,2],[3,4]]})")), 2u);
    EXPECT_EQ(importedPointCount(dict(R"({"points":[1],"commands":[{},{},{}]})")), 3u);
    EXPECT_EQ(importedPointCount(dict(R"({"type":"rect"})")), 0u);
}

// Points held as number rows measure, count and compare as the same list
// of values: short rows, and numbers that are not finite, made in code.
TEST(ImportedGeometry, NumberRowsReadAsTheirLists) {
    using Rows = JSONNumberRows::Rows;
    const double inf = INFINITY, nan = NAN;
    const std::vector<Rows> cases = {
        Rows{{1, 5}, {3, 2}, {2, -1}},
        Rows{{1, 5}, {3}, {2, -1, 7}},
        Rows{{1, 5}, {}, {4, 4}},
        Rows{},
        Rows{{inf, 5}, {3, nan}, {2, -1}},
        Rows{{nan, nan}},
        Rows{{3}},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        const Rows& rows = cases[k];
        JSONValue::Array values;
        for (const std::vector<double>& row : rows) {
            JSONValue::Array numbers;
            for (double d : row) numbers.emplace_back(d);
            values.emplace_back(std::move(numbers));
        }
        ImportDict asList = dict(R"({"type":"polygon","fillColor":"#000000"})");
        ImportDict asRows = asList;
        asList.set("points", JSONValue(std::move(values)));
        asRows.set("points", JSONNumberRows(rows));
        const std::string what = "case " + std::to_string(k);
        EXPECT_EQ(importedShapeBounds(asRows), importedShapeBounds(asList)) << what;
        EXPECT_EQ(importedGeometryVector(asRows, "polygon"), importedGeometryVector(asList, "polygon")) << what;
        EXPECT_EQ(importedPointCount(asRows), importedPointCount(asList)) << what;
        EXPECT_EQ(importedPointListSize(asRows.find("points")), importedPointListSize(asList.find("points"))) << what;
        // None of them turned the rows into values.
        EXPECT_TRUE(holdsNumberRows(asRows)) << what;
    }
    EXPECT_EQ(importedPointListSize(dict(R"({"points":[[1,2],3]})").find("points")), std::nullopt);
    EXPECT_EQ(importedPointListSize(dict(R"({"points":[[1,2],[]]})").find("points")), 2u);
}

TEST(ImportedColors, DarkLightAndNearWhite) {
    struct Case {
        std::string color;
        bool dark, light, veryDark, nearWhite;
    };
    for (const Case& c : std::vector<Case>{{"#000000", true, false, true, false},
                                          {"#777777", false, false, false, false},
                                          {"#F0F0F0", false, true, false, true},
                                          {"#FFF4E0", false, true, false, false},
                                          {"##000000##", true, false, true, false},
                                          {"#606060", false, false, true, false},
                                          {"#616161", false, false, false, false},
                                          {"transparent", false, false, false, false},
                                          {"#FFF", false, false, false, false},
                                          {"#FFFFFFFF", false, false, false, false}}) {
        EXPECT_EQ(isDarkColor(&c.color), c.dark) << c.color;
        EXPECT_EQ(isLightColor(&c.color), c.light) << c.color;
        EXPECT_EQ(isVeryDarkColor(&c.color), c.veryDark) << c.color;
        EXPECT_EQ(isNearWhiteColor(&c.color), c.nearWhite) << c.color;
    }
    EXPECT_FALSE(isDarkColor(nullptr));
}

TEST(ImportedPaint, FillAndStrokeTests) {
    struct Case {
        std::string json;
        bool fill, stroke, thick, fillOnly, strokeOnly;
    };
    for (const Case& c : std::vector<Case>{
             {R"({"fillColor":"none","color":"#000000","size":0.001})", false, false, false, false, false},
             {R"({"fillColor":"none","color":"#000000","size":0.002})", false, true, false, false, true},
             {R"({"fillColor":"#FF0000"})", true, false, false, true, false},
             {R"({"fillColor":"#FF0000","color":"transparent","size":3})", true, false, false, true, false},
             {R"({"fillColor":"#FF0000","color":"#000000","size":0.5})", true, true, true, false, false},
             {R"({"fillColor":3,"color":"#00000G","size":1})", false, true, true, false, true},
             {R"({"color":"#000000"})", false, false, false, false, false},
         }) {
        const ImportDict o = dict(c.json);
        EXPECT_EQ(hasVisibleFill(o), c.fill) << c.json;
        EXPECT_EQ(hasVisibleStroke(o), c.stroke) << c.json;
        EXPECT_EQ(hasThickStroke(o), c.thick) << c.json;
        EXPECT_EQ(isFillOnly(o), c.fillOnly) << c.json;
        EXPECT_EQ(isStrokeOnly(o), c.strokeOnly) << c.json;
    }
    EXPECT_TRUE(isAreaShapeKind(dict(R"({"type":"bezier"})")));
    EXPECT_FALSE(isAreaShapeKind(dict(R"({"type":"line"})")));
}

}  // namespace
