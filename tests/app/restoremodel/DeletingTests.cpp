/*
 * Tests deleting the restore model's selection, both from the Keldra service and from a backup
 * drive. Most tests write home files, back them up, load a listing and select a node, then wait on
 * deleteSelected. They then check the returned message, which is nullopt on success, along with
 * what is left stored, the portal's file-delete request count and the listing that follows. Faults
 * added through control() make service endpoints fail or answer slowly. The last test calls
 * deleteDriveVersions and runRestorePlan directly with ids that are not object ids.
 */
#include "drive/run/DriveErrors.h"
#include "restore/engine/RestoreRun.h"
#include "restore/model/RestoreDeletion.h"
#include "tests/support/RestoreModelFixture.h"

#include <locale>

namespace keldra::test {
namespace {

class Deleting : public RestoreModelTest {
protected:
    // Counts stored file versions for the test account, not distinct paths.
    std::size_t storedFiles() { return control().files("restore@example.com").size(); }
    std::set<std::string> driveObjects() const {
        // A device folder that can't be listed reads as no objects, so an empty() check alone
        // doesn't prove objects were removed.
        return LocalCatalog::listObjects(driveDevice()).value_or(std::set<std::string>{});
    }
    std::optional<std::string> deleteSelection() { return wait(model_->deleteSelected(context())); }
    // Loads the current source first, then switches to the drive and loads again; the assert makes
    // sure the tree now comes from the drive.
    void listDrive() {
        load();
        model_->setSource(RestoreSource::drive("DEST-STUDIO", "mac-mini"));
        load();
        ASSERT_EQ(model_->listedSource(), RestoreSource::drive("DEST-STUDIO", "mac-mini"));
    }
};

TEST_F(Deleting, AFolderFromTheKeldraIsGoneAndListedAgain) {
    writeHome("Documents/a.txt", "alpha");
    writeHome("Documents/sub/b.txt", "beta");
    writeHome("Documents/sub/b.txt", "beta two");
    backUpToKeldra();
    writeHome("Documents/sub/b.txt", "beta three");
    backUpToKeldra();
    load();
    // Three versions: a.txt, plus b.txt from each backup. The first two writes of b.txt come
    // before any backup, so only "beta two" and "beta three" are stored.
    ASSERT_EQ(storedFiles(), 3u);
    model_->setSelection(node("~/Documents/sub"));
    const SignalCount deleting(model_.get(), &RestoreModel::isDeletingChanged);
    EXPECT_EQ(deleteSelection(), std::nullopt);
    // One change when the delete starts and one when it ends.
    EXPECT_EQ(deleting.count(), 2);
    EXPECT_FALSE(model_->isDeleting());
    EXPECT_EQ(storedFiles(), 1u);
    // One request for each stored version of b.txt under sub.
    EXPECT_EQ(portalRequests("file-delete"), 2);
    EXPECT_FALSE(node("~/Documents/sub"));
    EXPECT_TRUE(node("~/Documents/a.txt"));
    EXPECT_FALSE(model_->selection());
}

TEST_F(Deleting, NotFoundCountsAsDeletedAndOtherFailuresAreCounted) {
    writeHome("Documents/a.txt", "alpha");
    writeHome("Documents/b.txt", "beta");
    backUpToKeldra();
    load();
    const auto a = node("~/Documents/a.txt");
    // The service loses a's file behind the model's back, so the delete meets a not-found, and the
    // nullopt below shows that counts as done.
    api_->deleteFile(a->versions.front().file.id);
    model_->setSelection(a);
    EXPECT_EQ(deleteSelection(), std::nullopt);

    // Every file-delete now answers 500 until clearFaults.
    control().addFault({{"endpoint", "file-delete"}, {"status", 500}, {"count", -1}});
    model_->setSelection(node("~/Documents/b.txt"));
    EXPECT_EQ(deleteSelection(), "1 items couldn't be deleted. Try again.");
    control().clearFaults();
    // One left: a went with the first delete, and b survived its failed one.
    EXPECT_EQ(storedFiles(), 1u);
    EXPECT_TRUE(node("~/Documents/b.txt")); // listed again, still there
}

// Digits grouped in ones, so a count of a dozen shows whether the locale's grouping is followed.
struct GroupedInOnes : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    // A separator after every single digit, so 12 prints as "1,2".
    std::string do_grouping() const override { return "\1"; }
};

TEST_F(Deleting, TheCountNotDeletedIsInTheLocalesFormat) {
    for (int i = 0; i < 12; ++i) {
        writeHome("Documents/n" + std::to_string(i) + ".txt", "note " + std::to_string(i));
    }
    backUpToKeldra();
    load();
    control().addFault({{"endpoint", "file-delete"}, {"status", 500}, {"count", -1}});
    model_->setSelection(node("~/Documents"));
    // The global locale is swapped only around the delete and restored at once, so later code
    // keeps classic formatting; all twelve notes fail, giving the count 12.
    const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new GroupedInOnes));
    const std::optional<std::string> message = deleteSelection();
    std::locale::global(saved);
    control().clearFaults();
    EXPECT_EQ(message, "1,2 items couldn't be deleted. Try again.");
}

