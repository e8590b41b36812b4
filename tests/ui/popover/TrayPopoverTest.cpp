/*
 * Tests the tray popover over a FakeAppModel, along with the text helpers it draws on. Harness
 * sets the fake model to ready, persists a popover style, then builds a TrayPopover whose two
 * callbacks only count opens and quits. Each test changes the fake's state and runs
 * test::drainEvents() before reading the popover, since the popover rebuilds or restyles its
 * children after the model signals. Child accessors return null for parts the current state does
 * not show, so the tests check whether a part exists, not only what it says. Checks that depend on
 * real layout, such as elided text and the orb's glow, first move the popover into a PopoverWindow
 * through InWindow.
 */
#include "screens/popover/TrayPopover.h"

#include "design/button/OLButton.h"
#include "design/data/DataList.h"
#include "design/orb/KeldraOrb.h"
#include "design/orb/OrbHalo.h"
#include "design/status/StatusChip.h"
#include "design/text/OLText.h"
#include "design/theme/OLThemeValues.h"
#include "design/theme/ThemeScope.h"
#include "gallery/fake/FakeAppModel.h"
#include "screens/popover/PopoverTexts.h"
#include "screens/popover/PopoverWindow.h"
#include "tests/support/QtApp.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QShortcut>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace keldra {
namespace {

// Only used and quota are set, so the storage texts and pills are tested on these two figures
// alone.
KeldraStatus storage(std::int64_t used, std::int64_t quota) {
    KeldraStatus status;
    status.usedBytes = FlexInt(used);
    status.quotaBytes = FlexInt(quota);
    return status;
}

// The counters start at zero and each callback adds one, so a test can check exactly how often the
// popover asked to open the app or to quit.
struct Harness {
    FakeAppModel app;
    int opened = 0;
    int quits = 0;
    std::unique_ptr<TrayPopover> popover;

    // The phase and style are set before the popover is built, so it starts in the requested
    // style. Draining events then lets its first build settle before any test reads it.
    explicit Harness(PopoverStyle style = PopoverStyle::glass) {
        app.setPhase(AppPhase::ready);
        app.persistPopoverStyle(style);
        // The lambdas capture this, which is sound because popover is declared after the counters
        // and is therefore destroyed before them.
        popover = std::make_unique<TrayPopover>(
            app, [this] { ++opened; }, [this] { ++quits; });
        test::drainEvents();
    }
};

// The frameless popover is a window to a screen reader, named by its title, not an unnamed filler.
TEST(PopoverWindow, ReadsAsAWindow) {
    PopoverWindow window;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&window);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->role(), QAccessible::Window);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Orlivane Keldra"));
}

// Exactly one of the status block and the sign-in prompt exists in each phase: the block in ready
// and unlock, the prompt everywhere else. The footer is present in every phase.
TEST(TrayPopover, TheStatusBlockShowsWhenReadyOrLockedElseTheSignInPrompt) {
    const struct {
        AppPhase phase;
        bool status;
    } cases[] = {{AppPhase::ready, true},      {AppPhase::unlock, true},     {AppPhase::launching, false},
                 {AppPhase::signedOut, false}, {AppPhase::twoFactor, false}, {AppPhase::setup, false}};
    for (PopoverStyle style : {PopoverStyle::glass, PopoverStyle::signal}) {
        Harness h(style);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << int(style) << " phase " << int(c.phase));
            // A single harness goes through every phase in turn, so this also checks that the
            // popover swaps blocks when the phase changes on a live popover.
            h.app.setPhase(c.phase);
            test::drainEvents();
            EXPECT_EQ(h.popover->statusBlock() != nullptr, c.status);
            EXPECT_EQ(h.popover->signInPrompt() != nullptr, !c.status);
            EXPECT_TRUE(h.popover->footerOpen());
            EXPECT_TRUE(h.popover->footerQuit());
        }
    }
}

