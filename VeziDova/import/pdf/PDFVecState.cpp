/*
 * Turns the path, clip and text-font operators of a content stream into state that painting can
 * read, and hands out the operands they take. Points go through the CTM as they are added, so
 * paths and clips stand in page space and a later change of the CTM leaves them where they are. A
 * clip operator sets a flag, and the path becomes a clip when it ends, cut against the clip in
 * force. Clips, their classified rings and the font tables are shared pointers that are replaced
 * as a whole, which keeps saved states cheap and unaffected by later changes. The layout
 * conversions and the effective alpha and mask lookups read this state without changing it.
 */
#include "VeziDova/import/pdf/PDFVecState.h"

#include "VeziDova/geometry/PathFillRegions.h"
#include "VeziDova/geometry/PolygonClip.h"
#include "VeziDova/geometry/PolygonIntersect.h"
#include "VeziDova/import/pdf/PDFPathShapes.h"

#include <algorithm>
#include <cmath>

namespace {

// The most points a new subpath makes room for ahead.
constexpr size_t kSubpathRoomLimit = 64;

// Boxes that merely touch count as overlapping, so such a pair still goes on to the exact
// intersection.
bool boxesOverlap(const CGRect& a, const CGRect& b) {
    return !(a.maxX() < b.minX() || b.maxX() < a.minX() || a.maxY() < b.minY() || b.maxY() < a.minY());
}

// The commands stay empty: a clip ring is told by its points alone, its curves having been
// flattened before.
VecState::Subpath ringSubpath(std::vector<CGPoint> points) {
    VecState::Subpath s;
    s.points = std::move(points);
    s.closed = true;
    return s;
}

// The subpath must have at least one point, which becomes the ring's start; clipRegionRings passes
// over those with none.
PathFillRegions::Ring fillRing(const VecState::Subpath& s) {
    PathFillRegions::Ring ring;
    ring.start = s.points.front();
    for (size_t k = 0; k < s.commands.size(); ++k) {
        const PathCommand& c = s.commands[k];
        // The start already holds this point. A move further on would be read as a line to its
        // point.
        if (k == 0 && c.kind == PathCommand::Kind::move) continue;
        if (c.kind == PathCommand::Kind::curve) {
            ring.commands.push_back(PathFillRegions::Cmd::curve(c.control1, c.control2, c.point));
        } else {
            ring.commands.push_back(PathFillRegions::Cmd::line(c.point));
        }
    }
    ring.flattened = PathFillRegions::flatten(ring.start, ring.commands);
    return ring;
}

// The clip the path describes under its own fill rule: each filled region as
// one ring, holes bridged in, so that a frame clip keeps its hole and W* is
// told from W. Subpaths too short to bound anything stay as they are.
std::vector<VecState::Subpath> clipRegionRings(const std::vector<VecState::Subpath>& path, bool evenOdd) {
    std::vector<VecState::Subpath> out;
    std::vector<PathFillRegions::Ring> rings;
    for (const auto& s : path) {
        // One move and one curve make two on-curve points and can still bound an area, so the
        // number of points does not settle it alone.
        const bool curved = std::any_of(s.commands.begin(), s.commands.end(),
                                        [](const PathCommand& c) { return c.kind == PathCommand::Kind::curve; });
        if (s.points.size() < 3 && !curved) {
            // These stand ahead of the filled regions in the clip. With fewer than 3 points they
            // are left out again by classifyClip and by any later intersection.
            out.push_back(ringSubpath(s.points));
            continue;
        }
        if (s.points.empty()) continue;
        rings.push_back(fillRing(s));
    }
    for (const auto& region : PathFillRegions::fillRegions(rings, evenOdd)) {
        const PathFillRegions::Ring joined = PathFillRegions::bridgeHoles(region);
        out.push_back(ringSubpath(joined.flattened));
    }
    return out;
}

// The result is never null but may be empty, and it can hold fewer rings than the clip has
// subpaths, so an index into one does not serve for the other.
PDFClipRings classifyClip(const std::vector<VecState::Subpath>& clip) {
    auto rings = std::make_shared<std::vector<PDFClipRing>>();
    rings->reserve(clip.size());
    for (const auto& s : clip) {
        PDFClipRing r;
        // Cleaning can take points away, which is why the count is tested after it and not on the
        // subpath.
        r.points = pdfSubpathHasCurve(s) ? PolygonIntersect::cleanRing(flattenSubpath(s.points, s.commands)) : s.points;
        if (r.points.size() < 3) continue;
        r.box = PolygonClip::boundingRect(r.points);
        r.axisAlignedRect = pdfIsAxisAlignedRectRing(r.points);
        r.convex = isConvexRing(r.points);
        rings->push_back(std::move(r));
    }
    return rings;
}

}  // namespace

