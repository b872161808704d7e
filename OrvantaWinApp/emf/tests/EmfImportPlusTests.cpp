// Metafile comments carrying EMF+ records: their objects decoded from bytes,
// and whole metafiles put together by hand (EMF+ records inside GDI comments)
// read through the import entry, dual files and EMF+-only files alike.

#include "OrvantaWinApp/emf/EmfImport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "platform/EmfFormat.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/ScratchDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the lowest byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void putU32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putU16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void putF32(Bytes& out, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    putU32(out, v);
}

// Little-endian words, floats and raw bytes in one go.
struct Data {
    // Each call appends here and returns the same object, so the order of a chain is the order of
    // the bytes.
    Bytes b;
    Data& u(uint32_t v) { return putU32(b, v), *this; }
    Data& h(uint16_t v) { return putU16(b, v), *this; }
    Data& f(float v) { return putF32(b, v), *this; }
    Data& raw(const Bytes& more) { return b.insert(b.end(), more.begin(), more.end()), *this; }
    // Writes neither a length nor a terminator; callers put the count in front themselves.
    Data& text(const std::u16string& s) {
        for (const char16_t c : s) putU16(b, c);
        return *this;
    }
    // The two conversions let one chain serve as input to the builders, which take Bytes, and to
    // the parsers. The span points into b, so a temporary chain may be passed straight to a call
    // but its span must not be kept.
    operator Bytes() const { return b; }                                   // NOLINT
    operator std::span<const uint8_t>() const { return std::span(b); }  // NOLINT
};

constexpr uint32_t kVersion = 0xDBC01002;

// Version, brush type 0, then the colour as alpha, red, green and blue from the highest byte down.
Bytes solidBrush(uint32_t argb) { return Data().u(kVersion).u(0).u(argb); }

// A pen of the width with the given optional parts and a solid brush.
Bytes pen(float width, uint32_t flags, const Bytes& optional, uint32_t argb) {
    // The fixed part is 20 bytes, the optional parts follow, and the brush comes last. Nothing
    // ties the flags to the optional bytes, so a caller must supply exactly the parts its flags
    // announce, or break that on purpose.
    return Data().u(kVersion).u(0).u(flags).u(0).f(width).raw(optional).raw(solidBrush(argb));
}

// Float points and their types.
Bytes pathOf(const std::vector<std::pair<float, float>>& points, const Bytes& types) {
    // The count is taken from the points alone, so a shorter list of types makes a path that lacks
    // type bytes.
    Data d;
    d.u(kVersion).u(static_cast<uint32_t>(points.size())).u(0);
    for (const auto& [x, y] : points) d.f(x).f(y);
    return d.raw(types);
}

Bytes fontOf(float em, uint32_t style, const std::u16string& family) {
    // The family starts at byte 24, after six words, and its length counts UTF-16 units.
    return Data().u(kVersion).f(em).u(2).u(style).u(0).u(static_cast<uint32_t>(family.size())).text(family);
}

// The eight signature bytes of a PNG and three bytes of filler. It is enough for recognising the
// format but is no picture that could be decoded.
const Bytes kPngBytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3};

// Seven words, 28 bytes, come before the file's own bytes. The word at byte 4 is the image type,
// here 1 for a bitmap.
Bytes imageOf(const Bytes& file) { return Data().u(kVersion).u(1).u(0).u(0).u(0).u(0).u(1).raw(file); }

// EMF+ records gathered into GDI comments of a metafile with classic records
// between them. The header maps one device unit onto one design pixel.
class PlusFile {
public:
    // Queues one record: 12 bytes of head, then the data. Both sizes are the exact byte counts
    // without padding, so an 11-byte image file gives a record of 12 + 39 = 51 bytes. Nothing
    // reaches the metafile until the queue is closed into a comment.
    PlusFile& plus(uint16_t type, uint16_t flags, const Bytes& data) {
        pending_.h(type).h(flags).u(static_cast<uint32_t>(12 + data.size())).u(static_cast<uint32_t>(data.size()));
        pending_.raw(data);
        return *this;
    }
    // Bit 0 of the flags marks a dual file, one whose classic records draw the same picture again.
    PlusFile& header(bool dual) { return plus(0x4001, dual ? 1 : 0, Data().u(kVersion).u(0).u(96).u(96)); }
    PlusFile& object(uint8_t id, uint8_t type, const Bytes& data, bool continued = false) {
        // The id fills the low byte, the type the bits above it, and the top bit marks a piece of
        // a larger object: id 8, type 5, continued gives 0x8508.
        return plus(0x4008, static_cast<uint16_t>(id | type << 8 | (continued ? 0x8000 : 0)), data);
    }
    // Closes the EMF+ records so far into one comment.
    PlusFile& comment() {
        // Besides avoiding empty comments, this ends a recursion: rawComment goes through classic,
        // which calls comment again.
        if (pending_.b.empty()) return *this;
        Data payload;
        // Stored lowest byte first, this word reads "EMF+", the mark that tells such comments from
        // others.
        payload.u(0x2B464D45).raw(pending_.b);
        // Must be emptied before rawComment runs, or the nested call would find the same records
        // and wrap them again without end.
        pending_ = Data();
        return rawComment(payload);
    }
    PlusFile& rawComment(const Bytes& payload) {
        Data r;
        // The length field keeps the unpadded size; the zeros added afterwards only bring the
        // metafile record to a multiple of four.
        r.u(static_cast<uint32_t>(payload.size())).raw(payload);
        while (r.b.size() % 4) r.b.push_back(0);
        return classic(70, r);
    }
    PlusFile& classic(uint32_t type, const Bytes& params) {
        // Queued EMF+ records are written out first, so the file keeps the order in which the test
        // added things.
        comment();
        putU32(body_, type);
        // The size includes the 8 bytes of type and size. Parameters are not padded here and must
        // already be a multiple of four long.
        putU32(body_, static_cast<uint32_t>(8 + params.size()));
        body_.insert(body_.end(), params.begin(), params.end());
        ++records_;
        return *this;
    }
    HENHMETAFILE make() {
        comment();
        // The header starts as zeros and is patched in place. 960 device units over 25400
        // hundredths of a millimetre are 960 over 10 inches, or 96 per inch, which makes one unit
        // one design pixel. The record count adds 2 for the header and the end record, and the
        // total size is set last, once everything has been appended.
        Bytes out(emf::header::kSize, 0);
        auto set = [&](size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); };
        set(0, emf::EMR_HEADER);
        set(4, emf::header::kSize);
        set(16, 960);
        set(20, 960);
        set(32, 25400);
        set(36, 25400);
        set(emf::header::kSignatureAt, emf::kSignature);
        set(emf::header::kVersionAt, emf::kVersion);
        set(emf::header::kRecords, records_ + 2);
        out.insert(out.end(), body_.begin(), body_.end());
        for (const uint32_t w : {emf::EMR_EOF, emf::kEofRecordSize, 0u, 16u, emf::kEofRecordSize}) putU32(out, w);
        set(emf::header::kBytes, static_cast<uint32_t>(out.size()));
        // The caller owns the handle and has to delete it; it is null if the system refuses the
        // bytes.
        return SetEnhMetaFileBits(static_cast<UINT>(out.size()), out.data());
    }

