/*
 * Stores a tiling in an annotation's extra fields and reads it back, then lays it out over a box
 * either as a list of placed copies or as finished pixels. Both layouts number the copies with the
 * same floor division from the tiling's origin, so they agree on which copies are mirrored.
 * Everything read goes through decode, whose checks for finite values and positive sizes let the
 * later code divide by the tile size. An outline is cut only in the pixel form, as the last step
 * of render.
 */
#include "VeziDova/layout/ImageFillTiling.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace ImageFillTiling {

namespace {

std::optional<double> finiteMember(const JSONObject& o, std::string_view key) {
    const JSONValue* v = o.find(key);
    const double* d = v ? v->ifNumber() : nullptr;
    if (!d || !std::isfinite(*d)) return std::nullopt;
    return *d;
}

// The index of the copy that holds position p along one axis.
double copyIndex(double p, double origin, double size) { return std::floor((p - origin) / size); }

// The absolute value makes copies left of or above the origin alternate too: index -1 counts as
// odd, while copy 0, the one at the origin, is never mirrored.
bool odd(double index) { return std::fmod(std::abs(index), 2.0) == 1.0; }

}  // namespace

JSONValue encode(const Tiling& tiling) {
    JSONObject o;
    o.set("w", tiling.w);
    o.set("h", tiling.h);
    o.set("x", tiling.x);
    o.set("y", tiling.y);
    if (tiling.flipX || tiling.flipY) o.set("flip", tiling.flipX && tiling.flipY ? "xy" : tiling.flipX ? "x" : "y");
    if (!tiling.outline.empty()) {
        JSONValue::Array rings;
        for (const Ring& ring : tiling.outline) {
            JSONValue::Array flat;
            flat.reserve(ring.size() * 2);
            for (const Point& p : ring) {
                flat.emplace_back(p.x);
                flat.emplace_back(p.y);
            }
            rings.emplace_back(std::move(flat));
        }
        o.set("outline", std::move(rings));
    }
    return o;
}

// An unknown "flip" only means no mirroring, whereas an unreadable outline rejects the whole
// tiling.
std::optional<Tiling> decode(const JSONValue& value) {
    const JSONObject* o = value.ifObject();
    if (!o) return std::nullopt;
    const auto x = finiteMember(*o, "x"), y = finiteMember(*o, "y");
    const auto w = finiteMember(*o, "w"), h = finiteMember(*o, "h");
    if (!x || !y || !w || !h || !(*w > 0) || !(*h > 0)) return std::nullopt;
    Tiling t{*x, *y, *w, *h, false, false, {}};
    if (const JSONValue* flip = o->find("flip"); flip && flip->ifString()) {
        const std::string& f = *flip->ifString();
        t.flipX = f == "x" || f == "xy";
        t.flipY = f == "y" || f == "xy";
    }
    if (const JSONValue* outline = o->find("outline")) {
        const JSONValue::Array* rings = outline->ifArray();
        if (!rings) return std::nullopt;
        size_t points = 0;
        for (const JSONValue& r : *rings) {
            const JSONValue::Array* flat = r.ifArray();
            if (!flat || flat->size() % 2 != 0) return std::nullopt;
            // The count runs over all rings together and is tested before memory for the ring is
            // reserved.
            points += flat->size() / 2;
            if (points > kMaxOutlinePoints) return std::nullopt;
            Ring ring;
            ring.reserve(flat->size() / 2);
            for (size_t i = 0; i < flat->size(); i += 2) {
                const double* px = (*flat)[i].ifNumber();
                const double* py = (*flat)[i + 1].ifNumber();
                if (!px || !py || !std::isfinite(*px) || !std::isfinite(*py)) return std::nullopt;
                ring.push_back({*px, *py});
            }
            // Rings of one or two points enclose no area and are dropped without failing. If no
            // ring remains, the outline is empty and render leaves the box uncut.
            if (ring.size() >= 3) t.outline.push_back(std::move(ring));
        }
    }
    return t;
}

std::optional<Tiling> of(const Annotation& annotation) {
    const JSONValue* value = annotation.extra.find(kKey);
    return value ? decode(*value) : std::nullopt;
}

