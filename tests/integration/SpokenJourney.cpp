#include "app/model/AppModel.h"
#include "tests/integration/ScreenReaderSpeech.h"

namespace keldra::test {
namespace {

using namespace std::chrono_literals;

class SpokenJourney : public SpokenProgramWindow {
protected:
    // What the user types into password fields besides the real ones: letters no other word of these
    // screens is spoken as on its own.
    static constexpr const char* wrongPassword = "Qz7Xq";

    // The sign-in screen heard, the address typed, then Tab to the password field, heard. Typed once the
    // reader knows where the focus went (it echoes keys typed into a plain field).
    void toPassword() {
        // The window's first screen: its heading, then its focused field, not the other way round.
        const QString heading = QStringLiteral("notification Sign in");
        const QString field = QStringLiteral("Email text");
        ASSERT_TRUE(hearsThen(heading, field, 0)) << heard().toStdString();
        EXPECT_FALSE(heard().left(heard().indexOf(heading)).contains(field)) << heard().toStdString();
        type(QString::fromLatin1(email));
        const qsizetype from = heard().size();
        press(QStringLiteral("Tab"));
        ASSERT_TRUE(hears(QStringLiteral("Password"), from)) << heard().toStdString();
    }

    // Types into the focused field and presses Return; where heard() stood before.
    qsizetype submit(const QString& text) {
        const qsizetype from = heard().size();
        type(text);
        press(QStringLiteral("Return"));
        return from;
    }

    // Nothing heard from `from` up to `landmark` (what the submission brought) is a character of `secret`
    // on its own: typed into a password field, its characters are heard as masks or not at all.
    void expectNoCharacterOf(const QString& secret, qsizetype from, const QString& landmark) {
        const QString after = heard().mid(from);
        const QString typing = after.left(after.indexOf(landmark));
        for (const QString& line : typing.split(u'\n', Qt::SkipEmptyParts)) {
            EXPECT_FALSE(line.trimmed().size() == 1 && secret.contains(line.trimmed(), Qt::CaseInsensitive))
                << "heard '" << line.toStdString() << "' while typing " << secret.toStdString() << " in:\n"
                << typing.toStdString();
        }
    }

