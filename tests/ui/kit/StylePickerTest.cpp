/*
 * A `StylePicker` shows style cards and accent swatches, and reports each click or arrow choice
 * through its two callbacks. It leaves `styleChoice()` and `accentChoice()` unchanged until the
 * host calls `setStyleChoice()` or `setAccentChoice()`. The tests check that it only reports, what
 * names and states it exposes to accessibility, how wide its cards are at several offered widths,
 * and how Tab and the arrows move focus and choose. In the keyboard test the host's callbacks call
 * the setters back, so arrow choices stick and the chosen items become the Tab stops.
 */
#include "design/controls/StylePicker.h"

#include "design/text/OLText.h"
#include "tests/ui/kit/KitTest.h"

#include <QAbstractButton>
#include <QLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace keldra {
namespace {

// No callback sets the choice back here. Every click is reported, a repeat of the chosen card
// included, yet the picker's own choice stays `glass`.
TEST(StylePicker, ReportsEveryClickAndKeepsNoChoice) {
    std::vector<OLStyle> styles;
    std::vector<OLAccent> accents;
    QWidget window;
    auto* picker = new StylePicker(
        OLStyle::glass, OLAccent::teal, [&](OLStyle style) { styles.push_back(style); },
        [&](OLAccent accent) { accents.push_back(accent); }, &window);
    test::showActive(window);

    // With no position given, `QTest::mouseClick()` clicks the centre of the card.
    QTest::mouseClick(picker->styleCard(OLStyle::glass), Qt::LeftButton);
    QTest::mouseClick(picker->styleCard(OLStyle::glass), Qt::LeftButton);
    QTest::mouseClick(picker->styleCard(OLStyle::signal), Qt::LeftButton);
    EXPECT_EQ(styles, (std::vector<OLStyle>{OLStyle::glass, OLStyle::glass, OLStyle::signal}));
    EXPECT_EQ(picker->styleChoice(), OLStyle::glass) << "the host applies a choice, not the picker";

    // A click on the swatch already chosen is reported too, just as a click on the chosen card is.
    QTest::mouseClick(picker->accentSwatch(OLAccent::teal), Qt::LeftButton);
    QTest::mouseClick(picker->accentSwatch(OLAccent::snow), Qt::LeftButton);
    EXPECT_EQ(accents, (std::vector<OLAccent>{OLAccent::teal, OLAccent::snow}));
}

// Empty callbacks and no parent: this test reads only names, states and sizes.
TEST(StylePicker, NamesItsItemsAndMarksTheChosenOnes) {
    StylePicker picker(OLStyle::glass, OLAccent::teal, {}, {});
    EXPECT_EQ(test::accessibleText(picker.styleCard(OLStyle::glass), QAccessible::Name),
              QStringLiteral("Glass style"));
    // The chosen card is both selected and checked; the other card is neither.
    EXPECT_TRUE(test::accessibleState(picker.styleCard(OLStyle::glass)).selected);
    EXPECT_TRUE(test::accessibleState(picker.styleCard(OLStyle::glass)).checked);
    EXPECT_FALSE(test::accessibleState(picker.styleCard(OLStyle::signal)).checked);
    EXPECT_FALSE(test::accessibleState(picker.styleCard(OLStyle::signal)).selected);
    EXPECT_EQ(test::accessibleText(picker.accentSwatch(OLAccent::teal), QAccessible::Name),
              QStringLiteral("Teal accent"));
    EXPECT_TRUE(test::accessibleState(picker.accentSwatch(OLAccent::teal)).selected);
    EXPECT_FALSE(test::accessibleState(picker.accentSwatch(OLAccent::frost)).selected);
    // `accentName()` is a label showing the name of the chosen accent, which follows
    // `setAccentChoice()`.
    EXPECT_EQ(picker.accentName()->text(), QStringLiteral("Teal"));
    // Full width where there is room; narrower, never below the floor, where there is not.
    const struct {
        // The width given to the whole picker.
        int offered;
        // The width each of the two cards should get: 260 with room to spare, 244 at 500, and 196
        // at 300.
        int card;
    } widths[] = {{800, 260}, {500, 244}, {300, 196}};
    // Shown so the layout gives the cards real geometry. `activate()` below lays the cards out at
    // once instead of waiting for the event loop.
    picker.show();
    for (const auto& w : widths) {
        SCOPED_TRACE(w.offered);
        // The height stays at the size hint so that only the offered width changes between cases.
        picker.resize(w.offered, picker.sizeHint().height());
        picker.layout()->activate();
        EXPECT_EQ(picker.styleCard(OLStyle::glass)->width(), w.card);
        EXPECT_EQ(picker.styleCard(OLStyle::signal)->width(), w.card);
    }

    // Setting the choice directly moves both the selected state and the name label to `snow`.
    picker.setAccentChoice(OLAccent::snow);
    EXPECT_TRUE(test::accessibleState(picker.accentSwatch(OLAccent::snow)).selected);
    EXPECT_EQ(picker.accentName()->text(), QStringLiteral("Snow"));
}

// The cards and the swatches read as two groups of choices: each a panel named by what it chooses (a radio
// group reads so over AT-SPI), holding its own choices only, one of them checked.
TEST(StylePicker, ReadsAsTwoNamedGroupsOfOneChoiceEach) {
    StylePicker picker(OLStyle::signal, OLAccent::frost, {}, {});
    const struct {
        QString group;
        std::vector<QWidget*> choices;
        QWidget* chosen;
    } groups[] = {
        {QStringLiteral("Style"),
         {picker.styleCard(OLStyle::glass), picker.styleCard(OLStyle::signal)},
         picker.styleCard(OLStyle::signal)},
        {QStringLiteral("Accent"),
         {picker.accentSwatch(OLAccent::frost), picker.accentSwatch(OLAccent::teal),
          picker.accentSwatch(OLAccent::snow)},
         picker.accentSwatch(OLAccent::frost)},
    };
    for (const auto& g : groups) {
        SCOPED_TRACE(g.group.toStdString());
        // The group is found as the accessible parent of its first choice, not by its name.
        QAccessibleInterface* choice = QAccessible::queryAccessibleInterface(g.choices.front());
        ASSERT_NE(choice, nullptr);
        QAccessibleInterface* group = choice->parent();
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->role(), QAccessible::Grouping);
        EXPECT_EQ(group->text(QAccessible::Name), g.group);
        // Matching the count proves the group holds its own choices and nothing else: two cards
        // for Style, three swatches for Accent.
        ASSERT_EQ(group->childCount(), static_cast<int>(g.choices.size()));
        for (int i = 0; i < group->childCount(); ++i) {
            QAccessibleInterface* each = group->child(i);
            ASSERT_NE(each, nullptr);
            EXPECT_EQ(each->object(), g.choices[static_cast<std::size_t>(i)]);
            EXPECT_EQ(each->role(), QAccessible::RadioButton);
            // Exactly one child per group is checked: the card or swatch passed to the
            // constructor.
            EXPECT_EQ(each->state().checked, each->object() == g.chosen) << i;
        }
    }
}

