#include "tests/integration/ScreenReaderSession.h"

#include <map>

namespace keldra::test {
namespace {

using namespace std::chrono_literals;

// The pages turned with the keyboard, heard from outside as a screen reader hears them: the page arriving
// tells a reader that it shows once, not each of its elements (a page of hundreds of elements turned during
// a run kept a reader busy past the next key), and the page going tells nothing element by element.
TEST_F(KeldraScreenReader, APageTurnedTellsItsShowingOnceNotPerElement) {
    writeFile(home() / "Projects" / "plan.txt", "first plan");
    ASSERT_NO_FATAL_FAILURE(backedUpOnce(home() / "Projects"));
    placeWindow({MainWindow::defaultWidth, MainWindow::defaultHeight});
    const pid_t keldra = start();
    treeWhenPageShown(keldra, QStringLiteral("Overview"));

    const std::pair<const char*, const char*> pages[] = {
        {"ctrl+4", "Activity"}, {"ctrl+2", "Backups"}, {"ctrl+1", "Overview"}};
    for (const auto& [keys, page] : pages) {
        SCOPED_TRACE(page);
        // Long enough for a loaded machine to turn the page within it: its arrival must be among what was
        // heard. What the turn tells comes with the arrival; two quiet seconds after it, the turn is over.
        const QJsonArray sent = eventsUntilArrived(keldra, 8, QString::fromLatin1(page), 2,
                                                   [&] { press(QString::fromLatin1(keys)); });
        std::map<QString, int> showing;
        int told = 0;
        bool arrived = false;
        for (const QJsonValue event : sent) {
            const QJsonObject e = event.toObject();
            const QString type = e[QStringLiteral("type")].toString();
            if (type == QStringLiteral("object:state-changed:showing")) {
                ++told;
                ++showing[e[QStringLiteral("role")].toString() + QStringLiteral(" '") +
                          e[QStringLiteral("name")].toString() + QStringLiteral("' ") +
                          QString::number(e[QStringLiteral("detail1")].toInt())];
            }
            arrived = arrived || (type == QStringLiteral("object:state-changed:selected") &&
                                  e[QStringLiteral("detail1")].toInt() == 1 &&
                                  e[QStringLiteral("name")].toString() == QString::fromLatin1(page));
        }
        ASSERT_TRUE(arrived) << "the page's arrival was not heard";
        const std::vector<Element> elements = tree(keldra);
        QString heard;
        for (const auto& [what, times] : showing) {
            heard += what + QStringLiteral(" x") + QString::number(times) + QStringLiteral("; ");
        }
        std::printf("figure: %s: %d showing events for a page of %zu elements\n", page, told,
                    elements.size());
        // The new page, the old one, and a few single elements (a notification) at most.
        EXPECT_LE(told, 6) << heard.toStdString();
    }
    stop(keldra);
}

// A screen that takes the window's place, heard from outside: its heading's notification, then one focus,
// its control's. No focus for a control of the screen that went (defunct by the time a reader reads it, it
// took the reader's focus without a word), and no caret or selection of the new field before its focus (a
// reader meeting a caret moved in a field already focused takes it for the focus, unsaid).
class ScreenArrival : public KeldraScreenReader {
protected:
    // `keys` pressed, the screen headed `heading` arrives with `field` focused. `item`: the menu item the
    // keys choose, which the menu tells focused as they pick it.
    void expectArrival(pid_t keldra, const char* keys, const QString& heading, const QString& field,
                       const QString& item = {}) {
        SCOPED_TRACE(heading.toStdString() + " after " + keys);
        const QJsonArray sent =
            eventsUntilFocused(keldra, 30, field, 1, [&] { press(QString::fromLatin1(keys)); });
        int headingAt = -1;
        int focus = -1;
        for (int at = 0; at < sent.size(); ++at) {
            const QJsonObject e = sent[at].toObject();
            const QString type = e[QStringLiteral("type")].toString();
            const QString name = e[QStringLiteral("name")].toString();
            if (isFocusEvent(e) && !(e[QStringLiteral("role")].toString() == u"menu_item" && name == item)) {
                // One gone by the time it is read (the old screen's) reads as "defunct", with no name.
                EXPECT_EQ(name.toStdString(), field.toStdString())
                    << "a focus told for another element, "
                    << e[QStringLiteral("role")].toString().toStdString() << ", at " << at;
                focus = focus < 0 && name == field ? at : focus;
            }
            if (type == QStringLiteral("object:state-changed:showing") &&
                e[QStringLiteral("role")].toString() == QStringLiteral("notification") && name == heading &&
                headingAt < 0) {
                headingAt = at;
            }
            if ((type == QStringLiteral("object:text-caret-moved") ||
                 type == QStringLiteral("object:text-selection-changed")) &&
                name == field) {
                EXPECT_GE(focus, 0) << type.toStdString() << " before the field's focus, at " << at;
            }
        }
        ASSERT_GE(focus, 0) << "the field's focus was not told";
        EXPECT_GE(headingAt, 0) << "the heading was not told";
        EXPECT_LT(headingAt, focus) << "the heading comes before the focus";
    }

