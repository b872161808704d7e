#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "VeziDova/model/JSONIO.h"
#include "VeziDova/model/Workspace.h"
#include "base/FileIO.h"

namespace {

// What the tree and the writer make of a workspace: the text the streamed
// form must equal byte for byte.
std::string treeText(const Workspace& w) { return writeJSON(w.encode()); }

struct Pieces {
    std::string text;
    size_t largest = 0;
    size_t count = 0;
};

Pieces streamed(const Workspace& w) {
    Pieces p;
    RiduCodec::encodeTo(w, [&](std::string_view piece) {
        p.text.append(piece);
        p.largest = std::max(p.largest, piece.size());
        ++p.count;
    });
    return p;
}

// A picture's worth of Base64 with every character that needs an escape
// scattered through it, so that pieces are cut next to escapes.
std::string pictureText(size_t bytes) {
    std::string s = "data:image/png;base64,";
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; s.size() < bytes; ++i) s.push_back(alphabet[(i * 7919) % 64]);
    return s;
}

TEST(WorkspaceStream, SameBytesAsTheTreeForEveryShapeOfRecord) {
    std::vector<std::pair<std::string, Workspace>> cases;
    cases.emplace_back("empty", Workspace());
    {
        Workspace w;
        w.extras.set("version", "old");  // a known name left to extras while its field is absent
        w.extras.set("files", JSONValue(JSONObject()));
        w.embeddedFonts = std::map<std::string, base::SharedBytes>{{"QV2", {9}}, {"QV1", {0, 1, 2}}};
        cases.emplace_back("extras named like fields, fonts", w);
    }
    {
        Workspace w;
        w.extras.set("fileNames", JSONValue(JSONValue::Array{JSONValue("a/b.fcs"), JSONValue("\"q\"\n")}));
        w.extras.set("layouts", JSONValue(1));  // replaced in place by the present field
        w.extras.set("activeLayout", JSONValue::null());
        w.version = 7;
        w.activeLayout = 1;
        w.layouts = std::vector<Layout>(2);
        Layout& page = (*w.layouts)[1];
        page.id = "L2";
        page.extra.set("zoom", JSONValue(2.5));
        page.extra.set("name", JSONValue("extra, then the field"));
        page.name = "Page";
        Annotation picture;
        picture.id = "a1";
        picture.type = "image";
        picture.dataUrl = SharedText(pictureText(3000));
        picture.originalDataUrl = picture.dataUrl;
        picture.extra.set("futureKey", JSONValue(JSONValue::Array{JSONValue(true), JSONValue::null()}));
        picture.extra.set("imgPxW", JSONValue(5));  // a field's name, the field absent
        Annotation text;
        text.id = "a2";
        text.extra.set("x", JSONValue(3));
        text.x = 4;  // a field's name, the field present: the field's value in the extra's place
        page.annots = SharedList<Annotation>(std::vector<Annotation>{picture, text});
        PlotItem plot;
        plot.id = "p1";
        plot.extra.set("futurePlotKey", JSONValue(JSONObject()));
        page.items = SharedList<PlotItem>(std::vector<PlotItem>{plot});
        cases.emplace_back("pages, objects and plots with extras", w);
    }
    if (const auto sample = base::readFile(ORV_SOURCE_DIR "/samples/sample.orv"))
        cases.emplace_back("sample.orv", RiduCodec::decode(*sample));
    else
        ADD_FAILURE() << ORV_SOURCE_DIR "/samples/sample.orv is missing";

    for (const auto& [name, w] : cases) {
        const Pieces p = streamed(w);
        EXPECT_EQ(p.text, treeText(w)) << name;
        EXPECT_EQ(RiduCodec::encode(w), p.text) << name;
    }
}

// The save of a workspace with large pictures hands the file on in pieces
// of about a MiB, never the pictures or the whole file at once.
TEST(WorkspaceStream, LargePicturesGoOutInBoundedPieces) {
    Workspace w;
    w.layouts = std::vector<Layout>(1);
    std::vector<Annotation> pictures(3);
    for (size_t i = 0; i < pictures.size(); ++i) {
        pictures[i].id = "img" + std::to_string(i);
        pictures[i].dataUrl = SharedText(pictureText(size_t{5} << 20));
        pictures[i].originalDataUrl = pictures[i].dataUrl;
    }
    (*w.layouts)[0].annots = SharedList<Annotation>(std::move(pictures));
    const Pieces p = streamed(w);
    EXPECT_GT(p.text.size(), size_t{30} << 20);
    EXPECT_LE(p.largest, (size_t{1} << 20) + (size_t{1} << 16)) << "one piece held " << p.largest << " bytes";
    EXPECT_GT(p.count, 25u);
    EXPECT_EQ(p.text, treeText(w));
}

TEST(WorkspaceStream, StringsCutIntoPiecesKeepTheirEscapes) {
    const std::string text = "a/b\\c\"d\n\x01 /// \xe3\x81\x82 end/";
    for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{64}}) {
        std::string out;
        JSONStream stream([&](std::string_view p) { out.append(p); }, piece);
        stream.putString(text);
        stream.flush();
        std::string expected;
        appendJSONString(expected, text);
        EXPECT_EQ(out, expected) << "pieces of " << piece;
    }
}

TEST(WorkspaceStream, ANonFiniteNumberFailsTheStream) {
    Workspace w;
    w.layouts = std::vector<Layout>(1);
    (*w.layouts)[0].printScale = std::nan("");
    EXPECT_THROW(streamed(w), JSONEncodeError);
}

}  // namespace
