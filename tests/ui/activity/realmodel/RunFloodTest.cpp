#include "design/data/RunLogList.h"
#include "design/text/OLText.h"
#include "screens/activity/ActivityView.h"
#include "tests/app/model/RunFixture.h"
#include "tests/ui/support/ChildCount.h"

#include <set>

namespace keldra::test {
namespace {

class RunFlood : public RunFixture {};

// A run refused on every file sends a log line and two progress events per file, faster than anyone reads
// them. The model tells the screens of each changed value once per burst, and the Activity log grows row by
// row: no row is made for a line other than its own, none remade. The run's last line is shown before its
// result. The run's card counts the failures as they come and is updated in place, never made anew.
TEST_F(RunFlood, AFailureOnEveryFileAddsItsRowAndEachValueIsToldOncePerBurst) {
    constexpr int files = 60;
    for (int i = 0; i < files; ++i) {
        writeHomeFile("notes/n" + std::to_string(i) + ".txt", "line " + std::to_string(i) + "\n");
    }
    AppModel& m = ready();
    control().updateAccount({{"email", email}, {"quota_bytes", 1}});
    ActivityView activity(m);
    drainEvents();
    RunLogList* log = activity.logList();
    // Every row in reach, as in a tall column.
    log->reachRows(40);
    const auto rowsBefore = static_cast<int>(log->rowWidgets().size());
    const ChildCount rows(log);
    int logTold = 0;
    int progressTold = 0;
    QObject::connect(&m, &AppModel::logChanged, [&] { ++logTold; });
    std::set<QWidget*> cards;
    QObject::connect(&m, &AppModel::progressChanged, [&] {
        ++progressTold;
        if (activity.detailCard()) {
            cards.insert(activity.detailCard());
        }
    });
    bool resultSeen = false;
    QObject::connect(&m, &AppModel::lastRunChanged, [&] {
        resultSeen = true;
        ASSERT_FALSE(log->shownTexts().isEmpty());
        EXPECT_EQ(log->shownTexts().front(), QString::fromStdString(m.log().back().text));
    });

    runAndWait(m);
    ASSERT_TRUE(resultSeen);
    ASSERT_TRUE(m.lastRun());
    EXPECT_EQ(m.lastRun()->failed, files);
    EXPECT_EQ(log->rowCount(), 40);
    // Each line appended makes at most its own row; the rows that went are those past the limit (and the
    // empty log's line).
    EXPECT_LE(rows.made, files + 10);
    EXPECT_EQ(rows.gone, rowsBefore + rows.made - log->rowCount());
    EXPECT_LT(logTold, files / 4);
    EXPECT_LT(progressTold, files / 4);
    drainEvents();
    EXPECT_EQ(cards.size(), 1u) << "the run's card was made anew during the flood";
    ASSERT_TRUE(activity.failuresLabel());
    EXPECT_EQ(activity.failuresLabel()->text(), QStringLiteral("Not backed up \u00B7 60"));
}

} // namespace
} // namespace keldra::test
