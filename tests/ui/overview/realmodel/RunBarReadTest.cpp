#include "design/controls/OLProgressBar.h"
#include "design/theme/ThemeScope.h"
#include "screens/overview/GlassOverview.h"
#include "tests/app/model/RunFixture.h"

#include <QAccessible>
#include <gtest/gtest.h>

namespace keldra::test {
namespace {

class RunBarRead : public RunFixture {};

// The bar's percent as a reader reads it through its value interface, or none while it is busy.
std::optional<double> readPercent(OLProgressBar* bar) {
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(bar);
    if (read == nullptr || read->state().busy)
        return std::nullopt;
    return read->valueInterface()->currentValue().toDouble();
}

// The Overview's run bar over the real model and engine, read as the run's figures change and as it ends:
// a reader far behind reads the value as it comes to the bar's last change, so the value the bar holds at
// the end is the last one it hears. It never reads less than before, and a run reads done as it ends, a
// run that found nothing to send too (it read 0 % until its end).
TEST_F(RunBarRead, ARunsBarReadsDoneAsItEndsAndNeverLessBefore) {
    writeHomeFile("a.txt", std::string(4000, 'a'));
    AppModel& m = ready();
    QWidget scope;
    olSetTheme(&scope, OLTheme{});
    auto* overview = new GlassOverview(m, &scope);
    scope.resize(1000, 640);
    scope.show();
    drainEvents();
    OLProgressBar* bar = overview->runBar();

    for (const char* run : {"a file to send", "nothing changed"}) {
        SCOPED_TRACE(run);
        std::vector<double> read;
        std::optional<double> atEnd;
        const QMetaObject::Connection figures = QObject::connect(&m, &AppModel::progressChanged, [&] {
            if (const auto percent = readPercent(bar); percent && m.isRunning())
                read.push_back(*percent);
        });
        const QMetaObject::Connection end = QObject::connect(&m, &AppModel::isRunningChanged, [&] {
            if (!m.isRunning())
                atEnd = readPercent(bar);
        });
        runAndWait(m);
        drainEvents();
        QObject::disconnect(figures);
        QObject::disconnect(end);
        EXPECT_TRUE(std::is_sorted(read.begin(), read.end()));
        EXPECT_EQ(atEnd, 100.0);
        EXPECT_EQ(readPercent(bar), 100.0) << "after the run";
        EXPECT_FALSE(bar->isVisible());
    }
}

// A run of the Keldra and a drive: the drive's part starts from nothing. While the bar is busy it reads 0,
// never the upload's 100 (a reader far behind then heard the copy's first figure as the bar falling), and it
// rises again within the copy.
TEST_F(RunBarRead, ARunsDrivePartReadsFromNothing) {
    for (int file = 0; file < 20; ++file)
        writeHomeFile("notes/n" + std::to_string(file) + ".txt", std::string(2000, 'n'));
    AppModel& m = ready();
    addDrive(m);
    QWidget scope;
    olSetTheme(&scope, OLTheme{});
    auto* overview = new GlassOverview(m, &scope);
    scope.resize(1000, 640);
    scope.show();
    drainEvents();
    OLProgressBar* bar = overview->runBar();

    struct Read {
        std::optional<std::string> part;
        bool busy;
        double number;
    };
    std::vector<Read> read;
    const QMetaObject::Connection figures = QObject::connect(&m, &AppModel::progressChanged, [&] {
        QAccessibleInterface* readBar = QAccessible::queryAccessibleInterface(bar);
        if (readBar != nullptr && m.isRunning() && bar->isVisible())
            read.push_back({m.progress().destination, readBar->state().busy != 0,
                            readBar->valueInterface()->currentValue().toDouble()});
    });
    runAndWait(m);
    drainEvents();
    QObject::disconnect(figures);

    const auto copying = std::find_if(read.begin(), read.end(), [](const Read& r) { return r.part; });
    ASSERT_NE(copying, read.end()) << "the drive's part was never shown";
    ASSERT_NE(copying, read.begin());
    EXPECT_EQ(std::prev(copying)->number, 100) << "the upload's last figure";
    for (const Read& r : read) {
        if (r.busy) {
            EXPECT_EQ(r.number, 0) << r.part.value_or("the Keldra");
        }
    }
    EXPECT_EQ(read.back().number, 100);
}

} // namespace
} // namespace keldra::test
