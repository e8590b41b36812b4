#include "app/model/TimeLocale.h"
#include "design/button/HoldButton.h"
#include "design/button/OLButton.h"
#include "design/controls/OLProgressBar.h"
#include "design/data/StatTile.h"
#include "design/data/StatusHeadline.h"
#include "design/focus/FocusRing.h"
#include "design/text/OLText.h"
#include "design/theme/ThemeScope.h"
#include "screens/overview/GlassOverview.h"
#include "screens/overview/SignalOverview.h"
#include "screens/popover/TrayPopover.h"
#include "tests/app/model/RunFixture.h"
#include "tests/support/AppModelTestAccess.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QMessageBox>
#include <QTest>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace keldra::test {
namespace {

// Waits for the test's clock to move instead of moving it: what the bandwidth limit holds back goes out
// only as the test advances time, so a paced file cannot be sent whole between two of the window's ticks
// however slowly the machine runs the test. Once let go it moves the clock itself, as the usual one does.
class ClockPacedSleeper final : public Sleeper {
public:
    explicit ClockPacedSleeper(VirtualClock& clock) : clock_(clock) {}

    bool sleep(Seconds duration, const CancelToken& token) override {
        const SystemTime until = clock_.now() + std::chrono::duration_cast<SystemTime::duration>(duration);
        std::unique_lock lock(mutex_);
        // Bounded, so a test that stops advancing fails on its own check rather than hanging here.
        moved_.wait_for(lock, token, std::chrono::seconds(30),
                        [&] { return free_ || clock_.now() >= until; });
        if (free_ && clock_.now() < until) {
            clock_.advance(Seconds(until - clock_.now()));
        }
        return !token.stop_requested();
    }
    // The test advanced the clock.
    void moved() {
        const std::lock_guard lock(mutex_);
        moved_.notify_all();
    }
    void letGo() {
        const std::lock_guard lock(mutex_);
        free_ = true;
        moved_.notify_all();
    }

private:
    VirtualClock& clock_;
    std::mutex mutex_;
    std::condition_variable_any moved_;
    bool free_ = false;
};

// The Overview in both styles over the real model and engine: what it says follows what the run does.
class WindowFollowsTheRun : public RunFixture {
protected:
    void show(AppModel& m) {
        glassScope_ = std::make_unique<QWidget>();
        olSetTheme(glassScope_.get(), OLTheme{});
        glass_ = new GlassOverview(m, glassScope_.get());
        glassScope_->resize(1000, 640);
        glassScope_->show();
        signalScope_ = std::make_unique<QWidget>();
        olSetTheme(signalScope_.get(), OLTheme{OLStyle::signal, OLAccent::frost, 999});
        signal_ = new SignalOverview(m, signalScope_.get());
        signalScope_->resize(1000, 640);
        signalScope_->show();
        drainEvents();
    }

    void TearDown() override {
        glassScope_.reset();
        signalScope_.reset();
        RunFixture::TearDown();
    }

