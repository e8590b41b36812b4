#include "design/button/HoldButton.h"

#include "design/access/ReaderEvents.h"
#include "design/button/OLButtonStyle.h"
#include "design/controls/QuestionTitle.h"
#include "design/motion/OLMotion.h"
#include "design/shape/ContinuousRect.h"
#include "design/text/OLFont.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLThemeValues.h"
#include "design/theme/ThemeScope.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineF>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <optional>

namespace keldra {

namespace {

// The key that asked, still held down: its repeats are nobody's (not the confirmation's Cancel, nor the
// button again once the confirmation closed) until it is let go and pressed anew. X repeats a held key as a
// release and a press of one instant; Qt marks them as repeats only when it sees the press behind the
// release as it reads it, so a press of the instant of the last release is taken for a repeat too (when
// the instant is known: a key event passed on by a screen reader's bridge carries none).
class HeldKey : public QObject {
public:
    HeldKey(QObject* owner, int key) : QObject(owner), key_(key) { qApp->installEventFilter(this); }
    ~HeldKey() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (!held(key->key()))
            return false;
        if (event->type() == QEvent::KeyRelease) {
            if (!key->isAutoRepeat())
                releasedAt_ = key->timestamp();
            return true;
        }
        const bool sameInstant = releasedAt_ && *releasedAt_ != 0 && *releasedAt_ == key->timestamp();
        if (key->isAutoRepeat() || !releasedAt_ || sameInstant) {
            releasedAt_.reset();
            return true;
        }
        // Let go and pressed anew: the key is the user's again.
        deleteLater();
        qApp->removeEventFilter(this);
        return false;
    }

private:
    bool held(int key) const {
        const auto enter = [](int k) {
            return k == Qt::Key_Return || k == Qt::Key_Enter;
        };
        return key == key_ || (enter(key) && enter(key_));
    }

    int key_;
    std::optional<ulong> releasedAt_;
};

} // namespace

HoldButton::HoldButton(const QString& title, const QString& confirmTitle, std::function<void()> action,
                       QWidget* parent)
    : OLAbstractButton(parent), confirmTitle_(confirmTitle), guarded_(std::move(action)),
      band_(new OLAnimatedValue(0, false, this)), holdTimer_(new QTimer(this)) {
    setText(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    holdTimer_->setSingleShot(true);
    holdTimer_->setInterval(holdMs);
    connect(holdTimer_, &QTimer::timeout, this, &HoldButton::completeHold);
    connect(band_, &OLAnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
    // Mouse presses never click this button; a click comes only from assistive technology's press action.
    connect(this, &QAbstractButton::clicked, this, &HoldButton::openConfirmation);
    // Deactivation reaches only the window itself, so follow the application's focus window instead.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] {
        if (!isActiveWindow())
            cancelHold();
    });
}

double HoldButton::bandProgress() const {
    return band_->value();
}

void HoldButton::setBandProgress(double progress) {
    band_->setValue(std::clamp(progress, 0.0, 1.0));
}

QSize HoldButton::sizeHint() const {
    const double title = QFontMetricsF(olFont(OLLiteralFont::buttonTitle), this).horizontalAdvance(text());
    return {static_cast<int>(std::ceil(title + 2 * buttonPadding)), static_cast<int>(OLSize::controlHeight)};
}

QSize HoldButton::minimumSizeHint() const {
    return {static_cast<int>(2 * buttonPadding + 24), static_cast<int>(OLSize::controlHeight)};
}

void HoldButton::openConfirmation() {
    if (!acceptsClicks() || confirmation_)
        return;
    cancelHold();
    auto* box = new QMessageBox(window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(confirmTitle_);
    box->setTextFormat(Qt::PlainText);
    box->setText(confirmTitle_);
    box->setIcon(QMessageBox::NoIcon);
    QPushButton* confirm = box->addButton(confirmTitle_, QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    holdTitleWidth(box);
    readQuestionInOrder(box);
    connect(box, &QMessageBox::finished, this, [this, box, confirm] {
        if (box->clickedButton() != confirm || !guarded_)
            return;
        // The action replaces this button ("Resume" after a pause): the window, active again, tells the
        // control in its place, not this one going.
        const ReaderFocusHold hold = olHoldFocus(window());
        guarded_();
    });
    confirmation_ = box;
    box->open();
}

void HoldButton::keyPressEvent(QKeyEvent* event) {
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    const bool asks = (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) ||
                      ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain);
    if (asks) {
        if (!event->isAutoRepeat() && !confirmation_) {
            openConfirmation();
            if (confirmation_)
                new HeldKey(this, event->key());
        }
        event->accept();
        return;
    }
    OLAbstractButton::keyPressEvent(event);
}

void HoldButton::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) {
        event->accept();
        return;
    }
    OLAbstractButton::keyReleaseEvent(event);
}

void HoldButton::mousePressEvent(QMouseEvent* event) {
    notePointerPress();
    if (event->button() != Qt::LeftButton || !acceptsClicks()) {
        event->ignore();
        return;
    }
    event->accept();
    holding_ = true;
    pressOrigin_ = event->position();
    band_->animateTo(1, OLMotion::holdFill);
    holdTimer_->start();
}

void HoldButton::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (holding_ && QLineF(pressOrigin_, event->position()).length() > maxMovement)
        cancelHold();
}

void HoldButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton)
        cancelHold();
}

void HoldButton::hideEvent(QHideEvent* event) {
    cancelHold();
    OLAbstractButton::hideEvent(event);
}

void HoldButton::changeEvent(QEvent* event) {
    // A hold ends with the button usable and in the active window: a release that never arrives must not
    // run the action later.
    if ((event->type() == QEvent::EnabledChange && !isEnabled()) ||
        (event->type() == QEvent::ActivationChange && !isActiveWindow()))
        cancelHold();
    OLAbstractButton::changeEvent(event);
}

void HoldButton::cancelHold() {
    if (!holding_)
        return;
    holding_ = false;
    holdTimer_->stop();
    band_->animateTo(0, OLMotion::holdRelease);
}

void HoldButton::completeHold() {
    if (!holding_)
        return;
    holding_ = false;
    band_->setValue(0);
    if (acceptsClicks() && guarded_)
        guarded_();
}

void HoldButton::paintEvent(QPaintEvent*) {
    const OLTheme theme = olTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (!isEnabled())
        painter.setOpacity(disabledOpacity);
    const QRectF bounds(rect());
    const double corner = radius(theme);
    const QPainterPath shape = continuousRect(bounds, corner);
    painter.fillPath(shape, OLColor::buttonPrimary.qcolor());
    const double progress = band_->value();
    if (progress > 0) {
        painter.save();
        painter.setClipPath(shape);
        painter.fillRect(QRectF(0, 0, bounds.width() * progress, bounds.height()),
                         OLColor::textOnFill.opacity(0.2).qcolor());
        painter.restore();
    }
    const QFont font = olFont(OLLiteralFont::buttonTitle);
    const QFontMetricsF metrics(font, this);
    const QString shown =
        metrics.elidedText(text(), Qt::ElideRight, std::max(0.0, bounds.width() - 2 * buttonPadding));
    painter.setFont(font);
    painter.setPen(OLColor::textOnFill.qcolor());
    const double x = (bounds.width() - metrics.horizontalAdvance(shown)) / 2;
    painter.drawText(QPointF(x, (bounds.height() - metrics.height()) / 2 + metrics.ascent()), shown);
    if (showsFocusRing()) {
        painter.setOpacity(1);
        drawFocusRing(painter, bounds, corner);
    }
}

} // namespace keldra
