/*
 * Turns restore data into the strings the Restore screen shows: captions, counts, sizes, dates,
 * banners, dialog texts and accessible labels. The functions are free-standing and share no state.
 * Names and paths from the data pass through shownName before they are shown, and counts go
 * through countText, so numbers are formatted the same way throughout.
 */
#include "screens/restore/RestoreTexts.h"

#include "core/events/ByteCount.h"
#include "core/events/Formatters.h"
#include "core/events/NumberFormat.h"
#include "core/text/ShownPath.h"
#include "restore/model/SearchText.h"
#include "service/types/ServerDate.h"

#include <QStringList>
#include <algorithm>
#include <filesystem>

namespace keldra {

namespace {

// QString::fromStdString decodes the bytes as UTF-8.
QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

// A missing source counts as Keldra rather than a drive.
bool isDrive(const std::optional<RestoreSource>& source) {
    return source && source->isDrive();
}

} // namespace

QString shownName(std::string_view text) {
    return fromUtf8(shownText(text));
}

QString countText(std::int64_t count) {
    return fromUtf8(formatCount(count));
}

// Chooses the singular only for exactly 1: 1 gives "1 file", while 0 and 2 take "files".
QString countOf(std::int64_t count, const char* one, const char* many) {
    return countText(count) + QLatin1Char(' ') + QString::fromUtf8(count == 1 ? one : many);
}

// The building stage always shows "files of total". Every other stage shows the bare "Decrypting"
// caption until at least one file is counted; reading the drive with 1200 files then gives
// "Reading the drive…" plus " " + countText(1200) + " files".
QString loadingCaption(const ListingProgress& progress) {
    const QString opening = QStringLiteral("Decrypting file names\u2026");
    if (progress.stage == ListingProgress::Stage::building) {
        return QStringLiteral("Building the list\u2026 ") + countText(progress.files) +
               QStringLiteral(" of ") + countText(progress.total);
    }
    if (progress.files <= 0) {
        return opening;
    }
    const QString count = QLatin1Char(' ') + countOf(progress.files, "file", "files");
    switch (progress.stage) {
    case ListingProgress::Stage::readingDrive:
        return QStringLiteral("Reading the drive\u2026") + count;
    case ListingProgress::Stage::readingKeldra:
        return QStringLiteral("Reading your Keldra\u2026") + count;
    case ListingProgress::Stage::openingNames:
    // These stages fall through to the decrypting caption with the count appended.
    case ListingProgress::Stage::starting:
    case ListingProgress::Stage::building:
        break;
    }
    return opening + count;
}

QString byteText(std::int64_t bytes) {
    return fromUtf8(formatByteCount(bytes));
}

// Yields nothing when the stored creation date does not parse.
std::optional<QString> versionDateText(const RemoteEntry& entry, SystemTime now) {
    const std::optional<SystemTime> date = parseServerDate(entry.file.createdAt);
    if (!date) {
        return std::nullopt;
    }
    return fromUtf8(formatLogTimestamp(*date, now));
}

// Combines the source, the listing's relative age and the file and version counts into one
// sentence.
QString listedLine(const std::optional<RestoreSource>& source, SystemTime loadedAt, SystemTime now,
                   std::int64_t files, std::int64_t versions) {
    const QString place = isDrive(source) ? QStringLiteral("the drive") : QStringLiteral("your Keldra");
    return QStringLiteral("Listed from ") + place + QLatin1Char(' ') +
           fromUtf8(formatRelativeAge(loadedAt, now)) + QStringLiteral(". ") +
           countOf(files, "file", "files") + QStringLiteral(", ") + countOf(versions, "version", "versions") +
           QStringLiteral(".");
}

QString nodeAccessibleText(const RestoreNode& node) {
    if (node.isFolder()) {
        return QStringLiteral("Folder ") + shownName(node.name) + QStringLiteral(", ") +
               countOf(node.fileCount, "file", "files");
    }
    return QStringLiteral("File ") + shownName(node.name);
}

QString restoreButtonTitle(const RestoreNode& node) {
    if (node.isFolder()) {
        return QStringLiteral("Restore ") + countOf(node.fileCount, "file", "files");
    }
    return QStringLiteral("Restore");
}

// Shows the file in progress as done + 1, clamped to total. Done 0 of 5 gives "Restoring 1 of 5",
// done 5 of 5 stays "5 of 5", and a negative total shows 0 of 0.
QString progressText(const RestoreProgress& progress) {
    const int total = std::max(progress.total, 0);
    const int current = std::clamp(progress.done + 1, 0, total);
    return QStringLiteral("Restoring ") + countText(current) + QStringLiteral(" of ") + countText(total);
}

// Progress by bytes when a byte total is known, else by file counts; 300 of 1200 bytes gives 0.25.
// The result is always clamped to 0..1.
double progressFraction(const RestoreProgress& progress) {
    double fraction = 0;
    if (progress.bytesTotal >= 1) {
        fraction = static_cast<double>(progress.bytesDone) / static_cast<double>(progress.bytesTotal);
    } else if (progress.total > 0) {
        fraction = static_cast<double>(progress.done) / static_cast<double>(progress.total);
    }
    return std::clamp(fraction, 0.0, 1.0);
}

BannerText summaryBanner(const RestoreSummary& summary) {
    if (!summary.failures.empty()) {
        QStringList lines;
        // A drive that left ends the run: that is said first, not as the reason of each file it took.
        if (summary.ended) {
            lines << shownName(*summary.ended);
        }
        // At most three detail lines, counting the drive-ended line; failures whose reason is that
        // same ending are skipped.
        for (std::size_t i = 0; i < summary.failures.size() && lines.size() < 3; ++i) {
            const RestoreFailure& failure = summary.failures[i];
            if (summary.ended && failure.reason == *summary.ended) {
                continue;
            }
            // Only the file name is listed, falling back to the whole path when it has no
            // file-name part.
            const std::string last = std::filesystem::path(failure.path).filename().string();
            lines << shownName(last.empty() ? failure.path : last) + QStringLiteral(": ") +
                         shownName(failure.reason);
        }
        // The title counts every failure, including those not listed in the lines.
        return {StatusTone::warning,
                summary.failures.size() == 1 ? QStringLiteral("1 file wasn't restored")
                                             : countText(static_cast<std::int64_t>(summary.failures.size())) +
                                                   QStringLiteral(" files weren't restored"),
                lines.join(QLatin1Char('\n'))};
    }
    // With no failures the tone is secure; cancelling changes only the title, and the body still
    // reports what was restored.
    return {StatusTone::secure,
            summary.cancelled ? QStringLiteral("Restore stopped") : QStringLiteral("Restored"),
            countOf(summary.restored, "file", "files") + QStringLiteral(" (") +
                byteText(summary.restoredBytes) +
                (summary.restored == 1 ? QStringLiteral(") is back.") : QStringLiteral(") are back."))};
}

QString deleteButtonTitle(bool isDeleting, const std::optional<RestoreSource>& source) {
    if (isDeleting) {
        return QStringLiteral("Deleting\u2026");
    }
    return isDrive(source) ? QStringLiteral("Delete from drive\u2026")
                           : QStringLiteral("Delete from Keldra\u2026");
}

QString deleteDialogTitle(const std::optional<RestoreSource>& source) {
    return isDrive(source) ? QStringLiteral("Delete from this drive?")
                           : QStringLiteral("Delete from your Keldra?");
}

QString deleteDialogMessage(const RestoreNode* selection, const std::optional<RestoreSource>& source) {
    // Without a selection, the message names "the selection".
    const QString what = selection ? shownName(selection->name) : QStringLiteral("the selection");
    const QString where = isDrive(source) ? QStringLiteral("this drive") : QStringLiteral("your Keldra");
    return QStringLiteral("This permanently deletes ") + what +
           QStringLiteral(" and all its versions from ") + where +
           QStringLiteral(
               ". If it's still in a backed-up folder on this computer, it will be backed up again "
               "on the next run.");
}

BannerText deletedBanner(const std::string& name, const std::optional<RestoreSource>& source) {
    const QString where = isDrive(source) ? QStringLiteral("this drive") : QStringLiteral("your Keldra");
    return {StatusTone::secure, QStringLiteral("Deleted"),
            QStringLiteral("Deleted ") + shownName(name) + QStringLiteral(" and all its versions from ") +
                where + QStringLiteral(".")};
}

QString noMatchText(const std::string& query) {
    return QStringLiteral("No backed-up files match \u201C") + shownName(query) + QStringLiteral("\u201D.");
}

QString unreadableNotice(std::int64_t count) {
    return countText(count) +
           QStringLiteral(" items in this folder don't open with your key and aren't shown.");
}

// A query counts as a search only when it has at least two characters after trimming.
bool isSearchQuery(const std::string& query) {
    return hasAtLeastCharacters(trimSearchText(query), 2);
}

} // namespace keldra
