#include "tests/integration/ScreenReaderSession.h"

namespace keldra::test {
namespace {

using namespace std::chrono_literals;

// Sign-in and two-factor in both styles, set-up's folders and schedule steps: titles are headings read
// before what follows them, the email field and then the code field the one focused element (not a frame
// around it too), the code field reads as editable text with what was typed, no icon is an element
// of its own, no events at rest; the folder rows are read before "Continue", also once a row was chosen; Tab
// enters the schedule picker at its choice and arrows move the focused segment.
TEST_F(KeldraScreenReader, SignInAndSetUp) {
    placeWindow({MainWindow::defaultWidth, MainWindow::defaultHeight});
    struct Style {
        OLStyle style;
        QString title;
        QString codeTitle;
    };
    // The account asks for a second factor.
    control().updateAccount({{"email", email}, {"two_factor_code", "246810"}});
    for (const Style& style :
         {Style{OLStyle::glass, QStringLiteral("Sign in"), QStringLiteral("Two-factor code")},
          Style{OLStyle::signal, QStringLiteral("Sign in."), QStringLiteral("Verify.")}}) {
        SCOPED_TRACE(style.title.toStdString());
        restyle(style.style);
        const pid_t keldra = start();
        // It opens in its email field.
        auto elements = treeWhen(keldra, [&](const auto& tree) {
            const Element* field = find(tree, "text", QStringLiteral("Email"));
            return find(tree, "heading", style.title) != nullptr && field &&
                   field->has(QStringLiteral("focused"));
        });
        expectOnlyFocused(elements, "text", QStringLiteral("Email"));
        expectAll(elements, {
                                {"heading", style.title},
                                {"label", QStringLiteral("Zero-knowledge")},
                                {"push_button", QStringLiteral("Sign in")},
                            });
        expectOrder(elements,
                    {{style.title, QStringLiteral("Encrypted on your computer")},
                     {QStringLiteral("Encrypted on your computer"), QStringLiteral("Zero-knowledge")}});
        expectNoIcons(elements);
        expectQuiet(keldra);

        // The email typed, then a wrong password: its error is spoken as it appears (a notification told
        // as showing), as it is again for another wrong password.
        type(QString::fromLatin1(email));
        press(QStringLiteral("Tab"));
        for (int attempt = 0; attempt < 2; ++attempt) {
            const QJsonArray wrong = eventsUntil(keldra, 30, QStringLiteral("notification"), [&] {
                press(QStringLiteral("ctrl+a"));
                type(QStringLiteral("not the password"));
                press(QStringLiteral("Return"));
            });
            EXPECT_FALSE(notificationTold(wrong).isEmpty())
                << "no notification told after a wrong password:\n"
                << QJsonDocument(wrong).toJson().toStdString();
        }
        // Then the password: the portal asks for the code, on a screen that tells each name once.
        const QJsonArray arrival = eventsUntil(keldra, 30, QStringLiteral("notification"), [&] {
            press(QStringLiteral("ctrl+a"));
            type(QString::fromLatin1(password));
            press(QStringLiteral("Return"));
        });
        EXPECT_EQ(notificationTold(arrival), style.codeTitle);
        // (In the signal style the heading is named twice as the screen is built, the glass name then the
        // signal one, which a reader that reads the name late cannot tell from a repetition.)
        if (style.style == OLStyle::glass) {
            expectNoNameToldAgain(arrival);
        }
        treeWhen(keldra, [&](const auto& tree) { return find(tree, "heading", style.codeTitle) != nullptr; });
        // A wrong code: its error is spoken too.
        const QJsonArray wrongCode =
            eventsUntil(keldra, 30, QStringLiteral("notification"), [&] { type(QStringLiteral("135790")); });
        EXPECT_FALSE(notificationTold(wrongCode).isEmpty())
            << "no notification told after a wrong code:\n"
            << QJsonDocument(wrongCode).toJson().toStdString();
        treeWhen(keldra, [&](const auto& tree) {
            const Element* field = find(tree, "text", QStringLiteral("Six-digit code"));
            return field && field->text == QString();
        });
        type(QStringLiteral("246"));
        elements = treeWhen(keldra, [&](const auto& tree) {
            const Element* field = find(tree, "text", QStringLiteral("Six-digit code"));
            return field && field->text == QStringLiteral("246");
        });
        expectAll(elements, {
                                {"heading", style.codeTitle},
                                {"text",
                                 QStringLiteral("Six-digit code"),
                                 {QStringLiteral("editable"), QStringLiteral("focused")}},
                                {"push_button", QStringLiteral("Verify"), {}, {QStringLiteral("enabled")}},
                            });
        expectOnlyFocused(elements, "text", QStringLiteral("Six-digit code"));
        expectOrder(elements, {{style.codeTitle, QStringLiteral("Six-digit code")},
                               {QStringLiteral("Six-digit code"), QStringLiteral("Verify")}});
        expectNoIcons(elements);
        // A digit typed is told as that digit inserted, not as the whole code replaced.
        const QJsonArray typed = events(keldra, 1.5, [&] { type(QStringLiteral("8")); });
        QStringList told;
        for (const QJsonValue event : typed) {
            const QJsonObject e = event.toObject();
            if (e[QStringLiteral("type")].toString().startsWith(QStringLiteral("object:text-changed"))) {
                told << e[QStringLiteral("type")].toString() + u' ' + e[QStringLiteral("data")].toString();
            }
        }
        EXPECT_EQ(told, QStringList{QStringLiteral("object:text-changed:insert 8")});
        stop(keldra);
    }
    control().updateAccount({{"email", email}, {"two_factor_code", nullptr}});

    // Signed in, the passphrase made and the computer named: the next start opens on the folders (signal,
    // from above).
    ASSERT_NO_FATAL_FAILURE(namedAtSetUp(true));
    const pid_t keldra = start();
    auto elements = treeWhen(keldra, [&](const auto& tree) {
        return find(tree, "check_box", QStringLiteral("Back up Documents")) != nullptr;
    });
    const std::vector<Order> folders{
        {QStringLiteral("Folders."), QStringLiteral("Back up Documents")},
        {QStringLiteral("Back up Documents"), QStringLiteral("Back up Pictures")},
        {QStringLiteral("Back up Pictures"), QStringLiteral("Add another folder or drive…")},
        {QStringLiteral("Add another folder or drive…"), QStringLiteral("Continue")}};
    expectOrder(elements, folders);
    // A row chosen with Space is made anew: its replacement keeps its place in the reading.
    tabTo(keldra, elements,
          [](const Element& element) { return element.name == QStringLiteral("Back up Documents"); });
    press(QStringLiteral("space"));
    elements = treeWhen(keldra, [&](const auto& tree) {
        const Element* row = find(tree, "check_box", QStringLiteral("Back up Documents"));
        return row && row->has(QStringLiteral("checked"));
    });
    expectOrder(elements, folders);
    tabTo(keldra, elements,
          [](const Element& element) { return element.name == QStringLiteral("Continue"); });
    press(QStringLiteral("space"));

    elements = treeWhen(keldra, [&](const auto& tree) {
        return find(tree, "panel", QStringLiteral("When to back up")) != nullptr;
    });
    expectAll(elements, {
                            {"heading", QStringLiteral("Schedule.")},
                            {"radio_button", QStringLiteral("Daily"), {QStringLiteral("checked")}},
                            {"radio_button", QStringLiteral("Hourly"), {}, {QStringLiteral("checked")}},
                            {"check_box", QStringLiteral("Open at login"), {QStringLiteral("checked")}},
                        });
    expectArrowsMoveFocus(keldra, "panel", QStringLiteral("When to back up"), QStringLiteral("Daily"),
                          QStringLiteral("Weekly"));
    stop(keldra);
}

} // namespace
} // namespace keldra::test
