/*
 * A drop-down styled like a field: a frame showing the current label, cut to fit, with a chevron,
 * which opens a QMenu of every label in order. The menu is built once in the constructor. Each
 * action emits picked with its own position, but only setCurrentIndex changes what is shown, so a
 * pick shows only once a caller (such as OLMenuPickerOf) sets the index. The size hints follow the
 * shown label, and setLabelMayShrink lowers the minimum so the label can be elided. Readers see a
 * combo box whose text is the whole label, and the open menu appears as its child.
 */
#include "design/controls/OLMenuPicker.h"

#include "design/focus/FocusRing.h"
#include "design/icon/OLIcon.h"
#include "design/shape/ContinuousRect.h"
#include "design/text/OLFont.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLSpace.h"
#include "design/theme/OLThemeValues.h"
#include "design/theme/ThemeScope.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace keldra {

namespace {

constexpr double sidePadding = 12;
constexpr double chevronSize = 12;
constexpr double spacing = 10;

OLTextStyle labelStyle(bool mono) {
    return mono ? OLTextStyle::mono : OLLiteralFont::field;
}

} // namespace

OLMenuPicker::OLMenuPicker(QStringList labels, bool mono, QWidget* parent)
    : OLWidget(parent), labels_(std::move(labels)), mono_(mono), menu_(new QMenu(this)) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    for (int i = 0; i < labels_.size(); ++i) {
        // Labels are data: an ampersand is shown, never taken as a mnemonic.
        QString title = labels_[i];
        // For example, a label "A & B" becomes the title "A && B", which the menu shows as "A &
        // B".
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        auto* action = menu_->addAction(title);
        // The position is captured by value, so each action reports its own index in labels_, and
        // the same index selects it again in openMenu.
        connect(action, &QAction::triggered, this, [this, i] { emit picked(i); });
    }
}

void OLMenuPicker::setCurrentIndex(int index) {
    // Any out-of-range index, including any index when there are no labels, becomes -1 and shows a
    // dash.
    current_ = index >= 0 && index < labels_.size() ? index : -1;
    // The width hint follows the shown label, so the layout is asked to measure the picker again.
    updateGeometry();
    update();
    olAccessibleUpdate(this);
}

QString OLMenuPicker::shownLabel() const {
    return current_ >= 0 ? labels_[current_] : QStringLiteral("\u2014");
}

void OLMenuPicker::openMenu() {
    // Named as the picker is: a reader says what the open menu picks.
    menu_->setAccessibleName(accessibleName());
    // The menu opens just below the picker's bottom-left corner, in screen coordinates. popup does
    // not block, so the code after it runs while the menu is open.
    menu_->popup(mapToGlobal(QPoint(0, height())));
    // The menu opens on the current value, so the arrows go on from it.
    if (current_ >= 0)
        menu_->setActiveAction(menu_->actions().at(current_));
}

QSize OLMenuPicker::sizeHint() const {
    const double text = QFontMetricsF(olFont(labelStyle(mono_))).horizontalAdvance(shownLabel());
    // For a label 60 px wide: 12 + 60 + 10 + 12 + 12 = 106 px, at the control's fixed height.
    return {static_cast<int>(std::ceil(sidePadding + text + spacing + chevronSize + sidePadding)),
            static_cast<int>(OLSize::controlHeight)};
}

QSize OLMenuPicker::minimumSizeHint() const {
    if (!labelMayShrink_) {
        return sizeHint();
    }
    // Room for a few characters and the ellipsis.
    const QFontMetricsF metrics(olFont(labelStyle(mono_)));
    const double text = metrics.horizontalAdvance(QStringLiteral("Backup\u2026"));
    // The text is allowed the narrower of the sample text and the whole label, so a label shorter
    // than the sample gives the same width as sizeHint.
    return {static_cast<int>(std::ceil(sidePadding + std::min(text, metrics.horizontalAdvance(shownLabel())) +
                                       spacing + chevronSize + sidePadding)),
            static_cast<int>(OLSize::controlHeight)};
}

void OLMenuPicker::setLabelMayShrink(bool shrink) {
    if (labelMayShrink_ == shrink)
        return;
    labelMayShrink_ = shrink;
    // A Preferred horizontal policy lets a layout squeeze the picker down toward minimumSizeHint;
    // Fixed holds it at sizeHint. The vertical policy is kept as it was.
    setSizePolicy(shrink ? QSizePolicy::Preferred : QSizePolicy::Fixed, sizePolicy().verticalPolicy());
    updateGeometry();
    update();
}

QRectF OLMenuPicker::labelBox() const {
    // At a width of 106 the label box runs from 12 to 72 (106 − 24 − 10 − 12 = 60 px wide); a
    // narrower picker narrows only this box.
    return {sidePadding, 0, width() - 2 * sidePadding - spacing - chevronSize, static_cast<double>(height())};
}

QString OLMenuPicker::drawnLabel() const {
    // This is cut at the same box that paintEvent draws into, so it matches what is on screen.
    return QFontMetricsF(olFont(labelStyle(mono_)))
        .elidedText(shownLabel(), Qt::ElideRight, labelBox().width());
}

std::vector<QWidget*> OLMenuPicker::accessibleChildWidgets() const {
    // Qt leaves a popup out of the application's windows: the open menu is read inside its picker.
    if (menu_->isVisible())
        return {menu_};
    return {};
}

OLAccessibleDescription OLMenuPicker::accessibleDescription() const {
    // The value is the whole shown label, not the elided one.
    OLAccessibleDescription description{QAccessible::ComboBox, accessibleName(), shownLabel()};
    // The current choice is read as the combo box's text.
    description.valueIsText = true;
    return description;
}

void OLMenuPicker::mousePressEvent(QMouseEvent* event) {
    OLWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        openMenu();
}

void OLMenuPicker::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
        // These keys open the menu and are not passed on; every other key goes to the base class.
        openMenu();
        return;
    default:
        OLWidget::keyPressEvent(event);
    }
}

void OLMenuPicker::paintEvent(QPaintEvent*) {
    const auto theme = olTheme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = rect();
    fillContinuousRect(p, frame, radiusSmall(theme), OLColor::background.opacity(0.6).qcolor());
    strokeInside(p, frame, radiusSmall(theme), OLColor::border.qcolor(), 1);
    if (showsFocusRing())
        drawFocusRing(p, frame, radiusSmall(theme));

    const auto style = labelStyle(mono_);
    p.setFont(olFont(style));
    p.setPen(OLColor::textPrimary.qcolor());
    const QRectF text = labelBox();
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, drawnLabel());
    // Placed a gap past the label box and centred vertically. At a width of 106 it spans 82 to 94,
    // which leaves the 12 px side padding.
    const QRectF chevron(text.right() + spacing, (frame.height() - chevronSize) / 2, chevronSize,
                         chevronSize);
    olDrawIcon(p, chevron, QStringLiteral("icon-chevron-down"), OLColor::textMuted.qcolor());
}

double OLMenuPicker::firstBaseline() const {
    const QFontMetricsF metrics(olFont(labelStyle(mono_)));
    // Uses the control height that sizeHint gives, not the current height, so the baseline does
    // not depend on layout.
    return centredBaseline(OLSize::controlHeight, metrics.ascent(), metrics.descent());
}

} // namespace keldra