    // Keys to whichever window has the keyboard (a dialog of the program), as the user presses them.
    static void keys(const QString& sequence) {
        EXPECT_TRUE(
            xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40"), sequence}));
    }

    // The folder dialog that set-up's folders step opens (Qt's own), a path typed into its path field: as the
    // focus leaves the field and comes back, the field is heard with the whole path, selected as Qt's field
    // selects it on Tab (one character short once: ".../Project"). Cancelled after, then opened again and
    // answered by the path and Return.
    void expectPathFieldHeardWhole(pid_t keldra) {
        const std::filesystem::path folder = home() / "Projects";
        std::filesystem::create_directories(folder);
        const QString path = QString::fromStdString(folder.string());
        std::vector<Element> elements;
        ASSERT_TRUE(tabTo(keldra, elements, [](const Element& element) {
            return element.role == QLatin1String("push_button") &&
                   element.name == QStringLiteral("Add another folder or drive…");
        }));
        press(QStringLiteral("space"));
        const auto field = [](const std::vector<Element>& tree) {
            return find(tree, "text", QStringLiteral("File name:"));
        };
        const auto fieldFocused = [&](const std::vector<Element>& tree) {
            const Element* found = field(tree);
            return found != nullptr && found->has(QStringLiteral("focused"));
        };
        treeWhen(keldra, fieldFocused);
        readerQuiet();
        ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), path}));
        treeWhen(keldra, [&](const auto& tree) {
            const Element* found = field(tree);
            return found != nullptr && found->text == path;
        });
        readerQuiet();
        keys(QStringLiteral("shift+Tab"));
        treeWhen(keldra, [&](const auto& tree) { return !fieldFocused(tree); });
        readerQuiet();
        const qsizetype from = heard().size();
        keys(QStringLiteral("Tab"));
        EXPECT_TRUE(hears(QStringLiteral("File name: text.\n") + path + QStringLiteral(" selected.\n"), from))
            << heard().mid(from).toStdString();
        // Cancelled, then answered with the path and Return: each time the window's focus is heard again.
        ASSERT_NO_FATAL_FAILURE(expectFocusHeardAfter(keldra, QStringLiteral("Escape")));
        ASSERT_TRUE(tabTo(keldra, elements, [](const Element& element) {
            return element.name == QStringLiteral("Add another folder or drive…");
        }));
        press(QStringLiteral("space"));
        treeWhen(keldra, fieldFocused);
        readerQuiet();
        ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), path}));
        readerQuiet();
        ASSERT_NO_FATAL_FAILURE(expectFocusHeardAfter(keldra, QStringLiteral("Return")));
    }

    // `key` closes the open dialog (pressed again while it stays: its completer may take the first): the main
    // window is active again with a named control focused, which Orca says by its name and role after the
    // window's.
    void expectFocusHeardAfter(pid_t keldra, const QString& key) {
        SCOPED_TRACE(key.toStdString());
        const qsizetype from = heard().size();
        const auto dialogShown = [](const std::vector<Element>& tree) {
            return std::any_of(tree.begin(), tree.end(), [](const Element& element) {
                return element.role == QLatin1String("dialog") && element.has(QStringLiteral("showing"));
            });
        };
        std::vector<Element> elements;
        bool closed = false;
        for (int presses = 0; presses < 5 && !closed; ++presses) {
            keys(key);
            closed = runUntil(
                [&] {
                    elements = tree(keldra);
                    return !dialogShown(elements);
                },
                3s);
        }
        ASSERT_TRUE(closed) << "the dialog stayed:\n" << outline(elements);
        const bool back = runUntil(
            [&] {
                elements = tree(keldra);
                const Element* frame = find(elements, "frame", QStringLiteral("Orlivane Keldra"));
                const Element* now = focused(elements);
                return frame && frame->has(QStringLiteral("active")) && now && !now->name.isEmpty();
            },
            20s);
        ASSERT_TRUE(back) << "not active with a named control focused:\n" << outline(elements);
        const Element* now = focused(elements);
        // Orca says an ellipsis as three dots.
        const QString name = now->name.section(u'…', 0, 0);
        QString role = now->role;
        role.replace(u'_', u' ');
        EXPECT_TRUE(hearsThen(QStringLiteral("Orlivane Keldra frame"), name, from, 20s) &&
                    hearsThen(name, role, from, 20s))
            << describe(*now) << " unheard in:\n"
            << heard().mid(from).toStdString();
    }

    // How many utterances hold `words`.
    static int count(const QStringList& said, const QString& words) {
        return static_cast<int>(
            std::count_if(said.begin(), said.end(), [&](const QString& one) { return one.contains(words); }));
    }
};

