// What a user of the window meets during a run of hundreds of thousands of files: the keldra program on a
// display of its own, a screen reader's listener on its accessibility bus (window-listener.py), each
// figure printed as a "figure:" line. A measurement, not a test: its figures are read, not asserted.

#include "core/index/BackupIndex.h"
#include "core/seams/KeyValueStore.h"
#include "desktop/WindowPlacement.h"
#include "tests/integration/ScreenReaderSession.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTime>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <fstream>
#include <numeric>
#include <optional>
#include <sstream>
#include <sys/wait.h>

namespace keldra::test {
namespace {

int filesFromEnvironment(int fallback) {
    const char* value = std::getenv("WINDOW_FIGURES_FILES");
    return value ? std::atoi(value) : fallback;
}

// Tiny files, 100 a folder, as a home of many small notes.
void writeManyFiles(const std::filesystem::path& folder, int count) {
    for (int file = 0; file < count; ++file) {
        const auto directory = folder / fmt::format("d{}", file / 100);
        if (file % 100 == 0) {
            std::filesystem::create_directories(directory);
        }
        std::ofstream(directory / fmt::format("note-{}.txt", file)) << "line " << file << "\n";
    }
}

struct Heard {
    QJsonObject all;

    double maxOf(const char* key) const {
        double most = 0;
        for (const QJsonValue value : all[QLatin1String(key)].toArray()) {
            most = std::max(most, value.toDouble());
        }
        return most;
    }
    double averageOf(const char* key) const {
        const QJsonArray values = all[QLatin1String(key)].toArray();
        double sum = 0;
        for (const QJsonValue value : values) {
            sum += value.toDouble();
        }
        return values.isEmpty() ? 0 : sum / values.size();
    }
};

// The processor time, in seconds, of every thread of `pid` but its main (GUI) one: the run's workers.
double workersSeconds(pid_t pid) {
    double ticks = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(fmt::format("/proc/{}/task", pid), error)) {
        if (task.path().filename() == std::to_string(pid)) {
            continue;
        }
        std::ifstream in(task.path() / "stat");
        std::string line;
        std::getline(in, line);
        // The fields after the name in parentheses: the 12th and 13th of them are utime and stime.
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        for (int i = 0; i < 11 && fields >> field; ++i) {
        }
        long long user = 0;
        long long system = 0;
        fields >> user >> system;
        ticks += static_cast<double>(user + system);
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

class WindowFigures : public KeldraScreenReader {
protected:
    // The program set up with one source (Projects) backed up, and a backup drive with its first copy.
    void setUpWithDrive() {
        writeFile(home() / "Projects" / "plan.txt", "first plan");
        AppModel& model = launch({"--autostart"}).model();
        setUpAccount(home() / "Projects", true);
        ASSERT_TRUE(runUntil([&] { return model.lastRun() && !model.isRunning(); }, 60s));
        const std::filesystem::path drive = home().parent_path() / "drive";
        std::filesystem::create_directories(drive);
        std::string id;
        addDriveWithACopy(drive, 60s, id);
        quit();
    }

    // Listens to the program while it runs (window-listener.py with `options`), until the run has ended
    // and the window is quiet, or `seconds` pass.
    Heard listenToRun(pid_t pid, double seconds, const QStringList& options) {
        QProcess listener;
        listener.setProcessChannelMode(QProcess::SeparateChannels);
        listener.start(
            QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral(KELDRA_SOURCE_DIR "/bench/window_figures/window-listener.py"),
                        QString::number(pid), window(), QString::number(seconds)} +
                options + QStringList{QStringLiteral("--until-idle"), QStringLiteral("yes")});
        const bool ended = runUntil(
            [&] {
                listener.waitForFinished(100);
                return listener.state() == QProcess::NotRunning;
            },
            std::chrono::seconds(static_cast<int>(seconds) + 120));
        EXPECT_TRUE(ended) << "the listener did not end";
        const QByteArray output = listener.readAllStandardOutput();
        Heard heard{QJsonDocument::fromJson(output).object()};
        EXPECT_FALSE(heard.all.isEmpty()) << "the listener ended with " << listener.exitCode() << ": "
                                          << listener.readAllStandardError().toStdString();
        return heard;
    }

    static void printEvents(const char* what, const Heard& heard) {
        const double seconds = heard.all[QStringLiteral("seconds")].toDouble();
        const double events = heard.all[QStringLiteral("events")].toDouble();
        const QJsonArray steady = heard.all[QStringLiteral("steady_seconds")].toArray();
        std::printf(
            "figure: %s: %.0f AT-SPI events in %.1f s (%.1f a second, %.0f in the busiest second); in "
            "the %lld seconds not within 2 s of a page switch or key: %.1f a second on average, %.0f "
            "in the busiest\n",
            what, events, seconds, seconds > 0 ? events / seconds : 0, heard.maxOf("per_second"),
            static_cast<long long>(steady.size()), heard.averageOf("steady_seconds"),
            heard.maxOf("steady_seconds"));
        std::printf("figure: %s: the busiest seconds' sources: %s\n", what,
                    QJsonDocument(heard.all[QStringLiteral("busiest_sources")].toArray())
                        .toJson(QJsonDocument::Compact)
                        .toStdString()
                        .c_str());
    }

    static void printRun(const char* what, const Heard& heard) {
        std::printf("figure: %s: run %.1f s (its workers' last processor time at %.1f s), the window's last "
                    "event at %.1f s: %.2f s after; GUI thread busy %.0f%% of the run\n",
                    what, heard.all[QStringLiteral("run_seconds")].toDouble(),
                    heard.all[QStringLiteral("engine_end")].toDouble(),
                    heard.all[QStringLiteral("last_event")].toDouble(),
                    heard.all[QStringLiteral("last_event")].toDouble() -
                        heard.all[QStringLiteral("engine_end")].toDouble(),
                    100 * heard.all[QStringLiteral("gui_busy_share")].toDouble());
    }

    // The time from SIGTERM or Ctrl+Q to the program's end.
    double secondsToEnd(pid_t pid, const std::function<void()>& ask) {
        QElapsedTimer taken;
        taken.start();
        ask();
        const auto status = waitForProgram(pid);
        EXPECT_TRUE(status.has_value()) << "keldra did not end";
        return static_cast<double>(taken.elapsed()) / 1000.0;
    }

    // One source backed up once, then `files` more tiny files in it and the Keldra full: every one of them is
    // refused as the next run reaches it.
    void setUpRefusedFiles(int files) {
        writeFile(home() / "Projects" / "plan.txt", "first plan");
        {
            AppModel& model = launch({"--autostart"}).model();
            setUpAccount(home() / "Projects", true);
            ASSERT_TRUE(runUntil([&] { return model.lastRun() && !model.isRunning(); }, 60s));
            quit();
        }
        writeManyFiles(home() / "Projects" / "many", files);
        control().updateAccount({{"email", email}, {"quota_bytes", 1}});
        placeWindow({MainWindow::defaultWidth, MainWindow::defaultHeight});
    }

    // Opens the tray popover with a click on the tray icon; the screen place of its Quit once shown.
    std::optional<QPoint> popoverQuit(pid_t pid) {
        QProcess icon;
        icon.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-c"),
                    QStringLiteral("import sys; sys.path.insert(0, '" KELDRA_SOURCE_DIR
                                   "/bench/window_figures'); import importlib; "
                                   "l = importlib.import_module('window-listener'); "
                                   "print(l.tray_icon(int(sys.argv[1])) or '')"),
                    QString::number(pid)});
        icon.waitForFinished(30'000);
        const QString window = QString::fromUtf8(icon.readAllStandardOutput()).trimmed();
        if (window.isEmpty()) {
            return std::nullopt;
        }
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("4"),
                 QStringLiteral("4"), QStringLiteral("click"), QStringLiteral("1")});
        std::optional<QPoint> place;
        runUntil(
            [&] {
                const auto elements = tree(pid);
                // The glass style's "Quit", the signal style's "QUIT Ctrl+Q".
                for (const QString& name : {QStringLiteral("Quit"), QStringLiteral("QUIT Ctrl+Q")}) {
                    if (const Element* quit = find(elements, "push_button", name)) {
                        place = quit->extents.center();
                        return true;
                    }
                }
                return false;
            },
            60s);
        return place;
    }

    // A click at `place` on the screen.
    void clickAt(const QPoint& place) {
        xdotool({QStringLiteral("mousemove"), QString::number(place.x()), QString::number(place.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
    }

    // A way to end the program, given the place of the tray popover's Quit when `throughPopover` (the
    // popover is opened first).
    struct End {
        const char* how;
        std::function<void(pid_t, std::optional<QPoint>)> end;
        bool throughPopover;
    };
    // Ctrl+Q, SIGTERM and the tray popover's Quit.
    std::vector<End> quitWays() {
        return {
            {"Ctrl+Q", [this](pid_t, std::optional<QPoint>) { press(QStringLiteral("ctrl+q")); }, false},
            {"SIGTERM", [](pid_t pid, std::optional<QPoint>) { kill(pid, SIGTERM); }, false},
            {"the tray popover's Quit", [this](pid_t, std::optional<QPoint> place) { clickAt(*place); },
             true},
        };
    }

    // The time from `ask` to the program's end as seen from outside, polled every 20 ms, and its wait status
    // (none when it did not end within a minute).
    static std::pair<double, std::optional<int>> polledEnd(pid_t pid, const std::function<void()>& ask) {
        QElapsedTimer taken;
        taken.start();
        ask();
        std::optional<int> status;
        while (!status && taken.elapsed() < 60'000) {
            int raw = 0;
            if (waitpid(pid, &raw, WNOHANG) == pid) {
                status = raw;
            } else {
                QThread::msleep(20);
            }
        }
        return {static_cast<double>(taken.elapsed()) / 1000.0, status};
    }
};

// A run refused on every file (the Keldra full): keys typed during it, the run's end, and Quit and SIGTERM
// in the middle of another such run.
TEST_F(WindowFigures, AFailureOnEveryFile) {
    const int files = filesFromEnvironment(200'000);
    ASSERT_NO_FATAL_FAILURE(setUpRefusedFiles(files));

    pid_t keldra = start();
    press(QStringLiteral("ctrl+4"));
    press(QStringLiteral("ctrl+b"));
    // Tabs on Activity, and now and then the Overview and back: each key moves the focus.
    const Heard heard =
        listenToRun(keldra, 1800,
                    {QStringLiteral("--keys"), QStringLiteral("Tab,Tab,Tab,ctrl+1,ctrl+4"),
                     QStringLiteral("--key-every"), QStringLiteral("0.7"), QStringLiteral("--query-every"),
                     QStringLiteral("0.5"), QStringLiteral("--log-line"), QStringLiteral("yes")});
    std::printf("figure: %d files refused: %lld keys answered in %.3f s on average, %.3f s at most; AT-SPI "
                "queries answered in %.3f s at most\n",
                files, static_cast<long long>(heard.all[QStringLiteral("key_latencies")].toArray().size()),
                heard.averageOf("key_latencies"), heard.maxOf("key_latencies"), heard.maxOf("query_seconds"));
    {
        // The same keys as a listener hears them that asks nothing about the events: the program's own delay.
        const QJsonArray prompt = heard.all[QStringLiteral("prompt_key_latencies")].toArray();
        const QJsonArray keys = heard.all[QStringLiteral("prompt_latency_keys")].toArray();
        std::string slow;
        for (qsizetype i = 0; i < prompt.size(); ++i) {
            if (prompt[i].toDouble() > 0.2) {
                slow += fmt::format("{}{} {:.3f}", slow.empty() ? "" : ", ", keys[i].toString().toStdString(),
                                    prompt[i].toDouble());
            }
        }
        std::printf("figure: %d files refused, heard by a listener of focus events alone: %lld keys answered "
                    "in %.3f s on average, %.3f s at most; over 0.2 s: %s\n",
                    files, static_cast<long long>(prompt.size()), heard.averageOf("prompt_key_latencies"),
                    heard.maxOf("prompt_key_latencies"), slow.empty() ? "none" : slow.c_str());
    }
    printRun("refused files", heard);
    printEvents("refused files", heard);
    std::printf("figure: the last texts heard: %s\n",
                QJsonDocument(heard.all[QStringLiteral("last_texts")].toArray())
                    .toJson(QJsonDocument::Compact)
                    .toStdString()
                    .c_str());
    stop(keldra);
    // The run's last line as the engine wrote it: its message, kept in the history.
    std::string lastLine;
    {
        AppModel& model = launch().model();
        EXPECT_TRUE(runUntil([&] { return model.lastRun().has_value(); }, 60s));
        if (model.lastRun() && model.lastRun()->message) {
            lastLine = *model.lastRun()->message;
        }
        quit();
    }
    // When the log's top row, read over AT-SPI from the run's end on, came to show that line for good: the
    // same words may have shown earlier in the run (a pause of the workers reads the row too), so the
    // line counts from the last change to it, after which the row showed nothing else.
    std::string lastShown = "nothing";
    std::string shownAt = "never";
    std::optional<QJsonArray> came;
    for (const QJsonValue change : heard.all[QStringLiteral("log_tops")].toArray()) {
        lastShown = change.toArray().at(1).toArray().at(1).toString().toStdString();
        if (lastShown != lastLine) {
            came.reset();
        } else if (!came) {
            came = change.toArray();
        }
    }
    if (came) {
        // The row's own time is when the engine made the line, to the second: the line showed between
        // the two figures after it was made.
        const QTime made =
            QTime::fromString(came->at(1).toArray().at(0).toString(), QStringLiteral("HH:mm:ss"));
        const double shownOfDay = came->at(2).toDouble();
        const double sinceMade = shownOfDay - made.msecsSinceStartOfDay() / 1000.0;
        shownAt = fmt::format("{:.2f} s after the run's workers stopped",
                              came->at(0).toDouble() - heard.all[QStringLiteral("engine_end")].toDouble());
        // A row read shortly before that still showed the line before: the delay is the window's, not
        // the reading's.
        shownAt += fmt::format(" (the row read before at {:.2f} s of {:.2f})", came->at(3).toDouble(),
                               came->at(0).toDouble());
        if (made.isValid()) {
            shownAt += fmt::format(", {:.2f} to {:.2f} s after the engine made it (its time on the row, to "
                                   "the second)",
                                   std::max(0.0, sinceMade - 1), sinceMade);
        }
    }
    std::printf("figure: the engine's last line \"%s\" shown on the log's top row (read over AT-SPI every "
                "0.1 s): %s; the top row at the end: \"%s\"\n",
                lastLine.c_str(), shownAt.c_str(), lastShown.c_str());

    // Another such run, ended in its middle by SIGTERM, then by Quit.
    const std::pair<const char*, std::function<void(pid_t)>> ends[] = {
        {"SIGTERM",
         [](pid_t pid) {
             kill(pid, SIGTERM);
         }},
        {"Ctrl+Q",
         [this](pid_t) {
             press(QStringLiteral("ctrl+q"));
         }},
    };
    for (const auto& [how, end] : ends) {
        keldra = start();
        press(QStringLiteral("ctrl+4"));
        press(QStringLiteral("ctrl+b"));
        QTest::qWait(15'000);
        ASSERT_EQ(waitpid(keldra, nullptr, WNOHANG), 0) << "keldra ended by itself";
        const double taken = secondsToEnd(keldra, [&] { end(keldra); });
        std::printf("figure: %s 15 s into the run of refused files ended keldra in %.2f s\n", how, taken);
    }
}

// Quit in the middle of a flood of failures (a run refused on every file, the Keldra full): Ctrl+Q, the tray
// popover's Quit and SIGTERM, each some seconds after the Ctrl+B that began the run
// (WINDOW_FIGURES_QUIT_AFTER, separated by commas), timed from outside; then where in the flood it landed as
// the index keeps the run (its status, the files refused and the failure rows), and the defaults whole.
TEST_F(WindowFigures, AQuitDuringAFloodOfFailures) {
    const int files = filesFromEnvironment(200'000);
    ASSERT_NO_FATAL_FAILURE(setUpRefusedFiles(files));
    QStringList afters = qEnvironmentVariable("WINDOW_FIGURES_QUIT_AFTER", QStringLiteral("2,5"))
                             .split(u',', Qt::SkipEmptyParts);
    QStringList programs = qEnvironmentVariable("WINDOW_FIGURES_PROGRAMS").split(u':', Qt::SkipEmptyParts);
    if (programs.isEmpty()) {
        programs << QString();
    }
    const int rounds = qEnvironmentVariableIntValue("WINDOW_FIGURES_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("WINDOW_FIGURES_ROUNDS")
                           : 1;
    const auto lastRunID = [this] {
        RecordingLogger logger;
        const std::vector<RunRecord> runs = BackupIndex(accountFolder(), logger).recentRuns(1);
        return runs.empty() ? std::int64_t{0} : runs.front().id;
    };
    const std::vector<End> ends = quitWays();
    // `listened`: with a screen reader's listener of every event on the program's accessibility bus, as a
    // reader's user meets the flood (the program then tells each change over AT-SPI).
    const auto quitFigure = [&](const QString& program, const End& end, double after, bool listened,
                                bool counted) {
        if (!program.isEmpty()) {
            qputenv("WINDOW_FIGURES_PROGRAM", program.toUtf8());
        } else {
            qunsetenv("WINDOW_FIGURES_PROGRAM");
        }
        const std::int64_t before = lastRunID();
        const pid_t keldra = start();
        press(QStringLiteral("ctrl+4"));
        QProcess listener;
        if (listened) {
            listener.start(QStringLiteral("/usr/bin/python3"),
                           {QStringLiteral(KELDRA_SOURCE_DIR "/bench/window_figures/window-listener.py"),
                            QString::number(keldra), window(), QStringLiteral("600")});
            ASSERT_TRUE(listener.waitForStarted());
        }
        // The program settled (its key unlocked, the account read: its workers idle for half a second),
        // then Ctrl+B until the workers are busy with the run.
        double idle = workersSeconds(keldra);
        for (int still = 0; still < 5;) {
            QThread::msleep(100);
            const double now = workersSeconds(keldra);
            still = now - idle < 0.01 ? still + 1 : 0;
            idle = now;
        }
        QElapsedTimer run;
        for (int tries = 0; tries < 5 && workersSeconds(keldra) - idle < 0.3; ++tries) {
            press(QStringLiteral("ctrl+b"));
            run.start();
            runUntil([&] { return workersSeconds(keldra) - idle >= 0.3; }, 5s);
        }
        ASSERT_GE(workersSeconds(keldra) - idle, 0.3) << "Ctrl+B started no run";
        std::optional<QPoint> place;
        if (end.throughPopover) {
            place = popoverQuit(keldra);
            ASSERT_TRUE(place) << "no tray popover with Quit";
        }
        const double waited = static_cast<double>(run.elapsed()) / 1000.0;
        if (waited < after) {
            QThread::msleep(static_cast<unsigned long>((after - waited) * 1000));
        }
        ASSERT_EQ(waitpid(keldra, nullptr, WNOHANG), 0) << "keldra ended by itself";
        const double into = static_cast<double>(run.elapsed()) / 1000.0;
        const auto [seconds, status] = polledEnd(keldra, [&] { end.end(keldra, place); });
        ASSERT_TRUE(status) << "keldra did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
        if (listened && !listener.waitForFinished(30'000)) {
            listener.kill();
            listener.waitForFinished();
        }
        // Where the run stood, as the index keeps it: stopped, with the failures the engine counted.
        RecordingLogger logger;
        BackupIndex index(accountFolder(), logger);
        const std::vector<RunRecord> runs = index.recentRuns(1);
        ASSERT_FALSE(runs.empty());
        const RunRecord& last = runs.front();
        EXPECT_NE(last.id, before) << "the run was not kept";
        const auto rows = static_cast<std::size_t>(index.failures(last.id, 1).count);
        EXPECT_TRUE(FileKeyValueStore(configHome() / "orlivane-keldra" / "defaults.json", logger)
                        .value(WindowPlacement::key)
                        .has_value());
        if (!counted) {
            return;
        }
        std::printf("figure: %s %.1f s into a run of %d refused files%s ended keldra in %.2f s (the run kept "
                    "as %s, %lld files refused, %zu failure rows)%s\n",
                    end.how, into, files, listened ? ", a listener of every event attached," : "", seconds,
                    std::string(runStatusRawValue(last.status)).c_str(), static_cast<long long>(last.failed),
                    rows, program.isEmpty() ? "" : qPrintable(QStringLiteral(" by ") + program));
        std::fflush(stdout);
    };
    // An uncounted pair first, then each build in turn for each way and moment.
    for (const QString& program : programs) {
        ASSERT_NO_FATAL_FAILURE(quitFigure(program, ends[0], afters.front().toDouble(), false, false));
    }
    for (int round = 0; round < rounds; ++round) {
        for (const bool listened : {false, true}) {
            for (const QString& after : afters) {
                for (const End& end : ends) {
                    for (const QString& program : programs) {
                        ASSERT_NO_FATAL_FAILURE(quitFigure(program, end, after.toDouble(), listened, true));
                    }
                }
            }
        }
    }
}

// A drive copy of many tiny files with each page and the tray popover shown in turn: the events a reader
// is told, its queries' answers and the GUI thread's share of the run.
TEST_F(WindowFigures, ADriveCopyOfManyFiles) {
    const int files = filesFromEnvironment(400'000);
    ASSERT_NO_FATAL_FAILURE(setUpWithDrive());
    writeManyFiles(home() / "Projects" / "many", files);
    placeWindow({MainWindow::defaultWidth, MainWindow::defaultHeight});

    const pid_t keldra = start();
    treeWhen(keldra, [&](const auto& tree) {
        return find(tree, "push_button", QStringLiteral("Backups")) != nullptr;
    });
    pressNamed(keldra, QStringLiteral("Backups"));
    const auto elements = treeWhen(keldra, [&](const auto& tree) {
        return find(tree, "push_button", QStringLiteral("Copy to …")) != nullptr;
    });
    const Element* copy = find(elements, "push_button", QStringLiteral("Copy to …"));
    ASSERT_TRUE(copy);
    pressNamed(keldra, copy->name);
    // WINDOW_FIGURES_PAGES shows other pages in turn, one alone to see the run end on it.
    const char* pages = std::getenv("WINDOW_FIGURES_PAGES");
    const Heard heard =
        listenToRun(keldra, 1800,
                    {QStringLiteral("--pages"),
                     pages ? QString::fromUtf8(pages) : QStringLiteral("popover,ctrl+1,ctrl+2,ctrl+4"),
                     QStringLiteral("--page-every"), QStringLiteral("6"), QStringLiteral("--query-every"),
                     QStringLiteral("0.5")});
    char what[64];
    std::snprintf(what, sizeof what, "drive copy of %d files", files);
    printEvents(what, heard);
    printRun(what, heard);
    std::printf("figure: %s: %lld AT-SPI queries answered in %.3f s at most (%.3f on average), %d failed; "
                "the popover opened %d times\n",
                what, static_cast<long long>(heard.all[QStringLiteral("query_seconds")].toArray().size()),
                heard.maxOf("query_seconds"), heard.averageOf("query_seconds"),
                heard.all[QStringLiteral("query_errors")].toInt(),
                heard.all[QStringLiteral("popovers_opened")].toInt());
    stop(keldra);
}

// Quit with a drive's listing of many files on the Restore page, loaded and being read a second time (a
// refresh): how soon Ctrl+Q, SIGTERM and the tray popover's Quit end the program, timed from outside, and
// that what it keeps (the index, the user defaults) is whole afterwards.
TEST_F(WindowFigures, AQuitWithALargeListing) {
    const int files = filesFromEnvironment(400'000);
    ASSERT_NO_FATAL_FAILURE(setUpWithDrive());
    writeManyFiles(home() / "Projects" / "many", files);
    {
        KeldraInstance& keldra = launch();
        AppModel& model = keldra.model();
        ASSERT_TRUE(runUntil([&] { return !model.destinations().empty(); }, 60s));
        const std::string id = model.destinations().front().id;
        const auto drive = [&] {
            const auto state = model.driveStates().find(id);
            return state == model.driveStates().end() ? DriveState{} : state->second;
        };
        // The key unlocked and the drive's state read, with its first copy, before the new one.
        ASSERT_TRUE(runUntil(
            [&] { return model.phase() == AppPhase::ready && !model.isRunning() && drive().lastSuccess; },
            60s));
        model.backUpDriveNow(id, false);
        ASSERT_TRUE(runUntil([&] { return model.isRunning(); }, 60s)) << "the drive copy did not start";
        ASSERT_TRUE(runUntil([&] { return !model.isRunning(); }, 3600s)) << "the drive copy did not end";
        ASSERT_TRUE(runUntil([&] { return drive().files > files; }, 60s))
            << "the drive holds " << drive().files << " files: " << drive().problem.value_or("");
        quit();
    }
    // The Keldra's root listing shows no folders, so the drive is the one place offered and is listed as
    // the Restore page opens.
    control().addFault({{"endpoint", "files"},
                        {"status", 200},
                        {"body", R"({"data":{"folders":[],"files":[]}})"},
                        {"count", -1}});
    placeWindow({MainWindow::defaultWidth, MainWindow::defaultHeight});

    // The name of the first element whose name starts with one of `starts`, once one shows.
    const auto shown = [this](pid_t pid, const QStringList& starts) {
        QString name;
        runUntil(
            [&] {
                for (const Element& element : tree(pid)) {
                    for (const QString& start : starts) {
                        if (element.name.startsWith(start)) {
                            name = element.name;
                            return true;
                        }
                    }
                }
                return false;
            },
            900s);
        return name;
    };
    // The drive listed (and, `readingAgain`, being read a second time), then the program ended by `end`, for
    // the popover's Quit once the popover is open.
    const auto quitFigure = [&](const QString& program, bool readingAgain, const End& end) {
        if (!program.isEmpty()) {
            qputenv("WINDOW_FIGURES_PROGRAM", program.toUtf8());
        }
        const pid_t keldra = start();
        QElapsedTimer listing;
        listing.start();
        treeWhen(keldra, [&](const auto& tree) {
            return find(tree, "push_button", QStringLiteral("Restore")) != nullptr;
        });
        pressNamed(keldra, QStringLiteral("Restore"));
        const QString listedLine = shown(keldra, {QStringLiteral("Listed from the drive")});
        ASSERT_FALSE(listedLine.isEmpty()) << "the drive was not listed";
        const double listed = static_cast<double>(listing.elapsed()) / 1000.0;
        std::optional<QPoint> place;
        if (end.throughPopover) {
            place = popoverQuit(keldra);
            ASSERT_TRUE(place) << "no tray popover with Quit";
        }
        QString state;
        if (readingAgain) {
            pressNamed(keldra, QStringLiteral("Refresh from the Keldra"));
            // The loading caption, as the drive is read or its list built.
            const QString caption =
                shown(keldra, {QStringLiteral("Reading the drive"), QStringLiteral("Building the list")});
            ASSERT_FALSE(caption.isEmpty()) << "no second read";
            state = QStringLiteral(", read again (\"") + caption + QStringLiteral("\"),");
        }
        const auto [seconds, status] = polledEnd(keldra, [&] { end.end(keldra, place); });
        ASSERT_TRUE(status) << "keldra did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
        std::printf("figure: %s with the drive listed%s ended keldra in %.2f s (\"%s\" after %.1f s)%s\n",
                    end.how, qPrintable(state), seconds, qPrintable(listedLine), listed,
                    program.isEmpty() ? "" : qPrintable(QStringLiteral(" by ") + program));
        std::fflush(stdout);
        // What it keeps is whole: the index holds the runs, the defaults the window's place.
        RecordingLogger logger;
        EXPECT_FALSE(BackupIndex(accountFolder(), logger).recentRuns(5).empty());
        EXPECT_TRUE(FileKeyValueStore(configHome() / "orlivane-keldra" / "defaults.json", logger)
                        .value(WindowPlacement::key)
                        .has_value());
    };
    // WINDOW_FIGURES_PROGRAMS (colon-separated) measures several builds in turn on the same drive.
    QStringList programs = qEnvironmentVariable("WINDOW_FIGURES_PROGRAMS").split(u':', Qt::SkipEmptyParts);
    if (programs.isEmpty()) {
        programs << QString();
    }
    for (const bool readingAgain : {false, true}) {
        for (const End& end : quitWays()) {
            for (const QString& program : programs) {
                ASSERT_NO_FATAL_FAILURE(quitFigure(program, readingAgain, end));
            }
        }
    }
}

} // namespace
} // namespace keldra::test
