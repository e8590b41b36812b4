/*
 * The account card of settings: signed-in address, plan with a manage link, storage bar and usage,
 * largest file limit, web link, version and sign-out. refresh rewrites every value from the
 * model's account, session, status and accent, and runs once at start and again on each of four
 * model signals. Storage and largest-file rows are hidden while there is no status. Sign-out opens
 * at most one confirmation; once accepted, the model's sign-out runs detached with the reader's
 * focus held until it ends.
 */
#include "onboarding/settings/AccountSettings.h"

#include "app/model/AppModelView.h"
#include "core/platform/AppVersion.h"
#include "design/button/OLButton.h"
#include "design/controls/OLProgressBar.h"
#include "design/layout/FormRow.h"
#include "design/layout/OLCard.h"
#include "design/text/OLFont.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLThemeValues.h"
#include "design/update/Refresh.h"
#include "onboarding/common/ScreenParts.h"
#include "onboarding/settings/AccountFigures.h"
#include "onboarding/settings/SettingsForm.h"
#include "service/types/PortalLinks.h"

#include <QPointer>
#include <QVBoxLayout>

namespace keldra {

namespace {

// A bar that wants all the width its row gives it, up to its maximum: in a leading-aligned stack it is as
// wide as its maximum where that fits and narrower where it does not.
class WidestBar final : public OLProgressBar {
public:
    using OLProgressBar::OLProgressBar;
    // Reports its maximum width as the wanted width: with the 360 cap below it asks for 360 and
    // the layout narrows it only where the row is smaller.
    QSize sizeHint() const override { return {maximumWidth(), OLProgressBar::sizeHint().height()}; }
};

} // namespace

// The bar takes the accent tint here; refresh sets it again on accentChanged or when storage is
// nearly full.
AccountSettings::AccountSettings(AppModelView& app, QWidget* parent)
    : OLWidget(parent), app_(app), email_(new QLabel),
      plan_(new OLText(QString(), OLTextStyle::callout, OLColor::textPrimary)),
      managePlan_(makeTextLink(QStringLiteral("Manage plan"))),
      bar_(new WidestBar(0, accentColor(app.accent()), 6, QStringLiteral("Progress"))),
      usage_(new OLText(QString(), OLTextStyle::caption, OLColor::textMuted)),
      storageRow_(new FormRow(QStringLiteral("Keldra storage"), std::nullopt, true,
                              makeStack(Qt::Vertical, 6, {bar_, usage_}))),
      perFile_(new OLText(QString(), OLTextStyle::callout, OLColor::textSecondary)),
      largestFileRow_(new FormRow(QStringLiteral("Largest file"), std::nullopt, true, perFile_)),
      openWeb_(makeTextLink(QStringLiteral("Open in browser"))),
      signOut_(new OLButton(QStringLiteral("Sign out"), OLButtonKind::destructive)),
      computerRow_(new FormRow(QStringLiteral("This computer"),
                               QString::fromStdString(appVersionText(appVersion(), buildNumber())), false,
                               signOut_)) {
    // This cap is what sizeHint reports as the bar's wanted width.
    bar_->setMaximumWidth(360);
    // The address comes from the portal: plain text, on one line, selectable and copyable.
    email_->setTextFormat(Qt::PlainText);
    email_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    email_->setFont(olFont(OLTextStyle::mono));
    // Both text roles get the primary colour so the address does not pick up the default label
    // colours.
    QPalette palette = email_->palette();
    palette.setColor(QPalette::WindowText, OLColor::textPrimary.qcolor());
    palette.setColor(QPalette::Text, OLColor::textPrimary.qcolor());
    email_->setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeFormCard({new FormRow(QStringLiteral("Signed in as"), std::nullopt, true, email_),
                                    new FormRow(QStringLiteral("Plan"), std::nullopt, true,
                                                makeStack(Qt::Horizontal, 12, {plan_, managePlan_})),
                                    storageRow_, largestFileRow_,
                                    new FormRow(QStringLiteral("Web Keldra"), std::nullopt, true, openWeb_),
                                    computerRow_}));

    managePlan_->setAction([this] { app_.openPortalPage(portalServicesURL()); });
    openWeb_->setAction([this] { app_.openWebKeldra(); });
    signOut_->setAction([this] { askToSignOut(); });
    // Any of these signals reruns refresh as a whole, so one method keeps every row consistent
    // with the model.
    connectEach(&app_,
                {&AppModelView::accountChanged, &AppModelView::sessionChanged,
                 &AppModelView::keldraStatusChanged, &AppModelView::accentChanged},
                this, &AccountSettings::refresh);
    refresh();
}

void AccountSettings::refresh() {
    email_->setText(QString::fromStdString(accountEmailText(app_.account(), app_.session())));
    plan_->setText(QString::fromStdString(accountPlanText(app_.account())));
    const std::optional<KeldraStatus>& status = app_.keldraStatus();
    // The rows are hidden, not cleared: if status goes away they keep their last values out of
    // sight.
    storageRow_->setVisible(status.has_value());
    largestFileRow_->setVisible(status.has_value());
    if (!status) {
        return;
    }
    const std::int64_t used = status->usedBytes.value;
    const std::int64_t quota = status->quotaBytes.value;
    // storageUse turns the raw byte counts into the bar's fraction and the nearly-full flag that
    // picks the warning tint.
    const StorageUse use = storageUse(used, quota);
    bar_->setFraction(use.fraction);
    bar_->setTint(use.nearlyFull ? OLColor::toneWarning : accentColor(app_.accent()));
    usage_->setText(QString::fromStdString(storageUsageText(used, quota)));
    // A missing per-file limit is passed as an empty optional, and perFileLimitText chooses the
    // wording for that case.
    std::optional<std::int64_t> limit;
    if (status->maxFileSizeMb) {
        limit = status->maxFileSizeMb->value;
    }
    perFile_->setText(QString::fromStdString(perFileLimitText(limit)));
}

void AccountSettings::askToSignOut() {
    // A second press while the confirmation is open does nothing.
    if (confirmSignOut_) {
        return;
    }
    // The action captures the model and a guarded window pointer rather than this, so it does not
    // depend on this card after the box closes.
    AppModelView* model = &app_;
    confirmSignOut_ = openConfirmation(
        this, QStringLiteral("Sign out of Orlivane Keldra?"),
        QStringLiteral(
            "Backups stop and the stored key is removed from this computer. Your files stay in the "
            "Keldra."),
        QStringLiteral("Sign out"), QMessageBox::DestructiveRole, model,
        [model, window = QPointer<QWidget>(window())] {
            runDetached(model->signOut(), olHoldFocus(window));
        });
}

} // namespace keldra