// A user who hears the program through Orca signs in after a wrong password, makes a passphrase after a
// repetition that differs, and goes through set-up. Orca never speaks a typed password or passphrase
// character (only masks); it speaks each error as it appears (again on another attempt) and each screen that
// takes the window's place by its title, once. A path typed into the folder dialog is heard whole.
TEST_F(SpokenJourney, WhatAReaderSays) {
    ASSERT_NO_FATAL_FAILURE(startReader());
    writeFile(home() / "Documents" / "letter.txt", "dear");
    placeWindow({MainWindow::defaultWidth, MainWindow::defaultHeight});
    const pid_t keldra = start();
    ASSERT_NO_FATAL_FAILURE(toPassword());
    const QString incorrect = QStringLiteral("Email or password is incorrect.");
    qsizetype from = submit(QString::fromLatin1(wrongPassword));
    ASSERT_TRUE(hears(incorrect, from)) << heard().toStdString();
    expectNoCharacterOf(QString::fromLatin1(wrongPassword), from, incorrect);

    press(QStringLiteral("ctrl+a"));
    const QString create = QStringLiteral("Create a Keldra passphrase");
    from = submit(QString::fromLatin1(password));
    // Each screen that takes the window's place: its heading, then its focused control by name and role.
    ASSERT_TRUE(hearsThen(create, QStringLiteral("Passphrase (at least 10 characters) password text"), from))
        << heard().mid(from).toStdString();
    expectNoCharacterOf(QString::fromLatin1(password), from, create);

    // A repetition that differs, submitted twice: told each time.
    const QString mismatch = QStringLiteral("The passphrases don't match.");
    treeWhen(keldra, [](const auto& tree) {
        const Element* field =
            find(tree, "password_text", QStringLiteral("Passphrase (at least 10 characters)"));
        return field && field->has(QStringLiteral("focused"));
    });
    from = heard().size();
    type(QString::fromLatin1(passphrase));
    press(QStringLiteral("Tab"));
    ASSERT_TRUE(hears(QStringLiteral("Type it again"), from)) << heard().toStdString();
    submit(QString::fromLatin1(passphrase) + QStringLiteral("s"));
    ASSERT_TRUE(hears(mismatch, from)) << heard().toStdString();
    expectNoCharacterOf(QString::fromLatin1(passphrase), from, mismatch);
    from = heard().size();
    press(QStringLiteral("Return"));
    ASSERT_TRUE(hears(QStringLiteral("The passphrases don't match."), from)) << heard().toStdString();

    // Mended, the loss understood (the box after the repetition), created: the next steps by Return,
    // Documents ticked with Space.
    press(QStringLiteral("BackSpace"));
    press(QStringLiteral("Tab"));
    press(QStringLiteral("space"));
    from = heard().size();
    press(QStringLiteral("Return"));
    ASSERT_TRUE(hearsThen(QStringLiteral("Name this computer"), QStringLiteral("Computer name text"), from))
        << heard().mid(from).toStdString();
    // The field is heard with its whole text (the name the computer has), as it arrives and again as Tab
    // comes back into it; no selection told apart ("selected").
    const std::vector<Element> step = treeWhen(keldra, [](const auto& tree) {
        return find(tree, "text", QStringLiteral("Computer name")) != nullptr;
    });
    const Element* nameField = find(step, "text", QStringLiteral("Computer name"));
    ASSERT_TRUE(nameField && nameField->text && !nameField->text->isEmpty());
    const QString fieldHeard =
        QStringLiteral("Computer name text.\n") + *nameField->text + QStringLiteral(".\n");
    ASSERT_TRUE(hears(fieldHeard, from)) << heard().mid(from).toStdString();
    from = heard().size();
    press(QStringLiteral("Tab"));
    ASSERT_TRUE(hears(QStringLiteral("Continue push button"), from)) << heard().mid(from).toStdString();
    press(QStringLiteral("shift+Tab"));
    ASSERT_TRUE(hears(fieldHeard, from)) << heard().mid(from).toStdString();
    const qsizetype backInField = from;
    from = heard().size();
    press(QStringLiteral("Return"));
    ASSERT_TRUE(hearsThen(QStringLiteral("Choose what to back up"),
                          QStringLiteral("Back up Documents check box not checked"), from))
        << heard().mid(from).toStdString();
    EXPECT_FALSE(heard().mid(backInField, from - backInField).contains(QStringLiteral("selected")))
        << heard().mid(backInField, from - backInField).toStdString();
    press(QStringLiteral("space"));
    // The row chosen is made anew: Return once the new one has the focus.
    treeWhen(keldra, [](const auto& tree) {
        const Element* row = find(tree, "check_box", QStringLiteral("Back up Documents"));
        return row && row->has(QStringLiteral("checked")) && row->has(QStringLiteral("focused"));
    });
    ASSERT_NO_FATAL_FAILURE(expectPathFieldHeardWhole(keldra));
    std::vector<Element> elements;
    ASSERT_TRUE(tabTo(keldra, elements, [](const Element& element) {
        return element.role == QLatin1String("check_box") &&
               element.name == QStringLiteral("Back up Documents");
    }));
    from = heard().size();
    press(QStringLiteral("Return"));
    ASSERT_TRUE(hearsThen(QStringLiteral("When to back up"), QStringLiteral("radio button"), from))
        << heard().mid(from).toStdString();
    stop(keldra);
    stopOrca();

    const QStringList said = spoken();
    ASSERT_FALSE(said.isEmpty()) << "Orca's log holds no speech";
    std::string all;
    for (const QString& one : said) {
        all += one.toStdString() + "\n";
    }
    EXPECT_EQ(count(said, QStringLiteral("Email or password is incorrect.")), 1) << all;
    EXPECT_EQ(count(said, QStringLiteral("The passphrases don't match.")), 2) << all;
    // Each heading told once (the schedule's choices are a group named as the step, which Orca says as the
    // focus enters it: "When to back up panel").
    for (const char* title :
         {"Create a Keldra passphrase", "Name this computer", "Choose what to back up", "When to back up"}) {
        EXPECT_EQ(count(said, QStringLiteral("notification ") + QString::fromUtf8(title)), 1) << title << "\n"
                                                                                              << all;
    }
    EXPECT_EQ(count(said, QStringLiteral("When to back up panel")), 1) << all;
    // The passphrase made, the step goes on to the next without a glimpse of the unlock screen.
    EXPECT_EQ(count(said, QStringLiteral("Unlock your Keldra")), 0) << all;
    // The box's hint is said with it.
    EXPECT_EQ(count(said, QStringLiteral("Nobody, including Orlivane support, can open your files")), 1)
        << all;
    // No password or passphrase is spoken whole either.
    for (const QString& one : said) {
        EXPECT_FALSE(one.contains(QString::fromLatin1(wrongPassword)));
        EXPECT_FALSE(one.contains(QString::fromLatin1(password)));
        EXPECT_FALSE(one.contains(QString::fromLatin1(passphrase)));
    }
}

