/*
 * Checks the Settings page's shell apart from what its panes hold: the tab it opens on, its tab
 * strip, which part scrolls, arrow keys on the strip, and a lock shortcut that reaches the model
 * from the page. Each test shows a ready window through the fixture and opens the page. It then
 * looks the page up again with settingsPage() whenever the shell may have been rebuilt.
 */
#include "app/model/AppModel.h"
#include "design/controls/OLCheckbox.h"
#include "design/controls/StylePicker.h"
#include "design/focus/ReadingOrder.h"
#include "onboarding/settings/AccountSettings.h"
#include "onboarding/settings/AppearanceSettings.h"
#include "onboarding/settings/BackupSettingsPane.h"
#include "onboarding/settings/EncryptionSettings.h"
#include "onboarding/settings/GeneralSettings.h"
#include "tests/ui/settings/SettingsFixture.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

namespace keldra::test {
namespace {

// An empty subclass only gives these tests their own suite name over SettingsFixture.
class SettingsPage : public SettingsFixture {};

TEST_F(SettingsPage, OpensOnBackupEveryTimeItIsEntered) {
    AppModel& m = showReady();
    ASSERT_EQ(m.section(), AppSection::overview);

    // From the Overview.
    SettingsView& first = openSettings();
    EXPECT_EQ(first.tab(), SettingsTab::backup);
    EXPECT_NE(qobject_cast<BackupSettingsPane*>(first.pane()), nullptr);
    EXPECT_EQ(first.tabStrip()->labels(),
              (QStringList{"General", "Backup", "Encryption", "Appearance", "Account"}));
    // The strip's height is fixed at 34; it is checked again after a rebuild in the other style.
    EXPECT_EQ(first.tabStrip()->height(), 34);

    // Left on Account, then entered again by Ctrl+5 from another section.
    choose(*first.tabStrip(), static_cast<int>(SettingsTab::account));
    drainEvents();
    ASSERT_NE(qobject_cast<AccountSettings*>(settingsPage()->pane()), nullptr);
    m.setSection(AppSection::activity);
    // Leaving the section destroys the page, so re-entering it must build a fresh one that starts
    // on Backup.
    ASSERT_EQ(settingsPage(), nullptr);
    shortcut(*window, Qt::Key_5, Qt::ControlModifier);
    EXPECT_EQ(m.section(), AppSection::settings);
    SettingsView* again = settingsPage();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->tab(), SettingsTab::backup);
    // One flag per tab in strip order; only Backup is selected, not the Account tab left earlier.
    EXPECT_EQ(again->tabStrip()->selected(), (std::vector<bool>{false, true, false, false, false}));

    // A style chosen on Appearance rebuilds the shell: still on Appearance, the strip in mono.
    choose(*again->tabStrip(), static_cast<int>(SettingsTab::appearance));
    drainEvents();
    auto& appearance = pane<AppearanceSettings>(*settingsPage());
    appearance.stylePicker()->styleCard(OLStyle::signal)->click();
    drainEvents();
    ASSERT_EQ(m.style(), OLStyle::signal);
    SettingsView* rebuilt = settingsPage();
    ASSERT_NE(rebuilt, nullptr);
    // A different object shows the shell was rebuilt, and the tab was carried over to it.
    EXPECT_NE(rebuilt, again);
    EXPECT_EQ(rebuilt->tab(), SettingsTab::appearance);
    EXPECT_EQ(rebuilt->tabStrip()->height(), 34);
}

TEST_F(SettingsPage, OnlyThePaneScrollsUnderTheHeader) {
    showReady();
    SettingsView& view = openSettings();
    QScrollBar* bar = view.scrollArea()->verticalScrollBar();
    // The test relies on the Backup pane overflowing the window; otherwise scrolling to the
    // maximum would move nothing.
    ASSERT_GT(bar->maximum(), 0) << "the Backup pane is taller than the window";
    const QPoint headerAt = view.header()->mapTo(window.get(), QPoint(0, 0));
    const QPoint paneAt = view.pane()->mapTo(window.get(), QPoint(0, 0));
    bar->setValue(bar->maximum());
    drainEvents();
    EXPECT_EQ(view.header()->mapTo(window.get(), QPoint(0, 0)), headerAt);
    // The pane moved up while the header stayed put, and the header ends above the scroll area, so
    // only the pane scrolls.
    EXPECT_LT(view.pane()->mapTo(window.get(), QPoint(0, 0)).y(), paneAt.y());
    EXPECT_LE(view.header()->geometry().bottom(), view.scrollArea()->geometry().top());
}

// The strip's arrows open the tab they move to: the pane under it is the tab a reader hears, and Tab goes
// on into that pane, not into the one shown before.
TEST_F(SettingsPage, TheArrowsOpenTheTabTheyMoveTo) {
    showReady();
    SettingsView& view = openSettings();
    OLSegmented* strip = view.tabStrip();
    strip->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(strip->hasFocus());
    // One Right from Backup lands on Encryption, the next tab in strip order.
    QTest::keyClick(strip, Qt::Key_Right);
    drainEvents();
    EXPECT_EQ(view.tab(), SettingsTab::encryption);
    EXPECT_EQ(strip->accessibleFocusItem(), static_cast<int>(SettingsTab::encryption));
    auto& encryption = pane<EncryptionSettings>(view);
    // readingOrder lists the pane's focusable widgets as a reader meets them; Tab from the strip
    // must land on the first of them.
    const std::vector<QWidget*> order = readingOrder(&encryption);
    ASSERT_FALSE(order.empty());
    QTest::keyClick(strip, Qt::Key_Tab);
    drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), order.front());

    strip->setFocus(Qt::BacktabFocusReason);
    // Two Lefts from Encryption pass through Backup and open General.
    QTest::keyClick(strip, Qt::Key_Left);
    QTest::keyClick(strip, Qt::Key_Left);
    drainEvents();
    EXPECT_EQ(view.tab(), SettingsTab::general);
    EXPECT_NE(qobject_cast<GeneralSettings*>(view.pane()), nullptr);
}

TEST_F(SettingsPage, CtrlShiftLLocksFromThePage) {
    AppModel& m = showReady();
    openSettings(SettingsTab::encryption);
    shortcut(*window, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(runUntil([&] { return m.phase() == AppPhase::unlock; }));
    EXPECT_FALSE(m.keldraKey().has_value());
}

} // namespace
} // namespace keldra::test
