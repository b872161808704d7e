#pragma once
// Slot checks shared by the layout document's write paths: a write aimed at
// a slot applies only while the object there still carries the expected id.

#include <cstdint>
#include <string>

#include "VeziDova/model/SharedList.h"

namespace LayoutDocSlots {

template <class T>
bool holds(const SharedList<T>& list, int64_t slot, const std::string& id) {
    return slot >= 0 && slot < static_cast<int64_t>(list.size()) && list[static_cast<size_t>(slot)].id == id;
}

}  // namespace LayoutDocSlots
