#pragma once
// A run's figure on a progress bar, the same on every bar that shows the run (the Overview's, the Activity
// card's, the popover's).

#include "core/events/RunMeter.h"
#include "core/events/RunProgress.h"

namespace keldra {

class OLProgressBar;

// The share of the known total done; while none is known, busy, a reader told the count so far in words
// ("12,040 files copied").
void showRunOn(OLProgressBar& bar, const RunMeter& meter, const RunProgress& progress);

} // namespace keldra