private:
    Data pending_;
    Bytes body_;
    // Counts the records in body_ only.
    uint32_t records_ = 0;
};

// A 1×1 32-bit EMR_STRETCHDIBITS at (10, 10), 20 × 20.
Bytes stretchDibits() {
    Data d;
    d.u(0).u(0).u(30).u(30);                     // bounds
    d.u(10).u(10).u(0).u(0).u(1).u(1);           // dest, source origin and extent
    // Offsets count from the start of the record: 8 bytes of type and size plus 72 of fixed fields
    // put the bitmap header at 80, and its 40 bytes put the pixel at 120.
    d.u(80).u(40).u(120).u(4).u(0).u(0x00CC0020);  // offsets, sizes, usage, SRCCOPY
    d.u(20).u(20);                               // dest extent
    d.u(40).u(1).u(1).h(1).h(32).u(0).u(4).u(0).u(0).u(0).u(0);
    d.u(0xFF0000FF);
    return d;
}

// The first word is a brush id or a colour; the 0x8000 flag of the record it goes into decides
// which.
Bytes fillRectsF(uint32_t brushOrColor, const std::vector<std::array<float, 4>>& rects) {
    Data d;
    d.u(brushOrColor).u(static_cast<uint32_t>(rects.size()));
    for (const auto& r : rects) d.f(r[0]).f(r[1]).f(r[2]).f(r[3]);
    return d;
}

// Gives every test a scratch data directory, a software backend and fresh import state. The state
// lives in shared objects, so without the resets a transform or an object table left by one test
// would reach the next.
class EmfImportPlusTest : public shell_test::WithSoftwareBackend {
protected:
    platform::HeadlessDriver driver;
    testsupport::ScratchDir scratch{"emfplus"};

    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        ::setenv("XDG_DATA_HOME", scratch.path().c_str(), 1);
        WithSoftwareBackend::SetUp();
        EmfImportContext::reset();
        EmfPlusState::reset();
    }

    // Builds the file, imports it and deletes the handle. A failed import is reported and gives an
    // empty list, so callers still check the size before indexing. The shared state is left as the
    // import ended, and several tests read it afterwards.
    static std::vector<Annotation> objectsOf(PlusFile& f) {
        const HENHMETAFILE h = f.make();
        EXPECT_NE(h, nullptr);
        const auto out = emfAnnotationsOfMetafileWin(h);
        DeleteEnhMetaFile(h);
        EXPECT_TRUE(out.has_value());
        return out.value_or(std::vector<Annotation>{});
    }
};

std::vector<std::string> cmds(const std::vector<BezierCmd2>& commands) {
    std::vector<std::string> out;
    // A command without a name shows up as "?" in a failed comparison.
    for (const BezierCmd2& c : commands) out.push_back(c.cmd.value_or("?"));
    return out;
}

}  // namespace

// ----- Objects from their bytes -----

