#pragma once
// How full the Keldra is, by the one rule the health, the banners and the run's notices share: a notice
// that said "99% full" beside a banner saying "full" told the user two things at once.

#include "service/types/KeldraStatus.h"

#include <optional>

namespace keldra {

inline constexpr double fullRatio = 0.995;
inline constexpr double nearlyFullRatio = 0.9;

// used / quota when the status is known and has a quota.
inline std::optional<double> usedRatio(const std::optional<KeldraStatus>& status) {
    if (!status || status->quotaBytes.value < 1) {
        return std::nullopt;
    }
    return static_cast<double>(status->usedBytes.value) / static_cast<double>(status->quotaBytes.value);
}

// Full: a run was refused for lack of space, or the status shows no room left. A start that only reads the
// status warns as a run that met it did.
inline bool keldraFull(bool refused, const std::optional<KeldraStatus>& status) {
    const auto ratio = usedRatio(status);
    return refused || (ratio && *ratio >= fullRatio);
}

} // namespace keldra