// As in a group of radio buttons: Tab enters each group at its chosen item and goes on to the next group;
// the arrows (Left and Up back, Right and Down on) choose within the group they are pressed in, stopping at
// its ends, never crossing into the other group.
TEST(StylePicker, ArrowsChooseWithinTheirGroupAndTabMovesBetweenGroups) {
    std::vector<OLStyle> styles;
    std::vector<OLAccent> accents;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    layout->addWidget(before);
    // Declared before the callbacks so they can capture it by reference; it is assigned before any
    // key or click can call them.
    StylePicker* picker = nullptr;
    // The host stores the choice and sets it back, as the Appearance pane does.
    picker = new StylePicker(
        OLStyle::glass, OLAccent::teal,
        [&](OLStyle style) {
            styles.push_back(style);
            picker->setStyleChoice(style);
        },
        [&](OLAccent accent) {
            accents.push_back(accent);
            picker->setAccentChoice(accent);
        },
        &window);
    layout->addWidget(picker);
    auto* after = new QLineEdit(&window);
    layout->addWidget(after);
    test::showActive(window);
    QWidget* glass = picker->styleCard(OLStyle::glass);
    QWidget* signal = picker->styleCard(OLStyle::signal);
    QWidget* frost = picker->accentSwatch(OLAccent::frost);
    QWidget* teal = picker->accentSwatch(OLAccent::teal);
    QWidget* snow = picker->accentSwatch(OLAccent::snow);
    // Gives "nothing" when no widget has focus. The cast is needed because `accessibleText()`
    // takes a non-const widget.
    const auto name = [](const QWidget* widget) {
        return widget ? test::accessibleText(const_cast<QWidget*>(widget), QAccessible::Name).toStdString()
                      : std::string("nothing");
    };

    // Focus starts in the field placed before the picker.
    before->setFocus(Qt::TabFocusReason);
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QWidget* focused;
    } tabs[] = {
        {Qt::Key_Tab, {}, glass},
        {Qt::Key_Tab, {}, teal},
        {Qt::Key_Tab, {}, after},
        {Qt::Key_Tab, Qt::ShiftModifier, teal},
        {Qt::Key_Tab, Qt::ShiftModifier, glass},
    };
    // Tab goes from `before` to `glass` and then to `teal`, the chosen items rather than the first
    // in each group, then on to `after`. Shift+Tab retraces the same stops.
    for (const auto& t : tabs) {
        QTest::keyClick(QApplication::focusWidget(), t.key, t.modifiers);
        EXPECT_EQ(QApplication::focusWidget(), t.focused)
            << "expected " << name(t.focused) << ", focus on " << name(QApplication::focusWidget());
    }
    // Moving with Tab never calls a callback.
    EXPECT_TRUE(styles.empty() && accents.empty()) << "Tab chose something";

    const struct {
        Qt::Key key;
        QWidget* focused;
        OLStyle style;
        OLAccent accent;
    } arrows[] = {
        {Qt::Key_Right, signal, OLStyle::signal, OLAccent::teal},
        {Qt::Key_Right, signal, OLStyle::signal, OLAccent::teal},
        {Qt::Key_Down, signal, OLStyle::signal, OLAccent::teal},
        {Qt::Key_Up, glass, OLStyle::glass, OLAccent::teal},
        {Qt::Key_Left, glass, OLStyle::glass, OLAccent::teal},
        {Qt::Key_Down, signal, OLStyle::signal, OLAccent::teal},
        {Qt::Key_Tab, teal, OLStyle::signal, OLAccent::teal},
        {Qt::Key_Left, frost, OLStyle::signal, OLAccent::frost},
        {Qt::Key_Up, frost, OLStyle::signal, OLAccent::frost},
        {Qt::Key_Down, teal, OLStyle::signal, OLAccent::teal},
        {Qt::Key_Right, snow, OLStyle::signal, OLAccent::snow},
        {Qt::Key_Right, snow, OLStyle::signal, OLAccent::snow},
        {Qt::Key_Down, snow, OLStyle::signal, OLAccent::snow},
    };
    // From `glass`: Right chooses `signal`, and Right and Down at the end do nothing. Up and Left
    // reach and stop at `glass`, and Down chooses `signal` again. Tab enters the accents at
    // `teal`, Left chooses `frost`, Up stops there, then Down and Right reach `snow` and stop. No
    // arrow crosses between groups.
    for (const auto& a : arrows) {
        SCOPED_TRACE(QKeySequence(a.key).toString().toStdString());
        QTest::keyClick(QApplication::focusWidget(), a.key);
        EXPECT_EQ(QApplication::focusWidget(), a.focused)
            << "expected " << name(a.focused) << ", focus on " << name(QApplication::focusWidget());
        EXPECT_EQ(picker->styleChoice(), a.style);
        EXPECT_EQ(picker->accentChoice(), a.accent);
    }
    // Only moves that changed the choice are reported: three for styles and three for accents.
    EXPECT_EQ(styles, (std::vector<OLStyle>{OLStyle::signal, OLStyle::glass, OLStyle::signal}));
    EXPECT_EQ(accents, (std::vector<OLAccent>{OLAccent::frost, OLAccent::teal, OLAccent::snow}));
    // The chosen items are the groups' Tab stops now.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    // Because the host set `signal` back as the style, Shift+Tab from `snow` lands on `signal`,
    // not `glass`.
    EXPECT_EQ(QApplication::focusWidget(), signal) << name(QApplication::focusWidget());
}

} // namespace
} // namespace keldra