// A user who hears the program through Orca signs in from a country the Keldra's rule blocks. Set-up's
// step that waits is heard as any step that arrives: its heading, then its one control, focused, by name
// and role; each once.
TEST_F(SpokenJourney, TheStepThatWaitsIsHeardWithItsControl) {
    control().updateAccount(
        {{"email", email}, {"geo_rule", {{"action", "block"}, {"blocked_countries", {"PT"}}}}});
    control().setCountry("PT");
    ASSERT_NO_FATAL_FAILURE(startReader());
    placeWindow({MainWindow::defaultWidth, MainWindow::defaultHeight});
    const pid_t keldra = start();
    ASSERT_NO_FATAL_FAILURE(toPassword());
    const qsizetype from = submit(QString::fromLatin1(password));
    const QString waiting = QStringLiteral("Backups aren't available yet");
    const QString tryAgain = QStringLiteral("Try again push button");
    ASSERT_TRUE(hearsThen(waiting, tryAgain, from)) << heard().mid(from).toStdString();
    readerQuiet();
    stop(keldra);

    const QString all = heard().mid(from);
    EXPECT_EQ(all.count(QStringLiteral("notification ") + waiting), 1) << all.toStdString();
    EXPECT_EQ(all.count(tryAgain), 1) << all.toStdString();
}

// A user who hears the program through Orca, with a Keldra backed up already: the main window is told by its
// page's heading as it opens, and again once unlocked; the lock by the screen it brings; the standing notice
// an unlock without the key kept brings, once, however many pages show it after. Each once.
TEST_F(SpokenJourney, WhatAReaderHearsOfTheMainWindow) {
    writeFile(home() / "Documents" / "letter.txt", "dear");
    ASSERT_NO_FATAL_FAILURE(backedUpOnce(home() / "Documents"));
    ASSERT_NO_FATAL_FAILURE(startReader());
    placeWindow({MainWindow::defaultWidth, MainWindow::defaultHeight});
    const qsizetype opened = heard().size();
    const pid_t keldra = start();
    const QString overview = QStringLiteral("notification Overview");
    ASSERT_TRUE(hears(overview, opened)) << heard().toStdString();

    qsizetype from = heard().size();
    readerQuiet();
    press(QStringLiteral("ctrl+shift+l"));
    const QString locked = QStringLiteral("notification Unlock your Keldra");
    ASSERT_TRUE(hearsThen(locked, QStringLiteral("Keldra passphrase password text"), from))
        << heard().mid(from).toStdString();
    treeWhen(keldra, [](const auto& tree) {
        const Element* field = find(tree, "password_text", QStringLiteral("Keldra passphrase"));
        return field && field->has(QStringLiteral("focused"));
    });
    from = heard().size();
    type(QString::fromLatin1(passphrase));
    readerQuiet();
    press(QStringLiteral("Return"));
    ASSERT_TRUE(hearsThen(overview, QStringLiteral("Search backed-up files text"), from))
        << heard().mid(from).toStdString();
    expectNoCharacterOf(QString::fromLatin1(passphrase), from, overview);

    // Unlocked without keeping the key: the standing notice that scheduled backups wait for the passphrase
    // appears and is told. Each page turned to shows it again, and tells it no more; the lock after them is
    // heard once all they told was.
    const QString notice = QStringLiteral("Scheduled backups run while the Keldra is unlocked");
    ASSERT_TRUE(hears(notice, from)) << heard().mid(from).toStdString();
    const std::pair<const char*, const char*> pages[] = {
        {"ctrl+2", "Backups"}, {"ctrl+4", "Activity"}, {"ctrl+1", "Overview"}};
    for (const auto& [keys, page] : pages) {
        press(QString::fromLatin1(keys));
        treeWhenPageShown(keldra, QString::fromLatin1(page));
    }
    from = heard().size();
    readerQuiet();
    press(QStringLiteral("ctrl+shift+l"));
    ASSERT_TRUE(hears(locked, from)) << heard().mid(from).toStdString();
    stop(keldra);

    const QString all = heard().mid(opened);
    EXPECT_EQ(all.count(overview), 2) << all.toStdString();
    EXPECT_EQ(all.count(locked), 2) << all.toStdString();
    EXPECT_EQ(all.count(notice), 1) << all.toStdString();
    EXPECT_FALSE(all.contains(QString::fromLatin1(passphrase)));
}

