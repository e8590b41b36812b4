/*
 * Exercises DesktopApplication around an AppModel from the model fixtures: the window and its
 * menus, the tray icon and popover, launch arguments, the single-instance handoff on the session
 * bus, notification clicks, and banners. Most tests build the application with readyApplication,
 * which signs in, stops the model's timers and sets one backup source. They then change model
 * state through AppModelTestAccess and drain events before reading the menus, tray or window.
 * DesktopRunTest uses RunFixture instead, so a real backup runs against the local portal. Both
 * fixtures destroy the application before the model fixture tears down.
 */
#include "design/button/OLButton.h"
#include "design/text/OLText.h"
#include "desktop/DesktopApplication.h"
#include "desktop/MainWindow.h"
#include "desktop/MenuCommands.h"
#include "desktop/SingleInstance.h"
#include "desktop/TrayController.h"
#include "desktop/WindowPlacement.h"
#include "platform/login/ArgumentsLaunchContext.h"
#include "platform/notify/DBusNotifier.h"
#include "screens/popover/PopoverWindow.h"
#include "screens/popover/TrayPopover.h"
#include "screens/root/RootView.h"
#include "screens/shell/BannerSlot.h"
#include "tests/app/model/AppModelFixture.h"
#include "tests/app/model/RunFixture.h"
#include "tests/support/AppModelTestAccess.h"
#include "tests/support/NotificationRecorder.h"
#include "tests/ui/shell/OffscreenApplication.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>

using namespace keldra;
using namespace keldra::test;
using namespace std::chrono_literals;

namespace {

// Fixture that builds the application over a signed-in model and owns it for the test's length.
class DesktopApplicationTest : public AppModelFixture {
protected:
    // The application around a loaded, ready model with one folder to back up.
    DesktopApplication& readyApplication(const LaunchContext& launch) {
        createAccount();
        AppModel& m = signedIn();
        // The timers are stopped so scheduled work cannot change the model while a test arranges
        // and checks it.
        m.stopTimers();
        // Exactly one source, so a backup is possible; the "nothing selected" case clears it to
        // disable Back up now.
        AppModelTestAccess::setSources(m, {BackupSource{"S1", (temp / "home").string(), false, clock.now()}});
        application = std::make_unique<DesktopApplication>(m, launch);
        // Draining lets the application finish reacting to the model before the first check.
        drainEvents();
        return *application;
    }

    void TearDown() override {
        // The application goes first, while the model it was built on still exists.
        application.reset();
        AppModelFixture::TearDown();
    }

    std::unique_ptr<DesktopApplication> application;
};

// What a launch shows, and that closing the window only hides it.
void expectLaunch(DesktopApplication& app, bool windowShown) {
    // start decides from the launch context whether the window is shown.
    app.start();
    drainEvents();
    EXPECT_EQ(app.window().isVisible(), windowShown);
    EXPECT_EQ(app.window().windowTitle(), "Orlivane Keldra");
    EXPECT_EQ(app.window().objectName(), "main");
    // 1200 × 760 at first, within what the screen offers.
    EXPECT_EQ(app.window().size(),
              restoredGeometry(std::nullopt, QSize(RootView::minimumWidth, RootView::minimumHeight),
                               QSize(MainWindow::defaultWidth, MainWindow::defaultHeight))
                  .size());
    EXPECT_TRUE(dynamic_cast<RootView*>(app.window().rootView()));

    bool closed = false;
    // closedByUser fires on close, yet the window only hides, and openWindow shows it again.
    QObject::connect(&app.window(), &MainWindow::closedByUser, [&] { closed = true; });
    app.openWindow();
    app.window().close();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(app.window().isVisible());
    app.openWindow();
    EXPECT_TRUE(app.window().isVisible());
}

} // namespace

