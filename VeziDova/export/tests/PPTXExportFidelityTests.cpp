// ctest-labels: export pptx-wild
// What a slide must keep of a layout for another program to show it as the
// program does: every picture's own bytes or pixels, the run sizes the file
// format allows, each run's language, and line breaks at the box's width.
#include <png.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VeziDova/export/PPTXExport.h"
#include "VeziDova/export/PptxPlotLabels.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "base/Base64.h"

namespace {

// Checks what the exporter writes in two ways: by searching or comparing the slide XML held in
// bodyXml, and by looking at the bytes the media hooks were handed. Picture tests pass Media's
// hooks to appendObject, and the format recorded there tells which path was taken, "raster"
// marking the fallback. Text tests read the language, size and wrap attributes out of the XML.
// Each case starts a fresh PptxSlideBuilder, so two builders given equal calls number their shapes
// alike and can be compared as whole strings.
size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// libpng's reading of a PNG file: its size and RGBA pixels.
std::optional<RgbaImageData> decodePng(const std::vector<uint8_t>& bytes) {
    // libpng's simplified reader needs the struct zeroed and its version set before the first
    // call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    // The format has to be set before PNG_IMAGE_SIZE, which depends on the channel count: 5 × 3
    // pixels as RGBA make 60 bytes.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return std::nullopt;
    return RgbaImageData{std::move(pixels), image.width, image.height};
}

// Keeps what the hooks were last given. The hooks capture this object by pointer, so it must
// outlive them. All three share one counter: an embedded picture gives one call, while the
// fallback gives two, objectRaster and then pngMedia.
struct Media {
    std::vector<uint8_t> bytes;
    std::string format;
    int calls = 0;
    PPTXExport::ObjectHooks hooks() {
        PPTXExport::ObjectHooks h;
        h.imageMedia = [this](const std::vector<uint8_t>& b, std::string_view f) {
            bytes = b, format = f, ++calls;
            return "image1." + format;
        };
        h.objectRaster = [this](const Annotation&) -> std::optional<PPTXExport::ObjectRaster> {
            ++calls;
            // Placeholder bytes, followed by the raster's x, y, width and height. They only need
            // to reach pngMedia; nothing here decodes them.
            return PPTXExport::ObjectRaster{{1, 2, 3}, 0, 0, 1, 1};
        };
        h.pngMedia = [this](const std::vector<uint8_t>& b) {
            bytes = b, format = "raster", ++calls;
            return std::string("raster1.png");
        };
        return h;
    }
};

Annotation picture(std::string url) {
    Annotation a;
    a.type = "image";
    a.x = 10;
    a.y = 20;
    a.w = 160;
    a.h = 80;
    a.dataUrl = SharedText(std::move(url));
    return a;
}

TEST(PPTXExportFidelity, PlacedPicturesKeepTheirPixelsAtTheirOwnSize) {
    // 5 × 3 pixels of every alpha and colour, as placed and imported
    // pictures are stored.
    std::vector<uint8_t> pixels;
    // The cast wraps modulo 256, so alpha runs through high and low values: pixel 0 has 180, and
    // pixel 5 has 85 + 180 = 265, stored as 9. Colours under a low alpha would change if the
    // pixels were premultiplied on the way.
    for (int i = 0; i < 15; ++i)
        for (int c = 0; c < 4; ++c) pixels.push_back(static_cast<uint8_t>(i * 17 + c * 60));
    Media media;
    PptxSlideBuilder slide(960, 540, 1);
    PPTXExport::appendObject(slide, picture(makeRgbaDataURL(pixels, 5, 3)), 0, 0, media.hooks());
    // A single call together with the format "png" shows that the pixels went straight to
    // imageMedia and no raster was asked for.
    ASSERT_EQ(media.calls, 1);
    EXPECT_EQ(media.format, "png");
    const std::optional<RgbaImageData> written = decodePng(media.bytes);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->width, 5);
    EXPECT_EQ(written->height, 3);
    EXPECT_EQ(written->pixels, pixels);
    // Placed over the object's box, not the raster's.
    PptxSlideBuilder want(960, 540, 1);
    want.addPicture(10, 20, 160, 80, 0, "image1.png", false, false, std::nullopt);
    EXPECT_EQ(slide.bodyXml, want.bodyXml);

