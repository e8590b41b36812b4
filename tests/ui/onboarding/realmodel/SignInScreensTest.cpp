/*
 * Exercises the sign-in and two-factor screens against the real model from the onboarding fixture.
 * Tests submit through fields, Return, buttons and code boxes, then check the model's phase,
 * pending address and error text, the error line, and the fixture's request count for the
 * auth-token endpoint. Server faults are injected through the control. Portal links are recorded
 * by the fixture's URL opener instead of being opened. The last test checks AuthTitle's heading
 * text, line limit and wrapping under the signal and glass theme styles.
 */
#include "design/button/OLAbstractButton.h"
#include "design/controls/CodeBoxes.h"
#include "design/text/OLText.h"
#include "design/theme/ThemeScope.h"
#include "onboarding/auth/AuthTitle.h"
#include "onboarding/auth/SignInView.h"
#include "onboarding/auth/TwoFactorView.h"
#include "service/types/PortalLinks.h"
#include "tests/ui/onboarding/realmodel/OnboardingFixture.h"
#include "tests/ui/support/UiTest.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

namespace keldra::test {
namespace {

class SignInScreens : public OnboardingFixture {
protected:
    // Types the address and the secret into the view's two fields.
    void fillIn(SignInView& view, const QString& address, const QString& secret) {
        type(view.emailField(), address);
        type(view.passwordField(), secret);
    }
};

TEST_F(SignInScreens, ReturnsAndAClickInOneTurnSendOneSignIn) {
    createAccount();
    AppModel& m = start();
    ASSERT_EQ(m.phase(), AppPhase::signedOut);
    SignInView view(m);
    showActive(view);
    // A pasted address with surrounding spaces and a newline. The model must receive it trimmed
    // while the field keeps the raw text.
    paste(view.emailField(), QStringLiteral("  ada@example.com\n"));
    type(view.passwordField(), QString::fromUtf8(password));

    // The same turn of the event loop: the first Return marks the model working, the rest do nothing.
    pressReturnIn(view.passwordField());
    // No events are drained between these calls, so the second Return and the click arrive while
    // the first attempt is still working.
    pressReturnIn(view.emailField());
    view.signInButton()->click();
    EXPECT_TRUE(view.signInButton()->isLoading());
    EXPECT_EQ(m.pendingEmail(), email) << "the address goes trimmed";
    EXPECT_EQ(view.emailField()->text(), "  ada@example.com\n") << "the field keeps what was typed";
    EXPECT_TRUE(runUntil([&] { return m.phase() != AppPhase::signedOut; }));
    settle();
    // Three triggers, one token request.
    EXPECT_EQ(requests("auth-token"), 1);
    EXPECT_EQ(m.phase(), AppPhase::setup);
}

// The screen opens in the Email field, so what is typed first lands there, and every Tab stop is a named
// control that shows where the keyboard is (the page's scroll area is none).
TEST_F(SignInScreens, TheScreenOpensInTheEmailFieldAndEveryTabStopIsAControl) {
    createAccount();
    AppModel& m = start();
    // With the address already filled in, focus must still start in the email field.
    m.setPendingEmail(email); // as after a sign-out
    SignInView view(m);
    showActive(view);
    ASSERT_EQ(QApplication::focusWidget(), view.emailField()->lineEdit());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), view.passwordField()->lineEdit());
    // Walks at most eight Tab stops until focus returns to the email field. Every stop must be a
    // line edit or a button that shows a focus ring.
    for (int i = 0; i < 8 && QApplication::focusWidget() != view.emailField()->lineEdit(); ++i) {
        QWidget* stop = QApplication::focusWidget();
        ASSERT_NE(stop, nullptr);
        const auto* button = qobject_cast<OLAbstractButton*>(stop);
        EXPECT_TRUE(qobject_cast<QLineEdit*>(stop) || (button && button->showsFocusRing()))
            << "an unnamed Tab stop without a ring: " << stop->metaObject()->className();
        QTest::keyClick(stop, Qt::Key_Tab);
    }
    EXPECT_EQ(QApplication::focusWidget(), view.emailField()->lineEdit()) << "Tab came round again";
}

TEST_F(SignInScreens, EmptyFieldsDisableSignInAndReturnSendsNothing) {
    createAccount();
    AppModel& m = start();
    SignInView view(m);
    showActive(view);
    type(view.emailField(), QString::fromUtf8(email));
    // With only the address typed, the button stays disabled and Return sends nothing.
    EXPECT_FALSE(view.signInButton()->isEnabled());
    pressReturnIn(view.emailField());
    drainEvents();
    EXPECT_FALSE(m.isWorking());
    EXPECT_EQ(requests("auth-token"), 0);
    // Spaces count as typed: the button is enabled though the address sent would be empty.
    type(view.passwordField(), QStringLiteral(" "));
    EXPECT_TRUE(view.signInButton()->isEnabled());
}

