#pragma once
// Random (version 4) UUIDs in their 36-character text form, for identifiers
// that must not collide with any other document's.

#include <string>

namespace base {

// "xxxxxxxx-xxxx-4xxx-Nxxx-xxxxxxxxxxxx" in lower-case hexadecimal, N one of
// 8, 9, a, b; 122 random bits from the system's random source.
std::string randomUuid();

}  // namespace base
