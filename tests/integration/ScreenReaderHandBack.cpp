// The window a screen reader's user comes back to: with a reader's event listener registered before the
// program starts (as Orca's is at login; the program then tells every window and focus change over
// AT-SPI), each file dialog the program opens, answered with a typed path and Return or cancelled with
// Escape (Restore's "Another folder…" too), and the tray popover opened and closed, leave the main window
// active as AT-SPI tells it, with one named control focused, taking the next key; so do a question cancelled.
// Once under a window manager (openbox), once without one.

#include "tests/integration/ScreenReaderSession.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

namespace keldra::test {
namespace {

using namespace std::chrono_literals;

const QString frameName = QStringLiteral("Orlivane Keldra");
constexpr int popoverWidth = 360;

class ScreenReaderHandBack : public KeldraScreenReader {
protected:
    void TearDown() override {
        // The listener ends when its input closes, openbox when told to.
        if (listener_) {
            listener_->closeWriteChannel();
            end(*listener_);
        }
        if (windowManager_) {
            windowManager_->terminate();
            end(*windowManager_);
        }
        listener_.reset();
        windowManager_.reset();
        KeldraScreenReader::TearDown();
    }

    static void end(QProcess& process) {
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(10000);
        }
    }

    // Openbox on the session's display, once it manages windows.
    void startWindowManager() {
        windowManager_ = std::make_unique<QProcess>();
        windowManager_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        windowManager_->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        ASSERT_TRUE(windowManager_->waitForStarted(10000)) << "openbox did not start";
        ASSERT_TRUE(runUntil(
            [] {
                QProcess property;
                property.start(QStringLiteral("xprop"),
                               {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
                property.waitForFinished(10000);
                return property.readAllStandardOutput().contains("window id");
            },
            30s))
            << "openbox never managed the display";
    }

    // A reader's listener, registered for what Orca registers for, before any program starts.
    void startListener() {
        listener_.reset(reader(0, {QStringLiteral("listen"), QStringLiteral("text")}));
        const QByteArray said = untilListening(*listener_);
        ASSERT_EQ(listener_->state(), QProcess::Running) << said.toStdString();
    }

    // The events of `pid` told so far.
    const std::vector<QJsonObject>& told(pid_t pid) {
        while (listener_->canReadLine()) {
            const QJsonObject event = QJsonDocument::fromJson(listener_->readLine()).object();
            if (event[QStringLiteral("pid")].toInt() == pid) {
                told_.push_back(event);
            }
        }
        return told_;
    }

    // Waits until an event of `pid` after the first `from` matches; its place, or -1.
    qsizetype waitForTold(pid_t pid, qsizetype from, const std::function<bool(const QJsonObject&)>& wanted,
                          std::chrono::milliseconds within = 20s) {
        qsizetype found = -1;
        runUntil(
            [&] {
                listener_->waitForReadyRead(20);
                const std::vector<QJsonObject>& events = told(pid);
                for (auto i = static_cast<std::size_t>(from); i < events.size(); ++i) {
                    if (wanted(events[i])) {
                        found = static_cast<qsizetype>(i);
                        return true;
                    }
                }
                return false;
            },
            within);
        return found;
    }

    std::string toldSince(qsizetype from) const {
        std::string text;
        for (auto i = static_cast<std::size_t>(from); i < told_.size(); ++i) {
            text += QJsonDocument(told_[i]).toJson(QJsonDocument::Compact).toStdString() + "\n";
        }
        return text;
    }

    static bool is(const QJsonObject& event, const char* type, const char* role, const QString& name) {
        return event[QStringLiteral("type")].toString() == QLatin1String(type) &&
               event[QStringLiteral("role")].toString() == QLatin1String(role) &&
               (name.isNull() || event[QStringLiteral("name")].toString() == name);
    }

    // The window event `type` of the main window, or of the tray's popover (a frame of the same name, as
    // wide as the popover).
    static bool isWindow(const QJsonObject& event, const char* type, bool popover) {
        const int width = event[QStringLiteral("extents")].toArray().at(2).toInt();
        return is(event, type, "frame", frameName) && (width == popoverWidth) == popover;
    }

    // The focus told on a named element.
    static bool focusTold(const QJsonObject& event) {
        return !event[QStringLiteral("name")].toString().isEmpty() && isFocusEvent(event);
    }

    // Keys as the user presses them: to the window the display server gives them to, whichever it is.
    static void keys(const QString& sequence) {
        QStringList arguments{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")};
        arguments += sequence.split(u' ');
        EXPECT_TRUE(xdotool(arguments));
    }

    static bool dialogShown(const std::vector<Element>& tree) {
        return std::any_of(tree.begin(), tree.end(), [](const Element& element) {
            return (element.role == QLatin1String("dialog") || element.role == QLatin1String("alert")) &&
                   element.has(QStringLiteral("showing"));
        });
    }

    // The window is active again (told so after `since`, and so read), one named control of it focused,
    // and a Tab moves the focus, told as a focus event. The journey goes no further once one is not: what
    // follows would be lost with it.
    void expectHandedBack(pid_t pid, qsizetype since) {
        const qsizetype activated = waitForTold(
            pid, since, [](const QJsonObject& event) { return isWindow(event, "window:activate", false); });
        ASSERT_GE(activated, 0) << "the window was never told as active again; told:\n" << toldSince(since);
        std::vector<Element> elements;
        const bool back = runUntil(
            [&] {
                elements = tree(pid);
                const Element* frame = find(elements, "frame", frameName);
                const Element* now = focused(elements);
                return !dialogShown(elements) && frame && frame->has(QStringLiteral("active")) && now &&
                       !now->name.isEmpty();
            },
            20s);
        ASSERT_TRUE(back) << "not active with a named control focused:\n" << outline(elements);
        const qsizetype beforeTab = static_cast<qsizetype>(told(pid).size());
        keys(QStringLiteral("Tab"));
        ASSERT_GE(waitForTold(pid, beforeTab, focusTold), 0) << "a Tab was told no focus event; told:\n"
                                                             << toldSince(beforeTab);
    }

    // Tab to the button `opener`, press it and wait for the dialog it opens to be told as active.
    void openDialog(pid_t pid, const QString& opener) {
        std::vector<Element> elements;
        ASSERT_TRUE(tabTo(pid, elements, [&](const Element& element) {
            return element.role == QLatin1String("push_button") && element.name == opener;
        }));
        const qsizetype from = static_cast<qsizetype>(told(pid).size());
        keys(QStringLiteral("space"));
        ASSERT_GE(waitForTold(pid, from,
                              [](const QJsonObject& event) {
                                  return is(event, "window:activate", "dialog", QString()) ||
                                         is(event, "window:activate", "alert", QString());
                              }),
                  0)
            << "no dialog told as active; told:\n"
            << toldSince(from);
    }

    // The open dialog answered with `path` typed and Return (again while its completer takes it); `returns`
    // counts the Returns pressed.
    void answerDialog(pid_t pid, const std::filesystem::path& path, int& returns) {
        ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                             QString::fromStdString(path.string())}));
        std::vector<Element> elements;
        for (int presses = 0; presses < 5; ++presses) {
            keys(QStringLiteral("Return"));
            ++returns;
            if (runUntil(
                    [&] {
                        elements = tree(pid);
                        return !dialogShown(elements);
                    },
                    3s)) {
                return;
            }
        }
        FAIL() << "the dialog stayed:\n" << outline(elements);
    }

