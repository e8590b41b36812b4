#include "screens/presentation/ShownDriveNames.h"

#include "drive/destination/DriveNames.h"
#include "screens/presentation/ScreenFormats.h"

namespace keldra {

std::map<std::string, ShownDriveName> shownDriveNames(const std::vector<LocalDestination>& destinations) {
    const std::map<std::string, std::string> names = distinctDriveNames(destinations);
    const std::map<std::string, std::string> tails = distinctDriveNameTails(destinations);
    std::map<std::string, ShownDriveName> shown;
    for (const auto& [id, name] : names) {
        ShownDriveName entry{shownName(name), -1};
        if (const std::string& tail = tails.at(id); !tail.empty()) {
            entry.keptTail = static_cast<int>(entry.text.size() - shownName(tail).size());
        }
        shown.emplace(id, std::move(entry));
    }
    return shown;
}

} // namespace keldra
