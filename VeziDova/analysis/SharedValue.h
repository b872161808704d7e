#pragma once
// Values shared between the model and its undo steps: held through
// shared_ptr<const T>, never changed while anyone else holds them. A change
// goes through ownValue, which first gives the holder a copy of its own when
// the value is shared.

#include <memory>
#include <utility>

template <class T>
std::shared_ptr<const T> shareValue(T value) {
    return std::make_shared<T>(std::move(value));
}

// The value for changing, after making `holder` its only owner. Every shared
// value is made by shareValue as a non-const T, so changing it through the
// one pointer left to it is well defined.
template <class T>
T& ownValue(std::shared_ptr<const T>& holder) {
    if (!holder)
        holder = shareValue(T{});
    else if (holder.use_count() > 1)
        holder = shareValue(T(*holder));
    return const_cast<T&>(*holder);
}
