#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/HeapOptional.h"
#include "VeziDova/model/Workspace.h"

namespace {

// A workspace whose first object holds every coded key (in reverse order,
// with keys of a later version among them), then a plain path and a text
// object with numbers that test the writer's forms.
const char* const kRichWorkspace =
    R"({"version":7,"layouts":[{"name":"Rich","annots":[{"_roundRect":{"x":10,"y":20,"w":30,"h":40,"pct":25},"flipV":)"
    R"(false,"flipH":true,"lockedDpiY":300,"lockedDpiX":300,"dpiLocked":true,"originalPxH":960,"originalPxW":1280,"im)"
    R"(gPxH":480,"imgPxW":640,"originalDataUrl":"data:image/png;base64,BBBB","futureKey":{"nested":[1,null,true]},"da)"
    R"(taUrl":"data:image/png;base64,AAAA","vAlign":"bottom","textColor":"#123456","textSize":9,"_pdfW":99.5,"baselin)"
    R"(eY":21,"baselineX":11,"fitWidthExact":false,"fitWidth":true,"paraDirection":["rtl","auto"],"paraSpaceAfter":[])"
    R"(,"paraSpaceBefore":[{"value":6}],"paraLineSpacing":[{"mode":"mult","value":1.5}],"lineSpacingPt":14,"lineSpaci)"
    R"(ngMode":"pt","lineSpacing":1.2,"noWrap":true,"autoWidth":false,"embeddedFontId":"f1","fontName":"Arial","fontN)"
    R"(ame2":"kept","mono":false,"script":"sup","underline":"double","italic":true,"bold":false,"textAlign":"center",)"
    R"("html":"<p>CD3</p>","text":"CD3 µ \"q\"","nodes":[{"x":0,"y":0,"mode":"corner","outCtrl":[0,1]}],"commands":[{)"
    R"("cmd":"M","x":0,"y":0},{"cmd":"C","x":1,"y":1,"x1":0,"y1":1,"x2":1,"y2":0}],"shapeKind":"brace","closed":true,)"
    R"("points":[[0,0],[1,2.5],[]],"lineDash":"dashDot","arrowSize":"large","arrowStyle":"slim","arrowHead":"both","y)"
    R"(2":60,"x2":50,"h":40,"w":30,"y":20,"x":10,"strokeGradient":{"angle":30},"fillGradient":{"type":"radial","cx":0)"
    R"(.25,"stops":[{"pos":0,"color":"#ff0000"},{"pos":1,"opacity":0.5,"mid":0.4}]},"strokeOpacity":0.75,"fillOpacity)"
    R"(":0.25,"fillColor":"none","gloss":{"color":"#fff","sizePt":2,"opacity":80},"size":1.5,"color":"#000000","opaci)"
    R"(ty":0.5,"rotation":-15,"groupStack":["G1"],"groupId":"G2","z":3,"type":"bezier","id":"a7"},{"closed":false,"po)"
    R"(ints":[[26.666666666666664,1096],[33.33333333333333,1092]],"fillColor":"transparent","size":0.5,"color":"#0000)"
    R"(00","groupId":"G1","type":"polygon","id":"a1"},{"vAlign":"middle","text":"Line one\nline two","fontName":"Noto)"
    R"( Sans CJK JP","size":12,"type":"text","x":1e-07,"y":123456789.125,"w":0.1,"h":1e+21,"id":"a2","textColor":"#ff)"
    R"(00ff","lineSpacing":null}]}],"activeLayout":0})";

