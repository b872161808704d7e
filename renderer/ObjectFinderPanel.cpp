/*
 * Lays out the object finder from a state that holds the found groups and the set of checked keys.
 * A fixed top part with title, two buttons and a description is followed by a list whose y
 * position grows row by row, so the panel height is known only at the end. Groups are first sorted
 * into sections by kind, then each becomes a row with a check box, a small preview and two lines
 * of text. Nothing is stored between calls; a changed check or result shows up by building the
 * panel again.
 */
#include "renderer/ObjectFinderPanel.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "base/AppLocalization.h"
#include "VeziDova/model/ColorMath.h"
#include "renderer/MacColor.h"
#include "renderer/PanelControls.h"
#include "renderer/UIPrimitives.h"

namespace {

constexpr float kWidth = 340;
constexpr float kTitleH = 26;
constexpr float kPad = 12;
constexpr float kRowH = 34;
constexpr float kRowGap = 6;
constexpr float kPicW = 44;
constexpr float kPicH = 24;
constexpr float kCheck = 16;
constexpr float kButtonW = 60;
constexpr float kButtonH = 24;
constexpr float kHeadingAdvance = 16;

constexpr Float4 kTitleBar{0.16f, 0.32f, 0.60f, 1.0f};
constexpr Float4 kBody{0.973f, 0.976f, 0.984f, 1.0f};
constexpr Float4 kRowRim{0.847f, 0.871f, 0.91f, 1.0f};
constexpr Float4 kHeading{0.337f, 0.38f, 0.439f, 1.0f};
constexpr Float4 kImageIcon{0.42f, 0.47f, 0.53f, 1.0f};
constexpr Float4 kWhite = MacColor::controlBackground;
constexpr Float4 kInk = MacColor::textPrimary;
constexpr Float4 kMuted = MacColor::textSecondary;
constexpr Float4 kRim = MacColor::border;
constexpr Float4 kAccent = MacColor::accent;
constexpr ColorMath::RGBFraction kBlack{0, 0, 0};

// A dpi of zero or below counts as 96; 120 gives a scale of 1.25.
float scaleOf(int64_t dpi) { return static_cast<float>(dpi > 0 ? dpi : 96) / 96.0f; }

Float4 colorOf(std::string_view hex) {
    const ColorMath::RGBFraction c = ColorMath::parseHexRGB(hex, kBlack);
    return {c.red, c.green, c.blue, 1};
}

void text(std::string_view t, float x, float y, float size, bool bold, Float4 color, WinAnnotGlyphAtlas* atlas,
          float s, std::vector<AnnotGlyphVertex>& glyphs) {
    appendLabel(t, x, y, size, color, bold, CGRect{}, true, atlas, s, glyphs);
}

// A text centred horizontally in a box starting at x, w wide.
void centredText(std::string_view t, float x, float w, float y, float size, bool bold, Float4 color,
                 WinAnnotGlyphAtlas* atlas, float s, std::vector<AnnotGlyphVertex>& glyphs) {
    // Leaves before measuring when there is nothing to draw. Text wider than the box gets a
    // negative offset and sticks out equally on both sides; a label 24 wide in a 60 wide button
    // starts 18 in.
    if (atlas == nullptr || t.empty()) return;
    text(t, x + (w - labelWidth(t, size, bold, s)) / 2, y, size, bold, color, atlas, s, glyphs);
}

}  // namespace

// The builder computes its own width from the same constant and scale, so a caller can place the
// panel before building it: 340 at 96 dpi, 425 at 120.
float objectFinderPanelWidth(int64_t dpi) { return kWidth * scaleOf(dpi); }

