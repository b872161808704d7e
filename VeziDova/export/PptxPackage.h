#pragma once
// A complete PowerPoint package from finished slides and their media files:
// the presentation, one slide master with one blank layout and one theme,
// the document properties, a part and a relationship part per slide, and the
// media, in one stored ZIP archive built in memory or streamed.
//
// All slides take the size of the first one (a 960 × 540 pixel page when
// there is none). Media names are bare file names; the slides refer to them
// as "../media/" and the name. Nothing is checked against the slides: the
// slide producers add each medium together with its relationship.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/codecs/PPTXMiniZip.h"
#include "VeziDova/codecs/ZipWriter.h"
#include "VeziDova/export/PptxSlideBuilder.h"

namespace PptxPackage {

using Media = std::map<std::string, std::vector<uint8_t>>;

// The default slide size in EMU (960 × 540 pixels, 16:9).
inline constexpr int64_t defaultSlideCx = 9144000;
inline constexpr int64_t defaultSlideCy = 5143500;

// The package bytes. An absent slide is written as an empty one. Throws
// ZipWriterError only when the archive would exceed what a plain ZIP file can
// hold (more than 65535 entries or 4 GiB).
std::vector<uint8_t> write(const std::vector<std::shared_ptr<PptxSlideBuilder>>& slides, const Media& media);

// The same package written as it is made, so that the slides and pictures of
// a long deck are never all in memory: each slide's parts and each medium go
// to the output when added, the parts that name every slide and every kind
// of medium after the last slide. The parts and their bytes are those of
// write(); only their order in the archive differs. Every call throws
// ZipWriterError as write() does, and whatever the output throws.
class StreamWriter {
public:
    explicit StreamWriter(ZipWriter::Output output);

    // The next slide; an absent one is written as an empty slide. The first
    // gives the presentation its size.
    void addSlide(const PptxSlideBuilder* slide);
    void addMedium(std::string_view name, std::span<const uint8_t> bytes);
    // The presentation's own parts and the archive's directory.
    void finish();

    size_t slideCount() const { return slides_; }

private:
    ZipWriter zip_;
    size_t slides_ = 0;
    int64_t cx_ = defaultSlideCx;
    int64_t cy_ = defaultSlideCy;
    std::set<std::string> extensions_;
};

// The lower-cased text after the last dot of the name's last path component;
// empty when it has none.
inline std::string mediaExtension(std::string_view name) { return PPTXMiniZip::mediaExtension(name); }

}  // namespace PptxPackage