TEST_F(EmfImportPlusTest, BrushesKeepTheirColourAlphaAndGradient) {
    const auto red = parseEmfPlusBrushWin(solidBrush(0x80FF0000));
    ASSERT_TRUE(red);
    EXPECT_EQ(red->fillColor, "#ff0000");
    ASSERT_TRUE(red->alpha);
    // The alpha byte 0x80 is 128 of 255. A fully opaque colour, as in the green brush below,
    // leaves alpha unset instead of storing 1.
    EXPECT_DOUBLE_EQ(*red->alpha, 128 / 255.0);
    const auto green = parseEmfPlusBrushWin(solidBrush(0xFF00FF00));
    ASSERT_TRUE(green);
    EXPECT_EQ(green->fillColor, "#00ff00");
    EXPECT_FALSE(green->alpha);

    // The hatch ends before its two colours, so a fixed grey stands in; with both present the
    // foreground colour is used.
    const auto shortHatch = parseEmfPlusBrushWin(Data().u(kVersion).u(1).u(3));
    ASSERT_TRUE(shortHatch);
    EXPECT_EQ(shortHatch->fillColor, "#cccccc");
    const auto hatch = parseEmfPlusBrushWin(Data().u(kVersion).u(1).u(3).u(0x40123456).u(0xFFFFFFFF));
    ASSERT_TRUE(hatch);
    EXPECT_EQ(hatch->fillColor, "#123456");
    EXPECT_NEAR(*hatch->alpha, 64 / 255.0, 1e-12);

    // Builds a linear gradient brush: flags, wrap mode, rectangle, the two end colours, two
    // reserved words, then whatever optional parts the flags announce.
    const auto linear = [](float w, float h, uint32_t flags, const Bytes& extra) {
        return parseEmfPlusBrushWin(Data()
                                        .u(kVersion)
                                        .u(4)
                                        .u(flags)
                                        .u(0)
                                        .f(0)
                                        .f(0)
                                        .f(w)
                                        .f(h)
                                        .u(0x80FF0000)
                                        .u(0xFF0000FF)
                                        .u(0)
                                        .u(0)
                                        .raw(extra));
    };
    // The direction comes from the rectangle's shape: taller than wide runs down at 90 degrees,
    // while the square below counts as horizontal.
    const auto tall = linear(10, 50, 0, {});
    ASSERT_TRUE(tall && tall->gradient);
    EXPECT_FALSE(tall->fillColor);
    EXPECT_EQ(tall->gradient->type, "linear");
    EXPECT_EQ(tall->gradient->angle, 90.0);
    ASSERT_EQ(tall->gradient->stops->size(), 2u);
    EXPECT_EQ((*tall->gradient->stops)[0].color, "#ff0000");
    EXPECT_EQ((*tall->gradient->stops)[1].pos, 1.0);
    EXPECT_EQ((*tall->gradient->stops)[1].color, "#0000ff");
    EXPECT_FALSE((*tall->gradient->stops)[0].opacity) << "the alpha of gradient colours is dropped";
    EXPECT_EQ(linear(50, 50, 0, {})->gradient->angle, 0.0);

    const Bytes matrix = Data().f(1).f(0).f(0).f(1).f(0).f(0);
    // Flag 0x02 announces the matrix and 0x04 the preset colours. The matrix comes first, then the
    // count, all positions and all colours; the presets replace the two end colours.
    const auto preset = linear(50, 10, 0x06, Data().raw(matrix).u(3).f(0).f(0.5f).f(1).u(0xFF112233).u(0xFF445566).u(0xFF778899));
    ASSERT_TRUE(preset && preset->gradient);
    ASSERT_EQ(preset->gradient->stops->size(), 3u);
    EXPECT_EQ((*preset->gradient->stops)[1].pos, 0.5);
    EXPECT_EQ((*preset->gradient->stops)[2].color, "#778899");
    EXPECT_FALSE(linear(50, 10, 0x04, Data().u(1).f(0).u(0xFF112233))) << "a single blend colour is no brush";

    // The centre colour becomes the first stop and the first surrounding colour the second. The
    // other surrounding colour, 0xFF040506, is not used.
    const auto pathGradient =
        parseEmfPlusBrushWin(Data().u(kVersion).u(3).u(0).u(0).u(0xFFABCDEF).f(0).f(0).u(2).u(0xFF010203).u(0xFF040506).u(0));
    ASSERT_TRUE(pathGradient && pathGradient->gradient);
    EXPECT_EQ(pathGradient->gradient->angle, 0.0);
    ASSERT_EQ(pathGradient->gradient->stops->size(), 2u);
    EXPECT_EQ((*pathGradient->gradient->stops)[0].color, "#abcdef");
    EXPECT_EQ((*pathGradient->gradient->stops)[1].color, "#010203");
    // At four bytes each, 0x40000000 colours come to 2^32 bytes, which is 0 in 32 bits, so a size
    // check in 32-bit arithmetic would let this through.
    EXPECT_FALSE(parseEmfPlusBrushWin(Data().u(kVersion).u(3).u(0).u(0).u(0xFFABCDEF).f(0).f(0).u(0x40000000)))
        << "surrounding colours past the data";
    // A solid brush without its colour and a brush of an unknown type.
    EXPECT_FALSE(parseEmfPlusBrushWin(Data().u(kVersion).u(0)));
    EXPECT_FALSE(parseEmfPlusBrushWin(Data().u(kVersion).u(9).u(0)));
}

// Flags announce optional parts that lie one after another, so reaching the line style means
// stepping over the right number of bytes. The fifth case puts a 24-byte matrix and a 4-byte join
// before style 3. The refused cases announce a cap of 400 bytes that is not there, a dash count
// whose byte size wraps to 0 in 32 bits, and a line style cut off by the end.
TEST_F(EmfImportPlusTest, PensReadOnlyTheirLineStyleAndNeedEveryPartToFit) {
    const struct {
        uint32_t flags;
        Bytes optional;
        std::optional<std::string> dash;
        bool made;
    } cases[] = {
        {0x0020, Data().u(4), "dashDot", true},
        {0x0020, Data().u(1), "shortDash", true},
        {0x0020, Data().u(2), "dot", true},
        {0x0020, Data().u(0), std::nullopt, true},
        {0x0001 | 0x0008 | 0x0020, Data().f(1).f(0).f(0).f(1).f(0).f(0).u(2).u(3), "dashDot", true},
        {0x0100 | 0x0020, Data().u(5).u(2).f(1).f(2), "shortDash", true},
        {0x1000, Data().u(400), std::nullopt, false},
        {0x0100, Data().u(0x80000000), std::nullopt, false},
        {0x0020, Bytes{}, std::nullopt, false},
    };
    for (const auto& c : cases) {
        Bytes bytes = pen(3.5f, c.flags, c.optional, 0x80336699);
        // Cuts the pen after its fixed part. With the brush left in place, the brush's version
        // word would be read as the missing line style.
        if (c.optional.empty()) bytes.resize(20);
        const auto p = parseEmfPlusPenWin(bytes);
        // Has to stop the test on a mismatch, because the checks below read through p.
        ASSERT_EQ(p.has_value(), c.made) << c.flags;
        if (!p) continue;
        EXPECT_EQ(p->dash, c.dash) << c.flags;
        EXPECT_EQ(p->width, 3.5);
        EXPECT_EQ(p->color, "#336699");
        EXPECT_NEAR(*p->alpha, 128 / 255.0, 1e-12);
    }
    // 24 bytes keep the fixed part and the brush's version word but not its type.
    Bytes noBrush = pen(1, 0, {}, 0);
    noBrush.resize(24);
    EXPECT_FALSE(parseEmfPlusPenWin(noBrush)) << "a pen whose brush is no brush";
}