TEST_F(DesktopApplicationTest, MenuItemsAreEnabledByTheModelsState) {
    DesktopApplication& app = readyApplication(launchContext);
    AppModel& m = *model;
    MenuCommands& menus = app.menus();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool backUpNow;
        bool pause;
        const char* pauseText;
        bool lock;
        bool go;
    };
    // Each case starts from the ready baseline the loop restores and changes one thing. Locked
    // clears the key and disables all but Quit. Signed out keeps Lock enabled but disables Back up
    // now, Pause and the Go commands.
    const std::vector<Case> cases{
        {"ready", [] {}, true, true, "Pause backups", true, true},
        {"paused", [&] { AppModelTestAccess::setPausedByUser(m, true); }, true, true, "Resume backups", true,
         true},
        {"running", [&] { AppModelTestAccess::setIsRunning(m, true); }, false, true, "Pause backups", true,
         true},
        {"nothing selected", [&] { AppModelTestAccess::setSources(m, {}); }, false, true, "Pause backups",
         true, true},
        {"locked",
         [&] {
             AppModelTestAccess::setKeldraKey(m, std::nullopt);
             m.setPhase(AppPhase::unlock);
         },
         false, false, "Pause backups", false, false},
        {"signed out", [&] { m.setPhase(AppPhase::signedOut); }, false, false, "Pause backups", true, false},
    };
    // Snapshots of the starting sources and key, so each case can restore them after the previous
    // case changed them.
    const auto sources = m.sources();
    const auto key = m.keldraKey();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The baseline is reset before every case so one case's arrangement cannot leak into the
        // next.
        m.setPhase(AppPhase::ready);
        AppModelTestAccess::setKeldraKey(m, key);
        AppModelTestAccess::setSources(m, sources);
        AppModelTestAccess::setPausedByUser(m, false);
        AppModelTestAccess::setIsRunning(m, false);
        c.arrange();
        drainEvents();
        EXPECT_EQ(menus.backUpNow()->isEnabled(), c.backUpNow);
        EXPECT_EQ(menus.pauseOrResume()->isEnabled(), c.pause);
        EXPECT_EQ(menus.pauseOrResume()->iconText(), c.pauseText);
        EXPECT_EQ(menus.lock()->isEnabled(), c.lock);
        for (AppSection section : allSections) {
            EXPECT_EQ(menus.section(section)->isEnabled(), c.go);
        }
        EXPECT_EQ(menus.search()->isEnabled(), c.go);
        EXPECT_TRUE(menus.quit()->isEnabled());
    }
}

