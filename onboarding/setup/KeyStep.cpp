/*
 * Runs the first setup step, which makes the model hold the account's key. Every widget is built
 * once into one column; showState picks which parts show, the title, the Return routing and the
 * focus from the model's verifier state. refresh updates the meter, error line and main button
 * from the step's own fields, which outlive layout changes. submit chooses create or unlock from
 * the model's state and runs the submitting coroutine: on success it clears the fields and calls
 * next_, on failure it shows the error. The constructor starts a verifier check while the state is
 * unknown, and retry starts another.
 */
#include "onboarding/setup/KeyStep.h"

#include "app/model/AppModelView.h"
#include "core/text/Graphemes.h"
#include "design/access/Announcement.h"
#include "design/access/ReaderEvents.h"
#include "design/button/OLButton.h"
#include "design/button/OLSpinner.h"
#include "design/controls/OLCheckbox.h"
#include "design/controls/OLTextField.h"
#include "design/focus/ArrivalFocus.h"
#include "design/focus/FocusRing.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"
#include "onboarding/auth/AuthTitle.h"
#include "onboarding/common/ReturnRouter.h"
#include "onboarding/common/ScreenParts.h"
#include "onboarding/setup/StrengthMeter.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <utility>

namespace keldra {

namespace {

const QString unattendedSubtitle =
    QStringLiteral("Keeps the key (never the passphrase) in this computer's keyring so scheduled backups run "
                   "after a restart. Leave off to unlock each time the app starts.");

} // namespace

// Both passphrase fields share one widget for the unlock and create layouts; only the placeholder
// and visibility change with the state.
KeyStep::KeyStep(AppModelView& app, std::function<void()> next, QWidget* parent)
    : OLWidget(parent), app_(app), next_(std::move(next)), router_(new ReturnRouter(this)),
      title_(new AuthTitle(QString(), QString())), spinner_(new OLSpinner(OLColor::textMuted)),
      passphraseField_(new OLTextField(QString(), QString(), true)),
      confirmField_(new OLTextField(QStringLiteral("Type it again"), QString(), true)),
      meter_(new StrengthMeter),
      understoodBox_(new OLCheckbox(QStringLiteral("I understand a lost passphrase means lost files"), false,
                                    QStringLiteral("Nobody, including Orlivane support, can open your files "
                                                   "without it."))),
      rememberBox_(new OLCheckbox(QStringLiteral("Allow unattended backups"), false, unattendedSubtitle)),
      errorLine_(makeErrorLine()), mainButton_(makeMainButton(QString())),
      retryButton_(new OLButton(QStringLiteral("Try again"), OLButtonKind::secondary)) {
    // One column for every state; a hidden part takes no room and no spacing.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);
    column->addWidget(title_);
    column->addWidget(spinner_, 0, Qt::AlignLeft);
    auto* fields = new QVBoxLayout;
    fields->setSpacing(10);
    fields->addWidget(passphraseField_);
    fields->addWidget(confirmField_);
    fields->addWidget(meter_);
    column->addLayout(fields);
    column->addWidget(understoodBox_);
    column->addWidget(rememberBox_);
    column->addWidget(errorLine_);
    column->addWidget(mainButton_);
    column->addWidget(retryButton_, 0, Qt::AlignLeft);

    // Each edit re-runs refresh, so the meter and the main button track the text as it is typed.
    connect(passphraseField_, &OLTextField::textEdited, this, [this](const QString& text) {
        passphrase_ = text;
        refresh();
    });
    connect(confirmField_, &OLTextField::textEdited, this, [this](const QString& text) {
        confirm_ = text;
        refresh();
    });
    connect(understoodBox_, &QAbstractButton::toggled, this, [this](bool on) {
        understood_ = on;
        refresh();
    });
    // The remember box affects no other control, so it sets remember_ without a refresh.
    connect(rememberBox_, &QAbstractButton::toggled, this, [this](bool on) { remember_ = on; });
    mainButton_->setAction([this] { submit(); });
    retryButton_->setAction([this] { retry(); });

    // The first showState runs before the connection. Because shown_ starts as unknown, changed is
    // false while the state is still unknown, so no arrival is announced then.
    showState();
    connect(&app_, &AppModelView::verifierStateChanged, this, &KeyStep::showState);
    connect(&app_, &AppModelView::isWorkingChanged, this, &KeyStep::refresh);
    // The check that belongs to the step's appearance: once, and only while nothing is known.
    if (app_.verifierState().kind == VerifierState::Kind::unknown) {
        runDetached(app_.checkVerifier());
    }
}

void KeyStep::showEvent(QShowEvent* event) {
    OLWidget::showEvent(event);
    // A layout built before the step was on screen could not take the focus then: its first control takes
    // it now, unless the user is already in another one.
    if (QWidget* first = firstControl(); first && window()->focusWidget() == nullptr) {
        first->setFocus();
    }
}

bool KeyStep::canCreate() const {
    // Length is counted by graphemeCount on the UTF-8 text, not by QString's UTF-16 units. For
    // example, ten characters typed the same in both fields with the box ticked pass, while nine
    // characters fail.
    return graphemeCount(passphrase_.toStdString()) >= minimumLength && passphrase_ == confirm_ &&
           understood_;
}

bool KeyStep::asksPassphrase() const {
    return shown_ == VerifierState::Kind::exists || shown_ == VerifierState::Kind::absent;
}

bool KeyStep::creates() const {
    return shown_ == VerifierState::Kind::absent;
}

void KeyStep::showState() {
    const VerifierState state = app_.verifierState();
    // changed gates the focus release, the arrival announcement and the carried focus; a repeated
    // signal with the same state only rewrites texts and visibility.
    const bool changed = state.kind != shown_;
    shown_ = state.kind;
    using Kind = VerifierState::Kind;
    switch (shown_) {
    case Kind::unknown:
        title_->setHeading(QStringLiteral("Checking your Keldra"), QStringLiteral("Checking."));
        title_->setSubtitle(std::nullopt);
        break;
    case Kind::exists:
        title_->setHeading(QStringLiteral("Unlock your Keldra"), QStringLiteral("Unlock."));
        title_->setSubtitle(QStringLiteral("Enter the passphrase you use for Keldra on the web. "
                                           "Backups use the same key, so files open in both places."));
        break;
    case Kind::absent:
        title_->setHeading(QStringLiteral("Create a Keldra passphrase"), QStringLiteral("Passphrase."));
        title_->setSubtitle(QStringLiteral(
            "Your files are encrypted on this computer with a key made from it. We never see it "
            "and can't reset it. The web Keldra uses the same passphrase."));
        break;
    case Kind::unavailable:
        title_->setHeading(QStringLiteral("Backups aren't available yet"), QStringLiteral("Waiting."));
        // The unavailable layout shows the model's message as its subtitle.
        title_->setSubtitle(QString::fromStdString(state.message));
        break;
    }
    // The layout's first control takes the focus below: a control hidden under the focus lets it go untold
    // first, or Qt would hand it on to another control a reader hears before it.
    if (QWidget* focused = QApplication::focusWidget();
        changed && isAncestorOf(focused) && focused != firstControl())
        olClearFocusUntold(focused);
    spinner_->setVisible(shown_ == Kind::unknown);
    retryButton_->setVisible(shown_ == Kind::unavailable);

    // The placeholder doubles as the field's accessible name, so a screen reader hears which
    // layout it is in.
    const QString placeholder = creates() ? QStringLiteral("Passphrase (at least 10 characters)")
                                          : QStringLiteral("Keldra passphrase");
    passphraseField_->lineEdit()->setPlaceholderText(placeholder);
    passphraseField_->lineEdit()->setAccessibleName(placeholder);
    passphraseField_->setVisible(asksPassphrase());
    confirmField_->setVisible(creates());
    meter_->setVisible(creates());
    understoodBox_->setVisible(creates());
    rememberBox_->setVisible(asksPassphrase());
    mainButton_->setTitle(creates() ? QStringLiteral("Create passphrase") : QStringLiteral("Continue"));
    mainButton_->setVisible(asksPassphrase());

    // The router knows the fields on screen only. In the create layout the first field has no Return action
    // of its own: a Return there does nothing.
    router_->removeField(passphraseField_);
    router_->removeField(confirmField_);
    if (creates()) {
        router_->addField(passphraseField_, {});
        router_->addField(confirmField_, [this] { submit(); });
    } else if (asksPassphrase()) {
        router_->addField(passphraseField_, [this] { submit(); });
    }
    // The checking and unavailable layouts have no default button for Return.
    router_->setDefaultButton(asksPassphrase() ? mainButton_ : nullptr);

    // refresh runs after the parts are chosen, so the button's state matches the new layout.
    refresh();
    // The step on screen became another (checked: the passphrase is to be made or entered, or backups
    // can't be had yet, a country rule or an unconfirmed location among the reasons): a reader hears its
    // new title, then the control that takes the focus, as with any step that arrives.
    if (changed && isVisible()) {
        olAnnounceArrival(this);
    }
    // The passphrase field takes focus on every showState in the passphrase layouts; "Try again"
    // takes it only on a change while the step is visible, and the checking layout takes none.
    if (asksPassphrase()) {
        passphraseField_->lineEdit()->setFocus();
    } else if (QWidget* first = firstControl(); first && changed && isVisible()) {
        carryFocus(first, keyboardActedLast(this));
    }
}

QWidget* KeyStep::firstControl() const {
    switch (shown_) {
    case VerifierState::Kind::exists:
    case VerifierState::Kind::absent:
        return passphraseField_->lineEdit();
    case VerifierState::Kind::unavailable:
        return retryButton_;
    case VerifierState::Kind::unknown:
        break;
    }
    return nullptr;
}

void KeyStep::refresh() {
    // Outside the passphrase layouts only the error line is hidden; error_ is kept for a later
    // layout.
    if (!asksPassphrase()) {
        errorLine_->hide();
        return;
    }
    meter_->setPassphrase(passphrase_);
    showError(errorLine_, error_, std::exchange(errorAnew_, false));
    // Creating needs canCreate; unlocking needs only some text.
    mainButton_->setEnabled(creates() ? canCreate() : !passphrase_.isEmpty());
    mainButton_->setLoading(app_.isWorking());
}

void KeyStep::submit() {
    if (app_.isWorking()) {
        return;
    }
    // The model's current state decides, which matches shown_ once showState has run for it.
    switch (app_.verifierState().kind) {
    case VerifierState::Kind::absent:
        if (!canCreate()) {
            // Only a mismatch gets a message. A passphrase that is too short or not acknowledged
            // clears any old error, and the button is already disabled for those.
            if (passphrase_ != confirm_) {
                error_ = "The passphrases don't match.";
                errorAnew_ = true;
            } else {
                error_.reset();
            }
            refresh();
            return;
        }
        runDetached(submitting(this, app_, passphrase_.toStdString(), remember_, true));
        return;
    case VerifierState::Kind::exists:
        // The model answers whatever the field holds, empty included.
        runDetached(submitting(this, app_, passphrase_.toStdString(), remember_, false));
        return;
    case VerifierState::Kind::unknown:
    case VerifierState::Kind::unavailable:
        return;
    }
}

QCoro::Task<> KeyStep::submitting(QPointer<KeyStep> self, AppModelView& app, std::string passphrase,
                                  bool remember, bool create) {
    // The step and the model are each checked after the await, since either may be destroyed while
    // it runs.
    QPointer<AppModelView> model(&app);
    std::optional<std::string> error;
    if (create) {
        auto creating = app.createPassphrase(std::move(passphrase), remember);
        error = co_await creating;
    } else {
        auto unlocking = app.unlock(std::move(passphrase), remember);
        error = co_await unlocking;
    }
    if (!self || !model) {
        co_return;
    }
    self->error_ = error;
    self->errorAnew_ = error.has_value();
    // Success needs both no error and a key in the model; without an error but with no key, the
    // step stays and refreshes.
    if (!error && model->keldraKey()) {
        // The passphrase is wiped from the step and its fields before moving on.
        self->clear();
        if (self->next_) {
            self->next_();
        }
        co_return;
    }
    self->refresh();
    // Only a refused unlock passes the field to selectRefused; a failed creation leaves it as it
    // is.
    if (error && !create)
        selectRefused(self->passphraseField_->lineEdit());
}

void KeyStep::retry() {
    // The result arrives through verifierStateChanged, and showState then picks the layout.
    runDetached(app_.checkVerifier());
}

void KeyStep::clear() {
    passphrase_.clear();
    confirm_.clear();
    passphraseField_->setText(QString());
    confirmField_->setText(QString());
    refresh();
}

} // namespace keldra
