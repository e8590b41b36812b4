/*
 * Tests ActivityView, the page of backup runs, against a FakeAppModel whose runs, failures,
 * progress and log each test sets, and whose recorded calls it reads back as strings. The helpers
 * build runs an hour apart, numbered failure lists, newest-first histories and a page shown in a
 * real window, because geometry, focus, lazily made rows and pixels only exist once the page is
 * laid out. Each test drives the page as a user would, through clicks, keys, accessibility
 * actions, scroll bars and window resizes. It then checks visibility, selection, rows kept or
 * rebuilt, focus and positions. The tests that install a number locale put the previous one back
 * at the end.
 */
#include "screens/activity/ActivityView.h"

#include "app/model/NumberLocale.h"
#include "core/events/Formatters.h"
#include "core/settings/BackupSource.h"
#include "design/button/OLButton.h"
#include "design/controls/OLProgressBar.h"
#include "design/data/DataList.h"
#include "design/data/RunLogList.h"
#include "design/focus/FocusRing.h"
#include "design/status/StatusChip.h"
#include "design/text/OLText.h"
#include "design/theme/ThemeScope.h"
#include "gallery/fake/FakeAppModel.h"
#include "screens/activity/FailureRow.h"
#include "screens/activity/RunList.h"
#include "screens/activity/RunRow.h"
#include "screens/activity/RunTexts.h"
#include "tests/support/QtApp.h"
#include "tests/ui/support/ChildCount.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace keldra {
namespace {

using namespace std::chrono_literals;

// Builds a finished run numbered `id` with fixed counts. A larger id always starts later, so a
// list sorted by id is also sorted by time.
RunRecord run(std::int64_t id, RunStatus status = RunStatus::succeeded) {
    RunRecord record;
    record.id = id;
    // Each id adds 3600 s to the start, so run(2) starts exactly one hour after run(1).
    record.startedAt = SystemTime(std::chrono::seconds(1'700'000'000 + id * 3600));
    // With a 65 s run, the duration text reads "1m 5s", as the RunTexts test checks.
    record.finishedAt = record.startedAt + 65s;
    record.status = status;
    record.trigger = "Manual";
    record.scanned = 1200;
    record.uploaded = 3;
    record.uploadedBytes = 2'500'000;
    return record;
}

// Gives `count` failures with ids from 1 and paths numbered from 0. For example, failures(3,
// "/old/") gives /old/0, /old/1 and /old/2 with ids 1, 2 and 3.
std::vector<RunFailure> failures(int count, const std::string& prefix = "/home/ada/file") {
    std::vector<RunFailure> list;
    for (int i = 0; i < count; ++i) {
        list.push_back({i + 1, prefix + std::to_string(i), "Permission denied"});
    }
    return list;
}

// The page in a window of the default size, shown, as the user meets it.
struct Shown {
    // The window takes ownership of the view through the parent, and zero margins make the view
    // fill the window. Events are drained after show so that layout and the first loads have run
    // before any test reads geometry.
    explicit Shown(FakeAppModel& app, OLStyle style = OLStyle::glass, QSize size = QSize(1200, 760)) {
        olSetTheme(&window, OLTheme{style, OLAccent::frost, 999});
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new ActivityView(app, &window);
        layout->addWidget(view);
        window.resize(size);
        window.show();
        test::drainEvents();
    }
    QWidget window;
    ActivityView* view;
};

// Returns runs newest first, from `newest` down to 1. For example, history(3) gives ids 3, 2, 1,
// the order the page lists them in.
std::vector<RunRecord> history(std::int64_t newest) {
    std::vector<RunRecord> runs;
    for (std::int64_t id = newest; id >= 1; --id) {
        runs.push_back(run(id));
    }
    return runs;
}

// Scrolls the failure rows' column down until the page has made `count` of them.
bool allFailureRowsMade(const ActivityView& view, int count) {
    // On every pass of runUntil, each scroll area above the detail card is pushed to its bottom,
    // so the rows that are made as the column scrolls get made. The check is equality, so a page
    // that makes more rows than `count` fails.
    return test::runUntil([&] {
        for (QWidget* up = view.detailCard(); up; up = up->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(up)) {
                area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            }
        }
        return view.failureRowCount() == count;
    });
}

// A linear search of the recorded calls, for checks that care that a call happened but not where
// it sits in the list.
bool contains(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// The header shows Pause only while a run goes, and Back Up Now only when idle with a backup
// allowed. Hidden rather than disabled: both buttons stay enabled in all four cases.
TEST(ActivityView, TheHeaderShowsPauseBackUpNowOrNothingAndNeverADisabledButton) {
    const struct {
        bool running;
        bool canBackUp;
        bool pause;
        bool backUp;
    } cases[] = {
        {true, true, true, false},
        {true, false, true, false},
        {false, true, false, true},
        {false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "running " << c.running << " can back up " << c.canBackUp);
        FakeAppModel app;
        app.setIsRunning(c.running);
        app.setCanBackUpNow(c.canBackUp);
        ActivityView view(app);
        test::drainEvents();
        EXPECT_EQ(view.pauseButton()->isVisibleTo(&view), c.pause);
        EXPECT_EQ(view.backUpButton()->isVisibleTo(&view), c.backUp);
        EXPECT_TRUE(view.pauseButton()->isEnabled());
        EXPECT_TRUE(view.backUpButton()->isEnabled());
    }
}

TEST(ActivityView, BackUpNowLiftsAUserPauseFirstAndPauseStopsTheRun) {
    FakeAppModel app;
    app.setCanBackUpNow(true);
    app.setPaused(true);
    ActivityView view(app);
    // Calls made while the page was being built (such as refreshing runs) are cleared, so that
    // only the click's calls are compared.
    app.clearCalls();
    view.backUpButton()->click();
    // The order matters: the pause is lifted before the backup is asked for.
    EXPECT_EQ(app.calls(), (std::vector<std::string>{"setPaused false", "runBackup Manual cloud"}));

    app.setIsRunning(true);
    test::drainEvents();
    app.clearCalls();
    view.pauseButton()->click();
    EXPECT_EQ(app.calls(), (std::vector<std::string>{"setPaused true"}));
}

TEST(ActivityView, SelectsTheNewestRunAndMovesWithANewOneOnlyWhileIdle) {
    FakeAppModel app;
    app.setRuns({run(2), run(1)});
    app.setFailures(2, failures(1));
    Shown shown(app);
    ActivityView& view = *shown.view;
    EXPECT_EQ(view.selectedID(), 2);
    // Building the page asks the model for runs and for the failures of the run it selects, here
    // run 2.
    EXPECT_TRUE(contains(app.calls(), "refreshRuns"));
    EXPECT_TRUE(contains(app.calls(), "failures 2"));
    EXPECT_EQ(view.failures().size(), 1u);
    ASSERT_EQ(view.rows().size(), 2u);
    EXPECT_TRUE(view.rows()[0]->isSelected());

    // The user picks the older run; a run starts and records a new newest one: the selection stays.
    view.rows()[1]->setFocus();
    QTest::mouseClick(view.rows()[1], Qt::LeftButton);
    EXPECT_EQ(view.selectedID(), 1);
    app.setIsRunning(true);
    // Run 3 goes on top, so run 1, still selected, is now the third row: rows[2].
    app.setRuns({run(3, RunStatus::running), run(2), run(1)});
    test::drainEvents();
    EXPECT_EQ(view.selectedID(), 1);
    EXPECT_TRUE(view.rows()[2]->isSelected());

    // Idle, the next new newest run takes the selection.
    app.setIsRunning(false);
    app.setRuns({run(4), run(3), run(2), run(1)});
    test::drainEvents();
    EXPECT_EQ(view.selectedID(), 4);
    EXPECT_TRUE(view.detailCard());

    // A selection no longer among the runs shows no detail card.
    view.select(9);
    test::drainEvents();
    EXPECT_FALSE(view.detailCard());
}

TEST(ActivityView, WithoutRunsTheListSaysSoAndNothingIsSelected) {
    FakeAppModel app;
    ActivityView view(app);
    test::drainEvents();
    // With no runs, selectedID() tests false.
    EXPECT_FALSE(view.selectedID());
    EXPECT_TRUE(view.emptyText()->isVisibleTo(&view));
    EXPECT_EQ(view.emptyText()->text(), "No backups yet.");
    EXPECT_FALSE(view.detailCard());
    EXPECT_TRUE(view.logList()->isVisibleTo(&view));
}

TEST(ActivityView, AnOlderFailureLoadFinishingLastIsDropped) {
    FakeAppModel app;
    app.setRuns({run(2), run(1)});
    app.setFailures(1, failures(3, "/old/"));
    app.setFailures(2, failures(5, "/new/"));
    // With loads held, failures reach the page only through releaseFailures. This lets the test
    // choose the order in which the two loads finish.
    app.holdFailures(true);
    ActivityView view(app);
    view.select(1);
    view.select(2);
    // Selecting run 2 clears run 1's failures at once, before any load has answered.
    EXPECT_TRUE(view.failures().empty()) << "a new selection shows no failures of the previous one";
    app.releaseFailures(2);
    test::drainEvents();
    ASSERT_EQ(view.failures().size(), 5u);
    // Run 1's load is released after run 2's. The page must ignore it and keep run 2's five
    // failures.
    app.releaseFailures(1);
    test::drainEvents();
    ASSERT_EQ(view.failures().size(), 5u) << "the slower, older load does not replace the newest";
    EXPECT_EQ(view.failures().front().path, "/new/0");
}

TEST(ActivityView, TheLiveCardShowsTheWholePercentageOnceTheTotalIsKnown) {
    // US English number format, so 41,230 is written with a comma. The previous locale is restored
    // at the end.
    const std::locale previous = installNumberFormat(QLocale(QLocale::English, QLocale::UnitedStates));
    RunProgress stillLooking;
    stillLooking.phase = RunPhase::copying;
    stillLooking.stillLooking = true;
    stillLooking.filesDone = 41'230;
    stillLooking.filesTotal = 41'300;
    // Builds an uploading progress from file and byte counts.
    const auto progress = [](std::int64_t filesTotal, std::int64_t filesDone, std::int64_t bytesTotal,
                             std::int64_t bytesDone) {
        RunProgress value;
        value.phase = RunPhase::uploading;
        value.filesTotal = filesTotal;
        value.filesDone = filesDone;
        value.bytesTotal = bytesTotal;
        value.bytesDone = bytesDone;
        return value;
    };
    const struct {
        const char* name;
        RunProgress progress;
        const char* shown;
    } cases[] = {
        {"files 1 of 4", progress(4, 1, 0, 0), "25%"},
        {"nothing to send", progress(0, 0, 0, 0), "100%"},
        {"bytes overshoot", progress(4, 1, 100, 150), "100%"},
        {"bytes win over files", progress(4, 1, 1000, 999), "99%"},
        {"still looking: the counts so far", stillLooking, "41,230 copied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAppModel app;
        app.setIsRunning(true);
        app.setProgress(c.progress);
        ActivityView view(app);
        test::drainEvents();
        EXPECT_TRUE(view.liveCard()->isVisibleTo(&view));
        EXPECT_EQ(view.livePercent()->text(), QString::fromLatin1(c.shown));
        // The bar runs as busy only while the total is still being sought.
        EXPECT_EQ(view.liveBar()->isBusy(), c.progress.stillLooking);
    }
    // A model that is not running leaves the live card hidden.
    FakeAppModel idle;
    ActivityView view(idle);
    EXPECT_FALSE(view.liveCard()->isVisibleTo(&view));
    std::locale::global(previous);
}

TEST(ActivityView, TheLiveLineIsThePathElseThePhase) {
    FakeAppModel app;
    app.setIsRunning(true);
    RunProgress progress;
    progress.phase = RunPhase::scanning;
    app.setProgress(progress);
    ActivityView view(app);
    // With no current path, the line names the phase.
    EXPECT_EQ(view.liveLine()->text(), "Looking for changes");
    progress.currentPath = "/home/ada/Documents/a.txt";
    app.setProgress(progress);
    EXPECT_EQ(view.liveLine()->text(), "/home/ada/Documents/a.txt");
}

TEST(RunTexts, CellsAndDetailRowsOfOddRuns) {
    RunRecord nothingUploaded = run(1);
    nothingUploaded.uploaded = 0;
    nothingUploaded.uploadedBytes = 0;
    // A run that uploaded nothing shows a dash in its row cell.
    EXPECT_EQ(runUploadedCell(nothingUploaded), QStringLiteral("\u2014"));
    const auto rows = runDetailRows(nothingUploaded);
    ASSERT_EQ(rows.size(), 7u);
    // The third detail row still shows a count and a size for zero uploads.
    EXPECT_EQ(rows[2].value, QStringLiteral("0 \u00B7 Zero KB")) << "the detail keeps the count and the size";
    // No failures means the fifth detail row carries no tone. One failure in an unfinished run
    // gives it a warning tone.
    EXPECT_FALSE(rows[4].tone);
    EXPECT_EQ(rows[6].value, "1m 5s");
    for (const auto& row : rows) {
        EXPECT_FALSE(row.copyable);
    }

    RunRecord unfinished = run(2, RunStatus::running);
    unfinished.finishedAt.reset();
    unfinished.failed = 1;
    EXPECT_EQ(runDurationText(unfinished), QStringLiteral("\u2014"));
    EXPECT_EQ(runDetailRows(unfinished)[4].tone, StatusTone::warning);

    RunRecord backwards = run(3);
    // Finishing 30 s before the start is clamped to "0s".
    backwards.finishedAt = backwards.startedAt - 30s;
    EXPECT_EQ(runDurationText(backwards), "0s") << "a clock set back never shows a negative duration";

    EXPECT_EQ(runStatusTitle(RunStatus::paused), "Paused for review");
    EXPECT_EQ(runStatusTone(RunStatus::blocked), StatusTone::danger);
    EXPECT_EQ(runStatusTone(RunStatus::cancelled), StatusTone::warning);
}

// The heading counts every failure, in the locale's format; 200 rows are drawn.
TEST(ActivityView, FailuresAreCountedAllAndTwoHundredDrawn) {
    const std::locale previous = installNumberFormat(QLocale(QLocale::English, QLocale::UnitedStates));
    // With 250 and then 1,250 failures, the heading gives the full count in locale format. In both
    // cases exactly 200 rows are made.
    for (const auto& [count, heading] :
         {std::pair{250, "Not backed up \u00B7 250"}, std::pair{1'250, "Not backed up \u00B7 1,250"}}) {
        SCOPED_TRACE(count);
        FakeAppModel app;
        app.setRuns({run(1, RunStatus::partial)});
        app.setFailures(1, failures(count));
        Shown shown(app);
        ActivityView& view = *shown.view;
        ASSERT_TRUE(view.failuresLabel());
        EXPECT_EQ(view.failuresLabel()->text(), QString::fromUtf8(heading));
        EXPECT_TRUE(allFailureRowsMade(view, 200));
    }
    std::locale::global(previous);
}

// Failures that arrive while the page shows (a page just switched to during a flood of refused files) make
// only the rows as far as a screen below what the column shows: a reader is told of those, not of 200, and
// a key pressed meanwhile is answered sooner. Scrolling makes the rest, in their order; Shift+Tab come
// round from below reaches the last failure; another selection makes its own rows.
TEST(ActivityView, FailureRowsAreMadeAsFarAsTheColumnReachesAndMoreAsItScrolls) {
    FakeAppModel app;
    app.setRuns(history(2));
    // Run 2, selected first, has 250 failures and run 1 has 30. Loads are held, so the page starts
    // with no rows.
    app.setFailures(2, failures(250));
    app.setFailures(1, failures(30, "/one/"));
    app.holdFailures(true);
    Shown shown(app);
    ActivityView& view = *shown.view;
    ASSERT_EQ(view.failureRowCount(), 0);
    // One pass of the event loop delivers the load's answer, as the worker's answer arrives.
    const auto answer = [&](std::int64_t runID) {
        // Releasing and then sending posted events once delivers one load's answer without the
        // layout passes that drainEvents would also run. The ASSERT inside the lambda is why its
        // callers wrap it in ASSERT_NO_FATAL_FAILURE.
        app.holdFailures(false);
        app.releaseFailures(runID);
        QCoreApplication::sendPostedEvents();
        ASSERT_FALSE(view.failures().empty());
    };
    ASSERT_NO_FATAL_FAILURE(answer(2));
    EXPECT_GT(view.failureRowCount(), 0);
    // Right after the answer, and again after layout, fewer than 60 of the 250 rows may exist.
    EXPECT_LT(view.failureRowCount(), 60) << "rows out of reach made with the card";
    test::drainEvents();
    const int made = view.failureRowCount();
    EXPECT_LT(made, 60) << "rows out of reach made once the page is laid out";

    // Every row the column shows is made, and those made reach below it.
    auto* column =
        qobject_cast<QScrollArea*>(view.liveCard()->parentWidget()->parentWidget()->parentWidget());
    ASSERT_NE(column, nullptr);
    const auto boxOf = [&](const QWidget* row) {
        return QRect(row->mapTo(column->viewport(), QPoint(0, 0)), row->size());
    };
    auto rows = view.detailCard()->findChildren<FailureRow*>();
    ASSERT_EQ(rows.size(), made);
    // The last row made sits wholly below what the column shows, so the rows made reach past the
    // visible part.
    EXPECT_GT(boxOf(rows.back()).top(), column->viewport()->height());

    ASSERT_TRUE(allFailureRowsMade(view, 200));
    test::drainEvents();
    rows = view.detailCard()->findChildren<FailureRow*>();
    ASSERT_EQ(rows.size(), 200);
    // Made in their order: read (children's order) and placed top to bottom as loaded.
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(rows[i]->accessibleName(), QStringLiteral("/home/ada/file%1").arg(i));
        if (i > 0) {
            EXPECT_GT(rows[i]->y(), rows[i - 1]->y());
        }
    }

    // The card made again, Shift+Tab comes round to the last row made: the last failure takes focus.
    shown.window.activateWindow();
    QApplication::setActiveWindow(&shown.window);
    // Back at the top and with the card made again for run 2, only the rows within reach exist
    // once more.
    column->verticalScrollBar()->setValue(0);
    app.holdFailures(true);
    view.select(2);
    ASSERT_NO_FATAL_FAILURE(answer(2));
    test::drainEvents();
    ASSERT_LT(view.failureRowCount(), 200);
    // Focus arriving backwards on the last row made has to end on /home/ada/file199. Along the way
    // the page makes all 200 rows.
    view.detailCard()->findChildren<FailureRow*>().back()->setFocus(Qt::BacktabFocusReason);
    ASSERT_TRUE(test::runUntil([&] {
        return QApplication::focusWidget() &&
               QApplication::focusWidget()->accessibleName() == QStringLiteral("/home/ada/file199");
    }));
    EXPECT_EQ(view.failureRowCount(), 200);

    app.holdFailures(true);
    // Another selection makes its own 30 rows, starting from run 1's first path.
    view.select(1);
    ASSERT_NO_FATAL_FAILURE(answer(1));
    ASSERT_TRUE(allFailureRowsMade(view, 30));
    const auto picked = view.detailCard()->findChildren<FailureRow*>();
    ASSERT_EQ(picked.size(), 30);
    EXPECT_EQ(picked.front()->accessibleName(), QStringLiteral("/one/0"));
}

// The run shown changes as it goes and as it ends (its counts, its status): the card shows it in the parts
// there are, its failure rows kept, so a reader is told what changed rather than every row again. Other
// failures make the card again.
TEST(ActivityView, TheRunShownChangingUpdatesItsCardInPlace) {
    FakeAppModel app;
    RunRecord record = run(1, RunStatus::running);
    record.finishedAt.reset();
    app.setRuns({record});
    // A running, unfinished run with 200 failures, all made before the updates start.
    app.setFailures(1, failures(200));
    Shown shown(app);
    ActivityView& view = *shown.view;
    const QPointer<QWidget> card = view.detailCard();
    ASSERT_TRUE(card);
    ASSERT_TRUE(allFailureRowsMade(view, 200));
    // Watches the failure rows' parent, expecting its made and gone counts to sum to zero while
    // the run's counts and status change.
    const test::ChildCount made(card->findChild<FailureRow*>()->parentWidget());
    // Three count updates and then the end of the run, each delivered as a fresh list from the
    // model.
    for (int uploaded : {4, 5, 6}) {
        record.uploaded = uploaded;
        app.setRuns({record});
        test::drainEvents();
    }
    record.status = RunStatus::partial;
    record.finishedAt = record.startedAt + 90s;
    app.setRuns({record});
    test::drainEvents();
    EXPECT_FALSE(card.isNull()) << "the card was made again";
    EXPECT_EQ(made.made + made.gone, 0);
    EXPECT_EQ(view.failureRowCount(), 200);
    const auto chip = view.detailCard()->findChild<StatusChip*>();
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->label(), runStatusTitle(RunStatus::partial));
    bool uploadedShown = false;
    // The detail writes uploads as the count, a middle dot, and then the size, so "6 · " marks the
    // last count shown.
    for (const auto* text : view.detailCard()->findChildren<OLText*>())
        uploadedShown = uploadedShown || text->text().startsWith(QStringLiteral("6 \u00B7 "));
    EXPECT_TRUE(uploadedShown);

    // While idle, a new newest run takes the selection (as the selection test shows), so the old
    // card is replaced.
    app.setRuns({run(2), record});
    test::drainEvents();
    EXPECT_TRUE(card.isNull()) << "another run shown in the old card";
}

TEST(ActivityView, AFailureIsShownInFilesByItsExpandedPath) {
    FakeAppModel app;
    app.setRuns({run(1, RunStatus::partial)});
    app.setFailures(1, {{1, "~/Documents/gone.txt", "Permission denied"}});
    ActivityView view(app);
    test::drainEvents();
    ASSERT_TRUE(view.detailCard());
    auto* row = view.detailCard()->findChild<FailureRow*>();
    ASSERT_TRUE(row);
    // makeMenu returns a menu owned by the caller, which is held in a unique_ptr.
    std::unique_ptr<QMenu> menu(row->makeMenu(nullptr));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Show in Files");
    menu->actions()[0]->trigger();
    // The reveal call gets the path with "~" expanded by BackupSource::expandPath, not the stored
    // text.
    EXPECT_EQ(app.calls().back(),
              "revealInFiles " + BackupSource::expandPath("~/Documents/gone.txt").string());
}

TEST(ActivityView, ARowShowsItsCells) {
    FakeAppModel app;
    RunRecord record = run(1);
    record.uploaded = 0;
    // No uploads and no finish time: both cells show the dash, while the result still reads
    // "Completed".
    record.finishedAt.reset();
    app.setRuns({record});
    ActivityView view(app);
    test::drainEvents();
    ASSERT_EQ(view.rows().size(), 1u);
    EXPECT_EQ(view.rows()[0]->uploadedText(), QStringLiteral("\u2014"));
    EXPECT_EQ(view.rows()[0]->tookText(), QStringLiteral("\u2014"));
    EXPECT_EQ(view.rows()[0]->resultText(), "Completed");
}

TEST(ActivityView, AnUpdateOfOneRunLeavesTheOtherRowsAsTheyAre) {
    FakeAppModel app;
    std::vector<RunRecord> runs = history(200);
    runs.front().status = RunStatus::running;
    runs.front().finishedAt.reset();
    app.setRuns(runs);
    Shown shown(app);
    ActivityView& view = *shown.view;
    // Only the rows that show are built: a screenful, not one per run.
    const std::size_t fits = static_cast<std::size_t>(view.runList()->viewport()->height() / runRowHeight);
    ASSERT_GE(view.rows().size(), fits);
    EXPECT_LE(view.rows().size(), fits + 2);
    EXPECT_LE(view.findChildren<RunRow*>().size(), static_cast<qsizetype>(fits + 3));
    const std::vector<RunRow*> built = view.rows();
    // QPointer turns null if a row is deleted, which tells a rebuilt row apart from a kept one.
    std::vector<QPointer<RunRow>> before(built.begin(), built.end());

    // The running run finishes; one more run is recorded on top; the oldest one is gone.
    runs.front().status = RunStatus::succeeded;
    runs.front().finishedAt = runs.front().startedAt + 65s;
    runs.pop_back();
    // The list is now 201 down to 2: still 200 runs, each old run moved one place down.
    runs.insert(runs.begin(), run(201, RunStatus::running));
    app.setRuns(runs);
    test::drainEvents();

    EXPECT_EQ(view.rows()[0]->run().id, 201);
    // Every run that still shows keeps its row, one place down.
    for (std::size_t i = 0; i + 1 < view.rows().size() - 1; ++i) {
        ASSERT_FALSE(before[i].isNull()) << "row " << i << " was built again";
        EXPECT_EQ(view.rows()[i + 1], before[i].data()) << "row " << i << " moved out of its order";
    }
    EXPECT_EQ(view.rows()[1]->resultText(), "Completed");
    // The finished run shows the same duration text as formatDuration gives for 65 s.
    EXPECT_EQ(view.rows()[1]->tookText(), QString::fromStdString(formatDuration(65)));

    // Scrolled to the end, the oldest runs show, still a screenful of rows, each where its run is.
    view.runList()->verticalScrollBar()->setValue(view.runList()->verticalScrollBar()->maximum());
    test::drainEvents();
    EXPECT_LE(view.findChildren<RunRow*>().size(), static_cast<qsizetype>(fits + 4));
    RunRow* oldest = view.runList()->rowOf(2);
    ASSERT_NE(oldest, nullptr);
    EXPECT_TRUE(oldest->isVisible());
    // Run 2 is last of the 200 runs, at index 199, so its row sits at 199 row heights from the
    // list's top.
    EXPECT_EQ(oldest->y(), 199 * runRowHeight);
    EXPECT_EQ(oldest->resultText(), "Completed");
}

TEST(ActivityView, RunRowsReadAsButtonsAndTheRunShownIsSelected) {
    FakeAppModel app;
    app.setRuns({run(2), run(1, RunStatus::failed)});
    Shown shown(app);
    ActivityView& view = *shown.view;
    ASSERT_EQ(view.rows().size(), 2u);
    QAccessibleInterface* newest = QAccessible::queryAccessibleInterface(view.rows()[0]);
    QAccessibleInterface* older = QAccessible::queryAccessibleInterface(view.rows()[1]);
    ASSERT_TRUE(newest && older);
    EXPECT_EQ(newest->role(), QAccessible::Button);
    EXPECT_TRUE(newest->state().selected);
    EXPECT_FALSE(older->state().selected);
    EXPECT_TRUE(older->text(QAccessible::Name).contains(QStringLiteral("Failed")))
        << older->text(QAccessible::Name).toStdString();

    // A screen reader's press selects the run, as a click does.
    QAccessibleActionInterface* action = older->actionInterface();
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->actionNames().contains(QAccessibleActionInterface::pressAction()));
    action->doAction(QAccessibleActionInterface::pressAction());
    test::drainEvents();
    EXPECT_EQ(view.selectedID(), 1);
    EXPECT_TRUE(older->state().selected);
    EXPECT_FALSE(newest->state().selected);
}

TEST(ActivityView, TheKeyboardReachesEveryRunAndEveryFailure) {
    FakeAppModel app;
    app.setRuns(history(60));
    app.setFailures(60, failures(40));
    app.setFailures(2, failures(1, "/two/"));
    // The signal style at 1000 by 640 keeps the side column beside a list taller than the window.
    Shown shown(app, OLStyle::signal, QSize(1000, 640));
    ActivityView& view = *shown.view;
    shown.window.activateWindow();
    QApplication::setActiveWindow(&shown.window);

    // Tab lands on the list at the run shown; Down and End move between runs, each scrolled into view.
    QWidget* viewport = view.runList()->viewport();
    const auto showsInViewport = [viewport](QWidget* row) {
        const QRect box(row->mapTo(viewport, QPoint(0, 0)), row->size());
        return viewport->rect().contains(box);
    };
    // The list is newest first, so Down from run 60 selects 59, End selects the oldest (run 1) and
    // Up from there selects 2. Focus follows the selection each time.
    view.runList()->rowOf(60)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(view.selectedID(), 59);
    ASSERT_TRUE(view.runList()->rowOf(59));
    EXPECT_TRUE(view.runList()->rowOf(59)->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    EXPECT_EQ(view.selectedID(), 1);
    ASSERT_TRUE(view.runList()->rowOf(1));
    EXPECT_TRUE(view.runList()->rowOf(1)->hasFocus());
    EXPECT_TRUE(showsInViewport(view.runList()->rowOf(1)));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(view.selectedID(), 2);
    EXPECT_TRUE(showsInViewport(view.runList()->rowOf(2)));
    // The list is one Tab stop: Tab leaves it for the side column.
    test::drainEvents();
    // Run 2 has one failure, so a single Tab from the list lands on its failure row.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(qobject_cast<FailureRow*>(QApplication::focusWidget()));

    // Back on the newest run, its failures take Tab one after another, and the column follows.
    view.select(60);
    ASSERT_TRUE(allFailureRowsMade(view, 40));
    const auto rows = view.detailCard()->findChildren<FailureRow*>();
    ASSERT_EQ(rows.size(), 40);
    for (FailureRow* row : rows) {
        EXPECT_TRUE(row->focusPolicy() & Qt::TabFocus);
    }
    rows[0]->setFocus(Qt::TabFocusReason);
    // Eleven Tabs from the first failure land on rows[11]. The column has to scroll so that row is
    // wholly visible.
    for (int i = 1; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), rows[11]);
    auto* column =
        qobject_cast<QScrollArea*>(view.liveCard()->parentWidget()->parentWidget()->parentWidget());
    ASSERT_NE(column, nullptr);
    const QRect box(rows[11]->mapTo(column->viewport(), QPoint(0, 0)), rows[11]->size());
    EXPECT_TRUE(column->viewport()->rect().contains(box)) << "the focused failure is cut or hidden";

    // The Menu key and Shift+F10 open its "Show in Files".
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers(Qt::NoModifier)},
                                         std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        QTest::keyClick(rows[11], key, modifiers);
        test::drainEvents();
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions()[0]->text(), "Show in Files");
        menu->close();
        test::drainEvents();
    }
}

