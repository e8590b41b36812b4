// Every kit control: Tab reaches it, Space or Return activates it, and a screen reader hears its name and
// value.

#include "design/button/HoldButton.h"
#include "design/button/OLButton.h"
#include "design/button/OLIconButton.h"
#include "design/controls/CodeBoxes.h"
#include "design/controls/OLCheckbox.h"
#include "design/controls/OLMenuPicker.h"
#include "design/controls/OLSearchField.h"
#include "design/controls/OLSegmented.h"
#include "design/controls/OLSwitch.h"
#include "design/controls/OLTextField.h"
#include "design/controls/StylePicker.h"
#include "design/orb/KeldraOrb.h"
#include "design/status/StateBanner.h"
#include "tests/ui/kit/KitTest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace keldra {
namespace {

// The test adds root to the layout when it is set and control otherwise, checks that Tab lands on
// control or inside it, reads Name and Value from accessible, and presses the key only when
// activations is non-empty.
struct Built {
    QWidget* control;                 // what the row is about
    QWidget* accessible;              // what a screen reader reads (the control or its field)
    std::function<int()> activations; // how often it acted; empty for controls without an action
    QWidget* root = nullptr;          // what holds the control, when it is part of a larger view
};

// build receives the test window as parent and the test's own counter by reference. The control's
// callbacks and the returned reader both capture that counter, so they are only used during the
// iteration that owns it.
struct Row {
    const char* name;
    std::function<Built(QWidget* parent, int& count)> build;
    // An empty expected value means the control should report no value at all.
    QString accessibleName;
    QString accessibleValue;
    // Toggles, and a segmented control on its chosen segment (where Tab enters it), change with Space only;
    // Return goes on to the window's default button.
    bool toggle = false;
};

// Each call builds the table afresh; every build parents its new control to the given window, so
// destroying the window destroys the control.
std::vector<Row> rows() {
    using Options = std::vector<std::pair<QString, int>>;
    return {
        {"segmented",
         [](QWidget* parent, int& count) {
             // Starts on the option whose value is 24, so the expected accessible value is
             // "Daily"; choosing a segment runs the counting callback.
             auto* control = new OLSegmentedOf<int>(
                 Options{{QStringLiteral("Hourly"), 1}, {QStringLiteral("Daily"), 24}}, 24,
                 [&count](const int&) { ++count; }, false, 34, parent);
             control->setAccessibleName(QStringLiteral("Schedule"));
             return Built{control, control, [&count] {
                              return count;
                          }};
         },
         QStringLiteral("Schedule"), QStringLiteral("Daily"), true},
        {"checkbox",
         [](QWidget* parent, int& count) {
             // Starts unchecked, hence "Off"; toggled fires once per flip, so a single Space press
             // reads as exactly one activation.
             auto* control = new OLCheckbox(QStringLiteral("Skip caches"), false, {}, parent);
             QObject::connect(control, &QAbstractButton::toggled, control, [&count] { ++count; });
             return Built{control, control, [&count] {
                              return count;
                          }};
         },
         QStringLiteral("Skip caches"), QStringLiteral("Off"), true},
        {"switch",
         [](QWidget* parent, int& count) {
             // Starts switched on, hence the value "On".
             auto* control = new OLSwitch(true, QStringLiteral("Back up to drive"), 1, parent);
             QObject::connect(control, &QAbstractButton::toggled, control, [&count] { ++count; });
             return Built{control, control, [&count] {
                              return count;
                          }};
         },
         QStringLiteral("Back up to drive"), QStringLiteral("On"), true},
        {"menu picker",
         [](QWidget* parent, int& count) {
             auto* control =
                 new OLMenuPickerOf<int>(Options{{QStringLiteral("Every hour"), 1}}, 1, {}, false, parent);
             control->setAccessibleName(QStringLiteral("Schedule"));
             // For this row, activation means the menu opening, counted as it is about to show.
             QObject::connect(control->menu(), &QMenu::aboutToShow, control, [&count, control] {
                 ++count;
                 // Queued so the hide runs after the menu has finished showing, during the event
                 // processing that the test's short wait performs.
                 QMetaObject::invokeMethod(control->menu(), &QMenu::hide, Qt::QueuedConnection);
             });
             return Built{control, control, [&count] {
                              return count;
                          }};
         },
         QStringLiteral("Schedule"), QStringLiteral("Every hour")},
        {"code boxes",
         [](QWidget* parent, int&) {
             // No action and no name set here, so the row checks only focus and the name and value
             // the control reports for its text "12".
             auto* control = new CodeBoxes(QStringLiteral("12"), {}, parent);
             return Built{control, control, {}};
         },
         QStringLiteral("Six-digit code"), QStringLiteral("12")},
        {"text field",
         [](QWidget* parent, int& count) {
             // The submit callback counts, but the row returns no reader, so only focus and naming
             // are checked; ReturnInAFieldRunsItsSubmitAction covers submitting.
             auto* control = new OLTextField(
                 QStringLiteral("Device name"), QStringLiteral("Studio"), false, false, [&count] { ++count; },
                 parent);
             // A screen reader reads the inner line edit, so Name and Value are checked there;
             // focus may land on it as a descendant of the field.
             return Built{control, control->lineEdit(), {}};
         },
         QStringLiteral("Device name"), QStringLiteral("Studio")},
        {"search field",
         [](QWidget* parent, int& count) {
             auto* control = new OLSearchField(
                 QStringLiteral("Search backups"), QStringLiteral("tax"), {}, [&count] { ++count; }, parent);
             return Built{control, control->lineEdit(), {}};
         },
         QStringLiteral("Search backups"), QStringLiteral("tax")},
        {"orb",
         [](QWidget* parent, int& count) {
             // Protected health, no progress and a 120 round; the label is the expected name, and
             // no value is expected.
             auto* control = new KeldraOrb(
                 {BackupHealth::protectedState(), OLTheme{}}, std::nullopt, 120,
                 QStringLiteral("Back up now"), [&count] { ++count; }, parent);
             return Built{control, control, [&count] {
                              return count;
                          }};
         },
         QStringLiteral("Back up now"), QString()},
        {"button",
         [](QWidget* parent, int& count) {
             auto* control = new OLButton(QStringLiteral("Back up now"), OLButtonKind::primary, parent);
             control->setAction([&count] { ++count; });
             return Built{control, control, [&count] {
                              return count;
                          }};
         },
         QStringLiteral("Back up now"), QString()},
        {"icon button",
         [](QWidget* parent, int& count) {
             // The second string is what the row expects as the accessible name.
             auto* control =
                 new OLIconButton(QStringLiteral("icon-refresh"), QStringLiteral("Refresh"), 32, parent);
             control->setAction([&count] { ++count; });
             return Built{control, control, [&count] {
                              return count;
                          }};
         },
         QStringLiteral("Refresh"), QString()},
        {"hold button",
         [](QWidget* parent, int& count) {
             // Built with no action. The reader counts a keypress as one activation only if the
             // press has left the confirmation visible, and it closes the confirmation after
             // counting.
             auto* control =
                 new HoldButton(QStringLiteral("Hold to pause"), QStringLiteral("Pause backup"), {}, parent);
             // The keyboard opens the confirmation instead of running the action.
             return Built{control, control, [&count, control] {
                              if (control->confirmation() && control->confirmation()->isVisible()) {
                                  control->confirmation()->close();
                                  ++count;
                              }
                              return count;
                          }};
         },
         QStringLiteral("Hold to pause"), QString()},
        {"banner button",
         [](QWidget* parent, int& count) {
             // The banner holds the control: Tab must reach its action button and activate it,
             // while the whole banner goes into the layout as root.
             auto* banner = new StateBanner(
                 StatusTone::warning, QStringLiteral("Offline"), QStringLiteral("Waiting."),
                 QStringLiteral("Retry"), [&count] { ++count; }, std::nullopt, {}, {}, parent);
             return Built{banner->actionButton(), banner->actionButton(), [&count] { return count; }, banner};
         },
         QStringLiteral("Retry"), QString()},
        {"style card",
         [](QWidget* parent, int& count) {
             // Glass is the current style. The glass card is what Tab must reach inside the
             // picker, and choosing a style runs the counting callback.
             auto* picker = new StylePicker(
                 OLStyle::glass, OLAccent::frost, [&count](OLStyle) { ++count; }, {}, parent);
             QWidget* card = picker->styleCard(OLStyle::glass);
             return Built{card, card, [&count] { return count; }, picker};
         },
         QStringLiteral("Glass style"), QString()},
    };
}

// The elements a screen reader reads as focused in `face` and below it.
QStringList focusedElements(QAccessibleInterface* face) {
    // Depth-first walk of the accessibility tree. Each focused element adds "<role number>
    // '<name>'" so a failure message shows every element claiming focus; a null interface adds
    // nothing.
    QStringList found;
    if (!face) {
        return found;
    }
    if (face->state().focused) {
        found << QString::number(face->role()) + QStringLiteral(" '") + face->text(QAccessible::Name) +
                     QStringLiteral("'");
    }
    for (int i = 0; i < face->childCount(); ++i) {
        found << focusedElements(face->child(i));
    }
    return found;
}

// Each row is tried once with Space and once with Return. Each try uses a fresh window holding a
// line edit and then the control, so the two passes share no state.
TEST(KitKeyboard, TabReachesEveryControlAndItsKeysActivateIt) {
    for (const auto& row : rows()) {
        for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
            SCOPED_TRACE(std::string(row.name) + (key == Qt::Key_Space ? " / Space" : " / Return"));
            QWidget window;
            auto* layout = new QVBoxLayout(&window);
            // Focus starts in this line edit, so one Tab must reach the control.
            auto* before = new QLineEdit(&window);
            layout->addWidget(before);
            int count = 0;
            const Built built = row.build(&window, count);
            // A control that lives inside a larger view goes in with that view, so Tab has to find
            // it there.
            layout->addWidget(built.root ? built.root : built.control);
            test::showActive(window);
            before->setFocus();
            QTest::keyClick(before, Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            // Focus may land on a child, such as a field's line edit, hence the ancestor check.
            EXPECT_TRUE(focused == built.control || built.control->isAncestorOf(focused));
            // One element reads as focused, or a reader may read the wrong one (a field's frame with it).
            EXPECT_EQ(focusedElements(QAccessible::queryAccessibleInterface(&window)).size(), 1)
                << focusedElements(QAccessible::queryAccessibleInterface(&window)).join(u',').toStdString();

            EXPECT_EQ(test::accessibleText(built.accessible, QAccessible::Name), row.accessibleName);
            // The value is checked once per row, on the Space pass; the Return pass builds the
            // same control from scratch.
            if (key == Qt::Key_Space) {
                EXPECT_EQ(test::accessibleText(built.accessible, QAccessible::Value), row.accessibleValue);
            }

            // Rows without a reader (code boxes, text field, search field) end after the focus and
            // naming checks.
            if (built.activations) {
                QTest::keyClick(focused, key);
                // Lets queued work run, such as the menu picker's queued hide, before activations
                // is read.
                QTest::qWait(1);
                // Toggles expect 0 from Return and 1 from Space; every other row expects exactly
                // one activation from either key. For example, the checkbox gives 1 with Space and
                // 0 with Return.
                EXPECT_EQ(built.activations(), key == Qt::Key_Return && row.toggle ? 0 : 1);
            }
        }
    }
}

TEST(KitKeyboard, ReturnInAFieldRunsItsSubmitAction) {
    int submits = 0;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // The third argument is true here, and the test expects password echo as well as the callback;
    // the second field gets only a label.
    auto* withSubmit =
        new OLTextField(QStringLiteral("Password"), QStringLiteral("x"), true, false, [&] { ++submits; });
    auto* without = new OLTextField(QStringLiteral("Name"));
    layout->addWidget(withSubmit);
    layout->addWidget(without);
    test::showActive(window);
    QTest::keyClick(withSubmit->lineEdit(), Qt::Key_Return);
    QTest::keyClick(without->lineEdit(), Qt::Key_Return);
    // Only the field with a callback counts; Return in the other field adds nothing.
    EXPECT_EQ(submits, 1);
    EXPECT_EQ(withSubmit->lineEdit()->echoMode(), QLineEdit::Password);
}

// Tab into a field keeps its text as it was, the caret at its end (a reader says "selected" on every pass
// into a field whose text Tab selected); a field a command pointed at keeps the selection made for it.
TEST(KitKeyboard, TabIntoAFieldLeavesItsTextUnselected) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new OLButton(QStringLiteral("Before"));
    auto* field = new OLTextField(QStringLiteral("Computer name"), QStringLiteral("Ada's computer"));
    auto* search = new OLSearchField(QStringLiteral("Search"));
    layout->addWidget(before);
    layout->addWidget(field);
    layout->addWidget(search);
    test::showActive(window);
    // The text is set after showing, so both fields hold text that Tab could select.
    search->setText(QStringLiteral("plan"));
    before->setFocus(Qt::TabFocusReason);
    // Each pass presses Tab on whatever holds focus: first from the button to the plain field,
    // then on to the search field.
    for (QLineEdit* edit : {field->lineEdit(), search->lineEdit()}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), edit);
        EXPECT_FALSE(edit->hasSelectedText()) << edit->text().toStdString();
        // The caret is at the end, e.g. at 4 for "plan".
        EXPECT_EQ(edit->cursorPosition(), edit->text().size());
    }
    // Select all, move focus away, then select all again while unfocused, so a selection exists
    // when focus returns, whatever leaving did to the first one.
    search->lineEdit()->selectAll();
    before->setFocus(Qt::TabFocusReason);
    search->lineEdit()->selectAll();
    // Focus given for a shortcut, as a command gives it, must keep that selection rather than be
    // treated like a Tab pass.
    search->lineEdit()->setFocus(Qt::ShortcutFocusReason);
    EXPECT_EQ(search->lineEdit()->selectedText(), QStringLiteral("plan"));
}

