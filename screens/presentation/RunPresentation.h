#pragma once
// How far a run has come, in the words and numbers every view shows (the orb, the run bars, the percents,
// the chips, the signal rows, the drive's row). The bar itself is the model's RunMeter. Qt-free.

#include "core/events/RunMeter.h"
#include "core/events/RunProgress.h"

#include <optional>
#include <string>

namespace keldra {

// The short figure beside a bar: "41%", or while the bar is busy "41,230 copied" (copying as the scan goes
// on) or "120,500 checked" (scanning); empty before the scan starts.
std::string runAmount(const RunMeter& meter, const RunProgress& progress);

// What a busy bar tells a reader in place of a share: "12,040 files copied" (copying as the scan goes on) or
// "120,500 files checked" (scanning); empty before the scan starts.
std::string runCountWords(const RunProgress& progress);

} // namespace keldra
