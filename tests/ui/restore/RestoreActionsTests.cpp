/*
 * Runs whole restores and deletes through the Restore screen against a backed-up Keldra and a
 * local drive, then checks the files on disk, the banners and the model's state. Each test writes
 * files under the fixture's home, backs them up, shows the view, then acts through rows and named
 * card buttons. The helpers wrap the waits that a restore or a delete needs, because both finish
 * asynchronously and the card is rebuilt only once the event queue drains. Some tests stop a
 * download, unplug the drive or move its device folder away to reach the failure paths.
 */
#include "design/button/OLButton.h"
#include "design/focus/FocusRing.h"
#include "design/status/StateBanner.h"
#include "design/text/OLText.h"
#include "drive/catalog/LocalCatalog.h"
#include "drive/format/LocalFormat.h"
#include "screens/restore/RestoreChoiceRows.h"
#include "tests/ui/restore/RestoreViewFixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

namespace keldra::test {
namespace {

// Adds shortcuts to the shared restore fixture: counting the server's stored files, listing the
// drive's objects, and running a restore, a delete or a switch to the drive until it has finished.
class RestoreActions : public RestoreViewTest {
protected:
    // Counts the files the test server holds for the test account. A drive delete compares this
    // count before and after to show that the Keldra side was left alone.
    std::size_t storedFiles() { return control().files("restore@example.com").size(); }
    std::set<std::string> driveObjects() const {
        // An empty set stands in when the catalog returns no value, so a device folder that has
        // been moved away reads as empty instead of stopping the test.
        return LocalCatalog::listObjects(driveDevice()).value_or(std::set<std::string>{});
    }

    // Presses restore and waits for the run's summary.
    void restoreAndWait() {
        click(card<QAbstractButton>("restoreButton"));
        // The run counts as ended only when a summary exists and the model is no longer restoring.
        // The drain afterwards lets the card rebuild from that result before the test reads it.
        ASSERT_TRUE(waitUntil([&] { return model_->summary().has_value() && !model_->isRestoring(); }));
        drain();
    }

    // Confirms the delete dialog and waits for the delete and the new listing.
    void deleteAndWait() {
        click(card<QAbstractButton>("deleteButton"));
        QMessageBox* box = view_->deleteDialog();
        ASSERT_TRUE(box);
        // The destructive button is found by its object name. Drain and settle then let the delete
        // finish and the listing reload, and later row lookups depend on that reload.
        box->findChild<QAbstractButton*>(QStringLiteral("deleteEveryVersion"))->click();
        drain();
        settle();
    }

    void chooseDrive() {
        // The model's source is switched, and then the screen is reloaded. The assertion makes
        // sure the listing really comes from the drive before any rows are clicked.
        model_->setSource(RestoreSource::drive("DEST-STUDIO", "mac-mini"));
        load();
        drain();
        ASSERT_EQ(model_->listedSource(), RestoreSource::drive("DEST-STUDIO", "mac-mini"));
    }
};

// Two backups give plan.txt two versions. The second version row is restored into a chosen folder,
// while the copy in home keeps the newer text.
TEST_F(RestoreActions, AnOlderVersionFromTheKeldraIntoAnotherFolderHasThatVersionsBytes) {
    writeHome("Documents/plan.txt", "first draft");
    backUpToKeldra();
    writeHome("Documents/plan.txt", "second draft, longer");
    backUpToKeldra();
    show();
    clickRow(rowNamed("Documents"));
    clickRow(rowNamed("plan.txt"));
    QWidget* rows = card("versionRows");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->findChildren<VersionRow*>().size(), 2);
    // Row index 1 is the second version shown; the expected bytes below show that it holds the
    // first backup.
    click(rows->findChildren<VersionRow*>()[1]);

    const fs::path out = temp_ / "out";
    fs::create_directories(out);
    // The fake chooser answers the folder option with this directory.
    chooser_.choices.push_back(out);
    click(card<QAbstractButton>("folderOption"));
    ASSERT_EQ(model_->destinationFolder(), out);
    restoreAndWait();

