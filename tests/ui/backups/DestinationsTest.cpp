/*
 * Tests the backups page's destinations: the texts a drive row shows, where the drive-choosing
 * dialog opens, which buttons and menu entries a DriveRow offers, and how DestinationsSection
 * counts, lays out, adds and removes drives. Most tests build widgets over a FakeAppModel, act on
 * them, then read back the model's recorded calls as strings such as "backUpDriveNow A". Setters
 * on the fake fix the state the widgets read before each action. Work the section does later is
 * settled with test::drainEvents or QCoro::waitFor before anything is checked, so each step runs
 * as set, act, drain, check.
 */
#include "app/async/Workers.h"
#include "core/platform/DriveDialogStart.h"
#include "design/button/OLButton.h"
#include "design/button/OLIconButton.h"
#include "design/layout/SectionLabel.h"
#include "design/status/StateBanner.h"
#include "design/status/StatusChip.h"
#include "design/text/OLText.h"
#include "design/theme/ThemeScope.h"
#include "drive/format/DriveFiles.h"
#include "gallery/fake/FakeAppModel.h"
#include "screens/backups/DestinationsSection.h"
#include "screens/backups/DriveRow.h"
#include "screens/backups/DriveTexts.h"
#include "screens/common/Confirmation.h"
#include "screens/presentation/ScreenFormats.h"
#include "tests/support/QtApp.h"

#include <QCoreApplication>
#include <QMenu>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