TEST_F(Deleting, ASecondDeleteWhileOneRunsIsIgnored) {
    writeHome("Documents/a.txt", "alpha");
    backUpToKeldra();
    load();
    // One slow request keeps the first delete running while the second is asked for.
    control().addFault({{"endpoint", "file-delete"}, {"latency_ms", 800}, {"count", 1}});
    model_->setSelection(node("~/Documents/a.txt"));
    auto first = model_->deleteSelected(context());
    EXPECT_TRUE(model_->isDeleting());
    // The ignored second delete finishes with no message and sends no request.
    EXPECT_EQ(wait(model_->deleteSelected(context())), std::nullopt);
    EXPECT_EQ(wait(std::move(first)), std::nullopt);
    EXPECT_EQ(portalRequests("file-delete"), 1);
    EXPECT_FALSE(model_->isDeleting());
}

TEST_F(Deleting, DriveObjectsAreRemovedOneAlreadyGoneIsNoFailure) {
    writeHome("Documents/a.txt", "alpha");
    writeHome("Documents/b.txt", "beta");
    backUpToDrive();
    listDrive();
    const auto a = node("~/Documents/a.txt");
    const auto b = node("~/Documents/b.txt");
    ASSERT_TRUE(a && b);
    // a's object file is removed from the drive before the delete; missing it is not a failure.
    fs::remove(LocalFormat::objectPath(driveDevice(), a->versions.front().file.id.raw));
    model_->setSelection(node("~/Documents"));
    EXPECT_EQ(deleteSelection(), std::nullopt);
    EXPECT_TRUE(driveObjects().empty());
    // A drive delete works on files alone and never calls the service.
    EXPECT_EQ(portalRequests("file-delete"), 0);
    EXPECT_TRUE(model_->tree().empty());
}

TEST_F(Deleting, ADriveListingWithoutItsDeviceFolderDeletesNothing) {
    writeHome("Documents/a.txt", "alpha");
    writeHome("Documents/b.txt", "beta");
    backUpToDrive();
    listDrive();
    const auto before = driveObjects();
    // Without the device folder, neither item can be deleted, so both count as failures and the
    // drive stays as it was.
    model_->setDriveDeviceDir(std::nullopt);
    model_->setSelection(node("~/Documents"));
    EXPECT_EQ(deleteSelection(), "2 items couldn't be deleted. Try again.");
    EXPECT_EQ(driveObjects(), before);
    EXPECT_EQ(portalRequests("file-delete"), 0);
}

TEST_F(Deleting, AFailedSwitchToTheKeldraNeitherDeletesThereNorOnTheDrive) {
    writeHome("Documents/a.txt", "alpha");
    backUpToKeldra();
    backUpToDrive();
    listDrive();
    const auto before = driveObjects();
    const RestoreNodePtr driveFile = node("~/Documents/a.txt");
    model_->setSelection(driveFile);
    // The Keldra listing fails, so the switch ends with no listed source.
    control().addFault({{"endpoint", "files-all"}, {"status", 500}, {"count", -1}});
    model_->setSource(RestoreSource::keldra(deviceFolder_));
    load();
    ASSERT_TRUE(model_->loadError());
    // The drive's listing went with the switch: its files are never shown under the Keldra's name.
    EXPECT_FALSE(model_->selection());
    EXPECT_TRUE(model_->tree().empty());
    EXPECT_FALSE(model_->listedSource());
    // A selection of the drive's that still arrives (a click on a row drawn before the switch) deletes
    // nothing: the user is not asked to try again but to look at the list again.
    model_->setSelection(driveFile);
    EXPECT_EQ(deleteSelection(), "The list changed, so nothing was deleted. Look at it again, then delete.");
    EXPECT_EQ(portalRequests("file-delete"), 0);
    EXPECT_EQ(driveObjects(), before);
    EXPECT_EQ(storedFiles(), 1u);
}

