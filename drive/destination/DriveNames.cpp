/*
 * Builds the names shown for backup drives. A name shared by several destinations gets its folder
 * appended, and from those distinct names come the tails that tell them apart and the shorter
 * forms used as room runs out. distinctDriveNames feeds distinctDriveNameTails, and both feed
 * driveNameForms. driveNameWithin and driveNameFormsIn recompute all three from the list passed on
 * every call, so nothing is kept between calls. Forms are built and compared by byte length;
 * fitting to a limit counts UTF-8 code points.
 */
#include "drive/destination/DriveNames.h"

#include "core/settings/BackupSource.h"

#include <algorithm>

namespace keldra {

std::string driveFolderText(const LocalDestination& destination) {
    std::filesystem::path folder(destination.volumePathAtAdd);
    // An empty folderInVolume leaves the mount path alone, so a drive added at the volume's top
    // shows only that path.
    if (!destination.folderInVolume.empty()) {
        folder /= destination.folderInVolume;
    }
    return BackupSource::abbreviatePath(folder);
}

std::map<std::string, std::string> distinctDriveNames(const std::vector<LocalDestination>& destinations) {
    // Uses are counted over the whole list first, so the first of two same-named drives is already
    // told apart when its entry is built.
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
        // The distinct names compared here all start with "Name (", so for a shared name `common`
        // is at least the name's length plus two.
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
        // `mark` is the last '/' or '(' at or before the byte just before the first difference.
        // Example: "Backup (/media/ada/Backup)" against "Backup (/media/bob/Backup)" share 15
        // bytes; byte 14 is the '/' after "media", so the tail is "ada/Backup)".
        tails[destination.id] = mark == std::string::npos ? name : name.substr(mark + 1);
    }
    return tails;
}

std::map<std::string, std::vector<DriveNameForm>>
driveNameForms(const std::vector<LocalDestination>& destinations) {
    const std::map<std::string, std::string> names = distinctDriveNames(destinations);
    const std::map<std::string, std::string> tails = distinctDriveNameTails(destinations);
    const std::string ellipsis = "\u2026";
    std::map<std::string, std::vector<DriveNameForm>> forms;
    for (const LocalDestination& destination : destinations) {
        const std::string& whole = names.at(destination.id);
        const std::string& tail = tails.at(destination.id);
        if (tail.empty()) {
            forms[destination.id] = {};
            continue;
        }
        const std::string& name = destination.name;
        // "x/Family archive)": the part that differs runs to the next separator.
        const std::size_t differsFrom = whole.size() - tail.size();
        // A folder from the root differs by its first name: "/media/…", not "/…".
        const std::size_t differsTo =
            whole.find('/', whole[differsFrom] == '/' ? differsFrom + 1 : differsFrom);
        const std::size_t folderFrom = name.size() + 2; // after "Name ("
        // The whole name keeps everything from where it differs. Each shorter form keeps from the
        // space before its parenthesis, so a later cut of the name leaves the folder part intact.
        std::vector<DriveNameForm> list{{whole, differsFrom, 0}};
        const auto add = [&](const std::string& folder) {
            DriveNameForm form{name + " (" + folder + ")", name.size(), 0};
            // A form is kept only when it is strictly shorter in bytes than the one before, so the
            // list always shrinks.
            if (form.text.size() < list.back().text.size()) {
                list.push_back(std::move(form));
            }
        };
        if (differsTo == std::string::npos) {
            // The folder ends where it differs: "(…x)".
            if (differsFrom > folderFrom) {
                // The slice drops the closing ')', which add puts back. Nothing is added when the
                // difference starts at the folder's first byte, since a leading ellipsis would
                // then stand for nothing.
                add(ellipsis + whole.substr(differsFrom, whole.size() - 1 - differsFrom));
            }
        } else {
            // Example: for "Family archive (~/drives/x/Family archive)" beside a "y" twin,
            // differsFrom is 25 (the "x") and differsTo is 26. This gives "Family archive
            // (~/drives/x/…)" here and "Family archive (…x/…)" below.
            add(whole.substr(folderFrom, differsTo + 1 - folderFrom) + ellipsis);
            if (differsFrom > folderFrom) {
                add(ellipsis + whole.substr(differsFrom, differsTo + 1 - differsFrom) + ellipsis);
            }
        }
        forms[destination.id] = std::move(list);
    }
    return forms;
}

namespace {

// Code points, not bytes: a name is counted as it reads.
std::size_t characterCount(const std::string& text) {
    // UTF-8 continuation bytes (10xxxxxx) are not counted, so "é" counts once though it takes two
    // bytes.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The first `characters` code points of `text`.
std::string firstCharacters(const std::string& text, std::size_t characters) {
    std::size_t at = 0;
    for (std::size_t seen = 0; at < text.size(); ++at) {
        // Stops at the lead byte of code point number `characters`, counting from 0, so the result
        // holds exactly that many, or the whole text when it is shorter. For "héllo" and 2 it
        // stops at byte 3 and returns "hé".
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && seen++ == characters) {
            break;
        }
    }
    return text.substr(0, at);
}

} // namespace

std::string driveNameWithin(const std::vector<LocalDestination>& destinations, const std::string& id,
                            std::size_t characters) {
    const std::map<std::string, std::string> names = distinctDriveNames(destinations);
    const auto whole = names.find(id);
    if (whole == names.end()) {
        // An id not in the list gives an empty string.
        return {};
    }
    const std::vector<DriveNameForm> forms = driveNameForms(destinations).at(id);
    if (forms.empty() || characterCount(whole->second) <= characters) {
        return whole->second;
    }
    for (const DriveNameForm& form : forms) {
        if (characterCount(form.text) <= characters) {
            return form.text;
        }
    }
    const DriveNameForm& last = forms.back();
    const std::string kept = last.text.substr(last.keepFrom);
    // The room for the name's start is what is left after the kept part and one ellipsis, but
    // never less than one character, so a very small limit can give a result longer than
    // `characters`. Example: kept " (…x/…)" is 7 characters; with 16 the room is 8, giving "Family
    // a… (…x/…)".
    const std::size_t room =
        characters > characterCount(kept) + 1 ? characters - characterCount(kept) - 1 : 1;
    std::string start = firstCharacters(last.text.substr(0, last.keepFrom), room);
    // Trimmed so the ellipsis never follows a space left by the cut.
    while (!start.empty() && start.back() == ' ') {
        start.pop_back();
    }
    return start + "\u2026" + kept;
}

std::vector<DriveNameForm> driveNameFormsIn(const std::string& text,
                                            const std::vector<LocalDestination>& destinations) {
    const std::map<std::string, std::string> names = distinctDriveNames(destinations);
    std::map<std::string, std::vector<DriveNameForm>> forms = driveNameForms(destinations);
    // Drives are tried in id order, and the first whose distinct name ends the text wins.
    for (const auto& [id, name] : names) {
        std::vector<DriveNameForm>& own = forms.at(id);
        if (own.empty() || !text.ends_with(name)) {
            continue;
        }
        const std::string start = text.substr(0, text.size() - name.size());
        // Each offset moves by the prefix's byte length, so keepFrom and nameFrom still point into
        // the lengthened text.
        for (DriveNameForm& form : own) {
            form.text = start + form.text;
            form.keepFrom += start.size();
            form.nameFrom += start.size();
        }
        return own;
    }
    return {};
}

} // namespace keldra