    // Waits until the field of `role` named `name` has the focus.
    void focusedOn(pid_t keldra, const char* role, const QString& name) {
        treeWhen(keldra, [&](const auto& tree) {
            const Element* field = find(tree, role, name);
            return field && field->has(QStringLiteral("focused"));
        });
    }
};

// Locked from the Overview; unlocked, the passphrase typed into its field; locked again from the Overview's
// search field, which had the focus.
TEST_F(ScreenArrival, LockAndUnlock) {
    writeFile(home() / "Projects" / "plan.txt", "first plan");
    ASSERT_NO_FATAL_FAILURE(backedUpOnce(home() / "Projects"));
    placeWindow({MainWindow::defaultWidth, MainWindow::defaultHeight});
    const pid_t keldra = start();
    treeWhenPageShown(keldra, QStringLiteral("Overview"));
    const QString unlock = QStringLiteral("Unlock your Keldra");
    const QString passphraseField = QStringLiteral("Keldra passphrase");
    ASSERT_NO_FATAL_FAILURE(expectArrival(keldra, "ctrl+shift+l", unlock, passphraseField));
    focusedOn(keldra, "password_text", passphraseField);
    type(QString::fromLatin1(passphrase));
    ASSERT_NO_FATAL_FAILURE(expectArrival(keldra, "Return", QStringLiteral("Overview"),
                                          QStringLiteral("Search backed-up files")));
    ASSERT_NO_FATAL_FAILURE(expectArrival(keldra, "ctrl+shift+l", unlock, passphraseField));
    stop(keldra);
}

// The menu bar by keys: F10 opens the first menu and one Escape closes it, the focus back on the control that
// had it, and only that control told focused (not the bar's first menu, "File", on the way); then Backup ›
// Lock Keldra, which removes that control: the unlock screen arrives as it does by its shortcut, no focus
// told for the page that went.
TEST_F(ScreenArrival, TheMenuBarTellsOnlyTheFocusItLeaves) {
    writeFile(home() / "Projects" / "plan.txt", "first plan");
    ASSERT_NO_FATAL_FAILURE(backedUpOnce(home() / "Projects"));
    placeWindow({MainWindow::defaultWidth, MainWindow::defaultHeight});
    const pid_t keldra = start();
    treeWhenPageShown(keldra, QStringLiteral("Overview"));
    const std::vector<Element> withFocus = treeWhen(keldra, [](const auto& tree) {
        const Element* now = focused(tree);
        return now && !now->name.isEmpty();
    });
    ASSERT_TRUE(focused(withFocus));
    const Element had = *focused(withFocus);
    // A menu is open once its item shows.
    const auto menuOpen = [&](const QString& item) {
        treeWhen(keldra, [&](const auto& tree) {
            return std::any_of(tree.begin(), tree.end(), [&](const Element& element) {
                return element.name == item && element.has(QStringLiteral("showing"));
            });
        });
    };

    press(QStringLiteral("F10"));
    menuOpen(QStringLiteral("Quit"));
    {
        SCOPED_TRACE("Escape after F10");
        const QJsonArray sent =
            eventsUntilFocused(keldra, 30, had.name, 1, [&] { press(QStringLiteral("Escape")); });
        int told = 0;
        for (const QJsonValue event : sent) {
            const QJsonObject e = event.toObject();
            if (isFocusEvent(e)) {
                ++told;
                EXPECT_EQ(e[QStringLiteral("name")].toString().toStdString(), had.name.toStdString())
                    << "a focus told for another element, "
                    << e[QStringLiteral("role")].toString().toStdString();
            }
        }
        EXPECT_GE(told, 1) << "the focus given back was not told";
    }

    press(QStringLiteral("alt+b"));
    menuOpen(QStringLiteral("Lock Keldra"));
    ASSERT_NO_FATAL_FAILURE(expectArrival(keldra, "l", QStringLiteral("Unlock your Keldra"),
                                          QStringLiteral("Keldra passphrase"),
                                          QStringLiteral("Lock Keldra")));
    stop(keldra);
}

// The window's first screen, heard by a reader listening from before the program starts: its heading's
// notification, then its field's focus, not the other way round. Then signed in by keys, the passphrase made
// and the computer named: from the sign-in's password field to the passphrase's, and from the passphrase
// step to the computer's name.
TEST_F(ScreenArrival, SignInAndSetUpSteps) {
    placeWindow({MainWindow::defaultWidth, MainWindow::defaultHeight});
    const std::unique_ptr<QProcess> listener(reader(0, {QStringLiteral("listen")}));
    untilListening(*listener);
    const pid_t keldra = start();
    std::vector<QJsonObject> told;
    const auto firstTold = [&](const std::function<bool(const QJsonObject&)>& wanted) {
        const auto found = std::find_if(told.begin(), told.end(), wanted);
        return found == told.end() ? -1 : static_cast<int>(found - told.begin());
    };
    const auto heading = [](const QJsonObject& e) {
        return e[QStringLiteral("type")].toString() == QStringLiteral("object:state-changed:showing") &&
               e[QStringLiteral("detail1")].toInt() == 1 &&
               e[QStringLiteral("role")].toString() == QStringLiteral("notification") &&
               e[QStringLiteral("name")].toString() == QStringLiteral("Sign in");
    };
    const auto field = [](const QJsonObject& e) {
        return isFocusEvent(e) && e[QStringLiteral("name")].toString() == QStringLiteral("Email");
    };
    runUntil(
        [&] {
            listener->waitForReadyRead(50);
            while (listener->canReadLine()) {
                const QJsonObject event = QJsonDocument::fromJson(listener->readLine()).object();
                if (event[QStringLiteral("pid")].toInt() == keldra)
                    told.push_back(event);
            }
            return firstTold(heading) >= 0 && firstTold(field) >= 0;
        },
        30s);
    listener->closeWriteChannel();
    listener->waitForFinished(10000);
    EXPECT_GE(firstTold(heading), 0) << "the heading was not told";
    EXPECT_GE(firstTold(field), 0) << "the field's focus was not told";
    EXPECT_LT(firstTold(heading), firstTold(field)) << "the field was told before the heading";
    focusedOn(keldra, "text", QStringLiteral("Email"));
    type(QString::fromLatin1(email));
    press(QStringLiteral("Tab"));
    focusedOn(keldra, "password_text", QStringLiteral("Password"));
    type(QString::fromLatin1(password));
    const QString passphraseField = QStringLiteral("Passphrase (at least 10 characters)");
    ASSERT_NO_FATAL_FAILURE(
        expectArrival(keldra, "Return", QStringLiteral("Create a Keldra passphrase"), passphraseField));
    focusedOn(keldra, "password_text", passphraseField);
    type(QString::fromLatin1(passphrase));
    press(QStringLiteral("Tab"));
    type(QString::fromLatin1(passphrase));
    // The loss understood (the box after the repetition).
    press(QStringLiteral("Tab"));
    press(QStringLiteral("space"));
    ASSERT_NO_FATAL_FAILURE(expectArrival(keldra, "Return", QStringLiteral("Name this computer"),
                                          QStringLiteral("Computer name")));
    stop(keldra);
}

} // namespace
} // namespace keldra::test