// A user who hears the program through Orca backs up many files, pauses and resumes the run, then backs up
// twice into a Keldra that is full. Each run's start, its pause, its end and the full Keldra are each heard
// once, as they happen, though the run's figures change several times a second meanwhile (a reader far
// behind would skip them) and the notice of the full Keldra already told of it.
TEST_F(SpokenJourney, WhatAReaderHearsOfARun) {
    writeFile(home() / "Documents" / "letter.txt", "dear");
    ASSERT_NO_FATAL_FAILURE(backedUpOnce(home() / "Documents"));
    // Enough that the run outlasts a pause and its figures keep changing, and few enough that its two
    // requests a file stay well inside the portal's limit of a minute: past it the run waits out the
    // portal's Retry-After, most of a minute in which nothing changes.
    for (int file = 0; file < 200; ++file) {
        writeFile(home() / "Documents" / "many" / ("note-" + std::to_string(file) + ".txt"),
                  std::to_string(file));
    }
    ASSERT_NO_FATAL_FAILURE(startReader());
    placeWindow({MainWindow::defaultWidth, MainWindow::defaultHeight});
    const qsizetype opened = heard().size();
    const pid_t keldra = start();
    // The window's focus heard (its arrival is the other case's), the sidebar's current page as such.
    ASSERT_TRUE(hears(QStringLiteral("Overview push button"), opened)) << heard().toStdString();
    EXPECT_TRUE(hears(QStringLiteral("Current page"), opened)) << heard().toStdString();

    // Orca speaks the ellipsis as three dots.
    const QString backingUp = QStringLiteral("notification Backing up");
    const QString paused = QStringLiteral("notification Paused");
    const QString protectedNow = QStringLiteral("notification Protected");
    qsizetype from = heard().size();
    press(QStringLiteral("ctrl+b"));
    ASSERT_TRUE(hears(backingUp, from)) << heard().mid(from).toStdString();
    from = heard().size();
    press(QStringLiteral("ctrl+shift+p"));
    ASSERT_TRUE(hears(paused, from)) << heard().mid(from).toStdString();
    from = heard().size();
    press(QStringLiteral("ctrl+shift+p"));
    ASSERT_TRUE(hears(backingUp, from)) << heard().mid(from).toStdString();
    ASSERT_TRUE(hears(protectedNow, from, 180s)) << heard().mid(from).toStdString();

    // The Keldra fills up: what is stored fills it but for a few bytes, and a new file needs more.
    std::int64_t used = 0;
    for (const auto& file : control().files(email)) {
        used += file.at("object_size").get<std::int64_t>();
    }
    control().updateAccount({{"email", email}, {"quota_bytes", used + 16}});
    writeFile(home() / "Documents" / "scan.pdf", std::string(64 * 1024, 's'));
    // The run's end is told by the state it leaves, after the notice; a run again while it stands is told
    // as it starts and ends, the notice not again.
    const QString full = QStringLiteral("notification Keldra storage is full");
    const QString fullEnd = QStringLiteral("notification Storage full");
    from = heard().size();
    press(QStringLiteral("ctrl+b"));
    ASSERT_TRUE(hears(full, from)) << heard().mid(from).toStdString();
    ASSERT_TRUE(hears(fullEnd, from)) << heard().mid(from).toStdString();
    from = heard().size();
    press(QStringLiteral("ctrl+b"));
    ASSERT_TRUE(hears(backingUp, from)) << heard().mid(from).toStdString();
    ASSERT_TRUE(hears(fullEnd, from)) << heard().mid(from).toStdString();
    stop(keldra);

    const QString all = heard().mid(opened);
    EXPECT_EQ(all.count(backingUp), 4) << all.toStdString();
    EXPECT_EQ(all.count(paused), 1) << all.toStdString();
    EXPECT_EQ(all.count(protectedNow), 1) << all.toStdString();
    EXPECT_EQ(all.count(full), 1) << all.toStdString();
    EXPECT_EQ(all.count(fullEnd), 2) << all.toStdString();
}

