#pragma once
// What the Overviews call each drive: the name the drive rows and the Restore picker use, which tells two
// drives of one name apart by their folders, and the part of it an elision must keep to go on doing so.

#include "drive/destination/LocalDestination.h"

#include <QString>
#include <map>
#include <string>
#include <vector>

namespace keldra {

struct ShownDriveName {
    QString text;
    // Where the part that tells it apart starts (OLText::setKeptTail); -1 for a name of its own.
    int keptTail = -1;
};

// By drive id.
std::map<std::string, ShownDriveName> shownDriveNames(const std::vector<LocalDestination>& destinations);

} // namespace keldra
