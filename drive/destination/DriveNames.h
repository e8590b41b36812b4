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

// One form of a drive's name for a place too narrow for the whole: `text`, whose part from `keepFrom` on
// (a byte offset) tells the drive apart and is kept whole when the form is cut further; the cut takes the
// end of what comes before it, which starts with the drive's own name at `nameFrom`.
struct DriveNameForm {
    std::string text;
    std::size_t keepFrom = 0;
    std::size_t nameFrom = 0;

    friend bool operator==(const DriveNameForm&, const DriveNameForm&) = default;
};

// The short-name rule, wherever a drive, a run or a copy is listed. For a drive whose name another shares,
// the forms its distinct name goes through as the room shrinks, whole first: "Family archive (~/drives/x/
// Family archive)", its folder up to the part that differs "Family archive (~/drives/x/…)", that part alone
// "Family archive (…x/…)"; the shorter ones keep their parenthesis when the name before it is cut. None for
// a name of its own: a plain cut of it keeps enough. By drive id.
std::map<std::string, std::vector<DriveNameForm>>
driveNameForms(const std::vector<LocalDestination>& destinations);

// The same rule where a text is cut by its length, not by a width we measure (a notification's title, which
// a desktop cuts at its end): the drive's distinct name when it has at most `characters` characters, else the
// first of its forms that has, else the last with its name cut before the part that tells it apart ("Family
// archive off… (…x/…)"). A name of its own is given whole, as the desktop cuts it.
std::string driveNameWithin(const std::vector<LocalDestination>& destinations, const std::string& id,
                            std::size_t characters);

// The forms of a text that ends with a drive's distinct name ("Manual · Family archive (~/drives/x/Family
// archive)", a run's trigger): the drive's forms with the text's start before each. None when the text names
// no drive that shares its name.
std::vector<DriveNameForm> driveNameFormsIn(const std::string& text,
                                            const std::vector<LocalDestination>& destinations);

} // namespace keldra
