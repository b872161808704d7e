#pragma once
// Workspaces written before pictures were stored compact hold them in the
// private raw form (4 bytes a pixel, as Base64 text). Once read, such
// pictures are rewritten as the compressed PNG of the same pixels, so that
// the document holds and saves them small.

#include <cstddef>
#include <vector>

#include "VeziDova/model/Layout.h"

// Every raw-form `dataUrl` and `originalDataUrl` of the pages' objects made
// compact, with exactly the same pixels. Texts that were one text stay one
// (the same characters are encoded once). A raw URL that does not parse is
// left as it is. The number of distinct texts rewritten.
size_t compactRawPictures(std::vector<Layout>& layouts);