// A user who hears the program through Orca copies to a drive while the Keldra stands full, and goes back to
// the Overview. The copy's start and its end are heard in its own words, its end with what it copied, and a
// value of its progress between them; the full Keldra is not told as the copy's end (every file reached the
// drive), nor is the copy told as a backup of the Keldra.
TEST_F(SpokenJourney, WhatAReaderHearsOfADriveCopy) {
    writeFile(home() / "Documents" / "letter.txt", "dear");
    const std::filesystem::path drive = home().parent_path() / "drive";
    std::filesystem::create_directories(drive);
    {
        ASSERT_NO_FATAL_FAILURE(firstBackup(home() / "Documents"));
        std::string driveID;
        ASSERT_NO_FATAL_FAILURE(addDriveWithACopy(drive, 60s, driveID));
        quit();
    }
    // What is stored fills the Keldra; the drive gets files the Keldra has no room for.
    std::int64_t used = 0;
    for (const auto& file : control().files(email)) {
        used += file.at("object_size").get<std::int64_t>();
    }
    control().updateAccount({{"email", email}, {"quota_bytes", used}});
    constexpr int scans = 24;
    for (int file = 0; file < scans; ++file) {
        writeFile(home() / "Documents" / "scans" / ("scan-" + std::to_string(file) + ".bin"),
                  std::string(std::size_t{64} << 10, static_cast<char>('a' + file)));
    }
    // Enough tiny files that the copy goes on after the Overview is back, its bar busy while they are found.
    constexpr int notes = 2'000;
    for (int file = 0; file < notes; ++file) {
        writeFile(home() / "Documents" / "notes" / ("note-" + std::to_string(file) + ".txt"),
                  std::to_string(file));
    }
    ASSERT_NO_FATAL_FAILURE(startReader());
    placeWindow({MainWindow::defaultWidth, MainWindow::defaultHeight});
    const qsizetype opened = heard().size();
    const pid_t keldra = start();
    ASSERT_TRUE(hears(QStringLiteral("notification Overview"), opened)) << heard().toStdString();
    // The Overview says the Keldra is full.
    treeWhen(keldra, [](const auto& tree) {
        return std::any_of(tree.begin(), tree.end(), [](const Element& element) {
            return element.name == QStringLiteral("Storage full");
        });
    });

    press(QStringLiteral("ctrl+2"));
    const std::vector<Element> backups = treeWhen(keldra, [](const auto& tree) {
        return find(tree, "push_button", QStringLiteral("Copy to …")) != nullptr;
    });
    const Element* copyButton = find(backups, "push_button", QStringLiteral("Copy to …"));
    ASSERT_TRUE(copyButton);
    const QString copyNow = copyButton->name;
    const QString name = copyNow.mid(8).chopped(4);
    readerQuiet();
    const qsizetype from = heard().size();
    pressNamed(keldra, copyNow);
    const QString started = QStringLiteral("notification Copying to ") + name;
    ASSERT_TRUE(hears(started, from)) << heard().mid(from).toStdString();
    press(QStringLiteral("ctrl+1"));
    static_assert(scans + notes == 2'024);
    const QString ended = QStringLiteral("notification ") + name + QStringLiteral(": 2,024 copied");
    ASSERT_TRUE(hears(ended, from, 120s)) << heard().mid(from).toStdString();
    readerQuiet();
    stop(keldra);

    const QString copy = heard().mid(from);
    EXPECT_EQ(copy.count(started), 1) << copy.toStdString();
    EXPECT_EQ(copy.count(ended), 1) << copy.toStdString();
    EXPECT_EQ(copy.count(QStringLiteral("notification Storage full")), 0) << copy.toStdString();
    EXPECT_EQ(copy.count(QStringLiteral("notification Backing up")), 0) << copy.toStdString();
    // Its progress is heard between the two as a value, though the reader, behind after the page switch,
    // comes to the copy's figures after the bar went with its end.
    static const QRegularExpression value(QStringLiteral(R"(\b\d{1,3} percent)"));
    const qsizetype startAt = copy.indexOf(started);
    const qsizetype endAt = copy.indexOf(ended);
    ASSERT_LT(startAt, endAt) << copy.toStdString();
    EXPECT_TRUE(copy.mid(startAt, endAt - startAt).contains(value)) << copy.toStdString();
}

// A user who hears the program through Orca chooses the window's style in Settings › Appearance with the
// arrows, one way and back: each time the window is built anew in the style chosen, and the reader hears the
// style card that has the focus there once, with its state ("selected"), and nothing of the card it left.
TEST_F(SpokenJourney, TheStyleChosenIsHeardWithItsState) {
    writeFile(home() / "Documents" / "letter.txt", "dear");
    ASSERT_NO_FATAL_FAILURE(backedUpOnce(home() / "Documents"));
    ASSERT_NO_FATAL_FAILURE(startReader());
    placeWindow({MainWindow::defaultWidth, MainWindow::defaultHeight});
    const pid_t keldra = start();
    ASSERT_TRUE(hears(QStringLiteral("notification Overview"), 0)) << heard().toStdString();
    press(QStringLiteral("ctrl+5"));
    treeWhenPageShown(keldra, QStringLiteral("Settings"));
    pressNamed(keldra, QStringLiteral("Appearance"), {}, QStringLiteral("page_tab"));
    const QString glass = QStringLiteral("Glass style");
    const QString signal = QStringLiteral("Signal style");
    std::vector<Element> elements;
    ASSERT_TRUE(tabTo(keldra, elements, [&](const Element& element) {
        return element.role == QLatin1String("radio_button") && element.name == glass;
    }));
    const struct {
        const char* key;
        QString chosen;
        QString left;
    } steps[] = {{"Right", signal, glass}, {"Left", glass, signal}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.key);
        readerQuiet();
        const qsizetype from = heard().size();
        press(QString::fromLatin1(step.key));
        treeWhen(keldra, [&](const auto& tree) {
            const Element* card = find(tree, "radio_button", step.chosen);
            return card && card->has(QStringLiteral("checked")) && card->has(QStringLiteral("focused"));
        });
        ASSERT_TRUE(hears(step.chosen, from)) << heard().mid(from).toStdString();
        readerQuiet();
        const QString after = heard().mid(from);
        EXPECT_EQ(after.count(step.chosen), 1) << after.toStdString();
        EXPECT_EQ(after.count(step.left), 0) << after.toStdString();
        // Its state is said with it.
        const QString withState = after.mid(after.indexOf(step.chosen)).section(u'\n', 0, 1);
        EXPECT_TRUE(withState.contains(QStringLiteral("selected")) &&
                    !withState.contains(QStringLiteral("not selected")))
            << after.toStdString();
    }
    stop(keldra);
}