// Draws the preview of a group on a white tile of 44 x 24 units. x and y are already device
// pixels, while the offsets inside the tile are scaled here. The group's size serves as font size
// for text and as stroke width for lines and outlined shapes, with separate limits so that extreme
// objects still fit the tile.
void ObjectFinderRowTitle::drawRowHead(const ObjectFinder::Group& group, float x, float y, float s,
                                       std::vector<GeomVertexGPU>& geometry, WinAnnotGlyphAtlas* atlas,
                                       std::vector<AnnotGlyphVertex>& glyphs) {
    appendUIRect(geometry, x, y, kPicW * s, kPicH * s, kWhite);
    const Float4 stroke = colorOf(group.stroke);
    // "transparent" is not a hex colour, so it is caught here before colorOf could turn it into
    // its black fallback.
    const bool noFill = group.fill == "transparent";
    const Float4 fill = noFill ? kWhite : colorOf(group.fill);
    // Stroke widths are held between 1 and 4: 0.5 is drawn as 1, and 10 as 4.
    const auto lineFactor = static_cast<float>(std::clamp(group.size, 1.0, 4.0));

    if (group.type == "text") {
        // Text at 72 is previewed at 16. The height in pixels, fs, then centres it: at 96 dpi (24
        // - 16) / 2 puts it 4 below the top of the tile.
        const auto size = static_cast<float>(std::clamp(group.size, 10.0, 16.0));
        const float fs = s * size;
        centredText("Ab", x, kPicW * s, y + (kPicH * s - fs) / 2, size, true, stroke, atlas, s, glyphs);
    } else if (group.type == "line") {
        appendLineQuad(geometry, x + 5 * s, y + 19 * s, x + 39 * s, y + 5 * s, s * lineFactor, stroke);
    } else if (group.type == "ellipse") {
        appendFilledEllipse(geometry, x + 22 * s, y + 12 * s, 18 * s, 8 * s, fill, 20);
    } else if (group.type == "image") {
        // Images get a fixed grey frame with a dot, whatever the colours of the group.
        appendRectOutline(geometry, x + 5 * s, y + 3 * s, 34 * s, 18 * s, 1.2f * s, kImageIcon);
        appendFilledCircle(geometry, x + 12.6f * s, y + 10 * s, 2.4f * s, kImageIcon, 12);
    } else {
        // A kind not named above also ends up here as a rectangle. The fill goes first so that the
        // outline stays visible on top of it.
        if (!noFill) appendUIRect(geometry, x + 7 * s, y + 4 * s, 30 * s, 16 * s, fill);
        appendRectOutline(geometry, x + 7 * s, y + 4 * s, 30 * s, 16 * s, s * lineFactor, stroke);
    }
}

