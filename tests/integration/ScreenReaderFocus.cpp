// What a screen reader hears when a screen arrives: the keldra program, driven by keys from outside, is
// read over AT-SPI after each arrival, and exactly one of its elements is focused (none would leave the
// reader silent about the change; two would make it read the wrong one).

#include "app/model/AppModel.h"
#include "desktop/MainWindow.h"
#include "tests/integration/ScreenReaderSession.h"
#include "tests/support/QtApp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <string>

namespace keldra::test {
namespace {

using namespace std::chrono_literals;

class ScreenReaderFocus : public KeldraScreenReader {
protected:
    // The program's focused elements as "role 'name'", read from outside.
    static QStringList focused(pid_t pid) {
        QProcess reader;
        reader.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(KELDRA_SOURCE_DIR "/tests/integration/atspi-tree.py"),
                      QString::number(pid), QStringLiteral("focused")});
        EXPECT_TRUE(runUntil([&] { return reader.state() == QProcess::NotRunning; }, 60s));
        const QJsonObject answer = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
        EXPECT_FALSE(answer.contains(QStringLiteral("error")))
            << answer[QStringLiteral("error")].toString().toStdString();
        QStringList found;
        for (const QJsonValue element : answer[QStringLiteral("focused")].toArray()) {
            const QJsonObject object = element.toObject();
            found << object[QStringLiteral("role")].toString() + QStringLiteral(" '") +
                         object[QStringLiteral("name")].toString() + QStringLiteral("'");
        }
        return found;
    }

    // Waits until `expected` ("role 'name'") is the one element focused; fails with what is focused else.
    static void expectOnlyFocused(pid_t pid, const QString& expected) {
        QStringList found;
        const bool reached = runUntil(
            [&] {
                found = focused(pid);
                return found == QStringList{expected};
            },
            30s);
        EXPECT_TRUE(reached) << "focused: " << found.join(QStringLiteral(", ")).toStdString()
                             << "; expected only " << expected.toStdString();
    }

    // Waits until exactly one element is focused, another than `before` (the screen has changed); what it is.
    static QString oneFocusedAfter(pid_t pid, const QString& before) {
        QStringList found;
        const bool one = runUntil(
            [&] {
                found = focused(pid);
                return found.size() == 1 && found.front() != before;
            },
            30s);
        EXPECT_TRUE(one) << "focused: " << found.join(QStringLiteral(", ")).toStdString()
                         << " (before: " << before.toStdString() << ")";
        return found.size() == 1 ? found.front() : QString();
    }
};

// The unlock screen, set-up's folders and schedule steps, the main window after "Start first backup", the
// unlock screen again after locking and the window after unlocking, each reached by keys: one focused element
// each time; on the unlock screen the passphrase field alone (not its frame too), after unlocking the first
// control of the page (the Overview's search field).
TEST_F(ScreenReaderFocus, EachArrivalFocusesOneElement) {
    writeFile(home() / "Documents" / "letter.txt", "dear");
    // Signed in, the passphrase made (not kept) and the computer named: once unlocked, the program resumes
    // set-up at the folders step.
    ASSERT_NO_FATAL_FAILURE(namedAtSetUp(false));
    placeWindow({MainWindow::defaultWidth, MainWindow::defaultHeight});
    const pid_t keldra = start();
    const QString passphraseField = QStringLiteral("password_text 'Keldra passphrase'");
    const QString overviewSearch = QStringLiteral("text 'Search backed-up files'");
    // It opens on the unlock screen (the key is not kept): the passphrase, then the set-up it resumes.
    {
        SCOPED_TRACE("the unlock screen");
        expectOnlyFocused(keldra, passphraseField);
    }
    type(QString::fromLatin1(passphrase));
    press(QStringLiteral("Return"));
    QString now = passphraseField;
    {
        SCOPED_TRACE("set-up step 3, resumed after unlocking");
        now = oneFocusedAfter(keldra, now);
    }
    {
        SCOPED_TRACE("set-up step 4 after Return");
        // Space ticks the folder focused first (Documents), so that Continue takes the Return once the
        // folder is among those backed up (until then there is nothing to continue with).
        press(QStringLiteral("space"));
        treeWhen(keldra, [](const auto& tree) {
            const Element* row = find(tree, "check_box", QStringLiteral("Back up Documents"));
            return row && row->has(QStringLiteral("checked")) && row->has(QStringLiteral("focused"));
        });
        press(QStringLiteral("Return"));
        now = oneFocusedAfter(keldra, now);
    }
    {
        SCOPED_TRACE("the main window after Return on \"Start first backup\"");
        press(QStringLiteral("Return"));
        now = oneFocusedAfter(keldra, now);
    }
    {
        SCOPED_TRACE("the unlock screen after locking");
        press(QStringLiteral("ctrl+shift+l"));
        expectOnlyFocused(keldra, passphraseField);
    }
    {
        SCOPED_TRACE("the window after unlocking");
        type(QString::fromLatin1(passphrase));
        press(QStringLiteral("Return"));
        expectOnlyFocused(keldra, overviewSearch);
    }
    stop(keldra);
}

