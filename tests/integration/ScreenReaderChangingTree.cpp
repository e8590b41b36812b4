#include "screens/root/RootView.h"
#include "tests/integration/ScreenReaderSession.h"
#include "tests/integration/WindowSteps.h"

#include <QFile>
#include <cstdio>
#include <sys/wait.h>

namespace keldra::test {
namespace {

using namespace std::chrono_literals;

// Screen readers and their helpers reading the program's tree while it changes under them. A reader counts
// an element's children and asks for them one by one; meanwhile the window may have taken some away (a
// scroll bar hidden as a page shrank). Qt 6.4's scroll areas read such a child past the end of their list,
// and the program died: every child asked past the last is none, and the program stays up.
class ReadersWhileChanging : public KeldraScreenReader {
protected:
    // The program is still running; one that ended (a crash) ends the test with how it ended. A crash
    // caught by the sanitizers ends it with exit code 1, its report in the test's output.
    static void expectUp(pid_t pid) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0)
            << (WIFSIGNALED(status) ? "keldra died of signal " + std::to_string(WTERMSIG(status))
                                    : "keldra ended with exit code " + std::to_string(WEXITSTATUS(status)));
    }

    // Every element of the tree asked for the child at its count and past it answers none, and the program
    // stays up. How many elements of each role were asked is added to `asked`.
    void expectNoChildPastTheLast(pid_t pid, std::map<QString, int>& asked) {
        std::unique_ptr<QProcess> process(reader(pid, {QStringLiteral("past")}));
        EXPECT_TRUE(process->waitForFinished(60000));
        const QJsonObject result = QJsonDocument::fromJson(process->readAllStandardOutput()).object();
        ASSERT_NO_FATAL_FAILURE(expectUp(pid));
        ASSERT_TRUE(result.contains(QStringLiteral("asked")))
            << QJsonDocument(result).toJson().toStdString() << process->readAllStandardError().toStdString();
        const QJsonObject roles = result[QStringLiteral("asked")].toObject();
        for (auto role = roles.begin(); role != roles.end(); ++role) {
            asked[role.key()] += role.value().toInt();
        }
        for (const QJsonValue answer : result[QStringLiteral("answered")].toArray()) {
            ADD_FAILURE() << "a child past the last: "
                          << QJsonDocument(answer.toObject()).toJson(QJsonDocument::Compact).toStdString();
        }
    }

    // Waits until the element of `role` named `name` is shown and has the focus.
    void focusedOn(pid_t pid, const char* role, const QString& name) {
        treeWhen(pid, [&](const auto& tree) {
            const Element* element = find(tree, role, name);
            return element && element->has(QStringLiteral("focused"));
        });
    }

    // Waits until the button of `page` reads selected: the page is shown. Signal's top bar names its pages
    // in capitals.
    void pageShown(pid_t pid, const QString& page) {
        treeWhen(pid, [&](const auto& tree) {
            return std::any_of(tree.begin(), tree.end(), [&](const Element& element) {
                return element.role == QLatin1String("push_button") &&
                       (element.name == page || element.name == page.toUpper()) &&
                       element.has(QStringLiteral("showing")) && element.has(QStringLiteral("selected"));
            });
        });
    }

    // Waits until a run has sent the Keldra `files` files and has ended: the Backup menu's "Back up now"
    // can be chosen again. Whatever the style, the menu reads the same.
    void runEnded(pid_t pid, std::size_t files) {
        EXPECT_TRUE(runUntil([&] { return control().files(email).size() == files; }, 60s))
            << control().files(email).size() << " files in the Keldra";
        treeWhen(pid, [](const auto& tree) {
            return std::any_of(tree.begin(), tree.end(), [](const Element& element) {
                return element.role == QLatin1String("menu_item") && element.name == u"Back up now" &&
                       element.has(QStringLiteral("enabled"));
            });
        });
    }
};