// A user who hears the program through Orca adds a drive and listens on the Overview to its first copy of a
// thousand files, each object written slowly enough that the copy lasts tens of seconds. Between the copy's
// start and its end, its share is heard as it goes (Orca says a bar's figure at most every 10 s): a figure
// of its first half, never falling, and 100 percent only as the last.
TEST_F(SpokenJourney, WhatAReaderHearsOfADrivesFirstCopy) {
    constexpr int copied = 1'000;
    writeFile(home() / "Projects" / "plan.txt", "plan 000000\n");
    ASSERT_NO_FATAL_FAILURE(backedUpOnce(home() / "Projects"));
    for (int file = 1; file < copied; ++file) {
        writeFile(home() / "Projects" / "notes" / ("note-" + std::to_string(file) + ".txt"),
                  QStringLiteral("note %1\n").arg(file, 6, 10, QLatin1Char('0')).toStdString());
    }
    const std::filesystem::path drive = home().parent_path() / "drive";
    std::filesystem::create_directories(drive);
    ASSERT_NO_FATAL_FAILURE(startReader());
    placeWindow({MainWindow::defaultWidth, MainWindow::defaultHeight});
    const qsizetype opened = heard().size();
    const pid_t keldra = startWithSlowDriveWrites(50ms);
    ASSERT_TRUE(hears(QStringLiteral("notification Overview"), opened)) << heard().toStdString();
    const qsizetype from = heard().size();
    const std::vector<Element> backups = addDriveThroughDialog(keldra, drive);
    ASSERT_FALSE(HasFailure());
    const Element* copyButton = find(backups, "push_button", QStringLiteral("Copy to …"));
    ASSERT_TRUE(copyButton);
    const QString name = copyButton->name.mid(8).chopped(4);
    press(QStringLiteral("ctrl+1"));
    const QString ended = QStringLiteral("notification ") + name + QStringLiteral(": 1,000 copied");
    ASSERT_TRUE(hears(ended, from, 180s)) << heard().mid(from).toStdString();
    readerQuiet();
    stop(keldra);

    // The figures heard from the drive's adding to the copy's end.
    const QString copy = heard().mid(from);
    static const QRegularExpression value(QStringLiteral(R"(\b(\d{1,3}) percent)"));
    std::vector<int> values;
    for (auto found = value.globalMatch(copy.left(copy.indexOf(ended))); found.hasNext();) {
        values.push_back(found.next().captured(1).toInt());
    }
    // Heard as it goes: a figure of its first half.
    EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](int percent) {
        return percent > 0 && percent < 50;
    })) << copy.toStdString();
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << "the share fell:\n" << copy.toStdString();
    for (std::size_t i = 0; i + 1 < values.size(); ++i) {
        EXPECT_LT(values[i], 100) << "done before the end:\n" << copy.toStdString();
    }
}