TEST_F(DesktopApplicationTest, ShortcutsAndGoCommands) {
    DesktopApplication& app = readyApplication(launchContext);
    AppModel& m = *model;
    MenuCommands& menus = app.menus();
    EXPECT_EQ(menus.backUpNow()->shortcut(), QKeySequence(QStringLiteral("Ctrl+B")));
    EXPECT_EQ(menus.pauseOrResume()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+P")));
    EXPECT_EQ(menus.lock()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+L")));
    EXPECT_EQ(menus.search()->shortcut(), QKeySequence(QStringLiteral("Ctrl+K")));
    EXPECT_EQ(menus.quit()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    // The sections take Ctrl+1, Ctrl+2 and so on in allSections order, and triggering each one
    // moves the model there.
    int digit = 1;
    for (AppSection section : allSections) {
        EXPECT_EQ(menus.section(section)->shortcut(), QKeySequence(QStringLiteral("Ctrl+%1").arg(digit++)));
        menus.section(section)->trigger();
        EXPECT_EQ(m.section(), section);
    }

    // Search moves to Restore and asks for focus each time: two triggers raise the request to 2.
    // The section changes on the first trigger only, so the signal counts once.
    int sectionChanges = 0;
    QObject::connect(&m, &AppModel::sectionChanged, [&] { ++sectionChanges; });
    menus.search()->trigger();
    menus.search()->trigger();
    EXPECT_EQ(m.section(), AppSection::restore);
    EXPECT_EQ(m.searchFocusRequest(), 2);
    EXPECT_EQ(sectionChanges, 1) << "the section is written only when it changes";

    // Pausing flips the model at once; the menu text follows only after events are drained.
    menus.pauseOrResume()->trigger();
    EXPECT_TRUE(m.pausedByUser());
    drainEvents();
    EXPECT_EQ(menus.pauseOrResume()->iconText(), "Resume backups");
    menus.pauseOrResume()->trigger();
    EXPECT_FALSE(m.pausedByUser());
}

// Alt with a menu's underlined letter opens it, and an item's letter chooses it, as Linux desktops expect.
TEST_F(DesktopApplicationTest, MenusOpenAndChooseWithTheirMnemonics) {
    DesktopApplication& app = readyApplication(launchContext);
    AppModel& m = *model;
    app.openWindow();
    // The window must be active so the Alt chords reach its menu bar.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app.window()));
    const struct {
        Qt::Key key;
        const char* title;
    } menus[] = {{Qt::Key_F, "File"}, {Qt::Key_B, "Backup"}, {Qt::Key_G, "Go"}};
    for (const auto& menu : menus) {
        SCOPED_TRACE(menu.title);
        QTest::keyClick(&app.window(), menu.key, Qt::AltModifier);
        drainEvents();
        auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open->menuAction()->iconText(), menu.title);
        // File and Backup are only opened and closed again; only Go is used to choose an item.
        if (menu.key != Qt::Key_G) {
            open->close();
            drainEvents();
            continue;
        }
        // In "Go", R chooses Restore.
        QTest::keyClick(open, Qt::Key_R);
        drainEvents();
        // Choosing an item closes the popup as well as acting on it.
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(m.section(), AppSection::restore);
    }
}

TEST_F(DesktopApplicationTest, TheTrayFollowsTheHealthAndItsPopupActs) {
    DesktopApplication& app = readyApplication(launchContext);
    AppModel& m = *model;
    TrayController& tray = app.tray();
    struct Case {
        std::function<void()> arrange;
        TrayImage image;
        const char* toolTip;
    };
    // Each case sets one state over the baseline. The running cases differ only by the tray frame
    // flag, which picks runningA or runningB; blocks and full storage all show the attention image
    // with their own tooltip.
    const std::vector<Case> cases{
        {[&] { AppModelTestAccess::setLastSuccess(m, clock.now()); }, TrayImage::protected_,
         "Orlivane Keldra: Protected"},
        {[&] { AppModelTestAccess::setIsRunning(m, true); }, TrayImage::runningA,
         "Orlivane Keldra: Backing up\u2026"},
        {[&] {
             AppModelTestAccess::setIsRunning(m, true);
             AppModelTestAccess::setTrayFrame(m, true);
         },
         TrayImage::runningB, "Orlivane Keldra: Backing up\u2026"},
        {[&] { AppModelTestAccess::setPausedByUser(m, true); }, TrayImage::idle, "Orlivane Keldra: Paused"},
        {[&] { m.setPhase(AppPhase::unlock); }, TrayImage::idle, "Orlivane Keldra: Keldra locked"},
        {[&] { AppModelTestAccess::setBlock(m, BlockReason::offline()); }, TrayImage::attention,
         "Orlivane Keldra: Attention required"},
        {[&] { AppModelTestAccess::setBlock(m, BlockReason::noPlan()); }, TrayImage::attention,
         "Orlivane Keldra: No Keldra plan"},
        {[&] { AppModelTestAccess::setStorageFull(m, true); }, TrayImage::attention,
         "Orlivane Keldra: Storage full"},
    };
    // The baseline is reset before each case so the arrangements never stack.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toolTip);
        AppModelTestAccess::setLastSuccess(m, clock.now());
        AppModelTestAccess::setIsRunning(m, false);
        AppModelTestAccess::setTrayFrame(m, false);
        AppModelTestAccess::setPausedByUser(m, false);
        m.setPhase(AppPhase::ready);
        AppModelTestAccess::setBlock(m, std::nullopt);
        AppModelTestAccess::setStorageFull(m, false);
        c.arrange();
        drainEvents();
        EXPECT_EQ(tray.image(), c.image);
        EXPECT_EQ(tray.icon().toolTip(), c.toolTip);
    }

    // The popover: the health and the main button, which acts on the model; a left click on the icon opens
    // it and, while open, closes it; its footer opens the window (hiding the popover) and quits.
    AppModelTestAccess::setLastSuccess(m, clock.now());
    AppModelTestAccess::setIsRunning(m, false);
    AppModelTestAccess::setStorageFull(m, false);
    // Paused, so the popover's title and main button show the resume state that the click below
    // acts on.
    AppModelTestAccess::setPausedByUser(m, true);
    drainEvents();
    TrayPopover* popover = tray.popover();
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->titleText()->text(), "Paused");
    ASSERT_TRUE(popover->primaryButton());
    EXPECT_EQ(popover->primaryButton()->title(), "Resume backups");
    popover->primaryButton()->click();
    EXPECT_FALSE(m.pausedByUser());
    drainEvents();

    PopoverWindow& window = *tray.popoverWindow();
    EXPECT_FALSE(window.isVisible());
    // The same call both opens and closes the popover, as a left click on the icon does.
    tray.togglePopover();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.width(), 360);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    tray.togglePopover();
    EXPECT_FALSE(window.isVisible()) << "a click while open closes it";
    tray.togglePopover();
    // Escape sent to the popover window closes it too.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &escape);
    EXPECT_FALSE(window.isVisible());

    bool quit = false;
    QObject::connect(&app, &DesktopApplication::quitRequested, [&] { quit = true; });
    tray.togglePopover();
    // The footer widgets are clicked through QAbstractButton; Open shows the main window and hides
    // the popover, and Quit only emits quitRequested.
    static_cast<QAbstractButton*>(popover->footerOpen())->click();
    EXPECT_TRUE(app.window().isVisible());
    EXPECT_FALSE(window.isVisible());
    static_cast<QAbstractButton*>(popover->footerQuit())->click();
    EXPECT_TRUE(quit);
}