    // A raw URL whose pixels do not match its size is no picture of its own.
    Media broken;
    PptxSlideBuilder other(960, 540, 1);
    // "AAAA" decodes to three bytes, where 5 × 3 RGBA pixels need 60.
    PPTXExport::appendObject(other, picture("data:image/x-qv-rgba;w=5;h=3;base64,AAAA"), 0, 0, broken.hooks());
    EXPECT_EQ(broken.format, "raster");
}

TEST(PPTXExportFidelity, StoredImageFilesAreWrittenByteForByte) {
    // Only signatures and a few header bytes, not whole images, so an exporter that decoded and
    // encoded them again could not give the same bytes back.
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
    const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0};
    for (const auto& [bytes, format] : {std::pair{png, "png"}, std::pair{jpeg, "jpeg"}, std::pair{gif, "gif"}}) {
        Media media;
        PptxSlideBuilder slide(960, 540, 1);
        const std::string text(bytes.begin(), bytes.end());
        // The URL says PNG for all three, so the expected "jpeg" and "gif" can only come from the
        // leading bytes.
        PPTXExport::appendObject(slide, picture("data:image/png;base64," + base::base64Encode(text)), 0, 0,
                                 media.hooks());
        EXPECT_EQ(media.format, format);
        EXPECT_EQ(media.bytes, bytes) << format;
    }
}

PptxSlideBuilder::TextRun run(std::string text, double sizePt = 12) {
    PptxSlideBuilder::TextRun r;
    r.text = std::move(text);
    r.sizePt = sizePt;
    return r;
}

// The (lang, text) pairs of the runs written, in order.
std::vector<std::pair<std::string, std::string>> runLanguages(const std::string& xml) {
    std::vector<std::pair<std::string, std::string>> out;
    // The 13 is the length of the searched text up to the opening quote, which requires lang to be
    // the first attribute of a:rPr. Each match must also be followed by an a:t element.
    for (size_t at = xml.find("<a:rPr lang=\""); at != std::string::npos; at = xml.find("<a:rPr lang=\"", at + 1)) {
        const size_t langEnd = xml.find('"', at + 13);
        const size_t t = xml.find("<a:t>", at) + 5;
        out.emplace_back(xml.substr(at + 13, langEnd - at - 13), xml.substr(t, xml.find("</a:t>", t) - t));
    }
    return out;
}

TEST(PPTXExportFidelity, RunsCarryTheLanguageOfTheirScript) {
    using Pieces = std::vector<std::pair<std::string, std::string>>;
    // Digits, spaces and punctuation have no script of their own. They stay with the piece before
    // them, as " (12%)" does after 陽性, or join the first one after them, as "(" does before "n".
    // Text made of nothing else takes the neutral language, so "12.5 %" changes with it.
    const struct {
        std::string text;
        std::string neutral;
        Pieces want;
    } cases[] = {
        {"Gated events", "ja-JP", {{"en-US", "Gated events"}}},
        {"陽性細胞", "en-US", {{"ja-JP", "陽性細胞"}}},
        {"カウント", "en-US", {{"ja-JP", "カウント"}}},
        {"CD4陽性 (12%)", "en-US", {{"en-US", "CD4"}, {"ja-JP", "陽性 (12%)"}}},
        {"(n = 3) Ünïcode", "ja-JP", {{"en-US", "(n = 3) Ünïcode"}}},
        {"שלום world", "ja-JP", {{"he-IL", "שלום "}, {"en-US", "world"}}},
        {"مرحبا", "ja-JP", {{"ar-SA", "مرحبا"}}},
        {"12.5 %", "ja-JP", {{"ja-JP", "12.5 %"}}},
        {"12.5 %", "en-US", {{"en-US", "12.5 %"}}},
    };
    for (const auto& c : cases) {
        PptxSlideBuilder b(100, 100, 1);
        b.neutralLanguage = c.neutral;
        b.addTextBox(0, 0, 10, 10, 0, "left", false, std::nullopt, {{run(c.text)}}, {}, Gloss{});
        EXPECT_EQ(runLanguages(b.bodyXml), c.want) << c.text;
        // Each piece keeps the run's whole character properties.
        EXPECT_EQ(count(b.bodyXml, "sz=\"1200\" b=\"0\" i=\"0\""), c.want.size()) << c.text;
    }
}