TEST_F(SignInScreens, FailuresShowTheModelsMessage) {
    struct Case {
        const char* what;
        nlohmann::json fault; // none: a wrong password
        const char* message;
    };
    const std::vector<Case> cases{
        {"wrong password", nullptr, "Email or password is incorrect."},
        {"rate limited",
         {{"endpoint", "auth-token"}, {"status", 429}, {"retry_after", 1}, {"count", -1}},
         "Too many sign-in attempts. Wait a minute and try again."},
    };
    createAccount();
    AppModel& m = start();
    for (const Case& c : cases) {
        // Faults are cleared for every case, so the wrong-password case runs without the injected
        // 429.
        control().clearFaults();
        if (!c.fault.is_null()) {
            control().addFault(c.fault);
        }
        // Each case builds a new view. The previous one is destroyed at the end of its loop pass.
        SignInView view(m);
        showActive(view);
        fillIn(view, QString::fromUtf8(email),
               c.fault.is_null() ? QStringLiteral("wrong") : QString::fromUtf8(password));
        view.submit();
        settle();
        EXPECT_EQ(m.phase(), AppPhase::signedOut) << c.what;
        EXPECT_TRUE(view.errorLine()->isVisible()) << c.what;
        EXPECT_EQ(view.errorLine()->text(), c.message) << c.what;
        // A new attempt clears the message while it runs; failing again brings it back. Looked at when the
        // model marks the attempt running: a quick answer (an injected 429) may already be in when submit()
        // returns, as the request runs on a worker.
        int starts = 0;
        bool hiddenWhileRunning = false;
        // Reacts only when the model turns working, counting attempts and noting whether the error
        // line was hidden at that moment.
        const auto watching = QObject::connect(&m, &AppModelView::isWorkingChanged, &view, [&] {
            if (m.isWorking()) {
                ++starts;
                hiddenWhileRunning = !view.errorLine()->isVisible();
            }
        });
        const auto sent = requests("auth-token");
        view.submit();
        settle();
        QObject::disconnect(watching);
        EXPECT_EQ(starts, 1) << c.what;
        EXPECT_TRUE(hiddenWhileRunning) << c.what;
        // The second submit must send exactly one request and restore the same message.
        EXPECT_EQ(requests("auth-token"), sent + 1) << c.what;
        EXPECT_TRUE(view.errorLine()->isVisible()) << c.what;
        EXPECT_EQ(view.errorLine()->text(), c.message) << c.what;
    }
}