// Where the side column stands below the list, the page scrolls as one: a run clicked brings its detail
// into view, while a run picked from the keyboard keeps its row, ring and all, in view.
TEST(ActivityView, BelowTheListAClickedRunShowsItsDetailAndAKeyedRunKeepsItsRow) {
    FakeAppModel app;
    app.setRuns(history(40));
    Shown shown(app, OLStyle::glass, QSize(700, 640));
    ActivityView& view = *shown.view;
    // At 700 pixels wide the side column goes below the list, and the page is the first scroll
    // area found above the list.
    ASSERT_TRUE(view.isSideBelow());
    shown.window.activateWindow();
    QApplication::setActiveWindow(&shown.window);
    QScrollArea* page = nullptr;
    for (QWidget* up = view.runList()->parentWidget(); up && !page; up = up->parentWidget()) {
        page = qobject_cast<QScrollArea*>(up);
    }
    ASSERT_NE(page, nullptr);
    const auto box = [page](QWidget* widget) {
        return QRect(widget->mapTo(page->viewport(), QPoint(0, 0)), widget->size());
    };

    RunRow* keyed = view.runList()->rowOf(38);
    ASSERT_NE(keyed, nullptr);
    keyed->setFocus(Qt::TabFocusReason);
    // Return on a keyed row selects it, and the page has to keep that row in view rather than jump
    // to the detail.
    QTest::keyClick(keyed, Qt::Key_Return);
    test::drainEvents();
    EXPECT_EQ(view.selectedID(), 38);
    EXPECT_TRUE(page->viewport()->rect().contains(box(keyed))) << "the keyed row left the view";

    RunRow* clicked = view.runList()->rowOf(36);
    ASSERT_NE(clicked, nullptr);
    QTest::mouseClick(clicked, Qt::LeftButton, {}, clicked->rect().center());
    test::drainEvents();
    EXPECT_EQ(view.selectedID(), 36);
    ASSERT_NE(view.detailCard(), nullptr);
    const QRect detail = box(view.detailCard());
    EXPECT_GE(detail.top(), 0);
    // A clicked run brings the detail card's top into view, with at least 40 pixels of it showing
    // below the top.
    EXPECT_LT(detail.top() + 40, page->viewport()->height()) << "the detail's top is out of view";
}