namespace {
// One dictionary serves every empty PDFResourceDict, so dict_ is not null after construction and
// two default ones count as shared.
const std::shared_ptr<const PDFDict>& emptyDict() {
    static const auto empty = std::make_shared<const PDFDict>();
    return empty;
}
}  // namespace

PDFResourceDict::PDFResourceDict() : dict_(emptyDict()) {}

// Takes a dictionary of its own: two objects built from equal dictionaries are equal in content,
// yet shares() tells them apart.
PDFResourceDict::PDFResourceDict(PDFDict dict) : dict_(std::make_shared<const PDFDict>(std::move(dict))) {}

PDFResourceDict PDFResourceDict::sharing(const PDFObj& resolved) {
    PDFResourceDict out;
    if (resolved.dictionary()) {
        // The value owns the dictionary; the pointer keeps the value alive.
        auto holder = std::make_shared<const PDFObj>(resolved);
        out.dict_ = std::shared_ptr<const PDFDict>(holder, holder->dictionary());
    }
    return out;
}

// Copies first, because other holders may point at the same dictionary: they keep the old entries,
// and shares() is false towards them from here on.
void PDFResourceDict::set(std::string key, PDFObj value) {
    auto copy = std::make_shared<PDFDict>(*dict_);
    copy->set(std::move(key), std::move(value));
    dict_ = std::move(copy);
}

// The rotation is brought into 0 to 359, negative turns included: -90 gives (-90 + 360) % 360 =
// 270, and 450 gives 90. Without a budget or caches from the caller the state gets its own, which
// nothing else counts against until it is passed on.
VecState::VecState(CGRect bounds, int64_t rotation, std::shared_ptr<PDFContentBudget> pageBudget,
                   std::shared_ptr<PDFPageCache> pageCaches)
    : pageBounds(bounds),
      pageRotation(((rotation % 360) + 360) % 360),
      budget(pageBudget ? std::move(pageBudget) : std::make_shared<PDFContentBudget>()),
      caches(pageCaches ? std::move(pageCaches) : std::make_shared<PDFPageCache>()),
      fonts(std::make_shared<const PDFFontTables>()) {}

// Null stands for no fonts, so the tables in force can be read without a test afterwards. Programs
// are told apart by address, and embeddedFonts holds each one recorded, which keeps its address
// from being taken by another program. The entries textFont() found are not dropped here; it
// notices the change itself.
void VecState::useFonts(std::shared_ptr<const PDFFontTables> tables) {
    fonts = tables ? std::move(tables) : std::make_shared<const PDFFontTables>();
    for (const auto& [name, program] : fonts->fontEmbeddedFont)
        if (program && embeddedSeen_.insert(program.get()).second) embeddedFonts.push_back(program);
    for (const auto& [name, sized] : fonts->fontSetAdvanceFaces)
        for (const PDFSetAdvanceFace& f : sized)
            if (f.face && embeddedSeen_.insert(f.face.get()).second) embeddedFonts.push_back(f.face);
}

