#include "tests/integration/ScreenReaderSession.h"
#include "tests/integration/WindowSteps.h"

namespace keldra::test {
namespace {

using namespace std::chrono_literals;

// The main window after a first backup of `files` (in Projects) and a drive copy, in glass: the Overview's
// tiles read with their figures, the current page selected in the sidebar, reading order as seen, Restore's
// list and picker named with the keyboard's row and the chosen version selected, the Settings strips and
// pickers named and read with their choice, arrows moving the focused tab, no icons as elements, and no
// events at rest; every screen's siblings read in the order they are seen; the glass "Last backup" tile one
// button read with its value, the sidebar's source rows with their counts, the schedule pickers by what they
// pick, the switch checked when on and not checked when off; during a run a handful of events a second and
// no name told again unchanged.
class KeldraScreenReaderMainWindow : public KeldraScreenReader {
protected:
    // What the test made is named by its day as the program reads the clock: "Today", or "Yesterday" for
    // what was made before a midnight the test ran past. The name, with `before` ahead of the day, as the
    // tree has it now.
    static QString dayNamed(const std::vector<Element>& tree, const char* role, const QString& before = {}) {
        const QString today = before + QStringLiteral("Today…");
        return find(tree, role, today) != nullptr ? today : before + QStringLiteral("Yesterday…");
    }

    void backUpWithADrive(const std::vector<std::string>& files) {
        for (const std::string& file : files) {
            writeFile(home() / "Projects" / file, "the text of " + file);
        }
        ASSERT_NO_FATAL_FAILURE(firstBackup(home() / "Projects"));
        // A folder beside the home as a backup drive: Restore offers it beside the Keldra.
        const std::filesystem::path drive = home().parent_path() / "drive";
        std::filesystem::create_directories(drive);
        std::string driveID;
        ASSERT_NO_FATAL_FAILURE(addDriveWithACopy(drive, 60s, driveID));
        quit();
    }

    // Every upload after the first `passed` waits until the faults are cleared: a run that goes on as long
    // as it is listened to, however loaded the machine.
    void holdUploads(int passed) {
        control().addFault({{"endpoint", "upload-url"}, {"hold", true}, {"skip", passed}, {"count", -1}});
    }

