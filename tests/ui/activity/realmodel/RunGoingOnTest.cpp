#include "core/events/ByteCount.h"
#include "design/data/DataList.h"
#include "design/text/OLText.h"
#include "screens/activity/ActivityView.h"
#include "screens/activity/FailureRow.h"
#include "screens/activity/RunList.h"
#include "screens/activity/RunRow.h"
#include "screens/activity/RunTexts.h"
#include "tests/app/model/RunFixture.h"

#include <QPointer>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace keldra::test {
namespace {

// The real file system, except that listing a folder with a chosen name waits until released: the scan is
// seen midway, with what it found before that folder told and nothing after.
class HeldFolderFileSystem final : public ScanFileSystem {
public:
    explicit HeldFolderFileSystem(std::string held) : held_(std::move(held)) {}
    ~HeldFolderFileSystem() override { release(); }

    void release() {
        const std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    std::unique_ptr<DirectoryListing> openDirectory(int at, const char* name, bool followLink,
                                                    int& error) const override {
        if (std::filesystem::path(name).filename() == held_) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return released_; });
        }
        return real_.openDirectory(at, name, followLink, error);
    }
    int status(int at, const char* name, bool followLink, struct stat& out) const override {
        return real_.status(at, name, followLink, out);
    }

private:
    const std::string held_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool released_ = false;
    PosixScanFileSystem real_;
};

// Activity on the real model while a run goes on: each upload after the first few waits at the portal until
// the faults are cleared, so the run is seen midway however loaded the machine.
class RunGoingOn : public RunFixture {
protected:
    // Starts a run of `files` files whose uploads after the first `passed` wait (the first `refused` of
    // them refused, with a link no upload can use), and returns once those are done and told.
    void runUntilHeld(AppModel& m, int files, int passed, int refused = 0) {
        for (int i = 0; i < files; ++i) {
            writeHomeFile("notes/n" + std::to_string(i) + ".txt", "line " + std::to_string(i) + "\n");
        }
        if (refused > 0) {
            const nlohmann::json body = {{"data", {{"upload_url", "file:///tmp/x"}, {"s3_key", "k"}}}};
            control().addFault(
                {{"endpoint", "upload-url"}, {"status", 200}, {"body", body.dump()}, {"count", refused}});
        }
        control().addFault(
            {{"endpoint", "upload-url"}, {"hold", true}, {"skip", passed - refused}, {"count", -1}});
        m.runBackup("Manual");
        ASSERT_TRUE(runUntil([&] { return control().heldRequests() == 1; }));
        ASSERT_TRUE(runUntil([&] { return m.progress().filesDone == passed; }));
        // The model tells of a run's progress at most five times a second.
        timers.advance(Seconds(0.2));
        drainEvents();
    }

    // Activity as the window shows it, before any run.
    static std::unique_ptr<ActivityView> showActivity(AppModel& m) {
        auto activity = std::make_unique<ActivityView>(m);
        activity->resize(1200, 760);
        activity->show();
        drainEvents();
        return activity;
    }

    void endRun(AppModel& m) {
        control().clearFaults();
        ASSERT_TRUE(runUntil([&] { return !m.isRunning() && !m.hasRunTask(); }));
        ASSERT_TRUE(runsCaughtUp(m));
        drainEvents();
    }

    static QString figure(const ActivityView& view, const char* label) {
        const auto* figures = view.detailCard() ? view.detailCard()->findChild<DataList*>() : nullptr;
        if (!figures) {
            return {};
        }
        for (const DataRowModel& row : figures->rows()) {
            if (row.label == QLatin1String(label)) {
                return row.value;
            }
        }
        return {};
    }
};