    auto* banner = card<StateBanner>("summaryBanner");
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->titleText()->text(), "Restored");
    // "first draft" is 11 bytes, yet the message rounds the size up to 1 KB.
    EXPECT_EQ(banner->messageText()->text(), "1 file (1 KB) is back.");
    EXPECT_EQ(readFile(out / "plan.txt"), "first draft");
    EXPECT_EQ(readFile(home() / "Documents/plan.txt"), "second draft, longer");
}

// a.txt has changed since the backup and sub/b.txt has been deleted. With keepBoth, the user's
// a.txt stays as it is, the backed-up a lands beside it under another name, and b.txt comes back
// at its own path.
TEST_F(RestoreActions, AFolderFromTheDriveToItsPlaceKeepsTheUsersFileWithKeepBoth) {
    writeHome("Documents/a.txt", "backed up a");
    writeHome("Documents/sub/b.txt", "backed up b");
    backUpToDrive();
    writeHome("Documents/a.txt", "the user's newer a");
    fs::remove(home() / "Documents/sub/b.txt");
    show();
    chooseDrive();
    clickRow(rowNamed("Documents"));
    // The count covers every file under the selected folder: a.txt and sub/b.txt make 2.
    EXPECT_EQ(card<OLButton>("restoreButton")->title(), "Restore 2 files");
    ASSERT_EQ(model_->conflictPolicy(), ConflictPolicy::keepBoth);
    restoreAndWait();

    EXPECT_EQ(readFile(home() / "Documents/a.txt"), "the user's newer a");
    EXPECT_EQ(readFile(home() / "Documents/sub/b.txt"), "backed up b");
    std::vector<std::string> copies;
    // Every regular file in Documents other than a.txt must be the kept copy. The sub directory is
    // skipped, so exactly one file with the backed-up bytes may appear; its name is not checked.
    for (const auto& entry : fs::directory_iterator(home() / "Documents")) {
        if (entry.is_regular_file() && entry.path().filename() != "a.txt") {
            copies.push_back(readFile(entry.path()));
        }
    }
    EXPECT_EQ(copies, std::vector<std::string>{"backed up a"});
    EXPECT_EQ(card<StateBanner>("summaryBanner")->titleText()->text(), "Restored");
}

// A latency of 600000 ms (ten minutes) on storage-get holds the download, so the run can only end
// through Stop.
TEST_F(RestoreActions, StopDuringASlowDownloadEndsWithRestoreStopped) {
    writeHome("Documents/big.txt", "contents");
    backUpToKeldra();
    show();
    clickRow(rowNamed("Documents"));
    // Far longer than the test may wait: only a Stop that ends the download lets the run end.
    control().addFault({{"endpoint", "storage-get"}, {"latency_ms", 600000}, {"count", -1}});
    click(card<QAbstractButton>("restoreButton"));
    // Progress is read only after the model reports that it is restoring.
    ASSERT_TRUE(waitUntil([&] { return model_->isRestoring(); }));
    drain();
    EXPECT_EQ(card<OLText>("progressText")->text(), "Restoring 1 of 1");
    // Delete stays disabled while a restore runs.
    EXPECT_FALSE(card<QAbstractButton>("deleteButton")->isEnabled());
    click(card<QAbstractButton>("stopButton"));
    ASSERT_TRUE(waitUntil([&] { return !model_->isRestoring(); }));
    drain();
    // The fault is cleared after the stop so that the held latency cannot reach later requests.
    control().clearFaults();
    auto* banner = card<StateBanner>("summaryBanner");
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->titleText()->text(), "Restore stopped");
    // No file finished, so the count is 0 and the size reads "Zero KB".
    EXPECT_EQ(banner->messageText()->text(), "0 files (Zero KB) are back.");
    // The restore button is shown again in place of Stop.
    EXPECT_TRUE(card("restoreButton"));
}

