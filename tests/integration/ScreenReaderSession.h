// The screen reader's view of the real program: its tree and events read over AT-SPI from outside the process
// (atspi-tree.py), and what the tests expect of them.

#pragma once

#include "app/model/AppModel.h"
#include "core/secrets/KeychainItems.h"
#include "core/secrets/ScopeKey.h"
#include "desktop/MainWindow.h"
#include "platform/secrets/LibsecretStore.h"
#include "tests/integration/ProgramWindow.h"
#include "tests/integration/ScreenPictures.h"
#include "tests/support/QtApp.h"
#include "tests/support/RecordingLogger.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <map>
#include <qcoro/qcorotask.h>
#include <set>
#include <utility>

namespace keldra::test {

using namespace std::chrono_literals;

// One element of the tree as a screen reader meets it over AT-SPI, in reading order.
struct Element {
    QString role;
    QString name;
    std::set<QString> states;
    std::optional<double> value;
    double minimum = 0;
    double maximum = 0;
    std::optional<QString> text;
    QString description;
    QStringList actions;
    QRect extents;
    QString parentName;
    QString parentRole;
    int depth = 0;
    bool leaf = true;

    bool has(const QString& state) const { return states.count(state) > 0; }
};

inline std::string describe(const Element& element) {
    QStringList states(element.states.begin(), element.states.end());
    const QRect& box = element.extents;
    return QStringLiteral("%1 '%2' [%3] at %4,%5 %6×%7")
        .arg(element.role, element.name, states.join(u' '))
        .arg(box.x())
        .arg(box.y())
        .arg(box.width())
        .arg(box.height())
        .toStdString();
}

inline void flatten(const QJsonObject& node, std::vector<Element>& out, const QString& parentName = {},
                    const QString& parentRole = {}, int depth = 0) {
    Element element;
    element.role = node[QStringLiteral("role")].toString();
    element.name = node[QStringLiteral("name")].toString();
    for (const QJsonValue state : node[QStringLiteral("states")].toArray()) {
        element.states.insert(state.toString());
    }
    if (node.contains(QStringLiteral("value"))) {
        const QJsonObject value = node[QStringLiteral("value")].toObject();
        element.value = value[QStringLiteral("current")].toDouble();
        element.minimum = value[QStringLiteral("minimum")].toDouble();
        element.maximum = value[QStringLiteral("maximum")].toDouble();
    }
    element.description = node[QStringLiteral("description")].toString();
    for (const QJsonValue action : node[QStringLiteral("actions")].toArray()) {
        element.actions << action.toString();
    }
    if (node.contains(QStringLiteral("text"))) {
        element.text = node[QStringLiteral("text")].toString();
    }
    const QJsonArray box = node[QStringLiteral("extents")].toArray();
    if (box.size() == 4) {
        element.extents = QRect(box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt());
    }
    element.parentName = parentName;
    element.parentRole = parentRole;
    element.depth = depth;
    const QJsonArray children = node[QStringLiteral("children")].toArray();
    element.leaf = children.isEmpty();
    out.push_back(element);
    for (const QJsonValue child : children) {
        flatten(child.toObject(), out, element.name, element.role, depth + 1);
    }
}

// What the table expects of one element: found by role and name (a name ending in "…" matches its start),
// with these states present and absent, and a value, text or first action where given.
struct Expected {
    const char* role;
    QString name;
    std::vector<QString> states = {};
    std::vector<QString> absent = {};
    std::optional<double> value = std::nullopt;
    std::optional<QString> text = std::nullopt;
    std::optional<QString> action = std::nullopt;
};

inline bool matches(const Element& element, const char* role, const QString& name) {
    if (element.role != QLatin1String(role)) {
        return false;
    }
    if (name.endsWith(u'…')) {
        return element.name.startsWith(name.chopped(1));
    }
    return element.name == name;
}

// Two elements read in this order and seen in it: the second below the first, or on its row to its right.
struct Order {
    QString first;
    QString second;
};

// A file manager on the session bus that records what it was asked to show.
class FileManager final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override {
        return QStringLiteral("<interface name=\"org.freedesktop.FileManager1\"><method name=\"ShowItems\">"
                              "<arg type=\"as\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
                              "</method></interface>");
    }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QStringLiteral("ShowItems")) {
            return false;
        }
        shown.push_back(message.arguments().value(0).toStringList());
        connection.send(message.createReply());
        return true;
    }
    QList<QStringList> shown;
};

