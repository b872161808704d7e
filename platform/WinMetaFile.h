#pragma once
// Windows-format (16-bit) metafiles read as enhanced metafiles: the entry
// Windows offers for that (WinMetaFile.cpp), and what the last conversion
// could not carry over.

#include <string>
#include <vector>

#include "platform/Win32.h"

struct HMETAFILE__ {
    int unused;
};
using HMETAFILE = HMETAFILE__*;

inline constexpr LONG MM_ISOTROPIC = 7;
inline constexpr LONG MM_ANISOTROPIC = 8;

struct METAFILEPICT {
    LONG mm = MM_ANISOTROPIC;
    LONG xExt = 0;  // 0.01 mm
    LONG yExt = 0;
    HMETAFILE hMF = nullptr;
};

// A Windows-format metafile's records, without the placeable header some
// files put before them, converted to an enhanced metafile. The picture's
// size comes from picture where it gives one (extents in 0.01 mm), else
// from the first window extent the records set, a unit a pixel at 96 per
// inch. Null, with ERROR_INVALID_DATA, for bytes without a header or a size.
HENHMETAFILE SetWinMetaFileBits(UINT size, const BYTE* bits, HDC reference, const METAFILEPICT* picture);

namespace platform {

// The records the last SetWinMetaFileBits on this thread met and could not
// carry over as drawing, by name ("BitBlt", "ExcludeClipRect", or the
// function number), each once.
std::vector<std::string> winMetaFileRecordsNotConverted();

}  // namespace platform
