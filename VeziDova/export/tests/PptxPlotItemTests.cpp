// ctest-labels: export
#include "VeziDova/export/PptxPlotItem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VeziDova/export/PptxPlotHist.h"
#include "VeziDova/export/tests/PptxPlotTestSupport.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"

namespace {

using PptxPlotTest::emu;
using PptxPlotTest::Shape;
using PptxPlotItem::Raster;

// ----- One plot item -----

PlotLabels::Label axisName(std::string text, double x, double y, double rotate) {
    return PptxPlotTest::label(std::move(text), x, y, rotate, rotate == 0 ? "xlab" : "ylab");
}

// A log-scaled plot's payload: its frame with decade ticks and one gate.
const char* kLogPayload = R"({"frame":{"border":{"x":60,"y":8,"w":150,"h":150},"tickFont":8,
    "xTicks":[{"pos":60,"label":"10²"},{"pos":135,"label":"10³"},{"pos":210,"label":"10⁴"}],
    "yTicks":[{"pos":158,"label":"10⁰"},{"pos":8,"label":"10⁻¹"}]},
    "gates":[{"id":"g1","pts":[80,30,180,30,180,120,80,120],"closed":true,"color":"#ff0000","lineWidth":1.5}],
    "xTrans":{"kind":"log"}})";

struct PlotCall {
    int payloadCalls = 0;
    std::vector<std::pair<bool, bool>> rasterCalls;
    std::vector<std::vector<uint8_t>> mediaCalls;
    bool afterPictureRan = false;
};

Raster pictureOf(double x, double y, double w, double h) { return Raster{{0x89, 'P', 'N', 'G'}, x, y, w, h}; }

std::vector<Shape> writePlot(PptxSlideBuilder& builder, PlotCall& call, bool ticks, bool gates,
                             std::optional<std::string> payload, std::optional<PptxPlotItem::Raster> raster,
                             const PptxPlotItem::AfterPicture& after = {}) {
    const PlotLabels::Label labels[] = {axisName("FSC-A", 100, 200, 0), axisName("SSC-A", 12, 150, -90)};
    PptxPlotItem::addPlot(
        builder, 10, 20, ticks, gates,
        [&]() -> std::optional<JSONObject> {
            ++call.payloadCalls;
            if (!payload) return std::nullopt;
            return PptxPlotTest::object(*payload);
        },
        labels,
        [&](bool t, bool g) {
            call.rasterCalls.emplace_back(t, g);
            return raster;
        },
        [&](const std::vector<uint8_t>& png) {
            call.mediaCalls.push_back(png);
            return "image" + std::to_string(call.mediaCalls.size()) + ".png";
        },
        after ? after : PptxPlotItem::AfterPicture([&] { call.afterPictureRan = true; }));
    return PptxPlotTest::shapes(builder.bodyXml);
}

