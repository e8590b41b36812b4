/*
 * Builds the encryption pane: two banners around a form card holding the unattended-backups switch
 * with its status line, a forget-key button and a lock button, then a line for what the keyring
 * refused. The controls only ask the model (persistUnattended or lock) and never set their own
 * state. refresh reads the model back once at construction and again whenever the model signals an
 * unattended change, a keyring answer or a keyring error. The lock button goes through a
 * confirmation, and a second one is not opened while confirmLock_ holds one.
 */
#include "onboarding/settings/EncryptionSettings.h"

#include "app/model/AppModelView.h"
#include "design/button/OLButton.h"
#include "design/controls/OLSwitch.h"
#include "design/layout/FormRow.h"
#include "design/layout/OLCard.h"
#include "design/status/StateBanner.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"
#include "onboarding/settings/SettingsForm.h"

#include <QVBoxLayout>

namespace keldra {

namespace {

// Secondary-kind button used by both the forget and the lock rows; the icon name is optional.
OLButton* secondaryButton(const QString& title, const QString& icon = {}) {
    auto* button = new OLButton(title, OLButtonKind::secondary);
    button->setIconName(icon);
    return button;
}

} // namespace

// The widgets are made in the initializer list so that refresh, called at the end of the
// constructor, can fill them; the status and error texts start empty.
EncryptionSettings::EncryptionSettings(AppModelView& app, QWidget* parent)
    : OLWidget(parent), app_(app),
      unattended_(new OLSwitch(app.unattended(), QStringLiteral("Unattended backups"))),
      status_(new OLText(QString(), OLTextStyle::callout, OLColor::textSecondary)),
      forget_(secondaryButton(QStringLiteral("Forget key"))),
      lock_(secondaryButton(QStringLiteral("Lock Keldra"), QStringLiteral("icon-security-lock"))),
      keyringError_(new OLText(QString(), OLTextStyle::callout, OLColor::textError)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->addWidget(new StateBanner(
        StatusTone::secure, QStringLiteral("Encrypted on this computer"),
        QStringLiteral(
            "Every file and its path is encrypted with AES-256-GCM before upload, using a key made "
            "from your passphrase. Orlivane never sees the passphrase, the key or your files.")));
    layout->addWidget(makeFormCard(
        {new FormRow(
             QStringLiteral("Unattended backups"),
             QStringLiteral("Keeps the Keldra key (never the passphrase) in this computer's keyring so "
                            "scheduled backups run after a restart without asking."),
             true, makeStack(Qt::Horizontal, 14, {unattended_, status_})),
         new FormRow(QStringLiteral("Stored key"),
                     QStringLiteral("Remove the key from the keyring. Backups keep running until you quit or "
                                    "lock the app."),
                     true, forget_),
         new FormRow(QStringLiteral("Lock now"),
                     QStringLiteral("Clears the key from memory and the keyring. You'll need your passphrase "
                                    "to back up or restore."),
                     false, lock_)}));
    // What the keyring refused, so a switch that did not move is explained.
    layout->addWidget(keyringError_);
    layout->addWidget(new StateBanner(
        StatusTone::warning, QStringLiteral("Your passphrase can't be recovered"),
        QStringLiteral("If it's lost, files encrypted with it can't be opened by anyone, including Orlivane "
                       "support. Keep it in a password manager.")));

    // The switch asks the model and stays where it was put until the keyring answers; it and the text then
    // show what the model did (back where it was when the keyring refused).
    connect(unattended_, &QAbstractButton::clicked, this, [this](bool on) { app_.persistUnattended(on); });
    connect(&app_, &AppModelView::unattendedKeyAnswered, this, &EncryptionSettings::refresh);
    // Forgetting is the same model call as switching off, so the pane then follows the same
    // refresh path as the switch does.
    forget_->setAction([this] { app_.persistUnattended(false); });
    lock_->setAction([this] { askToLock(); });
    connect(&app_, &AppModelView::unattendedChanged, this, &EncryptionSettings::refresh);
    connect(&app_, &AppModelView::keyringErrorChanged, this, &EncryptionSettings::refresh);
    refresh();
}

void EncryptionSettings::refresh() {
    const bool on = app_.unattended();
    unattended_->setOn(on);
    status_->setText(on ? QStringLiteral("On: key stored in the keyring")
                        : QStringLiteral("Off: backups run while the app is unlocked"));
    // Forget key can only be pressed while a key is stored, that is, while unattended backups are
    // on.
    forget_->setEnabled(on);
    const std::optional<std::string>& refused = app_.keyringError();
    keyringError_->setText(refused ? QString::fromStdString(*refused) : QString());
    // With no refusal the line is emptied and hidden, so it takes no space in the layout.
    keyringError_->setVisible(refused.has_value());
}

void EncryptionSettings::askToLock() {
    // While confirmLock_ still holds a dialog, further clicks return here instead of stacking a
    // second confirmation.
    if (confirmLock_) {
        return;
    }
    // The confirmed action captures the model pointer rather than the pane.
    AppModelView* model = &app_;
    confirmLock_ = openConfirmation(
        this, QStringLiteral("Lock the Keldra?"),
        QStringLiteral("Any running backup stops. You'll need your passphrase to unlock again."),
        QStringLiteral("Lock"), QMessageBox::AcceptRole, model, [model] { model->lock(); });
}

} // namespace keldra
