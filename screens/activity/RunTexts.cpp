/*
 * Turns a recorded run's status, phase and figures into the words and colours the Activity page
 * shows. The dot colour is derived from the chip's tone through runStatusTone, so the two always
 * agree, and runDetailRows builds its Duration row with runDurationText and its counts with the
 * local count helper. Each switch is followed by a return that covers a value outside the listed
 * cases.
 */
#include "screens/activity/RunTexts.h"

#include "core/events/ByteCount.h"
#include "core/events/Formatters.h"
#include "core/events/NumberFormat.h"
#include "design/theme/OLColor.h"

#include <chrono>

namespace keldra {

namespace {
// The one text every empty cell shows: a duration with no end to measure to, or an Uploaded cell
// for a run that uploaded no files.
const QString dash = QStringLiteral("\u2014");

// Counts go through the shared number format so the detail rows and the failures heading write
// numbers alike.
QString count(std::int64_t value) {
    return QString::fromStdString(formatCount(value));
}
} // namespace

QString runStatusTitle(RunStatus status) {
    switch (status) {
    case RunStatus::running:
        return QStringLiteral("Running");
    case RunStatus::succeeded:
        return QStringLiteral("Completed");
    case RunStatus::partial:
        return QStringLiteral("Completed with issues");
    case RunStatus::failed:
        return QStringLiteral("Failed");
    case RunStatus::cancelled:
        return QStringLiteral("Stopped");
    case RunStatus::paused:
        return QStringLiteral("Paused for review");
    case RunStatus::blocked:
        return QStringLiteral("Blocked");
    }
    // A status outside the listed cases reads as failed, matching the danger tone runStatusTone
    // gives it.
    return QStringLiteral("Failed");
}

StatusTone runStatusTone(RunStatus status) {
    switch (status) {
    case RunStatus::succeeded:
        return StatusTone::secure;
    case RunStatus::failed:
    case RunStatus::blocked:
        return StatusTone::danger;
    case RunStatus::running:
    case RunStatus::partial:
    case RunStatus::cancelled:
    case RunStatus::paused:
        return StatusTone::warning;
    }
    return StatusTone::danger;
}

OLRgba runStatusDotColor(RunStatus status) {
    // runStatusTone never returns info, but info is listed so every tone has a colour; it takes
    // the warning colour.
    switch (runStatusTone(status)) {
    case StatusTone::secure:
        return OLColor::toneSecure;
    case StatusTone::danger:
        return OLColor::toneDanger;
    case StatusTone::warning:
    case StatusTone::info:
        return OLColor::toneWarning;
    }
    return OLColor::toneWarning;
}

QString runPhaseLabel(RunPhase phase) {
    switch (phase) {
    case RunPhase::preparing:
        return QStringLiteral("Preparing");
    case RunPhase::checking:
        return QStringLiteral("Checking your Keldra");
    case RunPhase::scanning:
        return QStringLiteral("Looking for changes");
    case RunPhase::uploading:
        return QStringLiteral("Uploading");
    case RunPhase::copying:
        return QStringLiteral("Copying to drive");
    case RunPhase::cleaning:
        return QStringLiteral("Tidying old versions");
    }
    return QStringLiteral("Preparing");
}

QString runDurationText(const RunRecord& run, std::optional<SystemTime> now) {
    // A recorded finish wins over `now`, so a finished run shows its fixed duration even when a
    // clock is passed; with neither, there is nothing to measure to.
    const std::optional<SystemTime> end = run.finishedAt ? run.finishedAt : now;
    if (!end) {
        return dash;
    }
    // Started at 10:00:00 and ended at 10:01:30 gives 90 seconds; an end before the start gives a
    // negative count, held at zero by the max below.
    const double seconds = std::chrono::duration<double>(*end - run.startedAt).count();
    return QString::fromStdString(formatDuration(std::max(0.0, seconds)));
}

QString runUploadedCell(const RunRecord& run) {
    // Goes by the number of files uploaded, not the bytes: a run that uploaded none shows the dash
    // whatever uploadedBytes holds.
    if (run.uploaded < 1) {
        return dash;
    }
    return QString::fromStdString(formatByteCount(run.uploadedBytes));
}

std::vector<DataRowModel> runDetailRows(const RunRecord& run, std::optional<SystemTime> now) {
    // Listed in the card's order; only Failed takes a tone, and only from one failure up. Uploaded
    // joins the file count and byte count with a middle dot.
    std::vector<DataRowModel> rows{
        {QStringLiteral("Trigger"), QString::fromStdString(run.trigger), std::nullopt, false},
        {QStringLiteral("Files checked"), count(run.scanned), std::nullopt, false},
        {QStringLiteral("Uploaded"),
         count(run.uploaded) + QStringLiteral(" \u00B7 ") +
             QString::fromStdString(formatByteCount(run.uploadedBytes)),
         std::nullopt, false},
        {QStringLiteral("Unchanged content"), count(run.skipped), std::nullopt, false},
        {QStringLiteral("Failed"), count(run.failed),
         run.failed >= 1 ? std::optional<StatusTone>(StatusTone::warning) : std::nullopt, false},
        {QStringLiteral("Old copies removed"), count(run.removed), std::nullopt, false},
        {QStringLiteral("Duration"), runDurationText(run, now), std::nullopt, false},
    };
    return rows;
}

QString failuresHeading(std::size_t value) {
    // The size is cast to the signed count the number format takes.
    return QStringLiteral("Not backed up \u00B7 ") + count(static_cast<std::int64_t>(value));
}

} // namespace keldra