TEST_F(EmfImportPlusTest, PathsBecomeMoveLineAndCurveCommandsInDesignPixels) {
    // The low bits of a type byte give start (0), line (1) or curve (3), and 0x80 closes the
    // figure. One curve uses up three points, so five points become three commands; closing adds
    // no command of its own.
    const auto mlc = parseEmfPlusPathWin(pathOf({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}, {0, 3, 3, 3, 0x81}));
    ASSERT_TRUE(mlc);
    EXPECT_EQ(cmds(*mlc), (std::vector<std::string>{"M", "C", "L"}));
    EXPECT_EQ((*mlc)[1].x1, 1.0);
    EXPECT_EQ((*mlc)[1].y2, 2.0);
    EXPECT_EQ((*mlc)[1].x, 3.0);
    EXPECT_FALSE((*mlc)[0].x1) << "fields a command does not use stay absent";
    // Two curve points cannot form a curve and become lines instead of being dropped.
    const auto short3 = parseEmfPlusPathWin(pathOf({{0, 0}, {1, 1}, {2, 2}}, {0, 3, 3}));
    ASSERT_TRUE(short3);
    EXPECT_EQ(cmds(*short3), (std::vector<std::string>{"M", "L", "L"}));

    // Flag 0x0800 stores each point as a step from the one before. A byte without its top bit is a
    // 7-bit value, so 0x7F is -1; with the top bit set, two bytes hold 15 bits. The second x is
    // therefore -1 + 5 = 4, and 0xC0 0x00 is a step of -16384.
    const auto relative = parseEmfPlusPathWin(Data().u(kVersion).u(2).u(0x0800).raw({0x7F, 0x01, 0x80, 0x05, 0xC0, 0x00, 0, 1}));
    ASSERT_TRUE(relative);
    EXPECT_EQ((*relative)[0].x, -1.0);
    EXPECT_EQ((*relative)[0].y, 1.0);
    EXPECT_EQ((*relative)[1].x, 4.0) << "0x80 0x05 is the single value 5";
    EXPECT_EQ((*relative)[1].y, 1.0 - 16384) << "15-bit values are two's complement";

    // Flag 0x4000 stores signed 16-bit coordinates, so 0xFFFF is -1.
    const auto compressed = parseEmfPlusPathWin(Data().u(kVersion).u(2).u(0x4000).h(5).h(0xFFFF).h(7).h(8).raw({0, 1}));
    ASSERT_TRUE(compressed);
    EXPECT_EQ((*compressed)[0].y, -1.0);
    EXPECT_EQ((*compressed)[1].x, 7.0);

    EXPECT_FALSE(parseEmfPlusPathWin(pathOf({{0, 0}, {1, 1}}, {0}))) << "a missing type byte";
    EXPECT_FALSE(parseEmfPlusPathWin(Data().u(kVersion).u(0).u(0)));
    // 0x40000000 points of 8 bytes are 2^33 bytes, again 0 in 32 bits.
    EXPECT_FALSE(parseEmfPlusPathWin(Data().u(kVersion).u(0x40000000).u(0).f(1).f(1)));
    EXPECT_FALSE(parseEmfPlusPathWin(Data().u(kVersion).u(2).u(0x0800).raw({0x7F, 0x01, 0x80})))
        << "a relative value cut by the end";
}

TEST_F(EmfImportPlusTest, FontsAndImagesAreDecodedOrRefused) {
    // Style 3 combines bold (1) and italic (2).
    const auto font = parseEmfPlusFontWin(fontOf(14, 3, u"Arial"));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->sizeEm, 14.0);
    EXPECT_TRUE(font->bold);
    EXPECT_TRUE(font->italic);
    EXPECT_EQ(font->family, "Arial");
    const auto unnamed = parseEmfPlusFontWin(fontOf(10, 0, u""));
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->family, "");
    Bytes cut = fontOf(10, 0, u"Arial");
    // Leaves 4 bytes of the name, two units of the five announced. The font survives without its
    // family rather than with part of it.
    cut.resize(28);
    EXPECT_EQ(parseEmfPlusFontWin(cut)->family, "") << "a family past the data is left empty";
    // An em size of zero or not a number refuses the font as a whole, unlike a damaged name.
    EXPECT_FALSE(parseEmfPlusFontWin(fontOf(0, 0, u"Arial")));
    EXPECT_FALSE(parseEmfPlusFontWin(fontOf(std::nanf(""), 0, u"Arial")));

    const struct {
        Bytes file;
        std::optional<std::string> mime;
    } images[] = {
        {kPngBytes, "image/png"},
        {{0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0, 0}, "image/jpeg"},
        {{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0}, "image/gif"},
        {{'B', 'M', 0, 0, 0, 0, 0, 0, 0}, std::nullopt},
        {{0x89, 'P', 'N', 'G'}, std::nullopt},
    };
    // Formats are told by their leading bytes. A BMP is refused, as is a PNG whose signature stops
    // after four bytes; accepted files are passed on byte for byte.
    for (const auto& c : images) {
        const auto image = parseEmfPlusImageWin(imageOf(c.file));
        ASSERT_EQ(image.has_value(), c.mime.has_value());
        if (!image) continue;
        EXPECT_EQ(image->mime, *c.mime);
        EXPECT_EQ(image->data, c.file);
    }
    Bytes metafileImage = imageOf(kPngBytes);
    // Changes the image type from bitmap to metafile; the PNG bytes behind it no longer count.
    metafileImage[4] = 2;
    EXPECT_FALSE(parseEmfPlusImageWin(metafileImage));
}

