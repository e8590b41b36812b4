/*
 * Sizes and draws the kit's push button. Size hints come from leadWidth (spinner, icon or none),
 * the full title's width and the padding. paintEvent lays out the same parts again, centred, and
 * elides the title to what fits. A press shows through press_, an animated value from 0 to 1 that
 * paintEvent retargets and that repaints as it moves. Loading runs the looping spin_ animation and
 * makes event swallow mouse input and activation keys.
 */
#include "design/button/OLButton.h"

#include "design/button/OLSpinner.h"
#include "design/icon/OLIcon.h"
#include "design/motion/OLMotion.h"
#include "design/shape/ContinuousRect.h"
#include "design/text/OLFont.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLThemeValues.h"
#include "design/theme/ThemeScope.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

namespace keldra {
namespace {

QFont titleFont() {
    return olFont(OLLiteralFont::buttonTitle);
}

// Return, Enter and Space are the keys that activate a button, so they are swallowed while
// loading.
bool isActivationKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

} // namespace

OLButton::OLButton(const QString& title, OLButtonKind kind, QWidget* parent)
    : OLAbstractButton(parent), kind_(kind), press_(new OLAnimatedValue(0, false, this)),
      spin_(new QVariantAnimation(this)) {
    setText(title);
    updatePolicy();
    connect(press_, &OLAnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
    spin_->setStartValue(0.0);
    spin_->setEndValue(1.0);
    spin_->setDuration(900);
    // Loops for ever: one turn of the spinner each 900 ms, with the phase running from 0 to 1.
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        spinPhase_ = value.toDouble();
        update();
    });
}

void OLButton::setTitle(const QString& title) {
    setText(title);
    updateGeometry();
    update();
}

void OLButton::setIconName(const QString& name) {
    iconName_ = name;
    updateGeometry();
    update();
}

void OLButton::setKind(OLButtonKind kind) {
    kind_ = kind;
    updatePolicy();
    updateGeometry();
    update();
}

void OLButton::setFullWidth(bool fullWidth) {
    fullWidth_ = fullWidth;
    updatePolicy();
    updateGeometry();
}

void OLButton::setLoading(bool loading) {
    if (loading == loading_)
        return;
    loading_ = loading;
    // With animations off, the spinner is drawn still, at the last spinPhase_.
    if (loading_ && OLMotion::animationsEnabled())
        spin_->start();
    else
        spin_->stop();
    // The release that would lift a pressed button is swallowed while loading, so the pressed
    // state is cleared here.
    if (loading_)
        setDown(false);
    updateGeometry();
    update();
}

void OLButton::setControlHeight(bool controlHeight) {
    controlHeight_ = controlHeight;
    updateGeometry();
    update();
}

OLButtonStyle OLButton::buttonStyle() const {
    return {kind_, olTheme(this), fullWidth_, OLSize::controlHeight};
}