class KeldraScreenReader : public AccessibleProgramWindow {
protected:
    // An event a reader takes as the focus arriving on an element: a focus event, or the element's focused
    // state set.
    static bool isFocusEvent(const QJsonObject& event) {
        const QString type = event[QStringLiteral("type")].toString();
        return type.startsWith(QStringLiteral("focus:")) ||
               (type == QStringLiteral("object:state-changed:focused") &&
                event[QStringLiteral("detail1")].toInt() == 1);
    }

    static QProcess* reader(pid_t pid, const QStringList& arguments) {
        auto* process = new QProcess;
        process->start(QStringLiteral("/usr/bin/python3"),
                       QStringList{QStringLiteral(KELDRA_SOURCE_DIR "/tests/integration/atspi-tree.py"),
                                   QString::number(pid)} +
                           arguments);
        return process;
    }

    static QJsonObject answer(QProcess& process) {
        EXPECT_TRUE(process.waitForFinished(60000));
        const QByteArray output = process.readAllStandardOutput();
        const QJsonObject result = QJsonDocument::fromJson(output).object();
        EXPECT_FALSE(result.contains(QStringLiteral("error")))
            << result[QStringLiteral("error")].toString().toStdString();
        EXPECT_FALSE(result.isEmpty()) << process.readAllStandardError().toStdString();
        return result;
    }

    // The program's tree, its windows' elements in reading order.
    std::vector<Element> tree(pid_t pid) {
        std::unique_ptr<QProcess> process(reader(pid, {QStringLiteral("tree")}));
        std::vector<Element> elements;
        flatten(answer(*process), elements);
        return elements;
    }

    // The elements with the focused state, in reading order, each read as the tree reads it (without its
    // children, with its parent's role and name): a walk that reads little else, for a step that asks only
    // where the focus is.
    std::vector<Element> focusedElements(pid_t pid) {
        std::unique_ptr<QProcess> process(reader(pid, {QStringLiteral("focus")}));
        std::vector<Element> elements;
        for (const QJsonValue node : answer(*process)[QStringLiteral("focus")].toArray()) {
            const QJsonObject parent = node.toObject()[QStringLiteral("parent")].toObject();
            flatten(node.toObject(), elements, parent[QStringLiteral("name")].toString(),
                    parent[QStringLiteral("role")].toString());
        }
        return elements;
    }

    // The events the program sends while `during` runs and for `seconds` in all.
    QJsonArray events(pid_t pid, double seconds, const std::function<void()>& during = {},
                      const QString& press = {}) {
        QStringList arguments{QStringLiteral("events"), QString::number(seconds)};
        if (!press.isEmpty()) {
            arguments << press;
        }
        return listen(pid, arguments, during);
    }

    // The events the program sends while `during` runs, until an element of `role` is told as showing (or
    // `seconds` pass): what follows an answer that takes its time (a key derived, the portal asked).
    QJsonArray eventsUntil(pid_t pid, double seconds, const QString& role,
                           const std::function<void()>& during) {
        return listen(pid, {QStringLiteral("events-until"), QString::number(seconds), role}, during);
    }

    // The events the program sends while `during` runs, until the element `name` is told as selected (a
    // page arriving) and then `quiet` seconds pass with nothing told, or `seconds` pass in all.
    QJsonArray eventsUntilArrived(pid_t pid, double seconds, const QString& name, double quiet,
                                  const std::function<void()>& during) {
        return listen(
            pid, {QStringLiteral("events-arrived"), QString::number(seconds), name, QString::number(quiet)},
            during);
    }

    // The events the program sends while `during` runs, until the element `name` is told as no longer showing
    // and then `quiet` seconds pass with nothing told, or `seconds` pass in all.
    QJsonArray eventsUntilHidden(pid_t pid, double seconds, const QString& name, double quiet,
                                 const std::function<void()>& during) {
        return listen(
            pid, {QStringLiteral("events-hidden"), QString::number(seconds), name, QString::number(quiet)},
            during);
    }

