#pragma once
// What a painted path becomes in the layout: nothing (invisible, hidden by
// the clip or a page background), a bitmap (a soft-masked fill) or one
// annotation dictionary per subpath. The path is always used up.

#include "VeziDova/import/pdf/PDFVecState.h"

void paintPDFPath(VecState& state, bool stroke, bool fill, bool evenOdd);
