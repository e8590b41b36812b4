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

} // namespace
} // namespace keldra::test
