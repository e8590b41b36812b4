#include "design/controls/LineEditAccessible.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QValidator>
#include <mutex>

namespace keldra {
namespace {

// Qt's line edit tells a reader that the run of text attributes around each offset is empty (it starts and
// ends there). Orca 43 joins the runs it reads from the start of a field up to the end of its line, so the
// last run ends one short of the text, and it speaks a field entered as one character short ("Compute." for
// "Computer"). A line edit's text has one look throughout: one run covers all of it. The rest reads as Qt's
// line edit reads: a password field's text is never given, only its length and, as its value, as many masks.
// It serves every line edit of the program, Qt's own dialogs' too (the file dialog's path field).
class LineEditAccessible final : public QAccessibleWidget,
                                 public QAccessibleTextInterface,
                                 public QAccessibleEditableTextInterface {
public:
    explicit LineEditAccessible(QLineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {
        addControllingSignal(QStringLiteral("textChanged(const QString&)"));
        addControllingSignal(QStringLiteral("returnPressed()"));
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        QString said;
        if (kind == QAccessible::Value) {
            if (plain())
                said = edit()->text();
            else if (edit()->echoMode() != QLineEdit::NoEcho)
                said = QString(edit()->text().size(), u'*');
        }
        if (said.isEmpty())
            said = QAccessibleWidget::text(kind);
        if (said.isEmpty() && kind == QAccessible::Description)
            said = edit()->placeholderText();
        return said;
    }

    void setText(QAccessible::Text kind, const QString& text) override {
        if (kind != QAccessible::Value) {
            QAccessibleWidget::setText(kind, text);
            return;
        }
        QString given = text;
        int at = 0;
        if (edit()->validator() != nullptr &&
            edit()->validator()->validate(given, at) != QValidator::Acceptable)
            return;
        edit()->setText(given);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = edit()->isReadOnly();
        state.editable = !edit()->isReadOnly();
        state.passwordEdit = !plain();
        state.selectableText = true;
        return state;
    }

    // Selection: a line edit has one at most.
    void selection(int index, int* start, int* end) const override {
        *start = 0;
        *end = 0;
        if (index == 0 && edit()->hasSelectedText()) {
            *start = edit()->selectionStart();
            *end = edit()->selectionEnd();
        }
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0)
            edit()->deselect();
    }
    void setSelection(int index, int start, int end) override {
        if (index == 0)
            edit()->setSelection(start, end - start);
    }

    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }

    QString text(int start, int end) const override {
        return plain() && start <= end ? edit()->text().mid(start, end - start) : QString();
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                             int* end) const override {
        if (!plain())
            return nothing(start, end);
        return QAccessibleTextInterface::textBeforeOffset(caretFor(offset), boundary, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                            int* end) const override {
        if (!plain())
            return nothing(start, end);
        return QAccessibleTextInterface::textAfterOffset(caretFor(offset), boundary, start, end);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                         int* end) const override {
        if (!plain())
            return nothing(start, end);
        return QAccessibleTextInterface::textAtOffset(caretFor(offset), boundary, start, end);
    }
    int characterCount() const override { return static_cast<int>(edit()->text().size()); }

    QRect characterRect(int offset) const override {
        const QString character = text(offset, offset + 1);
        if (character.isEmpty())
            return {};
        // The caret is drawn where the scrolled text places it: a character lies as far from it as the text
        // between them is wide.
        const QFontMetrics metrics(edit()->font());
        const QString shown = edit()->displayText();
        const QRect caret = edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int x = caret.center().x() + metrics.horizontalAdvance(shown.left(offset)) -
                      metrics.horizontalAdvance(shown.left(cursorPosition()));
        return {edit()->mapToGlobal(QPoint(x, caret.top())),
                QSize(metrics.horizontalAdvance(character), metrics.height())};
    }
    int offsetAtPoint(const QPoint& point) const override {
        return edit()->cursorPositionAt(edit()->mapFromGlobal(point));
    }
    void scrollToSubstring(int start, int end) override {
        edit()->setCursorPosition(end);
        edit()->setCursorPosition(start);
    }

    QString attributes(int offset, int* start, int* end) const override {
        const int count = characterCount();
        if (offset < 0 || offset > count) {
            *start = offset;
            *end = offset;
            return {};
        }
        *start = 0;
        *end = count;
        return {};
    }

    void deleteText(int start, int end) override {
        edit()->setText(edit()->text().remove(start, end - start));
    }
    void insertText(int offset, const QString& text) override {
        edit()->setText(edit()->text().insert(offset, text));
    }
    void replaceText(int start, int end, const QString& text) override {
        edit()->setText(edit()->text().replace(start, end - start, text));
    }

private:
    QLineEdit* edit() const { return static_cast<QLineEdit*>(widget()); }
    bool plain() const { return edit()->echoMode() == QLineEdit::Normal; }
    // An offset of -2 stands for the caret's.
    int caretFor(int offset) const { return offset == -2 ? cursorPosition() : offset; }
    static QString nothing(int* start, int* end) {
        *start = -1;
        *end = -1;
        return {};
    }
};

QAccessibleInterface* lineEditFactory(const QString&, QObject* object) {
    auto* edit = qobject_cast<QLineEdit*>(object);
    return edit != nullptr ? new LineEditAccessible(edit) : nullptr;
}

} // namespace

void olInstallLineEditAccessible() {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(lineEditFactory); });
}

} // namespace keldra
