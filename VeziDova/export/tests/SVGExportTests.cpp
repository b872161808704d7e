// ctest-labels: export
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VeziDova/annot/AnnotBBoxGeneral.h"
#include "VeziDova/codecs/PNGEncoder.h"
#include "VeziDova/export/SVGExport.h"
#include "VeziDova/export/SVGExportText.h"
#include "VeziDova/export/SVGPathWriter.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "base/Base64.h"
#include "base/NumberFormat.h"
#include "VeziDova/export/tests/SVGTestSupport.h"
#include "testsupport/FakeFonts.h"

namespace {

using svgtest::attribute;
using svgtest::commandCount;
using svgtest::lines;

// Fields not set here stay unset, so the exporter's defaults show through in the output. Tests
// also use this as a plain box for other kinds by overwriting the type, for instance with
// "ellipse" or "image".
Annotation rect(double x, double y, double w, double h) {
    Annotation a;
    a.type = "rect";
    a.x = x;
    a.y = y;
    a.w = w;
    a.h = h;
    return a;
}

// x2 and y2 are the end point itself, not an extent: the line from (110, 220) to (150, 260) is
// written, once shifted by (100, 200), as "M 10.00 20.00 L 50.00 60.00".
Annotation line(std::string type, double x, double y, double x2, double y2) {
    Annotation a;
    a.type = std::move(type);
    a.x = x;
    a.y = y;
    a.x2 = x2;
    a.y2 = y2;
    return a;
}

// The type picks the element the gradient becomes: the default gives linearGradient, "radial"
// gives radialGradient. Each stop carries only an offset and a colour.
Gradient twoStops(std::string type = "linear") {
    Gradient g;
    g.type = std::move(type);
    g.stops = std::vector<GradientStop>{{0.0, "#ff0000", std::nullopt, std::nullopt},
                                        {1.0, "#0000ff", std::nullopt, std::nullopt}};
    return g;
}

// A new context for each call means gradient numbering starts again at 1 and no paint carries over
// between calls. The check on d holds writeObject to leaving no unfinished path behind. One string
// comes back per body line, so an index is a place in paint order. The defs are dropped, so tests
// that need them build their own context.
std::vector<std::string> written(const Annotation& a, double ox = 0, double oy = 0) {
    SvgCtx ctx(500, 500);
    SVGExport::writeObject(ctx, a, ox, oy);
    EXPECT_TRUE(ctx.d.empty());
    return lines(ctx.body);
}

// Tests that lay out text use this fixture so that the fake fonts are in place. The remaining
// suites draw shapes or pictures and use plain TEST.
class SVGExportText : public testsupport::FakeFontTest {};

TEST(SVGExportDocument, EmptyContextIsDeclarationRootAndClose) {
    // The fractional height shows the page size going through the two-decimal number format, in
    // both the attributes and the viewBox. With empty defs, no defs block appears at all.
    SvgCtx ctx(120, 80.5);
    EXPECT_EQ(SVGExport::header(ctx),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
              "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
              "width=\"120.00\" height=\"80.50\" viewBox=\"0 0 120.00 80.50\">\n"
              "</svg>\n");
}

// A finished context gives the same document whether its body's buffer has
// room for the whole of it or not, with its defs block or without.
TEST(SVGExportDocument, AFinishedContextGivesTheSameDocumentInItsOwnBuffer) {
    const std::string body = "<path d=\"M 1.00 2.00\"/>\n";
    for (const bool withDefs : {false, true}) {
        // With no room reserved, the body has to grow to take the header and close tag; with 65536
        // bytes it holds the finished document as it is.
        for (const size_t room : {size_t{0}, size_t{1} << 16}) {
            SCOPED_TRACE(testing::Message() << withDefs << " " << room);
            SvgCtx ctx(30, 20);
            if (withDefs) ctx.defs = "<linearGradient id=\"g1\"/>\n";
            ctx.body.reserve(room);
            ctx.body = body;
            // The copying call has to come first, because the moving call below may use up the
            // context's body. The check after it proves that the copying form leaves the body
            // alone.
            const std::string copied = SVGExport::header(ctx);
            EXPECT_EQ(ctx.body, body);
            EXPECT_EQ(SVGExport::header(std::move(ctx)), copied);
            // The body must run straight into the closing tag, with nothing between them, and the
            // defs block must appear exactly when defs were given.
            EXPECT_NE(copied.find(body + "</svg>\n"), std::string::npos);
            EXPECT_EQ(copied.find("<defs>") != std::string::npos, withDefs);
        }
    }
}

TEST(SVGExportDocument, PathsEmitTrimmedDataInTheCurrentPaint) {
    SvgCtx ctx(10, 10);
    ctx.moveTo(1, 2);
    ctx.lineTo(3, 4);
    // 4/3 is what a one-point line comes to in these units, and it is written as 1.33. The
    // commands put a blank after each number, so d ends in one, and the attribute must not.
    ctx.lineWidth = 4.0 / 3.0;
    ctx.strokePath();
    EXPECT_EQ(ctx.body, "<path d=\"M 1.00 2.00 L 3.00 4.00\" fill=\"none\" stroke=\"#000\" stroke-width=\"1.33\"/>\n");
    EXPECT_TRUE(ctx.d.empty());

    ctx.body.clear();
    // 0.255 is stored a little above its decimal value, so it rounds up to 0.26. The fill element
    // has no stroke width, just as the stroke element above has no opacity while it is 1.
    ctx.setFill("#abcdef", 0.255);
    ctx.curveTo(1, 2, 3, 4, 5, 6);
    ctx.closePath();
    ctx.fillPath();
    EXPECT_EQ(ctx.body, "<path d=\"C 1.00 2.00 3.00 4.00 5.00 6.00 Z\" fill=\"#abcdef\" fill-opacity=\"0.26\" "
                        "stroke=\"none\"/>\n");

    ctx.body.clear();
    // An opacity below 0 is clamped to 0. The attribute must still be written then, since leaving
    // it out would mean fully opaque.
    ctx.setStroke("#123456", -3);
    ctx.rectPath(0, 0, 2, 1);
    ctx.strokePath();
    EXPECT_EQ(attribute(ctx.body, "stroke-opacity"), "0.00");
    EXPECT_EQ(svgtest::pathData(ctx.body), "M 0.00 0.00 L 2.00 0.00 L 2.00 1.00 L 0.00 1.00 Z");
}

TEST(SVGExportDocument, NumbersAreHundredthsWithoutNegativeZero) {
    struct Case {
        double value;
        const char* text;
    };
    // The rows follow the stored binary value, not the decimal one typed: 2.675 is stored just
    // below itself and becomes 2.67, while 0.125 is exact and so a true tie. A negative that
    // rounds to zero loses its sign, values too big for a short form are still written out digit
    // by digit, and nan and infinities come out as words.
    const Case cases[] = {
        {0, "0.00"},
        {-0.0, "0.00"},
        {-0.004999, "0.00"},
        {-0.005, "-0.01"},  // stored a little beyond -0.005
        {0.125, "0.12"},    // an exact tie goes to even
        {2.675, "2.67"},
        {-1234.5678, "-1234.57"},
        {9007199254740991, "9007199254740991.00"},
        {1e17, "100000000000000000.00"},
        {-1e20, "-100000000000000000000.00"},
        {std::nan(""), "nan"},
        {-INFINITY, "-inf"},
    };
    // Both entry points must agree, and the "x=" prefix shows that the appending one keeps what
    // the string already held.
    for (const Case& c : cases) {
        EXPECT_EQ(SVGExport::num(c.value), c.text);
        std::string appended = "x=";
        SVGExport::appendNum(appended, c.value);
        EXPECT_EQ(appended, std::string("x=") + c.text);
    }

    // Path commands mix short numbers with ones written the long way, in order.
    SvgCtx ctx(10, 10);
    // The arguments are the two control points and then the end point, in the order they are
    // written. 1e20 and -1e300 need the long form and sit between short numbers, so a number
    // written out of turn would show.
    ctx.curveTo(-0.001, 1e20, 2.5, -1e300, 0.125, 7);
    ctx.moveTo(1e16, -0.0);
    const std::string big = SVGExport::num(-1e300);
    // One sign, 301 digits for 1e300 and three characters for ".00" make 305.
    EXPECT_EQ(big.size(), 1 + 301 + 3u);
    EXPECT_EQ(ctx.d, "C 0.00 100000000000000000000.00 2.50 " + big + " 0.12 7.00 M 10000000000000000.00 0.00 ");
}

// The number writer against the two-decimal writer it stands in for (with
// its zero that loses the sign) over millions of values: random bits,
// coordinates of every size around the 10^4 and 10^6 edges, values on and
// beside each half of a hundredth, and small negatives that round to zero.
// Path commands write their numbers the same way, the values paired as a
// point's coordinates in every mix of short and long, near and far from a
// half.
TEST(SVGExportDocument, NumbersMatchTheTwoDecimalWriterOverManyValues) {
    // The expected text comes from the base library: the short writer where it accepts the value,
    // and formatFixed where it returns null. Only the short result is mended from "-0.00" to
    // "0.00".
    const auto reference = [](double v) {
        char buf[64];
        char* end = base::writeShortFixed2(buf, v);
        if (!end) return base::formatFixed(v, 2);
        std::string text(buf, end);
        return text == "-0.00" ? std::string("0.00") : text;
    };
    // The fixed seed makes the same values come up on every run with the same library, so a
    // failure can be repeated.
    std::mt19937_64 rng(20261231);
    std::uniform_real_distribution<double> coordinate(-1500, 1500);
    std::uniform_real_distribution<double> exponent(-8, 8);
    // Dividing by 100 later gives values up to 1,100,000 either way, which goes past the 10^6
    // edge.
    std::uniform_int_distribution<int64_t> hundredths(-110000000, 110000000);
    std::string written;
    int compared = 0;
    SvgCtx points(10, 10);
    // This carries over between calls: one value waits here until the next arrives, and the two
    // are then written as one point. Values from different generators therefore meet in the same
    // command.
    std::optional<double> firstOfPair;
    // A failed ASSERT inside this lambda ends only the current call, not the test, so the loop
    // goes on. The count rises only for values whose plain text matched.
    const auto expectSame = [&](double v) {
        written.clear();
        SVGExport::appendNum(written, v);
        ASSERT_EQ(written, reference(v)) << std::hexfloat << v;
        ++compared;
        if (!firstOfPair) {
            firstOfPair = v;
            return;
        }
        points.d.clear();
        points.lineTo(*firstOfPair, v);
        ASSERT_EQ(points.d, "L " + reference(*firstOfPair) + " " + written + " ")
            << std::hexfloat << *firstOfPair << " " << v;
        firstOfPair.reset();
    };
    for (int i = 0; i < 3000000; ++i) {
        // Raw random bits reach nan, infinities, subnormals and huge magnitudes, which the ranged
        // generators cannot give. The power of ten spreads values evenly over sizes from 1e-8 to
        // 1e8 instead of crowding them at the top.
        switch (i % 5) {
            case 0: expectSame(std::bit_cast<double>(rng())); break;
            case 1: expectSame(coordinate(rng)); break;
            case 2: expectSame(std::pow(10.0, exponent(rng)) * ((rng() & 1) ? -1 : 1)); break;
            case 3: {
                // With 12 hundredths this is 0.125, a value midway between two results. Its two
                // nearest neighbours as doubles must round to different sides, so an error of a
                // single bit in the rounding shows up here.
                const double half = (static_cast<double>(hundredths(rng)) + 0.5) / 100;
                for (const double v : {half, std::nextafter(half, 1e9), std::nextafter(half, -1e9)}) expectSame(v);
                break;
            }
            default: expectSame(static_cast<double>(hundredths(rng)) / 100); break;
        }
    }
    // The order matters as well as the values, because neighbours are paired into points: 0.0 goes
    // with -0.0, 9999.995 with 9999.994999, and 10000.0 with -9999.995. Adding a value at the
    // front changes the pairs behind it.
    for (const double v :
         {0.0,       -0.0,     -0.004,    -0.005,   0.005,   9999.99, 9999.995,     9999.994999, 10000.0,
          -9999.995, 9989.995, 999999.99, 9999.985, 1e-300,  -1e-300, std::nan(""), 1.5,         double(-INFINITY),
          -0.0,      12.345,   1e300,     0.125,    9999.99, -0.001,  -2.5})
        expectSame(v);
    // The loop yields more values than it has turns, since the half case gives three each: 600,000
    // turns in each of five cases make 4.2 million values. A generator that fell silent, or many
    // failed calls, would pull the count down.
    EXPECT_GT(compared, 3000000);

    SvgCtx ctx(10, 10);
    // 9999.995 goes through the reference because its stored value decides which way it rounds.
    // The other expectations are spelled out: -0.004 loses its sign, -9.999 carries into another
    // digit, and the tie at 0.125 goes to the even 0.12.
    ctx.curveTo(9999.995, -0.004, 1234.5, -9.999, 0.125, 10000);
    EXPECT_EQ(ctx.d, "C " + reference(9999.995) + " 0.00 1234.50 -10.00 0.12 10000.00 ");
}

// The batch writer gives the text the context's own commands give, across
// buffer refills, long numbers and what d already held.
TEST(SVGExportDocument, PathWriterWritesWhatTheContextWrites) {
    SvgCtx direct(10, 10), batched(10, 10);
    // Both strings start with a command already in place, so a writer that overwrote d instead of
    // adding to it would fail.
    direct.d = batched.d = "M 1.00 2.00 ";
    {
        // The writer holds text back, so batched.d can be compared only after a flush or once the
        // writer is gone. The inner block is there to end its life before the last comparison.
        SvgPathWriter path(batched.d);
        for (int i = 0; i < 2000; ++i) {
            const double v = i * 1.37 - 900;
            // The long value turns up every 97 steps. As 97 leaves 1 when divided by 4, it falls
            // on a different command each time (0 on a move, 97 on a line, 194 on a curve), so
            // long numbers meet the buffer in several positions.
            const double odd = i % 97 == 0 ? 3e25 : v / 3;
            switch (i % 4) {
                case 0:
                    direct.moveTo(v, odd);
                    path.moveTo(v, odd);
                    break;
                case 1:
                    direct.lineTo(odd, v);
                    path.lineTo(odd, v);
                    break;
                case 2:
                    direct.curveTo(v, -v, odd, 0.005, -0.001, v * 7);
                    path.curveTo(v, -v, odd, 0.005, -0.001, v * 7);
                    break;
                default:
                    direct.closePath();
                    path.closePath();
            }
        }
        // The writer must stay usable after a flush. The line added next is never flushed by hand,
        // so the check after the block shows that the destructor delivers what is left.
        path.flush();
        EXPECT_EQ(batched.d, direct.d);
        direct.lineTo(5, 6);
        path.lineTo(5, 6);
    }
    // This floor of 12288 characters keeps the data long enough to take the writer through its
    // refills; with fewer commands the test would pass without reaching them.
    EXPECT_GT(direct.d.size(), 3 * 4096u);
    EXPECT_EQ(batched.d, direct.d);
}

// A filled path written straight into the body leaves the body and d as the
// same text written to d and filled does: with or without a path begun in d
// before, filled or left, of many commands (across the writer's refills),
// with blanks before them, or of blanks alone.
TEST(SVGExportDocument, PathWrittenIntoTheBodyIsThePathFilledFromD) {
    // Kind 0 writes commands alone, kind 1 blanks and then commands, kind 2 blanks alone. The
    // writer ends with the call, so its text is complete in the string before anyone closes the
    // path.
    const auto write = [](std::string& out, int kind) {
        if (kind != 0) out += " \t ";
        if (kind == 2) return;
        SvgPathWriter path(out);
        for (int i = 0; i < 400; ++i) {
            path.moveTo(i * 1.5, -i * 0.25);
            path.curveTo(i, 2, 3e21, i / 7.0, 5, 6);
            path.closePath();
        }
    };
    for (const char* before : {"", "M 9.00 9.00 "})
        for (const bool fill : {false, true})
            for (const int kind : {0, 1, 2}) {
                SCOPED_TRACE(testing::Message() << '"' << before << "\" " << fill << " " << kind);
                SvgCtx direct(10, 10), viaBody(10, 10);
                // Both contexts begin alike, with an element already in the body, so the in-place
                // path must add to the body and not replace it.
                for (SvgCtx* ctx : {&direct, &viaBody}) {
                    ctx->body = "<rect/>\n";
                    ctx->d = before;
                    ctx->setFill("#123456", 0.5);
                }
                write(direct.d, kind);
                if (fill) direct.fillPath();
                // The commands go into whatever string beginFilledPath returns, and endFilledPath
                // must follow once they are complete. With true the path becomes an element; with
                // false the text has to end up in d, as if it had been written there, and the body
                // must be as it was.
                write(viaBody.beginFilledPath(), kind);
                viaBody.endFilledPath(fill);
                EXPECT_EQ(viaBody.body, direct.body);
                EXPECT_EQ(viaBody.d, direct.d);
                // Blanks alone give no long element: with nothing begun in d there is none at all,
                // and with "M 9.00 9.00" begun there is just a short one. The length check
                // therefore applies only to the other two kinds.
                if (fill && kind != 2) {
                    EXPECT_GT(viaBody.body.size(), 4096u);
                }
            }
}

// Each path element carries the paint in force when it is emitted, however
// the paint changes between paths of a row: every element is the one a
// fresh context in that paint writes.
TEST(SVGExportDocument, EveryPathCarriesThePaintInForce) {
    struct Paint {
        bool filled;
        const char* color;
        double width;
        double opacity;
    };
    // Neighbouring rows are chosen to trip up any reuse of the previous paint's text: exact
    // repeats, a colour that differs in its last character, widths 1.6 and 1.604 that print alike,
    // a nan width that does not equal itself, zeros of both signs, and "url(#fg1)" next to the
    // longer "url(#fg12)". A colour with "&" also has to be escaped.
    const Paint paints[] = {
        {false, "#999999", 1.6, 1},   {false, "#999999", 1.6, 1},   {false, "#999998", 1.6, 1},
        {false, "#999998", 1.604, 1}, {false, "#999998", 2, 0.5},   {false, "#999998", 2, 1},
        {true, "#999998", 2, 1},      {true, "#999998", 2, 0.25},   {false, "#999998", 2, 1},
        {true, "a&b", 0, 0.25},       {false, "", std::nan(""), 1}, {false, "", std::nan(""), 1},
        {false, "", -0.0, 1},         {false, "", 0.0, 1},          {true, "url(#fg1)", 0, -0.0},
        {true, "url(#fg1)", 0, 0.0},  {true, "url(#fg12)", 0, 0.0}, {true, "url(#fg12)", 0, 0.9999},
    };
    // This context lives through all the paints, while a new one is made for each row below. A
    // difference between the two can only come from what the long-lived one remembers.
    SvgCtx ctx(10, 10);
    for (const Paint& paint : paints) {
        SCOPED_TRACE(testing::Message() << paint.filled << " " << paint.color << " " << paint.width << " "
                                        << paint.opacity);
        SvgCtx fresh(10, 10);
        for (SvgCtx* c : {&ctx, &fresh}) {
            c->fillColor = c->strokeColor = paint.color;
            c->fillOpacity = c->strokeOpacity = paint.opacity;
            c->lineWidth = paint.width;
            c->moveTo(1, 2);
            c->lineTo(3, 4);
            if (paint.filled)
                c->fillPath();
            else
                c->strokePath();
        }
        // The fresh body holds one element and its newline; dropping that last character makes it
        // comparable with a line of the split body.
        EXPECT_EQ(lines(ctx.body).back(), fresh.body.substr(0, fresh.body.size() - 1));
    }
    EXPECT_EQ(lines(ctx.body).size(), std::size(paints));
}

TEST(SVGExportDocument, BlankPathIsNeverEmitted) {
    SvgCtx ctx(10, 10);
    // After an emitted path d is empty, but a blank path is neither emitted nor cleared: both
    // calls must leave the blanks where they were.
    ctx.d = " \t ";
    ctx.strokePath();
    ctx.fillPath();
    EXPECT_EQ(ctx.body, "");
    EXPECT_EQ(ctx.d, " \t ");
}

TEST(SVGExportDocument, OpacityThatIsNotANumberBecomesOne) {
    // A nan compares false with both bounds, so an ordinary clamp would let it through; it needs a
    // case of its own. The 7 is the ordinary case, cut down to 1.
    SvgCtx ctx(10, 10);
    ctx.setFill("#111111", std::nan(""));
    ctx.setStroke("#222222", 7);
    EXPECT_EQ(ctx.fillOpacity, 1);
    EXPECT_EQ(ctx.strokeOpacity, 1);
}

TEST(SVGExportObject, FilledRectIsFillThenStroke) {
    // Fill and stroke are two elements with the same outline, and the fill must come first so that
    // the stroke is painted over its edge. The fill opacity is left out because it is 1.
    Annotation a = rect(10, 20, 100, 50);
    a.fillColor = "#ff0000";
    const auto body = written(a);
    ASSERT_EQ(body.size(), 2u);
    EXPECT_EQ(body[0], "<path d=\"M 10.00 20.00 L 110.00 20.00 L 110.00 70.00 L 10.00 70.00 Z\" fill=\"#ff0000\" "
                       "stroke=\"none\"/>");
    EXPECT_EQ(body[1], "<path d=\"M 10.00 20.00 L 110.00 20.00 L 110.00 70.00 L 10.00 70.00 Z\" fill=\"none\" "
                       "stroke=\"#000\" stroke-width=\"1.33\"/>");
}

TEST(SVGExportObject, NoneAndTransparentMeanNoFill) {
    for (const char* fill : {"none", "transparent"}) {
        Annotation a = rect(0, 0, 10, 10);
        a.fillColor = fill;
        const auto body = written(a);
        ASSERT_EQ(body.size(), 1u) << fill;
        EXPECT_EQ(attribute(body[0], "fill"), "none") << fill;
    }
    // A gradient with stops fills even when the colour says none.
    Annotation a = rect(0, 0, 10, 10);
    // The fill gradient is looked at before the colour, so "none" suppresses only a plain fill.
    // The element refers to the gradient by the id it was given in defs.
    a.fillColor = "none";
    a.fillGradient = twoStops();
    const auto body = written(a);
    ASSERT_EQ(body.size(), 2u);
    EXPECT_EQ(attribute(body[0], "fill"), "url(#fg1)");
}

TEST(SVGExportObject, DefaultStrokeWidthByKind) {
    // Widths are points times 4/3. With no size set, polygons and beziers count as 2 points,
    // giving 2.67, and boxes and ellipses as 1 point, giving 1.33. A size of 3 gives 4.00.
    Annotation polygon;
    polygon.type = "polygon";
    polygon.points = std::vector<std::vector<double>>{{0, 0}, {10, 0}, {10, 10}};
    Annotation bezier;
    bezier.type = "bezier";
    bezier.commands = std::vector<BezierCmd2>{{"M", 0.0, 0.0, {}, {}, {}, {}}, {"L", 10.0, 10.0, {}, {}, {}, {}}};
    Annotation ellipse = rect(0, 0, 10, 10);
    ellipse.type = "ellipse";
    Annotation sized = rect(0, 0, 10, 10);
    sized.size = 3;
    const struct {
        const Annotation* a;
        const char* width;
    } cases[] = {{&polygon, "2.67"}, {&bezier, "2.67"}, {&ellipse, "1.33"}, {&sized, "4.00"}};
    for (const auto& c : cases) {
        const auto body = written(*c.a);
        ASSERT_EQ(body.size(), 1u) << *c.a->type;
        EXPECT_EQ(attribute(body[0], "stroke-width"), c.width) << *c.a->type;
    }
}

TEST(SVGExportObject, RotationIsBakedIntoTheCorners) {
    Annotation a = rect(0, 0, 100, 50);
    a.rotation = 0;
    EXPECT_EQ(svgtest::pathData(written(a)[0]), "M 0.00 0.00 L 100.00 0.00 L 100.00 50.00 L 0.00 50.00 Z");
    // The turn is about the centre (50, 25). The corner (0, 0) lies at (-50, -25) from it, which a
    // quarter turn takes to (25, -50), so it lands on (75, -25). No transform attribute is
    // involved: the corners themselves move.
    a.rotation = 90;
    EXPECT_EQ(svgtest::pathData(written(a)[0]), "M 75.00 -25.00 L 75.00 75.00 L 25.00 75.00 L 25.00 -25.00 Z");
}

TEST(SVGExportObject, EllipseHasFortyNinePointsAndCloses) {
    // The outline starts at the rightmost point, x 50 + 50 and y 25, and takes 48 steps round. The
    // last step lands on the start again, and the path is closed as well.
    Annotation a = rect(0, 0, 100, 50);
    a.type = "ellipse";
    const auto body = written(a);
    ASSERT_EQ(body.size(), 1u);
    EXPECT_EQ(commandCount(body[0], 'M'), 1u);
    EXPECT_EQ(commandCount(body[0], 'L'), 48u);
    const std::string d = svgtest::pathData(body[0]);
    EXPECT_TRUE(d.starts_with("M 100.00 25.00 L ")) << d;
    EXPECT_TRUE(d.ends_with("L 100.00 25.00 Z")) << d;
}

TEST(SVGExportObject, PolygonAndBezierOutlines) {
    Annotation polygon;
    polygon.type = "polygon";
    // A point with fewer than two coordinates is skipped, and anything after the second coordinate
    // is ignored. The four entries thus give three corners, and only the closed flag adds the Z.
    polygon.points = std::vector<std::vector<double>>{{0, 0}, {5}, {10, 0, 99}, {10, 10}};
    EXPECT_EQ(svgtest::pathData(written(polygon)[0]), "M 0.00 0.00 L 10.00 0.00 L 10.00 10.00");
    polygon.closed = true;
    EXPECT_EQ(svgtest::pathData(written(polygon)[0]), "M 0.00 0.00 L 10.00 0.00 L 10.00 10.00 Z");

    Annotation bezier;
    bezier.type = "bezier";
    bezier.closed = true;
    // The record puts the end point before the control points, while the text puts it last.
    // Lower-case letters are accepted, a missing control coordinate counts as 0 (hence "3.00
    // 0.00"), and the Q command is left out without breaking the path.
    bezier.commands = std::vector<BezierCmd2>{{"m", 0.0, 0.0, {}, {}, {}, {}},
                                              {"c", 10.0, 10.0, 1.0, 2.0, 3.0, std::nullopt},
                                              {"Q", 4.0, 4.0, 4.0, 4.0, {}, {}},
                                              {"L", 0.0, 10.0, {}, {}, {}, {}}};
    EXPECT_EQ(svgtest::pathData(written(bezier)[0]),
              "M 0.00 0.00 C 1.00 2.00 3.00 0.00 10.00 10.00 L 0.00 10.00 Z");
}

TEST(SVGExportObject, DashedLineIsSeveralPiecesInOnePath) {
    Annotation a = line("line", 0, 0, 200, 0);
    a.lineDash = "shortDash";
    const auto body = written(a);
    ASSERT_EQ(body.size(), 1u);
    EXPECT_GT(commandCount(body[0], 'M'), 2u);
    // Each dash is a move and a line, so on a straight line the two counts match.
    EXPECT_EQ(commandCount(body[0], 'M'), commandCount(body[0], 'L'));
    EXPECT_TRUE(svgtest::pathData(body[0]).starts_with("M 0.00 0.00 L ")) << body[0];

    // A dashed line too short for the pattern's minimum is left unwritten;
    // a solid one is written.
    Annotation dot = line("line", 5, 5, 5.00001, 5);
    // The two ends are only 0.00001 apart and print as the same point. A dash pattern finds
    // nothing to draw there, but the solid line is still emitted although it looks to have no
    // length.
    dot.lineDash = "shortDash";
    EXPECT_TRUE(written(dot).empty());
    dot.lineDash.reset();
    EXPECT_EQ(svgtest::pathData(written(dot)[0]), "M 5.00 5.00 L 5.00 5.00");
}

TEST(SVGExportObject, DashedClosedShapesFallBackToSolid) {
    // Only the stroke takes the dash pattern here: the fill keeps the plain 48-step outline, while
    // the stroke becomes many separate pieces, none of them closed. It is the styles in the loop
    // below that give the solid outline.
    Annotation ellipse = rect(0, 0, 100, 50);
    ellipse.type = "ellipse";
    ellipse.fillColor = "#eeeeee";
    ellipse.lineDash = "dot";
    const auto body = written(ellipse);
    ASSERT_EQ(body.size(), 2u);
    EXPECT_EQ(commandCount(body[0], 'L'), 48u);  // the fill stays solid
    EXPECT_GT(commandCount(body[1], 'M'), 10u);
    EXPECT_EQ(commandCount(body[1], 'Z'), 0u);

    // An unknown style and "solid" draw the solid outline.
    for (const char* style : {"solid", "wavy"}) {
        Annotation r = rect(0, 0, 10, 10);
        r.lineDash = style;
        EXPECT_EQ(commandCount(written(r)[0], 'M'), 1u) << style;
    }
}

TEST(SVGExportObject, DashesOfARotatedPolygonFollowTheRotatedPoints) {
    Annotation a;
    a.type = "polygon";
    a.closed = true;
    a.rotation = 45;
    a.lineDash = "longDash";
    // The square's centre is (50, 50) and its corner (0, 0) is 70.71 away. A turn of 45 degrees
    // puts that corner straight above the centre, at y 50 - 70.71 = -20.71, and the first dash
    // must start there. Dashing the points before turning them would start it at (0, 0).
    a.points = std::vector<std::vector<double>>{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    const auto body = written(a);
    ASSERT_EQ(body.size(), 1u);
    EXPECT_GT(commandCount(body[0], 'M'), 2u);
    EXPECT_TRUE(svgtest::pathData(body[0]).starts_with("M 50.00 -20.71 L ")) << body[0];
}

TEST(SVGExportObject, DashedBezierIsFlattened) {
    Annotation a;
    a.type = "bezier";
    a.lineDash = "dot";
    // Dashes are made of straight pieces, so the curve has to be broken into lines first and no C
    // may remain in the output.
    a.commands = std::vector<BezierCmd2>{{"M", 0.0, 0.0, {}, {}, {}, {}}, {"C", 100.0, 0.0, 30.0, -50.0, 70.0, -50.0}};
    const auto body = written(a);
    ASSERT_EQ(body.size(), 1u);
    EXPECT_GT(commandCount(body[0], 'M'), 5u);
    EXPECT_EQ(commandCount(body[0], 'C'), 0u);
}

TEST(SVGExportObject, ArrowWithBothHeadsHasShaftAndOneHeadPath) {
    Annotation a = line("arrow", 0, 50, 200, 50);
    a.arrowHead = "both";
    a.color = "#ff0000";
    a.lineDash = "dot";  // arrows are never dashed
    const auto body = written(a);
    ASSERT_EQ(body.size(), 2u);
    EXPECT_EQ(commandCount(body[0], 'M'), 1u);
    EXPECT_EQ(commandCount(body[0], 'L'), 1u);
    EXPECT_EQ(attribute(body[0], "stroke"), "#ff0000");
    EXPECT_EQ(attribute(body[1], "fill"), "#ff0000");
    EXPECT_EQ(attribute(body[1], "stroke"), "none");
    // Both heads are subpaths of one filled element, each with its own move and close, so the
    // arrow stays at two elements however many heads it has.
    EXPECT_EQ(commandCount(body[1], 'M'), 2u);
    EXPECT_EQ(commandCount(body[1], 'Z'), 2u);

    // With no arrowHead set, the arrow still gets one head.
    a.arrowHead.reset();
    EXPECT_EQ(commandCount(written(a)[1], 'Z'), 1u);
}

TEST(SVGExportObject, StrokeGradientOfAnArrowDefinesStrokeAndHeadGradients) {
    Annotation a = line("arrow", 0, 50, 200, 50);
    a.strokeGradient = twoStops();
    SvgCtx ctx(300, 100);
    SVGExport::writeObject(ctx, a, 0, 0);
    const auto body = lines(ctx.body);
    ASSERT_EQ(body.size(), 2u);
    // The shaft and the heads each get their own definition, because one paints a stroke and the
    // other a fill. Both draw on one counter, so the second id is fg2 and not fg1.
    EXPECT_EQ(attribute(body[0], "stroke"), "url(#sg1)");
    EXPECT_EQ(attribute(body[1], "fill"), "url(#fg2)");
    const auto defs = lines(ctx.defs);
    ASSERT_EQ(defs.size(), 2u);
    EXPECT_TRUE(defs[0].starts_with("<linearGradient id=\"sg1\" ")) << defs[0];
    EXPECT_TRUE(defs[1].starts_with("<linearGradient id=\"fg2\" ")) << defs[1];
}

TEST(SVGExportObject, GradientsShareOneSequenceAndSitInDefs) {
    Annotation a = rect(0, 0, 100, 50);
    a.fillGradient = twoStops();
    a.strokeGradient = twoStops("radial");
    Annotation b = rect(0, 0, 10, 10);
    b.fillGradient = twoStops();
    // The gradient is still set here, only without stops, and that must count as having none. It
    // takes no number either, so the third object goes on with fg3.
    b.fillGradient->stops->clear();  // no stops: the plain colour
    b.fillColor = "#00ff00";
    SvgCtx ctx(200, 100);
    SVGExport::writeObject(ctx, a, 0, 0);
    SVGExport::writeObject(ctx, b, 0, 0);
    SVGExport::writeObject(ctx, a, 0, 0);
    const auto body = lines(ctx.body);
    ASSERT_EQ(body.size(), 6u);
    EXPECT_EQ(attribute(body[0], "fill"), "url(#fg1)");
    EXPECT_EQ(attribute(body[1], "stroke"), "url(#sg2)");
    EXPECT_EQ(attribute(body[2], "fill"), "#00ff00");
    EXPECT_EQ(attribute(body[4], "fill"), "url(#fg3)");
    EXPECT_EQ(attribute(body[5], "stroke"), "url(#sg4)");

    const std::string doc = SVGExport::header(ctx);
    // Each search gives a position, and the chain of comparisons proves the order root, defs,
    // radial gradient, end of defs. A failed search gives the largest possible value, which would
    // satisfy the last "less than", so the end needs a check of its own.
    const size_t root = doc.find("<svg "), defs = doc.find("<defs>\n<linearGradient id=\"fg1\"");
    const size_t radial = doc.find("<radialGradient id=\"sg2\""), end = doc.find("</defs>\n<path ");
    EXPECT_LT(root, defs);
    EXPECT_LT(defs, radial);
    EXPECT_LT(radial, end);
    EXPECT_NE(end, std::string::npos);
    svgtest::expectWellFormed(doc);
}

// A gradient spans the object's bounds whichever kind and paint carries it,
// turned or shifted: its definition is the one the bounds give.
TEST(SVGExportObject, GradientsSpanTheBoundsOfTheirObject) {
    Annotation turned = rect(10, 20, 100, 40);
    turned.rotation = 30;
    Annotation ellipse = rect(5, 5, 60, 30);
    ellipse.type = "ellipse";
    ellipse.rotation = -15;
    Annotation polygon;
    polygon.type = "polygon";
    polygon.points = std::vector<std::vector<double>>{{3, 4}, {90, 7}, {40, 66}};
    polygon.closed = true;
    Annotation bezier;
    bezier.type = "bezier";
    bezier.commands = std::vector<BezierCmd2>{
        {"M", 4, 8, {}, {}, {}, {}}, {"C", 80, 20, 10, 2, 30, 70}, {"L", 12, 90, {}, {}, {}, {}}};
    struct Case {
        const char* name;
        Annotation object;
        bool fill;  // the gradient is the fill's, else the stroke's
        double originX = 0, originY = 0;
    };
    // The origin differs from 0 only in the shifted rect row. The expected box is worked out below
    // by moving x and y alone, so a line or a polygon with an origin would need its other
    // coordinates moved too.
    const Case cases[] = {
        {"turned rect, fill", turned, true},
        {"turned rect, stroke", turned, false},
        {"shifted rect", rect(10, 20, 100, 40), true, 7, 3},
        {"ellipse", ellipse, true},
        {"polygon, stroke", polygon, false},
        {"bezier", bezier, true},
        {"line", line("line", 10, 10, 60, 90), false},
        {"arrow", line("arrow", 0, 50, 200, 80), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Annotation a = c.object;
        (c.fill ? a.fillGradient : a.strokeGradient) = twoStops();
        SvgCtx ctx(300, 300);
        SVGExport::writeObject(ctx, a, c.originX, c.originY);
        // Bounds are taken from the object as placed, with missing corners counted as 0, so the
        // gradient's box is in the document's coordinates and not in those of the source page.
        Annotation placed = a;
        placed.x = a.x.value_or(0) - c.originX;
        placed.y = a.y.value_or(0) - c.originY;
        const std::optional<AnnotBBoxGeneral::Bounds> b = AnnotBBoxGeneral::designBounds(placed);
        ASSERT_TRUE(b);
        const std::vector<std::string> defs = lines(ctx.defs);
        ASSERT_FALSE(defs.empty());
        const std::string id = c.fill ? "fg1" : "sg1";
        // The expected text comes from gradientElement with the same stops and box. This test
        // therefore pins which box is used, not how a gradient is spelled.
        EXPECT_EQ(defs[0], SVGExport::gradientElement(twoStops(), b->minX, b->minY, b->maxX, b->maxY, id));
        // An arrow's heads are filled with the stroke's gradient over the same box.
        if (*a.type == "arrow") {
            ASSERT_EQ(defs.size(), 2u);
            EXPECT_EQ(defs[1], SVGExport::gradientElement(twoStops(), b->minX, b->minY, b->maxX, b->maxY, "fg2"));
        }
    }
}

TEST(SVGExportObject, HaloRingsComeFirstWidestFirst) {
    Annotation a = rect(0, 0, 10, 10);
    // A halo of 3 points reaches 4 units to each side, so the widest ring is 8. Six rings divide
    // that evenly: 8 × 5/6 = 6.67, 8 × 4/6 = 5.33, and down to 8 × 1/6 = 1.33. With no size set,
    // the object's own width adds nothing.
    a.gloss = Gloss{std::nullopt, 3.0, std::nullopt};
    auto body = written(a);
    ASSERT_EQ(body.size(), 7u);
    const char* widths[] = {"8.00", "6.67", "5.33", "4.00", "2.67", "1.33"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(attribute(body[i], "stroke-width"), widths[i]) << i;
        EXPECT_EQ(attribute(body[i], "stroke"), "#ffffff") << i;
        EXPECT_FALSE(svgtest::hasAttribute(body[i], "stroke-opacity")) << i;
        EXPECT_EQ(svgtest::pathData(body[i]), "M 0.00 0.00 L 10.00 0.00 L 10.00 10.00 L 0.00 10.00 Z");
    }
    EXPECT_EQ(attribute(body[6], "stroke"), "#000");

    // A base width: rects take size in points × 4/3, polygons the size as it is.
    a.size = 3;
    body = written(a);
    // The size gives 3 × 4/3 = 4, so the rings run from 4 + 8 = 12 down to 4 + 1.33 = 5.33.
    EXPECT_EQ(attribute(body[0], "stroke-width"), "12.00");
    EXPECT_EQ(attribute(body[5], "stroke-width"), "5.33");
    Annotation p;
    p.type = "polygon";
    p.size = 3;
    p.gloss = Gloss{"#ffff00", 3.0, 50.0};
    p.points = std::vector<std::vector<double>>{{0, 0}, {10, 0}};
    body = written(p);
    ASSERT_EQ(body.size(), 7u);
    // Here the size goes in unscaled: 3 + 8 = 11.
    EXPECT_EQ(attribute(body[0], "stroke-width"), "11.00");
    EXPECT_EQ(attribute(body[0], "stroke"), "#ffff00");
    EXPECT_EQ(attribute(body[0], "stroke-opacity"), "0.54");  // 1 − 0.5 × 5.5 / 6
    // The narrowest ring sits at 0.5 of the six steps: 1 - 0.5 × 0.5 / 6 = 0.958. The fade thus
    // grows outwards, from 0.96 at the stroke to 0.54 at the rim.
    EXPECT_EQ(attribute(body[5], "stroke-opacity"), "0.96");
}

TEST(SVGExportObject, HaloEdgeCases) {
    // Full fade removes no ring (the widest still has t above 0); a size of
    // 0 points, a polygon without points and an image get no halo.
    Annotation faded = line("line", 0, 0, 10, 0);
    // With no halo size given, the widest ring is again 8, the same as for 3 points. At full fade
    // its opacity is 1 - 5.5 / 6 = 0.083, so it is faint but still drawn.
    faded.gloss = Gloss{std::nullopt, std::nullopt, 100.0};
    auto body = written(faded);
    ASSERT_EQ(body.size(), 7u);
    EXPECT_EQ(attribute(body[0], "stroke-width"), "8.00");
    EXPECT_EQ(attribute(body[0], "stroke-opacity"), "0.08");
    EXPECT_EQ(svgtest::pathData(body[0]), "M 0.00 0.00 L 10.00 0.00");

    Annotation zero = rect(0, 0, 10, 10);
    zero.gloss = Gloss{std::nullopt, 0.0, std::nullopt};
    EXPECT_EQ(written(zero).size(), 1u);

    Annotation bezier;
    bezier.type = "bezier";
    bezier.gloss = Gloss{};
    // The halo and the stroke treat the missing x differently: the halo leaves the whole command
    // out, whereas the stroke takes the x as 0 and draws through (0, 5).
    bezier.commands = std::vector<BezierCmd2>{{"M", 0.0, 0.0, {}, {}, {}, {}}, {"L", std::nullopt, 5.0, {}, {}, {}, {}},
                                              {"L", 10.0, 10.0, {}, {}, {}, {}}};
    body = written(bezier);
    ASSERT_EQ(body.size(), 7u);
    EXPECT_EQ(svgtest::pathData(body[0]), "M 0.00 0.00 L 10.00 10.00");  // the incomplete L is skipped
    EXPECT_EQ(svgtest::pathData(body[6]), "M 0.00 0.00 L 0.00 5.00 L 10.00 10.00");

    // A negative width puts the centre at 10 + (-20) / 2 = 0. With the radius taken as 10, the
    // first point is still on the right, at x 10, and y is 10 + 10 / 2 = 15.
    Annotation ellipse = rect(10, 10, -20, 10);
    ellipse.type = "ellipse";
    ellipse.gloss = Gloss{};
    body = written(ellipse);
    ASSERT_EQ(body.size(), 7u);
    EXPECT_TRUE(svgtest::pathData(body[0]).starts_with("M 10.00 15.00 ")) << body[0];  // |w| / 2 about x + w / 2
}

TEST(SVGExportObject, OriginShiftsEveryCoordinate) {
    Annotation l = line("line", 110, 220, 150, 260);
    EXPECT_EQ(svgtest::pathData(written(l, 100, 200)[0]), "M 10.00 20.00 L 50.00 60.00");

    Annotation p;
    p.type = "polygon";
    p.points = std::vector<std::vector<double>>{{100, 200}, {1}, {110, 200}};
    EXPECT_EQ(svgtest::pathData(written(p, 100, 200)[0]), "M 0.00 0.00 L 10.00 0.00");
    // Points of two coordinates each, and one of three, which loses its third.
    p.points = std::vector<std::vector<double>>{{100, 200}, {110, 200}, {110, 230}};
    EXPECT_EQ(svgtest::pathData(written(p, 100, 200)[0]), "M 0.00 0.00 L 10.00 0.00 L 10.00 30.00");
    // The origin is subtracted, so a negative one moves the drawing right: 100 - (-5) = 105.
    EXPECT_EQ(svgtest::pathData(written(p, -5, 0)[0]), "M 105.00 200.00 L 115.00 200.00 L 115.00 230.00");
    EXPECT_EQ((*p.points)[2], (std::vector<double>{110, 230}));
    p.points = std::vector<std::vector<double>>{{100, 200}, {110, 200, 7}};
    EXPECT_EQ(svgtest::pathData(written(p, 100, 200)[0]), "M 0.00 0.00 L 10.00 0.00");

    Annotation b;
    b.type = "bezier";
    // Control points have to move with the end points, or the curve would change its shape when
    // shifted.
    b.commands = std::vector<BezierCmd2>{{"M", 100.0, 200.0, {}, {}, {}, {}}, {"C", 110.0, 210.0, 101.0, 201.0, 102.0, 202.0}};
    EXPECT_EQ(svgtest::pathData(written(b, 100, 200)[0]), "M 0.00 0.00 C 1.00 1.00 2.00 2.00 10.00 10.00");
}

// A shape drawn from its box, points or commands is written from the record
// itself when there is nothing to shift: one without corners must come out as
// the shift would write it, with corners of 0.
TEST(SVGExportObject, ShapesWithoutCornersWriteAsCornersOfZero) {
    Annotation polygon;
    polygon.type = "polygon";
    polygon.points = std::vector<std::vector<double>>{{10, 20}, {30, 20}, {30, 50}};
    polygon.closed = true;
    Annotation bezier;
    bezier.type = "bezier";
    bezier.commands = std::vector<BezierCmd2>{{"M", 10.0, 20.0, {}, {}, {}, {}}, {"C", 40.0, 50.0, 15.0, 25.0, 35.0, 45.0}};
    Annotation box = rect(0, 0, 40, 30);
    box.x.reset();
    box.y.reset();
    Annotation ellipse = box;
    ellipse.type = "ellipse";
    // Each shape is copied before it is changed. The stray x2 is on both sides of the comparison,
    // so a shape that has one corner field but not the others is covered as well.
    for (Annotation shape : {polygon, bezier, box, ellipse}) {
        shape.fillColor = "#00ff00";
        shape.x2 = 5.0;
        // Variant 0 is the plain shape, 1 is turned, 2 dashed and 3 has a halo. Each takes its own
        // way through the writer, and missing corners could count differently in any of them.
        for (int variant = 0; variant < 4; ++variant) {
            Annotation a = shape;
            if (variant == 1) a.rotation = 30.0;
            if (variant == 2) a.lineDash = "shortDash";
            if (variant == 3) a.gloss = Gloss{};
            Annotation withCorners = a;
            withCorners.x = 0.0;
            withCorners.y = 0.0;
            SCOPED_TRACE(*a.type + " variant " + std::to_string(variant));
            const std::vector<std::string> out = written(a);
            // Without this check, two empty outputs would compare equal and prove nothing.
            ASSERT_FALSE(out.empty());
            EXPECT_EQ(out, written(withCorners));
        }
    }
}

TEST(SVGExportObject, ObjectsWithoutVectorFormWriteNothing) {
    Annotation pdf = rect(0, 0, 10, 10);
    pdf.type = "pdf";
    EXPECT_TRUE(written(pdf).empty());
    Annotation untyped = rect(0, 0, 10, 10);
    untyped.type.reset();
    EXPECT_TRUE(written(untyped).empty());
    Annotation image = rect(0, 0, 10, 10);
    image.type = "image";
    EXPECT_TRUE(written(image).empty());  // no data URL
    // Only the exact names of the kinds draw.
    for (const char* type : {"Rect", "rect ", "rectangle", "polygo", "", "texts"}) {
        Annotation near = rect(0, 0, 10, 10);
        near.type = type;
        EXPECT_TRUE(written(near).empty()) << type;
    }
}

TEST(SVGExportObject, ImageKeepsItsDataUrl) {
    Annotation a = rect(10, 20, 40, 30);
    a.type = "image";
    a.dataUrl = SharedText("data:image/jpeg;base64,/9j/AAAA");
    a.opacity = 0.5;
    a.rotation = 30;
    const auto body = written(a);
    ASSERT_EQ(body.size(), 1u);
    // An image cannot have its rotation worked into corner points, so it carries a transform
    // instead, about its own centre: 10 + 40 / 2 = 30 and 20 + 30 / 2 = 35. The box stays unturned
    // and the URL goes out unchanged.
    EXPECT_EQ(body[0], "<image x=\"10.00\" y=\"20.00\" width=\"40.00\" height=\"30.00\" "
                       "href=\"data:image/jpeg;base64,/9j/AAAA\" preserveAspectRatio=\"none\" opacity=\"0.50\" "
                       "transform=\"rotate(30.00 30.00 35.00)\"/>");
}

// No other program reads the raw-pixel URL: it goes out as a PNG of its pixels.
TEST(SVGExportObject, RawPixelImageIsWrittenAsPng) {
    // Four pixels of four bytes each, with alpha values of 255, 128, 255 and 0, so partly and
    // fully transparent pixels go through the conversion too.
    const std::vector<uint8_t> pixels = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 10, 20, 30, 0};
    Annotation a = rect(0, 0, 20, 20);
    a.type = "image";
    a.dataUrl = SharedText(makeRgbaDataURL(pixels, 2, 2));
    const auto body = written(a);
    ASSERT_EQ(body.size(), 1u);
    const std::string href = attribute(body[0], "href");
    const std::string prefix = "data:image/png;base64,";
    ASSERT_TRUE(href.starts_with(prefix)) << href.substr(0, 60);
    // The expected bytes come from the project's own encoder, so a change in its compression does
    // not break this test; only a different choice of encoder call or pixels does.
    const std::optional<std::vector<uint8_t>> png = PNGEncoder::encodeRGBACompressed(pixels, 2, 2);
    ASSERT_TRUE(png);
    EXPECT_EQ(href.substr(prefix.size()), base::base64Encode(std::span<const uint8_t>(*png)));

    // A raw-pixel URL whose payload does not hold its pixels writes no image.
    a.dataUrl = SharedText("data:image/x-qv-rgba;w=2;h=2;base64,AAAA");
    // Four base64 characters hold 3 bytes, while 2 × 2 pixels need 16.
    EXPECT_TRUE(written(a).empty());
}

TEST(SVGExportObject, StandaloneDocumentIsSizedToTheBoundsAndMargins) {
    Annotation a = rect(10, 20, 100, 50);
    a.type = "image";
    a.dataUrl = SharedText("data:image/png;base64,iVBORw0KGgo=");
    auto doc = SVGExport::exportObject(a);
    ASSERT_TRUE(doc);
    // A margin of 4 on each side gives 100 + 8 and 50 + 8. The origin is the object's corner less
    // that margin, (10 - 4, 20 - 4), so the image itself is drawn at (4, 4).
    EXPECT_EQ(doc->width, 108);
    EXPECT_EQ(doc->height, 58);
    EXPECT_EQ(doc->originX, 6);
    EXPECT_EQ(doc->originY, 16);
    EXPECT_NE(doc->text.find("width=\"108.00\" height=\"58.00\" viewBox=\"0 0 108.00 58.00\""), std::string::npos);
    EXPECT_NE(doc->text.find("<image x=\"4.00\" y=\"4.00\" width=\"100.00\" height=\"50.00\""), std::string::npos);
    svgtest::expectWellFormed(doc->text);

    // Stroke margin 1 + size / 2 once that passes 4, halo margin from the gloss.
    a.size = 10;
    a.gloss = Gloss{std::nullopt, 6.0, std::nullopt};
    doc = SVGExport::exportObject(a);
    ASSERT_TRUE(doc);
    // The stroke margin is 1 + 10 / 2 = 6 and the halo margin is 6 points × 4/3 = 8. The two add
    // up on each side, giving 128.
    EXPECT_EQ(doc->width, 100 + 2 * (6 + 8));
    a.gloss->sizePt.reset();
    // Without a size the halo counts as 3 points, that is 4 units, and the width drops to 120.
    EXPECT_EQ(SVGExport::exportObject(a)->width, 100 + 2 * (6 + 4));

    // An annotation with nothing set has no document, so the result is empty and callers must test
    // it before use.
    Annotation none;
    EXPECT_FALSE(SVGExport::exportObject(none));
}

TEST(SVGExportObject, AttributeValuesCannotBreakOutOfTheirQuotes) {
    Annotation a = rect(0, 0, 10, 10);
    // The quote is the character that matters inside an attribute. Once it is escaped, the whole
    // string remains one stroke value and no second attribute appears.
    a.color = "#000\" onload=\"alert(1)";
    a.fillColor = "<red>&";
    SvgCtx ctx(20, 20);
    SVGExport::writeObject(ctx, a, 0, 0);
    const auto body = lines(ctx.body);
    ASSERT_EQ(body.size(), 2u);
    EXPECT_NE(body[0].find("fill=\"&lt;red&gt;&amp;\""), std::string::npos) << body[0];
    EXPECT_NE(body[1].find("stroke=\"#000&quot; onload=&quot;alert(1)\""), std::string::npos) << body[1];
    svgtest::expectWellFormed(SVGExport::header(ctx));
}

// Long values (a picture's data URL) are searched in blocks of bytes: a
// character to escape is escaped wherever it falls in a block, next to
// another one or at either end, and the rest goes through unchanged.
TEST(SVGExportObject, LongAttributeValuesAreEscapedWhereverTheCharactersFall) {
    const std::pair<char, std::string_view> escapes[] = {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}};
    for (const auto& [c, entity] : escapes) {
        // 15, 16 and 17 put the end of the value just before, at and just after 16 bytes, and 40
        // leaves a remainder after longer runs. Trying each position covers the first and last
        // byte as well.
        for (size_t length : {size_t{15}, size_t{16}, size_t{17}, size_t{40}}) {
            for (size_t at = 0; at < length; ++at) {
                std::string value, want = "pre";
                for (size_t i = 0; i < length; ++i) {
                    // Only the 40-byte values get a second special character, right after the
                    // first. When the first is the last byte there is no room for it, and the
                    // value has just one.
                    const bool special = i == at || (i == at + 1 && length == 40);
                    value += special ? c : static_cast<char>('a' + i % 26);
                    if (special)
                        want += entity;
                    else
                        want += static_cast<char>('a' + i % 26);
                }
                // The text already in the string must survive, and the escaped value must be added
                // right after it.
                std::string out = "pre";
                SVGExport::appendAttr(out, value);
                EXPECT_EQ(out, want) << c << " at " << at << " of " << length;
            }
        }
    }
    const std::string plain(100, 'x');
    EXPECT_EQ(SVGExport::attr(plain), plain);
    EXPECT_EQ(SVGExport::attr(""), "");
    // A value made up only of characters to escape grows fivefold, from 16 to 80 characters, so
    // the output size cannot be taken from the input.
    EXPECT_EQ(SVGExport::attr(std::string(16, '&')), [] {
        std::string all;
        for (int i = 0; i < 16; ++i) all += "&amp;";
        return all;
    }());
}

TEST_F(SVGExportText, TextObjectWritesRunsThenUnderlines) {
    Annotation a;
    a.type = "text";
    a.text = "ab\ncd";
    a.underline = "single";
    a.x = 10;
    a.y = 20;
    a.gloss = Gloss{};  // text gets no halo in SVG
    a.fillColor = "#ffff00";  // nor a box fill
    const auto body = written(a);
    // Two lines of text give two text elements, and all the text comes before the two underline
    // bars. A halo or box fill would add elements and break this count.
    ASSERT_EQ(body.size(), 4u);
    EXPECT_TRUE(body[0].starts_with("<text ")) << body[0];
    EXPECT_TRUE(body[0].ends_with(">ab</text>")) << body[0];
    EXPECT_TRUE(body[1].ends_with(">cd</text>")) << body[1];
    EXPECT_TRUE(body[2].starts_with("<path ")) << body[2];
    EXPECT_TRUE(body[3].starts_with("<path ")) << body[3];
    EXPECT_EQ(attribute(body[2], "fill"), "#000000");
    EXPECT_EQ(commandCount(body[2], 'Z'), 1u);
    // Runs stand at their baselines: the text element's y is the run's.
    const double y0 = std::stod(attribute(body[0], "y"));
    const double y1 = std::stod(attribute(body[1], "y"));
    // y is the top of the box, and a baseline lies below the top of its line, so the first run
    // must be below 20 and the second lower still.
    EXPECT_GT(y0, 20);
    EXPECT_GT(y1, y0);
    EXPECT_EQ(attribute(body[0], "x"), "10.00");
}

TEST_F(SVGExportText, StyledRunsOfOneLineEachGetTheirOwnElementAndBars) {
    Annotation a;
    a.type = "text";
    // The markup gives two runs on one line: "Bold" and " plain". Each run has its own weight, so
    // neither the text nor the underline can be a single element.
    a.html = "<b>Bold</b> plain";
    a.underline = "double";
    a.x = 150;
    a.y = 100;
    const auto body = written(a);
    ASSERT_EQ(body.size(), 4u);
    EXPECT_TRUE(body[0].ends_with(" font-weight=\"bold\" fill=\"#000000\">Bold</text>")) << body[0];
    // The space that starts the second run is kept by readers.
    EXPECT_TRUE(body[1].ends_with(" fill=\"#000000\" xml:space=\"preserve\"> plain</text>")) << body[1];
    // Runs of one line share a baseline and follow each other to the right.
    EXPECT_EQ(attribute(body[0], "y"), attribute(body[1], "y"));
    EXPECT_LT(std::stod(attribute(body[0], "x")), std::stod(attribute(body[1], "x")));
    // A double underline is two bars per run, in one filled path per run.
    EXPECT_EQ(commandCount(body[2], 'Z'), 2u);
    EXPECT_EQ(commandCount(body[3], 'Z'), 2u);
    EXPECT_TRUE(svgtest::pathData(body[2]).starts_with("M 150.00 ")) << body[2];
}

TEST_F(SVGExportText, RotatedAndFlippedTextTurnsAboutItsOrigin) {
    Annotation a;
    a.type = "text";
    a.text = "ab";
    a.x = 100;
    a.y = 100;
    a.rotation = 90;
    auto body = written(a);
    ASSERT_EQ(body.size(), 1u);
    // The baseline at local (0, ly) turns to (100 − ly, 100).
    EXPECT_EQ(attribute(body[0], "y"), "100.00");
    // The quarter turn sends the distance down to the baseline to the left, so x falls below 100
    // while y stays at the origin's height.
    EXPECT_LT(std::stod(attribute(body[0], "x")), 100);
    EXPECT_NE(body[0].find(" transform=\"rotate(90.00 "), std::string::npos) << body[0];

    a.rotation.reset();
    a.flipH = true;
    body = written(a);
    ASSERT_EQ(body.size(), 1u);
    EXPECT_GT(std::stod(attribute(body[0], "x")), 100);  // the run's start mirrored to the box's right edge
    EXPECT_NE(body[0].find("scale(-1.00 1.00)"), std::string::npos) << body[0];
}

TEST_F(SVGExportText, ShapeTextFollowsTheStroke) {
    Annotation a = rect(0, 0, 200, 100);
    a.text = "Hi & <you>";
    // There is no fill, so the shape gives just its stroke, and the label comes after it to be
    // painted on top. Characters with a meaning in XML are escaped in the text content as well as
    // in attributes.
    const auto body = written(a);
    ASSERT_EQ(body.size(), 2u);
    EXPECT_TRUE(body[0].starts_with("<path ")) << body[0];
    EXPECT_TRUE(body[1].ends_with(">Hi &amp; &lt;you&gt;</text>")) << body[1];
    // The lambda returns a temporary context, so the document is built from one that can be moved
    // from, and it has to be well formed too.
    svgtest::expectWellFormed(SVGExport::header([&] {
        SvgCtx ctx(200, 100);
        SVGExport::writeObject(ctx, a, 0, 0);
        return ctx;
    }()));
}

}  // namespace