// An unattended key reads "Keyring" with the secure tone whether or not it is held. Otherwise a
// held key reads "Memory" and one not held reads "Locked", both with no tone. The row is never
// copyable.
TEST(PopoverTexts, TheKeyRow) {
    const struct {
        bool unattended, held;
        const char* value;
        std::optional<StatusTone> tone;
    } cases[] = {
        {true, true, "Keyring", StatusTone::secure},
        {true, false, "Keyring", StatusTone::secure},
        {false, true, "Memory", std::nullopt},
        {false, false, "Locked", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const DataRowModel row = keyRow(c.unattended, c.held);
        EXPECT_EQ(row.label, "Key");
        EXPECT_EQ(row.value, c.value);
        EXPECT_EQ(row.tone, c.tone);
        EXPECT_FALSE(row.copyable);
    }
}

// The size is followed by the percent of the quota. 12 GB of 10 GB caps at 100%, a zero quota
// reads 0% while 5 bytes shows as 1 KB, and 1.5 GB of 10 GB is 15%. With no status the text is a
// dash.
TEST(PopoverTexts, TheStoragePercentage) {
    EXPECT_EQ(storageUsedText(storage(12'000'000'000, 10'000'000'000)), QStringLiteral("12 GB \u00B7 100%"));
    EXPECT_EQ(storageUsedText(storage(5, 0)), QStringLiteral("1 KB \u00B7 0%"));
    EXPECT_EQ(storageUsedText(storage(1'500'000'000, 10'000'000'000)), QStringLiteral("1.5 GB \u00B7 15%"));
    EXPECT_EQ(storageUsedText(std::nullopt), QStringLiteral("\u2014"));
}

// While idle, the second pill counts files. Once running, it shows the upload speed in MB/s
// (2,400,000 here), and the progress bar exists only from that point.
TEST(TrayPopover, TheGlassPillsFollowTheRun) {
    Harness h;
    h.app.setKeldraStatus(storage(1'500'000'000, 10'000'000'000));
    h.app.setIndexFigures(1234, 0);
    test::drainEvents();
    EXPECT_EQ(h.popover->storagePill()->value(), "1.5 GB");
    EXPECT_EQ(h.popover->storagePill()->extra(), "15%");
    EXPECT_EQ(h.popover->secondPill()->label(), "Files");
    EXPECT_FALSE(h.popover->progressBar());
    h.app.setIsRunning(true);
    h.app.setCurrentSpeed(2'400'000);
    test::drainEvents();
    EXPECT_EQ(h.popover->secondPill()->label(), "Up");
    EXPECT_EQ(h.popover->secondPill()->extra(), "MB/s");
    EXPECT_TRUE(h.popover->progressBar());
}

// The popover in its window, as the tray shows it.
struct InWindow {
    // release() passes ownership of the popover to the window and leaves the harness's pointer
    // null, so from here on the popover is reached through popover().
    explicit InWindow(Harness& h) {
        window.setContent(h.popover.release());
        window.show();
        test::drainEvents();
    }
    // The cast holds because the content is the popover set in the constructor.
    TrayPopover* popover() const { return static_cast<TrayPopover*>(window.content()); }
    PopoverWindow window;
};

// The figures grow toward terabytes and the file count has seven digits. No visible text in either
// pill may be elided beside them.
TEST(TrayPopover, TheStorageTileKeepsItsLabelWholeBesideALongFigure) {
    const std::int64_t gb = 1'000'000'000;
    for (const auto& [used, quota] :
         {std::pair{1'870'000'000LL, 10 * gb}, std::pair{999'990'000'000LL, 1000 * gb},
          std::pair{1'870'000'000'000LL, 2000 * gb}}) {
        SCOPED_TRACE(used);
        Harness h;
        h.app.setKeldraStatus(storage(used, quota));
        h.app.setIndexFigures(1'234'567, 0);
        InWindow shown(h);
        for (StatPill* pill : {shown.popover()->storagePill(), shown.popover()->secondPill()}) {
            for (OLText* text : pill->findChildren<OLText*>()) {
                EXPECT_FALSE(text->isVisible() && text->isElided())
                    << text->text().toStdString() << " is cut";
            }
        }
    }
}

// The halo reaches past the orb by reach() pixels. That margin is rounded up and added on every
// side, and the resulting square must fit inside the window and be covered by what the halo and
// its outer layers actually show.
TEST(TrayPopover, TheOrbsGlowIsDrawnWhole) {
    Harness h;
    h.app.setHealth(BackupHealth::protectedState());
    InWindow inWindow(h);
    KeldraOrb* orb = inWindow.popover()->orb();
    ASSERT_NE(orb, nullptr);
    auto* halo = dynamic_cast<OrbHalo*>(orb->halo());
    ASSERT_NE(halo, nullptr);
    QWidget* window = &inWindow.window;
    // Intersects the layer's rectangle with each ancestor's rectangle up to the window, all in
    // window coordinates. The result is the part of the layer that its parents do not clip.
    const auto shown = [window](QWidget* layer) {
        QRect box(layer->mapTo(window, QPoint(0, 0)), layer->size());
        for (QWidget* up = layer->parentWidget(); up && up != window; up = up->parentWidget()) {
            box &= QRect(up->mapTo(window, QPoint(0, 0)), up->size());
        }
        return box;
    };
    const int margin = static_cast<int>(std::ceil(halo->reach()));
    const QRect square =
        QRect(orb->mapTo(window, QPoint(0, 0)), orb->size()).adjusted(-margin, -margin, margin, margin);
    EXPECT_TRUE(window->rect().contains(square)) << "the popover holds the whole glow";
    QRegion drawn(shown(halo));
    for (QWidget* layer : halo->outerLayers()) {
        drawn += shown(layer);
    }
    // An empty difference means every pixel of the square falls inside some shown layer. The
    // message gives the top of the first uncovered area.
    EXPECT_TRUE(QRegion(square).subtracted(drawn).isEmpty())
        << "glow cut at " << QRegion(square).subtracted(drawn).boundingRect().y();
}

// The section is written only when ready; in the other phases it stays on the overview. The open
// callback fires in every phase, and a fresh harness each time keeps the expected count at one.
TEST(TrayPopover, OpenAppWritesTheSectionOnlyWhenReady) {
    for (AppPhase phase : {AppPhase::ready, AppPhase::signedOut, AppPhase::unlock}) {
        SCOPED_TRACE(int(phase));
        Harness h;
        h.app.setPhase(phase);
        h.popover->openApp(AppSection::settings);
        EXPECT_EQ(h.app.section(), phase == AppPhase::ready ? AppSection::settings : AppSection::overview);
        EXPECT_EQ(h.opened, 1) << "the window comes forward in every phase";
    }
}

// That action is passed to the model, moves the app to the overview, and brings the window forward
// once. Back up now is only passed on, so the open count stays at one.
TEST(TrayPopover, ReviewEndsOnTheOverview) {
    Harness h;
    h.app.setSection(AppSection::activity);
    h.popover->runPrimaryAction(PrimaryAction::review);
    EXPECT_EQ(h.app.calls().back(), "perform review");
    EXPECT_EQ(h.app.section(), AppSection::overview);
    EXPECT_EQ(h.opened, 1);
    h.popover->runPrimaryAction(PrimaryAction::backUpNow);
    EXPECT_EQ(h.opened, 1) << "other actions stay in the popover";
}

// With match, the popover takes the window's style; an explicit preference overrides it. Shortcuts
// exist only in signal. Emitting activated() directly shows that each shortcut calls its callback
// exactly once.
TEST(TrayPopover, TheStyleFollowsThePreferenceAndOnlySignalHasShortcuts) {
    const struct {
        PopoverStyle preference;
        OLStyle window;
        bool signal;
    } cases[] = {
        {PopoverStyle::match, OLStyle::glass, false},
        {PopoverStyle::match, OLStyle::signal, true},
        {PopoverStyle::glass, OLStyle::signal, false},
        {PopoverStyle::signal, OLStyle::glass, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.preference) << " " << int(c.window));
        Harness h(c.preference);
        // The window style changes after the popover is built, so the popover has to follow the
        // change and not just its starting style.
        h.app.persistStyle(c.window);
        test::drainEvents();
        EXPECT_EQ(h.popover->isSignal(), c.signal);
        EXPECT_EQ(olTheme(h.popover.get()).style, c.signal ? OLStyle::signal : OLStyle::glass);
        EXPECT_EQ(h.popover->openShortcut() != nullptr, c.signal);
        EXPECT_EQ(h.popover->quitShortcut() != nullptr, c.signal);
        if (c.signal) {
            EXPECT_EQ(h.popover->openShortcut()->key(), QKeySequence(QStringLiteral("Ctrl+O")));
            emit h.popover->quitShortcut()->activated();
            EXPECT_EQ(h.quits, 1);
            emit h.popover->openShortcut()->activated();
            EXPECT_EQ(h.opened, 1);
        }
    }
}