    ClockPacedSleeper pacedSleeper_{clock};
    std::unique_ptr<QWidget> glassScope_;
    std::unique_ptr<QWidget> signalScope_;
    GlassOverview* glass_ = nullptr;
    SignalOverview* signal_ = nullptr;
};

// Pause stops the upload at once; the window says "Paused" at the click, not a second later when the
// engine has wound down, and shows no speed meanwhile.
TEST_F(WindowFollowsTheRun, PauseShowsThePausedStateAtTheClick) {
    for (int i = 0; i < 3; ++i) {
        writeHomeFile("f" + std::to_string(i) + ".txt", "file " + std::to_string(i));
    }
    AppModel& m = ready();
    show(m);
    control().setSettings({{"latency_ms", 400}});
    m.runBackup("Manual");
    ASSERT_TRUE(runUntil([&] { return m.progress().phase == RunPhase::uploading; }));
    drainEvents();
    ASSERT_EQ(glass_->titleText()->text(), QStringLiteral("Backing up\u2026"));
    ASSERT_TRUE(glass_->primaryButton()->isVisible());

    glass_->primaryButton()->click();
    // The engine winds down on its worker and the model hears of its end only on this thread: what one turn
    // of the event loop shows is what the window says at the click.
    ASSERT_TRUE(m.hasRunTask());
    QCoreApplication::processEvents();

    EXPECT_EQ(glass_->titleText()->text(), QStringLiteral("Paused"));
    EXPECT_EQ(signal_->headline()->word(), QStringLiteral("Paused."));
    EXPECT_EQ(signal_->speedText()->text(), QStringLiteral("\u2014 \u2191"));
    ASSERT_TRUE(glass_->activityTile()->unitText());
    EXPECT_FALSE(glass_->activityTile()->unitText()->text().endsWith(QStringLiteral("/s")));
    EXPECT_FALSE(glass_->runBar()->isVisible());

    ASSERT_TRUE(runUntil([&] { return !m.isRunning() && !m.hasRunTask(); }));
    control().setSettings({{"latency_ms", 0}});
    drainEvents();
    EXPECT_EQ(glass_->titleText()->text(), QStringLiteral("Paused"));
    ASSERT_TRUE(m.lastRun());
    EXPECT_EQ(m.lastRun()->status, RunStatus::cancelled);
}

// Paused from the hero by keys, focus stays on the hero's action, now "Resume", with its ring: in glass the
// button that paused, in signal the button that replaces the hold button, whose confirmation had the focus
// meanwhile.
TEST_F(WindowFollowsTheRun, PausedByKeysTheFocusIsOnTheResumeControl) {
    AppModel& m = ready();
    show(m);
    control().setSettings({{"latency_ms", 400}});
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "signal");
        for (int i = 0; i < 3; ++i) {
            writeHomeFile(std::string(glass ? "g" : "s") + std::to_string(i) + ".txt",
                          "file " + std::to_string(i));
        }
        QWidget* window = glass ? glassScope_.get() : signalScope_.get();
        m.runBackup("Manual");
        ASSERT_TRUE(runUntil([&] { return m.progress().phase == RunPhase::uploading; }));
        drainEvents();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(runUntil([&] { return window->isActiveWindow(); }));
        QWidget* pause = glass ? glass_->primaryButton() : signal_->actionControl();
        ASSERT_TRUE(pause);
        pause->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(pause->hasFocus());
        QTest::keyClick(pause, Qt::Key_Space);
        if (!glass) {
            auto* hold = qobject_cast<HoldButton*>(pause);
            ASSERT_TRUE(hold && hold->confirmation());
            QMessageBox* box = hold->confirmation();
            ASSERT_TRUE(runUntil([&] { return box->isActiveWindow(); }));
            for (QAbstractButton* choice : box->buttons()) {
                if (choice->text() == QStringLiteral("Pause backup"))
                    QTest::keyClick(choice, Qt::Key_Space);
            }
        }
        ASSERT_TRUE(runUntil([&] { return m.health().kind() == BackupHealth::Kind::paused; }));
        // The window comes back as the confirmation closes (the window manager's part, done here).
        window->activateWindow();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(runUntil([&] { return window->isActiveWindow() && QApplication::focusWidget(); }));
        drainEvents();
        QWidget* resume = glass ? glass_->primaryButton() : signal_->actionControl();
        ASSERT_TRUE(resume);
        ASSERT_EQ(m.primaryAction(), PrimaryAction::resume);
        EXPECT_EQ(QApplication::focusWidget(), resume)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "none");
        EXPECT_TRUE(showsFocusRing(resume));
        // Resumed, the run goes on to its end before the next style's.
        m.perform(PrimaryAction::resume);
        ASSERT_TRUE(runUntil([&] { return !m.isRunning() && !m.hasRunTask() && !m.pausedByUser(); }));
    }
    control().setSettings({{"latency_ms", 0}});
}