    // Opens the dialog of `opener` and answers it with `path`; the window has the focus back after it.
    void choose(pid_t pid, const QString& opener, const std::filesystem::path& path) {
        SCOPED_TRACE((opener + QStringLiteral(", a path typed and Return")).toStdString());
        ASSERT_NO_FATAL_FAILURE(openDialog(pid, opener));
        const qsizetype from = static_cast<qsizetype>(told(pid).size());
        int returns = 0;
        ASSERT_NO_FATAL_FAILURE(answerDialog(pid, path, returns));
        ASSERT_NO_FATAL_FAILURE(expectHandedBack(pid, from));
        expectToldWhatIsTyped(from, path, returns);
    }

    // What the dialog told from the first key typed until the window was active again: the field's typed
    // text (its text and caret events, one each a key), and beside them no more than one event for every two
    // keys and the dialog's focus and window events, not the flood its completer's list, its file list and
    // its accepting button sent with the keys (Orca fell seconds behind on them).
    void expectToldWhatIsTyped(qsizetype from, const std::filesystem::path& path, int returns) {
        auto end = static_cast<std::size_t>(from);
        while (end < told_.size() && !isWindow(told_[end], "window:activate", false)) {
            ++end;
        }
        // The field's events and the rest; a source gone by the time the listener read it reads as defunct.
        QString typed;
        std::size_t others = 0;
        for (auto i = static_cast<std::size_t>(from); i < end; ++i) {
            const QString type = told_[i][QStringLiteral("type")].toString();
            if (type == QStringLiteral("object:text-changed:insert")) {
                typed += told_[i][QStringLiteral("data")].toString();
            } else if (type != QStringLiteral("object:text-caret-moved") &&
                       type != QStringLiteral("object:text-changed:delete")) {
                ++others;
            }
        }
        const QString wanted = QString::fromStdString(path.string());
        EXPECT_TRUE(typed.endsWith(wanted))
            << "the field's typed text was told as \"" << typed.toStdString() << "\"; told:\n"
            << toldSince(from);
        const auto keysPressed = static_cast<std::size_t>(wanted.size() + returns);
        EXPECT_LE(others, keysPressed / 2 + 20) << keysPressed << " keys; told:\n" << toldSince(from);
    }