TEST(KitKeyboard, FieldsRingFocusAndSearchKeepsFocusWhenCleared) {
    // Outlives the window, whose teardown still reports focus leaving.
    std::vector<bool> focusChanges;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new OLTextField(QStringLiteral("Name"));
    auto* search = new OLSearchField(QStringLiteral("Search"), {}, QStringLiteral("Ctrl+K"));
    layout->addWidget(field);
    layout->addWidget(search);
    test::showActive(window);

    field->setFocus();
    EXPECT_TRUE(field->isFocused());
    // Connected only after the plain field has focus, so the single recorded change is the search
    // field gaining focus.
    QObject::connect(search, &OLSearchField::focusChanged, search,
                     [&](bool focused) { focusChanges.push_back(focused); });
    search->requestFocus();
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(focusChanges, std::vector<bool>{true});

    // Empty and focused, the search field shows its shortcut hint and hides its clear button; one
    // typed letter swaps the two.
    ASSERT_NE(search->shortcutHint(), nullptr);
    EXPECT_TRUE(search->shortcutHint()->isVisible());
    EXPECT_FALSE(search->clearButton()->isVisible());
    QTest::keyClick(search->lineEdit(), Qt::Key_A);
    EXPECT_FALSE(search->shortcutHint()->isVisible());
    EXPECT_TRUE(search->clearButton()->isVisible());
    EXPECT_EQ(test::accessibleText(search->clearButton(), QAccessible::Name), QStringLiteral("Clear search"));
    // Clearing with the mouse empties the text, keeps focus in the search field and brings the
    // hint back.
    QTest::mouseClick(search->clearButton(), Qt::LeftButton);
    EXPECT_EQ(search->text(), QString());
    EXPECT_TRUE(search->isFocused());
    EXPECT_TRUE(search->shortcutHint()->isVisible());
}

} // namespace
} // namespace keldra
