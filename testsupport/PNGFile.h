#pragma once
// A PNG file read as three bytes a pixel over white, for tests that lay the
// program's rendering beside another reader's.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct RgbPicture {
    int64_t width = 0, height = 0;
    std::vector<uint8_t> rgb;  // three bytes a pixel, over white
};

// Nothing when the file is missing or not a PNG libpng reads.
std::optional<RgbPicture> readPNGOverWhite(const std::filesystem::path& path);

// The share of their ink two pictures drawn at `block` × 72 dpi have in
// common, from their top-left corners, judged at 72 dpi as the page sweep
// judges pages: blocks of `block` × `block` pixels whose mean grey is below
// 200. `inked` counts the blocks either picture inks.
double inkIoUAt72Dpi(const RgbPicture& a, const RgbPicture& b, int64_t block, size_t* inked = nullptr);

// A PDF and our PDF export of it, each drawn at 288 dpi from its top-left
// corner: the source by MuPDF (mutool draw) and by poppler (pdftoppm), the
// export by poppler. The pictures are written into `dir`. Nothing, with
// `error` saying which reader failed, when a drawing cannot be made or read.
struct ReaderDrawings {
    RgbPicture ours, mupdf, poppler;
};
std::optional<ReaderDrawings> drawnByReadersAt288Dpi(const std::filesystem::path& source,
                                                     const std::filesystem::path& exported,
                                                     const std::filesystem::path& dir, std::string* error);

// The ink our export and MuPDF's drawing share with poppler's drawing of the
// source, judged as inkIoUAt72Dpi judges it; `inked` counts the blocks MuPDF's
// or poppler's drawing inks.
struct InkBesideReaders {
    double ours = 0, mupdf = 0;
    size_t inked = 0;
};
InkBesideReaders inkBesideReaders(const ReaderDrawings& drawings);

// `source` converted by orv-convert into our PDF export `exported`, both
// drawn by the readers into `dir` and judged as inkBesideReaders judges
// them. Nothing, with `error` saying which step failed, when the conversion
// or a drawing fails.
std::optional<InkBesideReaders> inkOfOurExport(const std::filesystem::path& source,
                                               const std::filesystem::path& exported, const std::filesystem::path& dir,
                                               std::string* error);

}  // namespace testsupport
