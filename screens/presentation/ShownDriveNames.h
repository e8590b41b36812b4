#pragma once
// What the screens call each drive: the name the drive rows and the Restore picker use, which tells two
// drives of one name apart by their folders, and the shorter forms it is drawn in where it does not fit
// (drive/destination/DriveNames' rule), each keeping what tells it apart.

#include "design/text/OLText.h"
#include "drive/destination/DriveNames.h"
#include "drive/destination/LocalDestination.h"

#include <QString>
#include <map>
#include <string>
#include <vector>

namespace keldra {

struct ShownDriveName {
    QString text;
    // For OLText::setShorterForms; none for a name of its own.
    std::vector<OLTextForm> forms;
};

// By drive id.
std::map<std::string, ShownDriveName> shownDriveNames(const std::vector<LocalDestination>& destinations);

// The rule's forms as a text draws them: the first only whole, the others cut keeping what tells the drive
// apart, with a few of its name's characters before it.
std::vector<OLTextForm> shownForms(const std::vector<DriveNameForm>& forms);

// The forms of a text that ends with a drive's name (a run's trigger).
std::vector<OLTextForm> shownFormsIn(const std::string& text,
                                     const std::vector<LocalDestination>& destinations);

} // namespace keldra
