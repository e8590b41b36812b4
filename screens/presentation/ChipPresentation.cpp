/*
 * Turns a BackupHealth into the signal chip's label, tone and full text. chipText builds on
 * chipLabel and adds either the run's amount from runAmount or the last success's clock time.
 */
#include "screens/presentation/ChipPresentation.h"

#include "app/model/StatusTexts.h"
#include "design/health/HealthPresentation.h"
#include "screens/presentation/RunPresentation.h"

#include <QString>

namespace keldra {

std::string chipLabel(const BackupHealth& health) {
    std::string words = HealthPresentation{health, OLTheme{}}.shortStatus();
    // Only a closing full stop goes: a status word without one keeps its last letter.
    if (!words.empty() && words.back() == '.') {
        words.pop_back();
    }
    // Upper-casing goes through QString, so letters beyond ASCII change case too: "Backing up."
    // becomes "BACKING UP".
    return QString::fromStdString(words).toUpper().toStdString();
}

StatusTone chipTone(const BackupHealth& health) {
    using Kind = BackupHealth::Kind;
    switch (health.kind()) {
    case Kind::protected_:
        return StatusTone::secure;
    case Kind::backingUp:
    case Kind::paused:
    case Kind::attention:
    case Kind::locked:
        return StatusTone::warning;
    case Kind::atRisk:
    case Kind::storageFull:
        return StatusTone::danger;
    case Kind::blocked:
        // A block leaves the switch and is toned by its reason below.
        break;
    }
    // An offline reason gives warning; any other reason, or none, gives danger.
    const bool offline = health.reason() && health.reason()->is<BlockReason::Offline>();
    return offline ? StatusTone::warning : StatusTone::danger;
}

std::string chipText(const BackupHealth& health, bool isRunning, const RunMeter& meter,
                     const RunProgress& progress, const std::optional<SystemTime>& lastSuccess) {
    std::string text = chipLabel(health);
    if (isRunning) {
        const std::string amount = runAmount(meter, progress);
        // Before the scan starts the amount is empty and the label stands alone; otherwise the
        // result reads like "BACKING UP · 41%".
        return amount.empty() ? text : text + " \u00b7 " + amount;
    }
    // Only a protected health shows its last success time; any other state without a run shows the
    // bare label.
    if (lastSuccess && health.kind() == BackupHealth::Kind::protected_) {
        return text + " \u00b7 " + formatClockTime(*lastSuccess);
    }
    return text;
}

} // namespace keldra
