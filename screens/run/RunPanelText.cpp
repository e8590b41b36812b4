/*
 * Builds the Overview run panel's texts from the model: a fixed sequence of label and value rows,
 * and a single "next run" line. The rows run last backup, next run, stage and progress while a run
 * goes, files, protected size, Keldra usage when a quota is known, encryption, key, versions, and
 * failed files when the last run had any. Each has an overload that reads the time from the
 * model's own now.
 */
#include "screens/run/RunPanelText.h"

#include "app/model/StatusTexts.h"
#include "core/events/Formatters.h"
#include "screens/presentation/ScreenFormats.h"
#include "screens/presentation/StoragePresentation.h"

namespace keldra {

namespace {

// Every row is built here with its fourth field false. The tone is left empty unless one is given.
DataRowModel row(const char* label, QString value, std::optional<StatusTone> tone = std::nullopt) {
    return DataRowModel{QString::fromUtf8(label), std::move(value), tone, false};
}

} // namespace

std::vector<DataRowModel> runPanelRows(const AppModelView& app, SystemTime now) {
    std::vector<DataRowModel> rows;
    if (const auto& last = app.lastSuccess()) {
        rows.push_back(row("Last backup", qtext(formatLogTimestamp(*last, now))));
    } else {
        // With no success recorded, "Never" carries the warning tone.
        rows.push_back(row("Last backup", QStringLiteral("Never"), StatusTone::warning));
    }

    if (auto next = app.upcomingRunDate(now)) {
        rows.push_back(row("Next run", qtext(formatLogTimestamp(*next, now))));
    } else {
        // With no upcoming date, a user pause reads "Paused". Any other reason reads "Manual".
        rows.push_back(
            row("Next run", app.pausedByUser() ? QStringLiteral("Paused") : QStringLiteral("Manual")));
    }

    if (app.isRunning()) {
        const auto& progress = app.progress();
        rows.push_back(row("Stage", qtext(phaseLabel(progress.phase))));
        // While the total may still grow, the counts so far, which move while the scan walks unchanged files:
        // each in a row of its own, so that a narrow column never cuts one into the other.
        const bool soFar = !app.runMeter().fraction() && !runCountsSoFar(progress).empty();
        const bool copying = progress.phase == RunPhase::copying || progress.phase == RunPhase::uploading;
        if (!soFar) {
            rows.push_back(row("Progress", countText(progress.filesDone) + QStringLiteral(" / ") +
                                               countText(progress.filesTotal)));
        } else if (copying) {
            rows.push_back(row("Progress", countText(progress.filesDone) + QStringLiteral(" copied")));
            rows.push_back(row("Checked", countText(progress.scanned) + QStringLiteral(" files")));
        } else {
            rows.push_back(row("Progress", countText(progress.scanned) + QStringLiteral(" checked")));
        }
    }

    // The model keeps these figures at zero while no index is open.
    rows.push_back(row("Files", countText(app.backedUpFileCount())));
    rows.push_back(row("Protected", byteText(app.backedUpBytes())));

    // The usage row appears only when the quota is at least one byte. A status with a zero quota
    // adds no row.
    if (const auto& status = app.keldraStatus(); status && status->quotaBytes.value >= 1) {
        rows.push_back(
            row("Keldra used",
                byteText(status->usedBytes.value) + QStringLiteral(" · ") + qtext(storagePercent(*status)),
                storageNearlyFull(status) ? std::optional(StatusTone::warning) : std::nullopt));
    }

    rows.push_back(row("Encryption", QStringLiteral("AES-256-GCM · on device"), StatusTone::secure));
    if (app.unattended()) {
        rows.push_back(row("Key", QStringLiteral("Keyring · unattended"), StatusTone::secure));
    } else {
        rows.push_back(row("Key", QStringLiteral("Memory · while unlocked")));
    }
    rows.push_back(
        row("Versions", QString::number(app.settings().versionRetentionDays) + QStringLiteral(" days")));

    // This row appears only when the last run exists and failed one file or more.
    if (const auto& last = app.lastRun(); last && last->failed >= 1) {
        rows.push_back(
            row("Failed", countText(last->failed) + QStringLiteral(" files"), StatusTone::warning));
    }
    return rows;
}

QString nextRunLine(const AppModelView& app, SystemTime now) {
    // Checking the pause first means a paused schedule never shows its next date. A manual
    // schedule with no date gets the button wording; anything else gets a dash.
    if (app.pausedByUser()) {
        return QStringLiteral("Paused");
    }
    if (auto next = app.upcomingRunDate(now)) {
        return QStringLiteral("Next run ") + timestampInSentence(*next, now);
    }
    if (app.settings().schedule.kind == ScheduleKind::manual) {
        return QStringLiteral("Runs when you click Back up now");
    }
    return QStringLiteral("—");
}

// Both overloads read the same clock, so the panel and the line agree on now.
std::vector<DataRowModel> runPanelRows(const AppModelView& app) {
    return runPanelRows(app, app.now());
}

QString nextRunLine(const AppModelView& app) {
    return nextRunLine(app, app.now());
}

} // namespace keldra
