#include "screens/root/StatusAnnouncer.h"

#include "design/access/Announcement.h"
#include "design/data/StatusHeadline.h"
#include "design/text/OLText.h"
#include "tests/app/model/RunFixture.h"
#include "tests/support/AppModelTestAccess.h"
#include "tests/ui/support/AnnouncementsTold.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace keldra::test {
namespace {

// The main window's announcer over the real model and engine, as a reader hears it: what a run and the
// notices above the pages tell, each once.
class StatusAnnouncing : public RunFixture {
protected:
    // The main window arrives, told by `heading` (none: the page has none), and with it the announcer's
    // first look.
    void arrive(AppModel& m, const OLText* heading = nullptr) {
        window_ = std::make_unique<QWidget>();
        announcer_ = new StatusAnnouncer(m, window_.get());
        window_->show();
        announcer_->arrived(heading);
    }

    void TearDown() override {
        window_.reset();
        RunFixture::TearDown();
    }

    // The window arrived, then a run, kept going by the portal's latency, whose start was told.
    void arriveWithARunGoing(AppModel& m) {
        arrive(m);
        control().setSettings({{"latency_ms", 400}});
        m.runBackup("Manual");
        ASSERT_TRUE(toldTimes(backingUp, 1)) << told().join(u'\n').toStdString();
    }

    QStringList told() const { return announcementsTold(*window_); }

    // How many told announcements begin with `words`.
    qsizetype countTold(const QString& words) const {
        const QStringList all = told();
        return std::count_if(all.begin(), all.end(),
                             [&](const QString& one) { return one.startsWith(words); });
    }

    // Waits until `words` have been told `times` in all: announcements wait for a lull.
    bool toldTimes(const QString& words, qsizetype times) {
        return runUntil([&] { return countTold(words) >= times; });
    }

    // `runs` runs, each finding the Keldra full, each told by its start and by its end.
    void runWhileFull(AppModel& m, int runs) {
        for (int run = 1; run <= runs; ++run) {
            SCOPED_TRACE(run);
            runAndWait(m);
            ASSERT_TRUE(m.storageFull());
            ASSERT_TRUE(toldTimes(fullEnd, run)) << told().join(u'\n').toStdString();
            EXPECT_EQ(countTold(backingUp), run);
        }
    }

    // The bytes the Keldra holds after one backup of a small file.
    std::int64_t backedUpOnce(AppModel& m) {
        writeHomeFile("a.txt", std::string(1000, 'a'));
        runAndWait(m);
        EXPECT_TRUE(m.keldraStatus());
        return m.keldraStatus() ? m.keldraStatus()->usedBytes.value : 0;
    }

    std::unique_ptr<QWidget> window_;
    StatusAnnouncer* announcer_ = nullptr;
    const QString backingUp = QStringLiteral("Backing up\u2026");
    const QString fullEnd = QStringLiteral("Storage full. Your Keldra is full");
    const QString fullNotice = QStringLiteral("Keldra storage is full.");
};

// With the Keldra full, its notice already told: each run's start and end is told all the same (the end by
// the state it leaves), the notice not again while it stands, and a pause as such.
TEST_F(StatusAnnouncing, ARunsStartEndAndPauseAreToldWhileTheKeldraIsFull) {
    AppModel& m = ready();
    const std::int64_t used = backedUpOnce(m);
    control().updateAccount({{"email", email}, {"quota_bytes", used}});
    writeHomeFile("b.txt", std::string(1000, 'b'));
    arrive(m);

    ASSERT_NO_FATAL_FAILURE(runWhileFull(m, 2));
    EXPECT_EQ(countTold(fullNotice), 1) << told().join(u'\n').toStdString();

    control().setSettings({{"latency_ms", 400}});
    m.runBackup("Manual");
    // Paused once its start was told, while the portal is slow to answer.
    ASSERT_TRUE(toldTimes(backingUp, 3)) << told().join(u'\n').toStdString();
    ASSERT_TRUE(m.isRunning());
    m.perform(PrimaryAction::pause);
    ASSERT_TRUE(runUntil([&] { return !m.isRunning() && !m.hasRunTask(); }));
    control().setSettings({{"latency_ms", 0}});
    ASSERT_EQ(m.health().kind(), BackupHealth::Kind::storageFull);
    ASSERT_TRUE(toldTimes(QStringLiteral("Paused"), 1)) << told().join(u'\n').toStdString();
    EXPECT_EQ(told().back(), QStringLiteral("Paused"));
    EXPECT_EQ(countTold(backingUp), 3);
    EXPECT_EQ(countTold(fullEnd), 2);
}

// The standing notice that scheduled backups wait for the passphrase is told as it comes to apply; a run
// that finds the Keldra full puts the storage notice over it and the next run's start lifts that again,
// but the standing one applied all along: it is not told again, nor is the storage notice the next run
// brings back. Turned off and on again, the standing one is.
TEST_F(StatusAnnouncing, TheStandingNoticeIsToldOncePerChange) {
    AppModel& m = ready();
    const std::int64_t used = backedUpOnce(m);
    BackupSettings scheduled = m.settings();
    scheduled.schedule.kind = ScheduleKind::daily;
    AppModelTestAccess::setSettings(m, scheduled);
    // Room by the Keldra's figures as each run starts, too little for the new file.
    control().updateAccount({{"email", email}, {"quota_bytes", used * 20}});
    writeHomeFile("film.bin", std::string(static_cast<std::size_t>(used) * 40, 'f'));
    arrive(m);
    const QString notice = QStringLiteral("Scheduled backups run while the Keldra is unlocked.");
    ASSERT_TRUE(toldTimes(notice, 1)) << told().join(u'\n').toStdString();

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        runAndWait(m);
        ASSERT_TRUE(m.storageFull());
        ASSERT_TRUE(toldTimes(fullEnd, run)) << told().join(u'\n').toStdString();
    }
    EXPECT_EQ(countTold(fullNotice), 1) << told().join(u'\n').toStdString();
    EXPECT_EQ(countTold(notice), 1) << told().join(u'\n').toStdString();