void OLButton::updatePolicy() {
    // Maximum keeps a hugging button no wider than its hint, and Expanding lets a full-width one
    // take the row. The height is fixed.
    setSizePolicy(fullWidth_ ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
}

double OLButton::padding() const {
    return kind_ == OLButtonKind::text ? textRingClearance : buttonPadding;
}

double OLButton::leadWidth() const {
    if (loading_)
        return spinnerSize;
    return iconName_.isEmpty() ? 0 : buttonIconSize;
}

double OLButton::contentWidth() const {
    const double lead = leadWidth();
    const double title = QFontMetricsF(titleFont(), this).horizontalAdvance(text());
    return lead > 0 ? lead + buttonContentSpacing + title : title;
}

QSize OLButton::sizeHint() const {
    const double width = contentWidth() + 2 * padding();
    double height = OLSize::controlHeight;
    // Only a text button without control height follows its font: the taller of the text line and
    // the lead, plus the ring clearance above and below.
    if (kind_ == OLButtonKind::text && !controlHeight_)
        height = std::max(QFontMetricsF(titleFont(), this).height(), leadWidth()) + 2 * textRingClearance;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

QSize OLButton::minimumSizeHint() const {
    const double lead = leadWidth();
    // The narrowest useful title: one wide letter and an ellipsis.
    const double ellipsis = QFontMetricsF(titleFont(), this).horizontalAdvance(QStringLiteral("M\u2026"));
    const double width = 2 * padding() + (lead > 0 ? lead + buttonContentSpacing : 0) + ellipsis;
    // Capped by sizeHint, so a short title never asks for more than its full width.
    return {static_cast<int>(std::ceil(std::min<double>(width, sizeHint().width()))), sizeHint().height()};
}

double OLButton::titleTop() const {
    // Before layout gives the widget a height, the hinted height is used, so firstBaseline already
    // gives a usable answer for alignment.
    const double height = this->height() > 0 ? this->height() : sizeHint().height();
    return height / 2 - QFontMetricsF(titleFont(), this).height() / 2;
}

double OLButton::firstBaseline() const {
    return titleTop() + QFontMetricsF(titleFont(), this).ascent();
}

bool OLButton::event(QEvent* event) {
    // While loading, every mouse-button event and every activation key, pressed or released, is
    // eaten before QAbstractButton sees it, so no press, click or key activation can start.
    if (loading_) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            event->accept();
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            if (isActivationKey(static_cast<QKeyEvent*>(event)->key())) {
                event->accept();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return OLAbstractButton::event(event);
}

void OLButton::paintEvent(QPaintEvent*) {
    const OLButtonStyle style = buttonStyle();
    const bool enabled = acceptsClicks();
    const bool down = isDown() && enabled;
    // Retargets only when the pressed state changes, so repeated paints during the animation do
    // not restart it. Its valueChanged signal repaints until the value settles.
    if (press_->target() != (down ? 1.0 : 0.0))
        press_->animateTo(down ? 1.0 : 0.0, OLMotion::pressed);
    const OLButtonColors idle = buttonColors(style, isHovered(), false, enabled);
    const OLButtonColors pressed = buttonColors(style, isHovered(), true, enabled);
    const double amount = press_->value();
    // The fill blends the idle and pressed colours by the animation's amount; at 0.5 it sits
    // halfway between them.
    const OLRgba fill = mixed(idle.fill, pressed.fill, amount);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (!enabled)
        painter.setOpacity(disabledOpacity);
    const QRectF bounds(rect());
    const double corner = radius(style.theme);
    fillContinuousRect(painter, bounds, corner, fill.qcolor());
    strokeInside(painter, bounds, corner, idle.outline.qcolor());

    // Content: the lead (spinner or icon), then the title, centred; the title is cut to one line.
    const QFont font = titleFont();
    const QFontMetricsF metrics(font, this);
    const double lead = leadWidth();
    const double leadSpace = lead > 0 ? lead + buttonContentSpacing : 0;
    // The room left for the title after the padding on both sides and the lead, clamped at zero
    // for a squeezed button.
    const double room = std::max(0.0, bounds.width() - 2 * padding() - leadSpace);
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, room);
    const double used = leadSpace + metrics.horizontalAdvance(shown);
    // Centres the lead and title together but never starts inside the padding. For example, a
    // width of 200 with 120 used gives x = 40, unless the padding is larger.
    double x = std::max(padding(), (bounds.width() - used) / 2);
    const double contentLeft = x;
    const double middle = bounds.height() / 2;
    if (loading_) {
        paintSpinner(painter, QRectF(x, middle - lead / 2, lead, lead), OLColor::textOnFill, spinPhase_);
    } else if (lead > 0) {
        olDrawIcon(painter, QRectF(x, middle - lead / 2, lead, lead), iconName_, idle.foreground.qcolor());
    }
    x += leadSpace;
    painter.setFont(font);
    painter.setPen(idle.foreground.qcolor());
    painter.drawText(QPointF(x, titleTop() + metrics.ascent()), shown);

    if (showsFocusRing()) {
        painter.setOpacity(1);
        if (kind_ == OLButtonKind::text) {
            // A bare word has no shape of its own: the ring outlines it, clear of its letters.
            const double top = std::min(titleTop(), middle - lead / 2);
            const double bottom = std::max(titleTop() + metrics.height(), middle + lead / 2);
            const QRectF around =
                QRectF(contentLeft, top, x + metrics.horizontalAdvance(shown) - contentLeft, bottom - top)
                    .adjusted(-textRingClearance, -textRingClearance, textRingClearance, textRingClearance)
                    .intersected(bounds);
            drawFocusRing(painter, around, textRingClearance);
        } else {
            drawFocusRing(painter, bounds, corner);
        }
    }
}

} // namespace keldra