    // The events the program sends while `during` runs, until the element `name` is told as focused (a focus
    // event) and then `quiet` seconds pass with nothing told, or `seconds` pass in all.
    QJsonArray eventsUntilFocused(pid_t pid, double seconds, const QString& name, double quiet,
                                  const std::function<void()>& during) {
        return listen(
            pid, {QStringLiteral("events-focused"), QString::number(seconds), name, QString::number(quiet)},
            during);
    }

    // The events the program sends while `during` runs, until a notification beginning with `words` is told
    // (a copy's end) and then `quiet` seconds pass with nothing told, or `seconds` pass in all.
    QJsonArray eventsUntilNotified(pid_t pid, double seconds, const QString& words, double quiet,
                                   const std::function<void()>& during) {
        return listen(
            pid, {QStringLiteral("events-notified"), QString::number(seconds), words, QString::number(quiet)},
            during);
    }

    // The name of the notification a reader was told of: an element of the notification role told as
    // showing, the event Orca speaks one on as it comes. Empty when none was.
    static QString notificationTold(const QJsonArray& sent) {
        for (const QJsonValue event : sent) {
            const QJsonObject e = event.toObject();
            if (e[QStringLiteral("type")].toString() == QStringLiteral("object:state-changed:showing") &&
                e[QStringLiteral("detail1")].toInt() == 1 &&
                e[QStringLiteral("role")].toString() == u"notification") {
                return e[QStringLiteral("name")].toString();
            }
        }
        return {};
    }

    // A screen that arrives tells each element's name once: a reader queues every name it is told, and one
    // that falls behind drops the notifications waiting among them.
    static void expectNoNameToldAgain(const QJsonArray& sent) {
        std::map<std::pair<QString, QString>, int> told;
        for (const QJsonValue event : sent) {
            const QJsonObject e = event.toObject();
            if (e[QStringLiteral("type")].toString() ==
                QStringLiteral("object:property-change:accessible-name")) {
                const QString name = e.contains(QStringLiteral("data"))
                                         ? e[QStringLiteral("data")].toString()
                                         : e[QStringLiteral("name")].toString();
                ++told[{e[QStringLiteral("role")].toString(), name}];
            }
        }
        for (const auto& [element, times] : told) {
            EXPECT_EQ(times, 1) << element.first.toStdString() << " '" << element.second.toStdString()
                                << "' told " << times << " times";
        }
    }

    // Waits until the reader `process` started listens (or ended); what it said meanwhile.
    static QByteArray untilListening(QProcess& process) {
        QByteArray said;
        EXPECT_TRUE(runUntil([&] {
            process.waitForReadyRead(50);
            said += process.readAllStandardError();
            return said.contains("listening") || process.state() == QProcess::NotRunning;
        })) << "the reader did not listen";
        return said;
    }

    QJsonArray listen(pid_t pid, const QStringList& arguments, const std::function<void()>& during) {
        std::unique_ptr<QProcess> process(reader(pid, arguments));
        untilListening(*process);
        if (during) {
            during();
        }
        return answer(*process)[QStringLiteral("events")].toArray();
    }

    // The tree once the sidebar's button for `page` reads selected: the page is shown.
    std::vector<Element> treeWhenPageShown(pid_t pid, const QString& page) {
        return treeWhen(pid, [&](const auto& tree) {
            const Element* tab = find(tree, "push_button", page);
            return tab && tab->has(QStringLiteral("selected"));
        });
    }

    // The tree once it holds `wanted` (a page shown, a focus moved).
    std::vector<Element> treeWhen(pid_t pid, const std::function<bool(const std::vector<Element>&)>& wanted) {
        std::vector<Element> elements;
        const bool found = runUntil(
            [&] {
                elements = tree(pid);
                return wanted(elements);
            },
            20s);
        EXPECT_TRUE(found) << "the tree never showed what was waited for:\n" << outline(elements);
        return elements;
    }