// A window narrowed until the side column goes below the list, and widened again, leaves focus where it
// was: on the failure row the keyboard reached, its ring showing.
TEST(ActivityView, FocusInTheSideColumnStaysAsTheColumnMoves) {
    FakeAppModel app;
    app.setRuns(history(3));
    app.setFailures(3, failures(2));
    Shown shown(app, OLStyle::glass, QSize(1200, 760));
    ActivityView& view = *shown.view;
    shown.window.activateWindow();
    QApplication::setActiveWindow(&shown.window);
    ASSERT_FALSE(view.isSideBelow());
    ASSERT_NE(view.detailCard(), nullptr);
    const auto rows = view.detailCard()->findChildren<FailureRow*>();
    ASSERT_EQ(rows.size(), 2);
    rows[1]->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(showsFocusRing(rows[1]));
    // Narrowed to 700 the column goes below; back at 1200 it returns beside. Focus and the ring
    // stay on the same row through both moves.
    for (const QSize size : {QSize(700, 640), QSize(1200, 760)}) {
        SCOPED_TRACE(size.width());
        shown.window.resize(size);
        test::drainEvents();
        EXPECT_EQ(view.isSideBelow(), size.width() == 700);
        EXPECT_EQ(QApplication::focusWidget(), rows[1]);
        EXPECT_TRUE(showsFocusRing(rows[1]));
    }
}