// Every element a reader meets on each page, each Settings tab and Qt's file dialog, asked for a child past
// its last (a reader that counted the children before some went): none is given, and the program stays up.
// Scroll areas, kit controls with drawn items, lists and Qt's dialog views are among those asked.
TEST_F(ReadersWhileChanging, AChildAskedPastTheLastIsNone) {
    writeFile(home() / "Projects" / "plan.txt", "first plan");
    ASSERT_NO_FATAL_FAILURE(backedUpOnce(home() / "Projects"));
    placeWindow({MainWindow::defaultWidth, MainWindow::defaultHeight});
    const pid_t keldra = start();
    treeWhenPageShown(keldra, QStringLiteral("Overview"));
    std::map<QString, int> asked;
    const std::pair<const char*, const char*> pages[] = {{"ctrl+1", "Overview"},
                                                         {"ctrl+2", "Backups"},
                                                         {"ctrl+3", "Restore"},
                                                         {"ctrl+4", "Activity"},
                                                         {"ctrl+5", "Settings"}};
    for (const auto& [keys, page] : pages) {
        SCOPED_TRACE(page);
        press(QString::fromLatin1(keys));
        treeWhenPageShown(keldra, QString::fromLatin1(page));
        ASSERT_NO_FATAL_FAILURE(expectNoChildPastTheLast(keldra, asked));
    }
    for (const char* tab : {"General", "Encryption", "Appearance", "Account"}) {
        SCOPED_TRACE(tab);
        pressNamed(keldra, QString::fromLatin1(tab), {}, QStringLiteral("page_tab"));
        treeWhen(keldra, [&](const auto& tree) {
            const Element* chosen = find(tree, "page_tab", QString::fromLatin1(tab));
            return chosen && chosen->has(QStringLiteral("selected"));
        });
        ASSERT_NO_FATAL_FAILURE(expectNoChildPastTheLast(keldra, asked));
    }
    // Qt's file dialog: its lists of places and files, its fields and its pickers.
    openAddDriveDialog(keldra, QStringLiteral("showing"));
    {
        SCOPED_TRACE("the file dialog");
        ASSERT_NO_FATAL_FAILURE(expectNoChildPastTheLast(keldra, asked));
    }
    std::string roles;
    for (const auto& [role, times] : asked) {
        roles += role.toStdString() + " " + std::to_string(times) + ", ";
    }
    std::printf("figure: children asked past the last, by role: %s\n", roles.c_str());
    // A shown scroll bar is read inside its scroll area.
    EXPECT_GT(asked[QStringLiteral("scroll_bar")], 0)
        << "no scroll area with its scroll bar was asked: " << roles;
    EXPECT_GT(asked[QStringLiteral("page_tab_list")], 0) << roles;
    EXPECT_GT(asked[QStringLiteral("list")], 0) << roles;
    EXPECT_GT(asked[QStringLiteral("combo_box")], 0) << roles;
    press(QStringLiteral("Escape"));
    stop(keldra);
}