    // Opens the dialog of `opener` and cancels it; the window has the focus back after it.
    void cancel(pid_t pid, const QString& opener) {
        SCOPED_TRACE((opener + QStringLiteral(", cancelled")).toStdString());
        ASSERT_NO_FATAL_FAILURE(openDialog(pid, opener));
        const qsizetype from = static_cast<qsizetype>(told(pid).size());
        keys(QStringLiteral("Escape"));
        ASSERT_NO_FATAL_FAILURE(expectHandedBack(pid, from));
    }

    void chooseAndCancel(pid_t pid, const QString& opener, const std::filesystem::path& path) {
        ASSERT_NO_FATAL_FAILURE(choose(pid, opener, path));
        ASSERT_NO_FATAL_FAILURE(cancel(pid, opener));
    }

    // Tab to the button `name` and press it.
    void pressByKeys(pid_t pid, const QString& name) {
        std::vector<Element> elements;
        ASSERT_TRUE(tabTo(pid, elements, [&](const Element& element) {
            return element.role == QLatin1String("push_button") && element.name == name;
        }));
        keys(QStringLiteral("space"));
    }

    // The tray icon's window: the program's small window docked in the tray's strip.
    static QString trayIcon(pid_t pid) {
        QString icon;
        runUntil([&] {
            const auto found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--pid"), QString::number(pid)});
            for (const QString& id : found.value_or(QString()).split(u'\n', Qt::SkipEmptyParts)) {
                const auto shape =
                    xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
                int width = 0;
                int height = 0;
                for (const QString& line : shape.value_or(QString()).split(u'\n')) {
                    if (line.startsWith(QStringLiteral("WIDTH="))) {
                        width = line.mid(6).toInt();
                    } else if (line.startsWith(QStringLiteral("HEIGHT="))) {
                        height = line.mid(7).toInt();
                    }
                }
                if (width > 0 && width <= 64 && height > 0 && height <= 64) {
                    icon = id.trimmed();
                }
            }
            return !icon.isEmpty();
        });
        return icon;
    }