    // Keys to whichever window has the keyboard (a question open over the window), as the user presses them.
    static void keys(const QString& sequence) {
        EXPECT_TRUE(
            xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40"), sequence}));
    }

    // The focus events told in `sent`, as "role 'name'": of named elements, and of elements gone by the time
    // they were read (a reader still takes such a focus).
    static QStringList focusesTold(const QJsonArray& sent) {
        QStringList told;
        for (const QJsonValue event : sent) {
            const QJsonObject e = event.toObject();
            const QString role = e[QStringLiteral("role")].toString();
            const QString name = e[QStringLiteral("name")].toString();
            if (isFocusEvent(e) && (!name.isEmpty() || role == QStringLiteral("defunct"))) {
                told << role + QStringLiteral(" '") + name + QStringLiteral("'");
            }
        }
        return told;
    }

    // The button `opener` reached with Tab and pressed, the question it opens answered by keys with its
    // button `answer` (Return on it: the hold button keeps the Space that asked from its question), which
    // takes away the control `going`: the reader is told the focus of the control
    // that then has it (`arrived`, when given) and of no other, the one going neither before nor after.
    // The question open with `answer` focused: that button alone reads as focused (not the row of buttons
    // it stands in, an unnamed panel), and the question reads as it is seen, its title and message before
    // its buttons.
    void expectReadAsAQuestion(pid_t pid, const QString& answer) {
        const std::vector<Element> elements = tree(pid);
        expectOnlyFocused(elements, "push_button", answer);
        const auto question = std::find_if(elements.begin(), elements.end(), [](const Element& element) {
            return (element.role == QLatin1String("dialog") || element.role == QLatin1String("alert")) &&
                   element.has(QStringLiteral("showing"));
        });
        ASSERT_NE(question, elements.end()) << outline(elements);
        std::optional<int> firstButton;
        int texts = 0;
        const std::vector<Element> inside = within(elements, *question);
        for (int at = 0; at < static_cast<int>(inside.size()); ++at) {
            const Element& element = inside[static_cast<std::size_t>(at)];
            if (!element.has(QStringLiteral("showing")))
                continue;
            if (element.role == QLatin1String("push_button") && !firstButton) {
                firstButton = at;
            } else if (element.role == QLatin1String("label") && !element.name.isEmpty()) {
                ++texts;
                EXPECT_FALSE(firstButton) << describe(element) << " is read after the buttons:\n"
                                          << outline(inside);
            }
        }
        EXPECT_GE(texts, 1) << outline(inside);
    }

    void expectAnswerTellsOnlyTheNewFocus(pid_t pid, const QString& opener, const QString& answer,
                                          const QString& going, const QString& arrived = {}) {
        SCOPED_TRACE((opener + QStringLiteral(" › ") + answer).toStdString());
        std::vector<Element> elements;
        ASSERT_TRUE(tabTo(pid, elements, [&](const Element& element) {
            return element.role == QLatin1String("push_button") && element.name == opener;
        }));
        press(QStringLiteral("space"));
        const auto questionShown = [](const std::vector<Element>& tree) {
            return std::any_of(tree.begin(), tree.end(), [](const Element& element) {
                return (element.role == QLatin1String("dialog") || element.role == QLatin1String("alert")) &&
                       element.has(QStringLiteral("showing"));
            });
        };
        // The question takes the keys once it is the active window.
        treeWhen(pid, [](const std::vector<Element>& tree) {
            return std::any_of(tree.begin(), tree.end(), [](const Element& element) {
                return (element.role == QLatin1String("dialog") || element.role == QLatin1String("alert")) &&
                       element.has(QStringLiteral("active"));
            });
        });
        // Cancel, the default, has the focus; Tab goes on to the answer.
        bool onAnswer = false;
        std::vector<Element> withFocus;
        for (int presses = 0; presses < 4 && !onAnswer; ++presses) {
            keys(QStringLiteral("Tab"));
            onAnswer = runUntil(
                [&] {
                    withFocus = focusedElements(pid);
                    return std::any_of(withFocus.begin(), withFocus.end(), [&](const Element& element) {
                        return element.name == answer && element.role == QLatin1String("push_button");
                    });
                },
                3s);
        }
        ASSERT_TRUE(onAnswer) << "Tab never reached " << answer.toStdString() << "; focused:\n"
                              << outline(withFocus);
        ASSERT_NO_FATAL_FAILURE(expectReadAsAQuestion(pid, answer));
        const QJsonArray sent =
            eventsUntilFocused(pid, 60, QStringLiteral("*"), 1, [&] { keys(QStringLiteral("Return")); });
        elements = treeWhen(pid, [&](const auto& tree) {
            const Element* now = focused(tree);
            return !questionShown(tree) && now && !now->name.isEmpty() &&
                   (arrived.isEmpty() || now->name == arrived);
        });
        const Element* now = focused(elements);
        ASSERT_TRUE(now) << outline(elements);
        const QString expected = now->role + QStringLiteral(" '") + now->name + QStringLiteral("'");
        const QStringList told = focusesTold(sent);
        EXPECT_FALSE(told.isEmpty()) << "no focus told; the focus is on " << expected.toStdString();
        for (const QString& one : told) {
            EXPECT_EQ(one, expected) << "told: " << told.join(QStringLiteral(", ")).toStdString();
        }
        EXPECT_FALSE(told.join(u'\n').contains(QStringLiteral("'") + going + QStringLiteral("'")))
            << "the control going was told: " << told.join(QStringLiteral(", ")).toStdString();
    }
};

TEST_F(KeldraScreenReaderMainWindow, InGlass) {
    ASSERT_NO_FATAL_FAILURE(backUpWithADrive({"plan.txt"}));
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
    EXPECT_TRUE(sourceRow->name.contains(QStringLiteral(", backed up Today ")) ||
                sourceRow->name.contains(QStringLiteral(", backed up Yesterday ")))
        << describe(*sourceRow);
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
    // The drive's row, its remove button focused, made anew as a copy a reader started begins and ends:
    // nothing tells that focus again, no key having moved it.
    {
        SCOPED_TRACE("the drive's row rebuilt");
        const auto named = [&](const QString& start) {
            const auto found = std::find_if(elements.begin(), elements.end(), [&](const Element& element) {
                return element.role == QLatin1String("push_button") && element.name.startsWith(start) &&
                       element.has(QStringLiteral("showing"));
            });
            return found == elements.end() ? QString() : found->name;
        };
        const QString remove = named(QStringLiteral("Stop using "));
        const QString copy = named(QStringLiteral("Copy to "));
        ASSERT_FALSE(remove.isEmpty() || copy.isEmpty()) << outline(elements);
        ASSERT_TRUE(tabTo(keldra, elements, [&](const Element& element) { return element.name == remove; }));
        const QJsonArray sent = events(keldra, 5, {}, copy);
        const QStringList told = focusesTold(sent);
        EXPECT_TRUE(told.isEmpty()) << "told with no key pressed: "
                                    << told.join(QStringLiteral(", ")).toStdString();
        elements = tree(keldra);
        const Element* now = focused(elements);
        ASSERT_TRUE(now) << outline(elements);
        EXPECT_EQ(now->name, remove);
        // The copy ended before the run below, which is to be the Keldra's alone: on a loaded machine the
        // copy could still be going when that run is asked for, and its drive part heard as it starts.
        elements = treeWhen(keldra, [](const std::vector<Element>& tree) {
            return std::none_of(tree.begin(), tree.end(), [](const Element& element) {
                return element.name.contains(QStringLiteral("copying now"));
            });
        });
    }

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
                  {"push_button", dayNamed(elements, "push_button"), {QStringLiteral("selected")}},
              });
    expectOrder(elements, {{QStringLiteral("Restore from"), QStringLiteral("Search backed-up files")}});
    expectReadAsSeen(elements);
    // A row chosen by a reader's action on it is chosen as a click chooses it: its detail is shown.
    expectChosenByAction(keldra, QStringLiteral("Folder Projects, 1 file"), QStringLiteral("Restore 1 file"));

