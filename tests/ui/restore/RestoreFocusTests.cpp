// Where keyboard focus goes on the Restore screen when a command rebuilds what shows: back to the control
// that was used, or to the neighbour of what went, with the ring when the keyboard did it.

#include "design/controls/OLMenuPicker.h"
#include "design/focus/FocusRing.h"
#include "tests/ui/restore/RestoreViewFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QMessageBox>

namespace keldra::test {
namespace {

class RestoreFocus : public RestoreViewTest {
protected:
    // Where focus is once the window is active again: what has it, or what the window gives it back to.
    QWidget* focusOnReturn() {
        if (QWidget* focused = QApplication::focusWidget(); focused && focused->window() == window_.get())
            return focused;
        return window_->focusWidget();
    }

    // Presses `control` as the user does: Space after Tab brought focus there, or a click.
    void press(QWidget* control, bool keyboard) {
        ASSERT_TRUE(control);
        if (keyboard) {
            control->setFocus(Qt::TabFocusReason);
            QTest::keyClick(control, Qt::Key_Space);
        } else {
            QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(4, control->height() / 2));
        }
    }

    // A window of the desktop's own (a folder chooser) that has focus until it closes.
    void withChooserOpen(const std::function<void()> whileOpen) {
        QWidget chooser;
        chooser.resize(300, 200);
        showActive(chooser);
        whileOpen();
        drain();
        chooser.hide();
        showActive(*window_);
        drain();
    }
};

// "Another folder…" and "Change folder…" rebuild the destination section once the chooser answers, while
// the chooser still has focus: focus comes back to the control used, with the ring only from the keyboard.
TEST_F(RestoreFocus, AFolderChosenGivesFocusBackToTheControlUsed) {
    writeHome("Documents/plan.txt", "draft");
    backUpToKeldra();
    show();
    clickRow(rowNamed("Documents"));
    clickRow(rowNamed("plan.txt"));
    struct Case {
        const char* control;
        bool keyboard;
    };
    const Case cases[] = {
        {"folderOption", true},
        {"changeFolderButton", true},
        {"changeFolderButton", false},
    };
    int folder = 0;
    for (const Case& each : cases) {
        SCOPED_TRACE(testing::Message() << each.control << (each.keyboard ? ", keyboard" : ", mouse"));
        chooser_.holdAnswers = true;
        chooser_.choices.push_back(temp_ / ("out" + std::to_string(++folder)));
        fs::create_directories(*chooser_.choices.back());
        press(card(each.control), each.keyboard);
        ASSERT_EQ(chooser_.open(), 1u);
        withChooserOpen([&] { chooser_.answerNext(); });
        ASSERT_EQ(model_->destinationFolder(), temp_ / ("out" + std::to_string(folder)));

        QWidget* focused = focusOnReturn();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused, card(each.control)) << focused->metaObject()->className();
        EXPECT_EQ(showsFocusRing(focused), each.keyboard);
    }
}

// Choosing another source from the "Restore from" menu by keys rebuilds the picker: focus stays on it,
// with its ring, not on the search field beside it.
TEST_F(RestoreFocus, ASourceChosenByKeysKeepsFocusOnThePicker) {
    writeHome("Documents/a.txt", "alpha");
    backUpToKeldra();
    backUpToDrive();
    RestoreView& view = show();
    ASSERT_TRUE(view.sourcePicker());
    view.sourcePicker()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view.sourcePicker(), Qt::Key_Space);
    drain();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    drain();
    settle();
    ASSERT_EQ(model_->listedSource(), RestoreSource::drive("DEST-STUDIO", "mac-mini"));

    QWidget* focused = focusOnReturn();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused, view.sourcePicker()) << focused->metaObject()->className();
    EXPECT_TRUE(showsFocusRing(focused));
}

// "Delete every version" takes the item away: focus goes to the list, on the row now in its place, with
// the ring, never to the search field or a banner's close button.
TEST_F(RestoreFocus, DeletingEveryVersionLeavesFocusOnTheListWhereTheItemWas) {
    writeHome("Documents/a.txt", "alpha");
    writeHome("Documents/b.txt", "beta");
    writeHome("Documents/c.txt", "gamma");
    backUpToKeldra();
    RestoreView& view = show();
    clickRow(rowNamed("Documents"));
    clickRow(rowNamed("b.txt"));
    press(card("deleteButton"), true);
    drain();
    QMessageBox* question = view.deleteDialog();
    ASSERT_TRUE(question);
    QAbstractButton* confirm = question->findChild<QAbstractButton*>(QStringLiteral("deleteEveryVersion"));
    ASSERT_TRUE(confirm);
    confirm->setFocus(Qt::TabFocusReason);
    QTest::keyClick(confirm, Qt::Key_Space);
    drain();
    settle();
    ASSERT_TRUE(waitUntil([&] { return shownNames() == QStringList({"Documents", "a.txt", "c.txt"}); }));
    showActive(*window_);
    drain();

    QWidget* focused = focusOnReturn();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused, &list()) << focused->metaObject()->className();
    EXPECT_TRUE(showsFocusRing(focused));
    EXPECT_EQ(list().currentIndex().row(), rowNamed("c.txt"));
}

// The list's current row reads as focused only while the list has focus: once Tab leaves it, the control
// reached is the one focused element; Shift+Tab comes back to the same row.
TEST_F(RestoreFocus, OnlyAFocusedListHasAFocusedRow) {
    writeHome("Documents/a.txt", "alpha");
    writeHome("Documents/b.txt", "beta");
    backUpToKeldra();
    show();
    clickRow(rowNamed("Documents"));
    list().setFocus(Qt::TabFocusReason);
    QTest::keyClick(&list(), Qt::Key_Down);
    drain();
    const int row = list().currentIndex().row();
    ASSERT_EQ(row, rowNamed("a.txt"));
    const auto focusedRows = [&] {
        int focused = 0;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&list());
        for (int i = 0; face && i < face->childCount(); ++i) {
            QAccessibleInterface* child = face->child(i);
            focused += child && child->state().focused ? 1 : 0;
        }
        return focused;
    };
    EXPECT_EQ(focusedRows(), 1);

    QTest::keyClick(&list(), Qt::Key_Tab);
    drain();
    ASSERT_NE(QApplication::focusWidget(), &list());
    EXPECT_EQ(focusedRows(), 0) << "a row still reads as focused";

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    drain();
    ASSERT_EQ(QApplication::focusWidget(), &list());
    EXPECT_EQ(list().currentIndex().row(), row);
    EXPECT_EQ(focusedRows(), 1);
}

} // namespace
} // namespace keldra::test