namespace keldra {
namespace {

using namespace std::chrono_literals;

// Sets only the id, the name and the folder inside the volume; every other field keeps
// LocalDestination's defaults, which each test changes one at a time. An empty folder means the
// volume's root, as the "volume root" case shows.
LocalDestination drive(const std::string& id, const std::string& name, const std::string& folder = {}) {
    LocalDestination destination;
    destination.id = id;
    destination.name = name;
    destination.folderInVolume = folder;
    return destination;
}

// Every case is formatted at the same instant `now`, so relative times read alike in the call and
// in the expectation. The cases show which part wins: a problem replaces the whole line, copying
// replaces the last-copy part even after an earlier success, and a pause adds a clause at the end.
TEST(DriveTexts, TheStatusLine) {
    const SystemTime now = std::chrono::system_clock::now();
    // A boot volume adds the same-disk clause after the folder path, and its folder "srv" shows as
    // one step after the name.
    LocalDestination boot = drive("B", "This computer", "srv");
    boot.isBootVolume = true;
    LocalDestination off = drive("C", "Travel");
    off.enabled = false;
    // The problem text wins although lastSuccess is set, which the "a problem replaces all" case
    // relies on.
    DriveState problem;
    problem.problem = "The drive is full.";
    problem.lastSuccess = now;
    DriveState copying;
    copying.copying = true;
    DriveState copyingAgain = copying;
    copyingAgain.lastSuccess = now;
    copyingAgain.files = 12;
    // Files counted but no lastSuccess at all: a copy ran part of the way, so the line says no
    // complete copy rather than not copied yet.
    DriveState stopped;
    stopped.files = 97'433;
    const struct {
        const char* name;
        LocalDestination destination;
        DriveState state;
        const char* line;
    } cases[] = {
        {"volume root", drive("A", "Travel"), {}, "Travel \u00B7 not copied yet"},
        {"two levels", drive("A", "Travel", "a/b"), {}, "Travel \u203A a \u203A b \u00B7 not copied yet"},
        {"boot disk",
         boot,
         {},
         "This computer \u203A srv \u00B7 same disk as this computer \u00B7 not copied yet"},
        {"a problem replaces all", drive("A", "Travel", "a"), problem, "The drive is full."},
        {"paused", off, {}, "Travel \u00B7 not copied yet \u00B7 paused"},
        {"being copied, never copied before", drive("A", "Travel"), copying, "Travel \u00B7 copying now"},
        {"being copied again", drive("A", "Travel"), copyingAgain, "Travel \u00B7 copying now"},
        {"a copy stopped before its end", drive("A", "Travel"), stopped,
         "Travel \u00B7 no complete copy yet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SCOPED_TRACE puts the case's name on any failure, so a mismatch names its row of the
        // table.
        EXPECT_EQ(driveStatusLine(c.destination, c.state, now), QString::fromUtf8(c.line));
    }
    // A copy that succeeded just now is checked only by its start, since the time that follows
    // depends on the clock.
    DriveState copied;
    copied.lastSuccess = now;
    EXPECT_TRUE(driveStatusLine(drive("A", "Travel"), copied, now)
                    .startsWith(QStringLiteral("Travel \u00B7 last copy today")));
    // A copy that began at 3:01 and ended at 3:05 is told at its end; an end older than the last copy's
    // start belongs to an earlier copy.
    const SystemTime began = now - std::chrono::hours(30);
    // Thirty hours back puts the copy outside today, so the whole line can be compared with
    // timestampInSentence's text.
    copied.lastSuccess = began;
    // The end lies 4 minutes after the start, so it belongs to this copy and the line tells the
    // end.
    copied.lastCopyEnded = began + std::chrono::minutes(4);
    EXPECT_EQ(driveStatusLine(drive("A", "Travel"), copied, now),
              QStringLiteral("Travel \u00B7 last copy ") + timestampInSentence(*copied.lastCopyEnded, now));
    // An end 4 minutes before the start belongs to an earlier copy, so the line falls back to the
    // start of the last one.
    copied.lastCopyEnded = began - std::chrono::minutes(4);
    EXPECT_EQ(driveStatusLine(drive("A", "Travel"), copied, now),
              QStringLiteral("Travel \u00B7 last copy ") + timestampInSentence(began, now));
}

// While a copy goes on the row counts the drive's files once, in its figures: the status line gives the
// copy's share when known, never a second count of the run's copies.
TEST(DriveRow, ACopyGoingOnCountsTheDrivesFilesOnce) {
    // The run copies to "Travel" with 47,154 of 60,000 files done while the drive's own figures
    // hold 44,503 files; only one of these counts may reach the row.
    FakeAppModel app;
    app.setIsRunning(true);
    RunProgress progress;
    progress.phase = RunPhase::copying;
    progress.destination = "Travel";
    progress.filesTotal = 60'000;
    progress.filesDone = 47'154;
    progress.stillLooking = true;
    app.setProgress(progress);
    DriveState state;
    state.connected = true;
    state.copying = true;
    state.files = 44'503;
    DriveRow row(app, drive("A", "Travel"), state, {});
    QStringList texts;
    // Every OLText in the row is gathered, so the checks cover all of its lines and not one chosen
    // widget.
    for (const OLText* text : row.findChildren<OLText*>()) {
        texts << text->text();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Travel \u00B7 copying now")))
        << texts.join(u'|').toStdString();
    // No line may say "copied", which keeps a run-level count from showing beside the drive's own
    // file count.
    EXPECT_FALSE(texts.join(u'|').contains(QStringLiteral("copied"))) << texts.join(u'|').toStdString();
}

// While stillLooking is set the total can still grow, so no share is given and the text is empty.
// Once the total is final the share is 47,154 / 60,000 = 0.7859; the expected "78%" shows it is
// cut down, not rounded to 79.
TEST(DriveTexts, ACopyGoingOnIsToldByItsShareNeverByASecondCount) {
    RunProgress progress;
    progress.phase = RunPhase::copying;
    progress.destination = "Travel";
    progress.filesTotal = 60'000;
    progress.filesDone = 47'154;
    progress.stillLooking = true;
    RunMeter meter;
    meter.update(progress);
    EXPECT_EQ(driveCopyAmount(meter), QString());
    progress.stillLooking = false;
    meter.update(progress);
    EXPECT_EQ(driveCopyAmount(meter), QStringLiteral("78%"));
}

// Only the start of the figures text is compared: the count and its noun, 0 and 2 plural, 1
// singular, up to the separator.
TEST(DriveTexts, TheFiguresCountFilesWithANounThatAgrees) {
    for (const auto& [files, expected] : {std::pair<std::int64_t, const char*>{0, "0 files \u00B7 "},
                                          {1, "1 file \u00B7 "},
                                          {2, "2 files \u00B7 "}}) {
        DriveState state;
        state.files = files;
        EXPECT_TRUE(driveFiguresText(state).startsWith(QString::fromUtf8(expected)))
            << driveFiguresText(state).toStdString();
    }
}

// The existence test is passed in as a lambda, so no real folder is looked at. The cases drop one
// folder at a time to show the order: the user's folder under /run/media, then under /media, then
// /media, then /mnt, and the home folder when none exists.
TEST(DriveDialogStart, TheFirstExistingMountFolderElseHome) {
    const struct {
        std::vector<std::string> existing;
        const char* start;
    } cases[] = {
        {{"/run/media/ada", "/media/ada", "/media", "/mnt"}, "/run/media/ada"},
        {{"/media/ada", "/mnt"}, "/media/ada"},
        {{"/media", "/mnt"}, "/media"},
        {{"/mnt"}, "/mnt"},
        {{}, "/home/ada"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        const auto start = driveDialogStart("ada", "/home/ada", [&](const std::filesystem::path& place) {
            return std::find(c.existing.begin(), c.existing.end(), place.string()) != c.existing.end();
        });
        EXPECT_EQ(start, std::filesystem::path(c.start));
    }
}

// Connected, on and idle gives a working button; a run in progress leaves it shown but disabled; a
// paused or unplugged drive gets no button. The chip's label follows the connection alone.
TEST(DriveRow, CopyNowOnlyWhenConnectedAndOnAndDisabledWhileRunning) {
    const struct {
        bool connected, enabled, running;
        bool shown, clickable;
    } cases[] = {
        {true, true, false, true, true},
        {true, true, true, true, false},
        {true, false, false, false, false},
        {false, true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.connected << c.enabled << c.running);
        FakeAppModel app;
        app.setIsRunning(c.running);
        LocalDestination destination = drive("A", "Travel");
        destination.enabled = c.enabled;
        DriveState state;
        state.connected = c.connected;
        DriveRow row(app, destination, state, {});
        EXPECT_EQ(row.copyNowButton() != nullptr, c.shown);
        EXPECT_EQ(row.chip()->label(), c.connected ? "Connected" : "Not connected");
        if (row.copyNowButton()) {
            EXPECT_EQ(row.copyNowButton()->isEnabled(), c.clickable);
            row.copyNowButton()->click();
            // QAbstractButton::click does nothing on a disabled button, so a call is recorded
            // exactly when the button could be clicked.
            EXPECT_EQ(app.calls().empty(), !c.clickable);
        }
    }
}

// Copy anyway appears only while the drive needs review and is disabled during a run; when clicked
// it asks for a copy that accepts the changes.
TEST(DriveRow, CopyAnywayOnlyAwaitingReviewAndNotWhileRunning) {
    for (bool running : {false, true}) {
        SCOPED_TRACE(running);
        FakeAppModel app;
        app.setIsRunning(running);
        DriveState state;
        state.connected = true;
        // The row is a temporary built without needsReview, which must have no such button.
        EXPECT_FALSE(DriveRow(app, drive("A", "Travel"), state, {}).copyAnywayButton());
        state.needsReview = true;
        DriveRow row(app, drive("A", "Travel"), state, {});
        ASSERT_TRUE(row.copyAnywayButton());
        EXPECT_EQ(row.copyAnywayButton()->isEnabled(), !running);
        row.copyAnywayButton()->click();
        EXPECT_EQ(app.calls(), running ? std::vector<std::string>{}
                                       : std::vector<std::string>{"backUpDriveNow A acceptChanges"});
    }
}

// An unplugged drive gets an empty menu, not a null one, so the caller can always take it. A
// plugged drive gets one action, which asks the model to show the drive's folder by its id. Each
// returned menu is owned by the test through unique_ptr.
TEST(DriveRow, TheContextMenuOnlyWhileMounted) {
    FakeAppModel app;
    DriveState state;
    DriveRow unplugged(app, drive("A", "Travel"), state, {});
    std::unique_ptr<QMenu> none(unplugged.makeMenu(nullptr));
    EXPECT_TRUE(none->isEmpty());
    state.connected = true;
    DriveRow plugged(app, drive("A", "Travel"), state, {});
    std::unique_ptr<QMenu> menu(plugged.makeMenu(nullptr));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Show backup folder in Files");
    menu->actions()[0]->trigger();
    EXPECT_EQ(app.calls(), std::vector<std::string>{"revealDriveFolder A"});
}

// The heading counts the offsite row as well, so it reads 1 with no drives and 3 after two are
// added. The heading is read after draining events, so any update queued by the model's change has
// landed.
TEST(DestinationsSection, CountsTheKeldraAndEachDrive) {
    FakeAppModel app;
    DestinationsSection section(app);
    EXPECT_EQ(section.heading()->text(), QStringLiteral("Destinations \u00B7 1"));
    EXPECT_TRUE(section.rows().empty());
    EXPECT_TRUE(section.offsiteRow());
    app.setDestinations({drive("A", "Travel"), drive("B", "Archive")});
    test::drainEvents();
    EXPECT_EQ(section.heading()->text(), QStringLiteral("Destinations \u00B7 3"));
    ASSERT_EQ(section.rows().size(), 2u);
    // Drive B has no entry in the drive states, and a drive with no state reads as unplugged.
    EXPECT_EQ(section.rows()[1]->chip()->label(), "Not connected") << "no state reads as unplugged";
}

// The section is built in a real, shown window 900 wide so the row gets its true geometry under
// each style. For each column the lines span from the highest text's top to the lowest text's top
// plus its size hint's height; that span's centre must match the row's within a pixel. For
// example, a row 60 high with lines spanning 18 to 42 gives 18 + 42 - 60 = 0.
TEST(DestinationsSection, TheOffsiteRowsTextsSitInItsMiddle) {
    for (const OLStyle style : {OLStyle::glass, OLStyle::signal}) {
        SCOPED_TRACE(style == OLStyle::glass ? "glass" : "signal");
        FakeAppModel app;
        QWidget window;
        olSetTheme(&window, OLTheme{style, OLAccent::frost, 999});
        auto* layout = new QVBoxLayout(&window);
        auto* section = new DestinationsSection(app, &window);
        layout->addWidget(section);
        window.resize(900, 400);
        window.show();
        test::drainEvents();
        QWidget* row = section->offsiteRow();
        ASSERT_TRUE(row);
        // Each column of lines, drawn from the top of each text's box at its own height, is one block
        // centred in the row.
        for (const bool leftColumn : {true, false}) {
            int top = row->height();
            int bottom = 0;
            for (OLText* text : row->findChildren<OLText*>()) {
                // A text belongs to the left column when its centre lies left of the row's middle;
                // hidden texts take no room and are skipped.
                if (!text->isVisible() || (text->geometry().center().x() < row->width() / 2) != leftColumn) {
                    continue;
                }
                top = std::min(top, text->y());
                bottom = std::max(bottom, text->y() + text->sizeHint().height());
            }
            // top starts at the row's height and bottom at 0, so this fails when the column has no
            // visible text.
            ASSERT_LT(top, bottom);
            EXPECT_LE(std::abs(top + bottom - row->height()), 1)
                << (leftColumn ? "left" : "right") << " lines take " << top << ".." << bottom << " of "
                << row->height();
        }
    }
}

TEST(DestinationsSection, TheNoteNamesTheRestoreToolAsTheDrivesReadmeDoes) {
    // The README on every drive names the tool as it installs; the page's note must name the same program.
    const std::string readme = LocalFormat::readmeText();
    const std::string before = "Without the app: run ";
    const size_t start = readme.find(before);
    ASSERT_NE(start, std::string::npos);
    const size_t from = start + before.size();
    const std::string tool = readme.substr(from, readme.find(' ', from) - from);
    EXPECT_EQ(tool, "keldra-drive-restore");

    FakeAppModel app;
    DestinationsSection section(app);
    const QString note = section.note()->text();
    // The note must end with " using ", the same tool name and a full stop.
    EXPECT_TRUE(note.endsWith(QStringLiteral(" using ") + QString::fromStdString(tool) + QStringLiteral(".")))
        << note.toStdString();
}

// Each case queues the fake's next answers, clicks or calls addDrive, then checks the error banner
// and the recorded calls.
TEST(DestinationsSection, TheAddFlow) {
    FakeAppModel app;
    DestinationsSection section(app);

    // Refused: the notice shows the model's message; nothing is copied.
    app.setNextResult("That drive is already in the list.");
    app.setNextPaths({"/media/ada/Travel"});
    section.addButton()->click();
    test::drainEvents();
    ASSERT_TRUE(section.addErrorBanner());
    EXPECT_EQ(section.addErrorBanner()->titleText()->text(), "Couldn't add that drive");
    EXPECT_EQ(section.addErrorBanner()->messageText()->text(), "That drive is already in the list.");

    // Cancelled: the earlier notice stays.
    app.clearCalls();
    // With no path queued the dialog answers with none, so the dialog is the one recorded call and
    // the banner stays.
    section.addButton()->click();
    test::drainEvents();
    EXPECT_TRUE(section.addErrorBanner());
    EXPECT_EQ(app.calls().size(), 1u) << "only the dialog was asked";

    // Added and plugged in: the notice goes and one copy starts.
    app.setNextResult(std::nullopt);
    app.setDestinations({drive("A", "Travel")});
    DriveState plugged;
    plugged.connected = true;
    // Drive A is connected, so adding it is followed by one copy to it.
    app.setDriveStates({{"A", plugged}});
    app.clearCalls();
    // addDrive is called directly, without the dialog; waitFor runs its coroutine to the end
    // before the calls are read.
    QCoro::waitFor(section.addDrive("/media/ada/Travel"));
    test::drainEvents();
    EXPECT_FALSE(section.addErrorBanner());
    EXPECT_EQ(app.calls(),
              (std::vector<std::string>{"addDestination /media/ada/Travel", "backUpDriveNow A"}));

    // Added but not plugged in: no copy.
    app.setDestinations({drive("A", "Travel"), drive("B", "Archive")});
    app.clearCalls();
    QCoro::waitFor(section.addDrive("/mnt/archive"));
    EXPECT_EQ(app.calls(), std::vector<std::string>{"addDestination /mnt/archive"});
}

TEST(DestinationsSection, TheDriveDialogOpensWhereTheModelFoundTheMountFolders) {
    FakeAppModel app;
    app.setDriveDialogStart("/media");
    // holdOperations keeps the fake's operations waiting until releaseOperations, so the dialog's
    // start look-up is still pending when the button is clicked.
    app.holdOperations(true);
    DestinationsSection section(app);

    // Clicked before the look-up ended: the dialog opens once, when the answer comes.
    section.addButton()->click();
    // Two clicks while the look-up is pending still open only one dialog.
    section.addButton()->click();
    test::drainEvents();
    EXPECT_TRUE(app.calls().empty());
    app.releaseOperations();
    test::drainEvents();
    ASSERT_EQ(app.calls().size(), 1u);
    // The dialog opens where the look-up found, with the "Back up here" prompt and a single
    // choice.
    EXPECT_EQ(app.lastChoice().startIn, std::filesystem::path("/media"));
    EXPECT_EQ(app.lastChoice().prompt, "Back up here");
    EXPECT_FALSE(app.lastChoice().multiple);

    // A drive plugged in makes its mount folder: the next click opens at once where the last look-up
    // found, and looks again for the one after.
    app.setDriveDialogStart("/run/media/ada");
    section.addButton()->click();
    // Checked before draining: the dialog opened at once from the last answer, while a fresh
    // look-up runs for the next click.
    EXPECT_EQ(app.calls().size(), 2u);
    EXPECT_EQ(app.lastChoice().startIn, std::filesystem::path("/media"));
    test::drainEvents();
    section.addButton()->click();
    // After the drain the fresh answer is used.
    EXPECT_EQ(app.lastChoice().startIn, std::filesystem::path("/run/media/ada"));
}

// confirmRemoval("B") opens a dialog titled with the drive's name. Cancel keeps both drives. The
// row's remove button opens it again for B, and confirming removes B alone, leaving A.
TEST(DestinationsSection, TheRemovalDialogRemovesThePendingDriveOnly) {
    FakeAppModel app;
    app.setDestinations({drive("A", "Travel"), drive("B", "Archive")});
    DestinationsSection section(app);
    section.confirmRemoval("B");
    ASSERT_TRUE(section.removeDialog());
    EXPECT_EQ(section.removeDialog()->windowTitle(), "Stop backing up to Archive?");
    cancelButton(section.removeDialog())->click();
    test::drainEvents();
    EXPECT_EQ(app.destinations().size(), 2u);
    section.rows()[1]->removeButton()->click();
    ASSERT_TRUE(section.removeDialog());
    confirmButton(section.removeDialog())->click();
    test::drainEvents();
    EXPECT_EQ(app.calls().back(), "removeDestination B");
    ASSERT_EQ(app.destinations().size(), 1u);
    EXPECT_EQ(app.destinations()[0].id, "A");
}

} // namespace
} // namespace keldra
