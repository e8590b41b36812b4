#include "drive/destination/DriveNames.h"

#include <gtest/gtest.h>

namespace keldra::test {
namespace {

LocalDestination drive(const std::string& id, const std::string& name, const std::string& folder) {
    LocalDestination destination;
    destination.id = id;
    destination.name = name;
    destination.volumePathAtAdd = folder;
    return destination;
}

// Two folders of one name on one disk: the part an elision keeps starts at the folder that differs, so a
// cut name still tells them apart; a name of its own needs none.
TEST(DriveNames, ATailKeepsWhereTwoNamesOfOneDriveNameDiffer) {
    const std::vector<LocalDestination> drives = {
        drive("A", "Backup", "/srv/copies/ada/Backup"),
        drive("B", "Backup", "/srv/copies/bob/Backup"),
        drive("C", "Backup", "/srv/copies/bobby/Backup"),
        drive("D", "Travel", "/media/ada/Travel"),
    };
    const auto names = distinctDriveNames(drives);
    EXPECT_EQ(names.at("A"), "Backup (/srv/copies/ada/Backup)");
    EXPECT_EQ(names.at("D"), "Travel");
    const auto tails = distinctDriveNameTails(drives);
    EXPECT_EQ(tails.at("A"), "ada/Backup)");
    EXPECT_EQ(tails.at("B"), "bob/Backup)") << "bob and bobby differ only after their common start";
    EXPECT_EQ(tails.at("C"), "bobby/Backup)");
    EXPECT_EQ(tails.at("D"), "");
    for (const auto& [id, tail] : tails) {
        EXPECT_TRUE(names.at(id).ends_with(tail)) << id;
    }
}

// The short-name rule: as the room shrinks, a drive whose name another shares goes from its whole distinct
// name to its folder up to the part that differs, then to that part alone; every form keeps that part in
// what it keeps when cut further, and the name's own start before it.
TEST(DriveNames, ShorterFormsKeepWhatTellsTwoDrivesOfOneNameApart) {
    const std::string family = "Family archive offsite copy for the long winter 2026";
    const std::string e = "\u2026";
    const struct {
        const char* what;
        std::vector<LocalDestination> drives;
        std::string id;
        std::vector<std::string> forms;
        std::string kept; // what the last form keeps whole when cut
    } cases[] = {
        {"one long name in two folders",
         {drive("X", family, "~/drives/x/" + family), drive("Y", family, "~/drives/y/" + family)},
         "Y",
         {family + " (~/drives/y/" + family + ")", family + " (~/drives/y/" + e + ")",
          family + " (" + e + "y/" + e + ")"},
         " (" + e + "y/" + e + ")"},
        {"folders that end where they differ",
         {drive("A", "Backup", "/srv/a"), drive("B", "Backup", "/srv/b")},
         "A",
         {"Backup (/srv/a)", "Backup (" + e + "a)"},
         " (" + e + "a)"},
        {"a common start inside the part that differs",
         {drive("B", "Backup", "/srv/copies/bob/Backup"), drive("C", "Backup", "/srv/copies/bobby/Backup")},
         "C",
         {"Backup (/srv/copies/bobby/Backup)", "Backup (/srv/copies/bobby/" + e + ")",
          "Backup (" + e + "bobby/" + e + ")"},
         " (" + e + "bobby/" + e + ")"},
        {"folders that differ from the root",
         {drive("M", "Backup", "/media/ada/Backup"), drive("H", "Backup", "~/Backup")},
         "M",
         {"Backup (/media/ada/Backup)", "Backup (/media/" + e + ")"},
         " (/media/" + e + ")"},
        {"a name of its own",
         {drive("T", "Travel", "/media/ada/Travel"), drive("A", "Backup", "/srv/a")},
         "T",
         {},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<DriveNameForm> forms = driveNameForms(c.drives).at(c.id);
        std::vector<std::string> texts;
        for (const DriveNameForm& form : forms) {
            texts.push_back(form.text);
        }
        EXPECT_EQ(texts, c.forms);
        if (!forms.empty()) {
            EXPECT_EQ(forms.front().text, distinctDriveNames(c.drives).at(c.id));
            EXPECT_EQ(forms.back().text.substr(forms.back().keepFrom), c.kept);
        }
    }
}

// Where a text is cut by its length (a notification's title), the same rule in characters: the whole name
// while it fits, then the first form that does, then the last with its name cut before what tells it apart.
TEST(DriveNames, ANameWithinACharacterBudgetKeepsWhatTellsItApart) {
    const std::string family = "Family archive offsite copy for the long winter 2026";
    const std::string e = "\u2026";
    const std::vector<LocalDestination> drives = {
        drive("X", family, "~/drives/x/" + family), drive("Y", family, "~/drives/y/" + family),
        drive("A", "Backup", "/srv/a"), drive("B", "Backup", "/srv/b"),
        drive("T", "Travel SSD with the long name and more", "/media/t")};
    const struct {
        std::string id;
        std::size_t characters;
        std::string shown;
    } cases[] = {
        {"A", 40, "Backup (/srv/a)"},
        {"A", 12, "Backup (" + e + "a)"},
        {"A", 8, "Ba" + e + " (" + e + "a)"},
        {"Y", 200, family + " (~/drives/y/" + family + ")"},
        {"Y", 70, family + " (~/drives/y/" + e + ")"},
        {"Y", 40, "Family archive offsite copy for" + e + " (" + e + "y/" + e + ")"},
        {"Y", 20, "Family archi" + e + " (" + e + "y/" + e + ")"},
        {"T", 10, "Travel SSD with the long name and more"},
        {"gone", 40, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id + " in " + std::to_string(c.characters));
        EXPECT_EQ(driveNameWithin(drives, c.id, c.characters), c.shown);
    }
}

// A run's trigger names its drive at its end: its forms are the drive's, after the trigger's start; a
// trigger of a drive with a name of its own, or of none, has none.
TEST(DriveNames, ATriggerShrinksAsTheDriveItNames) {
    const std::vector<LocalDestination> drives = {drive("A", "Backup", "/srv/a/Backup"),
                                                  drive("B", "Backup", "/srv/b/Backup"),
                                                  drive("T", "Travel", "/media/ada/Travel")};
    const std::string start = "Manual \u00B7 ";
    const std::vector<DriveNameForm> forms = driveNameFormsIn(start + "Backup (/srv/b/Backup)", drives);
    const std::vector<DriveNameForm> owns = driveNameForms(drives).at("B");
    ASSERT_EQ(forms.size(), 3u);
    ASSERT_EQ(owns.size(), 3u);
    for (std::size_t i = 0; i < forms.size(); ++i) {
        const DriveNameForm& own = owns[i];
        EXPECT_EQ(forms[i].text, start + own.text);
        EXPECT_EQ(forms[i].keepFrom, start.size() + own.keepFrom);
        EXPECT_EQ(forms[i].nameFrom, start.size());
    }
    EXPECT_TRUE(driveNameFormsIn(start + "Travel", drives).empty());
    EXPECT_TRUE(driveNameFormsIn("Scheduled", drives).empty());
    EXPECT_TRUE(driveNameFormsIn(start + "Backup (/srv/c/Backup)", drives).empty())
        << "a drive since removed";
}

} // namespace
} // namespace keldra::test
