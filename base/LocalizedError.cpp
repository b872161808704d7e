/*
 * Supplies the out-of-line destructor and a default description that returns what().
 */
#include "base/LocalizedError.h"

namespace base {

LocalizedError::~LocalizedError() = default;

std::string LocalizedError::description() const { return what(); }

}  // namespace base
