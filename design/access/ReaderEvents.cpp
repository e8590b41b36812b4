#include "design/access/ReaderEvents.h"

#include "design/access/OLAccessibleControl.h"
#include "design/access/ReaderPace.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>
#include <QVariant>
#include <QWidget>
#include <mutex>

namespace keldra {
namespace {

void filteringHandler(QAccessibleEvent* event);

// When a window last told a reader anything, kept on the window, in milliseconds of the steady clock.
constexpr const char* toldAtProperty = "keldraReaderToldAt";

// Hands an event to the platform's bridge: with no handler installed Qt passes it there itself.
void forward(QAccessibleEvent* event) {
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(filteringHandler);
    if (auto* widget = qobject_cast<QWidget*>(event->object())) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        widget->window()->setProperty(
            toldAtProperty,
            QVariant::fromValue(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
    }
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

// A rename of an element that is neither focused nor a notification, told within a second of its last:
// held, and told again as the name then is at the end of that second. A kit control paces all it tells
// itself (olAccessibleUpdate).
bool heldBack(QAccessibleEvent* event) {
    QObject* object = event->object();
    if (object == nullptr || event->child() >= 0 || dynamic_cast<OLAccessibleControl*>(object) != nullptr)
        return false;
    const QAccessibleInterface* element = event->accessibleInterface();
    if (element == nullptr || element->role() == QAccessible::Notification)
        return false;
    return !olTellsNow(object, [renamed = QPointer<QObject>(object)] {
        if (renamed) {
            QAccessibleEvent again(renamed, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&again);
        }
    });
}

// Whether a reader knows an element shows: told so, or told of the element it sits in showing with it.
constexpr const char* toldShowing = "keldraToldShowing";

// An element shown or hidden together with the element it sits in (Qt tells each element of a page made
// anew as it shows, and each of a window as it closes): the outermost one's showing or going is told, once
// for all of them. A page turned during a run told hundreds of elements, which a reader heard through
// before the new page's focus. What a reader reads as it shows (a notification, an alert, a tooltip) is told
// all the same.
bool toldWithItsParent(QAccessibleEvent* event) {
    auto* widget = qobject_cast<QWidget*>(event->object());
    if (widget == nullptr || event->child() >= 0)
        return false;
    const bool shows = event->type() == QAccessible::ObjectShow;
    const QWidget* parent = widget->isWindow() ? nullptr : widget->parentWidget();
    // Qt tells the children of a widget showing before the widget itself, and those of a widget hiding after
    // it stopped being visible.
    const bool withParent =
        parent != nullptr && (shows ? !parent->property(toldShowing).toBool() : !parent->isVisible());
    widget->setProperty(toldShowing, shows);
    if (!withParent)
        return false;
    const QAccessibleInterface* element = event->accessibleInterface();
    const QAccessible::Role role = element != nullptr ? element->role() : QAccessible::NoRole;
    return role != QAccessible::Notification && role != QAccessible::AlertMessage &&
           role != QAccessible::ToolTip;
}

void filteringHandler(QAccessibleEvent* event) {
    if ((event->type() == QAccessible::ObjectShow || event->type() == QAccessible::ObjectHide) &&
        toldWithItsParent(event))
        return;
    // What an element held back is told before its focus, which a reader reads it for.
    if (event->type() == QAccessible::Focus)
        olTellHeld(event->object());
    if (event->type() == QAccessible::NameChanged && (heldBack(event) || toldUnchanged(event)))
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

std::optional<std::chrono::steady_clock::time_point> olLastToldAt(const QWidget* window) {
    const QVariant told = window != nullptr ? window->property(toldAtProperty) : QVariant();
    if (!told.isValid())
        return std::nullopt;
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(told.toLongLong()));
}

void olFilterReaderEvents() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        // What already shows was shown before the filter heard of it.
        for (QWidget* widget : QApplication::allWidgets()) {
            if (widget->isVisible())
                widget->setProperty(toldShowing, true);
        }
        QAccessible::installUpdateHandler(filteringHandler);
    });
}

} // namespace keldra