    // Kept out of sight under the storage notice, the standing one changes: told as it shows again.
    forgetAnnouncements(*window_);
    AppModelTestAccess::setUnattended(m, true);
    drainEvents();
    AppModelTestAccess::setUnattended(m, false);
    AppModelTestAccess::setStorageFull(m, false);
    EXPECT_TRUE(toldTimes(notice, 1)) << told().join(u'\n').toStdString();
}

// A file too large for the room the Keldra's figures show: each run's start reads room and lifts the full
// notice, and each run's end brings it back. It stood all along: told once, while each run is told by its
// start and its end. A run that finds room for everything lifts it; full again later, it is told again.
TEST_F(StatusAnnouncing, TheFullNoticeIsToldOnceWhileItStands) {
    AppModel& m = ready();
    const std::int64_t used = backedUpOnce(m);
    control().updateAccount({{"email", email}, {"quota_bytes", used * 20}});
    writeHomeFile("film.bin", std::string(static_cast<std::size_t>(used) * 40, 'f'));
    arrive(m);
    ASSERT_NO_FATAL_FAILURE(runWhileFull(m, 3));
    EXPECT_EQ(countTold(fullNotice), 1) << told().join(u'\n').toStdString();

    std::filesystem::remove(home() / "film.bin");
    runAndWait(m);
    ASSERT_FALSE(m.storageFull());
    writeHomeFile("film.bin", std::string(static_cast<std::size_t>(used) * 40, 'f'));
    forgetAnnouncements(*window_);
    runAndWait(m);
    ASSERT_TRUE(m.storageFull());
    EXPECT_TRUE(toldTimes(fullNotice, 1)) << told().join(u'\n').toStdString();
}

// A run that starts as the main window arrives (the first one, started as set-up ends) is told: the page's
// arrival tells where the reader is, not that a run goes on.
TEST_F(StatusAnnouncing, ARunGoingAsTheWindowArrivesIsTold) {
    writeHomeFile("a.txt", std::string(1000, 'a'));
    AppModel& m = ready();
    control().setSettings({{"latency_ms", 400}});
    m.runBackup("Manual");
    arrive(m);
    ASSERT_TRUE(toldTimes(backingUp, 1)) << told().join(u'\n').toStdString();
    control().setSettings({{"latency_ms", 0}});
    ASSERT_TRUE(runUntil([&] { return !m.isRunning() && !m.hasRunTask(); }));
    ASSERT_TRUE(toldTimes(QStringLiteral("Protected"), 1)) << told().join(u'\n').toStdString();
    EXPECT_EQ(told(), (QStringList{backingUp, QStringLiteral("Protected")}));
}

// The signal Overview arrives while a run goes on: its status word, the arrival's heading, tells the run
// ("Backing up."), which is not told again; its end is.
TEST_F(StatusAnnouncing, ARunGoingAsTheSignalOverviewArrivesIsToldByItsStatusWord) {
    writeHomeFile("a.txt", std::string(1000, 'a'));
    AppModel& m = ready();
    control().setSettings({{"latency_ms", 400}});
    m.runBackup("Manual");
    StatusHeadline headline(HealthPresentation{m.health(), OLTheme{}}, OLTextStyle::hero, std::nullopt, 296);
    arrive(m, headline.wordText());
    control().setSettings({{"latency_ms", 0}});
    ASSERT_TRUE(runUntil([&] { return !m.isRunning() && !m.hasRunTask(); }));
    ASSERT_TRUE(toldTimes(QStringLiteral("Protected"), 1)) << told().join(u'\n').toStdString();
    EXPECT_EQ(told(), QStringList{QStringLiteral("Protected")});
}

