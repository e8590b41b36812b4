#include "tests/integration/ScreenReaderSession.h"

#include <QElapsedTimer>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <unistd.h>

namespace keldra::test {
namespace {

using namespace std::chrono_literals;

// The events a listener heard, how many arrived in each second of listening.
std::map<int, int> perSecond(const QJsonArray& sent) {
    std::map<int, int> seconds;
    for (const QJsonValue event : sent) {
        ++seconds[static_cast<int>(event.toObject()[QStringLiteral("t")].toDouble())];
    }
    return seconds;
}

// The processor time the program's main thread (the GUI thread) has used so far, in seconds.
double guiThreadSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The fields after the command's closing parenthesis, from the third (the state) on; utime and stime
    // are the 14th and 15th.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    const std::vector<std::string> fields{std::istream_iterator<std::string>(rest), {}};
    if (fields.size() < 13) {
        return 0;
    }
    return (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A drive copy of thousands of tiny files, followed by a screen reader on each page it visits: the window
// tells the reader of the run a few times a second, never a flood; the reader's questions are answered
// while the copy goes on. Prints the figures it met.
TEST_F(KeldraScreenReader, ALongDriveCopyKeepsTheReaderUpToDate) {
    writeFile(home() / "Projects" / "plan.txt", "first plan");
    const std::filesystem::path drive = home().parent_path() / "drive";
    std::filesystem::create_directories(drive);
    {
        AppModel& model = launch({"--autostart"}).model();
        setUpAccount(home() / "Projects", true);
        ASSERT_TRUE(runUntil([&] { return model.lastRun() && !model.isRunning(); }, 40s));
        ASSERT_EQ(QCoro::waitFor(model.addDestination(drive)), std::nullopt);
        ASSERT_TRUE(runUntil(
            [&] {
                const auto state = model.driveStates().find(model.destinations().front().id);
                return !model.isRunning() && state != model.driveStates().end() && state->second.lastSuccess;
            },
            40s));
        quit();
    }
    // Enough files that the copy outlasts the listening on every page.
    constexpr int manyFiles = 20'000;
    for (int file = 0; file < manyFiles; ++file) {
        writeFile(home() / "Projects" / "many" / ("note-" + std::to_string(file) + ".txt"),
                  std::to_string(file));
    }
    placeWindow({MainWindow::defaultWidth, MainWindow::defaultHeight});

    const pid_t keldra = start();
    treeWhen(keldra, [&](const auto& tree) {
        return find(tree, "push_button", QStringLiteral("Backups")) != nullptr;
    });
    pressNamed(keldra, QStringLiteral("Backups"));
    auto elements = treeWhen(keldra, [&](const auto& tree) {
        return find(tree, "push_button", QStringLiteral("Copy to …")) != nullptr;
    });
    const Element* copy = find(elements, "push_button", QStringLiteral("Copy to …"));
    ASSERT_TRUE(copy);
    const QString copyName = copy->name;
    pressNamed(keldra, copyName);
    // Copying: the button waits for the run to end.
    treeWhen(keldra, [&](const auto& tree) {
        const Element* button = find(tree, "push_button", copyName);
        return button && !button->has(QStringLiteral("enabled"));
    });

    constexpr double seconds = 4;
    int heard = 0;
    double listened = 0;
    const std::pair<const char*, const char*> pages[] = {
        {"ctrl+2", "Backups"}, {"ctrl+1", "Overview"}, {"ctrl+4", "Activity"}};
    for (const auto& [keys, page] : pages) {
        SCOPED_TRACE(page);
        press(QString::fromLatin1(keys));
        // The page's arrival is told first; what follows is the run.
        treeWhen(keldra, [&](const auto& tree) {
            const Element* tab = find(tree, "push_button", QString::fromLatin1(page));
            return tab && tab->has(QStringLiteral("selected"));
        });
        QElapsedTimer wall;
        wall.start();
        const double busyBefore = guiThreadSeconds(keldra);
        const QJsonArray sent = events(keldra, seconds);
        const double busyShare = (guiThreadSeconds(keldra) - busyBefore) / (wall.elapsed() / 1000.0);
        heard += static_cast<int>(sent.size());
        listened += seconds;
        int busiest = 0;
        for (const auto& [second, count] : perSecond(sent)) {
            busiest = std::max(busiest, count);
        }
        EXPECT_LE(sent.size(), 20 * seconds) << QJsonDocument(sent).toJson().toStdString();
        EXPECT_LE(busiest, 100);
        // A reader's walk of the whole tree during the copy: its time is a figure, not a verdict.
        QElapsedTimer walk;
        walk.start();
        const std::size_t read = tree(keldra).size();
        std::printf("figure: %s: %lld AT-SPI events in %.0f s, busiest second %d, GUI thread busy %.0f%%; a "
                    "walk of the tree's %zu elements took %lld ms\n",
                    page, static_cast<long long>(sent.size()), seconds, busiest, 100 * busyShare, read,
                    static_cast<long long>(walk.elapsed()));
    }
    const std::vector<Element> after = tree(keldra);
    const Element* button = find(after, "push_button", copyName);
    std::printf("figure: %.1f AT-SPI events a second during the copy (still copying at the end: %s)\n",
                heard / listened, button && !button->has(QStringLiteral("enabled")) ? "yes" : "no");
    stop(keldra);
}

// A run refused on every file (the Keldra full): a log line for each, as fast as the portal answers. The
// window keeps answering keys throughout, and SIGTERM during the run ends it cleanly. Prints how long each
// page switch took to be seen by a reader (an upper bound: it includes the walks of the tree) and how long
// the program took to end.
TEST_F(KeldraScreenReader, KeysAreAnsweredWhileEveryFileIsRefused) {
    writeFile(home() / "Projects" / "plan.txt", "first plan");
    {
        AppModel& model = launch({"--autostart"}).model();
        setUpAccount(home() / "Projects", true);
        ASSERT_TRUE(runUntil([&] { return model.lastRun() && !model.isRunning(); }, 40s));
        quit();
    }
    std::int64_t used = 0;
    for (const auto& file : control().files(email)) {
        used += file.at("object_size").get<std::int64_t>();
    }
    control().updateAccount({{"email", email}, {"quota_bytes", used + 16}});
    constexpr int manyFiles = 10'000;
    for (int file = 0; file < manyFiles; ++file) {
        writeFile(home() / "Projects" / "many" / ("note-" + std::to_string(file) + ".txt"),
                  std::to_string(file));
    }
    placeWindow({MainWindow::defaultWidth, MainWindow::defaultHeight});

    const pid_t keldra = start();
    treeWhen(keldra, [&](const auto& tree) {
        return find(tree, "push_button", QStringLiteral("Activity")) != nullptr;
    });
    pressNamed(keldra, QStringLiteral("Activity"));
    press(QStringLiteral("ctrl+b"));
    treeWhen(keldra, [&](const auto& tree) {
        return find(tree, "label", QStringLiteral("Running now")) != nullptr &&
               std::any_of(tree.begin(), tree.end(), [](const Element& element) {
                   return element.name.contains(QStringLiteral("Error"));
               });
    });
    qint64 slowest = 0;
    QElapsedTimer walk;
    walk.start();
    const std::size_t elements = tree(keldra).size();
    const qint64 walked = walk.elapsed();
    for (int turn = 0; turn < 6; ++turn) {
        const bool overview = turn % 2 == 0;
        QElapsedTimer answered;
        answered.start();
        press(overview ? QStringLiteral("ctrl+1") : QStringLiteral("ctrl+4"));
        treeWhen(keldra, [&](const auto& tree) {
            const Element* tab =
                find(tree, "push_button", overview ? QStringLiteral("Overview") : QStringLiteral("Activity"));
            return tab && tab->has(QStringLiteral("selected"));
        });
        slowest = std::max(slowest, answered.elapsed());
    }
    const bool running = [&] {
        const std::vector<Element> now = tree(keldra);
        return find(now, "label", QStringLiteral("Running now")) != nullptr;
    }();
    QElapsedTimer ending;
    ending.start();
    stop(keldra);
    std::printf(
        "figure: while every file was refused, the slowest page switch was seen in %lld ms (a walk of "
        "the tree's %zu elements takes %lld ms); SIGTERM %s the run ended the program in %lld ms\n",
        static_cast<long long>(slowest), elements, static_cast<long long>(walked),
        running ? "during" : "after", static_cast<long long>(ending.elapsed()));
}

} // namespace
} // namespace keldra::test