TEST_F(DesktopApplicationTest, LaunchesOpenTheWindowUnlessStartedAtLoginAndClosingOnlyHides) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool windowShown;
    };
    // The flag counts only after the program's name, so a lone "--autostart" taken as the name
    // still opens the window.
    const std::vector<Case> cases{
        {"normal", {"keldra"}, true},
        {"at login", {"keldra", "--autostart"}, false},
        {"the flag as the program's own name does not count", {"--autostart"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ArgumentsLaunchContext launch(c.arguments);
        // Each case builds a fresh model with start(); at the end of the case the application goes
        // before the model.
        auto app = std::make_unique<DesktopApplication>(start(), launch);
        expectLaunch(*app, c.windowShown);
        app.reset();
        model.reset();
    }
}

// The window, its menu bar included, goes down to 1000 × 640 on every main page in both styles, and its
// content takes the rest below the bar.
TEST_F(DesktopApplicationTest, TheWindowGoesDownToItsFloorOnEveryPage) {
    DesktopApplication& app = readyApplication(launchContext);
    app.start();
    drainEvents();
    MainWindow& window = app.window();
    const QSize floor(RootView::minimumWidth, RootView::minimumHeight);
    for (const OLStyle style : {OLStyle::glass, OLStyle::signal}) {
        // Every page is checked in both styles, since a style change rebuilds the shell.
        model->persistStyle(style);
        for (const AppSection section : {AppSection::overview, AppSection::backups, AppSection::restore,
                                         AppSection::activity, AppSection::settings}) {
            SCOPED_TRACE(std::string(style == OLStyle::glass ? "glass " : "signal ") +
                         std::to_string(static_cast<int>(section)));
            model->setSection(section);
            // Each page is first sized to the default and then shrunk, so the floor is reached
            // from full size every time.
            window.resize(MainWindow::defaultWidth, MainWindow::defaultHeight);
            drainEvents();
            window.resize(floor);
            drainEvents();
            EXPECT_EQ(window.minimumSize(), floor);
            EXPECT_EQ(window.size(), floor);
            // The root view and the menu bar together fill the floor's height exactly.
            EXPECT_EQ(window.rootView()->height() + window.menuBar()->height(), floor.height());
        }
    }
}

TEST_F(DesktopApplicationTest, ASecondLaunchBringsTheFirstOnesWindowBack) {
    // The bus name carries the process id, so test runs side by side do not claim the same name.
    const QString name = QStringLiteral("org.orlivane.keldra.test%1").arg(QCoreApplication::applicationPid());
    SingleInstance first(QDBusConnection::sessionBus(), name);
    ASSERT_EQ(first.claim(), SingleInstance::Outcome::primary);
    const ArgumentsLaunchContext atLogin({"keldra", "--autostart"});
    DesktopApplication app(start(), atLogin);
    // An activation from another launch opens this application's window.
    QObject::connect(&first, &SingleInstance::activated, &app, [&](const QString&) { app.openWindow(); });
    app.start();
    EXPECT_FALSE(app.window().isVisible());

    // The second launch talks to the first over its own connection, as another process would.
    auto other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second-launch"));
    ASSERT_TRUE(other.isConnected());
    {
        SingleInstance second(other, name);
        // claim(true) hands off to the first instance, whose window then appears.
        EXPECT_EQ(second.claim(true), SingleInstance::Outcome::handledByOther);
    }
    ASSERT_TRUE(runUntil([&] { return app.window().isVisible(); }));

    // A second start at login only leaves.
    app.window().hide();
    {
        SingleInstance third(other, name);
        // claim(false), a start at login, is also handled by the first instance but leaves its
        // window hidden.
        EXPECT_EQ(third.claim(false), SingleInstance::Outcome::handledByOther);
    }
    drainEvents();
    EXPECT_FALSE(app.window().isVisible());
    // The named connection is dropped so later tests start without it.
    QDBusConnection::disconnectFromBus(QStringLiteral("second-launch"));
}

// A click on a notification brings the window forward: on Activity for a run's failures, where the
// notification's words send the user, and on the section shown for any other notice.
TEST_F(DesktopApplicationTest, AClickOnANotificationOpensTheWindowOnActivityForFailures) {
    const ArgumentsLaunchContext atLogin({"keldra", "--autostart"});
    DesktopApplication& app = readyApplication(atLogin);
    app.start();
    ASSERT_FALSE(app.window().isVisible());
    // The recorder serves desktop notifications on the session bus and records what it is sent.
    NotificationRecorder desktop;
    ASSERT_TRUE(desktop.serving());
    DBusNotifier notifier(QDBusConnection::sessionBus(), desktop.service());
    // Activations are routed by the notification's identifier to openFromNotification.
    notifier.setActivationHandler(
        [&app](const std::string& identifier) { app.openFromNotification(identifier); });
    AppModel& m = *model;

    notifier.postNotification("run-failures", "Some files weren't backed up",
                              "3 files couldn't be backed up.");
    notifier.postNotification("storage", "Keldra storage is 91% full", "Free up space.");
    // Both posts must be answered before `received` holds their ids.
    ASSERT_TRUE(runUntil([&] { return desktop.answered() == 2; }));
    const auto sent = desktop.received();

    // sent[1] is the storage notice, which opens on the section already shown, Overview.
    desktop.invokeAction(sent[1].id);
    ASSERT_TRUE(runUntil([&] { return app.window().isVisible(); }));
    EXPECT_EQ(m.section(), AppSection::overview);

    app.window().hide();
    // sent[0] carries the run-failures identifier, which opens on Activity.
    desktop.invokeAction(sent[0].id);
    ASSERT_TRUE(runUntil([&] { return app.window().isVisible(); }));
    EXPECT_EQ(m.section(), AppSection::activity);
}

TEST_F(DesktopApplicationTest, TheReadyWindowShowsTheBannerAndClosesIt) {
    DesktopApplication& app = readyApplication(launchContext);
    AppModel& m = *model;
    // Unattended off and a country rule each raise a banner; the country rule's banner comes
    // first.
    AppModelTestAccess::setUnattended(m, false);
    AppModelTestAccess::setGeoRule(m, GeoGuard::Rule::block({"RU"}));
    drainEvents();
    auto* root = dynamic_cast<RootView*>(app.window().rootView());
    ASSERT_TRUE(root);
    ASSERT_EQ(root->shownPhase(), AppPhase::ready);
    auto* slot = root->findChild<BannerSlot*>();
    ASSERT_TRUE(slot && slot->banner());
    EXPECT_EQ(slot->banner()->titleText()->text(), "Country rule set to Destroy");
    // Dismissing one banner shows the next queued one in the same slot.
    slot->banner()->dismissButton()->click();
    drainEvents();
    ASSERT_TRUE(slot->banner());
    EXPECT_EQ(slot->banner()->titleText()->text(), "Scheduled backups run while the Keldra is unlocked");
    // The unattended banner's action takes the user to Settings.
    slot->banner()->actionButton()->click();
    drainEvents();
    EXPECT_EQ(m.section(), AppSection::settings);

    // Leaving the ready phase removes the whole banner slot.
    m.setPhase(AppPhase::signedOut);
    drainEvents();
    EXPECT_EQ(root->shownPhase(), AppPhase::signedOut);
    EXPECT_FALSE(root->findChild<BannerSlot*>());
}

namespace {

// The application around a model that backs up for real, to the local portal.
class DesktopRunTest : public RunFixture {
protected:
    void TearDown() override {
        application.reset();
        RunFixture::TearDown();
    }

    std::unique_ptr<DesktopApplication> application;
};

} // namespace

TEST_F(DesktopRunTest, PauseCancelsTheRun) {
    // Six files give the run enough uploads to still be uploading when Pause arrives.
    for (int i = 0; i < 6; ++i) {
        writeHomeFile("f" + std::to_string(i) + ".txt", "file " + std::to_string(i));
    }
    AppModel& m = ready();
    application = std::make_unique<DesktopApplication>(m, launchContext);
    MenuCommands& menus = application->menus();
    // A slow portal keeps the run in its uploads long enough to be paused there.
    control().setSettings({{"latency_ms", 150}});
    menus.backUpNow()->trigger();
    ASSERT_TRUE(runUntil([&] { return m.progress().phase == RunPhase::uploading; }));
    ASSERT_TRUE(menus.pauseOrResume()->isEnabled());
    EXPECT_EQ(menus.pauseOrResume()->iconText(), "Pause backups");

    menus.pauseOrResume()->trigger();
    // The running flag and the run task must both be gone before the result is read.
    ASSERT_TRUE(runUntil([&] { return !m.isRunning() && !m.hasRunTask(); }));
    control().setSettings({{"latency_ms", 0}});
    drainEvents();

    EXPECT_TRUE(m.pausedByUser());
    EXPECT_EQ(menus.pauseOrResume()->iconText(), "Resume backups");
    ASSERT_TRUE(m.lastRun());
    EXPECT_EQ(m.lastRun()->status, RunStatus::cancelled);
    EXPECT_EQ(m.lastRun()->message, "Stopped. The next run picks up where this one stopped.");
    EXPECT_EQ(application->tray().image(), TrayImage::idle);
    // Stored so, too: the index holds the run as stopped, not running.
    BackupIndex index(accountFolder(), logger);
    const auto runs = index.recentRuns(5);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs.front().status, RunStatus::cancelled);
}
