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

} // namespace
} // namespace keldra::test