// The stored value is replaced by a fresh encoding, so members that decode does not read, and
// rings it drops, are gone afterwards.
void scaleWithBox(Annotation& annotation, double s) {
    std::optional<Tiling> t = of(annotation);
    if (!t || !(s > 0) || !std::isfinite(s)) return;
    t->x *= s;
    t->y *= s;
    t->w *= s;
    t->h *= s;
    annotation.extra.set(std::string(kKey), encode(*t));
}

// A box without a positive finite size gives an empty list, which is a valid answer; nullopt means
// the copies are too many or too far out to list.
std::optional<std::vector<Copy>> copies(const Tiling& tiling, double boxW, double boxH, size_t maxCopies) {
    if (!(boxW > 0) || !(boxH > 0) || !std::isfinite(boxW) || !std::isfinite(boxH)) return std::vector<Copy>{};
    // With a box 100 wide, x = 10 and w = 40, the indexes run from floor(-10 / 40) = -1 to
    // floor(90 / 40) = 2, which puts copies at -30, 10, 50 and 90.
    const double firstI = copyIndex(0, tiling.x, tiling.w), lastI = copyIndex(boxW, tiling.x, tiling.w);
    const double firstJ = copyIndex(0, tiling.y, tiling.h), lastJ = copyIndex(boxH, tiling.y, tiling.h);
    // Indexes this far out would no longer count up by one.
    constexpr double kFarthest = 1e12;
    if (!(std::abs(firstI) < kFarthest && std::abs(lastI) < kFarthest && std::abs(firstJ) < kFarthest &&
          std::abs(lastJ) < kFarthest))
        return std::nullopt;
    // The product is tested before anything is reserved. It also counts copies that the loop skips
    // at the far edge: a box 80 wide with x = 0 and w = 40 counts three across, though the third
    // starts at 80 and is left out.
    const double across = lastI - firstI + 1, down = lastJ - firstJ + 1;
    if (!std::isfinite(across) || !std::isfinite(down) || across * down > static_cast<double>(maxCopies))
        return std::nullopt;
    std::vector<Copy> out;
    out.reserve(static_cast<size_t>(across * down));
    for (double j = firstJ; j <= lastJ; ++j)
        for (double i = firstI; i <= lastI; ++i) {
            const double cx = tiling.x + i * tiling.w, cy = tiling.y + j * tiling.h;
            // A copy that only touches the box's far edge shows nothing.
            if (cx >= boxW || cy >= boxH) continue;
            out.push_back({cx, cy, tiling.flipX && odd(i), tiling.flipY && odd(j)});
        }
    return out;
}

// The tiling's w and h must be above 0, as decode ensures. A tile 100 pixels wide shown 50 units
// wide has density 2, so a box of 300 units becomes 600 pixels.
PixelSize pixelSize(int64_t tileWidth, int64_t tileHeight, const Tiling& tiling, double boxW, double boxH,
                    int64_t maxPixels) {
    constexpr double kMaxSide = 1 << 16;
    const double densityX = static_cast<double>(std::max<int64_t>(tileWidth, 1)) / tiling.w;
    const double densityY = static_cast<double>(std::max<int64_t>(tileHeight, 1)) / tiling.h;
    double w = std::clamp(std::round(boxW * densityX), 1.0, kMaxSide);
    double h = std::clamp(std::round(boxH * densityY), 1.0, kMaxSide);
    // Infinite sizes were already bounded by the clamp, so this catches a value that is not a
    // number.
    if (!std::isfinite(w)) w = 1;
    if (!std::isfinite(h)) h = 1;
    // A budget of at least 1 lets the halving end, at 1 × 1 at the latest. Both sides halve
    // together: 3000 × 2000 exceeds 4194304 and becomes 1500 × 1000.
    const double budget = static_cast<double>(std::max<int64_t>(maxPixels, 1));
    while (w * h > budget) w = std::max(1.0, std::floor(w / 2)), h = std::max(1.0, std::floor(h / 2));
    return {static_cast<int64_t>(w), static_cast<int64_t>(h)};
}