TEST_F(EmfImportPlusTest, PageUnitsScaleWorldPointsAndWidths) {
    EmfPlusState& p = EmfPlusState::shared();
    // Unit 6 is the millimetre: 25.4 mm are one inch, or 96 design pixels.
    p.pageUnit = 6;
    const CGPoint mm = emfPlusMapPointWin(25.4, 0);
    EXPECT_NEAR(mm.x, 96, 1e-9);
    EXPECT_NEAR(mm.y, 0, 1e-9);
    p.pageUnit = 3;
    p.pageScale = 2;
    // Unit 3 is the point, 96/72 pixels, doubled by the page scale.
    EXPECT_NEAR(emfPlusPageUnitFactorWin(), 2 * 96 / 72.0, 1e-12);
    p.pageUnit = 2;
    p.worldTransform = EmfPlusMatrix{3, 0, 0, 1, 0, 0};
    // The page scale of 2 is still set. The x axis stretches by 3 * 2 = 6 and the y axis by 1 * 2
    // = 2, and a width takes their mean, 4.
    EXPECT_NEAR(emfPlusMapWidthWin(1), (6 + 2) / 2.0, 1e-12);
    p.worldTransform = EmfPlusMatrix{0, 0, 0, 0, 0, 0};
    EXPECT_EQ(emfPlusMapWidthWin(5), 1.0) << "a width that vanishes";
}

// ----- Whole metafiles -----

TEST_F(EmfImportPlusTest, ADualFileDrawsItsPathFillsAndDropsTheClassicRasterTwin) {
    // In a dual file both sets of records describe one picture, so the import has to choose
    // between them. The EMF+ path fill is drawn, while the EMF+ rectangle fill and the classic
    // bitmap give no object; the classic rectangle (type 43) does.
    PlusFile f;
    f.header(true)
        .object(1, 3, pathOf({{10, 10}, {50, 10}, {50, 40}}, {0, 1, 1}))
        .object(2, 1, solidBrush(0xFF336699))
        .plus(0x4014, 1, Data().u(2))
        .plus(0x400A, 0x0000, fillRectsF(2, {{0, 0, 5, 5}}));
    f.classic(81, stretchDibits());
    f.classic(43, Data().u(100).u(100).u(120).u(120));
    const auto objects = objectsOf(f);
    EXPECT_EQ(emfImportFlagsWin(), (EmfImportFlags{true, true, true}));
    ASSERT_EQ(objects.size(), 2u) << "the path fill and the classic rectangle";
    EXPECT_EQ(objects[0].type, "bezier");
    EXPECT_EQ(objects[0].fillColor, "#336699");
    EXPECT_EQ(objects[0].color, "transparent");
    EXPECT_EQ(objects[0].closed, true);
    EXPECT_EQ(cmds(*objects[0].commands), (std::vector<std::string>{"M", "L", "L"}));
    EXPECT_EQ((*objects[0].commands)[1].x, 50.0);
    EXPECT_EQ(objects[1].type, "rect");

    PlusFile afterGetDC;
    // This file defines neither path 1 nor brush 2, so its fill draws nothing. The single object
    // expected below also shows that the previous import's object table is not carried over.
    afterGetDC.header(true).plus(0x4014, 1, Data().u(2)).plus(0x4004, 0, {});
    afterGetDC.classic(81, stretchDibits());
    const auto kept = objectsOf(afterGetDC);
    ASSERT_EQ(kept.size(), 1u) << "a bitmap right after GetDC is drawn";
    EXPECT_EQ(kept[0].type, "image");

    PlusFile notDual;
    // Without the dual flag the two kinds of records add to each other, so the EMF+ rectangle and
    // the classic bitmap both appear, in file order.
    notDual.header(false).plus(0x400A, 0x8000, fillRectsF(0xFF00FF00, {{0, 0, 5, 5}}));
    notDual.classic(81, stretchDibits());
    const auto both = objectsOf(notDual);
    EXPECT_EQ(emfImportFlagsWin(), (EmfImportFlags{false, true, false}));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].type, "rect");
    EXPECT_EQ(both[1].type, "image");
}

TEST_F(EmfImportPlusTest, RectangleFillsTakeTheBrushOrTheRecordsOwnColour) {
    // Flag 0x8000 makes the first word a colour instead of a brush id, and 0x4000 stores 16-bit
    // rectangles. Object 3 is replaced by a region (type 4) before the last fill: an id holds one
    // object at a time, and a fill must check that it is still a brush.
    PlusFile f;
    f.header(false)
        .object(3, 1, solidBrush(0xFF336699))
        .plus(0x400A, 0, fillRectsF(3, {{10, 20, 30, 40}, {50, 60, -10, 5}}))
        .plus(0x400A, 0x8000, fillRectsF(0x80FF0000, {{0, 0, 1, 1}}))
        .plus(0x400A, 0x4000, Data().u(3).u(1).h(1).h(2).h(3).h(4))
        .plus(0x400A, 0, fillRectsF(9, {{0, 0, 1, 1}}))
        .object(3, 4, Data().u(kVersion).u(0))
        .plus(0x400A, 0, fillRectsF(3, {{0, 0, 1, 1}}));
    const auto objects = objectsOf(f);
    ASSERT_EQ(objects.size(), 4u) << "a missing brush or one replaced by a region draws nothing";
    EXPECT_EQ(objects[0].x, 10.0);
    EXPECT_EQ(objects[0].h, 40.0);
    EXPECT_EQ(objects[0].fillColor, "#336699");
    EXPECT_FALSE(objects[0].fillOpacity);
    // A stroke size of 0 means that the fill has no outline.
    EXPECT_EQ(objects[0].size, 0.0);
    // x = 50 with a width of -10 becomes 40 with a width of 10.
    EXPECT_EQ(objects[1].x, 40.0) << "negative widths give the smaller corner";
    EXPECT_EQ(objects[1].w, 10.0);
    EXPECT_EQ(objects[2].fillColor, "#ff0000");
    EXPECT_NEAR(*objects[2].fillOpacity, 128 / 255.0, 1e-12);
    EXPECT_EQ(objects[3].x, 1.0) << "compressed rectangles";
    EXPECT_EQ(objects[3].w, 3.0);
    // Stacking follows the order of the records.
    EXPECT_LT(*objects[0].z, *objects[1].z);
}