    static std::string outline(const std::vector<Element>& elements) {
        std::string text;
        for (const Element& element : elements) {
            text += describe(element) + " in '" + element.parentName.toStdString() + "'\n";
        }
        return text;
    }

    static const Element* find(const std::vector<Element>& elements, const char* role, const QString& name) {
        // What is shown: a hidden control is no more read than seen.
        const auto found = std::find_if(elements.begin(), elements.end(), [&](const Element& element) {
            return matches(element, role, name) && element.has(QStringLiteral("showing"));
        });
        return found == elements.end() ? nullptr : &*found;
    }

    // The element `top` and everything inside it.
    static std::vector<Element> within(const std::vector<Element>& elements, const Element& top) {
        const auto start = elements.begin() + (&top - elements.data());
        const auto end = std::find_if(start + 1, elements.end(),
                                      [&](const Element& element) { return element.depth <= top.depth; });
        return {start, end};
    }

    static const Element* focused(const std::vector<Element>& elements) {
        const auto found = std::find_if(elements.begin(), elements.end(), [](const Element& element) {
            return element.has(QStringLiteral("focused"));
        });
        return found == elements.end() ? nullptr : &*found;
    }

    // The element of `role` and `name` is the one shown element that reads as focused.
    static void expectOnlyFocused(const std::vector<Element>& elements, const char* role,
                                  const QString& name) {
        std::string all;
        int count = 0;
        bool found = false;
        for (const Element& element : elements) {
            if (element.has(QStringLiteral("focused")) && element.has(QStringLiteral("showing"))) {
                ++count;
                found = found || matches(element, role, name);
                all += describe(element) + "\n";
            }
        }
        EXPECT_TRUE(count == 1 && found) << "focused:\n" << all;
    }

    static void expectAll(const std::vector<Element>& elements, const std::vector<Expected>& table) {
        for (const Expected& row : table) {
            SCOPED_TRACE(row.role + (" '" + row.name.toStdString() + "'"));
            const Element* element = find(elements, row.role, row.name);
            ASSERT_NE(element, nullptr) << "not in the tree:\n" << outline(elements);
            for (const QString& state : row.states) {
                EXPECT_TRUE(element->has(state)) << describe(*element) << " lacks " << state.toStdString();
            }
            for (const QString& state : row.absent) {
                EXPECT_FALSE(element->has(state)) << describe(*element) << " has " << state.toStdString();
            }
            if (row.value) {
                EXPECT_EQ(element->value, row.value) << describe(*element);
            }
            if (row.text == QStringLiteral("…")) {
                EXPECT_FALSE(element->text.value_or(QString()).isEmpty())
                    << describe(*element) << " reads no text";
            } else if (row.text) {
                EXPECT_EQ(element->text, row.text) << describe(*element);
            }
            if (row.action) {
                EXPECT_EQ(element->actions.value(0), *row.action) << describe(*element);
            }
        }
    }

    static void expectOrder(const std::vector<Element>& elements, const std::vector<Order>& orders) {
        for (const Order& order : orders) {
            SCOPED_TRACE(order.first.toStdString() + " before " + order.second.toStdString());
            // The menu bar's items come first in the tree and may share a name with a control (Go › Search
            // backed-up files): the order asked for is the window's content.
            const auto named = [&](const QString& name) {
                return std::find_if(elements.begin(), elements.end(), [&](const Element& element) {
                    return element.name == name && element.role != QStringLiteral("menu_item");
                });
            };
            const auto first = named(order.first);
            const auto second = named(order.second);
            ASSERT_NE(first, elements.end());
            ASSERT_NE(second, elements.end());
            EXPECT_LT(first - elements.begin(), second - elements.begin()) << "read in the other order";
            const bool below = second->extents.top() >= first->extents.bottom();
            const bool rightOf = second->extents.left() >= first->extents.right() &&
                                 second->extents.top() < first->extents.bottom();
            EXPECT_TRUE(below || rightOf) << "but seen in the other order";
        }
    }

