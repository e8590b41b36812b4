/*
 * Drives `CodeBoxes`, a six-digit code entry, with synthetic key presses, paste, input-method
 * commits, backspace, focus changes and accessibility queries. `CodeFixture` shows the boxes above
 * a second line edit and counts how often the completion callback fires. `type()` sends each
 * character as text with Key_unknown, so only the text decides what the boxes keep.
 */
#include "design/controls/CodeBoxes.h"

#include "tests/ui/kit/KitTest.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace keldra {
namespace {

struct CodeFixture {
    QWidget window;
    CodeBoxes* boxes;
    QLineEdit* elsewhere;
    int completions = 0;

    explicit CodeFixture(const QString& code = {}) {
        auto* layout = new QVBoxLayout(&window);
        // The callback captures this, so completions counts every call for as long as the fixture
        // lives.
        boxes = new CodeBoxes(code, [this] { ++completions; });
        // Both widgets are created without a parent; addWidget reparents them to the window, which
        // then owns them.
        elsewhere = new QLineEdit;
        layout->addWidget(boxes);
        layout->addWidget(elsewhere);
        test::showActive(window);
    }
};

// Key presses carrying each character's text, as a keyboard of any layout sends them.
void type(QWidget* target, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    }
}

// Traced cases: "123-456" keeps six digits and completes once. "12 3x" keeps 123 without
// completing. "1234567" completes at the sixth digit and again at the seventh. A superscript two
// is not a decimal digit and is dropped, while Arabic-Indic, fullwidth and Devanagari digits
// become their ASCII digits.
TEST(CodeBoxes, TypedTextKeepsDecimalDigitsAsAscii) {
    const struct {
        QString typed;
        QString code;
        int completions;
    } cases[] = {
        {QStringLiteral("123-456"), QStringLiteral("123456"), 1},
        {QStringLiteral("ab c"), QString(), 0},
        {QStringLiteral("12 3x"), QStringLiteral("123"), 0},
        {QStringLiteral("1234567"), QStringLiteral("123456"), 2}, // six, then a seventh: called again
        {QStringLiteral("²"), QString(), 0},
        {QStringLiteral("٣"), QStringLiteral("3"), 0},
        {QStringLiteral("１"), QStringLiteral("1"), 0},
        {QStringLiteral("१२३४५६"), QStringLiteral("123456"), 1},
        {QStringLiteral("²²²²²²"), QString(), 0},
    };
    for (const auto& c : cases) {
        CodeFixture f;
        type(f.boxes, c.typed);
        EXPECT_EQ(f.boxes->code(), c.code) << c.typed.toStdString();
        EXPECT_EQ(f.completions, c.completions) << c.typed.toStdString();
    }
}

TEST(CodeBoxes, PasteAndInputMethodTextPassTheSameFilter) {
    CodeFixture f;
    QGuiApplication::clipboard()->setText(QStringLiteral("123-456"));
    QTest::keySequence(f.boxes, QKeySequence::Paste);
    EXPECT_EQ(f.boxes->code(), QStringLiteral("123456"));
    EXPECT_EQ(f.completions, 1);

    CodeFixture g;
    QInputMethodEvent composed;
    // The commit string mixes ASCII digits with a fullwidth eight, which the filter turns into
    // "987".
    composed.setCommitString(QStringLiteral("9８7"));
    QApplication::sendEvent(g.boxes, &composed);
    EXPECT_EQ(g.boxes->code(), QStringLiteral("987"));
}

TEST(CodeBoxes, BackspaceRemovesTheLastDigitWithoutCompleting) {
    // Construction with six digits does not complete. Removing one and typing it again does,
    // exactly once.
    CodeFixture f(QStringLiteral("123456"));
    QTest::keyClick(f.boxes, Qt::Key_Backspace);
    EXPECT_EQ(f.boxes->code(), QStringLiteral("12345"));
    EXPECT_EQ(f.completions, 0);
    QTest::keyClick(f.boxes, Qt::Key_6);
    EXPECT_EQ(f.completions, 1);
}

TEST(CodeBoxes, TheNextBoxIsHighlightedOnlyWithFocus) {
    const struct {
        QString code;
        int active;
    } cases[] = {{QString(), 0}, {QStringLiteral("123"), 3}, {QStringLiteral("123456"), 5}};
    for (const auto& c : cases) {
        CodeFixture f(c.code);
        // The boxes take focus as they come on screen.
        EXPECT_TRUE(f.boxes->hasFocus());
        EXPECT_EQ(f.boxes->activeBox(), c.active);
        f.elsewhere->setFocus();
        EXPECT_EQ(f.boxes->activeBox(), -1);
        // A click inside the boxes takes the focus back and brings the same highlight back.
        QTest::mouseClick(f.boxes, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(f.boxes->activeBox(), c.active);
    }
}

TEST(CodeBoxes, ReadsAsOneSixDigitCodeField) {
    // Two digits give a value of "12" and a text interface of two characters.
    CodeFixture f(QStringLiteral("12"));
    EXPECT_EQ(test::accessibleText(f.boxes, QAccessible::Name), QStringLiteral("Six-digit code"));
    EXPECT_EQ(test::accessibleText(f.boxes, QAccessible::Value), QStringLiteral("12"));
    // What was typed reaches a screen reader through the text interface, in a field it knows as editable.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(f.boxes);
    ASSERT_TRUE(face);
    EXPECT_TRUE(face->state().editable);
    QAccessibleTextInterface* text = face->textInterface();
    ASSERT_TRUE(text) << "no text interface";
    EXPECT_EQ(text->characterCount(), 2);
    EXPECT_EQ(text->text(0, text->characterCount()), QStringLiteral("12"));
}

} // namespace
} // namespace keldra
