#pragma once
// A complete PowerPoint package from finished slides and their media files:
// the presentation, one slide master with one blank layout and one theme,
// the document properties, a part and a relationship part per slide, and the
// media, in one stored ZIP archive built in memory.
//
// All slides take the size of the first one (a 960 × 540 pixel page when
// there is none). Media names are bare file names; the slides refer to them
// as "../media/" and the name. Nothing is checked against the slides: the
// slide producers add each medium together with its relationship.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/codecs/PPTXMiniZip.h"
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

// The lower-cased text after the last dot of the name's last path component;
// empty when it has none.
inline std::string mediaExtension(std::string_view name) { return PPTXMiniZip::mediaExtension(name); }

}  // namespace PptxPackage
