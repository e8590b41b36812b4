// A drive listed on the Restore page that is unmounted before a delete or a restore: the model says it was
// disconnected and how many items were not deleted or restored, and nothing is looked for beneath its
// mount point. A drive's list read while another place was shown is shown only while it is still the
// drive's.

#include "core/fs/UniqueFd.h"
#include "restore/engine/HeldDeviceFolder.h"
#include "restore/model/DriveListingMark.h"
#include "tests/drive/run/LoopDrive.h"
#include "tests/support/PacedCatalogReader.h"
#include "tests/support/RestoreModelFixture.h"

#include <fcntl.h>

namespace keldra::test {
namespace {

class LeftDrive : public RestoreModelTest {
protected:
    void TearDown() override {
        // The model's reads end before the reader goes: one held part way would hold them.
        reader_.release();
        model_.reset();
        workers_.pool().waitForDone();
        RestoreModelTest::TearDown();
    }

    PacedCatalogReader reader_;
};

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

TEST_F(LeftDrive, AListReadBehindTheKeldrasIsShownOnlyWhileTheDriveIsStillThereAndUnchanged) {
    LoopDrive drive(temp_ / "studio.img", driveMount());
    if (!drive.mounted()) {
        GTEST_SKIP() << "cannot mount a loop device here: " << drive.problem();
    }
    constexpr int driveFiles = 40;
    writeHome("Documents/only-in-keldra.txt", "cloud");
    backUpToKeldra();
    fs::remove(home() / "Documents" / "only-in-keldra.txt");
    for (int i = 0; i < driveFiles; ++i) {
        writeHome("Documents/many/file-" + std::to_string(i) + ".txt", "drive " + std::to_string(i));
    }
    backUpToDrive();
    RestoreContext paced = context();
    paced.driveCatalogReader = &reader_;
    const RestoreSource onDrive = RestoreSource::drive("DEST-STUDIO", "mac-mini");
    const RestoreSource keldra = RestoreSource::keldra(deviceFolder_);
    const auto show = [&](const RestoreSource& source) {
        model_->setSource(source);
        wait(model_->load(paced, false));
    };
    show(keldra);
    ASSERT_EQ(model_->listedSource(), keldra);
    // Kept only once the drive's folders have settled.
    const UniqueFd device(::open(driveDevice().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(device);
    ASSERT_TRUE(waitUntil([&] { return driveListingMark(device.get()).has_value(); }));

    // The drive's read caught part way by a switch to the Keldra, and ended behind its list.
    reader_.holdAfter(driveFiles / 4);
    model_->setSource(onDrive);
    detachTask(model_->load(paced, false));
    ASSERT_TRUE(waitUntil([&] { return reader_.reads() == static_cast<std::size_t>(driveFiles / 4); }));
    show(keldra);
    reader_.release();
    workers_.pool().waitForDone();
    drain();
    ASSERT_EQ(model_->listedSource(), keldra);

    // Unchanged and there: its list, without a second read.
    show(onDrive);
    EXPECT_EQ(model_->listedSource(), onDrive);
    EXPECT_TRUE(node("~/Documents/many/file-0.txt"));
    EXPECT_EQ(reader_.reads(), static_cast<std::size_t>(driveFiles)) << "read again";

    // Gone meanwhile: its list is never shown.
    show(keldra);
    drive.detach();
    show(onDrive);
    EXPECT_NE(model_->listedSource(), onDrive);
    EXPECT_FALSE(node("~/Documents/many/file-0.txt"));
    EXPECT_FALSE(model_->driveDeviceDir());

    // Back, and copied to meanwhile: read anew, its new file listed.
    ASSERT_TRUE(drive.mountAgain()) << drive.problem();
    writeHome("Documents/many/later.txt", "later");
    backUpToDrive();
    show(onDrive);
    EXPECT_EQ(model_->listedSource(), onDrive);
    EXPECT_TRUE(node("~/Documents/many/later.txt"));
    EXPECT_EQ(reader_.reads(), static_cast<std::size_t>(2 * driveFiles + 1));
}

} // namespace
} // namespace keldra::test