TEST(PptxPlotItem, LogPlotWithAGateGivesPictureLabelsTicksAndGateInThatOrder) {
    PptxSlideBuilder builder(800, 600, 1);
    PlotCall call;
    const std::vector<Shape> got = writePlot(builder, call, true, true, kLogPayload, pictureOf(5, 6, 100, 50));

    EXPECT_EQ(call.payloadCalls, 1);
    ASSERT_EQ(call.rasterCalls.size(), 1u);
    EXPECT_EQ(call.rasterCalls[0], std::make_pair(true, true));
    ASSERT_EQ(call.mediaCalls.size(), 1u);
    EXPECT_EQ(call.mediaCalls[0], (std::vector<uint8_t>{0x89, 'P', 'N', 'G'}));
    EXPECT_TRUE(call.afterPictureRan);

    // The picture, exactly, at the raster's box moved by the offset.
    const std::string picture =
        "<p:pic><p:nvPicPr><p:cNvPr id=\"2\" name=\"Picture 2\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>\n<p:blipFill>"
        "<a:blip r:embed=\"rId1\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>\n<p:spPr><a:xfrm rot=\"0\">"
        "<a:off x=\"142875\" y=\"247650\"/><a:ext cx=\"952500\" cy=\"476250\"/></a:xfrm><a:prstGeom prst=\"rect\">"
        "<a:avLst/></a:prstGeom></p:spPr></p:pic>";
    EXPECT_EQ(builder.bodyXml.substr(0, picture.size()), picture);
    ASSERT_EQ(builder.imageRelTargets.size(), 1u);
    EXPECT_EQ(builder.imageRelTargets[0].rId, "rId1");
    EXPECT_EQ(builder.imageRelTargets[0].target, "../media/image1.png");

    // Picture, two labels, five tick labels, one gate.
    ASSERT_EQ(got.size(), 9u);
    std::vector<std::string> kinds;
    for (const Shape& s : got) kinds.push_back(s.kind());
    EXPECT_EQ(kinds, (std::vector<std::string>{"Picture", "TextBox", "TextBox", "TextBox", "TextBox", "TextBox",
                                               "TextBox", "TextBox", "Freeform"}));
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].name.substr(got[i].name.find(' ') + 1), std::to_string(i + 2));

    EXPECT_EQ(got[1].text(), "FSC-A");
    EXPECT_EQ(got[1].x, emu(110));
    EXPECT_EQ(got[1].y, emu(220));
    EXPECT_EQ(got[2].text(), "SSC-A");
    EXPECT_EQ(got[2].rot, PptxUnits::angle(-90));

    // Decades as "10" with a raised exponent, in the axis colour.
    const char* exponents[] = {"2", "3", "4", "0", "-1"};
    for (size_t i = 0; i < 5; ++i) {
        const Shape& tick = got[3 + i];
        ASSERT_EQ(tick.paragraphs.size(), 1u);
        ASSERT_EQ(tick.paragraphs[0].size(), 2u);
        EXPECT_EQ(tick.paragraphs[0][0].text, "10");
        EXPECT_EQ(tick.paragraphs[0][1].text, exponents[i]);
        EXPECT_EQ(tick.paragraphs[0][1].baseline, "30000");
        EXPECT_EQ(tick.paragraphs[0][0].color, "333333");
        EXPECT_EQ(tick.align, i < 3 ? "ctr" : "r");
    }
    // The middle x tick is centred on its position moved by the offset.
    EXPECT_NEAR((got[4].x + got[4].cx / 2.0) / PptxUnits::emuPerPx, 145, 1e-3);

    const Shape& gate = got[8];
    EXPECT_EQ(gate.x, emu(90));
    EXPECT_EQ(gate.y, emu(50));
    EXPECT_EQ(gate.cx, emu(100));
    EXPECT_EQ(gate.cy, emu(90));
    EXPECT_TRUE(gate.closed);
    EXPECT_EQ(gate.path.size(), 4u);
    EXPECT_NE(gate.xml.find("<a:ln w=\"14288\"><a:solidFill><a:srgbClr val=\"FF0000\"/>"), std::string::npos);
}

TEST(PptxPlotItem, WithBothSettingsOffThePayloadIsNeverAsked) {
    PptxSlideBuilder builder(800, 600, 1);
    PlotCall call;
    const std::vector<Shape> got = writePlot(builder, call, false, false, kLogPayload, pictureOf(0, 0, 10, 10));
    EXPECT_EQ(call.payloadCalls, 0);
    ASSERT_EQ(call.rasterCalls.size(), 1u);
    EXPECT_EQ(call.rasterCalls[0], std::make_pair(false, false));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].kind(), "Picture");
    EXPECT_EQ(got[1].text(), "FSC-A");
    EXPECT_EQ(got[2].text(), "SSC-A");
}

TEST(PptxPlotItem, EachSettingWritesOnlyItsOwnPart) {
    struct Case {
        bool ticks;
        bool gates;
        size_t textBoxes;
        size_t freeforms;
    };
    const Case cases[] = {{true, false, 7, 0}, {false, true, 2, 1}};
    for (const Case& c : cases) {
        PptxSlideBuilder builder(800, 600, 1);
        PlotCall call;
        const std::vector<Shape> got = writePlot(builder, call, c.ticks, c.gates, kLogPayload, std::nullopt);
        EXPECT_EQ(call.payloadCalls, 1);
        EXPECT_EQ(call.rasterCalls[0], std::make_pair(c.ticks, c.gates));
        size_t textBoxes = 0, freeforms = 0;
        for (const Shape& s : got) {
            textBoxes += s.kind() == "TextBox";
            freeforms += s.kind() == "Freeform";
        }
        EXPECT_EQ(textBoxes, c.textBoxes) << c.ticks << c.gates;
        EXPECT_EQ(freeforms, c.freeforms) << c.ticks << c.gates;
    }
}