// The signal popover has four rows, and the fake has no last success, so the first row reads
// "Never" with the warning tone. Clearing the action removes the button entirely, and its accessor
// then returns null.
TEST(TrayPopover, TheSignalChipAndRows) {
    Harness h(PopoverStyle::signal);
    h.app.setHealth(BackupHealth::protectedState());
    h.app.setPrimaryAction(PrimaryAction::backUpNow);
    test::drainEvents();
    EXPECT_EQ(h.popover->chip()->label(), "PROTECTED");
    ASSERT_TRUE(h.popover->dataList());
    const auto& rows = h.popover->dataList()->rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].value, "Never");
    EXPECT_EQ(rows[0].tone, StatusTone::warning);
    EXPECT_EQ(rows[2].value, QStringLiteral("\u2014"));
    EXPECT_EQ(h.popover->speedText()->text(), QStringLiteral("\u2014"));
    ASSERT_TRUE(h.popover->primaryButton());
    EXPECT_EQ(h.popover->primaryButton()->title(), "Back up now");

    h.app.setPrimaryAction(std::nullopt);
    test::drainEvents();
    EXPECT_FALSE(h.popover->primaryButton()) << "no action, no button";
}

// After every accent change, the link's colour equals that accent's colour, both with and without
// the status block.
TEST(TrayPopover, TheSignalOpenLinkFollowsAnAccentChange) {
    // With and without the status block: the footer is there in both.
    for (AppPhase phase : {AppPhase::ready, AppPhase::signedOut}) {
        Harness h(PopoverStyle::signal);
        h.app.setPhase(phase);
        test::drainEvents();
        for (OLAccent accent : {OLAccent::teal, OLAccent::snow, OLAccent::frost}) {
            SCOPED_TRACE(testing::Message() << "phase " << int(phase) << " accent " << int(accent));
            h.app.persistAccent(accent);
            test::drainEvents();
            ASSERT_TRUE(h.popover->openLink());
            EXPECT_EQ(h.popover->openLink()->color(), accentColor(accent));
        }
    }
    Harness glass(PopoverStyle::glass);
    EXPECT_FALSE(glass.popover->openLink()) << "the glass footer has a button instead";
}