// A copy the drive keeps behind a link, or behind anything but a folder where its folders belong, is never
// removed through it; the delete, which can never remove it, says why instead of asking to try again.
TEST_F(Deleting, ADriveCopyBehindALinkIsKeptAndTheMessageSaysWhy) {
    writeHome("Documents/a.txt", "alpha");
    writeHome("Documents/b.txt", "beta");
    backUpToDrive();
    listDrive();
    const std::string id = node("~/Documents/a.txt")->versions.front().file.id.raw;
    const fs::path object = LocalFormat::objectPath(driveDevice(), id);
    const fs::path elsewhere = temp_ / "elsewhere";
    struct Case {
        const char* name;
        // The folder of the device folder that moves elsewhere, a link left in its place; none: a folder
        // takes the copy's place.
        std::optional<fs::path> linked;
    };
    // Each case redirects one level on the path to a.txt's copy, from the backup folder down to
    // the copy itself.
    const std::vector<Case> cases = {
        {"the backup folder a link", driveRoot()},
        {"the device folder a link", driveDevice()},
        {"the objects folder a link", driveDevice() / "objects"},
        {"the copy's fan-out folder a link", object.parent_path()},
        {"a folder in the copy's place", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(elsewhere);
        if (c.linked) {
            // The real folder moves aside and a directory link takes its place, so the copy stays
            // reachable through the link.
            fs::rename(*c.linked, elsewhere / c.linked->filename());
            fs::create_directory_symlink(elsewhere / c.linked->filename(), *c.linked);
        } else {
            fs::rename(object, elsewhere / object.filename());
            // The copy moves aside and an empty folder stands at its path.
            fs::create_directory(object);
        }
        // Put there after the drive was listed: the listing reads no link either.
        model_->setSelection(node("~/Documents/a.txt"));

        // The message starts with unexpectedItemText and gives the count, with no invitation to
        // try again.
        EXPECT_EQ(deleteSelection(), std::string(unexpectedItemText) + " 1 items couldn't be deleted.");

        // Puts the real layout back before checking that the copy survived.
        if (c.linked) {
            EXPECT_TRUE(fs::is_symlink(*c.linked));
            fs::remove(*c.linked);
            fs::rename(elsewhere / c.linked->filename(), *c.linked);
        } else {
            EXPECT_TRUE(fs::is_directory(object));
            fs::remove(object);
            fs::rename(elsewhere / object.filename(), object);
        }
        // The copy is a regular file again only if the delete left it where it was.
        EXPECT_TRUE(fs::is_regular_file(object)) << "removed through the link";
        fs::remove_all(elsewhere);
        // Switching away and listing the drive again gives a fresh a.txt node for the next case.
        model_->setSource(RestoreSource::keldra(deviceFolder_));
        listDrive();
        ASSERT_TRUE(node("~/Documents/a.txt"));
    }
}

TEST_F(Deleting, IdsThatAreNotDriveObjectIdsTouchNothing) {
    writeHome("Documents/a.txt", "alpha");
    backUpToDrive();
    const auto objects = driveObjects();
    ASSERT_EQ(objects.size(), 1u);
    // A file a hostile id would reach if it were taken as a path.
    writeFile(driveDevice() / "objects" / ".." / "victim.olo", "keep me");
    // Only the last id is a real object. The traversal id and "42" are both refused, which makes
    // notDeleted 2 and leaves victim.olo in place.
    const std::vector<FlexID> ids{FlexID("../victim"), FlexID("42"), FlexID(*objects.begin())};
    const HeldDeviceFolder::Taken device = HeldDeviceFolder::at(driveDevice());
    ASSERT_TRUE(device.held);
    EXPECT_EQ(deleteDriveVersions(*device.held, ids).notDeleted, 2);
    EXPECT_TRUE(fs::exists(driveDevice() / "victim.olo"));
    EXPECT_TRUE(driveObjects().empty());

    const fs::path out = temp_ / "out";
    // A restore of the traversal id into a fresh folder must skip the item with a path reason and
    // write nothing.
    RestorePlan plan{
        .items = {RestoreItem{FlexID("../victim"), "~/Documents/a.txt", 5, "a.txt", std::nullopt}},
        .source = RestoreSourceKind::drive(driveDevice()),
        .destination = RestoreDestination::folder(out),
        .key = key()};
    const RestoreSummary summary = runRestorePlan(*engine_, plan, {}, {});
    ASSERT_EQ(summary.failures.size(), 1u);
    EXPECT_EQ(summary.failures[0].reason, "This item's path isn't safe to restore to, so it was skipped.");
    EXPECT_FALSE(fs::exists(out / "a.txt"));
}

} // namespace
} // namespace keldra::test
