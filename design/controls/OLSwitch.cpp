/*
 * A checkable button drawn as a rounded track with a round knob, where one animated value drives
 * both the knob's place and the colours, from 0 for off to 1 for on. A user toggle goes through
 * nextCheckState, which flips the checked state and then animates the knob: a spring in the glass
 * theme, else an ease-out. setOn moves the knob and the state together with no animation. Painting
 * and the size hint both scale the fixed 52 by 32 geometry by the scale given at construction.
 */
#include "design/controls/OLSwitch.h"

#include "design/motion/OLMotion.h"
#include "design/shape/ContinuousRect.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLThemeValues.h"
#include "design/theme/ThemeScope.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace keldra {

namespace {

// Unscaled units: the painter is scaled in paintEvent, and the knob fits the track's height
// exactly (3 + 26 + 3 = 32).
constexpr double trackWidth = 52;
constexpr double trackHeight = 32;
constexpr double knobSize = 26;
constexpr double knobInset = 3;

} // namespace

OLSwitch::OLSwitch(bool isOn, QString label, double scale, QWidget* parent)
    : OLAbstractButton(parent), scale_(scale), knob_(new OLAnimatedValue(isOn ? 1 : 0, false, this)) {
    setCheckable(true);
    setChecked(isOn);
    setAccessibleName(label);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(knob_, &OLAnimatedValue::valueChanged, this, [this] { update(); });
    // toggled fires both for setOn and for a user's click, so a reader hears the new state either
    // way.
    connect(this, &QAbstractButton::toggled, this, [this] { olAccessibleUpdate(this); });
}

double OLSwitch::knobPosition() const {
    return knob_->value();
}

void OLSwitch::setOn(bool on) {
    // The knob jumps to its end before the state changes, so a value set from outside never
    // animates.
    knob_->setValue(on ? 1 : 0);
    setChecked(on);
    update();
}

void OLSwitch::nextCheckState() {
    // The base call comes first so that isChecked already reads the new state when the animation
    // target is chosen.
    QAbstractButton::nextCheckState();
    const OLAnimationTiming timing =
        isGlass(olTheme(this)) ? OLAnimationTiming::spring(0.3, 0.7) : OLAnimationTiming::easeOut(0.15);
    knob_->animateTo(isChecked() ? 1 : 0, timing);
}

QSize OLSwitch::sizeHint() const {
    // For example, a scale of 1.5 gives 78 by 48.
    return {static_cast<int>(std::ceil(trackWidth * scale_)),
            static_cast<int>(std::ceil(trackHeight * scale_))};
}

OLAccessibleDescription OLSwitch::accessibleDescription() const {
    // Read as a check box: the one checkable role Qt's AT-SPI bridge publishes with its state both ways,
    // so a switch that is off reads "not checked" rather than nothing.
    return {QAccessible::CheckBox, accessibleName(), isChecked() ? tr("On") : tr("Off"), true, isChecked()};
}

void OLSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale_, scale_);
    const QRectF track(0, 0, trackWidth, trackHeight);
    // The spring may overshoot; colours stay between their ends.
    const double t = std::clamp(knob_->value(), 0.0, 1.0);
    fillContinuousRect(p, track, trackHeight / 2,
                       mixed(OLColor::switchTrackOff, OLColor::toneSecure, t).qcolor());
    if (showsFocusRing())
        drawFocusRing(p, track, trackHeight / 2);
    // travel = 52 - 26 - 6 = 20, so the knob's x runs from 3 (off) to 23 (on). The unclamped value
    // lets a spring overshoot carry the knob past its ends.
    const double travel = trackWidth - knobSize - 2 * knobInset;
    const QRectF knob(knobInset + travel * knob_->value(), knobInset, knobSize, knobSize);
    p.setPen(Qt::NoPen);
    p.setBrush(mixed(OLColor::textSecondary, OLColor::background, t).qcolor());
    p.drawEllipse(knob);
}

} // namespace keldra