TEST(ActivityView, TheStartedCellSitsInTheRowsMiddle) {
    for (const OLStyle style : {OLStyle::glass, OLStyle::signal}) {
        SCOPED_TRACE(style == OLStyle::glass ? "glass" : "signal");
        FakeAppModel app;
        app.setRuns({run(1)});
        Shown shown(app, style);
        RunRow* row = shown.view->rows().at(0);
        const auto texts = row->findChildren<OLText*>();
        const auto started = std::find_if(texts.begin(), texts.end(),
                                          [row](OLText* text) { return text->text() == row->startedText(); });
        const auto trigger =
            std::find_if(texts.begin(), texts.end(), [](OLText* text) { return text->text() == "Manual"; });
        ASSERT_TRUE(started != texts.end() && trigger != texts.end());
        // Each text is drawn from the top of its box, at its own height.
        const int top = (*started)->geometry().top();
        const int bottom = (*trigger)->geometry().top() + (*trigger)->sizeHint().height();
        std::cerr << "GEOM " << top << " " << bottom << " " << (*started)->height() << " "
                  << (*trigger)->height() << " " << (*started)->sizeHint().height() << std::endl;
        EXPECT_LE(std::abs((top + bottom) - row->height()), 1)
            << "the two lines take " << top << ".." << bottom << " of " << row->height();
    }
}

