#pragma once
// A thin capsule bar for a fraction done: a faint track and a fill in the caller's tint that is never
// narrower than the bar is tall (a dot at 0 %) and never wider than the track. While busy (the amount to do
// is not known yet) a short segment sweeps the track instead, resting at its middle when animations are off.

#include "design/access/OLAccessibleControl.h"
#include "design/theme/OLRgba.h"
#include "design/theme/OLWidget.h"

class QVariantAnimation;

namespace keldra {

class OLProgressBar : public OLWidget, public OLAccessibleControl {
    Q_OBJECT
public:
    OLProgressBar(double fraction, const OLRgba& tint, double height, QString label,
                  QWidget* parent = nullptr);

    // Shows the fraction done, leaving the busy state.
    void setFraction(double fraction);
    double fraction() const { return fraction_; }
    void setBusy(bool busy);
    // What a reader is told while the bar is busy, in place of "busy": what is known of the amount done
    // ("12,040 files copied"). Kept until changed.
    void setBusyWords(const QString& words);
    // A new measure (a run starting): busy from the start of its range, so the last measure's figure is never
    // read as the new one's. Made while the bar is hidden (the last run went with it), a
    // reader is not told of it as a change: it would hear the figure fall.
    void startOver();
    bool isBusy() const { return busy_; }
    void setTint(const OLRgba& tint);
    // The fill's width at the current size.
    double fillWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    OLAccessibleDescription accessibleDescription() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double fraction_;
    bool busy_ = false;
    // Where the busy segment is along its sweep, 0 to 1.
    double sweep_ = 0.5;
    QVariantAnimation* sweeping_ = nullptr;
    OLRgba tint_;
    double height_;
    QString label_;
    QString busyWords_;
};

} // namespace keldra
