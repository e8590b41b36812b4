/*
 * Tests HoldButton, which runs its action only after a press held for holdMs and otherwise asks
 * through a QMessageBox confirmation. A shown, active window holds one button whose action counts
 * its runs in `runs`. The tests cover a click, a full hold, movement, hiding, disabling and losing
 * the window during a hold, Return and Space, a held key, the accessible press, and how the hold's
 * band is drawn. Timing is never asserted: the tests wait past the hold time or poll with
 * qWaitFor.
 */
#include "design/button/HoldButton.h"
#include "design/theme/OLColor.h"
#include "tests/ui/support/UiTest.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace keldra {
namespace {

class HoldButtonTest : public testing::Test {
protected:
    // The window must be active before any test, since the key, focus and window-leaving tests
    // depend on it; the ASSERT stops the test when it never becomes active.
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        // The first text is the button's accessible name and the second is both the confirmation's
        // text and its confirming button's label, as the key and accessibility tests check.
        button = new HoldButton(QStringLiteral("Hold to pause"), QStringLiteral("Pause backup"),
                                [this] { ++runs; });
        layout->addWidget(button);
        window.resize(320, 60);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Waits past the hold time without asserting on timing.
    static void waitPastHold() { QTest::qWait(HoldButton::holdMs + 300); }

    QPoint centre() const { return button->rect().center(); }

    // The window owns the layout and the button; `button` only points at it, and `runs` counts the
    // action's calls.
    QWidget window;
    HoldButton* button = nullptr;
    int runs = 0;
};

// Press and release come at once, well before holdMs, so the action must not run, no confirmation
// may open and no band remains.
TEST_F(HoldButtonTest, AClickNeverRunsTheActionNorAsks) {
    QTest::mouseClick(button, Qt::LeftButton, {}, centre());
    waitPastHold();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(button->confirmation(), nullptr);
    EXPECT_EQ(button->bandProgress(), 0);
}

// The action runs while the button is still pressed and the band drops to 0 at once. After release
// and another hold time `runs` is still 1, so holding on does not run the action again.
TEST_F(HoldButtonTest, AFullHoldRunsTheActionOnceAndClearsTheBand) {
    QTest::mousePress(button, Qt::LeftButton, {}, centre());
    EXPECT_TRUE(button->isHolding());
    ASSERT_TRUE(QTest::qWaitFor([this] { return runs > 0; }, 5000));
    EXPECT_EQ(button->bandProgress(), 0);
    QTest::mouseRelease(button, Qt::LeftButton, {}, centre());
    waitPastHold();
    EXPECT_EQ(runs, 1);
}

TEST_F(HoldButtonTest, MovingMoreThanThirtyPixelsCancels) {
    struct Case {
        int dx;
        int expectedRuns;
    };
    // 30 px is the edge: a move of exactly 30 still runs and 31 cancels. The press starts at x =
    // 20, so both moves stay inside the 320-wide button.
    for (const Case& c : {Case{30, 1}, Case{31, 0}}) {
        SCOPED_TRACE(c.dx);
        runs = 0;
        const QPoint start(20, button->height() / 2);
        QTest::mousePress(button, Qt::LeftButton, {}, start);
        QTest::mouseMove(button, start + QPoint(c.dx, 0));
        waitPastHold();
        QTest::mouseRelease(button, Qt::LeftButton, {}, start + QPoint(c.dx, 0));
        EXPECT_EQ(runs, c.expectedRuns);
        EXPECT_EQ(button->bandProgress(), 0);
    }
}

// Three holds on one button, each cancelled a different way: hiding it, disabling it, and
// activating another window, which takes the activation away mid-hold.
TEST_F(HoldButtonTest, HidingDisablingOrLeavingTheWindowMidHoldCancels) {
    QTest::mousePress(button, Qt::LeftButton, {}, centre());
    button->hide();
    waitPastHold();
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(button->isHolding());

    button->show();
    QTest::mousePress(button, Qt::LeftButton, {}, centre());
    button->setEnabled(false);
    waitPastHold();
    EXPECT_EQ(runs, 0);

    button->setEnabled(true);
    QTest::mousePress(button, Qt::LeftButton, {}, centre());
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    waitPastHold();
    EXPECT_EQ(runs, 0);
}

// Each key opens the confirmation instead of running the action. Cancel has the reject role and
// closes with no run; the confirming button has the destructive role, carries the confirmation's
// text, and runs the action exactly once.
TEST_F(HoldButtonTest, ReturnAndSpaceAskAndOnlyTheConfirmingButtonRuns) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        runs = 0;
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, key);
        QMessageBox* box = button->confirmation();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("Pause backup"));
        QAbstractButton* cancel = nullptr;
        QAbstractButton* confirm = nullptr;
        for (QAbstractButton* choice : box->buttons()) {
            if (box->buttonRole(choice) == QMessageBox::RejectRole)
                cancel = choice;
            if (box->buttonRole(choice) == QMessageBox::DestructiveRole)
                confirm = choice;
        }
        ASSERT_NE(cancel, nullptr);
        ASSERT_NE(confirm, nullptr);
        EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(confirm->text(), QStringLiteral("Pause backup"));

        cancel->click();
        EXPECT_TRUE(QTest::qWaitFor([this] { return button->confirmation() == nullptr; }, 2000));
        EXPECT_EQ(runs, 0);

        QTest::keyClick(button, key);
        ASSERT_NE(button->confirmation(), nullptr);
        // The second time the confirming button is found by its label, not its role.
        for (QAbstractButton* choice : button->confirmation()->buttons()) {
            if (choice->text() == QStringLiteral("Pause backup"))
                choice->click();
        }
        EXPECT_TRUE(QTest::qWaitFor([this] { return button->confirmation() == nullptr; }, 2000));
        EXPECT_EQ(runs, 1);
    }
}