// With the Keldra full, a copy to a drive alone is told in its own words, its start and its end with what
// it copied; the full Keldra is not told as its end, nor is the copy told as a backup of the Keldra. A run
// of both tells the copy within it, then its own end by the state it leaves.
TEST_F(StatusAnnouncing, ADriveCopyIsToldInItsOwnWordsWhileTheKeldraIsFull) {
    AppModel& m = ready();
    const std::int64_t used = backedUpOnce(m);
    control().updateAccount({{"email", email}, {"quota_bytes", used}});
    writeHomeFile("b.txt", std::string(1000, 'b'));
    runAndWait(m);
    ASSERT_TRUE(m.storageFull());
    const LocalDestination drive = addDrive(m);
    arrive(m);
    // The standing notice, as the window arrives.
    ASSERT_TRUE(toldTimes(fullNotice, 1)) << told().join(u'\n').toStdString();
    forgetAnnouncements(*window_);

    const QString copying = QStringLiteral("Copying to Studio Disk\u2026");
    runAndWait(m, "Manual", false, false, false, std::vector<std::string>{drive.id});
    const QString copied = QStringLiteral("Studio Disk: 2 copied");
    ASSERT_TRUE(toldTimes(copied, 1)) << told().join(u'\n').toStdString();
    drainEvents();
    ASSERT_EQ(told().size(), 2) << told().join(u'\n').toStdString();
    EXPECT_EQ(told().front(), copying);

    forgetAnnouncements(*window_);
    runAndWait(m);
    const QString nothingNew = QStringLiteral("Studio Disk: Nothing new to copy");
    ASSERT_TRUE(toldTimes(fullEnd, 1)) << told().join(u'\n').toStdString();
    const QStringList both = told();
    ASSERT_EQ(both.size(), 4) << both.join(u'\n').toStdString();
    EXPECT_EQ(both[0], backingUp);
    EXPECT_EQ(both[1], copying);
    EXPECT_TRUE(both[2].startsWith(nothingNew)) << both[2].toStdString();
    EXPECT_TRUE(both[3].startsWith(fullEnd)) << both[3].toStdString();
}

// A run that ends as the next one starts, within one turn (a device folder chosen while it ran restarts the
// backup as it ends): the window shows a run going all along, yet its end and the next one's start are each
// told.
TEST_F(StatusAnnouncing, ARunEndingAsTheNextStartsIsToldEndAndStart) {
    writeHomeFile("a.txt", std::string(1000, 'a'));
    AppModel& m = ready();
    ASSERT_NO_FATAL_FAILURE(arriveWithARunGoing(m));
    AppModelTestAccess::setRestartAfterRun(m, true);
    control().setSettings({{"latency_ms", 0}});
    ASSERT_TRUE(runUntil([&] { return !m.isRunning() && !m.hasRunTask() && !m.restartAfterRun(); }));
    ASSERT_TRUE(runsCaughtUp(m));
    ASSERT_GE(m.runs().size(), 2U);
    const QString protectedWords = QStringLiteral("Protected");
    ASSERT_TRUE(toldTimes(protectedWords, 2)) << told().join(u'\n').toStdString();
    EXPECT_EQ(told(), (QStringList{backingUp, protectedWords, backingUp, protectedWords}))
        << told().join(u'\n').toStdString();
}

// Paused, then resumed while the run still stops: the pause and the resumed start are told, and the stopped
// run's end, the next one starting in its turn, tells nothing more.
TEST_F(StatusAnnouncing, AResumeWhileTheRunStopsIsToldOnce) {
    writeHomeFile("a.txt", std::string(1000, 'a'));
    AppModel& m = ready();
    ASSERT_NO_FATAL_FAILURE(arriveWithARunGoing(m));
    m.perform(PrimaryAction::pause);
    ASSERT_TRUE(toldTimes(QStringLiteral("Paused"), 1)) << told().join(u'\n').toStdString();
    m.perform(PrimaryAction::resume);
    control().setSettings({{"latency_ms", 0}});
    ASSERT_TRUE(runUntil([&] { return !m.isRunning() && !m.hasRunTask(); }));
    const QString protectedWords = QStringLiteral("Protected");
    ASSERT_TRUE(toldTimes(protectedWords, 1)) << told().join(u'\n').toStdString();
    EXPECT_EQ(told(), (QStringList{backingUp, QStringLiteral("Paused"), backingUp, protectedWords}))
        << told().join(u'\n').toStdString();
}

// Signed out while a run goes: the run stops as part of the sign-out, and the sign-in screen it ends on tells
// where the user is. The run's end is told neither as failures ("… files couldn't be backed up") nor as any
// state the Keldra is left in meanwhile.
TEST_F(StatusAnnouncing, ARunStoppedBySigningOutTellsNoEnd) {
    writeHomeFile("a.txt", std::string(1000, 'a'));
    AppModel& m = ready();
    ASSERT_NO_FATAL_FAILURE(arriveWithARunGoing(m));
    await(m.signOut());
    ASSERT_EQ(m.phase(), AppPhase::signedOut);
    // Told after all the sign-out set off: announcements are told in the order asked.
    const QString after = QStringLiteral("Sign in");
    olAnnounce(window_.get(), after);
    ASSERT_TRUE(toldTimes(after, 1)) << told().join(u'\n').toStdString();
    EXPECT_EQ(told(), (QStringList{backingUp, after})) << told().join(u'\n').toStdString();
}

} // namespace
} // namespace keldra::test