TEST_F(EmfImportPlusTest, AnEmfPlusOnlyFileStrokesAndFillsPathsWithDashesAndAlpha) {
    // The scaling sits between the two path objects on purpose, since points are mapped when the
    // object is read and not when it is drawn.
    PlusFile f;
    f.header(false)
        .object(0, 3, pathOf({{0, 0}, {10, 0}, {20, 10}, {30, 0}}, {0, 3, 3, 3}))
        .object(1, 2, pen(2, 0x0020, Data().u(1), 0xC0102030))
        .object(2, 1, solidBrush(0x40AABBCC))
        .plus(0x402E, 0, Data().f(2).f(2))
        .object(4, 3, pathOf({{1, 1}, {2, 2}}, {0, 1}))
        .plus(0x4014, 0, Data().u(2))
        .plus(0x4015, 0, Data().u(1))
        .plus(0x4014, 4, Data().u(2))
        .plus(0x400F, 1, Data().f(0).f(0).f(10).f(5))
        .plus(0x400E, 0x8000, Data().u(0xFF000000).f(0).f(0).f(0).f(5));
    const auto objects = objectsOf(f);
    ASSERT_EQ(objects.size(), 4u) << "an ellipse without width draws nothing";
    const Annotation& fill = objects[0];
    EXPECT_EQ(fill.fillColor, "#aabbcc");
    EXPECT_NEAR(*fill.fillOpacity, 64 / 255.0, 1e-12);
    // 30 and not 60: the scaling came after this path was read, though before it was filled.
    EXPECT_EQ((*fill.commands)[1].x, 30.0) << "a path keeps the coordinates it was read with";
    const Annotation& stroke = objects[1];
    EXPECT_EQ(stroke.color, "#102030");
    EXPECT_NEAR(*stroke.strokeOpacity, 192 / 255.0, 1e-12);
    EXPECT_EQ(stroke.lineDash, "shortDash");
    // 2 units scaled by 2 are 4 pixels, and 4 * 72/96 = 3 points. Unlike path points, the pen's
    // width is mapped when it draws.
    EXPECT_NEAR(*stroke.size, 3.0, 1e-9) << "the width goes through the scaling, then into points";
    EXPECT_FALSE(stroke.fillColor);
    EXPECT_EQ((*objects[2].commands)[0].x, 2.0) << "read after the scaling";
    EXPECT_EQ(objects[3].type, "ellipse");
    EXPECT_EQ(objects[3].color, "#102030");
    EXPECT_EQ(objects[3].w, 20.0);
    EXPECT_EQ(objects[3].lineDash, "shortDash");
    EXPECT_FALSE(objects[3].fillColor);
}

TEST_F(EmfImportPlusTest, StringsTakeTheirFontColourAndTrimmedText) {
    // Brush or colour, format id, length, layout rectangle, then the characters. The length
    // includes trailing nulls, which the import has to trim.
    const auto drawString = [](uint32_t colorOrBrush, const std::u16string& s) {
        return Data().u(colorOrBrush).u(0).u(static_cast<uint32_t>(s.size())).f(10).f(20).f(100).f(30).text(s);
    };
    PlusFile f;
    f.header(false)
        .object(5, 6, fontOf(16, 1, u"Helvetica"))
        .object(6, 1, solidBrush(0xFF00AA00))
        .plus(0x401C, 0x8005, drawString(0xFFFF0000, std::u16string(u"Hi\0\0\0", 5)))
        .plus(0x401C, 0x0005, drawString(6, u"Go"))
        .plus(0x401C, 0x0005, drawString(60, u"No brush"))
        .plus(0x401C, 0x8005, drawString(0xFF000000, std::u16string(u"\0\0", 2)))
        .plus(0x401C, 0x8006, drawString(0xFF000000, u"not a font"))
        .plus(0x401C, 0x8005, Data().u(0).u(0).u(50).f(0).f(0).f(0).f(0).text(u"short"));
    const auto objects = objectsOf(f);
    // Drawn are "Hi", "Go" and the string whose brush 60 does not exist. Nothing comes of the
    // string of nulls, of the one whose font id names a brush, or of the one that announces 50
    // characters and holds 5.
    ASSERT_EQ(objects.size(), 3u);
    const Annotation& hi = objects[0];
    EXPECT_EQ(hi.type, "text");
    EXPECT_EQ(hi.text, "Hi");
    EXPECT_EQ(hi.x, 10.0);
    EXPECT_EQ(hi.y, 20.0);
    EXPECT_EQ(hi.color, "#ff0000");
    // An em of 16 pixels is 16 * 72/96 = 12 points.
    EXPECT_EQ(hi.size, 12.0);
    EXPECT_EQ(hi.bold, true);
    EXPECT_EQ(hi.italic, false);
    EXPECT_EQ(hi.fontName, "Helvetica");
    EXPECT_EQ(hi.textAlign, "left");
    EXPECT_EQ(hi.autoWidth, true);
    EXPECT_EQ(objects[1].color, "#00aa00");
    // A missing brush falls back to black for text, whereas a rectangle fill without its brush is
    // left out.
    EXPECT_EQ(objects[2].color, "#000000");
}