// Signed in by keys where the computer's location can't be confirmed and the Keldra's country rule destroys
// it: set-up's step that waits arrives with its one control, "Try again", focused, and Space on it goes on
// once the location is known. The device step's choices, an earlier backup to continue or a new one, are a
// group of radio buttons: Shift+Tab from the name field reaches the chosen one, and the arrows choose.
TEST_F(ScreenReaderFocus, SetUpWaitsOnTryAgainAndItsChoicesFollowTheArrows) {
    control().updateAccount(
        {{"email", email}, {"geo_rule", {{"enabled", true}, {"action", "destroy"}, {"countries", {"PT"}}}}});
    control().setCountry(std::nullopt);
    const auto backups = control().createFolder(email, "Backups");
    control().createFolder(email, "Office", backups.at("id").get<std::int64_t>());
    placeWindow({MainWindow::defaultWidth, MainWindow::defaultHeight});
    const pid_t keldra = start();
    expectOnlyFocused(keldra, QStringLiteral("text 'Email'"));
    type(QString::fromLatin1(email));
    press(QStringLiteral("Tab"));
    expectOnlyFocused(keldra, QStringLiteral("password_text 'Password'"));
    type(QString::fromLatin1(password));
    press(QStringLiteral("Return"));
    {
        SCOPED_TRACE("the step that waits");
        expectOnlyFocused(keldra, QStringLiteral("push_button 'Try again'"));
    }
    control().setCountry("DE");
    press(QStringLiteral("space"));
    expectOnlyFocused(keldra, QStringLiteral("password_text 'Passphrase (at least 10 characters)'"));
    type(QString::fromLatin1(passphrase));
    press(QStringLiteral("Tab"));
    type(QString::fromLatin1(passphrase));
    press(QStringLiteral("Tab"));
    press(QStringLiteral("space"));
    treeWhen(keldra, [](const auto& tree) {
        const Element* box =
            find(tree, "check_box", QStringLiteral("I understand a lost passphrase means lost files"));
        return box && box->has(QStringLiteral("checked"));
    });
    press(QStringLiteral("Return"));
    expectOnlyFocused(keldra, QStringLiteral("text 'Computer name'"));

    const QString office = QString::fromUtf8("Continue \u201COffice\u201D");
    const QString fresh = QStringLiteral("Start a new backup for this computer");
    // The chosen choice focused and checked, the other not checked; the name field only with a new backup.
    const auto chosen = [&](const QString& name, const QString& other, bool nameField) {
        SCOPED_TRACE(name.toStdString());
        treeWhen(keldra, [&](const auto& tree) {
            const Element* now = find(tree, "radio_button", name);
            const Element* then = find(tree, "radio_button", other);
            return now && then && now->has(QStringLiteral("checked")) &&
                   now->has(QStringLiteral("focused")) && !then->has(QStringLiteral("checked")) &&
                   (find(tree, "text", QStringLiteral("Computer name")) != nullptr) == nameField;
        });
    };
    {
        SCOPED_TRACE("Shift+Tab from the name field");
        press(QStringLiteral("shift+Tab"));
        chosen(fresh, office, true);
    }
    {
        SCOPED_TRACE("Up");
        press(QStringLiteral("Up"));
        chosen(office, fresh, false);
    }
    {
        SCOPED_TRACE("Down");
        press(QStringLiteral("Down"));
        chosen(fresh, office, true);
    }
    stop(keldra);
}

} // namespace
} // namespace keldra::test