// The reference points into textFonts_ and holds until that list is emptied, which a later call
// does when the tables have changed or the list is full. A name the tables do not know gives an
// entry whose pointers are null and whose flags are false.
const PDFFontEntry& VecState::textFont() const {
    const std::string& name = gstate.textFontResource;
    if (lastTextFont_ && lastTextFont_->tables == fonts && lastTextFont_->name == name) return *lastTextFont_;
    // Other tables put in force: what was found in the old ones is no use.
    if (!textFonts_.empty() && textFonts_.front().tables != fonts) textFonts_.clear();
    // The list was emptied if its tables were not those in force, so all entries left share the
    // same tables and the name is enough to find one.
    for (const PDFFontEntry& e : textFonts_)
        if (e.name == name) {
            lastTextFont_ = &e;
            return e;
        }
    constexpr size_t kMostFonts = 32;
    // Emptying the list leaves lastTextFont_ pointing at nothing valid; it is set again below
    // before anything reads it.
    if (textFonts_.size() >= kMostFonts) textFonts_.clear();
    PDFFontEntry e{fonts, name};
    if (fonts) {
        const auto entry = [&](const auto& table) -> decltype(&table.begin()->second) {
            const auto it = table.find(name);
            return it == table.end() ? nullptr : &it->second;
        };
        e.unicodeMap = entry(fonts->fontUnicodeMaps);
        e.widths = entry(fonts->fontWidthMaps);
        e.embedded = entry(fonts->fontEmbeddedFont);
        e.type3 = entry(fonts->fontType3);
        e.codeGlyphs = entry(fonts->fontCodeGlyphs);
        e.glyphInk = entry(fonts->fontGlyphInk);
        e.baseFontName = entry(fonts->fontBaseFontName);
        e.style = entry(fonts->fontStyle);
        e.isMono = entry(fonts->fontIsMono);
        e.damage = entry(fonts->fontDamage);
        e.twoByte = fonts->fontTwoByte.count(name) > 0;
        e.widthsOfAnotherFace = fonts->fontWidthsOfAnotherFace.count(name) > 0;
        e.programUnread = fonts->fontProgramUnread.count(name) > 0;
    }
    // A deque does not move its elements when one is added at the end, so references handed out
    // before and this pointer stay good.
    lastTextFont_ = &textFonts_.emplace_back(std::move(e));
    return *lastTextFont_;
}

void VecState::save() {
    // Saves past the depth are counted, not stored. With a depth of 2, q q q Q Q Q counts the
    // third q, the first Q uses up that count and the next two restore. Counted saves are the
    // innermost ones, as the stack stays full until their count is back to 0.
    if (stack.size() >= budget->limits.maxSaveDepth) {
        ++ignoredSaves_;
        return;
    }
    stack.push_back(gstate);
}

void VecState::restore() {
    if (ignoredSaves_ > 0) {
        --ignoredSaves_;
        return;
    }
    // A restore without a save leaves the state as it is.
    if (stack.empty()) return;
    gstate = std::move(stack.back());
    stack.pop_back();
}

// The new matrix acts before the old CTM: a move by 10 under a scale of 2 shifts by 20 in page
// space.
void VecState::concatenate(const CGAffineTransform& m) { gstate.ctm = m.concatenating(gstate.ctm); }

// Just notes the wish, since the path may still be painted before the clip takes effect. Once
// even-odd is asked for, it holds until the clip is applied.
void VecState::clip(bool evenOdd) {
    clipPending = true;
    if (evenOdd) clipPendingEvenOdd = true;
}

void VecState::endPath() {
    // The clip is made from the path, so it has to come before the path is emptied.
    applyPendingClip();
    clearPath();
}

void VecState::clearPath() {
    recycleSubpaths(std::move(path));
    path.clear();
    // The point bound and the mark of a cut path belong to one path; the next one starts with its
    // full allowance.
    pathPoints_ = 0;
    pathTruncated_ = false;
}

void VecState::recycleSubpaths(std::vector<Subpath>&& used) {
    // Only the room of small subpaths is kept, and of so many of them, that
    // what is held stays small beside the page.
    constexpr size_t kMostSpares = 1024;
    for (Subpath& sub : used) {
        if (spareSubpaths_.size() >= kMostSpares) break;
        // A subpath that grew large is left to give its memory back with the list, rather than
        // holding it for small ones to come.
        if (sub.points.capacity() > kSubpathRoomLimit || sub.commands.capacity() > kSubpathRoomLimit) continue;
        sub.points.clear();
        sub.commands.clear();
        sub.closed = false;
        spareSubpaths_.push_back(std::move(sub));
    }
    used.clear();
}