// Names that carry markup or control characters are backed up and found by search. They must then
// appear as plain text in the row, its accessible name, the selection card, the delete dialog and
// a failure banner.
TEST_F(RestoreActions, HostileNamesAreShownLiterallyEverywhere) {
    struct Name {
        std::string stored; // below ~/Documents
        QString name;       // the last component as shown
    };
    // "<b>bold</b>.txt" is a folder "<b>bold<" holding "b>.txt": its stored path carries the markup whole.
    const std::vector<Name> names{
        {"<b>bold</b>.txt", "b>.txt"},
        {"<img src=\"x\">", "<img src=\"x\">"},
        {"invoice\u202Etxt.exe", "invoice\\u{202E}txt.exe"},
        {"bell\x07.txt", "bell\\x07.txt"},
    };
    for (const Name& name : names) {
        writeHome("Documents/" + name.stored, "x");
    }
    backUpToKeldra();
    RestoreView& view = show();
    // Searching "documents/" lists all four stored files as search rows, each with its full path.
    QTest::keyClicks(view.searchField()->lineEdit(), QStringLiteral("documents/"));
    drain();
    ASSERT_TRUE(rows().isSearch());
    ASSERT_EQ(rows().rowCount(), 4);
    for (const Name& name : names) {
        // The first name is a nested path, so its shown path keeps the whole stored path while its
        // row name is only the last component. For the other names, the shown path ends in the
        // escaped form that the rows display.
        const QString path =
            "~/Documents/" + (name.stored == names[0].stored ? QString::fromUtf8(name.stored) : name.name);
        SCOPED_TRACE(path.toStdString());
        int row = -1;
        // Every row is scanned, and the last row whose path matches is kept.
        for (int i = 0; i < rows().rowCount(); ++i) {
            if (rows().texts(i).path == path) {
                row = i;
            }
        }
        ASSERT_GE(row, 0);
        EXPECT_EQ(rows().texts(row).name, name.name);
        EXPECT_EQ(rows().texts(row).accessible, "File " + name.name);
        clickRow(row);
        EXPECT_EQ(card<OLText>("selectionName")->text(), name.name);
        auto* label = card<QLabel>("selectionPath");
        // Plain-text format keeps the label from reading the markup in a name as HTML.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        // Line breaks in the label's text are dropped before it is compared with the path.
        EXPECT_EQ(label->text().remove(QLatin1Char('\n')), path);
        click(card<QAbstractButton>("deleteButton"));
        QMessageBox* box = view_->deleteDialog();
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->informativeText().startsWith("This permanently deletes " + name.name + " and all"));
        // QMessageBox gives its informative label this object name, and that label must be plain
        // text too.
        auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_TRUE(informative);
        EXPECT_EQ(informative->textFormat(), Qt::PlainText);
        // Cancel closes the dialog without deleting, so each name starts from the same screen.
        box->button(QMessageBox::Cancel)->click();
        drain();
    }

    // A failure banner names the file as it is.
    RestoreSummary failed;
    // The failure message itself carries markup, and the second path holds a control character.
    // Both must come out literally, with one failure per line and the name escaped as its row
    // shows it.
    failed.failures.push_back({"~/Documents/<img src=\"x\">", "Couldn't write <i>here</i>."});
    failed.failures.push_back({"~/Documents/" + names[2].stored, "No room"});
    model_->setSummary(failed);
    drain();
    auto* banner = card<StateBanner>("summaryBanner");
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->messageText()->text(),
              "<img src=\"x\">: Couldn't write <i>here</i>.\ninvoice\\u{202E}txt.exe: No room");
}