ObjectFinderPanel buildObjectFinderPanel(const ObjectFinderPanelState& state, WinAnnotGlyphAtlas* atlas,
                                         int64_t dpi) {
    const float s = scaleOf(dpi);
    const float W = kWidth * s;
    ObjectFinderPanel out;
    auto& geom = out.geometry;

    appendUIRect(geom, 0, 0, W, kTitleH * s, kTitleBar);
    text(AppLocalization::lookup("オブジェクト検索"), 8 * s, 6 * s, 11, false, kWhite, atlas, s, out.glyphs);
    const float box = 18 * s, bx = W - box - 4 * s, by = (kTitleH - 18) / 2 * s;
    const float cx = bx + box / 2, cy = by + box / 2, d = 0.28f * box;
    appendLineQuad(geom, cx - d, cy - d, cx + d, cy + d, 1.6f * s, kWhite);
    appendLineQuad(geom, cx - d, cy + d, cx + d, cy - d, 1.6f * s, kWhite);
    out.hits.push_back({"close", bx, by, box, box, std::nullopt});
    out.hits.push_back({"title", 0, 0, W - box - 8 * s, kTitleH * s, std::nullopt});

    const float bw = kButtonW * s, bh = kButtonH * s, buttonY = (kTitleH + 10) * s;
    // The buttons are placed from the right edge inwards: at 96 dpi "select" starts at 340 - 12 -
    // 60 = 268 and "clear" at 268 - 8 - 60 = 200.
    const float selectX = W - kPad * s - bw, clearX = selectX - 8 * s - bw;
    const float labelY = buttonY + (bh - 13 * s) / 2;
    appendUIRect(geom, clearX, buttonY, bw, bh, kWhite);
    appendRectOutline(geom, clearX, buttonY, bw, bh, s, kRim);
    centredText(AppLocalization::lookup("クリア"), clearX, bw, labelY, 11, false, kInk, atlas, s, out.glyphs);
    out.hits.push_back({"clear", clearX, buttonY, bw, bh, std::nullopt});
    appendUIRect(geom, selectX, buttonY, bw, bh, kAccent);
    appendRectOutline(geom, selectX, buttonY, bw, bh, s, kAccent);
    centredText(AppLocalization::lookup("選択"), selectX, bw, labelY, 11, false, kWhite, atlas, s, out.glyphs);
    out.hits.push_back({"select", selectX, buttonY, bw, bh, std::nullopt});

    const std::string description =
        state.searchedAll ? AppLocalization::lookup("レイアウト内の全ての図形・文字オブジェクトの一覧")
                          : AppLocalization::lookup("選択中に含まれる見た目ごとのオブジェクト一覧");
    const float descriptionY = buttonY + bh + 10 * s;
    text(description, kPad * s, descriptionY, 10, false, kMuted, atlas, s, out.glyphs);

    // Sections by kind, in the order each kind first appears.
    std::vector<std::pair<std::string, std::vector<const ObjectFinder::Group*>>> sections;
    for (const ObjectFinder::Group& group : state.groups) {
        auto section = std::find_if(sections.begin(), sections.end(),
                                    [&](const auto& entry) { return entry.first == group.type; });
        // The iterator has to be taken from insert, since growing the vector can invalidate the
        // old one that the next line would use.
        if (section == sections.end()) section = sections.insert(sections.end(), {group.type, {}});
        section->second.push_back(&group);
    }

    // From here y is the top of the next item. A heading moves it by 16 s and a row by 40 s, gap
    // included, so one section with two rows that starts at 88 ends at 184 at 96 dpi.
    float y = descriptionY + 18 * s;
    for (const auto& [type, groups] : sections) {
        text(ObjectFinder::kindLabel(type), kPad * s, y, 10, true, kHeading, atlas, s, out.glyphs);
        y += kHeadingAdvance * s;
        for (const ObjectFinder::Group* group : groups) {
            const float rowX = kPad * s, rowW = W - 2 * kPad * s;
            appendUIRect(geom, rowX, y, rowW, kRowH * s, kWhite);
            appendRectOutline(geom, rowX, y, rowW, kRowH * s, s, kRowRim);
            const float b = kCheck * s, checkX = rowX + 7 * s, checkY = y + (kRowH - kCheck) / 2 * s;
            appendUIRect(geom, checkX, checkY, b, b, kWhite);
            appendRectOutline(geom, checkX, checkY, b, b, s, kRim);
            // The tick is two strokes that share the point (0.42, 0.75) of the box, so both ends
            // have to change together.
            if (state.checked.contains(group->key)) {
                appendLineQuad(geom, checkX + 0.2f * b, checkY + 0.5f * b, checkX + 0.42f * b, checkY + 0.75f * b,
                               1.8f * s, kAccent);
                appendLineQuad(geom, checkX + 0.42f * b, checkY + 0.75f * b, checkX + 0.82f * b, checkY + 0.2f * b,
                               1.8f * s, kAccent);
            }
            const float picX = checkX + b + 8 * s;
            ObjectFinderRowTitle::drawRowHead(*group, picX, y + (kRowH - kPicH) / 2 * s, s, geom, atlas,
                                              out.glyphs);
            const float textX = picX + kPicW * s + 8 * s;
            text(group->detailText(), textX, y + 5 * s, 11, true, kInk, atlas, s, out.glyphs);
            text(AppLocalization::format("%@ 個", static_cast<int64_t>(group->ids.size())), textX, y + 19 * s, 10,
                 false, kMuted, atlas, s, out.glyphs);
            // The whole row is one hit and the check box has none of its own. The id carries the
            // group's key, the same one looked up in state.checked, so it does not depend on the
            // row's position.
            out.hits.push_back({"row:" + group->key, rowX, y, rowW, kRowH * s, std::nullopt});
            y += (kRowH + kRowGap) * s;
        }
    }

    // The last row has already added its 6 s gap, so 12 s remain below it. Without groups the
    // panel is 94 high at 96 dpi and shows just the top part.
    const float H = y + 6 * s;
    out.height = H;
    // The body goes under everything, but is drawn once the height is known.
    std::vector<GeomVertexGPU> body;
    appendUIRect(body, 0, kTitleH * s, W, H - kTitleH * s, kBody);
    // Inserting at the front moves the existing vertices but leaves the reference geom valid, so
    // the outline can still be added through it as the last shape.
    geom.insert(geom.begin(), body.begin(), body.end());
    appendRectOutline(geom, 0, 0, W, H, s, kRim);
    return out;
}
