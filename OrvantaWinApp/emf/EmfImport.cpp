// The metafile import entry: the header's reference device gives the scale
// from device units to design pixels, a probe walk reads what the metafile
// comments say about the picture, the interpretation walk hands each record
// to its handler, and the objects land at the drop point as one undoable
// group.

#include <cmath>
#include <limits>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/emf/EmfImport.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "VeziDova/layout/ImportPlacement.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "base/NumberFormat.h"
#include "platform/EmfFormat.h"

namespace {

constexpr uint32_t kGdiComment = 70;
constexpr uint32_t kFirstDrawnType = 2;
constexpr uint32_t kLastDrawnType = 118;

bool isBitmapRecord(uint32_t type) {
    return type == 76 || type == 77 || type == 80 || type == 81 || type == 114 || type == 116;
}

bool transparentOrNone(const std::optional<std::string>& color) {
    const std::string c = color.value_or("transparent");
    return c == "transparent" || c == "none";
}

bool closeEnough(const std::optional<double>& a, const std::optional<double>& b) {
    if (!a || !b) return !a && !b;
    return std::abs(*a - *b) <= 0.05;
}

std::string d(double v) { return base::formatShortestWithFraction(v); }

struct HeaderScale {
    RECT bounds{};
    RECT frame{};
    double boundsW = 0, boundsH = 0, frameWmm = 0, frameHmm = 0;
    double pxPerDeviceX = 0, pxPerDeviceY = 0;
    // The picture frame in the design pixels the objects come out in.
    EmfDesignFrame designFrame;
};

// Millimetres to design pixels, at 96 per inch.
double designPx(double mm) { return mm / 25.4 * 96; }

// Nothing for an unreadable header, empty or negative extents, or extents
// whose differences do not fit in 32 bits.
std::optional<HeaderScale> readHeaderScale(HENHMETAFILE metafile) {
    ENHMETAHEADER header{};
    if (GetEnhMetaFileHeader(metafile, sizeof header, &header) == 0) return std::nullopt;
    HeaderScale s;
    s.bounds = header.rclBounds;
    s.frame = header.rclFrame;
    const int64_t bw = int64_t(s.bounds.right) - s.bounds.left, bh = int64_t(s.bounds.bottom) - s.bounds.top;
    const int64_t fw = int64_t(s.frame.right) - s.frame.left, fh = int64_t(s.frame.bottom) - s.frame.top;
    constexpr int64_t limit = std::numeric_limits<int32_t>::max();
    if (bw <= 0 || bh <= 0 || fw <= 0 || fh <= 0 || bw > limit || bh > limit || fw > limit || fh > limit)
        return std::nullopt;
    s.boundsW = double(bw);
    s.boundsH = double(bh);
    s.frameWmm = fw / 100.0;
    s.frameHmm = fh / 100.0;
    s.designFrame.w = designPx(s.frameWmm);
    s.designFrame.h = designPx(s.frameHmm);
    // Device units are pixels of the reference device the metafile was
    // recorded for: its size in pixels and millimetres turns them into
    // lengths, and the frame, in 0.01 mm of the same device, is where the
    // picture lies. The drawn bounds only say what the records touch, and
    // programs that record through a world transform often get them wrong.
    // The device's size in micrometres, where the header holds it, is the
    // exact form of its size in whole millimetres. Without a reference
    // device the bounds stand for the frame.
    const SIZE dev = header.szlDevice, mm = header.szlMillimeters, um = header.szlMicrometers;
    const bool micrometres = um.cx > 0 && um.cy > 0;
    if (dev.cx > 0 && dev.cy > 0 && (micrometres || (mm.cx > 0 && mm.cy > 0))) {
        s.pxPerDeviceX = designPx(micrometres ? um.cx / 1000.0 / dev.cx : double(mm.cx) / dev.cx);
        s.pxPerDeviceY = designPx(micrometres ? um.cy / 1000.0 / dev.cy : double(mm.cy) / dev.cy);
        s.designFrame.x = designPx(s.frame.left / 100.0);
        s.designFrame.y = designPx(s.frame.top / 100.0);
    } else {
        s.pxPerDeviceX = designPx(s.frameWmm / s.boundsW);
        s.pxPerDeviceY = designPx(s.frameHmm / s.boundsH);
        s.designFrame.x = s.bounds.left * s.pxPerDeviceX;
        s.designFrame.y = s.bounds.top * s.pxPerDeviceY;
    }
    return s;
}

}  // namespace

int interpretEmfRecordWin(EmfRecordBytes record) {
    if (record.size() < 8) return 1;
    EmfImportContext& c = EmfImportContext::shared();
    const uint32_t type = emfU32(record, 0);
    c.seenRecordTypes.push_back(type);
    const EmfPlusState& plus = EmfPlusState::shared();
    if (plus.probing) {
        if (type == kGdiComment) interpretEmfPlusCommentWin(record);
        return 1;
    }
    if (type < kFirstDrawnType || type > kLastDrawnType) return 1;
    if (type == kGdiComment) {
        interpretEmfPlusCommentWin(record);
        return 1;
    }
    if (type == emf::EMR_EXTTEXTOUTW || type == 83) {
        importEmfTextWin(record, type == emf::EMR_EXTTEXTOUTW);
        return 1;
    }
    if (isBitmapRecord(type)) {
        if (!plus.suppressClassicRaster || plus.lastRecordWasGetDC) applyEmfBitmapRecordWin(record);
        return 1;
    }
    if (applyEmfStateRecordWin(record)) return 1;
    applyEmfDrawingRecordWin(record);
    return 1;
}