void VecState::applyPendingClip() {
    if (!clipPending) return;
    const bool evenOdd = clipPendingEvenOdd;
    // The flags are taken down before any early return, so a clip that is passed over does not
    // carry on to the next path.
    clipPending = false;
    clipPendingEvenOdd = false;
    // Nothing visible stays so until the state is restored: a later clip can
    // only narrow what is shown, never bring hidden content back.
    if (gstate.clip && gstate.clip->empty()) return;
    // A path cut short at the point bound would clip to the wrong shape.
    if (pathTruncated_) return;
    std::vector<Subpath> fresh = clipRegionRings(path, evenOdd);
    // Sets the clip, its classified rings and the address they were made for together; clipRings()
    // relies on the three agreeing.
    auto setClip = [&](std::vector<Subpath> rings) {
        gstate.clip = std::make_shared<const std::vector<Subpath>>(std::move(rings));
        gstate.clipRings = classifyClip(*gstate.clip);
        gstate.clipRingsOf = gstate.clip.get();
    };
    if (!gstate.clip) return setClip(std::move(fresh));
    std::vector<Subpath> result;
    uint64_t points = 0;
    std::vector<CGRect> freshBoxes;
    freshBoxes.reserve(fresh.size());
    for (const auto& r : fresh) freshBoxes.push_back(PolygonClip::boundingRect(r.points));
    // Both clips are unions of rings, so their intersection is that of every pair: 2 rings in
    // force and 3 new ones give up to 6 pairs. When no pair meets, the empty list is set, which
    // means nothing is visible.
    for (const auto& existing : *gstate.clip) {
        if (existing.points.size() < 3) continue;
        const CGRect box = PolygonClip::boundingRect(existing.points);
        for (size_t k = 0; k < fresh.size(); ++k) {
            const auto& ring = fresh[k].points;
            if (ring.size() < 3 || !boxesOverlap(box, freshBoxes[k])) continue;
            auto keep = [&](std::vector<CGPoint> pts) {
                // The point bound covers the whole result. A piece that would pass it is left out,
                // while a smaller one after it may still fit.
                if (pts.size() < 3 || points + pts.size() > budget->limits.maxPathPoints) return;
                points += pts.size();
                result.push_back(ringSubpath(std::move(pts)));
            };
            // Cutting by a convex ring yields a single piece; any other ring can split the
            // existing one into several, each kept as a ring of its own.
            if (isConvexRing(ring)) {
                keep(PolygonClip::clip(existing.points, ring));
            } else {
                for (auto& p : PolygonIntersect::intersect(existing.points, ring)) keep(std::move(p));
            }
        }
    }
    setClip(std::move(result));
}

void VecState::applyTextClip() {
    // The flag decides, not the list: clipping text that gave no outlines still goes on to clip.
    if (!textClipShown) return;
    // The outlines take the place of the path under construction for as
    // long as the clip takes; the path and its pending clip are kept.
    clipToOutline(std::move(textClip));
    textClip.clear();
    textClipShown = false;
}

// Borrows the members of the path under construction, so everything applyPendingClip reads or
// resets is saved first and put back after. A W already waiting for its path is thus still waiting
// afterwards.
void VecState::clipToOutline(std::vector<Subpath> outline) {
    std::vector<Subpath> saved = std::move(path);
    const uint64_t savedPoints = pathPoints_;
    const bool savedTruncated = pathTruncated_, savedPending = clipPending, savedEvenOdd = clipPendingEvenOdd;
    path = std::move(outline);
    pathPoints_ = 0;
    for (const auto& sub : path) pathPoints_ += sub.points.size();
    // The outline is measured against the point bound by itself; one that exceeds it leaves the
    // clip unchanged.
    pathTruncated_ = pathPoints_ > budget->limits.maxPathPoints;
    clipPending = true;
    clipPendingEvenOdd = false;
    applyPendingClip();
    path = std::move(saved);
    pathPoints_ = savedPoints;
    pathTruncated_ = savedTruncated;
    clipPending = savedPending;
    clipPendingEvenOdd = savedEvenOdd;
}

PDFClipRings VecState::clipRings() const {
    if (!gstate.clip) return nullptr;
    // Saving and restoring copy the clip and its rings together, so the addresses still match
    // after Q. They differ when a clip was assigned without its rings, and stale rings are then
    // not used.
    if (gstate.clipRings && gstate.clipRingsOf == gstate.clip.get()) return gstate.clipRings;
    return classifyClip(*gstate.clip);
}

// Reserves nothing: callers add the points and count them. A refusal marks the path as cut until
// it is cleared, even if a smaller piece fits later, and a path so marked does not clip.
bool VecState::roomForPoints(uint64_t n) {
    if (pathPoints_ + n <= budget->limits.maxPathPoints) return true;
    pathTruncated_ = true;
    return false;
}

void VecState::appendSubpath(Subpath s) {
    pathPoints_ += s.points.size();
    path.push_back(std::move(s));
}

