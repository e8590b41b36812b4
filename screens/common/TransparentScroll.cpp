/*
 * A frameless, transparent scroll area that scrolls only vertically and can keep its content a set
 * gap clear of the vertical scroll bar. keepClearOfScrollBar stores the gap and starts watching
 * the bar. The filter then reapplies the right viewport margin each time the bar is shown or
 * hidden.
 */
#include "screens/common/TransparentScroll.h"

#include <QEvent>
#include <QScrollBar>

namespace keldra {

TransparentScroll::TransparentScroll(QWidget* content, QWidget* parent) : QScrollArea(parent) {
    setWidget(content);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // The area is no stop of its own: Tab goes to the controls in it, which it scrolls into view.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
}

void TransparentScroll::keepClearOfScrollBar(int gap) {
    // The filter is installed only while the gap is still zero; later calls just change the gap.
    if (clearance_ == 0) {
        verticalScrollBar()->installEventFilter(this);
    }
    clearance_ = gap;
    updateClearance();
}

bool TransparentScroll::eventFilter(QObject* watched, QEvent* event) {
    if (clearance_ > 0 && watched == verticalScrollBar() &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        updateClearance();
    }
    return QScrollArea::eventFilter(watched, event);
}

void TransparentScroll::updateClearance() {
    // With a gap of 8 the right margin is 8 while the bar shows and 0 while it is hidden.
    const int right = verticalScrollBar()->isVisibleTo(this) ? clearance_ : 0;
    // Margins are set only when they change, so the same value causes no new layout.
    if (viewportMargins().right() != right) {
        setViewportMargins(0, 0, right, 0);
    }
}

} // namespace keldra