TEST(ActivityView, TheGlassPanelKeepsItsRoundedCornersOverASelectedRow) {
    FakeAppModel app;
    // Enough runs to fill the panel, the last one shown and selected at the panel's bottom corners.
    app.setRuns(history(40));
    Shown shown(app);
    ActivityView& view = *shown.view;
    QScrollBar* bar = view.runList()->verticalScrollBar();
    // Scrolled to the end, run 1's row sits at the panel's bottom, against its rounded corners.
    bar->setValue(bar->maximum());
    view.select(1);
    test::drainEvents();
    QWidget* panel = view.runList()->parentWidget();
    // A point 1 pixel in from the left and 2 pixels up from the panel's bottom, in window
    // coordinates. That pixel must read the same with run 1 selected as with run 2 selected.
    const QPoint corner = panel->mapTo(&shown.window, QPoint(1, panel->height() - 2));
    const QColor underSelection = shown.window.grab().toImage().pixelColor(corner);
    view.select(2);
    test::drainEvents();
    const QColor bare = shown.window.grab().toImage().pixelColor(corner);
    EXPECT_EQ(underSelection.name(QColor::HexArgb).toStdString(), bare.name(QColor::HexArgb).toStdString())
        << "the selected row's fill reaches into the card's rounded corner";
}

