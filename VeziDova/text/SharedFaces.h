#pragma once
// Faces rebuilt alike held once. The pages of a long document rebuild the
// same faces page after page (a face at the kerning its pages set, at the
// advances they set it at): each page's rebuild is equal to the others', and
// every page keeps its faces to the end of the import.

#include <cstddef>
#include <memory>

#include "VeziDova/text/EmbeddedFontExtraction.h"

namespace EmbeddedFontImport {

// The face as a shared one: an equal face (same content id, bytes, kind and
// glyph count) that some owner still holds when there is one, else `face`
// itself. Only weak references are kept here, so a face goes when its last
// owner lets it go. Safe to call from several threads at once.
std::shared_ptr<const Extracted> sharedFace(Extracted face);
// How many faces `sharedFace` knows of that are still held somewhere.
size_t sharedFacesHeld();

}  // namespace EmbeddedFontImport