// The same workspace as this program has always saved it, byte for byte:
// how an object is held in memory must never show in its file.
const char* const kRichWorkspaceSaved =
    R"({"version":7,"layouts":[{"name":"Rich","annots":[{"futureKey":{"nested":[1,null,true]},"fontName2":"kept","id")"
    R"(:"a7","type":"bezier","z":3,"groupId":"G2","groupStack":["G1"],"rotation":-15,"opacity":0.5,"color":"#000000",)"
    R"("size":1.5,"gloss":{"color":"#fff","sizePt":2,"opacity":80},"fillColor":"none","fillOpacity":0.25,"strokeOpaci)"
    R"(ty":0.75,"fillGradient":{"type":"radial","cx":0.25,"stops":[{"pos":0,"color":"#ff0000"},{"pos":1,"opacity":0.5)"
    R"(,"mid":0.4}]},"strokeGradient":{"angle":30},"x":10,"y":20,"w":30,"h":40,"x2":50,"y2":60,"arrowHead":"both","ar)"
    R"(rowStyle":"slim","arrowSize":"large","lineDash":"dashDot","points":[[0,0],[1,2.5],[]],"closed":true,"shapeKind)"
    R"(":"brace","commands":[{"cmd":"M","x":0,"y":0},{"cmd":"C","x":1,"y":1,"x1":0,"y1":1,"x2":1,"y2":0}],"nodes":[{")"
    R"(x":0,"y":0,"mode":"corner"}],"text":"CD3 µ \"q\"","html":"<p>CD3<\/p>","textAlign":"center","bold":false,"ital)"
    R"(ic":true,"underline":"double","script":"sup","mono":false,"fontName":"Arial","embeddedFontId":"f1","autoWidth")"
    R"(:false,"noWrap":true,"lineSpacing":1.2,"lineSpacingMode":"pt","lineSpacingPt":14,"paraLineSpacing":[{"mode":"m)"
    R"(ult","value":1.5}],"paraSpaceBefore":[{"value":6}],"paraSpaceAfter":[],"paraDirection":["rtl","auto"],"fitWidt)"
    R"(h":true,"fitWidthExact":false,"baselineX":11,"baselineY":21,"_pdfW":99.5,"textSize":9,"textColor":"#123456","v)"
    R"(Align":"bottom","dataUrl":"data:image\/png;base64,AAAA","originalDataUrl":"data:image\/png;base64,BBBB","imgPx)"
    R"(W":640,"imgPxH":480,"originalPxW":1280,"originalPxH":960,"dpiLocked":true,"lockedDpiX":300,"lockedDpiY":300,"f)"
    R"(lipH":true,"flipV":false,"_roundRect":{"x":10,"y":20,"w":30,"h":40,"pct":25}},{"id":"a1","type":"polygon","gro)"
    R"(upId":"G1","color":"#000000","size":0.5,"fillColor":"transparent","points":[[26.666666666666664,1096],[33.3333)"
    R"(3333333333,1092]],"closed":false},{"id":"a2","type":"text","size":12,"x":1e-07,"y":123456789.125,"w":0.1,"h":1)"
    R"(e+21,"text":"Line one\nline two","fontName":"Noto Sans CJK JP","textColor":"#ff00ff","vAlign":"middle"}]}],"ac)"
    R"(tiveLayout":0})";

std::string streamedText(const Workspace& w) {
    std::string text;
    RiduCodec::encodeTo(w, [&](std::string_view piece) { text.append(piece); });
    return text;
}

TEST(AnnotationStorage, ARichWorkspaceSavesToTheBytesItAlwaysHad) {
    const Workspace read = RiduCodec::decode(kRichWorkspace);
    EXPECT_EQ(RiduCodec::encode(read), kRichWorkspaceSaved);
    EXPECT_EQ(streamedText(read), kRichWorkspaceSaved);
    const Workspace again = RiduCodec::decode(kRichWorkspaceSaved);
    EXPECT_EQ(RiduCodec::encode(again), kRichWorkspaceSaved);
    ASSERT_TRUE(read.layouts && read.layouts->size() == 1 && (*read.layouts)[0].annots);
    const SharedList<Annotation>& objects = *(*read.layouts)[0].annots;
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_TRUE(objects[0] == (*again.layouts)[0].annotsList()[0]);
    EXPECT_FALSE(objects[0] == objects[1]);
}

// A field held apart is a value like any other: copies are independent,
// and absent, present and equal mean what they mean for std::optional.
TEST(AnnotationStorage, FieldsHeldApartAreValues) {
    Annotation a;
    EXPECT_FALSE(a.fontName);
    EXPECT_TRUE(a.fontName == std::nullopt);
    a.fontName = "Arial";
    a.fillGradient = Gradient{};
    a.fillGradient->angle = 30;
    Annotation b = a;
    b.fontName->append(" Black");
    b.fillGradient->angle = 45;
    EXPECT_EQ(*a.fontName, "Arial");
    EXPECT_EQ(a.fillGradient->angle, 30.0);
    EXPECT_FALSE(a == b);
    b.fontName = std::optional<std::string>("Arial");
    b.fillGradient->angle = 30;
    EXPECT_TRUE(a == b);

    const std::optional<std::string> plain = a.fontName;
    EXPECT_EQ(plain, std::optional<std::string>("Arial"));
    EXPECT_TRUE(a.fontName == plain);
    EXPECT_TRUE(a.fontName == "Arial");
    EXPECT_FALSE(a.fontName == "Arial Black");
    EXPECT_EQ(a.textSize.value_or(7.0), 7.0);
    a.textSize = std::optional<double>();
    EXPECT_FALSE(a.textSize.has_value());
    a.textSize = 9.0;
    EXPECT_EQ(a.textSize.value(), 9.0);
    Annotation moved = std::move(b);
    EXPECT_EQ(moved.fontName.value_or(""), "Arial");
    a.fontName.reset();
    EXPECT_THROW((void)a.fontName.value(), std::bad_optional_access);
}

}  // namespace
