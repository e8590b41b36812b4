// Where keyboard focus goes when a command rebuilds what shows: to the neighbour of what went, or back to
// the control that was used, with the ring when the keyboard did it; the next Tab goes on from there, not
// from the window's start.

#include "core/settings/BackupSource.h"
#include "design/focus/FocusRing.h"
#include "gallery/fake/FakeAppModel.h"
#include "gallery/fake/FakeStates.h"
#include "onboarding/settings/SettingsView.h"
#include "screens/activity/ActivityView.h"
#include "screens/activity/FailureRow.h"
#include "screens/activity/RunList.h"
#include "screens/activity/RunRow.h"
#include "screens/backups/BackupsView.h"
#include "screens/root/RootView.h"
#include "screens/shell/MainShell.h"
#include "tests/support/QtApp.h"
#include "tests/ui/kit/KitTest.h"
#include "tests/ui/screens/ShownSection.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace keldra {
namespace {

MainShell* shellOf(RootView& root) {
    return qobject_cast<MainShell*>(root.screen());
}

// The visible button of `root` named `name` (its text or accessible name).
QAbstractButton* buttonNamed(QWidget* root, const QString& name) {
    for (auto* button : root->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && (button->text() == name || button->accessibleName() == name))
            return button;
    }
    return nullptr;
}

// Tab from where focus is until `target` has it, as a keyboard user gets there.
bool tabTo(QWidget& root, QWidget* target) {
    for (int press = 0; press < 80 && target; ++press) {
        if (QApplication::focusWidget() == target)
            return true;
        QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : &root;
        QTest::keyClick(from, Qt::Key_Tab);
        test::drainEvents();
    }
    return target && QApplication::focusWidget() == target;
}

// The question a command opened, active over the window.
QMessageBox* openQuestion() {
    return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
}

// Where focus is once the window is active again: what has it, or what the window gives it back to.
QWidget* focusOnReturn(QWidget& root) {
    if (QWidget* focused = QApplication::focusWidget(); focused && focused->window() == root.window())
        return focused;
    return root.window()->focusWidget();
}

// Backups › a source's trash button › "Stop backing up": the row goes while the question still has focus;
// focus goes to the same place among the rows left, with the ring, and Tab goes on in the page.
TEST(RebuildFocus, StoppingASourceLeavesFocusOnTheNextRow) {
    test::inEachStyle("ready-seven-sources", [](FakeAppModel& model, OLStyle style) {
        auto root = test::showSection(model, style, AppSection::backups);
        MainShell* shell = shellOf(*root);
        ASSERT_NE(shell, nullptr);
        const QString second = QStringLiteral("Stop backing up Pictures");
        ASSERT_TRUE(tabTo(*root, buttonNamed(root.get(), second)));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        test::drainEvents();
        QMessageBox* question = openQuestion();
        ASSERT_NE(question, nullptr);
        QAbstractButton* stop = buttonNamed(question, QStringLiteral("Stop backing up"));
        ASSERT_NE(stop, nullptr);
        stop->setFocus(Qt::TabFocusReason);
        // The answer is taken, and the page rebuilt, before the window manager hands the window back.
        QTest::keyClick(stop, Qt::Key_Space);
        test::drainEvents();
        ASSERT_EQ(buttonNamed(root.get(), second), nullptr) << "the row is still there";
        test::showActive(*root);
        test::drainEvents();

        QWidget* focused = focusOnReturn(*root);
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(shell->page()->isAncestorOf(focused)) << focused->metaObject()->className();
        EXPECT_EQ(focused, buttonNamed(root.get(), QStringLiteral("Stop backing up Desktop")));
        EXPECT_TRUE(showsFocusRing(focused));
    });
}

// Each Backups row is a Tab stop before its trash button: Return shows the folder in Files, the Menu key
// opens its menu on "Show in Files", and "Stop backing up…" is one Down away.
TEST(RebuildFocus, ABackupsRowOffersEachOfItsActionsToTheKeyboard) {
    test::inEachStyle("ready-seven-sources", [](FakeAppModel& model, OLStyle style) {
        auto root = test::showSection(model, style, AppSection::backups);
        QWidget* trash = buttonNamed(root.get(), QStringLiteral("Stop backing up Pictures"));
        ASSERT_NE(trash, nullptr);
        QWidget* row = trash->parentWidget();
        ASSERT_TRUE(tabTo(*root, row));
        EXPECT_TRUE(showsFocusRing(row));
        QTest::keyClick(row, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), trash) << "the row's own button comes next";
        QTest::keyClick(trash, Qt::Key_Backtab);
        ASSERT_EQ(QApplication::focusWidget(), row);

        QTest::keyClick(row, Qt::Key_Return);
        test::drainEvents();
        EXPECT_EQ(model.calls().back(), "revealInFiles /home/ada/Pictures");

        QTest::keyClick(row, Qt::Key_Menu);
        test::drainEvents();
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 2);
        EXPECT_EQ(menu->activeAction(), menu->actions().front());
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        test::drainEvents();
        QMessageBox* question = openQuestion();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->text(), QStringLiteral("Stop backing up Pictures?"));
        QTest::keyClick(question, Qt::Key_Escape);
        test::drainEvents();
        EXPECT_NE(buttonNamed(root.get(), QStringLiteral("Stop backing up Pictures")), nullptr);
    });
}

