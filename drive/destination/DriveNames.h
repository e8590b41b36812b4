#pragma once
// What the drive rows and the Restore picker call each drive. Qt-free.

#include "drive/destination/LocalDestination.h"

#include <map>
#include <string>
#include <vector>

namespace keldra {

// The folder the drive's backups go in, as the user picked it: "~/Backups", "/media/ada/Travel".
std::string driveFolderText(const LocalDestination& destination);

// Each destination's name by its id; where two or more share a name (two folders on the system disk, both
// added as "This computer"), each of those is told apart by its folder: "This computer (~/Backups)".
std::map<std::string, std::string> distinctDriveNames(const std::vector<LocalDestination>& destinations);

// For each drive whose name is shared, the end of its distinct name from the folder where it first differs
// from the others of that name ("ada/Backup)" of "Backup (/media/ada/Backup)"): what an elision keeps. Empty
// for a name of its own.
std::map<std::string, std::string> distinctDriveNameTails(const std::vector<LocalDestination>& destinations);

} // namespace keldra