    // Siblings are read in the order they are seen: none read after another lies wholly above it (unless in
    // a column to its right, read after the column on the left), or wholly to its left on the same line.
    // Windows are not compared with each other, nor the menu bar (reached with F10, not read in the flow).
    static void expectReadAsSeen(const std::vector<Element>& elements) {
        std::vector<std::vector<std::size_t>> children(elements.size());
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            open.resize(static_cast<std::size_t>(elements[i].depth));
            if (!open.empty()) {
                children[open.back()].push_back(i);
            }
            open.push_back(i);
        }
        const auto seen = [](const Element& element) {
            return element.role != QLatin1String("menu_bar") && element.has(QStringLiteral("showing")) &&
                   element.extents.width() > 0 && element.extents.height() > 0;
        };
        for (std::size_t parent = 0; parent < elements.size(); ++parent) {
            if (elements[parent].depth < 1) {
                continue;
            }
            const Element* before = nullptr;
            for (const std::size_t i : children[parent]) {
                const Element& now = elements[i];
                if (!seen(now)) {
                    continue;
                }
                if (before) {
                    const QRect& a = before->extents;
                    const QRect& b = now.extents;
                    const bool above = b.y() + b.height() <= a.y() && b.x() < a.x() + a.width();
                    const int shared =
                        std::min(a.y() + a.height(), b.y() + b.height()) - std::max(a.y(), b.y());
                    const bool leftOnLine =
                        shared * 2 > std::min(a.height(), b.height()) && b.x() + b.width() <= a.x();
                    EXPECT_FALSE(above || leftOnLine)
                        << describe(now) << " is read after " << describe(*before) << ", in "
                        << describe(elements[parent]);
                }
                before = &now;
            }
        }
    }

    // While a run goes on a reader is told what changes, a handful of events a second, not the same names
    // again and again.
    void expectFewEventsWhileRunning(pid_t pid) {
        constexpr double seconds = 3;
        const std::vector<Element> before = tree(pid);
        const QJsonArray sent = events(pid, seconds);
        EXPECT_LE(sent.size(), 6 * seconds) << QJsonDocument(sent).toJson().toStdString();
        // A name told as changed to the name an element of that role already had. Qt's bridge sends no new
        // name with the event, so the name is read as the event is handled: on a loaded machine a value that
        // went and came back (a rate 0 KB/s, 1 KB/s, 0 KB/s) reads unchanged twice. A name told at every
        // tick reads so again and again; an event that carries its name is judged alone.
        std::map<std::pair<QString, QString>, int> unchangedReads;
        for (const QJsonValue event : sent) {
            const QJsonObject e = event.toObject();
            if (e[QStringLiteral("type")].toString() !=
                QStringLiteral("object:property-change:accessible-name")) {
                continue;
            }
            const QString role = e[QStringLiteral("role")].toString();
            const bool carried = e.contains(QStringLiteral("data"));
            const QString name =
                carried ? e[QStringLiteral("data")].toString() : e[QStringLiteral("name")].toString();
            const bool had = std::any_of(before.begin(), before.end(), [&](const Element& element) {
                return element.role == role && element.name == name && element.has(QStringLiteral("showing"));
            });
            if (had && !carried && ++unchangedReads[{role, name}] < 3) {
                continue;
            }
            EXPECT_FALSE(had) << "told again, unchanged: " << role.toStdString() << " '" << name.toStdString()
                              << "'";
        }
    }

    // Presses the shown element `name` (in the window titled `window` and of `role`, when they are named) as
    // a screen reader does. What follows the press is waited for by the caller, so nothing is listened to.
    void pressNamed(pid_t pid, const QString& name, const QString& window = {}, const QString& role = {}) {
        QStringList arguments{QStringLiteral("press"), name};
        if (!window.isEmpty() || !role.isEmpty()) {
            arguments << window;
        }
        if (!role.isEmpty()) {
            arguments << role;
        }
        std::unique_ptr<QProcess> process(reader(pid, arguments));
        EXPECT_EQ(answer(*process)[QStringLiteral("pressed")].toString(), name);
    }

    // Backups' "Add a backup drive…" pressed by a reader, once Qt's file dialog it opens has `state`
    // ("showing": it is up; "active": it takes the keys).
    void openAddDriveDialog(pid_t pid, const QString& state) {
        press(QStringLiteral("ctrl+2"));
        const QString add = QStringLiteral("Add a backup drive…");
        treeWhen(pid, [&](const auto& tree) { return find(tree, "push_button", add) != nullptr; });
        pressNamed(pid, add);
        treeWhen(pid, [&](const auto& tree) {
            return std::any_of(tree.begin(), tree.end(), [&](const Element& element) {
                return element.role == QLatin1String("dialog") && element.has(state);
            });
        });
    }

    // The Backups page with a drive's row, no dialog showing.
    static bool backInWindow(const std::vector<Element>& tree) {
        const bool dialog = std::any_of(tree.begin(), tree.end(), [](const Element& element) {
            return element.role == QLatin1String("dialog") && element.has(QStringLiteral("showing"));
        });
        return !dialog && find(tree, "push_button", QStringLiteral("Copy to …")) != nullptr;
    }

    // Backups' "Add a backup drive…" pressed by a reader once the window takes the keys, its file dialog
    // answered with `drive` typed and Return (pressed again while the dialog stays: its completer may take
    // the first). The program copies to the drive at once; the tree once the window is back.
    std::vector<Element> addDriveThroughDialog(pid_t pid, const std::filesystem::path& drive) {
        // A window mapped is not yet one that takes keys: a key sent before it is active is lost.
        treeWhen(pid, [&](const auto& tree) {
            const Element* frame = find(tree, "frame", QStringLiteral("Orlivane Keldra"));
            return frame && frame->has(QStringLiteral("active")) && focused(tree) != nullptr;
        });
        openAddDriveDialog(pid, QStringLiteral("active"));
        EXPECT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                             QString::fromStdString(drive.string())}));
        std::vector<Element> elements;
        EXPECT_TRUE(runUntil(
            [&] {
                elements = tree(pid);
                if (backInWindow(elements))
                    return true;
                xdotool({QStringLiteral("key"), QStringLiteral("Return")});
                return false;
            },
            60s))
            << outline(elements);
        return elements;
    }

    // The program started with each object it writes on a drive created `each` late (the pacing library
    // of tests/integration/slowobjects, loaded into it): a copy of a thousand small files lasts tens of
    // seconds.
    pid_t startWithSlowDriveWrites(std::chrono::milliseconds each) {
        // The pacing library comes before the sanitizer's runtime in the program's list of libraries.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const ScopedEnv asanOptions("ASAN_OPTIONS", (asan ? std::string(asan) + ":" : std::string()) +
                                                        "verify_asan_link_order=0");
        const ScopedEnv preload("LD_PRELOAD", std::string(KELDRA_SLOW_OBJECT_OPENS));
        const ScopedEnv writes("KELDRA_SLOW_WRITES_MS", std::to_string(each.count()));
        return start();
    }

    // The Restore list's row `row`, pressed by a reader (its one action), is chosen as a click chooses it:
    // selected, and its detail shown with the button `restore`; the list keeps one row selected.
    void expectChosenByAction(pid_t pid, const QString& row, const QString& restore) {
        SCOPED_TRACE(row.toStdString());
        pressNamed(pid, row);
        const std::vector<Element> elements = treeWhen(pid, [&](const auto& tree) {
            const Element* chosen = find(tree, "list_item", row);
            return chosen && chosen->has(QStringLiteral("selected")) &&
                   find(tree, "push_button", restore) != nullptr;
        });
        EXPECT_EQ(std::count_if(elements.begin(), elements.end(),
                                [](const Element& element) {
                                    return element.role == QLatin1String("list_item") &&
                                           element.has(QStringLiteral("selected"));
                                }),
                  1);
        EXPECT_TRUE(std::none_of(elements.begin(), elements.end(), [](const Element& element) {
            return element.name == QStringLiteral("Pick something to restore") &&
                   element.has(QStringLiteral("showing"));
        })) << "the detail still asks for a choice";
    }

    // No icon reads as an element of its own: no unnamed leaf the size of an icon.
    static void expectNoIcons(const std::vector<Element>& elements) {
        for (const Element& element : elements) {
            const bool iconSized = element.extents.width() <= 24 && element.extents.height() <= 24 &&
                                   element.extents.width() > 0;
            EXPECT_FALSE(element.leaf && element.name.isEmpty() && iconSized &&
                         element.has(QStringLiteral("showing")))
                << "an unnamed element the size of an icon: " << describe(element) << " in "
                << element.parentRole.toStdString() << " '" << element.parentName.toStdString() << "'";
        }
    }

    // Tab until a screen reader's focus is on an element `wanted` takes; `elements` is then the whole tree.
    const Element* tabTo(pid_t pid, std::vector<Element>& elements,
                         const std::function<bool(const Element&)>& wanted) {
        for (int presses = 0; presses < 30; ++presses) {
            press(QStringLiteral("Tab"));
            QThread::msleep(150);
            const std::vector<Element> withFocus = focusedElements(pid);
            const Element* now = focused(withFocus);
            if (now && wanted(*now)) {
                elements = tree(pid);
                now = focused(elements);
                if (now && wanted(*now)) {
                    return now;
                }
            }
        }
        elements = tree(pid);
        ADD_FAILURE() << "Tab never reached the element:\n" << outline(elements);
        return nullptr;
    }

    // Arrows move the ring within a segmented control: the segment with the ring is the focused element,
    // told by a focus event, and chosen: checked in a group of choices (a panel of radio buttons), selected
    // in a strip of tabs (a page tab list), whose page shows at once.
    void expectArrowsMoveFocus(pid_t pid, const char* groupRole, const QString& group, const QString& from,
                               const QString& to) {
        SCOPED_TRACE(group.toStdString());
        const bool choices = QLatin1String(groupRole) == QLatin1String("panel");
        std::vector<Element> elements;
        const Element* segment = tabTo(pid, elements, [&](const Element& element) {
            return element.parentRole == QLatin1String(groupRole) && element.parentName == group;
        });
        ASSERT_TRUE(segment);
        EXPECT_EQ(segment->name, from) << "Tab enters the group at its chosen segment";
        EXPECT_EQ(segment->role, QLatin1String(choices ? "radio_button" : "page_tab"));
        const Element* container = find(elements, groupRole, group);
        ASSERT_TRUE(container);
        EXPECT_FALSE(container->has(QStringLiteral("focused"))) << "the segment is focused, not the group";

        const QJsonArray sent = events(pid, 1.5, [&] { press(QStringLiteral("Right")); });
        const bool told = std::any_of(sent.begin(), sent.end(), [&](const QJsonValue& event) {
            const QJsonObject e = event.toObject();
            return e[QStringLiteral("name")].toString() == to && isFocusEvent(e);
        });
        EXPECT_TRUE(told) << "no focus event for " << to.toStdString();
        elements = tree(pid);
        const Element* now = focused(elements);
        ASSERT_TRUE(now);
        EXPECT_EQ(now->name, to);
        EXPECT_EQ(now->parentName, group);
        EXPECT_TRUE(now->has(QString::fromLatin1(choices ? "checked" : "selected")))
            << "the arrow chose nothing: " << describe(*now);
    }

    // A screen reader's press on `name` tells it about that control only, though the page around it is
    // refreshed with what it already shows.
    void expectOnlyEventsAbout(pid_t pid, const QString& name) {
        const QJsonArray sent = events(pid, 2, {}, name);
        EXPECT_FALSE(sent.isEmpty()) << "the press told nothing";
        int others = 0;
        for (const QJsonValue event : sent) {
            others += event.toObject()[QStringLiteral("name")].toString() == name ? 0 : 1;
        }
        EXPECT_LE(others, 1) << QJsonDocument(sent).toJson().toStdString();
    }

    // At rest the program tells a screen reader nothing.
    void expectQuiet(pid_t pid) {
        const QJsonArray sent = events(pid, 3);
        EXPECT_LE(sent.size(), 2) << QJsonDocument(sent).toJson().toStdString();
    }

    // Text the user types into the window's focused field.
    void type(const QString& text) {
        EXPECT_TRUE(xdotool({QStringLiteral("windowfocus"), window()}));
        EXPECT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text}));
    }

    void restyle(OLStyle style) {
        AppModel& model = launch({"--autostart"}).model();
        model.persistStyle(style);
        quit();
    }
};

} // namespace keldra::test