TEST_F(EmfImportPlusTest, ImagesArriveWholeOrInPiecesAcrossObjectRecords) {
    Bytes big = imageOf(kPngBytes);
    big.resize(70000, 0x5A);
    // Each piece repeats the total size ahead of its slice, which is how the reader knows when the
    // object is complete. The last piece carries the continued flag too, so the flag alone cannot
    // mark the end.
    const auto piece = [&](size_t from, size_t to) {
        return Data().u(static_cast<uint32_t>(big.size())).raw(Bytes(big.begin() + from, big.begin() + to));
    };
    // Object 8 is spread over three GDI comments, so unfinished objects must outlive a comment.
    // Object 9 is interrupted by a brush under the same id, which discards its first 30000 bytes;
    // the 40000 that follow fall short of 70000, and the image is never drawn.
    PlusFile f;
    f.header(false)
        .object(7, 5, imageOf(kPngBytes))
        .plus(0x401A, 7, Data().u(0).u(2).f(0).f(0).f(1).f(1).f(5).f(6).f(0).f(8))
        .object(8, 5, piece(0, 30000), true)
        .comment()
        .object(8, 5, piece(30000, 60000), true)
        .comment()
        .object(8, 5, piece(60000, 70000), true)
        .plus(0x401B, 8, Data().u(0).u(2).f(0).f(0).f(1).f(1).u(3).f(0).f(0).f(40).f(0).f(0).f(30))
        .object(9, 5, piece(0, 30000), true)
        .object(9, 1, solidBrush(0xFF000000))
        .object(9, 5, piece(30000, 70000), true)
        .plus(0x401A, 9, Data().u(0).u(2).f(0).f(0).f(1).f(1).f(0).f(0).f(10).f(10));
    const auto objects = objectsOf(f);
    ASSERT_EQ(objects.size(), 2u) << "the interrupted image never completes";
    EXPECT_EQ(objects[0].type, "image");
    EXPECT_EQ(objects[0].x, 5.0);
    EXPECT_EQ(objects[0].w, 1.0) << "at least one design pixel wide";
    EXPECT_EQ(objects[0].h, 8.0);
    EXPECT_EQ(objects[0].dataUrl, "data:image/png;base64,iVBORw0KGgoBAgM=");
    // The 0x401B record gives three corners, upper left, upper right and lower left; the size is
    // the distance from the first to the other two.
    EXPECT_EQ(objects[1].w, 40.0);
    EXPECT_EQ(objects[1].h, 30.0);
    const std::string& url = *objects[1].dataUrl;
    // The 28 bytes of object head are not part of the file. The remaining 69972 bytes make 23324
    // groups of three and so 93296 characters.
    EXPECT_EQ(url.size(), std::string("data:image/png;base64,").size() + (70000 - 28 + 2) / 3 * 4);
    EXPECT_TRUE(EmfPlusState::shared().pendingObjects.count(9)) << "the later pieces start over";
}

TEST_F(EmfImportPlusTest, TransformsComposeAndSavedStatesComeBack) {
    struct Rec {
        uint16_t type;
        uint16_t flags;
        Bytes data;
    };
    // With this flag the new matrix is applied after the current one. A move by 10 followed by
    // doubling lands at 20; without the flag the doubling acts first and the move stays 10.
    constexpr uint16_t after = 0x2000;
    const struct {
        const char* name;
        std::vector<Rec> records;
        double x;  // where the world point (0, 0) lands
    } cases[] = {
        {"scale before", {{0x402D, 0, Data().f(10).f(0)}, {0x402E, 0, Data().f(2).f(2)}}, 10},
        {"scale after", {{0x402D, 0, Data().f(10).f(0)}, {0x402E, after, Data().f(2).f(2)}}, 20},
        {"restored",
         {{0x4025, 0, Data().u(1)}, {0x402D, 0, Data().f(10).f(0)}, {0x4026, 0, Data().u(1)}, {0x4026, 0, Data().u(1)}},
         0},
        {"set", {{0x402A, 0, Data().f(1).f(0).f(0).f(1).f(7).f(0)}}, 7},
        {"multiply after", {{0x402D, 0, Data().f(1).f(0)}, {0x402C, after, Data().f(3).f(0).f(0).f(3).f(1).f(0)}}, 4},
        {"reset", {{0x402A, 0, Data().f(1).f(0).f(0).f(1).f(7).f(0)}, {0x402B, 0, {}}}, 0},
        {"not finite",
         {{0x402A, 0, Data().f(1).f(0).f(0).f(1).f(7).f(0)}, {0x402A, 0, Data().f(1).f(0).f(0).f(1).f(INFINITY).f(0)}},
         7},
        {"rotate", {{0x402D, 0, Data().f(10).f(0)}, {0x402F, after, Data().f(180)}}, -10},
        {"short", {{0x402D, 0, Data().f(10)}}, 0},
        {"page inch, scale 0 kept", {{0x4030, 4, Data().f(0)}, {0x402D, 0, Data().f(0.5f).f(0)}}, 48},
    };
    // The fixture resets only once per test, so these cases also rely on each import starting from
    // an untouched transform. Records that are too short or hold a non-finite value must leave the
    // transform as it was, and a second restore of the same saved state changes nothing.
    for (const auto& c : cases) {
        PlusFile f;
        f.header(false);
        for (const Rec& r : c.records) f.plus(r.type, r.flags, r.data);
        // An empty rectangle at the origin still makes an object, and its x is where the world
        // origin lands. In the page case that is 0.5 inch * 96 = 48, the page scale of 0 having
        // been ignored.
        f.plus(0x400A, 0x8000, fillRectsF(0xFF000000, {{0, 0, 0, 0}}));
        const auto objects = objectsOf(f);
        ASSERT_EQ(objects.size(), 1u) << c.name;
        EXPECT_NEAR(*objects[0].x, c.x, 1e-4) << c.name;
    }
    PlusFile deep;
    deep.header(false);
    // Saves beyond the limit must not grow the stack, or a file could use up memory with tiny
    // records.
    for (size_t i = 0; i < kEmfMaxSavedStates + 10; ++i) deep.plus(0x4025, 0, Data().u(0));
    objectsOf(deep);
    EXPECT_EQ(EmfPlusState::shared().saveStack.size(), kEmfMaxSavedStates);
}