void VecState::moveTo(double x, double y) {
    if (!roomForPoints(1)) return;
    const CGPoint p = map(x, y);
    // A path's subpaths tend to be alike (the cells of a grid, the outlines
    // of a run of glyphs): each starts with room for as many points as the
    // one before it has, up to a limit, instead of growing point by point.
    // The room asked for never exceeds the points the path already holds.
    const size_t room = path.empty() ? 1 : std::clamp<size_t>(path.back().points.size(), 1, kSubpathRoomLimit);
    Subpath sub;
    // A spare is empty but keeps its room, so the reserves below often have nothing to allocate.
    if (!spareSubpaths_.empty()) {
        sub = std::move(spareSubpaths_.back());
        spareSubpaths_.pop_back();
    }
    sub.points.reserve(room);
    sub.commands.reserve(room);
    sub.points.push_back(p);
    sub.commands.push_back(PathCommand::move(p));
    appendSubpath(std::move(sub));
}

void VecState::lineTo(double x, double y) {
    // With no subpath to go on from, the line's end becomes the start of one.
    if (path.empty()) return moveTo(x, y);
    if (!roomForPoints(1)) return;
    const CGPoint p = map(x, y);
    path.back().commands.push_back(PathCommand::line(p));
    path.back().points.push_back(p);
    ++pathPoints_;
}

// Each curve counts as one point: its end goes into both lists, its control points into the
// command alone. Without a current point the curve is reduced to a move to its end.
void VecState::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    if (path.empty() || path.back().points.empty()) return moveTo(x3, y3);
    if (!roomForPoints(1)) return;
    const CGPoint p3 = map(x3, y3);
    path.back().commands.push_back(PathCommand::curve(map(x1, y1), map(x2, y2), p3));
    path.back().points.push_back(p3);
    ++pathPoints_;
}

void VecState::curveV(double x2, double y2, double x3, double y3) {
    if (path.empty() || path.back().points.empty()) return moveTo(x3, y3);
    if (!roomForPoints(1)) return;
    // The current point doubles as the first control point. It is already in page space, so it
    // must not go through the CTM again.
    const CGPoint current = path.back().points.back();
    const CGPoint p3 = map(x3, y3);
    path.back().commands.push_back(PathCommand::curve(current, map(x2, y2), p3));
    path.back().points.push_back(p3);
    ++pathPoints_;
}

void VecState::curveY(double x1, double y1, double x3, double y3) {
    if (path.empty() || path.back().points.empty()) return moveTo(x3, y3);
    if (!roomForPoints(1)) return;
    const CGPoint p3 = map(x3, y3);
    // The end point serves as the second control point too.
    path.back().commands.push_back(PathCommand::curve(map(x1, y1), p3, p3));
    path.back().points.push_back(p3);
    ++pathPoints_;
}

void VecState::closePath() {
    // Just marks the subpath; no point is added for the closing edge.
    if (!path.empty()) path.back().closed = true;
}

void VecState::rect(double x, double y, double w, double h) {
    // The rectangle goes in whole or not at all, so a path near its bound does not end in half of
    // one.
    if (!roomForPoints(4)) return;
    // All four corners are mapped, since a turned or skewed CTM makes a parallelogram. If just one
    // of w and h is negative, the corners run the other way round, which counts under the non-zero
    // rule.
    const CGPoint a = map(x, y), b = map(x + w, y), c = map(x + w, y + h), d = map(x, y + h);
    appendSubpath({{a, b, c, d},
                   {PathCommand::move(a), PathCommand::line(b), PathCommand::line(c), PathCommand::line(d)},
                   true});
}

void VecState::clipToRect(double x0, double y0, double x1, double y1) {
    if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) return;
    if (gstate.clip && gstate.clip->empty()) return;
    const CGPoint corners[4] = {map(x0, y0), map(x1, y0), map(x1, y1), map(x0, y1)};
    // A box that holds everything visible cuts nothing; most forms' boxes
    // are of that kind, and their content keeps its shapes as drawn.
    if (gstate.ctm.b == 0 && gstate.ctm.c == 0) {
        // With b and c zero the mapped rectangle equals its bounding box. Under a turn the box
        // would be larger than the shape and could seem to hold what the shape cuts.
        const CGRect box = PolygonClip::boundingRect({corners[0], corners[1], corners[2], corners[3]});
        CGRect visible = pageBounds;
        if (gstate.clip) {
            std::vector<CGPoint> all;
            for (const Subpath& sub : *gstate.clip) all.insert(all.end(), sub.points.begin(), sub.points.end());
            if (!all.empty()) visible = PolygonClip::boundingRect(all);
        }
        // Allows for rounding in the CTM: a millionth of the longer side, at least 1e-6. A box 600
        // by 800 may fall short by 0.0008 and still count as holding everything.
        const double slack = 1e-6 * std::max(1.0, std::max(std::fabs(box.width()), std::fabs(box.height())));
        if (box.minX() <= visible.minX() + slack && box.minY() <= visible.minY() + slack &&
            box.maxX() >= visible.maxX() - slack && box.maxY() >= visible.maxY() - slack)
            return;
    }
    clipToOutline({{{corners[0], corners[1], corners[2], corners[3]},
                    {PathCommand::move(corners[0]), PathCommand::line(corners[1]), PathCommand::line(corners[2]),
                     PathCommand::line(corners[3])},
                    true}});
}

