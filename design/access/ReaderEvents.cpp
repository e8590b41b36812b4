#include "design/access/ReaderEvents.h"

#include <QAccessible>
#include <QLineEdit>
#include <QStyle>
#include <QVariant>
#include <mutex>

namespace keldra {
namespace {

void filteringHandler(QAccessibleEvent* event);

// Hands an event to the platform's bridge: with no handler installed Qt passes it there itself.
void forward(QAccessibleEvent* event) {
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(filteringHandler);
}

// As many mask characters as `text` has, the ones the field draws.
QString masked(const QLineEdit& field, const QString& text) {
    if (field.echoMode() == QLineEdit::NoEcho)
        return {};
    const auto mask = QChar(static_cast<char16_t>(
        field.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &field)));
    return QString(text.size(), mask);
}

// The name a reader was last told of an element, kept on the element itself.
constexpr const char* toldName = "keldraToldName";

// A name told again as it was: the reader has it. The first told of an element always goes, whatever the
// reader may have read before.
bool toldUnchanged(QAccessibleEvent* event) {
    QObject* object = event->object();
    if (object == nullptr || event->child() >= 0)
        return false;
    QAccessibleInterface* element = event->accessibleInterface();
    if (element == nullptr)
        return false;
    const QString name = element->text(QAccessible::Name);
    const QVariant told = object->property(toldName);
    if (told.isValid() && told.toString() == name)
        return true;
    object->setProperty(toldName, name);
    return false;
}

void filteringHandler(QAccessibleEvent* event) {
    if (event->type() == QAccessible::NameChanged && toldUnchanged(event))
        return;
    const auto* field = qobject_cast<const QLineEdit*>(event->object());
    if (field == nullptr || field->echoMode() == QLineEdit::Normal) {
        forward(event);
        return;
    }
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto* typed = static_cast<const QAccessibleTextInsertEvent*>(event);
        QAccessibleTextInsertEvent told(event->object(), typed->changePosition(),
                                        masked(*field, typed->textInserted()));
        forward(&told);
        return;
    }
    case QAccessible::TextRemoved: {
        const auto* removed = static_cast<const QAccessibleTextRemoveEvent*>(event);
        QAccessibleTextRemoveEvent told(event->object(), removed->changePosition(),
                                        masked(*field, removed->textRemoved()));
        forward(&told);
        return;
    }
    case QAccessible::TextUpdated: {
        const auto* replaced = static_cast<const QAccessibleTextUpdateEvent*>(event);
        QAccessibleTextUpdateEvent told(event->object(), replaced->changePosition(),
                                        masked(*field, replaced->textRemoved()),
                                        masked(*field, replaced->textInserted()));
        forward(&told);
        return;
    }
    default:
        forward(event);
        return;
    }
}

} // namespace

void olFilterReaderEvents() {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installUpdateHandler(filteringHandler); });
}

} // namespace keldra
