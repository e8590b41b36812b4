#include "design/focus/ArrivalFocus.h"

#include "design/focus/FocusRing.h"
#include "design/focus/ReadingOrder.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QVariant>
#include <QWidget>

namespace keldra {

namespace {

// The window's note of a link followed: absent, or whether its ring shows.
constexpr const char* linkNote = "keldraFollowedLink";

} // namespace

void followLink(QWidget* from, bool withRing) {
    if (from)
        from->window()->setProperty(linkNote, withRing);
}

std::optional<bool> takeFollowedLink(QWidget* window) {
    if (!window)
        return std::nullopt;
    const QVariant note = window->window()->property(linkNote);
    if (!note.isValid())
        return std::nullopt;
    window->window()->setProperty(linkNote, QVariant());
    return note.toBool();
}

bool focusArrival(QWidget* arrived, bool withRing, bool linked) {
    if (!arrived)
        return false;
    QWidget* target = nullptr;
    if (linked) {
        if (const auto* page = dynamic_cast<const LinkTarget*>(arrived))
            target = page->linkTarget();
    }
    if (!target) {
        // A screen that focused a control of its own keeps it (its window may not be active yet).
        if (!linked && (arrived->isAncestorOf(QApplication::focusWidget()) ||
                        arrived->isAncestorOf(arrived->window()->focusWidget())))
            return true;
        const std::vector<QWidget*> order = readingOrder(arrived);
        if (order.empty())
            return false;
        target = order.front();
    }
    // Focus reaches a field's editor through its proxy; a field pointed at has its text selected, so typing
    // replaces it. Selected before it takes the focus: a reader hears the field, not its selection told
    // apart.
    while (target->focusProxy())
        target = target->focusProxy();
    if (auto* edit = qobject_cast<QLineEdit*>(target))
        edit->selectAll();
    carryFocus(target, withRing);
    return target->hasFocus();
}

bool keyboardActedLast(const QWidget* inWindow) {
    if (!inWindow)
        return false;
    const auto* intent =
        inWindow->window()->findChild<KeyboardIntent*>(QString(), Qt::FindDirectChildrenOnly);
    return intent && intent->keyboard();
}

KeyboardIntent::KeyboardIntent(QWidget* window) : QObject(window) {
    qApp->installEventFilter(this);
}

KeyboardIntent::~KeyboardIntent() {
    qApp->removeEventFilter(this);
}

bool KeyboardIntent::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        keyboard_ = true;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        keyboard_ = false;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace keldra
