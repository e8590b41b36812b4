#include "design/focus/FocusInView.h"

#include "design/focus/FocusRing.h"

#include <QApplication>
#include <QFocusEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <cmath>

namespace keldra {

namespace {

// Room kept around the control: its ring, and a line of air so it does not sit on the view's edge.
const int ringRoom = static_cast<int>(std::ceil(focusRingWidth)) + 2;

// The value of `bar` that shows the span [start, end) in a view `shown` long: unchanged when it shows
// already, else the nearest that does; the start when the span is longer than the view.
int valueShowing(const QScrollBar* bar, int start, int end, int shown) {
    const int value = bar->value();
    if (end - start > shown || start < value)
        return start;
    if (end > value + shown)
        return end - shown;
    return value;
}

} // namespace

void revealFocused(QWidget* focused) {
    if (!focused || focused->isWindow())
        return;
    // A field's ring goes around the field, not its inner editor.
    QWidget* shown = focused;
    if (QWidget* parent = focused->parentWidget(); parent && parent->focusProxy() == focused)
        shown = parent;
    for (QWidget* up = shown->parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(up);
        QWidget* content = area ? area->widget() : nullptr;
        if (!content || !content->isAncestorOf(shown))
            continue;
        const QRect place = QRect(shown->mapTo(content, QPoint(0, 0)), shown->size())
                                .adjusted(-ringRoom, -ringRoom, ringRoom, ringRoom) &
                            content->rect();
        // The content's position in the viewport is minus the scroll bars' values.
        QScrollBar* vertical = area->verticalScrollBar();
        vertical->setValue(
            valueShowing(vertical, place.top(), place.bottom() + 1, area->viewport()->height()));
        QScrollBar* horizontal = area->horizontalScrollBar();
        horizontal->setValue(
            valueShowing(horizontal, place.left(), place.right() + 1, area->viewport()->width()));
    }
}

FocusInView::FocusInView(QWidget* window) : QObject(window), window_(window) {
    qApp->installEventFilter(this);
}

FocusInView::~FocusInView() {
    qApp->removeEventFilter(this);
}

bool FocusInView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        auto* widget = static_cast<QWidget*>(watched);
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            widget->window() == window_)
            focused(widget);
    }
    return QObject::eventFilter(watched, event);
}

void FocusInView::focused(QWidget* now) {
    revealFocused(now);
    // What the focus change rebuilds (a selected run's detail) is laid out on the next turn: once it is,
    // the control is brought into view again.
    const bool scheduled = pending_ != nullptr;
    pending_ = now;
    if (scheduled)
        return;
    QTimer::singleShot(0, this, [this] {
        QWidget* focused = pending_;
        pending_ = nullptr;
        if (focused && focused->hasFocus())
            revealFocused(focused);
    });
}

} // namespace keldra
