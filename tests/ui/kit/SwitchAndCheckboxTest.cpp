/*
 * A click on an `OLSwitch` animates its knob from where it was to on, while `setOn()` moves the
 * knob at once; this is checked in every style. The switch reads its label as the accessible Name
 * and On or Off as the Value. An `OLCheckbox` toggles on a click anywhere in its title and
 * subtitle block, and reads its subtitle as the accessible Description.
 */
#include "design/controls/OLCheckbox.h"
#include "design/controls/OLSwitch.h"
#include "design/theme/ThemeScope.h"
#include "tests/ui/kit/KitTest.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace keldra {
namespace {

TEST(OLSwitch, AClickSlidesTheKnobWhileAModelSetJumps) {
    // Held for the whole test so the click starts a real slide instead of a jump.
    test::AnimationsOn animations;
    for (OLStyle style : allStyles) {
        QWidget window;
        olSetTheme(&window, OLTheme{style, OLAccent::frost});
        // The switch's parent window carries the theme for the style this pass tests.
        auto* toggle = new OLSwitch(false, QStringLiteral("Back up to drive"), 1, &window);
        test::showActive(window);

        QTest::mouseClick(toggle, Qt::LeftButton);
        EXPECT_TRUE(toggle->isOn());
        EXPECT_LT(toggle->knobPosition(), 0.5) << "the knob starts its slide where it was";
        QElapsedTimer timer;
        timer.start();
        // Waits up to 3 seconds for the knob to get within 1e-3 of fully on.
        while (std::abs(toggle->knobPosition() - 1) > 1e-3 && timer.elapsed() < 3000)
            QTest::qWait(10);
        EXPECT_NEAR(toggle->knobPosition(), 1, 1e-3);

        // A model set skips the animation: the knob is at 0 right away.
        toggle->setOn(false);
        EXPECT_EQ(toggle->knobPosition(), 0);
        EXPECT_FALSE(toggle->isOn());
    }
}

TEST(OLSwitch, ReadsItsLabelAndOnOrOff) {
    OLSwitch toggle(true, QStringLiteral("Back up to drive"), 0.75);
    // Built with 0.75, the switch hints a size of 39 by 24.
    EXPECT_EQ(toggle.sizeHint(), QSize(39, 24));
    EXPECT_EQ(test::accessibleText(&toggle, QAccessible::Name), QStringLiteral("Back up to drive"));
    EXPECT_EQ(test::accessibleText(&toggle, QAccessible::Value), QStringLiteral("On"));
    toggle.setOn(false);
    EXPECT_EQ(test::accessibleText(&toggle, QAccessible::Value), QStringLiteral("Off"));
    EXPECT_TRUE(test::accessibleState(&toggle).checkable);
}

TEST(OLCheckbox, AClickBetweenTitleAndSubtitleToggles) {
    QWidget window;
    auto* box = new OLCheckbox(QStringLiteral("Skip caches"), false,
                               QStringLiteral("Browser and app caches are rebuilt on their own."), &window);
    // The height comes from `heightForWidth()`, so the box is tall enough for the title and the
    // wrapped subtitle at 360 wide.
    box->resize(360, box->heightForWidth(360));
    test::showActive(window);
    // Right of the short title, level with the gap between the two lines.
    const QPoint between(300, static_cast<int>(QFontMetrics(box->font()).height()));
    QTest::mouseClick(box, Qt::LeftButton, {}, between);
    EXPECT_TRUE(box->isOn());
    EXPECT_EQ(test::accessibleText(box, QAccessible::Value), QStringLiteral("On"));
    // The subtitle is the hint a reader says after the state.
    EXPECT_EQ(test::accessibleText(box, QAccessible::Description),
              QStringLiteral("Browser and app caches are rebuilt on their own."));
    // A click at the top-left corner toggles the box back off.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(box->isOn());
}

} // namespace
} // namespace keldra
