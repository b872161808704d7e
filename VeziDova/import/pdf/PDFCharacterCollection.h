#pragma once
// The characters of Adobe's CJK character collections by CID. A composite
// font whose codes nothing else maps to characters (no ToUnicode map, a
// program without a usable `cmap`) still names its collection in its
// CIDSystemInfo, and each CID of Adobe-Japan1, -GB1, -CNS1, -Korea1 and -KR
// stands for a known character. The tables are Adobe's CID → UCS-2 CMaps as
// Debian's poppler-data installs them; they are read once per process, on
// first use, and are absent when the package is not installed.

#include <filesystem>
#include <memory>
#include <string_view>

#include "VeziDova/import/pdf/PDFFont.h"

// Where the predefined CMaps lie, one folder per collection.
inline const std::filesystem::path kPDFCMapFolder = "/usr/share/poppler/cMap";

// CID → text of the collection; null for Adobe-Identity, for a collection we
// do not know and when its table is not installed. Shared, never copied.
std::shared_ptr<const PDFCodeTextMap> pdfCharacterCollectionText(std::string_view registry,
                                                                 std::string_view ordering);

// The same from a CMap's text (the "Adobe-Japan1-UCS2" file); CIDs that the
// table sends to U+FFFD have no character.
PDFCodeTextMap parsePDFCollectionCMap(std::string_view text);