TEST(PptxPlotItem, WithoutARasterTheNativePartsStillAppearAndNoIdIsUsed) {
    PptxSlideBuilder builder(800, 600, 1);
    PlotCall call;
    const std::vector<Shape> got = writePlot(builder, call, true, true, kLogPayload, std::nullopt);
    EXPECT_TRUE(call.mediaCalls.empty());
    EXPECT_TRUE(builder.imageRelTargets.empty());
    EXPECT_TRUE(call.afterPictureRan);
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got[0].name, "TextBox 2");
    EXPECT_EQ(got[7].kind(), "Freeform");
}

TEST(PptxPlotItem, TinyRasterKeepsAnExtentOfAtLeastOne) {
    struct Case {
        double w;
        double h;
        int64_t cx;
        int64_t cy;
    };
    // 0.05 px is still 476 EMU; only what rounds below 1 EMU is raised.
    const Case cases[] = {{0.05, 0.04, 476, 381}, {0.00005, 0, 1, 1}, {-3, 0.0001, 1, 1}};
    for (const Case& c : cases) {
        PptxSlideBuilder builder(800, 600, 1);
        PlotCall call;
        const std::vector<Shape> got = writePlot(builder, call, false, false, std::nullopt, pictureOf(0, 0, c.w, c.h));
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got[0].kind(), "Picture");
        EXPECT_EQ(got[0].cx, c.cx) << c.w;
        EXPECT_EQ(got[0].cy, c.cy) << c.h;
    }
}

TEST(PptxPlotItem, PayloadEntriesOfAnotherKindAreSkipped) {
    const char* payloads[] = {
        R"({"frame":[1,2],"gates":{"pts":[0,0,5,5]}})",
        R"({"frame":"none","gates":[{"pts":[0,0,5,5]},7]})",
        R"({})",
    };
    for (const char* payload : payloads) {
        PptxSlideBuilder builder(800, 600, 1);
        PlotCall call;
        const std::vector<Shape> got = writePlot(builder, call, true, true, payload, std::nullopt);
        EXPECT_EQ(got.size(), 2u) << payload;  // the labels alone
    }
    PptxSlideBuilder builder(800, 600, 1);
    PlotCall call;
    EXPECT_EQ(writePlot(builder, call, true, true, std::nullopt, std::nullopt).size(), 2u);
}

TEST(PptxPlotItem, HistogramSeriesLieBetweenThePictureAndTheLabels) {
    PptxSlideBuilder builder(800, 600, 1);
    PlotCall call;
    const PlotTransform transform = PlotTransform::make("linear", {{"linMin", 0}, {"linMax", 1}}, 1);
    const std::vector<PDFVectorExport::HistSeriesInput> series = {
        {{0.2f, 0.4f, 0.4f}, "#2f6fed", 0.25, "#2f6fed", 1.5},
        {{0.6f, 0.6f}, "#ed6f2f", 0.25, "#ed6f2f", 1.5},
    };
    const std::vector<Shape> got = writePlot(builder, call, false, false, std::nullopt, pictureOf(0, 0, 220, 230), [&] {
        PptxPlotHist::addSeries(builder, series, transform, 60, 18, 150, 150, 0.85, "group-peak", 10, 20, 1);
    });
    std::vector<std::string> kinds;
    for (const Shape& s : got) kinds.push_back(s.kind());
    EXPECT_EQ(kinds, (std::vector<std::string>{"Picture", "Freeform", "Freeform", "Freeform", "Freeform", "TextBox",
                                               "TextBox"}));
    EXPECT_EQ(got[1].x, emu(70));
    EXPECT_EQ(got[1].y, emu(38));
    EXPECT_TRUE(got[3].closed);   // the overlay's area
    EXPECT_FALSE(got[4].closed);  // and its curve, on top
    EXPECT_NE(got[3].xml.find("ED6F2F"), std::string::npos);
}

// ----- The slide body of a page -----

PlotItem plot(std::string id, double x, double y, std::optional<double> z = std::nullopt) {
    PlotItem p;
    p.id = std::move(id);
    p.x = x;
    p.y = y;
    p.z = z;
    return p;
}

Annotation line(std::string id, double x, double y, double x2, double y2, std::optional<double> z = std::nullopt) {
    Annotation a = layoutdoc_test::line(std::move(id), x, y, x2, y2);
    a.z = z;
    return a;
}

struct BodyRun {
    std::vector<std::string> written;
    bool result = false;
};