int enumEnhMetafileProcWin(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM) {
    if (!record) return 1;
    return interpretEmfRecordWin(
        EmfRecordBytes(reinterpret_cast<const uint8_t*>(record), static_cast<size_t>(record->nSize)));
}

std::optional<std::vector<Annotation>> emfAnnotationsOfMetafileWin(HENHMETAFILE metafile) {
    const std::optional<HeaderScale> s = readHeaderScale(metafile);
    if (!s) return std::nullopt;
    EmfImportContext::reset();
    EmfPlusState::reset();
    EmfImportContext& c = EmfImportContext::shared();
    c.designPxPerDeviceX = s->pxPerDeviceX;
    c.designPxPerDeviceY = s->pxPerDeviceY;
    dlog("EMFDIAG-READ: rclBounds=(" + std::to_string(s->bounds.left) + "," + std::to_string(s->bounds.top) + "," +
         std::to_string(s->bounds.right) + "," + std::to_string(s->bounds.bottom) + ") rclFrame=(" +
         std::to_string(s->frame.left) + "," + std::to_string(s->frame.top) + "," + std::to_string(s->frame.right) +
         "," + std::to_string(s->frame.bottom) + ") boundsWH=(" + d(s->boundsW) + "," + d(s->boundsH) +
         ") frameWHmm=(" + d(s->frameWmm) + "," + d(s->frameHmm) + ") designPxPerDeviceXY=(" +
         d(c.designPxPerDeviceX) + "," + d(c.designPxPerDeviceY) + ")");

    EmfPlusState& plus = EmfPlusState::shared();
    plus.probing = true;
    plus.emfPlusVectorDrawing = false;
    EnumEnhMetaFile(nullptr, metafile, enumEnhMetafileProcWin, nullptr, nullptr);
    plus.probing = false;
    plus.suppressClassicRaster = plus.emfPlusVectorDrawing && plus.dual;
    resetEmfPlusStateWin();
    EmfImportContext::shared().seenRecordTypes.clear();
    const auto text = [](bool v) { return v ? "true" : "false"; };
    dlog(std::string("EMFDIAG-VECTORFIRST: dual=") + text(plus.dual) +
         " emfPlusVectorDrawing=" + text(plus.emfPlusVectorDrawing) +
         " suppressClassicRaster=" + text(plus.suppressClassicRaster));

    if (!EnumEnhMetaFile(nullptr, metafile, enumEnhMetafileProcWin, nullptr, nullptr)) return std::nullopt;
    return EmfImportContext::shared().annots;
}

std::optional<EmfDesignFrame> emfDesignFrameWin(HENHMETAFILE metafile) {
    const std::optional<HeaderScale> s = readHeaderScale(metafile);
    if (!s) return std::nullopt;
    return s->designFrame;
}

bool importEnhMetaFileWin(HENHMETAFILE metafile, double dropX, double dropY) {
    std::optional<std::vector<Annotation>> annots = emfAnnotationsOfMetafileWin(metafile);
    if (!annots || annots->empty()) return false;
    std::vector<Annotation> placed =
        ImportPlacement::placeAnnotations(std::move(*annots), dropX, dropY, std::nullopt, 1.0);
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return false;
    doc->insertAnnotations(std::move(placed), true, true, true);
    redrawLayoutAfterEdit(true);
    return true;
}

EmfImportFlags emfImportFlagsWin() {
    const EmfPlusState& p = EmfPlusState::shared();
    return EmfImportFlags{p.dual, p.emfPlusVectorDrawing, p.suppressClassicRaster};
}

bool isFillOnlyBezierWin(const Annotation& a) {
    return a.type == "bezier" && !transparentOrNone(a.fillColor) && transparentOrNone(a.color);
}

bool isStrokeOnlyBezierWin(const Annotation& a) {
    return a.type == "bezier" && transparentOrNone(a.fillColor) && !transparentOrNone(a.color) && a.size &&
           *a.size > 0.001;
}

bool sameBezierCommandsWin(const std::vector<BezierCmd2>& a, const std::vector<BezierCmd2>& b) {
    if (a.empty() || a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const BezierCmd2& p = a[i];
        const BezierCmd2& q = b[i];
        if (p.cmd != q.cmd) return false;
        if (!closeEnough(p.x, q.x) || !closeEnough(p.y, q.y) || !closeEnough(p.x1, q.x1) ||
            !closeEnough(p.y1, q.y1) || !closeEnough(p.x2, q.x2) || !closeEnough(p.y2, q.y2))
            return false;
    }
    return true;
}

bool mergeFillStrokeTwinWin(const Annotation& annotation, std::vector<Annotation>& annots) {
    if (!annotation.commands || annots.empty()) return false;
    Annotation& last = annots.back();
    const bool fillThenStroke = isFillOnlyBezierWin(last) && isStrokeOnlyBezierWin(annotation);
    const bool strokeThenFill = isStrokeOnlyBezierWin(last) && isFillOnlyBezierWin(annotation);
    if (!fillThenStroke && !strokeThenFill) return false;
    if (!last.commands || !sameBezierCommandsWin(*last.commands, *annotation.commands)) return false;
    Annotation merged = fillThenStroke ? last : annotation;
    const Annotation& stroke = fillThenStroke ? annotation : last;
    merged.color = stroke.color;
    merged.size = stroke.size;
    merged.strokeOpacity = stroke.strokeOpacity;
    last = std::move(merged);
    return true;
}
