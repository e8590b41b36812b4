#include "screens/presentation/RunPresentation.h"

#include "core/events/NumberFormat.h"

namespace keldra {

namespace {

bool scanStarted(const RunProgress& progress) {
    return progress.phase != RunPhase::preparing && progress.phase != RunPhase::checking;
}

bool copying(const RunProgress& progress) {
    return progress.phase == RunPhase::copying || progress.phase == RunPhase::uploading;
}

} // namespace

std::string runAmount(const RunMeter& meter, const RunProgress& progress) {
    if (const std::optional<int> percent = meter.percent()) {
        return std::to_string(*percent) + "%";
    }
    if (!scanStarted(progress)) {
        return {};
    }
    if (copying(progress)) {
        return formatCount(progress.filesDone) + " copied";
    }
    return formatCount(progress.scanned) + " checked";
}

} // namespace keldra