TEST(PPTXExportFidelity, RunSizesStayInsideWhatTheFormatAllows) {
    // sz is in hundredths of a point: 10 pt at scale 0.75 gives 750. The scaled result is held
    // between 100 and 400000, so 0.4 pt is raised to 100 and 4000 pt just reaches the top.
    const struct {
        double sizePt, pxScale;
        const char* sz;
    } cases[] = {{0.4, 1, "sz=\"100\""}, {0.94, 1, "sz=\"100\""}, {1.004, 1, "sz=\"100\""},
                 {10, 0.75, "sz=\"750\""}, {4000, 1, "sz=\"400000\""}, {1e9, 2, "sz=\"400000\""}};
    for (const auto& c : cases) {
        PptxSlideBuilder b(100, 100, c.pxScale);
        b.addTextBox(0, 0, 10, 10, 0, "left", false, std::nullopt, {{run("x", c.sizePt)}}, {}, Gloss{});
        EXPECT_EQ(count(b.bodyXml, c.sz), 1u) << c.sizePt << "\n" << b.bodyXml;
    }
}

TEST(PPTXExportFidelity, TextObjectsBreakAtTheirBoxWhileLabelsDoNot) {
    Annotation text;
    text.type = "text";
    text.x = 10;
    text.y = 10;
    // Too narrow for the sentence below at 12 pt, so the layout has several lines and the box has
    // to wrap where the program does.
    text.w = 120;
    text.autoWidth = false;
    text.size = 12;
    text.text = "A paragraph long enough to wrap over several lines of its box";
    PptxSlideBuilder slide(960, 540, 1);
    ASSERT_TRUE(PPTXExport::appendNativeShape(slide, text, 0, 0));
    EXPECT_EQ(count(slide.bodyXml, "<a:bodyPr wrap=\"square\""), 1u) << slide.bodyXml;

    // Text the program keeps on one line is written not to wrap: a box of
    // its width, autoWidth or not, would let a wider font break it.
    for (const bool autoWidth : {true, false}) {
        Annotation line = text;
        line.text = "One line with room to spare";
        line.w = 400;
        line.autoWidth = autoWidth;
        PptxSlideBuilder one(960, 540, 1);
        ASSERT_TRUE(PPTXExport::appendNativeShape(one, line, 0, 0));
        EXPECT_EQ(count(one.bodyXml, "<a:bodyPr wrap=\"none\""), 1u) << autoWidth << one.bodyXml;
    }

    // Plot labels are written by PptxPlotLabels and not by appendNativeShape, so their wrap
    // setting needs a check of its own.
    PlotLabels::Label label;
    label.text = "FSC-A";
    label.fontPt = 9;
    label.color = "#000000";
    PptxSlideBuilder plot(960, 540, 1);
    const std::vector<PlotLabels::Label> labels{label};
    PptxPlotLabels::addLabels(plot, labels, 0, 0);
    EXPECT_EQ(count(plot.bodyXml, "<a:bodyPr wrap=\"none\""), 1u) << plot.bodyXml;
}

}  // namespace
