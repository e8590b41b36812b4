/*
 * Turns a run's phase and counts, and a country rule's codes, into the short strings the status
 * lines are built from.
 */
#include "app/model/StatusTexts.h"

#include "core/events/Formatters.h"
#include "core/events/NumberFormat.h"
#include "core/events/RegionNames.h"

#include <fmt/format.h>

namespace keldra {

std::string runCountsSoFar(const RunProgress& progress) {
    // Before the scan there is no count worth showing, so the empty string tells callers to show
    // none.
    if (progress.phase == RunPhase::preparing || progress.phase == RunPhase::checking) {
        return {};
    }
    const std::string checked = formatCount(progress.scanned) + " checked";
    // Only copying and uploading add the files-done count; scanning and cleaning show the checked
    // count alone.
    if (progress.phase == RunPhase::copying || progress.phase == RunPhase::uploading) {
        return formatCount(progress.filesDone) + " copied \u00b7 " + checked;
    }
    return checked;
}

std::string phaseLabel(RunPhase phase) {
    switch (phase) {
    case RunPhase::preparing:
        return "Preparing";
    case RunPhase::checking:
        return "Checking your Keldra";
    case RunPhase::scanning:
        return "Looking for changes";
    case RunPhase::uploading:
        return "Uploading";
    case RunPhase::copying:
        return "Copying to drive";
    case RunPhase::cleaning:
        return "Tidying old versions";
    }
    // Reached only for a value outside the listed enumerators.
    return "Preparing";
}

std::string countryRulePlaces(const GeoGuard::Rule& rule) {
    // Counting continues past the cap so the remainder can be named. With 9 codes, six names are
    // listed followed by " and 3 more".
    constexpr std::size_t shown = 6;
    std::string list;
    std::size_t count = 0;
    // The codes are a sorted set: ascending order of the code text.
    for (const std::string& code : rule.codes) {
        if (count < shown) {
            list += (count == 0 ? "" : ", ") + regionName(code);
        }
        ++count;
    }
    if (count > shown) {
        list += fmt::format(" and {} more", count - shown);
    }
    // Only an allow-only rule gets the prefix; any other kind shows the list as it is.
    return rule.kind == GeoGuard::Rule::Kind::allowOnly ? "anywhere except " + list : list;
}

} // namespace keldra
