/*
 * Routes theme events to the two theme hooks and feeds focus and pointer events to the
 * keyboard-focus tracker, redrawing after each so the focus ring follows.
 */
#include "design/theme/OLWidget.h"

#include "design/theme/ThemeScope.h"

#include <QFocusEvent>
#include <QMouseEvent>

namespace keldra {

OLWidget::OLWidget(QWidget* parent) : QWidget(parent) {}

OLTheme OLWidget::theme() const {
    return olTheme(this);
}

void OLWidget::themeChanged(const OLTheme&) {
    updateGeometry();
    update();
}

void OLWidget::applyTheme(const OLTheme&) {}

bool OLWidget::event(QEvent* event) {
    if (event->type() == OLThemeChangeEvent::eventType()) {
        const OLTheme changed = static_cast<OLThemeChangeEvent*>(event)->theme();
        applyTheme(changed);
        themeChanged(changed);
        // A theme change is consumed here; the base QWidget never sees it.
        return true;
    }
    // Moved under another scope: its theme may differ.
    if (event->type() == QEvent::ParentChange) {
        const OLTheme current = theme();
        applyTheme(current);
        themeChanged(current);
    }
    // Polish and Show only reapply the theme; unlike a theme change or a reparenting, themeChanged
    // is not called.
    if (event->type() == QEvent::Polish || event->type() == QEvent::Show)
        applyTheme(theme());
    return QWidget::event(event);
}

void OLWidget::focusInEvent(QFocusEvent* event) {
    keyboardFocus_.focusIn(*event);
    update();
    QWidget::focusInEvent(event);
}

void OLWidget::focusOutEvent(QFocusEvent* event) {
    keyboardFocus_.focusOut(*event);
    update();
    QWidget::focusOutEvent(event);
}

void OLWidget::mousePressEvent(QMouseEvent* event) {
    keyboardFocus_.pointerPressed();
    update();
    QWidget::mousePressEvent(event);
}

} // namespace keldra