// On a page 100 by 200 with its corner at the origin, the point (10, 20) comes out at (10, 180)
// unturned, (20, 10) at 90, (90, 20) at 180 and (180, 90) at 270. Any other rotation is treated as
// none.
CGPoint VecState::pageToLayoutPoint(CGPoint p) const {
    const double dx = p.x - pageBounds.minX(), dy = p.y - pageBounds.minY();
    const double W = pageBounds.width(), H = pageBounds.height();
    switch (pageRotation) {
    case 90: return {dy, dx};
    case 180: return {W - dx, dy};
    case 270: return {H - dy, W - dx};
    default: return {dx, H - dy};
    }
}

// Has to agree with pageToLayoutPoint case by case. At 90, for example, x becomes y - y0 and y
// becomes x - x0, which are dy and dx there.
CGAffineTransform VecState::pageToLayoutTransform() const {
    const double x0 = pageBounds.minX(), y0 = pageBounds.minY();
    const double W = pageBounds.width(), H = pageBounds.height();
    switch (pageRotation) {
        case 90: return {0, 1, 1, 0, -y0, -x0};
        case 180: return {-1, 0, 0, 1, W + x0, -y0};
        case 270: return {0, -1, -1, 0, H + y0, W + x0};
        default: return {1, 0, 0, -1, -x0, H + y0};
    }
}

std::vector<CGPoint> VecState::pageToLayoutPoints(const std::vector<CGPoint>& points) const {
    std::vector<CGPoint> out;
    out.reserve(points.size());
    for (const CGPoint& p : points) out.push_back(pageToLayoutPoint(p));
    return out;
}

void VecState::pageToLayoutPoints(const std::vector<CGPoint>& points, std::vector<CGPoint>& out) const {
    out.resize(points.size());
    if (pageRotation == 90 || pageRotation == 180 || pageRotation == 270) {
        for (size_t k = 0; k < points.size(); ++k) out[k] = pageToLayoutPoint(points[k]);
        return;
    }
    // The page as it stands, the common case, without a turn to ask about
    // at every point: the same sums as pageToLayoutPoint's.
    const double minX = pageBounds.minX(), minY = pageBounds.minY(), H = pageBounds.height();
    for (size_t k = 0; k < points.size(); ++k) out[k] = {points[k].x - minX, H - (points[k].y - minY)};
}

// The pointer leads into the graphics state or the group stack, so it is good until either
// changes.
const std::string* VecState::blendOtherThanNormal() const {
    const auto other = [](const std::string& mode) { return mode != "Normal" && mode != "Compatible"; };
    if (other(gstate.blendMode)) return &gstate.blendMode;
    for (auto it = groupBlendStack.rbegin(); it != groupBlendStack.rend(); ++it)
        if (other(*it)) return &*it;
    return nullptr;
}

// The forms' alphas multiply, but a single mask constant applies: the state's own, or else the
// innermost group's. A fill alpha of 0.5 inside forms of 0.5 and 0.8 gives 0.2, and a constant of
// 0.5 makes it 0.1.
double VecState::effectiveFillAlpha() const {
    double a = gstate.fillAlpha;
    for (const auto& f : formAlphaStack) a *= f.fill;
    if (gstate.softMaskConstant) {
        a *= *gstate.softMaskConstant;
    } else if (!groupSoftMaskConstantStack.empty()) {
        a *= groupSoftMaskConstantStack.back();
    }
    return a;
}

// The state's own mask takes the place of the groups' masks; they are not combined, and of the
// groups the innermost counts.
std::shared_ptr<const LumMask> VecState::effectiveSoftMask() const {
    if (gstate.softMask) return gstate.softMask;
    if (!groupSoftMaskStack.empty()) return groupSoftMaskStack.back();
    return nullptr;
}