// The run is listed and shown the moment it starts, its card and its row count as they go (not the zeros its
// history row holds until it ends) and, once it ends, the same card and row show how it ended.
TEST_F(RunGoingOn, ItsCardAndRowCountAsItGoesAndShowItsEndInPlace) {
    AppModel& m = ready();
    const auto shown = showActivity(m);
    ActivityView& activity = *shown;
    ASSERT_NO_FATAL_FAILURE(runUntilHeld(m, 5, 2));

    ASSERT_TRUE(m.runTally().run());
    const std::int64_t id = m.runTally().run()->id;
    ASSERT_FALSE(activity.rows().empty());
    EXPECT_EQ(activity.rows().front()->run().id, id) << "the run going on is not listed";
    EXPECT_EQ(activity.selectedID(), id);
    ASSERT_TRUE(activity.detailCard());
    const QPointer<QWidget> card = activity.detailCard();
    EXPECT_TRUE(figure(activity, "Uploaded").startsWith(QStringLiteral("2 \u00B7 ")))
        << figure(activity, "Uploaded").toStdString();
    const QString checked = figure(activity, "Files checked");
    EXPECT_NE(checked, QStringLiteral("0"));
    EXPECT_NE(figure(activity, "Duration"), QStringLiteral("\u2014")) << "how long it has taken so far";
    const QPointer<RunRow> row = activity.runList()->rowOf(id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->uploadedText(),
              QString::fromStdString(formatByteCount(m.runTally().run()->uploadedBytes)));
    EXPECT_EQ(row->tookText(), runDurationText(*m.runTally().run(), m.now()));
    EXPECT_NE(row->tookText(), QStringLiteral("\u2014")) << "how long it has taken so far";

    // The row as the run ends, before the history is read again (a busy index answers late).
    QStringList atEnd;
    QObject::connect(&m, &AppModelView::progressChanged, row.data(), [&] {
        if (atEnd.isEmpty() && !m.runTally().isLive(id)) {
            atEnd = {row->resultText(), row->uploadedText(), row->tookText()};
        }
    });
    ASSERT_NO_FATAL_FAILURE(endRun(m));
    ASSERT_EQ(m.runs().front().id, id);
    EXPECT_EQ(m.runs().front().uploaded, 5);
    const QStringList ended{QStringLiteral("Completed"),
                            QString::fromStdString(formatByteCount(m.runs().front().uploadedBytes)),
                            runDurationText(m.runs().front())};
    EXPECT_EQ(atEnd, ended) << "the row waited for the history to show how the run ended";
    EXPECT_EQ(activity.detailCard(), card.data()) << "the card was made anew at the end";
    EXPECT_TRUE(figure(activity, "Uploaded").startsWith(QStringLiteral("5 \u00B7 ")));
    EXPECT_EQ(figure(activity, "Files checked"), checked) << "the scan had ended before the uploads";
    EXPECT_EQ(activity.runList()->rowOf(id), row.data()) << "the row was made anew at the end";
    ASSERT_TRUE(row);
    EXPECT_EQ((QStringList{row->resultText(), row->uploadedText(), row->tookText()}), ended);
}

// Files refused while the run goes on are listed as they are refused; as the run ends its failures are read
// from the history, and the rows shown stay.
TEST_F(RunGoingOn, ItsFailuresAreListedAsTheyAreRecordedAndReadAgainAsItEnds) {
    AppModel& m = ready();
    const auto shown = showActivity(m);
    ActivityView& activity = *shown;
    ASSERT_NO_FATAL_FAILURE(runUntilHeld(m, 6, 3, 3));

    ASSERT_TRUE(m.runTally().run());
    EXPECT_EQ(activity.selectedID(), m.runTally().run()->id);
    EXPECT_EQ(figure(activity, "Failed"), QStringLiteral("3"));
    ASSERT_TRUE(activity.failuresLabel());
    EXPECT_EQ(activity.failuresLabel()->text(), QStringLiteral("Not backed up \u00B7 3"));
    EXPECT_EQ(activity.failureRowCount(), 3);
    const QPointer<QWidget> card = activity.detailCard();
    const QPointer<FailureRow> first = activity.detailCard()->findChild<FailureRow*>();

    // Once the link is good again the other uploads go through.
    ASSERT_NO_FATAL_FAILURE(endRun(m));
    EXPECT_EQ(m.runs().front().failed, 3);
    EXPECT_EQ(m.runs().front().uploaded, 3);
    EXPECT_EQ(activity.failures().size(), 3u) << "the failures were not read again as the run ended";
    EXPECT_EQ(figure(activity, "Failed"), QStringLiteral("3"));
    EXPECT_EQ(figure(activity, "Uploaded").left(4), QStringLiteral("3 \u00B7 "));
    ASSERT_TRUE(activity.failuresLabel());
    EXPECT_EQ(activity.failuresLabel()->text(), QStringLiteral("Not backed up \u00B7 3"));
    EXPECT_EQ(activity.failureRowCount(), 3);
    EXPECT_EQ(activity.detailCard(), card.data()) << "the card was made anew at the end";
    EXPECT_TRUE(first) << "a row shown was made anew";
}