// A key held down on the button asks once: the key's repeats reach the confirmation, whose Cancel they must
// not press, nor the button again once it is closed. X repeats a held key as releases and presses of one
// instant, which Qt marks as repeats only when it sees the press waiting behind the release; a slow turn
// hands them on as plain presses and releases.
TEST_F(HoldButtonTest, AKeyHeldDownAsksOnce) {
    // Each key is tried with repeats Qt marks as such and with repeats it hands on as plain
    // presses and releases.
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        for (bool marked : {true, false}) {
            SCOPED_TRACE(testing::Message() << key << (marked ? " marked" : " unmarked"));
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            button->setFocus(Qt::TabFocusReason);
            int asked = 0;
            QMessageBox* shown = nullptr;
            // Each event goes to the focused widget, which is the confirmation once it is open, so
            // the repeats reach it as they would from a real keyboard. A confirmation is counted
            // as asked each time a new, non-null one appears.
            const auto send = [&](QEvent::Type type, bool repeat, ulong time) {
                // The focused control; the button, as its window comes back, while none is.
                QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : button;
                QKeyEvent event(type, key, Qt::NoModifier,
                                key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r"), repeat);
                event.setTimestamp(time);
                QApplication::sendEvent(target, &event);
                QApplication::processEvents();
                if (button->confirmation() != shown && button->confirmation() != nullptr)
                    ++asked;
                shown = button->confirmation();
            };
            // The key goes down at 1000 ms; repeats begin 500 ms later as 12 release and press
            // pairs sharing one timestamp every 40 ms, and the real release comes 20 ms after the
            // last pair.
            ulong time = 1000;
            send(QEvent::KeyPress, false, time);
            ASSERT_NE(button->confirmation(), nullptr);
            time += 500;
            for (int repeat = 0; repeat < 12; ++repeat, time += 40) {
                send(QEvent::KeyRelease, marked, time);
                send(QEvent::KeyPress, marked, time);
            }
            send(QEvent::KeyRelease, false, time + 20);
            // Exactly one confirmation, still open, and no run: the repeats pressed neither Cancel
            // nor the confirming button.
            EXPECT_EQ(asked, 1);
            ASSERT_NE(button->confirmation(), nullptr) << "the confirmation closed under the held key";
            EXPECT_EQ(runs, 0);
            button->confirmation()->reject();
            ASSERT_TRUE(QTest::qWaitFor([this] { return button->confirmation() == nullptr; }, 2000));
            // Pressed again, the key asks again.
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, key);
            ASSERT_NE(button->confirmation(), nullptr);
            button->confirmation()->reject();
            ASSERT_TRUE(QTest::qWaitFor([this] { return button->confirmation() == nullptr; }, 2000));
        }
    }
}

// The accessible press action asks for confirmation like the keys do and never runs the action
// directly.
TEST_F(HoldButtonTest, AccessiblePressAsksToo) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Hold to pause"));
    ASSERT_NE(accessible->actionInterface(), nullptr);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(QTest::qWaitFor([this] { return button->confirmation() != nullptr; }, 2000));
    EXPECT_EQ(runs, 0);
    button->confirmation()->reject();
}

// With the band full, the pixel at x = 4 shows text-on-fill at 20% opacity blended over the
// primary fill. The corner pixel lies outside the rounded shape, so it matches neither colour. At
// half progress the left quarter shows the band and the right quarter the plain fill, so the band
// grows from the left.
TEST_F(HoldButtonTest, TheBandIsClippedToTheRoundedShape) {
    button->setBandProgress(1);
    const QImage image = test::grab(button);
    const QColor band =
        test::blend(OLColor::textOnFill.opacity(0.2).qcolor(), OLColor::buttonPrimary.qcolor());
    EXPECT_TRUE(test::near(image.pixelColor(4, button->height() / 2), band));
    // The corner pixel stays outside both the fill and the band.
    EXPECT_FALSE(test::near(image.pixelColor(0, 0), band));
    EXPECT_FALSE(test::near(image.pixelColor(0, 0), OLColor::buttonPrimary.qcolor()));
    button->setBandProgress(0.5);
    const QImage half = test::grab(button);
    EXPECT_TRUE(test::near(half.pixelColor(button->width() / 4, 4), band));
    EXPECT_TRUE(test::near(half.pixelColor(button->width() * 3 / 4, 4), OLColor::buttonPrimary.qcolor()));
}

} // namespace
} // namespace keldra
