/*
 * Words for how far a run has come: a percent when the meter has one, else a count of files copied
 * or checked, chosen by the run's phase.
 */
#include "screens/presentation/RunPresentation.h"

#include "core/events/NumberFormat.h"

namespace keldra {

namespace {

bool scanStarted(const RunProgress& progress) {
    // Preparing and checking come before anything is counted, so both give an empty count.
    return progress.phase != RunPhase::preparing && progress.phase != RunPhase::checking;
}

bool copying(const RunProgress& progress) {
    return progress.phase == RunPhase::copying || progress.phase == RunPhase::uploading;
}

// The run's count so far, "<count><noun> copied" or "<count><noun> checked"; empty before the scan starts.
std::string countSoFar(const RunProgress& progress, const char* noun) {
    if (!scanStarted(progress)) {
        return {};
    }
    if (copying(progress)) {
        // Copying and uploading report files done; every other started phase reports files
        // scanned.
        return formatCount(progress.filesDone) + noun + " copied";
    }
    return formatCount(progress.scanned) + noun + " checked";
}

} // namespace

std::string runAmount(const RunMeter& meter, const RunProgress& progress) {
    if (const std::optional<int> percent = meter.percent()) {
        return std::to_string(*percent) + "%";
    }
    return countSoFar(progress, "");
}

std::string runCountWords(const RunProgress& progress) {
    return countSoFar(progress, " files");
}

} // namespace keldra
