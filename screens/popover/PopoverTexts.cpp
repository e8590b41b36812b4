/*
 * Turns the app model into the texts of the signal popover's data list. popoverRows builds four
 * rows in a fixed order: last backup, next run, storage used, key. storageUsedText and keyRow
 * supply the last two rows.
 */
#include "screens/popover/PopoverTexts.h"

#include "core/events/ByteCount.h"
#include "core/events/Formatters.h"
#include "screens/presentation/StoragePresentation.h"

namespace keldra {

QString storageUsedText(const std::optional<KeldraStatus>& status) {
    if (!status) {
        // Without a status the row shows an em dash rather than a zero figure.
        return QStringLiteral("\u2014");
    }
    // The result is the formatted byte count, a middle dot, then the percent from storagePercent,
    // all taken from the same status.
    return QString::fromStdString(formatByteCount(status->usedBytes.value)) + QStringLiteral(" \u00B7 ") +
           QString::fromStdString(storagePercent(*status));
}

DataRowModel keyRow(bool unattended, bool keyHeld) {
    // Unattended wins over keyHeld: the row reads Keyring in the secure tone whether or not a key
    // is held.
    if (unattended) {
        return {QStringLiteral("Key"), QStringLiteral("Keyring"), StatusTone::secure, false};
    }
    return {QStringLiteral("Key"), keyHeld ? QStringLiteral("Memory") : QStringLiteral("Locked"),
            std::nullopt, false};
}

std::vector<DataRowModel> popoverRows(const AppModelView& app) {
    // now is read once, so both timestamps are formatted against the same moment.
    const SystemTime now = app.now();
    std::vector<DataRowModel> rows;
    if (const auto& last = app.lastSuccess()) {
        rows.push_back({QStringLiteral("Last backup"), QString::fromStdString(formatLogTimestamp(*last, now)),
                        std::nullopt, false});
    } else {
        // Never is shown in the warning tone; a formatted date carries no tone.
        rows.push_back({QStringLiteral("Last backup"), QStringLiteral("Never"), StatusTone::warning, false});
    }
    const auto next = app.upcomingRunDate(now);
    rows.push_back({QStringLiteral("Next run"),
                    next ? QString::fromStdString(formatLogTimestamp(*next, now)) : QStringLiteral("\u2014"),
                    std::nullopt, false});
    rows.push_back({QStringLiteral("Keldra used"), storageUsedText(app.keldraStatus()), std::nullopt, false});
    rows.push_back(keyRow(app.unattended(), app.keldraKey().has_value()));
    return rows;
}

} // namespace keldra
