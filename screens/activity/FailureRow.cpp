/*
 * Shows one path that a run could not back up as a focusable button row. The path sits on one
 * middle-elided line above the reason, and the accessible name and description carry both in full.
 * Activating the row, or choosing the one "Show in Files" item in its context menu, calls the
 * reveal callback it was given. The menu opens from the pointer or from the keyboard (the Menu key
 * or Shift+F10). Taking focus hands the row to scrollToFocus.
 */
#include "screens/activity/FailureRow.h"

#include "design/text/OLText.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLThemeValues.h"
#include "design/theme/ThemeScope.h"
#include "screens/activity/ScrollToFocus.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace keldra {

FailureRow::FailureRow(const RunFailure& failure, std::function<void()> reveal, QWidget* parent)
    : OLAbstractButton(parent), reveal_(std::move(reveal)) {
    // As wide as the card gives it (a button would be as wide as its whole path): the path is shortened.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setAccessibleName(QString::fromStdString(failure.path));
    setAccessibleDescription(QString::fromStdString(failure.reason));
    // reveal_ may be empty, and calling an empty std::function throws std::bad_function_call, so
    // it is tested first.
    setAction([this] {
        if (reveal_)
            reveal_();
    });
    auto* layout = new QVBoxLayout(this);
    // The same ringClearance inset places a keyboard-opened menu under the path's start.
    layout->setContentsMargins(ringClearance, 8, ringClearance, 8);
    layout->setSpacing(2);
    auto* path =
        new OLText(QString::fromStdString(failure.path), OLTextStyle::mono, OLColor::textPrimary, this);
    path->setMaxLines(1);
    path->setElideMode(Qt::ElideMiddle);
    layout->addWidget(path);
    layout->addWidget(
        new OLText(QString::fromStdString(failure.reason), OLTextStyle::caption, OLColor::textError, this));
}

QMenu* FailureRow::makeMenu(QWidget* parent) const {
    auto* menu = new QMenu(parent);
    QObject::connect(menu->addAction(QStringLiteral("Show in Files")), &QAction::triggered, menu,
                     [reveal = reveal_] {
                         if (reveal) {
                             reveal();
                         }
                     });
    return menu;
}

void FailureRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A one-pixel hairline along the bottom edge separates stacked rows, and the focus ring is
    // painted after it, over it.
    painter.fillRect(QRect(0, height() - 1, width(), 1), OLColor::hairline.qcolor());
    if (showsFocusRing()) {
        painter.setRenderHint(QPainter::Antialiasing);
        drawFocusRing(painter, QRectF(rect()), radiusSmall(olTheme(this)));
    }
}

void FailureRow::openMenu(const QPoint& global, bool fromKeyboard) {
    QMenu* menu = makeMenu(this);
    // Each opening builds a new menu, so each one deletes itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Opened by a key, the menu has its first item active, so Return runs it at once.
    menu->popup(global, fromKeyboard ? menu->actions().value(0) : nullptr);
    if (fromKeyboard)
        menu->setActiveAction(menu->actions().value(0));
}

void FailureRow::contextMenuEvent(QContextMenuEvent* event) {
    openMenu(event->globalPos(), event->reason() == QContextMenuEvent::Keyboard);
}

void FailureRow::keyPressEvent(QKeyEvent* event) {
    // The modifiers must match exactly: Shift+Menu or Ctrl+Shift+F10 goes on to the base class's
    // key handling.
    const bool menuKey = event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier;
    const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    if (menuKey || shiftF10) {
        // Under the path, where a click on it would have put the menu.
        openMenu(mapToGlobal(QPoint(ringClearance, height())), true);
        return;
    }
    OLAbstractButton::keyPressEvent(event);
}

void FailureRow::focusInEvent(QFocusEvent* event) {
    OLAbstractButton::focusInEvent(event);
    scrollToFocus(this);
}

} // namespace keldra
