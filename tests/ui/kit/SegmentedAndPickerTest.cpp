/*
 * Each test builds a segmented control or a menu picker on its own, with no window shown, and
 * checks it through what it exposes: `selected()`, `segmentRect()`, `accessibleFocusItem()` and
 * `shownLabel()`, its accessible interface, and the mouse clicks and keys it takes. The value
 * callback given to each control only records what the control writes, so any change in what shows
 * as chosen is the control's own doing. Two segments or menu items can share one value, and a
 * value can match none of them.
 */
#include "design/controls/OLMenuPicker.h"
#include "design/controls/OLSegmented.h"
#include "tests/ui/kit/KitTest.h"

#include <QAccessibleActionInterface>
#include <QMenu>
#include <gtest/gtest.h>

namespace keldra {
namespace {

// `gb` is given no segment in some of the tests below, so a control built with it has nothing
// chosen.
enum class Unit { kb, mb, gb };

// Selection is found by comparing values, not positions: both segments holding `Unit::mb` are
// chosen at once.
TEST(OLSegmented, EqualValuesAreSelectedTogetherAndNoMatchShowsNoPill) {
    Unit chosen = Unit::mb;
    OLSegmentedOf<Unit> control({{QStringLiteral("KB"), Unit::kb},
                                 {QStringLiteral("MB"), Unit::mb},
                                 {QStringLiteral("Mega"), Unit::mb}},
                                chosen, [&](const Unit& value) { chosen = value; });
    // `selected()` holds one flag per segment, in the order the segments were given.
    EXPECT_EQ(control.selected(), (std::vector<bool>{false, true, true}));

    // The callback is empty here, and `Unit::gb` matches neither segment, so every flag is false.
    OLSegmentedOf<Unit> none({{QStringLiteral("KB"), Unit::kb}, {QStringLiteral("MB"), Unit::mb}}, Unit::gb,
                             {});
    EXPECT_EQ(none.selected(), (std::vector<bool>{false, false}));
}

TEST(OLSegmented, EachSegmentReadsAsAChoiceWithItsCheckedState) {
    Unit chosen = Unit::mb;
    OLSegmentedOf<Unit> control({{QStringLiteral("KB"), Unit::kb},
                                 {QStringLiteral("MB"), Unit::mb},
                                 {QStringLiteral("Mega"), Unit::mb}},
                                chosen, [&](const Unit& value) { chosen = value; });
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&control);
    ASSERT_NE(face, nullptr);
    // There is one child per segment, the duplicate `Mega` included.
    ASSERT_EQ(face->childCount(), 3);
    EXPECT_EQ(face->child(0)->text(QAccessible::Name), QStringLiteral("KB"));
    EXPECT_EQ(face->child(0)->role(), QAccessible::RadioButton);
    // A segment not chosen is checkable but neither checked nor selected; a chosen one is both.
    EXPECT_FALSE(face->child(0)->state().selected);
    EXPECT_FALSE(face->child(0)->state().checked);
    EXPECT_TRUE(face->child(0)->state().checkable);
    EXPECT_TRUE(face->child(1)->state().selected);
    EXPECT_TRUE(face->child(1)->state().checked);
    EXPECT_TRUE(face->child(2)->state().checked);
    EXPECT_EQ(face->indexOfChild(face->child(2)), 2);
    // The press goes through the callback, which only sets the local. The control still moves its
    // own choice, so segment 0 reads as selected and checked afterwards.
    face->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(chosen, Unit::kb);
    EXPECT_TRUE(face->child(0)->state().selected);
    EXPECT_TRUE(face->child(0)->state().checked);
    // A strip of tabs: each a tab, the chosen one selected.
    control.setReadsAsTabs(true);
    // Read as tabs, a segment is a `PageTab`; it keeps `selected` for the chosen one but is no
    // longer checkable.
    EXPECT_EQ(face->child(0)->role(), QAccessible::PageTab);
    EXPECT_TRUE(face->child(0)->state().selected);
    EXPECT_FALSE(face->child(1)->state().checkable);
}

// A click on the segment already chosen still calls the callback.
TEST(OLSegmented, ClickingASegmentWritesItsValueEvenWhenChosen) {
    std::vector<Unit> writes;
    OLSegmentedOf<Unit> control({{QStringLiteral("KB"), Unit::kb}, {QStringLiteral("MB"), Unit::mb}},
                                Unit::kb, [&](const Unit& value) { writes.push_back(value); });
    // The control is sized to its size hint so that `segmentRect(1)` has real geometry whose
    // centre the click can hit.
    control.resize(control.sizeHint());
    QTest::mouseClick(&control, Qt::LeftButton, {}, control.segmentRect(1).center().toPoint());
    QTest::mouseClick(&control, Qt::LeftButton, {}, control.segmentRect(1).center().toPoint());
    EXPECT_EQ(writes, (std::vector<Unit>{Unit::mb, Unit::mb}));
    EXPECT_EQ(control.selected(), (std::vector<bool>{false, true}));
}

// In a group of choices an arrow (any of the four) chooses the segment it moves to, as in a group of radio
// buttons, and stops at the ends; in a strip of tabs Left and Right open the tab they move to, so the tab a
// reader hears is the page shown.
TEST(OLSegmented, ArrowsChooseInAGroupAndOpenTheTabInAStrip) {
    std::vector<Unit> writes;
    OLSegmentedOf<Unit> group({{QStringLiteral("KB"), Unit::kb},
                               {QStringLiteral("MB"), Unit::mb},
                               {QStringLiteral("GB"), Unit::gb}},
                              Unit::kb, [&](const Unit& value) { writes.push_back(value); });
    // Right from `kb` chooses `mb`. The next Right chooses `gb`, the Right after that stops at the
    // end and writes nothing, and Left goes back to `mb`.
    QTest::keyClick(&group, Qt::Key_Right);
    EXPECT_EQ(group.selected(), (std::vector<bool>{false, true, false}));
    QTest::keyClick(&group, Qt::Key_Right);
    QTest::keyClick(&group, Qt::Key_Right);
    QTest::keyClick(&group, Qt::Key_Left);
    EXPECT_EQ(writes, (std::vector<Unit>{Unit::mb, Unit::gb, Unit::mb}));
    EXPECT_EQ(group.selected(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(group.accessibleFocusItem(), 1);
    // Up and Down choose as Left and Right do, and stop at the ends too.
    writes.clear();
    // From `mb`: Down chooses `gb`, Down at the end writes nothing, Up chooses `mb` and then `kb`,
    // and the last Up stops at the start.
    QTest::keyClick(&group, Qt::Key_Down);
    QTest::keyClick(&group, Qt::Key_Down);
    QTest::keyClick(&group, Qt::Key_Up);
    QTest::keyClick(&group, Qt::Key_Up);
    QTest::keyClick(&group, Qt::Key_Up);
    EXPECT_EQ(writes, (std::vector<Unit>{Unit::gb, Unit::mb, Unit::kb}));
    EXPECT_EQ(group.selected(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(group.accessibleFocusItem(), 0);

    writes.clear();
    OLSegmentedOf<Unit> strip({{QStringLiteral("KB"), Unit::kb}, {QStringLiteral("MB"), Unit::mb}}, Unit::kb,
                              [&](const Unit& value) { writes.push_back(value); });
    // In a strip only Left and Right move. From `mb`, Right stops at the end, Down does nothing,
    // and Left opens `kb`, so the writes are `{mb, kb}`.
    strip.setReadsAsTabs(true);
    QTest::keyClick(&strip, Qt::Key_Right);
    EXPECT_EQ(writes, (std::vector<Unit>{Unit::mb}));
    EXPECT_EQ(strip.accessibleFocusItem(), 1);
    EXPECT_EQ(strip.selected(), (std::vector<bool>{false, true}));
    QTest::keyClick(&strip, Qt::Key_Right);
    QTest::keyClick(&strip, Qt::Key_Down);
    QTest::keyClick(&strip, Qt::Key_Left);
    EXPECT_EQ(writes, (std::vector<Unit>{Unit::mb, Unit::kb}));
    EXPECT_EQ(strip.selected(), (std::vector<bool>{true, false}));
}

// The `mono` flag changes segment widths, but not the rule. The width hint is the summed segment
// widths plus 16, rounded up; segments of 40.5, 40 and 50 give ceil(146.5) = 147. The height is
// the 30 passed in, each segment is 22 tall, and the width policy is Fixed.
TEST(OLSegmented, TrackIsItsSegmentsPlusPaddingAndGaps) {
    for (bool mono : {false, true}) {
        OLSegmented control({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")}, mono,
                            30);
        const double segments =
            control.segmentRect(0).width() + control.segmentRect(1).width() + control.segmentRect(2).width();
        EXPECT_EQ(control.sizeHint().width(), static_cast<int>(std::ceil(segments + 8 + 2 * 4)));
        EXPECT_EQ(control.sizeHint().height(), 30);
        EXPECT_EQ(control.segmentRect(0).height(), 22);
        EXPECT_EQ(control.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    }
}

// A value of 7 matches no item, so the label is an em dash. Two items share the value 1, and the
// first of them, `Hourly`, is the one shown.
TEST(OLMenuPicker, ShowsTheFirstMatchingLabelOrADash) {
    int chosen = 7;
    OLMenuPickerOf<int> picker(
        {{QStringLiteral("Hourly"), 1}, {QStringLiteral("Every hour"), 1}, {QStringLiteral("Daily"), 24}},
        chosen, [&](const int& value) { chosen = value; });
    EXPECT_EQ(picker.shownLabel(), QStringLiteral("\u2014"));
    picker.setValue(1);
    EXPECT_EQ(picker.shownLabel(), QStringLiteral("Hourly"));

    // The menu still holds every item, the duplicate included. Triggering the third action writes
    // 24 through the callback, and the accessible Value reads the same label as the button.
    ASSERT_EQ(picker.menu()->actions().size(), 3);
    EXPECT_EQ(picker.menu()->actions()[1]->text(), QStringLiteral("Every hour"));
    picker.menu()->actions()[2]->trigger();
    EXPECT_EQ(chosen, 24);
    EXPECT_EQ(picker.shownLabel(), QStringLiteral("Daily"));
    EXPECT_EQ(test::accessibleText(&picker, QAccessible::Value), QStringLiteral("Daily"));
}

// `iconText()` strips Qt's mnemonic marks, so it reads the label the way the menu shows it. A lone
// `&` must come through as typed.
TEST(OLMenuPicker, ALabelWithAnAmpersandIsShownAsTyped) {
    OLMenuPickerOf<int> picker({{QStringLiteral("Docs & Data"), 1}}, 1, {});
    EXPECT_EQ(picker.menu()->actions()[0]->iconText(), QStringLiteral("Docs & Data"));
    EXPECT_EQ(picker.shownLabel(), QStringLiteral("Docs & Data"));
}

} // namespace
} // namespace keldra