TEST_F(EmfImportPlusTest, ClipRectanglesReplaceIntersectAndReset) {
    PlusFile f;
    f.header(false);
    // A classic clip to 0..40. The EMF+ clip of 20..120 that follows carries 0x0100 for intersect,
    // which leaves 20..40: the rectangle at 25 is inside and the one at 0 is not.
    f.classic(30, Data().u(0).u(0).u(40).u(40));
    f.plus(0x4032, 0x0100, Data().f(20).f(20).f(100).f(100))
        .plus(0x400A, 0x8000, fillRectsF(0xFF000000, {{0, 0, 10, 10}, {25, 25, 5, 5}}))
        .plus(0x4031, 0, {})
        .plus(0x400A, 0x8000, fillRectsF(0xFF0000FF, {{0, 0, 10, 10}}))
        .plus(0x4032, 0, Data().f(100).f(100).f(-50).f(-50))
        .plus(0x400A, 0x8000, fillRectsF(0xFF00FF00, {{0, 0, 10, 10}, {60, 60, 5, 5}}));
    const auto objects = objectsOf(f);
    // One object per clip stage. The reset lifts the classic clip as well, which is why the blue
    // rectangle at 0 is drawn.
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].x, 25.0) << "only the common part of both clips draws";
    EXPECT_EQ(objects[1].fillColor, "#0000ff");
    EXPECT_EQ(objects[2].x, 60.0);
    // Both kinds of records share the clip of the classic state. The corner 100 with extents of
    // -50 is stored as 50, 50 with positive extents.
    const EmfClipRect clip = EmfImportContext::shared().state.clipRect.value_or(EmfClipRect{});
    EXPECT_EQ(clip, (EmfClipRect{50, 50, 50, 50}));
}

TEST_F(EmfImportPlusTest, CommentsThatAreNotEmfPlusOrAreBrokenChangeNothing) {
    PlusFile other;
    // A comment with another mark, then one too short to hold any mark.
    other.rawComment(Data().u(0x43494447).u(0x4001).u(0));
    other.rawComment(Data().raw({'E', 'M'}));
    objectsOf(other);
    EXPECT_EQ(emfImportFlagsWin(), EmfImportFlags{});

    // Built by hand because plus() fills in matching sizes, while the cases below need wrong ones.
    // Here 24 is the colour, the count and one rectangle (4 + 4 + 16), and 36 adds the 12-byte
    // head.
    const Bytes fill = Data().h(0x400A).h(0x8000).u(36).u(24).raw(fillRectsF(0xFF000000, {{1, 1, 2, 2}}));
    const Bytes header = Data().h(0x4001).h(0).u(12).u(0);
    const struct {
        const char* name;
        Bytes records;
        size_t drawn;
    } cases[] = {
        {"whole", Data().raw(header).raw(fill), 1},
        {"size below 12", Data().raw(header).h(0x4008).h(0).u(4).u(0).raw(fill), 0},
        {"size past the data", Data().raw(header).raw(fill).h(0x400A).h(0x8000).u(0x7FFFFFF0).u(24), 1},
        {"data size past the record", Data().raw(header).h(0x400A).h(0x8000).u(36).u(0xFFFFFFF0).raw(fillRectsF(0xFF000000, {{1, 1, 2, 2}})), 1},
        {"huge count", Data().raw(header).h(0x400A).h(0x8000).u(36).u(24).u(0xFF000000).u(0xFFFFFFFF).f(1).f(1).f(2).f(2), 1},
        {"object id past 63", Data().raw(header).h(0x4008).h(0x0140).u(24).u(12).raw(solidBrush(0xFF000000)).h(0x400A).h(0x0000).u(36).u(24).raw(fillRectsF(0x40, {{1, 1, 2, 2}})), 0},
        {"continued past the limit", Data().raw(header).h(0x4008).h(0x8501).u(20).u(8).u(0xFFFFFFFF).u(0), 0},
        {"non-finite rectangle", Data().raw(header).h(0x400A).h(0x8000).u(36).u(24).raw(fillRectsF(0xFF000000, {{NAN, 1, 2, 2}})), 0},
        {"cut header", Data().raw(header).h(0x400A).h(0x8000).u(36), 0},
    };
    // A record size below 12 or beyond the data ends the walk, and what was drawn before stays. A
    // data size or count that is too large is cut to what the record holds, so one rectangle still
    // appears. Id 0x40 is 64, one past the last object slot.
    for (const auto& c : cases) {
        PlusFile f;
        f.rawComment(Data().u(0x2B464D45).raw(c.records));
        EXPECT_EQ(objectsOf(f).size(), c.drawn) << c.name;
    }

    // A comment whose size field runs past its record is cut to the record.
    const Bytes record = Data().u(70).u(12 + 4 + 12).u(0xFFFFFF00).u(0x2B464D45).h(0x4001).h(1).u(12).u(0);
    // The imports above may have left the dual flag set, which would defeat the first check.
    EmfPlusState::reset();
    // 20 bytes hold type, size, comment length and mark (16) and only 4 of the 12 bytes of the
    // EMF+ record head, so the record is not read.
    interpretEmfPlusCommentWin(std::span(record).first(20));
    EXPECT_FALSE(EmfPlusState::shared().dual) << "the header is cut";
    // All 28 bytes are there now, so the record is read although the comment length is still far
    // too large.
    interpretEmfPlusCommentWin(record);
    EXPECT_TRUE(EmfPlusState::shared().dual);
}