    // A click on the tray icon: the popover opens, told as an active window, or closes. A user's clicks, not
    // a double click: one comes a double click's time after the one before.
    void clickTrayIcon(const QString& icon) {
        if (lastClick_.isValid()) {
            const qint64 rest = QApplication::doubleClickInterval() + 100 - lastClick_.elapsed();
            if (rest > 0) {
                QThread::msleep(static_cast<unsigned long>(rest));
            }
        }
        lastClick_.start();
        EXPECT_TRUE(
            xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), icon, QStringLiteral("8"),
                     QStringLiteral("8"), QStringLiteral("click"), QStringLiteral("1")}));
        EXPECT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("800"), QStringLiteral("990")}));
    }

    enum class Close { escape, icon, settings };

    // The popover opened by a click on the tray icon, then closed by Escape, by another click on the icon, or
    // by its Settings (which opens the window there), reached with Tab.
    void openAndClosePopover(pid_t pid, Close close) {
        SCOPED_TRACE(close == Close::escape ? "the tray popover, closed by Escape"
                     : close == Close::icon ? "the tray popover, closed by the icon"
                                            : "the tray popover, its Settings pressed");
        const QString icon = trayIcon(pid);
        ASSERT_FALSE(icon.isEmpty()) << "no tray icon";
        qsizetype from = static_cast<qsizetype>(told(pid).size());
        clickTrayIcon(icon);
        ASSERT_GE(
            waitForTold(pid, from,
                        [](const QJsonObject& event) { return isWindow(event, "window:activate", true); }),
            0)
            << "no popover told as active; told:\n"
            << toldSince(from);
        if (close == Close::settings) {
            const auto onSettings = [](const QJsonObject& event) {
                return focusTold(event) &&
                       event[QStringLiteral("name")].toString() == QStringLiteral("Settings");
            };
            bool reached = waitForTold(pid, from, onSettings, 2s) >= 0;
            for (int presses = 0; presses < 12 && !reached; ++presses) {
                const qsizetype beforeTab = static_cast<qsizetype>(told(pid).size());
                keys(QStringLiteral("Tab"));
                reached = waitForTold(pid, beforeTab, onSettings, 2s) >= 0;
            }
            ASSERT_TRUE(reached) << "Tab never reached the popover's Settings";
        }
        from = static_cast<qsizetype>(told(pid).size());
        if (close == Close::escape) {
            keys(QStringLiteral("Escape"));
        } else if (close == Close::icon) {
            clickTrayIcon(icon);
        } else {
            keys(QStringLiteral("space"));
        }
        ASSERT_NO_FATAL_FAILURE(expectHandedBack(pid, from));
        // The window takes its shortcuts again: each turns its page, and the focus that comes with it is
        // told.
        for (const auto& [sequence, page] :
             {std::pair{"ctrl+1", "Overview"}, std::pair{"ctrl+5", "Settings"}}) {
            SCOPED_TRACE(sequence);
            const qsizetype beforeKey = static_cast<qsizetype>(told(pid).size());
            keys(QString::fromLatin1(sequence));
            treeWhenPageShown(pid, QString::fromLatin1(page));
            ASSERT_GE(waitForTold(pid, beforeKey, focusTold), 0) << "the page's focus was not told; told:\n"
                                                                 << toldSince(beforeKey);
        }
    }

    void journey(bool windowManager) {
        writeFile(home() / "Documents" / "letter.txt", "dear");
        writeFile(home() / "Projects" / "plan.txt", "plan");
        writeFile(home() / "Music" / "song.txt", "la");
        const std::filesystem::path drive = home().parent_path() / "drive";
        std::filesystem::create_directories(drive);
        const std::filesystem::path restored = home() / "Restored";
        std::filesystem::create_directories(restored);
        // Signed in, the passphrase kept and the computer named: the program opens on set-up's folders.
        ASSERT_NO_FATAL_FAILURE(namedAtSetUp(true));
        if (windowManager) {
            ASSERT_NO_FATAL_FAILURE(startWindowManager());
        }
        ASSERT_NO_FATAL_FAILURE(startListener());
        placeWindow({MainWindow::defaultWidth, MainWindow::defaultHeight});
        const pid_t keldra = start();
        treeWhen(keldra, [&](const auto& tree) {
            const Element* frame = find(tree, "frame", frameName);
            return frame && frame->has(QStringLiteral("active")) &&
                   find(tree, "push_button", QStringLiteral("Add another folder or drive…"));
        });
        // The window's first screen is told by its heading, then the control it focuses as it opens.
        const qsizetype heading = waitForTold(keldra, 0, [](const QJsonObject& e) {
            return e[QStringLiteral("type")].toString() == QStringLiteral("object:state-changed:showing") &&
                   e[QStringLiteral("detail1")].toInt() == 1 &&
                   e[QStringLiteral("role")].toString() == QStringLiteral("notification");
        });
        const qsizetype focus = waitForTold(keldra, 0, [](const QJsonObject& e) {
            return isFocusEvent(e) && !e[QStringLiteral("name")].toString().isEmpty();
        });
        ASSERT_GE(heading, 0) << "the first screen's heading was not told";
        ASSERT_GE(focus, 0) << "no focus was told";
        EXPECT_LT(heading, focus) << "its focus was told before its heading:\n" << toldSince(0);
        ASSERT_NO_FATAL_FAILURE(
            chooseAndCancel(keldra, QStringLiteral("Add another folder or drive…"), home() / "Projects"));
        // Set-up finished by keys: the main window.
        ASSERT_NO_FATAL_FAILURE(pressByKeys(keldra, QStringLiteral("Continue")));
        ASSERT_NO_FATAL_FAILURE(pressByKeys(keldra, QStringLiteral("Start first backup")));
        treeWhen(keldra, [&](const auto& tree) { return find(tree, "heading", QStringLiteral("Overview")); });
        keys(QStringLiteral("ctrl+2"));
        treeWhen(keldra, [&](const auto& tree) {
            return find(tree, "push_button", QStringLiteral("Add a backup drive…")) != nullptr;
        });
        ASSERT_NO_FATAL_FAILURE(
            chooseAndCancel(keldra, QStringLiteral("Add folders or files…"), home() / "Music"));
        ASSERT_NO_FATAL_FAILURE(chooseAndCancel(keldra, QStringLiteral("Add a backup drive…"), drive));
        // Restore's folder to restore into, for the first row of the backed-up files: cancelled first, as
        // "Another folder…" opens the dialog only while no folder is chosen.
        keys(QStringLiteral("ctrl+3"));
        treeWhen(keldra, [&](const auto& tree) {
            return find(tree, "list_item", QStringLiteral("Folder …")) != nullptr;
        });
        keys(QStringLiteral("ctrl+k Down space"));
        treeWhen(keldra, [&](const auto& tree) {
            return find(tree, "push_button", QStringLiteral("Another folder…")) != nullptr;
        });
        ASSERT_NO_FATAL_FAILURE(cancel(keldra, QStringLiteral("Another folder…")));
        ASSERT_NO_FATAL_FAILURE(choose(keldra, QStringLiteral("Another folder…"), restored));
        keys(QStringLiteral("ctrl+2"));
        treeWhen(keldra, [&](const auto& tree) {
            return find(tree, "push_button", QStringLiteral("Stop backing up Music")) != nullptr;
        });
        {
            SCOPED_TRACE("a question, cancelled");
            ASSERT_NO_FATAL_FAILURE(openDialog(keldra, QStringLiteral("Stop backing up Music")));
            const qsizetype from = static_cast<qsizetype>(told(keldra).size());
            keys(QStringLiteral("Escape"));
            ASSERT_NO_FATAL_FAILURE(expectHandedBack(keldra, from));
        }
        for (const Close close : {Close::escape, Close::icon, Close::settings}) {
            ASSERT_NO_FATAL_FAILURE(openAndClosePopover(keldra, close));
        }
        stop(keldra);
    }

private:
    std::unique_ptr<QProcess> listener_;
    std::unique_ptr<QProcess> windowManager_;
    std::vector<QJsonObject> told_;
    QElapsedTimer lastClick_;
};

TEST_F(ScreenReaderHandBack, UnderAWindowManager) {
    journey(true);
}

TEST_F(ScreenReaderHandBack, WithoutAWindowManager) {
    journey(false);
}

} // namespace
} // namespace keldra::test