RgbaImageData render(const RgbaImageData& tile, const Tiling& tiling, double boxW, double boxH, int64_t width,
                     int64_t height) {
    // The tile's buffer is checked by division, so large stated dimensions cannot overflow a
    // product. Each output side is limited before the two are multiplied, for the same reason.
    if (tile.width < 1 || tile.height < 1 || width < 1 || height < 1 ||
        tile.pixels.size() / 4 / static_cast<uint64_t>(tile.width) < static_cast<uint64_t>(tile.height) ||
        width > (int64_t{1} << 16) || height > (int64_t{1} << 16) || width * height > (int64_t{1} << 28) ||
        !(boxW > 0) || !(boxH > 0) || !std::isfinite(boxW) || !std::isfinite(boxH))
        return {};
    RgbaImageData out{std::vector<uint8_t>(static_cast<size_t>(width * height * 4)), width, height};
    // Per column, the tile column it shows; the same for rows.
    auto lookup = [](int64_t count, double box, double origin, double size, bool flip, int64_t tileCount) {
        std::vector<int64_t> source(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i) {
            // Sampling happens at pixel centres. Four pixels over a box of 100 with copies of 50
            // and a tile of 2 pixels read columns 0, 1, 0, 1, or 0, 1, 1, 0 when flipped.
            const double p = (static_cast<double>(i) + 0.5) / static_cast<double>(count) * box;
            const double index = copyIndex(p, origin, size);
            double f = (p - origin) / size - index;
            // An origin too far for the box's scale leaves no fraction.
            if (!std::isfinite(f)) f = 0;
            if (flip && std::isfinite(index) && odd(index)) f = 1 - f;
            // A mirrored fraction of 0 becomes exactly 1 and would point one past the tile, hence
            // the clamp.
            source[static_cast<size_t>(i)] =
                std::clamp<int64_t>(static_cast<int64_t>(f * static_cast<double>(tileCount)), 0, tileCount - 1);
        }
        return source;
    };
    // The two tables keep the floating-point work to one step per column and one per row; the loop
    // below only copies bytes.
    const std::vector<int64_t> sx = lookup(width, boxW, tiling.x, tiling.w, tiling.flipX, tile.width);
    const std::vector<int64_t> sy = lookup(height, boxH, tiling.y, tiling.h, tiling.flipY, tile.height);
    for (int64_t j = 0; j < height; ++j) {
        const uint8_t* row = tile.pixels.data() + sy[static_cast<size_t>(j)] * tile.width * 4;
        uint8_t* to = out.pixels.data() + j * width * 4;
        for (int64_t i = 0; i < width; ++i) std::copy_n(row + sx[static_cast<size_t>(i)] * 4, 4, to + i * 4);
    }
    if (!tiling.outline.empty()) clearOutside(out, tiling.outline);
    return out;
}

void clearOutside(RgbaImageData& image, const std::vector<Ring>& rings) { clearOutside(image, rings, 0, 0, 1, 1); }

void clearOutside(RgbaImageData& image, const std::vector<Ring>& rings, double x, double y, double w, double h) {
    // Row by row from the rings' crossings of the row, so that the work grows
    // with rows × edges plus pixels, never pixels × edges.
    std::vector<double> crossings;
    for (int64_t j = 0; j < image.height; ++j) {
        const double py = y + (static_cast<double>(j) + 0.5) / static_cast<double>(image.height) * h;
        crossings.clear();
        // Starting k at the last point includes the edge that closes the ring. For an empty ring k
        // wraps around, but the loop body never runs.
        for (const Ring& ring : rings)
            for (size_t i = 0, k = ring.size() - 1; i < ring.size(); k = i++) {
                const Point& a = ring[i];
                const Point& b = ring[k];
                // Comparing both ends with the same strict test counts a corner lying on the row
                // once where the outline passes through it, and leaves out horizontal edges, so
                // the division never meets zero. The edge (0, 0) to (10, 10) crosses py = 2.5 at x
                // = 2.5.
                if ((a.y > py) != (b.y > py)) crossings.push_back((b.x - a.x) * (py - a.y) / (b.y - a.y) + a.x);
            }
        // The scan below only moves forward through the crossings, so they must be in ascending
        // order.
        std::sort(crossings.begin(), crossings.end());
        size_t next = 0;
        bool inside = false;
        for (int64_t i = 0; i < image.width; ++i) {
            const double px = x + (static_cast<double>(i) + 0.5) / static_cast<double>(image.width) * w;
            while (next < crossings.size() && crossings[next] <= px) inside = !inside, ++next;
            // Only alpha is written, and only to 0: colour bytes stay, and pixels already clear
            // inside the rings remain clear.
            if (!inside) image.pixels[static_cast<size_t>((j * image.width + i) * 4 + 3)] = 0;
        }
    }
}

}  // namespace ImageFillTiling
