#include "tests/integration/ScreenReaderSession.h"

namespace keldra::test {
namespace {

using namespace std::chrono_literals;

class ScreenReaderPasswords : public KeldraScreenReader {
protected:
    // Characters no name on these screens holds, so that one seen in an event can only have come from what
    // was typed.
    static constexpr const char* secret = "Qz7Xq";

    // Waits until the password field `name` is the focused element.
    void awaitFocusedField(pid_t pid, const QString& name) {
        treeWhen(pid, [&](const auto& tree) {
            const Element* field = find(tree, "password_text", name);
            return field && field->has(QStringLiteral("focused"));
        });
    }

    // Types the secret into the focused password field, and takes one character back, while a reader
    // listens: each change is told, as mask characters only; no event and not the field's text holds a
    // typed character. Then clears the field.
    void expectTypedMasked(pid_t pid, const QString& name) {
        SCOPED_TRACE(name.toStdString());
        const QString typed = QString::fromLatin1(secret);
        const QJsonArray sent = events(pid, 3, [&] {
            type(typed);
            press(QStringLiteral("BackSpace"));
        });
        int inserted = 0;
        int removed = 0;
        for (const QJsonValue event : sent) {
            const QJsonObject e = event.toObject();
            const QString kind = e[QStringLiteral("type")].toString();
            const QString data = e[QStringLiteral("data")].toString();
            for (const QChar c : typed) {
                EXPECT_FALSE(data.contains(c))
                    << kind.toStdString() << " tells '" << data.toStdString() << "'";
            }
            if (kind.startsWith(QStringLiteral("object:text-changed"))) {
                EXPECT_EQ(e[QStringLiteral("role")].toString(), QStringLiteral("password_text"));
                EXPECT_FALSE(data.isEmpty()) << kind.toStdString() << " tells no mask";
                EXPECT_EQ(data, QString(data.size(), data.front())) << "not a mask: " << data.toStdString();
                inserted += kind == QStringLiteral("object:text-changed:insert") ? 1 : 0;
                removed += kind == QStringLiteral("object:text-changed:delete") ? 1 : 0;
            }
        }
        EXPECT_EQ(inserted, typed.size()) << QJsonDocument(sent).toJson().toStdString();
        EXPECT_EQ(removed, 1) << QJsonDocument(sent).toJson().toStdString();
        const std::vector<Element> elements = tree(pid);
        const Element* field = find(elements, "password_text", name);
        ASSERT_NE(field, nullptr) << outline(elements);
        for (const QChar c : typed) {
            EXPECT_FALSE(field->text.value_or(QString()).contains(c)) << describe(*field);
        }
        // Cleared as a user clears it: the whole text taken back is told as masks too.
        const QJsonArray cleared = events(pid, 1.5, [&] {
            press(QStringLiteral("ctrl+a"));
            press(QStringLiteral("BackSpace"));
        });
        for (const QJsonValue event : cleared) {
            const QString data = event.toObject()[QStringLiteral("data")].toString();
            for (const QChar c : typed) {
                EXPECT_FALSE(data.contains(c)) << "clearing tells '" << data.toStdString() << "'";
            }
        }
    }
};

// Every password field (sign-in's password, set-up's passphrase and its repetition, the unlock screen's
// passphrase) read by a screen reader while the user types: it hears masks, never a typed character.
TEST_F(ScreenReaderPasswords, TypedCharactersAreNeverTold) {
    placeWindow({MainWindow::defaultWidth, MainWindow::defaultHeight});
    pid_t keldra = start();
    treeWhen(keldra, [&](const auto& tree) {
        const Element* field = find(tree, "text", QStringLiteral("Email"));
        return field && field->has(QStringLiteral("focused"));
    });
    type(QString::fromLatin1(email));
    press(QStringLiteral("Tab"));
    awaitFocusedField(keldra, QStringLiteral("Password"));
    expectTypedMasked(keldra, QStringLiteral("Password"));

    type(QString::fromLatin1(password));
    press(QStringLiteral("Return"));
    const QString first = QStringLiteral("Passphrase (at least 10 characters)");
    awaitFocusedField(keldra, first);
    expectTypedMasked(keldra, first);
    type(QString::fromLatin1(passphrase));
    press(QStringLiteral("Tab"));
    const QString again = QStringLiteral("Type it again");
    awaitFocusedField(keldra, again);
    expectTypedMasked(keldra, again);
    type(QString::fromLatin1(passphrase));
    // The passphrase made, not kept: the next start asks for it.
    std::vector<Element> elements;
    tabTo(keldra, elements, [](const Element& element) {
        return element.name == QStringLiteral("I understand a lost passphrase means lost files");
    });
    press(QStringLiteral("space"));
    press(QStringLiteral("Return"));
    treeWhen(keldra, [&](const auto& tree) {
        return find(tree, "password_text", first) == nullptr && find(tree, "password_text", again) == nullptr;
    });
    stop(keldra);

    keldra = start();
    const QString unlock = QStringLiteral("Keldra passphrase");
    awaitFocusedField(keldra, unlock);
    expectTypedMasked(keldra, unlock);
    stop(keldra);
}

} // namespace
} // namespace keldra::test
