/*
 * Turns a text style into a slot of the fixed font table and writes that table's dictionaries into
 * a document. The index, the resource name and the position in the returned ids agree, so a caller
 * can pair them by the same number.
 */
#include "VeziDova/export/PDFStandardFonts.h"

#include <string>

namespace PDFStandardFonts {

// Bold italic Courier gives 4 + 2 + 1 = 7, which resourceName turns into F8.
int fontIndex(bool monospace, bool bold, bool italic) {
    return (monospace ? 4 : 0) + (italic ? 2 : 0) + (bold ? 1 : 0);
}

std::string resourceName(int index) {
    return "F" + std::to_string(index + 1);
}

int64_t writeFontObject(std::string_view baseFont, PDFWriter& writer) {
    return writer.add(PDFValue::dict({{"Type", PDFValue::name("Font")},
                                      {"Subtype", PDFValue::name("Type1")},
                                      {"BaseFont", PDFValue::name(std::string(baseFont))},
                                      {"Encoding", PDFValue::name("WinAnsiEncoding")}}));
}

std::vector<int64_t> writeFontObjects(PDFWriter& writer) {
    std::vector<int64_t> ids;
    ids.reserve(baseFontNames.size());
    for (std::string_view name : baseFontNames) ids.push_back(writeFontObject(name, writer));
    return ids;
}

}  // namespace PDFStandardFonts
