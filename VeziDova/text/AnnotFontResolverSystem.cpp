// The resolver's font functions bound to the native helper layer. Kept apart
// from the resolver so that only this file depends on the native header.

#include "VeziDova/text/AnnotFontResolver.h"

#include <cmath>
#include <limits>

#include "native/QVNative.h"

NativeFontFunctions NativeFontFunctions::system() {
    NativeFontFunctions f;
    f.charAdvance = [](int32_t family, bool bold, bool italic, char32_t scalar, double px) {
        return qvFontCharAdvance(family, bold ? 1 : 0, italic ? 1 : 0, static_cast<uint32_t>(scalar), px);
    };
    f.textMetrics = [](int32_t family, bool bold, bool italic, double px) {
        AscentDescent ad;
        qvFontTextMetrics(family, bold ? 1 : 0, italic ? 1 : 0, px, &ad.ascent, &ad.descent);
        return ad;
    };
    f.outlineMetrics = [](int32_t family, bool bold, bool italic, double px) {
        UnderlineMetrics um;
        qvFontOutlineMetrics(family, bold ? 1 : 0, italic ? 1 : 0, px, &um.offset, &um.thickness);
        return um;
    };
    f.addMemory = [](const std::shared_ptr<const std::vector<uint8_t>>& bytes) {
        using Buffer = std::shared_ptr<const std::vector<uint8_t>>;
        if (!bytes || bytes->empty() || bytes->size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
            return false;
        // The layer reads the buffer in place and holds it while it does.
        const void* data = bytes->data();
        const auto count = static_cast<int32_t>(bytes->size());
        return qvFontAddMemoryInPlace(data, count, new Buffer(bytes),
                                      [](void* owner) { delete static_cast<Buffer*>(owner); }) == 1;
    };
    f.faceCharAdvance = [](const std::u16string& face, char32_t scalar, double px) {
        // The face's own advance at the size, as the vector outputs draw the
        // face: whole pixels of the rounded size would set each run of an
        // imported face narrower than it is drawn, and the next one over it.
        double em = 0;
        if (qvFaceGlyphAdvance(face.c_str(), static_cast<uint32_t>(scalar), &em) >= 0 && std::isfinite(em) && em >= 0)
            return em * px;
        return qvFaceCharAdvance(face.c_str(), static_cast<uint32_t>(scalar), px);
    };
    f.faceCharEm = [](const std::u16string& face, char32_t scalar) -> std::optional<double> {
        // As faceCharAdvance answers: em × px where the face has the glyph.
        double em = 0;
        if (qvFaceGlyphAdvance(face.c_str(), static_cast<uint32_t>(scalar), &em) >= 0 && std::isfinite(em) && em >= 0)
            return em;
        // Else its measure of the glyph: none at a size it measures at means
        // the face, or its glyph, is missing, and so at every size.
        if (qvFaceCharAdvance(face.c_str(), static_cast<uint32_t>(scalar), 12.0) < 0) return -1.0;
        return std::nullopt;
    };
    f.faceTextMetrics = [](const std::u16string& face, double px) -> std::optional<AscentDescent> {
        AscentDescent ad;
        if (qvFaceTextMetrics(face.c_str(), px, &ad.ascent, &ad.descent) != 1) return std::nullopt;
        return ad;
    };
    return f;
}
