#include "design/focus/KeyboardHandBack.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>

namespace keldra {

namespace {

// Bounds the closing, should a popup refuse to close.
constexpr int mostPopups = 8;

} // namespace

void handKeyboardBack(QWidget* window) {
    if (window == nullptr || !window->isVisible() || QApplication::activeWindow() == window) {
        return;
    }
    // Closed before the window system's answer comes: while a popup is open Qt ignores an activation.
    for (int open = 0; open < mostPopups && QApplication::activePopupWidget() != nullptr; ++open) {
        QApplication::activePopupWidget()->close();
    }
    window->activateWindow();
}

KeyboardHandBack::KeyboardHandBack(QWidget* window) : QObject(window), window_(window) {
    qApp->installEventFilter(this);
}

KeyboardHandBack::~KeyboardHandBack() {
    qApp->removeEventFilter(this);
}

bool KeyboardHandBack::eventFilter(QObject* watched, QEvent* event) {
    if (!watched->isWidgetType()) {
        return QObject::eventFilter(watched, event);
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::WindowDeactivate && widget->isWindow() && widget->isHidden() &&
        qobject_cast<QDialog*>(widget) != nullptr && widget->parentWidget() != nullptr &&
        widget->parentWidget()->window() == window_) {
        // Deactivated by its own hiding (it is already marked hidden): it held the keyboard as it closed.
        closing_ = widget;
    } else if (event->type() == QEvent::Hide && widget == closing_) {
        closing_ = nullptr;
        handKeyboardBack(window_);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace keldra
