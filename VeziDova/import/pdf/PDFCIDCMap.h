#pragma once
// The CMaps that take a composite font's codes to CIDs when they are not the
// identity: one embedded in the PDF as its Encoding stream, or a predefined
// one named by the Encoding (GBK-EUC-H, 90ms-RKSJ-H, KSC-EUC-H …) read from
// the files Debian's poppler-data installs. The reader walks the
// codespacerange, cidrange and cidchar sections line by line and follows one
// usecmap to a predefined CMap; it is no PostScript interpreter.
//
// Codes are held as numbers with their byte length; only codes of one and
// two bytes are kept, the ones a font's code-to-text table can hold.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct PDFCIDCMap {
    struct Range {
        uint32_t low = 0, high = 0;
        uint32_t cid = 0;  // of `low`
        int bytes = 1;
    };
    std::vector<Range> ranges;  // later entries win
    // Whether the codespace holds one-byte codes (mixed with two-byte ones
    // such a CMap decodes byte by byte where a byte is a code of its own).
    bool oneByteCodes = false;
    bool twoByteCodes = false;
    bool vertical = false;
};

// Predefined CMaps a usecmap names are looked up with this; none when unknown.
using PDFCMapLoader = std::shared_ptr<const PDFCIDCMap> (*)(std::string_view name);

// The CMap of a text; its usecmap goes through `loader` (none: not followed).
PDFCIDCMap parsePDFCIDCMap(std::string_view text, PDFCMapLoader loader = nullptr);

// A predefined CMap by name from poppler-data's folders, read once per
// process; null when it is not installed or holds no mapping.
std::shared_ptr<const PDFCIDCMap> pdfPredefinedCIDCMap(std::string_view name);
