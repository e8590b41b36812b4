#include "screens/activity/FailureRow.h"

#include "design/text/OLText.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLThemeValues.h"
#include "screens/activity/ScrollToFocus.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace keldra {

FailureRow::FailureRow(const RunFailure& failure, std::function<void()> reveal, QWidget* parent)
    : OLWidget(parent), reveal_(std::move(reveal)) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QString::fromStdString(failure.path));
    setAccessibleDescription(QString::fromStdString(failure.reason));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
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
    painter.fillRect(QRect(0, height() - 1, width(), 1), OLColor::hairline.qcolor());
    if (showsFocusRing()) {
        painter.setRenderHint(QPainter::Antialiasing);
        drawFocusRing(painter, QRectF(rect()), radiusSmall(theme()));
    }
}

void FailureRow::openMenu(const QPoint& global) {
    QMenu* menu = makeMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(global);
}

void FailureRow::contextMenuEvent(QContextMenuEvent* event) {
    openMenu(event->globalPos());
}

void FailureRow::keyPressEvent(QKeyEvent* event) {
    const bool menuKey = event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier;
    const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    if (menuKey || shiftF10) {
        // Under the path, where a click on it would have put the menu.
        openMenu(mapToGlobal(QPoint(0, height())));
        return;
    }
    OLWidget::keyPressEvent(event);
}

void FailureRow::focusInEvent(QFocusEvent* event) {
    OLWidget::focusInEvent(event);
    scrollToFocus(this);
}

} // namespace keldra
