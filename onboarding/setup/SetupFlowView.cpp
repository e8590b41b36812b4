#include "onboarding/setup/SetupFlowView.h"

#include "app/model/AppModelView.h"
#include "design/access/Announcement.h"
#include "design/access/ReaderEvents.h"
#include "design/brand/KeldraWordmark.h"
#include "design/focus/ArrivalFocus.h"
#include "design/motion/CrossFade.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLThemeValues.h"
#include "onboarding/common/ScreenParts.h"
#include "onboarding/setup/DeviceStep.h"
#include "onboarding/setup/FoldersStep.h"
#include "onboarding/setup/KeyStep.h"
#include "onboarding/setup/ScheduleStep.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace keldra {

namespace {

constexpr PageFrame setupFrame{560, 64, 32, 300, 0.45};

} // namespace

SetupFlowView::SetupFlowView(AppModelView& app, QWidget* parent)
    : ScrollingPage(setupFrame, parent), app_(app),
      label_(new OLText(QString(), OLTextStyle::eyebrow, OLColor::textMuted)), keyringLine_(makeErrorLine()) {
    auto* header = new QHBoxLayout;
    header->addWidget(new KeldraWordmark(false));
    header->addStretch(1);
    header->addWidget(label_);
    column()->addLayout(header);
    column()->addSpacing(36);
    // The steps go on after a refusal; the line stays until the keyring takes a change.
    column()->addWidget(keyringLine_);
    const auto showKeyring = [this] {
        showError(keyringLine_, app_.keyringError());
    };
    connect(&app_, &AppModelView::keyringErrorChanged, this, showKeyring);
    showKeyring();
    step_ = resumedStep(step_);
    stepView_ = makeStep();
    column()->addWidget(stepView_);
    column()->addStretch(1);
    label_->setText(QStringLiteral("STEP %1 OF 4").arg(step_ + 1));
}

int SetupFlowView::resumeStep(bool hasKey, bool hasDeviceFolder, bool hasSources, int current) {
    if (!hasKey) {
        return current;
    }
    if (!hasDeviceFolder) {
        return 1;
    }
    return hasSources ? 3 : 2;
}

int SetupFlowView::resumedStep(int current) const {
    return resumeStep(app_.keldraKey().has_value(), app_.settings().deviceFolderID.has_value(),
                      !app_.sources().empty(), current);
}

void SetupFlowView::setStep(int step) {
    step_ = step;
    label_->setText(QStringLiteral("STEP %1 OF 4").arg(step_ + 1));
    // The step left behind fades out over the next one along the style's curve.
    QWidget* fading = crossFadeFrom(stepView_, phaseAnimation(theme()), true);
    // A reader hears the step's heading before its focus, which the step may give as it shows.
    const QObject arriving;
    olHoldFocusWhile(&arriving, window());
    QWidget* next = makeStep();
    delete column()->replaceWidget(stepView_, next);
    // The step left behind goes once its own call (the continuation) has returned. Its focus is let go
    // first, untold: hidden, it would hand the focus on to a control a reader would hear before the step's.
    if (QWidget* focused = QApplication::focusWidget(); stepView_->isAncestorOf(focused))
        olClearFocusUntold(focused);
    stepView_->hide();
    stepView_->deleteLater();
    stepView_ = next;
    if (fading != nullptr) {
        fading->raise();
    }
    // The step arrives with its first control focused, so a reader announces it and Return runs its button
    // (shown now: the layout would show it only on the next turn).
    next->show();
    olAnnounceArrival(next);
    focusArrival(next, keyboardActedLast(this));
}

QWidget* SetupFlowView::makeStep() {
    switch (step_) {
    case 0:
        // Unlocking an account whose set-up stopped part way goes on where it stopped.
        return new KeyStep(app_, [this] { setStep(resumedStep(1)); });
    case 1:
        return new DeviceStep(app_, [this] { setStep(2); });
    case 2:
        return new FoldersStep(app_, [this] { setStep(3); });
    default:
        return new ScheduleStep(app_);
    }
}

} // namespace keldra