// Tab goes round the glass popover's controls once each: the orb, which does what the button under it
// does, is no stop of its own (the pointer and a reader's press still reach it).
TEST(TrayPopover, TheGlassOrbIsNoTabStop) {
    // Focus starts on the primary button. Each Tab press records the focused widget until focus
    // returns to the first stop. More than one stop shows that Tab moved at all, and the orb must
    // never be among them.
    Harness h;
    h.app.setPrimaryAction(PrimaryAction::pause);
    test::drainEvents();
    ASSERT_TRUE(h.popover->orb() && h.popover->primaryButton());
    h.popover->show();
    h.popover->activateWindow();
    QApplication::setActiveWindow(h.popover.get());
    h.popover->primaryButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(h.popover->primaryButton()->hasFocus());
    std::vector<QWidget*> stops;
    // Capped at 20 presses, so the loop ends even if focus never comes back to the first stop.
    for (int press = 0; press < 20 && (stops.empty() || QApplication::focusWidget() != stops.front());
         ++press) {
        stops.push_back(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_GT(stops.size(), 1u);
    EXPECT_EQ(std::count(stops.begin(), stops.end(), h.popover->orb()), 0);
}

// With no action, clicking the orb opens the app. Once an action is set, the click performs it
// through the model instead.
TEST(TrayPopover, TheOrbRunsTheActionOrOpensTheApp) {
    Harness h;
    h.app.setPrimaryAction(std::nullopt);
    test::drainEvents();
    ASSERT_TRUE(h.popover->orb());
    h.popover->orb()->click();
    EXPECT_EQ(h.opened, 1);
    h.app.setPrimaryAction(PrimaryAction::backUpNow);
    test::drainEvents();
    h.popover->orb()->click();
    EXPECT_EQ(h.app.calls().back(), "perform backUpNow");
}

} // namespace
} // namespace keldra