// The result of a restore stays with the file it was made for: another file or another place takes it
// away, as does a delete, which says instead what it removed and from where.
TEST_F(RestoreActions, TheRestoreBannerStaysWithItsSelectionAndADeleteSaysWhatWentAway) {
    writeHome("Documents/a.txt", "alpha");
    writeHome("Documents/b.txt", "beta");
    backUpToKeldra();
    // Backing up to both sources lets the test switch to the drive later on.
    backUpToDrive();
    show();
    clickRow(rowNamed("Documents"));
    clickRow(rowNamed("a.txt"));
    restoreAndWait();
    ASSERT_TRUE(card<StateBanner>("summaryBanner"));
    clickRow(rowNamed("a.txt"));
    EXPECT_TRUE(card<StateBanner>("summaryBanner")) << "the same file chosen again keeps its result";
    clickRow(rowNamed("b.txt"));
    EXPECT_FALSE(card<StateBanner>("summaryBanner")) << "another file";

    clickRow(rowNamed("a.txt"));
    restoreAndWait();
    ASSERT_TRUE(card<StateBanner>("summaryBanner"));
    // Switching source reloads the listing, and the following check shows the banner goes with it.
    chooseDrive();
    EXPECT_FALSE(card<StateBanner>("summaryBanner")) << "another place";

    // After the reload, Documents may be closed, so it is opened only when a.txt is not already
    // shown.
    if (!shownNames().contains("a.txt")) {
        clickRow(rowNamed("Documents"));
    }
    clickRow(rowNamed("a.txt"));
    restoreAndWait();
    ASSERT_TRUE(card<StateBanner>("summaryBanner"));
    // The source is now the drive, so the note names "this drive" as the place the file was
    // removed from.
    deleteAndWait();
    EXPECT_FALSE(card<StateBanner>("summaryBanner")) << "a deleted file";
    auto* deleted = card<StateBanner>("deleteNoteBanner");
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->titleText()->text(), "Deleted");
    EXPECT_EQ(deleted->messageText()->text(), "Deleted a.txt and all its versions from this drive.");
    clickRow(rowNamed("b.txt"));
    EXPECT_FALSE(card<StateBanner>("deleteNoteBanner")) << "another file after the delete";
}

// A source chosen while a slow Keldra refresh is still pending wins. The late Keldra answer must
// not replace the drive listing, and a later delete must reach only the drive.
TEST_F(RestoreActions, QuickSourceSwitchesShowAndDeleteTheChosenSourcesListing) {
    writeHome("Documents/a.txt", "alpha");
    writeHome("Documents/b.txt", "beta");
    backUpToKeldra();
    backUpToDrive();
    RestoreView& view = show();
    ASSERT_EQ(model_->listedSource(), RestoreSource::keldra(deviceFolder_));
    ASSERT_TRUE(view.sourcePicker());
    const std::size_t portalBefore = storedFiles();
    const auto driveBefore = driveObjects();
    ASSERT_EQ(driveBefore.size(), 2u);

    // The Keldra answers slowly; the drive is chosen meanwhile.
    control().addFault({{"endpoint", "files-all"}, {"latency_ms", 1500}, {"count", 1}});
    // Refresh starts a Keldra listing, and the fault holds it for 1500 ms.
    click(view.refreshButton());
    view.sourcePicker()->openMenu();
    // Action 1 is the drive, the second source in the menu.
    view.sourcePicker()->menu()->actions().at(1)->trigger();
    view.sourcePicker()->menu()->close();
    settle();
    // Showing the screen sent one files-all request, so a second one means the slow refresh has
    // been sent.
    ASSERT_TRUE(waitUntil([&] { return portalRequests("files-all") >= 2; }));
    // Waiting 1700 ms outlasts the 1500 ms latency, so the late Keldra answer has arrived before
    // the check below.
    QTest::qWait(1700);
    settle();
    EXPECT_EQ(model_->listedSource(), RestoreSource::drive("DEST-STUDIO", "mac-mini"));

    clickRow(rowNamed("Documents"));
    clickRow(rowNamed("a.txt"));
    deleteAndWait();
    EXPECT_FALSE(view.deleteError());
    // There were two drive objects before and one after, so only a.txt went.
    EXPECT_EQ(driveObjects().size(), 1u);
    // The Keldra keeps every file and receives no delete request.
    EXPECT_EQ(storedFiles(), portalBefore);
    EXPECT_EQ(portalRequests("file-delete"), 0);
    EXPECT_EQ(shownNames(), (QStringList{"Documents", "b.txt"}));
}