std::optional<ImportedGradient> VecState::effectiveSoftMaskGradient() const {
    if (gstate.softMaskGradient) return gstate.softMaskGradient;
    if (!groupSoftMaskGradientStack.empty()) return groupSoftMaskGradientStack.back();
    return std::nullopt;
}

std::optional<PDFParsedOperands::Entry> ContentScanner::takeParsed(size_t at) {
    auto& entries = parsedAhead.entries;
    while (parsedNext_ < entries.size() && entries[parsedNext_].start < at) ++parsedNext_;
    // An entry that starts further on is left for a later call. One that is taken is moved out and
    // passed, so it is given once.
    if (parsedNext_ == entries.size() || entries[parsedNext_].start != at) return std::nullopt;
    return std::move(entries[parsedNext_++]);
}

// Keeps the newest operands, those nearest the operator. With a bound of 100, push lets the stack
// reach 216 before this cuts it to 100, so each shift is paid for by many pushes.
void ContentScanner::trim() {
    if (stack.size() > maxOperands_)
        stack.erase(stack.begin(), stack.begin() + static_cast<std::ptrdiff_t>(stack.size() - maxOperands_));
}

std::optional<std::string> ContentScanner::popName() {
    if (stack.empty()) return std::nullopt;
    // The operand is taken off even when it is not a name, unlike popArray and popString, which
    // leave one of another kind in place.
    const PDFObj v = std::move(stack.back());
    stack.pop_back();
    if (const std::string* n = v.asName()) return *n;
    return std::nullopt;
}

std::optional<PDFArray> ContentScanner::popArray() {
    if (stack.empty() || !stack.back().isArray()) return std::nullopt;
    PDFArray a = *stack.back().asArray();
    stack.pop_back();
    return a;
}

std::optional<std::string> ContentScanner::popString() {
    if (stack.empty() || !stack.back().isString()) return std::nullopt;
    std::string s = *stack.back().asString();
    stack.pop_back();
    return s;
}

// Takes the unbroken run of numbers at the top, in the order written. From a name followed by 1 2
// 3 it returns 1, 2, 3 and leaves the name for popName.
std::vector<double> ContentScanner::popNumbers() {
    size_t first = stack.size();
    while (first > 0 && stack[first - 1].isNumber()) --first;
    std::vector<double> out;
    out.reserve(stack.size() - first);
    for (size_t k = first; k < stack.size(); ++k) out.push_back(*stack[k].asNumber());
    stack.resize(first);
    return out;
}

// The shape is read from the commands; the points just help to size the result. A subpath with
// points but no commands, such as a clip ring, therefore gives an empty list.
std::vector<CGPoint> flattenSubpath(const std::vector<CGPoint>& points, const std::vector<PathCommand>& commands) {
    std::vector<CGPoint> out;
    out.reserve(points.size() + commands.size() * 4);
    for (const PathCommand& c : commands) {
        // A curve needs a point to start from, so one that comes first gives its end alone.
        if (c.kind != PathCommand::Kind::curve || out.empty()) {
            out.push_back(c.point);
            continue;
        }
        const CGPoint p0 = out.back();
        // Starts at 1 because the curve's start is already in the list. At 12, u is 0 and the last
        // point is the curve's end.
        for (int k = 1; k <= 12; ++k) {
            const double t = k / 12.0, u = 1 - t;
            const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
            out.push_back({w0 * p0.x + w1 * c.control1.x + w2 * c.control2.x + w3 * c.point.x,
                           w0 * p0.y + w1 * c.control1.y + w2 * c.control2.y + w3 * c.point.y});
        }
    }
    return out;
}

// Looks at the turn at each corner: a ring that turns both left and right is not convex. For
// (0,0), (4,0), (1,1), (0,4) the first cross product is 4 and the second -8, so the answer is
// false. Turns within 1e-9 count as straight, and a ring with no other turns passes as convex.
bool isConvexRing(const std::vector<CGPoint>& p) {
    const size_t n = p.size();
    if (n < 3) return false;
    bool left = false, right = false;
    for (size_t i = 0; i < n; ++i) {
        const CGPoint a = p[i], b = p[(i + 1) % n], c = p[(i + 2) % n];
        const double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        if (cross > 1e-9) left = true;
        if (cross < -1e-9) right = true;
        if (left && right) return false;
    }
    return true;
}
