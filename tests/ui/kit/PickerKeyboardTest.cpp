// Keyboard focus in the kit: a picker's menu opens on the current value, so Down goes on from there; a ring
// shown before a menu or a dialog opened is there again when it closes.

#include "design/button/OLButton.h"
#include "design/controls/OLMenuPicker.h"
#include "tests/ui/kit/KitTest.h"

#include <QMenu>
#include <QMessageBox>
#include <gtest/gtest.h>

namespace keldra {
namespace {

TEST(OLMenuPicker, TheMenuOpensOnTheCurrentValueAndDownGoesOnFromIt) {
    int chosen = 2;
    QWidget window;
    auto* picker = new OLMenuPickerOf<int>(
        {{QStringLiteral("One"), 1}, {QStringLiteral("Two"), 2}, {QStringLiteral("Three"), 3}}, chosen,
        [&](const int& value) { chosen = value; });
    picker->setParent(&window);
    test::showActive(window);
    picker->clearFocus();
    picker->setFocus(Qt::TabFocusReason);

    QTest::keyClick(picker, Qt::Key_Space);
    test::drainEvents();
    QMenu* menu = picker->menu();
    ASSERT_TRUE(menu->isVisible());
    ASSERT_NE(menu->activeAction(), nullptr);
    EXPECT_EQ(menu->activeAction()->text(), "Two");
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    test::drainEvents();
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(chosen, 3);
}

TEST(FocusRing, ComesBackWithFocusAfterAMenuOrADialogCloses) {
    QWidget window;
    auto* picker = new OLMenuPickerOf<int>({{QStringLiteral("One"), 1}, {QStringLiteral("Two"), 2}}, 1, {});
    picker->setParent(&window);
    auto* button = new OLButton(QStringLiteral("Ask"), OLButtonKind::secondary);
    button->setParent(&window);
    button->move(0, 60);
    test::showActive(window);

    picker->clearFocus();
    picker->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(picker->showsFocusRing());
    QTest::keyClick(picker, Qt::Key_Down);
    test::drainEvents();
    ASSERT_TRUE(picker->menu()->isVisible());
    QTest::keyClick(picker->menu(), Qt::Key_Escape);
    test::drainEvents();
    EXPECT_TRUE(picker->hasFocus());
    EXPECT_TRUE(picker->showsFocusRing()) << "after the menu";

    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button->showsFocusRing());
    QMessageBox box(QMessageBox::Question, QStringLiteral("Sure?"), QStringLiteral("Sure?"),
                    QMessageBox::Ok | QMessageBox::Cancel, &window);
    box.open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    box.reject();
    // The desktop gives the window back its activation.
    test::showActive(window);
    test::drainEvents();
    EXPECT_TRUE(button->hasFocus());
    EXPECT_TRUE(button->showsFocusRing()) << "after the dialog";

    // A real move clears it.
    picker->setFocus(Qt::MouseFocusReason);
    button->setFocus(Qt::OtherFocusReason);
    EXPECT_FALSE(button->showsFocusRing());
}

} // namespace
} // namespace keldra
