/*
 * Turns a drive's or the off-site store's state into the sentences shown on the Backups page. Each
 * function is a pure mapping from model values to text, with nothing kept between calls. The
 * status line is built from phrases in a fixed order: location, boot disk, copy state, paused. The
 * phrases are joined with separator, and folder paths are joined with chevron.
 */
#include "screens/backups/DriveTexts.h"

#include "core/events/ByteCount.h"
#include "core/events/Formatters.h"
#include "core/events/NumberFormat.h"
#include "drive/destination/DriveNames.h"
#include "screens/presentation/ScreenFormats.h"

#include <QStringList>

namespace keldra {

namespace {
const QString separator = QStringLiteral(" \u00B7 ");
const QString chevron = QStringLiteral(" \u203A ");

QString bytes(std::int64_t value) {
    return QString::fromStdString(formatByteCount(value));
}
} // namespace

QString driveStatusLine(const LocalDestination& destination, const DriveState& state, SystemTime now,
                        const QString& amount) {
    if (state.problem) {
        // A problem replaces the whole line, so location, copy state and "paused" are not shown
        // with it.
        return QString::fromStdString(*state.problem);
    }
    QStringList phrases;
    QString location = QString::fromStdString(destination.name);
    // Example: name "Ada" and folderInVolume "Backups/Ada" have the same last component, so the
    // folder's own text is used. With name "Travel" and the same folder, the line reads the name
    // followed by each path part, every '/' turned into chevron.
    if (!destination.folderInVolume.empty() &&
        destination.name == std::filesystem::path(destination.folderInVolume).filename().string()) {
        // Named after its folder: where that folder is.
        location = QString::fromStdString(driveFolderText(destination));
    } else if (!destination.folderInVolume.empty()) {
        location +=
            chevron + QString::fromStdString(destination.folderInVolume).replace(QLatin1Char('/'), chevron);
    }
    phrases << location;
    if (destination.isBootVolume) {
        phrases << QStringLiteral("same disk as this computer");
    }
    if (state.copying) {
        phrases << (amount.isEmpty() ? QStringLiteral("copying now")
                                     : QStringLiteral("copying now (") + amount + QStringLiteral(")"));
    } else {
        // A copy stopped before its end left files on the drive, but no copy of everything yet.
        // The copy's end, when it is known to be that copy's.
        const std::optional<SystemTime> lastCopy = lastCopyShown(state);
        // With no shown last copy, one file or more means an earlier copy stopped partway. Zero
        // files means nothing was ever copied.
        phrases << (lastCopy           ? QStringLiteral("last copy ") + timestampInSentence(*lastCopy, now)
                    : state.files >= 1 ? QStringLiteral("no complete copy yet")
                                       : QStringLiteral("not copied yet"));
    }
    if (!destination.enabled) {
        // "paused" always comes last, so a switched-off drive still shows its location and last
        // copy first.
        phrases << QStringLiteral("paused");
    }
    return phrases.join(separator);
}

QString driveFiguresText(const DriveState& state) {
    // Both the count and the size are always shown, even when they are zero.
    return countOf(state.files, "file", "files") + separator + bytes(state.bytes);
}

QString driveCopyAmount(const RunMeter& meter) {
    const std::optional<int> percent = meter.percent();
    // Without a known percent this returns an empty string, and driveStatusLine then drops the
    // parentheses.
    return percent ? QString::number(*percent) + QStringLiteral("%") : QString();
}

std::optional<QString> driveFreeText(const DriveState& state) {
    if (!state.freeBytes) {
        return std::nullopt;
    }
    return bytes(*state.freeBytes) + QStringLiteral(" free");
}

std::optional<QString> offsiteUsageText(const std::optional<KeldraStatus>& status) {
    // A missing status or a quota below one byte yields nothing, and this also avoids a
    // used-of-zero text.
    if (!status || status->quotaBytes.value < 1) {
        return std::nullopt;
    }
    return usedOfQuotaText(status->usedBytes.value, status->quotaBytes.value);
}

QString offsiteLastText(const std::optional<SystemTime>& lastSuccess, SystemTime now) {
    if (!lastSuccess) {
        return QStringLiteral("Not backed up yet");
    }
    return QStringLiteral("Last ") + timestampInSentence(*lastSuccess, now);
}

} // namespace keldra
