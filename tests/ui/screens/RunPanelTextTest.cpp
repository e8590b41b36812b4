/*
 * Checks the text of the run panel as the model changes. It covers the rows `runPanelRows` builds
 * (label, value, tone), the stage label of each run phase, and the one-line `nextRunLine`. Every
 * case builds a fresh `FakeAppModel` from `base`, applies its own changes, and compares against
 * expected rows. The expected rows reuse the app's own formatters for dates and byte counts, so
 * they follow those formats rather than fixed strings. The fixture pins both the Qt default locale
 * and the number format to US English, so counts read with comma grouping such as "12,345", and
 * restores both afterwards.
 */
#include "screens/run/RunPanelText.h"

#include "app/model/NumberLocale.h"
#include "core/events/ByteCount.h"
#include "core/events/Formatters.h"
#include "gallery/fake/FakeAppModel.h"

#include <QLocale>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>

namespace keldra {
namespace {

using namespace std::chrono_literals;

// Read once, so that the expected strings and the code under test both format against the same
// instant. The last success falls three hours earlier, and the next run 26 hours later, which is
// always on a later calendar day than `now`.
const SystemTime now = std::chrono::system_clock::now();
const SystemTime lastSuccess = now - 3h;
const SystemTime nextRun = now + 26h;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Expected timestamps go through the same formatter and the same `now` as the panel, so a change
// of timestamp format does not break these tests.
QString stamp(SystemTime date) {
    return q(formatLogTimestamp(date, now));
}

QString bytes(std::int64_t count) {
    return q(formatByteCount(count));
}

// A storage status with only used and quota bytes set, the two figures the "Keldra used" row
// reads.
KeldraStatus storage(std::int64_t used, std::int64_t quota) {
    KeldraStatus status;
    status.usedBytes = FlexInt(used);
    status.quotaBytes = FlexInt(quota);
    return status;
}

// An account that backed up, with a next run, no storage status, the key in memory.
void base(FakeAppModel& model) {
    // Every case starts from these figures, so each case changes only what its name says.
    model.setLastSuccess(lastSuccess);
    model.setNextRunDate(nextRun);
    model.setIndexFigures(12'345, 3'500'000'000);
}

// The part of a panel row these tests compare. The defaulted equality also compares tones, so a
// row with no tone never equals one with a tone.
struct Row {
    QString label;
    QString value;
    std::optional<StatusTone> tone;
    friend bool operator==(const Row&, const Row&) = default;
};

// GoogleTest finds this by name in the same namespace and uses it to print rows in failure
// messages. A missing tone prints as -1.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.label.toStdString() << " = " << row.value.toStdString() << " tone "
         << (row.tone ? static_cast<int>(*row.tone) : -1);
}

// Projects each panel row to a `Row`. It also checks that none of these rows is marked copyable,
// naming the row's label if one is.
std::vector<Row> rowsOf(const FakeAppModel& model) {
    std::vector<Row> rows;
    for (const auto& row : runPanelRows(model, now)) {
        EXPECT_FALSE(row.copyable) << row.label.toStdString();
        rows.push_back({row.label, row.value, row.tone});
    }
    return rows;
}

// The three closing rows that most cases expect unchanged, in this order.
const Row encryption{"Encryption", "AES-256-GCM · on device", StatusTone::secure};
const Row memoryKey{"Key", "Memory · while unlocked", std::nullopt};
const Row versions{"Versions", "30 days", std::nullopt};

class RunPanelText : public testing::Test {
protected:
    void SetUp() override {
        // Both are needed: the Qt default locale and the installed number format, so that grouping
        // with commas holds on every machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Kept so that TearDown can put the process-wide locale back for later tests.
        previous_ = installNumberFormat(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override {
        QLocale::setDefault(QLocale::system());
        std::locale::global(previous_);
    }

private:
    std::locale previous_;
};

TEST_F(RunPanelText, RowsFollowTheModel) {
    const Row last{"Last backup", stamp(lastSuccess), std::nullopt};
    const Row next{"Next run", stamp(nextRun), std::nullopt};
    const Row files{"Files", "12,345", std::nullopt};
    const Row protectedRow{"Protected", bytes(3'500'000'000), std::nullopt};
    const struct {
        const char* name;
        std::function<void(FakeAppModel&)> setUp;
        std::vector<Row> rows;
    } cases[] = {
        {"backed up, key in memory",
         [](FakeAppModel&) {},
         {last, next, files, protectedRow, encryption, memoryKey, versions}},
        {"never backed up, no index",
         [](FakeAppModel& model) {
             // With no last success, the value reads "Never" with a warning tone, and zero figures
             // still give both the Files and Protected rows.
             model.setLastSuccess(std::nullopt);
             model.setIndexFigures(0, 0);
         },
         {{"Last backup", "Never", StatusTone::warning},
          next,
          {"Files", "0", std::nullopt},
          {"Protected", bytes(0), std::nullopt},
          encryption,
          memoryKey,
          versions}},
        {"paused without a next run",
         [](FakeAppModel& model) {
             // Being paused shows "Paused" only when there is no date; the next case shows the
             // date winning while paused.
             model.setPaused(true);
             model.setNextRunDate(std::nullopt);
         },
         {last, {"Next run", "Paused", std::nullopt}, files, protectedRow, encryption, memoryKey, versions}},
        {"paused with a next run still shows the date",
         [](FakeAppModel& model) { model.setPaused(true); },
         {last, next, files, protectedRow, encryption, memoryKey, versions}},
        {"no next run, not paused",
         [](FakeAppModel& model) { model.setNextRunDate(std::nullopt); },
         {last, {"Next run", "Manual", std::nullopt}, files, protectedRow, encryption, memoryKey, versions}},
        {"running: stage and progress",
         [](FakeAppModel& model) {
             // A running model inserts the Stage and Progress rows after "Next run". Copying with
             // a known total reads "done / total".
             model.setIsRunning(true);
             RunProgress progress;
             progress.phase = RunPhase::copying;
             progress.filesDone = 1'200;
             progress.filesTotal = 34'567;
             model.setProgress(progress);
         },
         {last,
          next,
          {"Stage", "Copying to drive", std::nullopt},
          {"Progress", "1,200 / 34,567", std::nullopt},
          files,
          protectedRow,
          encryption,
          memoryKey,
          versions}},
        // While the total may still grow, the counts so far: they move as the scan walks unchanged files.
        {"scanning: the files checked",
         [](FakeAppModel& model) {
             model.setIsRunning(true);
             RunProgress progress;
             progress.phase = RunPhase::scanning;
             // While scanning, Progress shows the scanned count with "checked". The copy figures
             // set here must not appear in it.
             progress.scanned = 21'955;
             progress.filesDone = 1'200;
             progress.filesTotal = 29'900;
             model.setProgress(progress);
         },
         {last,
          next,
          {"Stage", "Looking for changes", std::nullopt},
          {"Progress", "21,955 checked", std::nullopt},
          files,
          protectedRow,
          encryption,
          memoryKey,
          versions}},
        {"copying while the scan goes on: the copies and the files checked, each in its own row",
         [](FakeAppModel& model) {
             model.setIsRunning(true);
             RunProgress progress;
             progress.phase = RunPhase::copying;
             // When the scan still goes on during copying, Progress shows only the copies, and an
             // extra "Checked" row carries the scanned count.
             progress.stillLooking = true;
             progress.scanned = 120'500;
             progress.filesDone = 41'230;
             progress.filesTotal = 41'300;
             model.setProgress(progress);
         },
         {last,
          next,
          {"Stage", "Copying to drive", std::nullopt},
          {"Progress", "41,230 copied", std::nullopt},
          {"Checked", "120,500 files", std::nullopt},
          files,
          protectedRow,
          encryption,
          memoryKey,
          versions}},
        {"89 % used has no tone",
         [](FakeAppModel& model) { model.setKeldraStatus(storage(89, 100)); },
         {last,
          next,
          files,
          protectedRow,
          {"Keldra used", bytes(89) + " · 89%", std::nullopt},
          encryption,
          memoryKey,
          versions}},
        {"90 % used warns",
         [](FakeAppModel& model) { model.setKeldraStatus(storage(90'000'000'000, 100'000'000'000)); },
         {last,
          next,
          files,
          protectedRow,
          {"Keldra used", bytes(90'000'000'000) + " · 90%", StatusTone::warning},
          encryption,
          memoryKey,
          versions}},
        {"over the quota reads 100 %",
         [](FakeAppModel& model) { model.setKeldraStatus(storage(150, 100)); },
         {last,
          next,
          files,
          protectedRow,
          {"Keldra used", bytes(150) + " · 100%", StatusTone::warning},
          encryption,
          memoryKey,
          versions}},
        {"a quota of 0 has no usage row",
         [](FakeAppModel& model) { model.setKeldraStatus(storage(5, 0)); },
         {last, next, files, protectedRow, encryption, memoryKey, versions}},
        {"unattended key, longer retention, one failed file",
         [](FakeAppModel& model) {
             // An unattended key turns the Key row into "Keyring" with a secure tone. Retention of
             // 1,095 days prints without grouping, and one failed file adds a warning row at the
             // end.
             model.persistUnattended(true);
             BackupSettings settings;
             settings.versionRetentionDays = 1'095;
             model.setSettings(settings);
             RunRecord run;
             run.failed = 1;
             model.setLastRun(run);
         },
         {last,
          next,
          files,
          protectedRow,
          encryption,
          {"Key", "Keyring · unattended", StatusTone::secure},
          {"Versions", "1095 days", std::nullopt},
          {"Failed", "1 files", StatusTone::warning}}},
        {"a last run without failures has no failed row",
         [](FakeAppModel& model) { model.setLastRun(RunRecord{}); },
         {last, next, files, protectedRow, encryption, memoryKey, versions}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh model per case, so no case's changes carry into the next one.
        FakeAppModel model;
        base(model);
        c.setUp(model);
        EXPECT_EQ(rowsOf(model), c.rows);
    }
}

// This model has no `base`, yet index 2 is still the Stage row, because "Last backup" and "Next
// run" appear even with no success and no date.
TEST_F(RunPanelText, StageLabels) {
    const std::pair<RunPhase, const char*> cases[] = {
        {RunPhase::preparing, "Preparing"},          {RunPhase::checking, "Checking your Keldra"},
        {RunPhase::scanning, "Looking for changes"}, {RunPhase::uploading, "Uploading"},
        {RunPhase::copying, "Copying to drive"},     {RunPhase::cleaning, "Tidying old versions"},
    };
    for (const auto& [phase, label] : cases) {
        FakeAppModel model;
        model.setIsRunning(true);
        RunProgress progress;
        progress.phase = phase;
        model.setProgress(progress);
        EXPECT_EQ(runPanelRows(model, now)[2].value, QString::fromUtf8(label));
    }
}

// Being paused outranks any date. A date on today's calendar day reads "today" plus the clock
// time. An overdue date reads as today at `now`'s time. A missing date reads as the
// manual-schedule sentence or as a dash.
TEST_F(RunPanelText, NextRunLine) {
    BackupSettings manual;
    manual.schedule.kind = ScheduleKind::manual;
    const struct {
        const char* name;
        bool paused;
        std::optional<SystemTime> next;
        bool manual;
        QString line;
    } cases[] = {
        {"paused wins over a date", true, nextRun, false, "Paused"},
        {"a date keeps its capitals", false, nextRun, false, "Next run " + stamp(nextRun)},
        {"today lower-cased", false, now, false, "Next run today " + q(formatClockTime(now))},
        {"an overdue date is due now, never in the past", false, now - std::chrono::hours(24), false,
         "Next run today " + q(formatClockTime(now))},
        {"manual schedule", false, std::nullopt, true, "Runs when you click Back up now"},
        {"no date on another schedule", false, std::nullopt, false, QStringLiteral("—")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAppModel model;
        model.setPaused(c.paused);
        model.setNextRunDate(c.next);
        // Only the manual case changes settings; the others keep the default schedule, which gives
        // the dash when no date is set.
        if (c.manual) {
            model.setSettings(manual);
        }
        EXPECT_EQ(nextRunLine(model, now), c.line);
    }
    // A separate check of the prefix alone, which holds whatever form the clock time takes.
    FakeAppModel today;
    today.setNextRunDate(now);
    EXPECT_TRUE(nextRunLine(today, now).startsWith(QStringLiteral("Next run today ")))
        << nextRunLine(today, now).toStdString();
}

} // namespace
} // namespace keldra
