/*
 * Texts and icon names for a backup source's row and a drive's second line; each function reads
 * only its arguments and picks among fixed phrases by availability or drive state.
 */
#include "screens/presentation/SourcePresentation.h"

#include "core/events/Formatters.h"
#include "screens/presentation/ScreenFormats.h"

#include <filesystem>

namespace keldra {

std::string sourceName(const BackupSource& source) {
    std::filesystem::path path(source.path);
    // "/home/ada/Music/" has an empty last element: its folder is the one to name.
    if (!path.has_filename() && path.has_relative_path()) {
        path = path.parent_path();
    }
    std::string name = path.filename().string();
    // A path with no last element at all, such as a bare "/", falls back to the whole path as
    // written.
    return name.empty() ? source.path : name;
}

std::string sourceIconName(const BackupSource& source) {
    if (source.isFile) {
        return "icon-file";
    }
    // Files are handled first, so only folders are tested for being a volume root.
    return BackupSource::volumeRoot(source) ? "icon-drive" : "icon-folder";
}

std::string sourceStatusLine(const BackupSource& source,
                             const std::optional<BackupSource::Availability>& availability,
                             std::int64_t fileCount) {
    using Kind = BackupSource::Availability::Kind;
    // When no availability is known, the source counts as available and its row shows the
    // abbreviated path and file count.
    switch (availability ? availability->kind : Kind::available) {
    case Kind::available:
        break;
    case Kind::missing:
        return "Not found \u00b7 backups kept";
    case Kind::noPermission:
        return "Access blocked by your system";
    case Kind::driveDisconnected:
        return availability->volumeName + " not connected \u00b7 backups kept";
    }
    return BackupSource::abbreviatePath(source.path) + " \u00b7 " +
           countOf(fileCount, "file", "files").toStdString();
}

DriveLine driveSecondLine(const DriveState& state, SystemTime now) {
    if (state.problem) {
        // A problem replaces the whole line, flagged true, and nothing about the connection is
        // appended to it.
        return {*state.problem, true};
    }
    std::string text;
    if (state.copying) {
        text = "Copying now";
    } else if (const std::optional<SystemTime> last = lastCopyShown(state)) {
        text = "Last copy " + formatTimestampInSentence(*last, now);
    } else {
        // A copy stopped before its end left files on the drive, but no copy of everything yet.
        text = state.files >= 1 ? "No complete copy yet" : "Not copied yet";
    }
    // This is added after any of the three texts, for example "Last copy today 3:07 PM · not
    // connected".
    if (!state.connected) {
        text += " \u00b7 not connected";
    }
    return {std::move(text), false};
}

} // namespace keldra