// One large file: the bar moves while the file is sent, with the file count still at none of one.
TEST_F(WindowFollowsTheRun, TheBarFollowsTheBytesOfASingleLargeFile) {
    constexpr std::int64_t size = 3 << 20;
    writeHomeFile("Videos/film.bin", std::string(size, 'f'));
    // The uploads wait for the clock this test moves, so the file takes about a second and a half of it.
    storage = std::make_shared<StorageTransport>(clock, pacedSleeper_);
    AppModel& m = ready();
    BackupSettings slow = m.settings();
    slow.bandwidthLimitMBps = 2;
    AppModelTestAccess::setSettings(m, slow);
    show(m);
    m.runBackup("Manual");
    bool seen = false;
    ASSERT_TRUE(runUntil([&] {
        // The window hears of the run's progress once per pace of the model's clock.
        timers.advance(std::chrono::milliseconds(200));
        pacedSleeper_.moved();
        if (m.progress().phase == RunPhase::uploading && m.progress().filesDone == 0 &&
            glass_->runBar()->isVisible() && glass_->runBar()->fraction() > 0.1) {
            seen = true;
        }
        return seen || !m.hasRunTask();
    }));
    EXPECT_TRUE(seen) << "the bar stayed near zero until the file was done";
    pacedSleeper_.letGo();
    ASSERT_TRUE(runUntil([&] { return !m.isRunning() && !m.hasRunTask(); }));
}

// The tray popover in both styles shows a running run's counts, speed and target and its bar, and drops
// the bar when the run ends.
TEST_F(WindowFollowsTheRun, BothTrayPopoversShowTheRunningRunsCountsAndBar) {
    AppModel& m = ready();
    for (PopoverStyle style : {PopoverStyle::glass, PopoverStyle::signal}) {
        SCOPED_TRACE(std::string(rawValue(style)));
        for (int i = 0; i < 4; ++i) { // new files for each run
            writeHomeFile(std::string(rawValue(style)) + std::to_string(i) + ".txt",
                          "file " + std::to_string(i));
        }
        m.persistPopoverStyle(style);
        TrayPopover popover(m, {}, {});
        popover.show();
        drainEvents();
        ASSERT_EQ(popover.isSignal(), style == PopoverStyle::signal);
        EXPECT_FALSE(popover.progressBar());
        control().setSettings({{"latency_ms", 300}});
        m.runBackup("Manual");
        ASSERT_TRUE(runUntil([&] {
            timers.advance(std::chrono::milliseconds(200));
            return m.progress().phase == RunPhase::uploading && m.progress().filesTotal >= 1;
        }));
        drainEvents();
        ASSERT_TRUE(popover.progressText());
        EXPECT_EQ(popover.progressText()->text().toStdString(), m.progressLine());
        EXPECT_NE(m.progressLine().find(" \u00b7 "), std::string::npos) << m.progressLine();
        ASSERT_TRUE(popover.progressBar());
        EXPECT_TRUE(popover.progressBar()->isVisible());
        control().setSettings({{"latency_ms", 0}});
        ASSERT_TRUE(runUntil([&] { return !m.isRunning() && !m.hasRunTask(); }));
        drainEvents();
        EXPECT_FALSE(popover.progressBar());
    }
}

// Under the United States' locale every time on the Overview is the 12-hour clock with its capitals, the
// status sentence included; the British one the 24-hour clock.
TEST_F(WindowFollowsTheRun, TimesFollowTheLocalesShortFormatInBothStyles) {
    writeHomeFile("a.txt", "alpha");
    AppModel& m = ready();
    runAndWait(m);
    ASSERT_TRUE(m.lastSuccess());
    const struct {
        QLocale locale;
        QString clock;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("h:mm AP")},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), QStringLiteral("HH:mm")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        const std::locale previous = installTimeFormat(c.locale);
        const auto millis =
            std::chrono::duration_cast<std::chrono::milliseconds>(m.lastSuccess()->time_since_epoch())
                .count();
        const QString clock = c.locale.toString(QDateTime::fromMSecsSinceEpoch(millis).time(), c.clock);
        show(m);
        EXPECT_EQ(glass_->lastBackupTile()->valueText()->text(), QStringLiteral("Completed today ") + clock);
        EXPECT_TRUE(signal_->headline()->sentenceText()->text().startsWith(
            QStringLiteral("Last backup today ") + clock + QStringLiteral(".")))
            << signal_->headline()->sentenceText()->text().toStdString();
        std::locale::global(previous);
    }
}

} // namespace
} // namespace keldra::test
