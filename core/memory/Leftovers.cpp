#include "core/memory/Leftovers.h"

namespace keldra {

void Leftovers::takeShared(std::shared_ptr<const void> part) {
    {
        const std::lock_guard lock(mutex_);
        if (keeping_) {
            kept_.push_back(std::move(part));
            return;
        }
    }
    // Freed here, outside the lock, as the job would have freed it.
    part.reset();
}

void Leftovers::keepFromNow() {
    const std::lock_guard lock(mutex_);
    keeping_ = true;
}

std::size_t Leftovers::kept() const {
    const std::lock_guard lock(mutex_);
    return kept_.size();
}

} // namespace keldra