TEST(ActivityView, ALogLineThatWrapsKeepsItsSecondLine) {
    const std::string reason = "Upload link: retrying in 16s (Could not resolve host: storage.example.net; "
                               "the network may be down or a proxy may refuse the connection)";
    for (const OLStyle style : {OLStyle::glass, OLStyle::signal}) {
        SCOPED_TRACE(style == OLStyle::glass ? "glass" : "signal");
        FakeAppModel app;
        app.setRuns({run(1)});
        app.setLog(
            {LogLine::make("Scanning", LogLine::Tone::info, SystemTime(std::chrono::seconds(1'700'000'000))),
             LogLine::make(reason, LogLine::Tone::warning, SystemTime(std::chrono::seconds(1'700'000'010))),
             LogLine::make("Done", LogLine::Tone::ok, SystemTime(std::chrono::seconds(1'700'000'020)))});
        QWidget window;
        olSetTheme(&window, OLTheme{style, OLAccent::frost, 999});
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new ActivityView(app, &window);
        layout->addWidget(view);
        window.resize(960, 760);
        window.show();
        test::drainEvents();

        OLText* text = nullptr;
        // The matching text is the last one found among the log list's OLText children.
        for (OLText* candidate : view->logList()->findChildren<OLText*>()) {
            if (candidate->text() == QString::fromStdString(reason))
                text = candidate;
        }
        ASSERT_NE(text, nullptr);
        // One line's height in the text's own font. The next assertion requires the text to need
        // more than that at its width, so the case really wraps.
        const int oneLine = QFontMetrics(text->styleFont()).height();

        ASSERT_GT(text->heightForWidth(text->width()), oneLine) << "the line is long enough to wrap here";
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "the second line is cut off";
        // The row holds the whole text, and the next row starts below it.
        QWidget* row = text->parentWidget();
        // The text fits inside its row, and the row after it starts at or below this row's bottom,
        // so the second line is neither cut nor overlapped.
        EXPECT_LE(text->geometry().bottom(), row->height());
        const QList<QWidget*> rows = view->logList()->rowWidgets();
        const auto at = rows.indexOf(row);
        ASSERT_GE(at, 0);
        ASSERT_LT(at + 1, rows.size());
        EXPECT_GE(rows[at + 1]->y(), row->geometry().bottom());
    }
}

} // namespace
} // namespace keldra