// Each writer leaves a marker naming what it wrote.
BodyRun writeBody(const Layout& layout, PptxSlideBuilder& builder, int cancelAfter = -1) {
    BodyRun run;
    int asked = 0;
    run.result = PptxPlotItem::addLayoutBody(
        layout, builder,
        [&](PlotItem item) {
            run.written.push_back("item " + *item.id + " " + std::to_string(item.x.value_or(0)));
            builder.append("<item " + *item.id + "/>");
        },
        [&](Annotation annot) {
            run.written.push_back("annot " + *annot.id);
            builder.append("<annot " + *annot.id + "/>");
        },
        [&] { return cancelAfter >= 0 && asked++ >= cancelAfter; });
    return run;
}

TEST(PptxPlotItem, EmptyPageWritesNothing) {
    PptxSlideBuilder builder(800, 600, 1);
    const BodyRun run = writeBody(Layout{}, builder);
    EXPECT_TRUE(run.result);
    EXPECT_TRUE(run.written.empty());
    EXPECT_EQ(builder.bodyXml, "");
}

TEST(PptxPlotItem, BodyFollowsTheStackingOrder) {
    Layout layout;
    Annotation behind = line("a-back", 0, 0, 10, 10, 0.5);
    Annotation noId = line("x", 0, 0, 1, 1);
    noId.id.reset();
    layout.items = std::vector<PlotItem>{plot("p1", 0, 0), plot("p2", 300, 0, 3)};
    layout.annots = std::vector<Annotation>{line("a-front", 0, 0, 10, 10), behind, noId};
    PptxSlideBuilder builder(800, 600, 1);
    const BodyRun run = writeBody(layout, builder);
    EXPECT_TRUE(run.result);
    EXPECT_EQ(run.written, (std::vector<std::string>{"annot a-back", "item p1 0.000000", "annot a-front",
                                                     "item p2 300.000000"}));
    EXPECT_EQ(builder.bodyXml, "<annot a-back/><item p1/><annot a-front/><item p2/>");
}

TEST(PptxPlotItem, DuplicateIdsWriteTheFirstItemForEachRef) {
    Layout layout;
    layout.items = std::vector<PlotItem>{plot("p", 1, 0), plot("p", 2, 0)};
    PptxSlideBuilder builder(800, 600, 1);
    const BodyRun run = writeBody(layout, builder);
    EXPECT_EQ(run.written, (std::vector<std::string>{"item p 1.000000", "item p 1.000000"}));
}

TEST(PptxPlotItem, AdjacentGroupMembersBecomeOneGroupShapeOverTheirBoxes) {
    Layout layout;
    PlotItem first = plot("p1", 0, 0);  // no size, no pads: box (31, 18) to (210, 213)
    first.groupId = "g";
    PlotItem second = plot("p2", 5, 5, 5);
    Annotation arrow = line("a1", 300, 40, 400, 250);
    arrow.groupId = "g";
    layout.items = std::vector<PlotItem>{first, second};
    layout.annots = std::vector<Annotation>{line("a0", 0, 0, 5, 5, 0.1), arrow};
    // Stacking order: a0, p1, a1 (grouped), p2.
    PptxSlideBuilder builder(800, 600, 1);
    builder.nextShapeId = 7;
    const BodyRun run = writeBody(layout, builder);
    EXPECT_TRUE(run.result);
    EXPECT_EQ(run.written,
              (std::vector<std::string>{"annot a0", "item p1 0.000000", "annot a1", "item p2 5.000000"}));

    const std::string group = "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"7\" name=\"Group 7\"/><p:cNvGrpSpPr/><p:nvPr/>"
                              "</p:nvGrpSpPr><p:grpSpPr><a:xfrm><a:off x=\"" +
                              std::to_string(emu(31)) + "\" y=\"" + std::to_string(emu(18)) + "\"/><a:ext cx=\"" +
                              std::to_string(emu(369)) + "\" cy=\"" + std::to_string(emu(232)) + "\"/>";
    EXPECT_EQ(builder.bodyXml.substr(0, 12), "<annot a0/><");
    const size_t at = builder.bodyXml.find("<p:grpSp>");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(builder.bodyXml.substr(at, group.size()), group);
    EXPECT_NE(builder.bodyXml.find("</a:xfrm></p:grpSpPr><item p1/><annot a1/></p:grpSp><item p2/>"),
              std::string::npos)
        << builder.bodyXml;
}

