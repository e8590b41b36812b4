#include "drive/destination/DriveNames.h"

#include "core/settings/BackupSource.h"

#include <algorithm>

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

std::map<std::string, std::string> distinctDriveNameTails(const std::vector<LocalDestination>& destinations) {
    const std::map<std::string, std::string> names = distinctDriveNames(destinations);
    std::map<std::string, std::string> tails;
    for (const LocalDestination& destination : destinations) {
        const std::string& name = names.at(destination.id);
        // Told apart from the nearest of the others of its name: where their common start ends.
        std::size_t common = 0;
        bool shared = false;
        for (const LocalDestination& other : destinations) {
            if (other.id == destination.id || other.name != destination.name) {
                continue;
            }
            shared = true;
            const std::string& otherName = names.at(other.id);
            const auto differ = std::mismatch(name.begin(), name.end(), otherName.begin(), otherName.end());
            common = std::max(common, static_cast<std::size_t>(differ.first - name.begin()));
        }
        if (!shared) {
            tails[destination.id] = {};
            continue;
        }
        // From the start of the folder's part that differs, so no word is cut.
        const std::size_t mark = name.find_last_of("/(", common == 0 ? 0 : common - 1);
        tails[destination.id] = mark == std::string::npos ? name : name.substr(mark + 1);
    }
    return tails;
}

} // namespace keldra
