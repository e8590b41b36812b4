#pragma once
// The small texts the status lines are made of, shared by the model's sentences and the screens.

#include "core/events/Formatters.h"
#include "core/events/RunPhase.h"
#include "core/events/RunProgress.h"
#include "core/seams/Clock.h"
#include "service/api/GeoGuard.h"

#include <string>

namespace keldra {

// "Preparing", "Checking your Keldra", "Looking for changes", "Uploading", "Copying to drive",
// "Tidying old versions".
std::string phaseLabel(RunPhase phase);

// The counts so far while a run's total may still grow: "120,500 checked" while its scan walks the files,
// "41,230 copied · 120,500 checked" once it copies as the scan goes on. Empty before the scan starts.
std::string runCountsSoFar(const RunProgress& progress);

// The places a country rule names, for the banner that warns about it: region names in the order of their
// codes, six at most and then " and <n> more"; "anywhere except …" for a rule that allows only some.
std::string countryRulePlaces(const GeoGuard::Rule& rule);

} // namespace keldra