TEST(PptxPlotItem, PlotBoxOfAGroupMemberFollowsAspectAndPads) {
    struct Case {
        const char* what;
        PlotItem item;
        double x0, y0, x1, y1;
    };
    PlotItem free = plot("p", 10, 20);
    free.w = 300;
    free.h = 200;
    free.freeAspect = true;
    PlotItem padded = plot("p", 0, 0);
    padded.w = 270;
    padded.h = 160;
    padded.framePad = FramePad{5, 6, 7, std::nullopt};
    PlotItem tiny = plot("p", 0, 0);
    tiny.w = 20;
    tiny.h = 20;
    tiny.freeAspect = true;
    const Case cases[] = {
        {"defaults", plot("p", 0, 0), 31, 18, 210, 213},
        {"free aspect", free, 41, 28, 300, 213},
        // 200 × 100 available: a 100 square centred, 50 in from the left.
        {"square with pads", padded, 105, 2, 217, 153},
        {"free aspect never below 10", tiny, 31, 8, 70, 63},
    };
    for (const Case& c : cases) {
        Layout layout;
        PlotItem member = c.item;
        member.groupId = "g";
        Annotation dot = line("a", c.x0 + 1, c.y0 + 1, c.x0 + 2, c.y0 + 2);
        dot.groupId = "g";
        layout.items = std::vector<PlotItem>{member};
        layout.annots = std::vector<Annotation>{dot};
        PptxSlideBuilder builder(800, 600, 1);
        writeBody(layout, builder);
        const std::vector<Shape> got = PptxPlotTest::shapes(builder.bodyXml);
        ASSERT_EQ(got.size(), 1u) << c.what;
        EXPECT_EQ(got[0].kind(), "Group") << c.what;
        EXPECT_EQ(got[0].x, emu(c.x0)) << c.what;
        EXPECT_EQ(got[0].y, emu(c.y0)) << c.what;
        EXPECT_EQ(got[0].cx, emu(c.x1 - c.x0)) << c.what;
        EXPECT_EQ(got[0].cy, emu(c.y1 - c.y0)) << c.what;
    }
}

TEST(PptxPlotItem, GroupWithoutABoxKeepsItsMembersInTheBodyWithoutAGroup) {
    Layout layout;
    Annotation a = line("a", 0, 0, 1, 1), b = line("b", 0, 0, 1, 1);
    a.type.reset();  // no extent
    b.type = "unknown";
    a.groupId = b.groupId = "g";
    layout.items = std::vector<PlotItem>{plot("p", 0, 0)};
    layout.annots = std::vector<Annotation>{a, b};
    PptxSlideBuilder builder(800, 600, 1);
    const int64_t ids = builder.nextShapeId;
    const BodyRun run = writeBody(layout, builder);
    EXPECT_TRUE(run.result);
    EXPECT_EQ(builder.bodyXml, "<item p/><annot a/><annot b/>");
    EXPECT_EQ(builder.nextShapeId, ids);
}

TEST(PptxPlotItem, CancellingStopsBeforeTheNextEntryOrMember) {
    Layout layout;
    Annotation a = line("a", 0, 0, 1, 1), b = line("b", 5, 5, 9, 9);
    a.groupId = b.groupId = "g";
    layout.items = std::vector<PlotItem>{plot("p", 0, 0)};
    layout.annots = std::vector<Annotation>{a, b};
    struct Case {
        int cancelAfter;
        std::vector<std::string> written;
    };
    // Asked: before p, before the group, before a, before b.
    const Case cases[] = {
        {0, {}},
        {1, {"item p 0.000000"}},
        {3, {"item p 0.000000", "annot a"}},
    };
    for (const Case& c : cases) {
        PptxSlideBuilder builder(800, 600, 1);
        const BodyRun run = writeBody(layout, builder, c.cancelAfter);
        EXPECT_FALSE(run.result) << c.cancelAfter;
        EXPECT_EQ(run.written, c.written) << c.cancelAfter;
        EXPECT_EQ(builder.bodyXml.find("<p:grpSp>"), std::string::npos);
    }
    PptxSlideBuilder builder(800, 600, 1);
    const BodyRun run = writeBody(layout, builder, 4);
    EXPECT_TRUE(run.result);
    EXPECT_NE(builder.bodyXml.find("<p:grpSp>"), std::string::npos);
}

}  // namespace
