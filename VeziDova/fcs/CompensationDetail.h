#pragma once
// Pieces shared by Compensation and CompMath; not for other callers.

#include <cstddef>
#include <string>
#include <vector>

#include "VeziDova/fcs/Compensation.h"

namespace CompensationDetail {

// More matched detectors than any instrument has. A matrix read from a file
// can name thousands; inverting and applying one that size would stall the
// caller for minutes, so such a matrix is treated as unusable.
inline constexpr size_t kMaxMatchedChannels = 1024;

// As many rows as names, each exactly that long.
bool matrixIsSquare(const std::vector<std::string>& names, const Compensation::Matrix& mat);

// Inverse of the sub-matrix whose rows and columns are the given matrix
// indices, in that order.
Compensation::Matrix subMatrixInverse(const Compensation::Matrix& mat, const std::vector<size_t>& matrixIndices);

// Tests run the baseline (non-AVX2) kernel on machines that have AVX2, to
// check that both give the same bits.
void allowAvx2ForTesting(bool allow);

}  // namespace CompensationDetail
