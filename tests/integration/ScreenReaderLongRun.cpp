#include "tests/integration/ScreenReaderSession.h"
#include "tests/integration/WindowSteps.h"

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
// while the copy goes on, and every bar it meets reads a value in a real range. Prints the figures it met.
TEST_F(KeldraScreenReader, ALongDriveCopyKeepsTheReaderUpToDate) {
    writeFile(home() / "Projects" / "plan.txt", "first plan");
    const std::filesystem::path drive = home().parent_path() / "drive";
    std::filesystem::create_directories(drive);
    {
        ASSERT_NO_FATAL_FAILURE(firstBackup(home() / "Projects"));
        std::string driveID;
        ASSERT_NO_FATAL_FAILURE(addDriveWithACopy(drive, 60s, driveID));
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
    // The run's bar is read at any time, busy (the copy's total not known yet) or not: its value with a
    // real range, whichever a reader meets first.
    int busyBars = 0;
    const auto expectBarsRead = [&](const std::vector<Element>& tree) {
        for (const Element& bar : tree) {
            if (bar.role != QLatin1String("progress_bar") || !bar.has(QStringLiteral("showing"))) {
                continue;
            }
            EXPECT_FALSE(bar.name.isEmpty()) << describe(bar);
            EXPECT_TRUE(bar.value.has_value()) << describe(bar) << " reads no value";
            EXPECT_EQ(bar.minimum, 0) << describe(bar);
            EXPECT_EQ(bar.maximum, 100) << describe(bar);
            busyBars += bar.has(QStringLiteral("busy")) ? 1 : 0;
        }
    };
    // Copying: the button waits for the run to end.
    expectBarsRead(treeWhen(keldra, [&](const auto& tree) {
        const Element* button = find(tree, "push_button", copyName);
        return button && !button->has(QStringLiteral("enabled"));
    }));

    constexpr double seconds = 4;
    int heard = 0;
    double listened = 0;
    const std::pair<const char*, const char*> pages[] = {
        {"ctrl+2", "Backups"}, {"ctrl+1", "Overview"}, {"ctrl+4", "Activity"}};
    for (const auto& [keys, page] : pages) {
        SCOPED_TRACE(page);
        press(QString::fromLatin1(keys));
        // The page's arrival is told first; what follows is the run.
        expectBarsRead(treeWhenPageShown(keldra, QString::fromLatin1(page)));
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
        const std::vector<Element> walked = tree(keldra);
        const std::size_t read = walked.size();
        expectBarsRead(walked);
        std::printf("figure: %s: %lld AT-SPI events in %.0f s, busiest second %d, GUI thread busy %.0f%%; a "
                    "walk of the tree's %zu elements took %lld ms\n",
                    page, static_cast<long long>(sent.size()), seconds, busiest, 100 * busyShare, read,
                    static_cast<long long>(walk.elapsed()));
    }
    const std::vector<Element> after = tree(keldra);
    const Element* button = find(after, "push_button", copyName);
    std::printf("figure: %.1f AT-SPI events a second during the copy (still copying at the end: %s); %d "
                "busy bars read\n",
                heard / listened, button && !button->has(QStringLiteral("enabled")) ? "yes" : "no", busyBars);
    stop(keldra);
}

} // namespace
} // namespace keldra::test
