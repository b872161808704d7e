#pragma once
// The rule of every recently-used list (recent files, colours, gradients):
// newest first, no repeats, at most a given number of entries.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace MRUList {

// Drops every entry for which matches(entry) says it stands for the same
// thing as element, puts element in front and cuts the list to limit
// entries. A limit below 0 counts as 0: the list is left empty.
template <typename T, typename Matches>
void push(T element, std::vector<T>& list, int64_t limit, Matches matches) {
    std::erase_if(list, [&](const T& existing) { return matches(existing); });
    list.insert(list.begin(), std::move(element));
    const size_t keep = limit > 0 ? static_cast<size_t>(limit) : 0;
    if (list.size() > keep) list.erase(list.begin() + static_cast<std::ptrdiff_t>(keep), list.end());
}

}  // namespace MRUList