// A scan refusing file after file (names no Keldra can store) tells each failure between its progress events:
// the card's "Failed" and its failures' heading read one figure at every tick, however far the progress lags.
// As the run ends only the rows a card shows are read from the history, and the heading still counts all.
TEST_F(RunGoingOn, AFloodOfFailuresWhileItScansIsOneFigureAndItsEndReadsOnlyTheRowsShown) {
    constexpr int refused = static_cast<int>(RunTally::failuresKept) + 50;
    for (int i = 0; i < refused; ++i) {
        writeHomeFile("n\xff" + std::to_string(i), "unnamed\n");
    }
    writeHomeFile("held/kept.txt", "kept\n");
    const QString heading = QStringLiteral("Not backed up \u00B7 %1").arg(refused);
    HeldFolderFileSystem fileSystem("held");
    AppServices withScan = services();
    withScan.scanFileSystem = &fileSystem;
    AppModel& m = ready(withScan);
    const auto shown = showActivity(m);
    ActivityView& activity = *shown;
    QStringList disagreed;
    QObject::connect(&m, &AppModelView::progressChanged, &activity, [&] {
        const QString failed = figure(activity, "Failed");
        const QString counted = activity.failuresLabel() ? activity.failuresLabel()->text() : QString();
        if (failed.isEmpty() ? !counted.isEmpty()
                             : counted != (failed == QStringLiteral("0")
                                               ? QString()
                                               : QStringLiteral("Not backed up \u00B7 ") + failed)) {
            disagreed << failed + QStringLiteral(" | ") + counted;
        }
    });

    m.runBackup("Manual");
    ASSERT_TRUE(runUntil([&] { return m.runTally().failures().size() == RunTally::failuresKept; }));
    ASSERT_TRUE(runUntil([&] {
        timers.advance(Seconds(0.2));
        return activity.failuresLabel() && activity.failuresLabel()->text() == heading;
    }));
    EXPECT_EQ(figure(activity, "Failed"), QString::number(refused)) << "the card lags its failures' heading";
    const std::string lastShown = m.runTally().failures().back().path;

    fileSystem.release();
    ASSERT_NO_FATAL_FAILURE(endRun(m));
    ASSERT_EQ(m.runs().front().failed, refused);
    ASSERT_TRUE(runUntil([&] { return !activity.failures().empty(); }));
    EXPECT_EQ(activity.failures().size(), RunTally::failuresKept) << "every failure was read";
    EXPECT_EQ(activity.failures().back().path, lastShown);
    ASSERT_TRUE(activity.failuresLabel());
    EXPECT_EQ(activity.failuresLabel()->text(), heading);
    EXPECT_EQ(figure(activity, "Failed"), QString::number(refused));
    EXPECT_TRUE(disagreed.isEmpty()) << disagreed.join(QStringLiteral("; ")).toStdString();
}

} // namespace
} // namespace keldra::test