TEST_F(SignInScreens, TwoFactorCodeWrongThenPastedThenSignedIn) {
    createAccount(email, {{"two_factor_code", "123456"}});
    AppModel& m = start();
    {
        SignInView view(m);
        showActive(view);
        fillIn(view, QString::fromUtf8(email), QString::fromUtf8(password));
        view.submit();
        settle();
    }
    ASSERT_EQ(m.phase(), AppPhase::twoFactor);
    TwoFactorView view(m);
    showActive(view);
    EXPECT_EQ(view.title()->subtitle()->text(),
              "Enter the 6-digit code from your authenticator app for ada@example.com.");
    EXPECT_FALSE(view.errorLine()->isVisible()) << "asking for a code is no error";

    // Five digits leave Verify disabled, and an explicit verify sends nothing.
    view.codeBoxes()->insertText(QStringLiteral("00000"));
    EXPECT_FALSE(view.verifyButton()->isEnabled());
    view.verify();
    EXPECT_FALSE(m.isWorking()) << "five digits send nothing";
    const auto before = requests("auth-token");
    view.codeBoxes()->insertText(QStringLiteral("0")); // the sixth digit submits
    settle();
    EXPECT_EQ(requests("auth-token"), before + 1);
    EXPECT_EQ(m.phase(), AppPhase::twoFactor);
    EXPECT_TRUE(view.errorLine()->isVisible());
    EXPECT_FALSE(view.errorLine()->text().isEmpty());
    // After a wrong code, the phase stays two-factor, an error appears and the boxes are emptied.
    EXPECT_EQ(view.codeBoxes()->code(), "") << "a failed code empties the boxes";

    // A pasted code with spaces, letters and a dash: its six digits, sent once even with Return at once.
    view.codeBoxes()->setFocus();
    // The code boxes are expected to keep only the six digits. Return straight after must not add
    // a second request, so the total is two more than before.
    view.codeBoxes()->insertText(QStringLiteral(" 12a 34-56"));
    QTest::keyClick(view.codeBoxes(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(runUntil([&] { return m.phase() != AppPhase::twoFactor; }));
    settle();
    EXPECT_EQ(requests("auth-token"), before + 2);
    EXPECT_EQ(m.phase(), AppPhase::setup);
}

TEST_F(SignInScreens, BackFromTwoFactorKeepsTheAddressOnly) {
    createAccount(email, {{"two_factor_code", "123456"}});
    AppModel& m = start();
    m.setPendingEmail(email);
    m.setPendingPassword(password);
    await(m.signIn());
    ASSERT_EQ(m.phase(), AppPhase::twoFactor);
    // An old message is set so the test can show that going back clears it.
    m.setAuthError("Old message");
    {
        TwoFactorView view(m);
        showActive(view);
        // Back returns to signed out, keeping the address but clearing the password. A new sign-in
        // view built afterwards shows the address and no error.
        view.backLink()->click();
    }
    EXPECT_EQ(m.phase(), AppPhase::signedOut);
    EXPECT_EQ(m.pendingEmail(), email);
    EXPECT_EQ(m.pendingPassword(), "");
    EXPECT_FALSE(m.authError().has_value());
    SignInView signIn(m);
    EXPECT_EQ(signIn.emailField()->text(), email);
    EXPECT_EQ(signIn.passwordField()->text(), "");
    EXPECT_FALSE(signIn.errorLine()->isVisible());
}

TEST_F(SignInScreens, ExpiredSessionReturnsWithTheAddressFilledIn) {
    AppModel& m = startSignedIn();
    ASSERT_NE(m.phase(), AppPhase::signedOut);
    // An expired session signs out but keeps the address, so the next sign-in view opens with it
    // filled in.
    m.sessionExpired();
    drainEvents();
    ASSERT_EQ(m.phase(), AppPhase::signedOut);
    SignInView view(m);
    EXPECT_EQ(view.emailField()->text(), email);
    EXPECT_EQ(view.passwordField()->text(), "");
}

TEST_F(SignInScreens, LinksOpenThePortalPagesAndChangeNothing) {
    AppModel& m = start();
    SignInView view(m);
    view.forgotPasswordLink()->click();
    view.getKeldraLink()->click();
    // Each link opens its portal page once, in click order, and neither changes the phase.
    EXPECT_EQ(urlOpener.opened, (std::vector<std::string>{portalForgotPasswordURL(), portalServicesURL()}));
    EXPECT_EQ(m.phase(), AppPhase::signedOut);
}

TEST_F(SignInScreens, HeadingsFollowTheStyle) {
    // A title given two texts. Which one is shown depends on the theme style: the test expects the
    // second under signal and the first under glass.
    AuthTitle title(QStringLiteral("Sign in"), QStringLiteral("Sign in."));
    olSetTheme(&title, OLTheme{OLStyle::signal, OLAccent::teal, 999});
    EXPECT_EQ(title.heading()->text(), "Sign in.");
    // With no subtitle, the subtitle accessor returns null instead of an empty label.
    EXPECT_EQ(title.subtitle(), nullptr) << "no subtitle, no empty row";
    olSetTheme(&title, OLTheme{OLStyle::glass, OLAccent::teal, 999});
    EXPECT_EQ(title.heading()->text(), "Sign in");

    // A long signal heading shrinks before it elides; a glass one wraps.
    AuthTitle longTitle(QStringLiteral("A heading far too long for one line of the column"),
                        QStringLiteral("Backups aren't available yet"));
    longTitle.setFixedWidth(440);
    olSetTheme(&longTitle, OLTheme{OLStyle::signal, OLAccent::frost, 999});
    // Grabbing lays out and paints the title under the new theme before the heading is measured.
    grab(&longTitle);
    // Under signal the long heading keeps to one line, no taller than 1.3 times 64 pixels.
    EXPECT_EQ(longTitle.heading()->maxLines(), 1);
    EXPECT_LE(longTitle.heading()->sizeHint().height(), 64 * 1.3);
    olSetTheme(&longTitle, OLTheme{OLStyle::glass, OLAccent::frost, 999});
    grab(&longTitle);
    // Under glass the heading wraps, so it is taller at 440 pixels wide than at 4000.
    EXPECT_GT(longTitle.heading()->heightForWidth(440), longTitle.heading()->heightForWidth(4000));
}

} // namespace
} // namespace keldra::test