// A user who hears the program through Orca, in the signal style, locks it and unlocks it while a backup is
// due: the backup starts as the Overview comes back, whose status word tells it ("Backing up."). The run is
// not told a second time.
TEST_F(SpokenJourney, TheSignalOverviewArrivingDuringARunTellsItOnce) {
    writeFile(home() / "Documents" / "letter.txt", "dear");
    {
        ASSERT_NO_FATAL_FAILURE(firstBackup(home() / "Documents"));
        keldra().model().persistStyle(OLStyle::signal);
        quit();
    }
    // Two days on, the daily backup is due, and a new file waits; the portal holds its upload, so the run
    // goes on however long the listening takes.
    writeFile(home() / "Documents" / "draft.txt", "a draft");
    ASSERT_NO_FATAL_FAILURE(lastBackedUpDaysAgo(2));
    control().addFault({{"endpoint", "upload-url"}, {"hold", true}, {"count", -1}});
    ASSERT_NO_FATAL_FAILURE(startReader());
    placeWindow({MainWindow::defaultWidth, MainWindow::defaultHeight});
    const pid_t keldra = start();
    ASSERT_TRUE(hears(QStringLiteral("notification"), 0)) << heard().toStdString();
    readerQuiet();
    press(QStringLiteral("ctrl+shift+l"));
    treeWhen(keldra, [](const auto& tree) {
        const Element* field = find(tree, "password_text", QStringLiteral("Keldra passphrase"));
        return field && field->has(QStringLiteral("focused"));
    });
    type(QString::fromLatin1(passphrase));
    readerQuiet();
    const qsizetype from = heard().size();
    press(QStringLiteral("Return"));
    const QString backingUp = QStringLiteral("notification Backing up");
    ASSERT_TRUE(hears(backingUp, from)) << heard().mid(from).toStdString();
    // Whatever else was to be told of the run has been by the time the reader is quiet again.
    treeWhen(keldra, [](const auto& tree) {
        return find(tree, "push_button", QStringLiteral("Hold to pause")) != nullptr;
    });
    readerQuiet();
    control().clearFaults();
    stop(keldra);
    const QString unlocked = heard().mid(from);
    EXPECT_EQ(unlocked.count(backingUp), 1) << unlocked.toStdString();
}

} // namespace
} // namespace keldra::test
