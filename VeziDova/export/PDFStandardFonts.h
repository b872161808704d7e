#pragma once
// The eight standard Type 1 fonts every PDF reader has: Helvetica and Courier
// in their four styles. A document writes their font objects once, and every
// page names them F1 to F8, so text in the WinAnsi code page costs no font
// data at all.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "VeziDova/export/PDFWriter.h"

namespace PDFStandardFonts {

// In resource order: entry i is "F" + (i + 1). The index of a style is
// fontIndex below.
inline constexpr std::array<std::string_view, 8> baseFontNames = {
    "Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Courier",   "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
};

// 4 × monospace + 2 × italic + bold.
int fontIndex(bool monospace, bool bold, bool italic);

// "F1" … "F8" for the index.
std::string resourceName(int index);

// One WinAnsi-encoded Type 1 font dictionary under the writer's next number,
// which is returned.
int64_t writeFontObject(std::string_view baseFont, PDFWriter& writer);

// All eight in table order; their numbers in the same order.
std::vector<int64_t> writeFontObjects(PDFWriter& writer);

}  // namespace PDFStandardFonts
