#include "design/controls/OLProgressBar.h"

#include "design/controls/ProgressFraction.h"
#include "design/motion/OLMotion.h"
#include "design/shape/ContinuousRect.h"
#include "design/theme/OLColor.h"

#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace keldra {

namespace {
constexpr int sweepMs = 1400;
// The busy segment's share of the track.
constexpr double segmentShare = 0.3;
} // namespace

OLProgressBar::OLProgressBar(double fraction, const OLRgba& tint, double height, QString label,
                             QWidget* parent)
    : OLWidget(parent), fraction_(fraction), tint_(tint), height_(height), label_(std::move(label)) {
    setFixedHeight(static_cast<int>(std::ceil(height_)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void OLProgressBar::setFraction(double fraction) {
    setBusy(false);
    // Compare the bits' meaning, not the values: NaN never equals itself.
    if (fraction == fraction_ || (std::isnan(fraction) && std::isnan(fraction_)))
        return;
    fraction_ = fraction;
    update();
    olAccessibleUpdate(this);
}

void OLProgressBar::setBusy(bool busy) {
    if (busy == busy_) {
        return;
    }
    busy_ = busy;
    if (busy_ && OLMotion::animationsEnabled()) {
        if (!sweeping_) {
            sweeping_ = new QVariantAnimation(this);
            sweeping_->setStartValue(0.0);
            sweeping_->setEndValue(1.0);
            sweeping_->setDuration(sweepMs);
            sweeping_->setLoopCount(-1);
            sweeping_->setEasingCurve(QEasingCurve::InOutSine);
            connect(sweeping_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
                sweep_ = value.toDouble();
                update();
            });
        }
        if (isVisible()) {
            sweeping_->start();
        }
    } else if (sweeping_) {
        sweeping_->stop();
        sweep_ = 0.5;
    }
    update();
    olAccessibleUpdate(this);
}

void OLProgressBar::setBusyWords(const QString& words) {
    if (words == busyWords_) {
        return;
    }
    busyWords_ = words;
    if (busy_) {
        olAccessibleUpdate(this);
    }
}

void OLProgressBar::startOver() {
    const bool changed = fraction_ != 0;
    fraction_ = 0;
    setBusy(true);
    update();
    if (!isVisible()) {
        olAccessibleTakeAsTold(this);
    } else if (changed) {
        olAccessibleUpdate(this);
    }
}

void OLProgressBar::showEvent(QShowEvent* event) {
    if (busy_ && sweeping_) {
        sweeping_->start();
    }
    OLWidget::showEvent(event);
}

void OLProgressBar::hideEvent(QHideEvent* event) {
    if (sweeping_) {
        sweeping_->stop();
    }
    OLWidget::hideEvent(event);
}

void OLProgressBar::setTint(const OLRgba& tint) {
    tint_ = tint;
    update();
}

double OLProgressBar::fillWidth() const {
    return std::min<double>(width(), progressFillWidth(fraction_, width(), height_));
}

QSize OLProgressBar::sizeHint() const {
    return {200, static_cast<int>(std::ceil(height_))};
}

QSize OLProgressBar::minimumSizeHint() const {
    return {static_cast<int>(std::ceil(height_)), static_cast<int>(std::ceil(height_))};
}

OLAccessibleDescription OLProgressBar::accessibleDescription() const {
    // The number a reader says as "NN percent": whole percents, within the bar's range.
    const double percent = std::trunc(fraction_ * 100);
    const double number = std::isfinite(percent) ? std::clamp(percent, 0.0, 100.0) : 0.0;
    if (busy_) {
        // The busy state tells a reader that the amount is not known yet. The value interface stays: a
        // reader keeps the interfaces it first read, so a bar met while busy would never be read as a number
        // after. It keeps the number last shown (the start of the range for a bar busy from the first): a
        // changed number is told as a new value, and a bar going busy (the next part of a run looking for
        // changes, just before the run ends) would be heard falling to "0 percent".
        // What is known of the amount done, in words, where the bar was given them.
        OLAccessibleDescription description{QAccessible::ProgressBar, label_,
                                            busyWords_.isEmpty() ? QStringLiteral("busy") : busyWords_};
        description.number = number;
        description.busy = true;
        description.valueIsText = true;
        return description;
    }
    OLAccessibleDescription description{QAccessible::ProgressBar, label_,
                                        QString::fromStdString(progressAccessibleValue(fraction_))};
    description.number = number;
    // The value's words ("42 percent") reach a reader through the text interface: the bridge publishes no
    // value text of its own.
    description.valueIsText = true;
    return description;
}

void OLProgressBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, width(), height_);
    fillContinuousRect(p, track, height_ / 2, OLColor::textSecondary.opacity(0.1).qcolor());
    if (busy_) {
        const double length = std::max(height_, width() * segmentShare);
        const QRectF segment((width() - length) * sweep_, 0, length, height_);
        fillContinuousRect(p, segment, height_ / 2, tint_.qcolor());
        return;
    }
    const QRectF fill(0, 0, fillWidth(), height_);
    fillContinuousRect(p, fill, height_ / 2, tint_.qcolor());
}

} // namespace keldra