// Covers three failure paths: losing the drive, a failed listing, and a device folder that
// disappears before a delete.
TEST_F(RestoreActions, AnUnpluggedDriveAFailedListingAndAMissingDeviceFolder) {
    writeHome("Documents/a.txt", "alpha");
    backUpToKeldra();
    writeHome("Documents/b.txt", "beta");
    backUpToDrive();
    RestoreView& view = show();
    chooseDrive();

    // The browsed drive unplugged is no longer offered: the screen follows the model to this computer's
    // folder in the Keldra, and the delete wording follows the listing.
    volumes_->unmountAll();
    // With the drive unmounted only one source remains, so after the refresh the picker is gone
    // and the listing is this computer's Keldra folder.
    click(view.refreshButton());
    settle();
    EXPECT_EQ(model_->listedSource(), RestoreSource::keldra(deviceFolder_));
    EXPECT_EQ(view.listPane()->state(), RestoreListPane::State::listing);
    EXPECT_FALSE(view.sourcePicker());
    clickRow(rowNamed("Documents"));
    EXPECT_EQ(card<QAbstractButton>("deleteButton")->text(), QString::fromUtf8("Delete from Keldra\u2026"));

    // A listing that fails shows the model's text; "Try again" lists again and recovers.
    control().addFault({{"endpoint", "files-all"}, {"status", 500}, {"count", 1}});
    // Status 500 on one files-all request makes the next listing fail.
    click(view.refreshButton());
    settle();
    ASSERT_EQ(view.listPane()->state(), RestoreListPane::State::failed);
    EXPECT_EQ(view.listPane()->failureBanner()->messageText()->text(),
              QString::fromStdString(*model_->loadError()));
    // Remounting the drive before "Try again" lets that reload offer the drive again, which
    // chooseDrive needs.
    volumes_->mount(MountedVolume{driveMount(), "UUID-STUDIO", "Studio", false});
    click(view.listPane()->failureBanner()->actionButton());
    settle();
    ASSERT_EQ(view.listPane()->state(), RestoreListPane::State::listing);
    chooseDrive();
    clickRow(rowNamed("Documents"));

    // The device folder goes away under the listing: nothing is deleted, and the screen says so.
    const auto before = driveObjects();
    const fs::path moved = temp_ / "moved-away";
    // With the device folder moved away, neither of the drive's two objects can be deleted, which
    // is where the count of 2 in the error comes from.
    fs::rename(driveDevice(), moved);
    deleteAndWait();
    ASSERT_EQ(view.deleteError(), QString("2 items couldn't be deleted. Try again."));
    auto* banner = card<StateBanner>("deleteErrorBanner");
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->titleText()->text(), "Delete didn't finish");
    EXPECT_EQ(banner->messageText()->text(), "2 items couldn't be deleted. Try again.");
    // Once the folder is put back, the drive lists exactly the objects it had before, so nothing
    // was removed.
    fs::rename(moved, driveDevice());
    EXPECT_EQ(driveObjects(), before);
    // Dismissing the banner clears the view's delete error as well.
    click(banner->dismissButton());
    EXPECT_FALSE(view.deleteError());
    EXPECT_FALSE(card("deleteErrorBanner"));
}

// Starting and finishing a restore rebuild the card's buttons: focus stays in the card, on "Stop" while it
// runs and on the restore button after, with the ring only when the restore was started from the keyboard.
TEST_F(RestoreActions, FocusStaysInTheCardOverARestoreWithTheRingOnlyFromTheKeyboard) {
    writeHome("Documents/plan.txt", "draft");
    backUpToKeldra();
    show();
    clickRow(rowNamed("Documents"));
    clickRow(rowNamed("plan.txt"));
    // Runs once by mouse and once by keyboard on the same file. Clearing the summary first brings
    // the restore button back for each pass.
    for (const bool keyboard : {false, true}) {
        SCOPED_TRACE(keyboard ? "keyboard" : "mouse");
        model_->setSummary(std::nullopt);
        drain();
        auto* button = card<QAbstractButton>("restoreButton");
        ASSERT_TRUE(button);
        if (keyboard) {
            button->clearFocus();
            // Tab as the focus reason marks the focus as keyboard-driven, and the ring check at
            // the end depends on that.
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, Qt::Key_Return);
        } else {
            QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
        }
        drain();
        ASSERT_TRUE(waitUntil([&] { return model_->summary().has_value() && !model_->isRestoring(); }));
        drain();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(view_->detailCard()->isAncestorOf(focused)) << focused->metaObject()->className();
        EXPECT_EQ(focused, card<QAbstractButton>("restoreButton"));
        EXPECT_EQ(showsFocusRing(focused), keyboard);
    }
}

} // namespace
} // namespace keldra::test