// "Forget key" disables itself once pressed: focus waits on its row, and the row shows the ring the button
// showed, so the keyboard's place stays seen; from the mouse, none.
TEST(RebuildFocus, AButtonThatDisablesItselfLeavesItsRingOnItsRow) {
    for (const bool keyboard : {true, false}) {
        SCOPED_TRACE(keyboard ? "keyboard" : "mouse");
        FakeAppModel model;
        applyFakeState(model, "ready-protected");
        model.persistUnattended(true);
        auto root = test::showSection(model, OLStyle::glass, AppSection::settings);
        auto* settings = qobject_cast<SettingsView*>(shellOf(*root)->page());
        ASSERT_NE(settings, nullptr);
        settings->setTab(SettingsTab::encryption);
        test::drainEvents();
        QAbstractButton* forget = buttonNamed(root.get(), QStringLiteral("Forget key"));
        ASSERT_TRUE(tabTo(*root, forget));
        if (keyboard) {
            QTest::keyClick(forget, Qt::Key_Space);
        } else {
            QTest::mouseClick(forget, Qt::LeftButton, {}, QPoint(4, forget->height() / 2));
        }
        test::drainEvents();
        ASSERT_FALSE(forget->isEnabled());

        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(focused->isAncestorOf(forget)) << focused->metaObject()->className();
        EXPECT_EQ(showsFocusRing(focused), keyboard);
    }
}

RunRecord run(std::int64_t id, RunStatus status) {
    RunRecord record;
    record.id = id;
    record.startedAt = SystemTime(std::chrono::seconds(1'700'000'000 + id * 3600));
    record.finishedAt = record.startedAt + std::chrono::seconds(65);
    record.status = status;
    record.trigger = "Manual";
    return record;
}

ActivityView* activityOf(RootView& root) {
    MainShell* shell = shellOf(root);
    return shell ? qobject_cast<ActivityView*>(shell->page()) : nullptr;
}

// A run started from the banner over Activity (after "Back up anyway") is selected as the newest: focus on
// the list goes with the selection to its row, ring and all, not left on the paused run's row.
TEST(RebuildFocus, ANewRunSelectedTakesFocusFromTheOldRunsRow) {
    test::inEachStyle("ready-protected", [](FakeAppModel& model, OLStyle style) {
        model.setRuns({run(2, RunStatus::paused), run(1, RunStatus::succeeded)});
        auto root = test::showSection(model, style, AppSection::activity);
        ActivityView* activity = activityOf(*root);
        ASSERT_NE(activity, nullptr);
        ASSERT_EQ(activity->selectedID(), 2);
        RunRow* paused = activity->runList()->rowOf(2);
        ASSERT_TRUE(tabTo(*root, paused));
        ASSERT_TRUE(showsFocusRing(paused));

        model.setRuns(
            {run(3, RunStatus::succeeded), run(2, RunStatus::paused), run(1, RunStatus::succeeded)});
        test::drainEvents();
        ASSERT_EQ(activity->selectedID(), 3);
        RunRow* started = activity->runList()->rowOf(3);
        ASSERT_NE(started, nullptr);
        EXPECT_EQ(QApplication::focusWidget(), started);
        EXPECT_TRUE(showsFocusRing(started));
    });
}

// A failure row is a button that shows its file: Return and Space run "Show in Files", the Menu key opens
// the menu with that item active, and the ring runs clear of the path and the reason.
TEST(RebuildFocus, AFailureRowShowsItsFileFromTheKeyboardWithItsRingClearOfTheText) {
    test::inEachStyle("ready-protected", [](FakeAppModel& model, OLStyle style) {
        model.setRuns({run(1, RunStatus::partial)});
        model.setFailures(1, {{1, "~/Documents/gone.txt", "Permission denied"}});
        auto root = test::showSection(model, style, AppSection::activity);
        ActivityView* activity = activityOf(*root);
        ASSERT_NE(activity, nullptr);
        ASSERT_TRUE(activity->detailCard());
        auto* row = activity->detailCard()->findChild<FailureRow*>();
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(tabTo(*root, row));
        ASSERT_TRUE(showsFocusRing(row));

        const std::string revealed =
            "revealInFiles " + BackupSource::expandPath("~/Documents/gone.txt").string();
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
            const std::size_t before = model.calls().size();
            QTest::keyClick(row, key);
            test::drainEvents();
            ASSERT_EQ(model.calls().size(), before + 1) << "key " << key;
            EXPECT_EQ(model.calls().back(), revealed);
            EXPECT_EQ(QApplication::focusWidget(), row);
        }

        QTest::keyClick(row, Qt::Key_Menu);
        test::drainEvents();
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        ASSERT_FALSE(menu->actions().isEmpty());
        EXPECT_EQ(menu->activeAction(), menu->actions().front());
        const std::size_t before = model.calls().size();
        QTest::keyClick(menu, Qt::Key_Return);
        test::drainEvents();
        ASSERT_EQ(model.calls().size(), before + 1);
        EXPECT_EQ(model.calls().back(), revealed);

        // The ring is 2 px inside the row's edge; the texts keep a gap of as much again inside it.
        const int gap = 2 * static_cast<int>(focusRingWidth);
        const QRect clear = row->rect().adjusted(gap, gap, -gap, -gap);
        for (QWidget* text : row->findChildren<QWidget*>()) {
            if (text->isVisible()) {
                EXPECT_TRUE(clear.contains(text->geometry()))
                    << "text at " << text->geometry().x() << "," << text->geometry().y() << " "
                    << text->width() << "x" << text->height() << " in " << row->width() << "x"
                    << row->height();
            }
        }
    });
}

} // namespace
} // namespace keldra