// The readers of a user with a screen reader, while the window goes through what a user does: a reader's
// listener (window, focus and state events), and a helper walking the whole tree without pause (names,
// roles, states, values, text, relations, children). The window meanwhile: the unlock screen and set-up's
// steps arriving, the first run starting and ending in glass, Settings' page tabs pressed 60 times over
// AT-SPI (a reader's activate) and by keys, the style switched to signal and a run started and ended
// there, pages switched, locked and unlocked, and signed out. The program stays up throughout.
TEST_F(ReadersWhileChanging, AReaderAndAWalkerWhileTheWindowChanges) {
    writeFile(home() / "Documents" / "letter.txt", "dear");
    // Signed in, the passphrase made (not kept) and the computer named: the program opens on the unlock
    // screen and then resumes set-up at its folders.
    ASSERT_NO_FATAL_FAILURE(namedAtSetUp(false));
    // At its smallest the window scrolls more of its pages, whose scroll bars come and go as the pages turn.
    placeWindow({RootView::minimumWidth, RootView::minimumHeight});
    const pid_t keldra = start();

    // The reader's listener writes what it hears to a file: a pipe left unread would hold it up.
    const QString heard = QString::fromStdString((home().parent_path() / "heard.jsonl").string());
    QProcess listener;
    listener.setStandardOutputFile(heard);
    listener.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(KELDRA_SOURCE_DIR "/tests/integration/atspi-tree.py"), QStringLiteral("0"),
                    QStringLiteral("listen")});
    untilListening(listener);
    std::unique_ptr<QProcess> walker(reader(keldra, {QStringLiteral("walk")}));
    untilListening(*walker);

    {
        SCOPED_TRACE("unlocked, then set-up resumed and finished");
        const QString passphraseField = QStringLiteral("Keldra passphrase");
        focusedOn(keldra, "password_text", passphraseField);
        type(QString::fromLatin1(passphrase));
        press(QStringLiteral("Return"));
        // Space ticks the folder focused first (Documents); Return continues to the schedule, whose Return
        // starts the first backup.
        focusedOn(keldra, "check_box", QStringLiteral("Back up Documents"));
        press(QStringLiteral("space"));
        treeWhen(keldra, [](const auto& tree) {
            const Element* row = find(tree, "check_box", QStringLiteral("Back up Documents"));
            return row && row->has(QStringLiteral("checked"));
        });
        press(QStringLiteral("Return"));
        treeWhen(keldra, [](const auto& tree) {
            return find(tree, "push_button", QStringLiteral("Start first backup")) != nullptr;
        });
        press(QStringLiteral("Return"));
        runEnded(keldra, 1);
        ASSERT_NO_FATAL_FAILURE(expectUp(keldra));
    }

    const QString tabs[] = {QStringLiteral("General"), QStringLiteral("Backup"), QStringLiteral("Encryption"),
                            QStringLiteral("Appearance"), QStringLiteral("Account")};
    constexpr int tabCount = static_cast<int>(std::size(tabs));
    const auto tabChosen = [&](const QString& tab) {
        treeWhen(keldra, [&](const auto& tree) {
            const Element* chosen = find(tree, "page_tab", tab);
            return chosen && chosen->has(QStringLiteral("selected"));
        });
    };
    {
        SCOPED_TRACE("Settings' tabs pressed by a reader and by keys");
        press(QStringLiteral("ctrl+5"));
        pageShown(keldra, QStringLiteral("Settings"));
        // The keys go to the strip of tabs, where Tab enters at the chosen tab.
        std::vector<Element> elements;
        const Element* entered = tabTo(keldra, elements, [](const Element& element) {
            return element.parentRole == QLatin1String("page_tab_list");
        });
        ASSERT_TRUE(entered);
        int ring =
            static_cast<int>(std::find(std::begin(tabs), std::end(tabs), entered->name) - std::begin(tabs));
        ASSERT_LT(ring, tabCount) << describe(*entered);
        // Each press turns the page at once, the next press not waiting for it: the helper's walk meets
        // pages half made and half gone.
        for (int turn = 0; turn < 60; ++turn) {
            if (turn % 2 == 0) {
                ring = (ring + 2) % tabCount;
                pressNamed(keldra, tabs[ring], {}, QStringLiteral("page_tab"));
            } else {
                const bool right = ring < tabCount - 1;
                ring += right ? 1 : -1;
                press(right ? QStringLiteral("Right") : QStringLiteral("Left"));
                press(QStringLiteral("space"));
            }
            ASSERT_NO_FATAL_FAILURE(expectUp(keldra)) << "after " << turn + 1 << " presses";
        }
        tabChosen(tabs[ring]);
        ASSERT_NO_FATAL_FAILURE(expectUp(keldra));
    }

    {
        SCOPED_TRACE("signal chosen, its pages turned, and a run there");
        pressNamed(keldra, QStringLiteral("Appearance"), {}, QStringLiteral("page_tab"));
        const QString signal = QStringLiteral("Signal style");
        treeWhen(keldra, [&](const auto& tree) {
            return std::any_of(tree.begin(), tree.end(), [&](const Element& element) {
                return element.name == signal && element.has(QStringLiteral("showing"));
            });
        });
        pressNamed(keldra, signal);
        treeWhen(keldra, [&](const auto& tree) {
            return std::any_of(tree.begin(), tree.end(), [&](const Element& element) {
                return element.name == signal && element.has(QStringLiteral("checked"));
            });
        });
        for (const char* keys : {"ctrl+1", "ctrl+4", "ctrl+2", "ctrl+3", "ctrl+5", "ctrl+1"}) {
            press(QString::fromLatin1(keys));
        }
        pageShown(keldra, QStringLiteral("Overview"));
        writeFile(home() / "Documents" / "reply.txt", "thank you");
        press(QStringLiteral("ctrl+b"));
        runEnded(keldra, 2);
        ASSERT_NO_FATAL_FAILURE(expectUp(keldra));
    }

    {
        SCOPED_TRACE("locked and unlocked");
        press(QStringLiteral("ctrl+shift+l"));
        focusedOn(keldra, "password_text", QStringLiteral("Keldra passphrase"));
        type(QString::fromLatin1(passphrase));
        press(QStringLiteral("Return"));
        pageShown(keldra, QStringLiteral("Overview"));
        ASSERT_NO_FATAL_FAILURE(expectUp(keldra));
    }

    {
        SCOPED_TRACE("signed out");
        press(QStringLiteral("ctrl+5"));
        pageShown(keldra, QStringLiteral("Settings"));
        pressNamed(keldra, QStringLiteral("Account"), {}, QStringLiteral("page_tab"));
        const QString signOut = QStringLiteral("Sign out");
        treeWhen(keldra, [&](const auto& tree) { return find(tree, "push_button", signOut) != nullptr; });
        pressNamed(keldra, signOut, {}, QStringLiteral("push_button"));
        const QString confirmation = QStringLiteral("Sign out of Orlivane Keldra?");
        treeWhen(keldra, [&](const auto& tree) {
            return std::any_of(tree.begin(), tree.end(), [&](const Element& element) {
                return element.depth == 1 && element.name == confirmation &&
                       element.has(QStringLiteral("showing"));
            });
        });
        pressNamed(keldra, signOut, confirmation);
        focusedOn(keldra, "text", QStringLiteral("Email"));
        ASSERT_NO_FATAL_FAILURE(expectUp(keldra));
    }

    walker->closeWriteChannel();
    const QJsonObject walked = answer(*walker);
    listener.closeWriteChannel();
    EXPECT_TRUE(listener.waitForFinished(60000));
    QFile told(heard);
    ASSERT_TRUE(told.open(QIODevice::ReadOnly));
    int events = 0;
    while (!told.atEnd()) {
        const QJsonObject event = QJsonDocument::fromJson(told.readLine()).object();
        events += event[QStringLiteral("pid")].toInt() == keldra ? 1 : 0;
    }
    std::printf("figure: the helper walked the tree %d times (%d elements read, %d gone as they were read); "
                "the reader heard %d events\n",
                walked[QStringLiteral("walks")].toInt(), walked[QStringLiteral("elements")].toInt(),
                walked[QStringLiteral("gone")].toInt(), events);
    EXPECT_GT(walked[QStringLiteral("walks")].toInt(), 0);
    EXPECT_GT(events, 0);
    stop(keldra);
}

} // namespace
} // namespace keldra::test
