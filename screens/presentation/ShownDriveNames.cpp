#include "screens/presentation/ShownDriveNames.h"

#include "screens/presentation/ScreenFormats.h"

#include <algorithm>

namespace keldra {

namespace {

// A byte offset of `text` as a position in its shown form.
int shownPosition(const std::string& text, std::size_t offset) {
    return static_cast<int>(shownName(text.substr(0, offset)).size());
}

// How many of a name's characters a cut keeps at least before the part that tells it apart.
constexpr int nameCharactersKept = 4;

} // namespace

std::vector<OLTextForm> shownForms(const std::vector<DriveNameForm>& forms) {
    std::vector<OLTextForm> shown;
    for (const DriveNameForm& form : forms) {
        const int name = shownPosition(form.text, form.nameFrom);
        const int kept = shownPosition(form.text, form.keepFrom);
        shown.push_back(
            {shownName(form.text), shown.empty() ? -1 : kept, std::min(kept, name + nameCharactersKept)});
    }
    return shown;
}

std::vector<OLTextForm> shownFormsIn(const std::string& text,
                                     const std::vector<LocalDestination>& destinations) {
    return shownForms(driveNameFormsIn(text, destinations));
}

std::map<std::string, ShownDriveName> shownDriveNames(const std::vector<LocalDestination>& destinations) {
    const std::map<std::string, std::string> names = distinctDriveNames(destinations);
    const std::map<std::string, std::vector<DriveNameForm>> forms = driveNameForms(destinations);
    std::map<std::string, ShownDriveName> shown;
    for (const auto& [id, name] : names) {
        shown.emplace(id, ShownDriveName{shownName(name), shownForms(forms.at(id))});
    }
    return shown;
}

} // namespace keldra
