#pragma once
// Moved beside the other layout helpers; this name stays for existing includes.
#include "VeziDova/layout/SelectionExportGeometry.h"
