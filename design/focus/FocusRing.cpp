#include "design/focus/FocusRing.h"

#include "design/shape/ContinuousRect.h"
#include "design/theme/OLColor.h"

#include <QColor>
#include <QFocusEvent>
#include <QWidget>

namespace keldra {

void KeyboardFocus::focusIn(const QFocusEvent& event) {
    switch (event.reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        visible_ = true;
        break;
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
        // Back from another window, a dialog, a menu or the menu bar: what the control showed before.
        break;
    default:
        // A click, or focus given by code without a keyboard reason.
        visible_ = false;
        break;
    }
}

void KeyboardFocus::focusOut(const QFocusEvent& event) {
    // Leaving for another window, a popup or the menu bar keeps the ring for the return.
    if (event.reason() != Qt::ActiveWindowFocusReason && event.reason() != Qt::PopupFocusReason &&
        event.reason() != Qt::MenuBarFocusReason)
        visible_ = false;
}

bool showsFocusRing(const QWidget* focused) {
    for (const QWidget* widget = focused; widget; widget = widget->parentWidget()) {
        if (const auto* owner = dynamic_cast<const FocusRingOwner*>(widget))
            return owner->showsFocusRing();
        const QWidget* parent = widget->parentWidget();
        if (!parent || parent->focusProxy() != widget)
            return false;
    }
    return false;
}

void carryFocus(QWidget* target, bool withRing) {
    if (target)
        target->setFocus(withRing ? Qt::TabFocusReason : Qt::OtherFocusReason);
}

void drawFocusRing(QPainter& painter, const QRectF& rect, double radius) {
    strokeInside(painter, rect, radius, OLColor::focusRing.qcolor(), focusRingWidth);
}

} // namespace keldra
