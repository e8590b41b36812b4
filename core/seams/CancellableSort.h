#pragma once

#include "core/seams/CancelToken.h"

#include <algorithm>
#include <cstdint>

namespace keldra {

// std::stable_sort that gives up once `cancel` is requested (checked every 4,096 comparisons), throwing
// CancelledError: a sort of hundreds of thousands of paths takes seconds on a busy machine, and a cancelled
// listing must not finish it first. Given up, the range holds every element it held or a moved-from one in
// no set order: only for what is thrown away when cancelled.
template <class Iterator, class Less>
void cancellableStableSort(Iterator first, Iterator last, Less less, const CancelToken& cancel) {
    std::uint32_t compared = 0;
    std::stable_sort(first, last, [&](const auto& a, const auto& b) {
        if ((++compared & 4095U) == 0) {
            throwIfCancelled(cancel);
        }
        return less(a, b);
    });
}

} // namespace keldra