    press(QStringLiteral("ctrl+5"));
    elements = treeWhen(keldra, [&](const auto& tree) {
        return find(tree, "panel", QStringLiteral("Upload speed")) != nullptr;
    });
    expectAll(elements,
              {
                  {"push_button", QStringLiteral("Settings"), {QStringLiteral("selected")}},
                  {"push_button", QStringLiteral("Overview"), {}, {QStringLiteral("selected")}},
                  {"page_tab_list", QStringLiteral("Settings")},
                  {"page_tab", QStringLiteral("Backup"), {QStringLiteral("selected")}},
                  // Each picker is named by what it picks.
                  {"combo_box", QStringLiteral("Hour"), {}, {}, std::nullopt, QStringLiteral("…")},
                  {"combo_box", QStringLiteral("Minute"), {}, {}, std::nullopt, QStringLiteral("…")},
                  {"check_box", QStringLiteral("Caches and the Trash"), {QStringLiteral("checked")}},
              });
    expectOrder(elements, {{QStringLiteral("Settings"), QStringLiteral("Upload speed")}});
    expectOnlyEventsAbout(keldra, QStringLiteral("Caches and the Trash"));
    expectNoIcons(elements);
    expectArrowsMoveFocus(keldra, "page_tab_list", QStringLiteral("Settings"), QStringLiteral("Backup"),
                          QStringLiteral("Encryption"));
    // The arrow opened the tab: the switch there reads checked while on, and not checked once off.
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
        return find(tree, "radio_button", QStringLiteral("Glass style")) != nullptr;
    });
    expectReadAsSeen(elements);
    // The chosen style and accent say so: checked, as a reader tells a choice. The cards and the swatches are
    // two groups of choices, each named, one choice checked in each.
    expectAll(elements, {{"radio_button", QStringLiteral("Glass style"), {QStringLiteral("checked")}},
                         {"radio_button", QStringLiteral("Signal style"), {}, {QStringLiteral("checked")}},
                         {"panel", QStringLiteral("Style")},
                         {"panel", QStringLiteral("Accent")}});
    for (const auto& [group, choices] :
         {std::pair{QStringLiteral("Style"), 2}, std::pair{QStringLiteral("Accent"), 3}}) {
        SCOPED_TRACE(group.toStdString());
        int inGroup = 0;
        int checked = 0;
        for (const Element& element : elements) {
            if (element.role == QLatin1String("radio_button") &&
                element.parentRole == QLatin1String("panel") && element.parentName == group) {
                ++inGroup;
                checked += element.has(QStringLiteral("checked")) ? 1 : 0;
            }
        }
        EXPECT_EQ(inGroup, choices) << outline(elements);
        EXPECT_EQ(checked, 1) << outline(elements);
    }
    // Tab enters the accents at the chosen one; an arrow chooses the next.
    expectArrowsMoveFocus(keldra, "panel", QStringLiteral("Accent"), QStringLiteral("Frost accent"),
                          QStringLiteral("Teal accent"));

    // A run kept going by a portal that holds its second upload: the orb and the tiles tell what changes,
    // not the same again. What is heard is the run, not its end.
    writeFile(home() / "Projects" / "notes.txt", "notes");
    writeFile(home() / "Projects" / "draft.txt", "a draft");
    holdUploads(1);
    press(QStringLiteral("ctrl+1"));
    press(QStringLiteral("ctrl+b"));
    const QString barName = QStringLiteral("Backup progress");
    const auto shownBar = [&](const std::vector<Element>& tree) -> const Element* {
        for (const Element& element : tree) {
            if (element.role == QLatin1String("progress_bar") && element.name == barName &&
                element.has(QStringLiteral("showing"))) {
                return &element;
            }
        }
        return nullptr;
    };
    elements = treeWhen(keldra, [&](const auto& tree) {
        const Element* bar = shownBar(tree);
        return find(tree, "label", QStringLiteral("Upload, …")) != nullptr && bar && bar->value > 0;
    });
    const Element* bar = shownBar(elements);
    ASSERT_TRUE(bar && bar->value);
    const double before = *bar->value;
    expectFewEventsWhileRunning(keldra);
    EXPECT_NE(find(tree(keldra), "label", QStringLiteral("Upload, …")), nullptr)
        << "the run ended while it was listened to";
    // The run's end as a reader receives it: the bar's value as read on hearing of each change never falls
    // below what it read during the run (a busy bar's 0), up to the bar's going and a moment after.
    const QJsonArray ending = eventsUntilHidden(keldra, 60, barName, 1.0, [&] { control().clearFaults(); });
    bool hidden = false;
    for (const QJsonValue sent : ending) {
        const QJsonObject event = sent.toObject();
        if (event[QStringLiteral("name")].toString() != barName) {
            continue;
        }
        hidden = hidden ||
                 (event[QStringLiteral("type")].toString() == QLatin1String("object:state-changed:showing") &&
                  event[QStringLiteral("detail1")].toInt() == 0);
        if (event.contains(QStringLiteral("value"))) {
            EXPECT_GE(event[QStringLiteral("value")].toDouble(), before)
                << QJsonDocument(event).toJson(QJsonDocument::Compact).toStdString();
        }
    }
    EXPECT_TRUE(hidden) << "the bar did not go as the run ended";
    elements = treeWhen(keldra, [&](const auto& tree) {
        return find(tree, "label", QStringLiteral("Files protected, 3, …")) != nullptr;
    });
    expectReadAsSeen(elements);

    // Backups: "Stop backing up" answered for the one folder: its row goes, and the reader hears the focus
    // of the control in its place only.
    press(QStringLiteral("ctrl+2"));
    treeWhenPageShown(keldra, QStringLiteral("Backups"));
    ASSERT_NO_FATAL_FAILURE(expectAnswerTellsOnlyTheNewFocus(
        keldra, QStringLiteral("Stop backing up Projects"), QStringLiteral("Stop backing up"),
        QStringLiteral("Stop backing up Projects")));
    stop(keldra);
}

