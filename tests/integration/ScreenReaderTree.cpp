#include "app/model/AppModel.h"
#include "core/secrets/KeychainItems.h"
#include "core/secrets/ScopeKey.h"
#include "desktop/MainWindow.h"
#include "platform/secrets/LibsecretStore.h"
#include "tests/integration/ProgramWindow.h"
#include "tests/integration/ScreenPictures.h"
#include "tests/support/QtApp.h"
#include "tests/support/RecordingLogger.h"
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
#include <qcoro/qcorotask.h>
#include <set>

namespace keldra::test {
namespace {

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
    QStringList actions;
    QRect extents;
    QString parentName;
    QString parentRole;
    int depth = 0;
    bool leaf = true;

    bool has(const QString& state) const { return states.count(state) > 0; }
};

std::string describe(const Element& element) {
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

void flatten(const QJsonObject& node, std::vector<Element>& out, const QString& parentName = {},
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

bool matches(const Element& element, const char* role, const QString& name) {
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

    // The name of the alert a reader was told of: an element of the alert role told as showing, the event
    // Orca speaks an alert on. Empty when none was.
    static QString alertTold(const QJsonArray& sent) {
        for (const QJsonValue event : sent) {
            const QJsonObject e = event.toObject();
            if (e[QStringLiteral("type")].toString() == QStringLiteral("object:state-changed:showing") &&
                e[QStringLiteral("detail1")].toInt() == 1 &&
                e[QStringLiteral("role")].toString() == u"alert") {
                return e[QStringLiteral("name")].toString();
            }
        }
        return {};
    }

    QJsonArray listen(pid_t pid, const QStringList& arguments, const std::function<void()>& during) {
        std::unique_ptr<QProcess> process(reader(pid, arguments));
        QByteArray said;
        EXPECT_TRUE(runUntil([&] {
            process->waitForReadyRead(50);
            said += process->readAllStandardError();
            return said.contains("listening") || process->state() == QProcess::NotRunning;
        })) << "the reader did not listen";
        if (during) {
            during();
        }
        return answer(*process)[QStringLiteral("events")].toArray();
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
        // A name told as changed to the name an element of that role already had.
        for (const QJsonValue event : sent) {
            const QJsonObject e = event.toObject();
            if (e[QStringLiteral("type")].toString() !=
                QStringLiteral("object:property-change:accessible-name")) {
                continue;
            }
            const QString role = e[QStringLiteral("role")].toString();
            // The new name comes with the event, or else (Qt's bridge sends none) is the element's name as
            // the event is read.
            const QString name = e.contains(QStringLiteral("data")) ? e[QStringLiteral("data")].toString()
                                                                    : e[QStringLiteral("name")].toString();
            const bool had = std::any_of(before.begin(), before.end(), [&](const Element& element) {
                return element.role == role && element.name == name && element.has(QStringLiteral("showing"));
            });
            EXPECT_FALSE(had) << "told again, unchanged: " << role.toStdString() << " '" << name.toStdString()
                              << "'";
        }
    }

    // Presses the shown element `name` as a screen reader does.
    void pressNamed(pid_t pid, const QString& name) { events(pid, 0.5, {}, name); }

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

    // Tab until a screen reader's focus is on an element `wanted` takes.
    const Element* tabTo(pid_t pid, std::vector<Element>& elements,
                         const std::function<bool(const Element&)>& wanted) {
        for (int presses = 0; presses < 30; ++presses) {
            press(QStringLiteral("Tab"));
            QThread::msleep(150);
            elements = tree(pid);
            const Element* now = focused(elements);
            if (now && wanted(*now)) {
                return now;
            }
        }
        ADD_FAILURE() << "Tab never reached the element:\n" << outline(elements);
        return nullptr;
    }

    // Arrows move the ring within a segmented control: the segment with the ring is the focused element,
    // told by a focus event.
    void expectArrowsMoveFocus(pid_t pid, const QString& group, const QString& from, const QString& to) {
        SCOPED_TRACE(group.toStdString());
        std::vector<Element> elements;
        const Element* segment = tabTo(pid, elements, [&](const Element& element) {
            return element.parentRole == QLatin1String("page_tab_list") && element.parentName == group;
        });
        ASSERT_TRUE(segment);
        EXPECT_EQ(segment->name, from) << "Tab enters the group at its chosen segment";
        const Element* container = find(elements, "page_tab_list", group);
        ASSERT_TRUE(container);
        EXPECT_FALSE(container->has(QStringLiteral("focused"))) << "the segment is focused, not the group";

        const QJsonArray sent = events(pid, 1.5, [&] { press(QStringLiteral("Right")); });
        const bool told = std::any_of(sent.begin(), sent.end(), [&](const QJsonValue& event) {
            const QJsonObject e = event.toObject();
            return e[QStringLiteral("name")].toString() == to &&
                   (e[QStringLiteral("type")].toString().startsWith(QStringLiteral("focus:")) ||
                    (e[QStringLiteral("type")].toString() == QStringLiteral("object:state-changed:focused") &&
                     e[QStringLiteral("detail1")].toInt() == 1));
        });
        EXPECT_TRUE(told) << "no focus event for " << to.toStdString();
        elements = tree(pid);
        const Element* now = focused(elements);
        ASSERT_TRUE(now);
        EXPECT_EQ(now->name, to);
        EXPECT_EQ(now->parentName, group);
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

        // The email typed, then a wrong password: its error is spoken as it appears (an alert told as
        // showing), as it is again for another wrong password.
        type(QString::fromLatin1(email));
        press(QStringLiteral("Tab"));
        for (int attempt = 0; attempt < 2; ++attempt) {
            const QJsonArray wrong = eventsUntil(keldra, 30, QStringLiteral("alert"), [&] {
                press(QStringLiteral("ctrl+a"));
                type(QStringLiteral("not the password"));
                press(QStringLiteral("Return"));
            });
            EXPECT_FALSE(alertTold(wrong).isEmpty()) << "no alert told after a wrong password:\n"
                                                     << QJsonDocument(wrong).toJson().toStdString();
        }
        // Then the password: the portal asks for the code.
        press(QStringLiteral("ctrl+a"));
        type(QString::fromLatin1(password));
        press(QStringLiteral("Return"));
        treeWhen(keldra, [&](const auto& tree) { return find(tree, "heading", style.codeTitle) != nullptr; });
        // A wrong code: its error is spoken too.
        const QJsonArray wrongCode =
            eventsUntil(keldra, 30, QStringLiteral("alert"), [&] { type(QStringLiteral("135790")); });
        EXPECT_FALSE(alertTold(wrongCode).isEmpty()) << "no alert told after a wrong code:\n"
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
    {
        AppModel& model = launch({"--autostart"}).model();
        ASSERT_NO_FATAL_FAILURE(signIn());
        ASSERT_TRUE(runUntil([&] { return model.phase() == AppPhase::setup; }));
        ASSERT_EQ(QCoro::waitFor(model.createPassphrase(passphrase, true)), std::nullopt);
        ASSERT_EQ(QCoro::waitFor(model.chooseDeviceFolder("Workstation")), std::nullopt);
        drainEvents();
        quit();
    }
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
        return find(tree, "page_tab_list", QStringLiteral("When to back up")) != nullptr;
    });
    expectAll(elements, {
                            {"heading", QStringLiteral("Schedule.")},
                            {"push_button", QStringLiteral("Daily"), {QStringLiteral("selected")}},
                            {"push_button", QStringLiteral("Hourly"), {}, {QStringLiteral("selected")}},
                            {"check_box", QStringLiteral("Open at login"), {QStringLiteral("checked")}},
                        });
    expectArrowsMoveFocus(keldra, QStringLiteral("When to back up"), QStringLiteral("Daily"),
                          QStringLiteral("Weekly"));
    stop(keldra);
}

// The main window after a first backup and a drive copy, in both styles: the Overview's tiles read with
// their figures, the current page selected in the sidebar and the signal tabs (also right after start-up),
// reading order as seen, Restore's list and picker named with the keyboard's row and the chosen version
// selected, the Settings strips and pickers named and read with their choice, arrows moving the focused tab,
// no icons as elements, and no events at rest; every screen's siblings read in the order they are seen (the
// Overview in both styles, Backups, Restore, Appearance, Activity during and after a run); the glass "Last
// backup" tile one button read with its value, the sidebar's source rows with their counts, the schedule
// pickers by what they pick, the switch checked when on and not checked when off; during a run in each style
// a handful of events a second and no name told again unchanged; in signal, the unlock screen with its
// passphrase field the one focused element, the tray popover's rows, the run shown in Activity, and a running
// progress bar's value.
TEST_F(KeldraScreenReader, MainWindow) {
    writeFile(home() / "Projects" / "plan.txt", "first plan");
    {
        AppModel& model = launch({"--autostart"}).model();
        setUpAccount(home() / "Projects", true);
        ASSERT_TRUE(runUntil([&] { return model.lastRun() && !model.isRunning(); }, 40s));
        // A folder beside the home as a backup drive: Restore offers it beside the Keldra.
        const std::filesystem::path drive = home().parent_path() / "drive";
        std::filesystem::create_directories(drive);
        ASSERT_EQ(QCoro::waitFor(model.addDestination(drive)), std::nullopt);
        // Copied now, as "Copy now" does.
        model.backUpDriveNow(model.destinations().front().id, false);
        ASSERT_TRUE(runUntil(
            [&] {
                const auto state = model.driveStates().find(model.destinations().front().id);
                return !model.isRunning() && state != model.driveStates().end() && state->second.lastSuccess;
            },
            40s));
        quit();
    }
    placeWindow({MainWindow::defaultWidth, MainWindow::defaultHeight});

    pid_t keldra = start();
    auto elements = treeWhen(keldra, [&](const auto& tree) {
        return find(tree, "label", QStringLiteral("Files protected, 1, …")) != nullptr;
    });
    expectAll(elements, {
                            {"push_button", QStringLiteral("Overview"), {QStringLiteral("selected")}},
                            {"push_button", QStringLiteral("Settings"), {}, {QStringLiteral("selected")}},
                            {"label", QStringLiteral("Keldra storage, 1 KB of 100 GB")},
                            // The file count and the size beside it are read as two figures.
                            {"label", QStringLiteral("Files protected, 1, …")},
                            // The tile that opens Activity is a button named with its whole text.
                            {"push_button", QStringLiteral("Last backup, Completed today …")},
                            {"push_button", QStringLiteral("Projects, 1")},
                        });
    EXPECT_EQ(find(elements, "label", QStringLiteral("Last backup, Completed today …")), nullptr)
        << "the tile inside the button is read again";
    EXPECT_EQ(find(elements, "push_button", QStringLiteral("Projects")), nullptr)
        << "the sidebar's source row reads its name without its count";
    expectOrder(elements, {{QStringLiteral("Overview"), QStringLiteral("Settings")},
                           {QStringLiteral("Settings"), QStringLiteral("Account and storage")}});
    expectReadAsSeen(elements);
    expectNoIcons(elements);
    expectQuiet(keldra);

    // Backups: the drive's row, the note below it.
    press(QStringLiteral("ctrl+2"));
    elements = treeWhen(keldra, [&](const auto& tree) {
        const Element* tab = find(tree, "push_button", QStringLiteral("Backups"));
        return tab && tab->has(QStringLiteral("selected")) &&
               find(tree, "push_button", QStringLiteral("Add a backup drive…")) != nullptr;
    });
    expectReadAsSeen(elements);
    expectNoIcons(elements);
    // The source's row is one button named with its figures, its status no loose text beside it, and its
    // remove button read after it; pressed by a reader, it shows the folder in the file manager as Return
    // does.
    expectAll(elements, {{"push_button",
                          QStringLiteral("Projects, 1 file, …"),
                          {QStringLiteral("focusable")},
                          {},
                          std::nullopt,
                          std::nullopt,
                          QStringLiteral("Press")},
                         {"push_button", QStringLiteral("Stop backing up Projects")}});
    const Element* sourceRow = find(elements, "push_button", QStringLiteral("Projects, 1 file, …"));
    ASSERT_TRUE(sourceRow);
    EXPECT_TRUE(sourceRow->name.contains(QStringLiteral(", backed up Today "))) << describe(*sourceRow);
    const std::vector<Element> inside = within(elements, *sourceRow);
    for (std::size_t i = 1; i < inside.size(); ++i) {
        EXPECT_EQ(inside[i].name, QStringLiteral("Stop backing up Projects"))
            << "read apart from the row: " << describe(inside[i]);
    }
    {
        QDBusConnection service =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("reader-file-manager"));
        FileManager files;
        ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &files));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        pressNamed(keldra, sourceRow->name);
        EXPECT_TRUE(runUntil([&] { return !files.shown.empty(); })) << "the press showed nothing";
        EXPECT_EQ(files.shown.value(0),
                  QStringList{QUrl::fromLocalFile(QString::fromStdString((home() / "Projects").string()))
                                  .toString(QUrl::FullyEncoded)});
        service.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        service.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("reader-file-manager"));

    // Restore: the list and the source picker are named; the row chosen from the keyboard is selected in
    // the tree, and the chosen version's row is a button, selected.
    press(QStringLiteral("ctrl+3"));
    treeWhen(keldra, [&](const auto& tree) {
        return find(tree, "list_item", QStringLiteral("Folder Projects, 1 file")) != nullptr;
    });
    press(QStringLiteral("ctrl+k"));
    press(QStringLiteral("Down"));
    press(QStringLiteral("space"));
    press(QStringLiteral("Down"));
    press(QStringLiteral("space"));
    elements = treeWhen(keldra, [&](const auto& tree) {
        const Element* row = find(tree, "list_item", QStringLiteral("File plan.txt"));
        return row && row->has(QStringLiteral("selected"));
    });
    expectAll(elements,
              {
                  {"list", QStringLiteral("Restore")},
                  {"combo_box", QStringLiteral("Restore from"), {}, {}, std::nullopt, QStringLiteral("…")},
                  {"list_item", QStringLiteral("File plan.txt"), {QStringLiteral("selected")}},
                  {"list_item", QStringLiteral("Folder Projects, 1 file"), {}, {QStringLiteral("selected")}},
                  {"push_button", QStringLiteral("Today…"), {QStringLiteral("selected")}},
              });
    expectOrder(elements, {{QStringLiteral("Restore from"), QStringLiteral("Search backed-up files")}});
    expectReadAsSeen(elements);
    // A row chosen by a reader's action on it is chosen as a click chooses it: its detail is shown.
    expectChosenByAction(keldra, QStringLiteral("Folder Projects, 1 file"), QStringLiteral("Restore 1 file"));

    press(QStringLiteral("ctrl+5"));
    elements = treeWhen(keldra, [&](const auto& tree) {
        return find(tree, "page_tab_list", QStringLiteral("Upload speed")) != nullptr;
    });
    expectAll(elements,
              {
                  {"push_button", QStringLiteral("Settings"), {QStringLiteral("selected")}},
                  {"push_button", QStringLiteral("Overview"), {}, {QStringLiteral("selected")}},
                  {"page_tab_list", QStringLiteral("Settings")},
                  {"push_button", QStringLiteral("Backup"), {QStringLiteral("selected")}},
                  // Each picker is named by what it picks.
                  {"combo_box", QStringLiteral("Hour"), {}, {}, std::nullopt, QStringLiteral("…")},
                  {"combo_box", QStringLiteral("Minute"), {}, {}, std::nullopt, QStringLiteral("…")},
                  {"check_box", QStringLiteral("Caches and the Trash"), {QStringLiteral("checked")}},
              });
    expectOrder(elements, {{QStringLiteral("Settings"), QStringLiteral("Upload speed")}});
    expectOnlyEventsAbout(keldra, QStringLiteral("Caches and the Trash"));
    expectNoIcons(elements);
    expectArrowsMoveFocus(keldra, QStringLiteral("Settings"), QStringLiteral("Backup"),
                          QStringLiteral("Encryption"));
    // Space chooses the focused tab: the switch there reads checked while on, and not checked once off.
    press(QStringLiteral("space"));
    elements = treeWhen(keldra, [&](const auto& tree) {
        return find(tree, "check_box", QStringLiteral("Unattended backups")) != nullptr;
    });
    expectAll(elements, {{"check_box", QStringLiteral("Unattended backups"), {QStringLiteral("checked")}}});
    tabTo(keldra, elements,
          [](const Element& element) { return element.name == QStringLiteral("Unattended backups"); });
    // One press tells one change of its state, also once the keyring has answered.
    const QJsonArray switched = events(keldra, 2, [&] { press(QStringLiteral("space")); });
    elements = treeWhen(keldra, [&](const auto& tree) {
        const Element* toggle = find(tree, "check_box", QStringLiteral("Unattended backups"));
        return toggle && !toggle->has(QStringLiteral("checked"));
    });
    EXPECT_EQ(std::count_if(switched.begin(), switched.end(),
                            [](const QJsonValue& event) {
                                return event.toObject()[QStringLiteral("type")].toString() ==
                                       QStringLiteral("object:state-changed:checked");
                            }),
              1)
        << QJsonDocument(switched).toJson().toStdString();
    expectAll(elements,
              {{"check_box", QStringLiteral("Unattended backups"), {}, {QStringLiteral("checked")}}});

    // Appearance: the style cards, then the accents and the accent's name.
    pressNamed(keldra, QStringLiteral("Appearance"));
    elements = treeWhen(keldra, [&](const auto& tree) {
        return find(tree, "push_button", QStringLiteral("Glass style")) != nullptr;
    });
    expectReadAsSeen(elements);

    // A run kept going by a slow portal: the orb and the tiles tell what changes, not the same again.
    writeFile(home() / "Projects" / "notes.txt", "notes");
    control().addFault({{"endpoint", "upload-url"}, {"latency_ms", 8000}, {"count", -1}});
    press(QStringLiteral("ctrl+1"));
    press(QStringLiteral("ctrl+b"));
    treeWhen(keldra,
             [&](const auto& tree) { return find(tree, "label", QStringLiteral("Upload, …")) != nullptr; });
    expectFewEventsWhileRunning(keldra);
    control().clearFaults();
    elements = treeWhen(keldra, [&](const auto& tree) {
        return find(tree, "label", QStringLiteral("Files protected, 2, …")) != nullptr;
    });
    expectReadAsSeen(elements);
    stop(keldra);

    restyle(OLStyle::signal);
    // The key is no longer kept on this computer: the next start asks for the passphrase.
    {
        RecordingLogger logger;
        LibsecretStore keyring(logger);
        keyring.remove(keldraKeyAccount(scopeKey(email)));
    }
    keldra = start();
    elements = treeWhen(keldra, [&](const auto& tree) {
        return find(tree, "heading", QStringLiteral("Locked.")) != nullptr;
    });
    expectOnlyFocused(elements, "password_text", QStringLiteral("Keldra passphrase"));
    expectAll(elements,
              {
                  {"password_text", QStringLiteral("Keldra passphrase"), {QStringLiteral("focused")}},
                  {"check_box", QStringLiteral("Keep the key on this computer for unattended backups")},
                  {"push_button", QStringLiteral("Unlock")},
              });
    expectOrder(elements, {{QStringLiteral("Locked."), QStringLiteral("Keldra passphrase")},
                           {QStringLiteral("Keldra passphrase"), QStringLiteral("Unlock")}});
    expectNoIcons(elements);
    // A wrong passphrase is spoken as its error appears, and again when the next one is wrong too.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QJsonArray wrong = eventsUntil(keldra, 60, QStringLiteral("alert"), [&] {
            press(QStringLiteral("ctrl+a"));
            type(QStringLiteral("not the passphrase"));
            press(QStringLiteral("Return"));
        });
        EXPECT_FALSE(alertTold(wrong).isEmpty()) << "no alert told after a wrong passphrase:\n"
                                                 << QJsonDocument(wrong).toJson().toStdString();
    }
    press(QStringLiteral("ctrl+a"));
    type(QString::fromLatin1(passphrase));
    press(QStringLiteral("Return"));
    elements = treeWhen(keldra, [&](const auto& tree) {
        // Settled: the drive looked up, its last copy in the list.
        return find(tree, "push_button", QStringLiteral("OVERVIEW")) != nullptr &&
               std::any_of(tree.begin(), tree.end(), [](const Element& element) {
                   return element.name.startsWith(QStringLiteral("Today ")) &&
                          element.has(QStringLiteral("showing"));
               });
    });
    expectAll(elements, {
                            {"push_button", QStringLiteral("OVERVIEW"), {QStringLiteral("selected")}},
                            {"push_button", QStringLiteral("SETTINGS"), {}, {QStringLiteral("selected")}},
                            {"label", QStringLiteral("Files, 2")},
                        });
    expectOrder(elements, {{QStringLiteral("Orlivane Keldra"), QStringLiteral("OVERVIEW")},
                           {QStringLiteral("OVERVIEW"), QStringLiteral("SETTINGS")},
                           {QStringLiteral("SETTINGS"), QStringLiteral("Jump to a backed-up file…")}});
    expectReadAsSeen(elements);
    expectNoIcons(elements);
    expectQuiet(keldra);

    // The tray popover, opened from the icon in the tray's corner, is a window whose rows read label and
    // value together.
    const QStringList corner =
        xdotool({QStringLiteral("getdisplaygeometry")}).value_or(QString()).split(u' ');
    ASSERT_EQ(corner.size(), 2);
    EXPECT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(corner[0].toInt() - 16),
                         QStringLiteral("16"), QStringLiteral("click"), QStringLiteral("1")}));
    // A window reads as a frame over AT-SPI; the popover's is the one without the main window's menu bar.
    const auto popover = [](const std::vector<Element>& tree) {
        for (const Element& element : tree) {
            if (element.depth == 1 && element.role == QLatin1String("frame") &&
                element.name == QStringLiteral("Orlivane Keldra") && element.has(QStringLiteral("showing"))) {
                std::vector<Element> inside = within(tree, element);
                if (std::none_of(inside.begin(), inside.end(),
                                 [](const Element& e) { return e.role == QLatin1String("menu_bar"); })) {
                    return inside;
                }
            }
        }
        return std::vector<Element>{};
    };
    elements = treeWhen(keldra, [&](const auto& tree) { return !popover(tree).empty(); });
    expectAll(popover(elements), {
                                     {"label", QStringLiteral("Last backup, Today…")},
                                     {"label", QStringLiteral("Next run, …")},
                                     {"label", QStringLiteral("Keldra used, 1 KB…")},
                                 });

    press(QStringLiteral("ctrl+5"));
    elements = treeWhen(keldra, [&](const auto& tree) {
        const Element* tab = find(tree, "push_button", QStringLiteral("SETTINGS"));
        return tab && tab->has(QStringLiteral("selected"));
    });
    expectAll(elements, {{"push_button", QStringLiteral("OVERVIEW"), {}, {QStringLiteral("selected")}}});

    // Restore in signal: a row chosen by a reader's action shows its detail.
    press(QStringLiteral("ctrl+3"));
    treeWhen(keldra, [&](const auto& tree) {
        return find(tree, "list_item", QStringLiteral("Folder Projects, 2 files")) != nullptr;
    });
    expectChosenByAction(keldra, QStringLiteral("Folder Projects, 2 files"),
                         QStringLiteral("Restore 2 files"));

    // Activity: the run shown is a button a reader presses, selected.
    press(QStringLiteral("ctrl+4"));
    elements = treeWhen(keldra, [&](const auto& tree) {
        const Element* tab = find(tree, "push_button", QStringLiteral("ACTIVITY"));
        return tab && tab->has(QStringLiteral("selected"));
    });
    expectAll(elements, {{"push_button",
                          QStringLiteral("Today…"),
                          {QStringLiteral("selected")},
                          {},
                          std::nullopt,
                          std::nullopt,
                          QStringLiteral("Press")}});
    expectReadAsSeen(elements);

    // A run kept going by a slow portal, one of its two files sent: its progress bar reads the percent done
    // as a whole number within its range, and the same percent in words.
    writeFile(home() / "Projects" / "draft.txt", "a draft");
    writeFile(home() / "Projects" / "sketch.txt", "a sketch");
    control().addFault({{"endpoint", "upload-url"}, {"latency_ms", 8000}, {"count", -1}});
    press(QStringLiteral("ctrl+b"));
    elements = treeWhen(keldra, [&](const auto& tree) {
        const Element* bar = find(tree, "progress_bar", QStringLiteral("Progress"));
        return bar && bar->value > 0;
    });
    const Element* bar = find(elements, "progress_bar", QStringLiteral("Progress"));
    ASSERT_TRUE(bar && bar->value);
    EXPECT_EQ(bar->minimum, 0);
    EXPECT_EQ(bar->maximum, 100);
    EXPECT_LT(*bar->value, 100) << describe(*bar);
    EXPECT_EQ(bar->text, QString::number(*bar->value) + QStringLiteral(" percent")) << describe(*bar);
    // The running run's row above the finished one, read so.
    expectReadAsSeen(elements);
    // The Overview during the run: its figures change in place, told once each.
    press(QStringLiteral("ctrl+1"));
    elements = treeWhen(keldra, [&](const auto& tree) {
        const Element* tab = find(tree, "push_button", QStringLiteral("OVERVIEW"));
        return tab && tab->has(QStringLiteral("selected"));
    });
    expectFewEventsWhileRunning(keldra);
    expectReadAsSeen(tree(keldra));
    stop(keldra);
}

} // namespace
} // namespace keldra::test
