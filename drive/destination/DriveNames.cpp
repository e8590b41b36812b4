#include "drive/destination/DriveNames.h"

#include "core/settings/BackupSource.h"

namespace keldra {

std::string driveFolderText(const LocalDestination& destination) {
    std::filesystem::path folder(destination.volumePathAtAdd);
    if (!destination.folderInVolume.empty()) {
        folder /= destination.folderInVolume;
    }
    return BackupSource::abbreviatePath(folder);
}

std::map<std::string, std::string> distinctDriveNames(const std::vector<LocalDestination>& destinations) {
    std::map<std::string, int> uses;
    for (const LocalDestination& destination : destinations) {
        ++uses[destination.name];
    }
    std::map<std::string, std::string> names;
    for (const LocalDestination& destination : destinations) {
        names[destination.id] = uses[destination.name] > 1
                                    ? destination.name + " (" + driveFolderText(destination) + ")"
                                    : destination.name;
    }
    return names;
}

} // namespace keldra
