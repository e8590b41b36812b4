// A drive listed on the Restore page that is unmounted before a delete or a restore: the model says it was
// disconnected and how many items were not deleted or restored, and nothing is looked for beneath its
// mount point.

#include "restore/engine/HeldDeviceFolder.h"
#include "tests/drive/run/LoopDrive.h"
#include "tests/support/RestoreModelFixture.h"

namespace keldra::test {
namespace {

class LeftDrive : public RestoreModelTest {};

TEST_F(LeftDrive, ADeleteOrARestoreFromADriveThatLeftAfterItWasListedSaysItWasDisconnected) {
    LoopDrive drive(temp_ / "studio.img", driveMount());
    if (!drive.mounted()) {
        GTEST_SKIP() << "cannot mount a loop device here: " << drive.problem();
    }
    writeHome("Documents/a.txt", "alpha");
    writeHome("Documents/sub/b.txt", "beta");
    backUpToDrive();
    load();
    model_->setSource(RestoreSource::drive("DEST-STUDIO", "mac-mini"));
    load();
    ASSERT_EQ(model_->listedSource(), RestoreSource::drive("DEST-STUDIO", "mac-mini"));
    ASSERT_TRUE(node("~/Documents"));
    model_->setSelection(node("~/Documents"));
    drive.detach();

    EXPECT_EQ(wait(model_->deleteSelected(context())),
              "The drive was disconnected. 2 items couldn't be deleted. Try again.");

    // The listing shown is the one read before the delete, whose load now fails; it is read again.
    model_->setSource(RestoreSource::drive("DEST-STUDIO", "mac-mini"));
    ASSERT_TRUE(drive.mountAgain()) << drive.problem();
    load();
    ASSERT_TRUE(node("~/Documents"));
    EXPECT_EQ(LocalCatalog::listObjects(driveDevice()).value_or(std::set<std::string>{}).size(), 2u);
    model_->setDestinationIsOriginal(false);
    model_->setDestinationFolder(temp_ / "restored");
    model_->setSelection(node("~/Documents"));
    drive.detach();

    restoreSelection();

    ASSERT_TRUE(model_->summary());
    EXPECT_EQ(model_->summary()->ended, std::string(driveLeftText));
    EXPECT_EQ(model_->summary()->restored, 0);
    EXPECT_EQ(model_->summary()->failures.size(), 2u);
    EXPECT_FALSE(fs::exists(temp_ / "restored" / "Documents" / "a.txt"));
    EXPECT_TRUE(fs::is_empty(driveMount()));
}

} // namespace
} // namespace keldra::test