// In signal, after a first backup of two files and a drive copy: the unlock screen with its passphrase field
// the one focused element and its errors told as notifications, the main window read in order with the
// current page selected, the tray popover's rows, Restore's row chosen by a reader, the run shown in
// Activity, a running progress bar's value, and the Overview during a run.
TEST_F(KeldraScreenReaderMainWindow, InSignal) {
    ASSERT_NO_FATAL_FAILURE(backUpWithADrive({"plan.txt", "notes.txt"}));
    placeWindow({MainWindow::defaultWidth, MainWindow::defaultHeight});
    restyle(OLStyle::signal);
    // The key is no longer kept on this computer: the next start asks for the passphrase.
    {
        RecordingLogger logger;
        LibsecretStore keyring(logger);
        keyring.remove(keldraKeyAccount(scopeKey(email)));
    }
    const pid_t keldra = start();
    auto elements = treeWhen(keldra, [&](const auto& tree) {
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
        const QJsonArray wrong = eventsUntil(keldra, 60, QStringLiteral("notification"), [&] {
            press(QStringLiteral("ctrl+a"));
            type(QStringLiteral("not the passphrase"));
            press(QStringLiteral("Return"));
        });
        EXPECT_FALSE(notificationTold(wrong).isEmpty()) << "no notification told after a wrong passphrase:\n"
                                                        << QJsonDocument(wrong).toJson().toStdString();
    }
    press(QStringLiteral("ctrl+a"));
    type(QString::fromLatin1(passphrase));
    press(QStringLiteral("Return"));
    elements = treeWhen(keldra, [&](const auto& tree) {
        // Settled: the drive looked up, its last copy in the list.
        return find(tree, "push_button", QStringLiteral("OVERVIEW")) != nullptr &&
               std::any_of(tree.begin(), tree.end(), [](const Element& element) {
                   return (element.name.startsWith(QStringLiteral("Today ")) ||
                           element.name.startsWith(QStringLiteral("Yesterday "))) &&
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
    expectAll(popover(elements),
              {
                  {"label", dayNamed(popover(elements), "label", QStringLiteral("Last backup, "))},
                  {"label", QStringLiteral("Next run, …")},
                  {"label", QStringLiteral("Keldra used, 1 KB…")},
              });

    press(QStringLiteral("ctrl+5"));
    elements = treeWhenPageShown(keldra, QStringLiteral("SETTINGS"));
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
    elements = treeWhenPageShown(keldra, QStringLiteral("ACTIVITY"));
    expectAll(elements, {{"push_button",
                          dayNamed(elements, "push_button"),
                          {QStringLiteral("selected")},
                          {},
                          std::nullopt,
                          std::nullopt,
                          QStringLiteral("Press")}});
    expectReadAsSeen(elements);

    // A run kept going by the portal, one of its two files sent: its progress bar reads the percent done as
    // a whole number within its range, and the same percent in words. The second file's upload is held, so
    // the run still goes on as the Overview is listened to below.
    writeFile(home() / "Projects" / "draft.txt", "a draft");
    writeFile(home() / "Projects" / "sketch.txt", "a sketch");
    holdUploads(1);
    press(QStringLiteral("ctrl+b"));
    elements = treeWhen(keldra, [&](const auto& tree) {
        const Element* bar = find(tree, "progress_bar", QStringLiteral("Backup progress"));
        return bar && bar->value > 0;
    });
    const Element* bar = find(elements, "progress_bar", QStringLiteral("Backup progress"));
    ASSERT_TRUE(bar && bar->value);
    EXPECT_EQ(bar->minimum, 0);
    EXPECT_EQ(bar->maximum, 100);
    EXPECT_LT(*bar->value, 100) << describe(*bar);
    EXPECT_EQ(bar->text, QString::number(*bar->value) + QStringLiteral(" percent")) << describe(*bar);
    // The running run's row above the finished one, read so.
    expectReadAsSeen(elements);
    // The Overview during the run: its figures change in place, told once each.
    press(QStringLiteral("ctrl+1"));
    elements = treeWhenPageShown(keldra, QStringLiteral("OVERVIEW"));
    expectFewEventsWhileRunning(keldra);
    elements = tree(keldra);
    EXPECT_NE(find(elements, "label", QStringLiteral("BACKING UP …")), nullptr)
        << "the run ended while it was listened to";
    expectReadAsSeen(elements);
    // Paused through the hold button's question: the reader hears "Resume backups", which takes the button's
    // place, and not the button going.
    ASSERT_NO_FATAL_FAILURE(expectAnswerTellsOnlyTheNewFocus(
        keldra, QStringLiteral("Hold to pause"), QStringLiteral("Pause backup"),
        QStringLiteral("Hold to pause"), QStringLiteral("Resume backups")));
    control().clearFaults();
    // Signed out from Settings › Account: the reader hears the sign-in screen's focus, and nothing of the
    // window going.
    press(QStringLiteral("ctrl+5"));
    treeWhenPageShown(keldra, QStringLiteral("SETTINGS"));
    pressNamed(keldra, QStringLiteral("Account"));
    treeWhen(keldra, [&](const auto& tree) { return find(tree, "push_button", QStringLiteral("Sign out")); });
    ASSERT_NO_FATAL_FAILURE(expectAnswerTellsOnlyTheNewFocus(
        keldra, QStringLiteral("Sign out"), QStringLiteral("Sign out"), QStringLiteral("OVERVIEW")));
    EXPECT_NE(find(tree(keldra), "push_button", QStringLiteral("Sign in")), nullptr);
    stop(keldra);
}

// A drive added through the file dialog "Add a backup drive…" opens: once the dialog is accepted, the
// window is the active one again and one control of it, shown, has the focus, so a reader tells where the
// user is and the keys go on from there. Its "Copy to … now" pressed with Space: the drive's row is made anew
// as the copy starts and as it ends, and the reader, who heard the button as Tab reached it, is told no
// focus again (not the row's while the button waits, nor the button once it is back as it was heard).
TEST_F(KeldraScreenReader, AddingADriveHandsTheFocusBack) {
    writeFile(home() / "Projects" / "plan.txt", "first plan");
    ASSERT_NO_FATAL_FAILURE(backedUpOnce(home() / "Projects"));
    // Enough new files that the drive's row is made anew as its copy starts and again as it ends, in turns of
    // their own.
    for (int file = 0; file < 1'000; ++file) {
        writeFile(home() / "Projects" / "notes" / ("note-" + std::to_string(file) + ".txt"),
                  std::to_string(file));
    }
    const std::filesystem::path drive = home().parent_path() / "drive";
    std::filesystem::create_directories(drive);
    placeWindow({MainWindow::defaultWidth, MainWindow::defaultHeight});
    const pid_t keldra = start();
    std::vector<Element> elements = addDriveThroughDialog(keldra, drive);
    ASSERT_FALSE(HasFailure());
    elements = treeWhen(keldra, [&](const auto& tree) {
        const Element* frame = find(tree, "frame", QStringLiteral("Orlivane Keldra"));
        return backInWindow(tree) && frame && frame->has(QStringLiteral("active")) && focused(tree);
    });
    const Element* now = focused(elements);
    ASSERT_TRUE(now) << outline(elements);
    EXPECT_TRUE(now->has(QStringLiteral("showing")) && now->has(QStringLiteral("enabled"))) << describe(*now);
    EXPECT_EQ(std::count_if(elements.begin(), elements.end(),
                            [](const Element& element) { return element.has(QStringLiteral("focused")); }),
              1)
        << outline(elements);

    const Element* copy = tabTo(keldra, elements, [](const Element& element) {
        return matches(element, "push_button", QStringLiteral("Copy to …")) &&
               element.has(QStringLiteral("enabled"));
    });
    ASSERT_TRUE(copy);
    const QString copyNow = copy->name;
    const QString copied = copyNow.mid(8).chopped(4) + QStringLiteral(": ");
    const QJsonArray sent =
        eventsUntilNotified(keldra, 60, copied, 1, [&] { press(QStringLiteral("space")); });
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [&](const QJsonValue& event) {
        const QJsonObject e = event.toObject();
        return e[QStringLiteral("role")].toString() == QStringLiteral("notification") &&
               e[QStringLiteral("name")].toString().startsWith(copied);
    })) << "the copy's end went untold";
    for (const QJsonValue event : sent) {
        const QJsonObject e = event.toObject();
        EXPECT_FALSE(isFocusEvent(e))
            << "focus told with no key pressed: " << e[QStringLiteral("role")].toString().toStdString()
            << " '" << e[QStringLiteral("name")].toString().toStdString() << "'";
    }
    elements = treeWhen(keldra, [&](const auto& tree) {
        const Element* button = find(tree, "push_button", copyNow);
        return button && button->has(QStringLiteral("enabled")) && button->has(QStringLiteral("focused"));
    });
    stop(keldra);
}

} // namespace
} // namespace keldra::test
