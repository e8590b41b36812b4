// A copy to a drive knows the size of its work long before its scan has ended, tells a share of it that
// never falls, and says its total is not known until then.

#include "DriveRunFixture.h"
#include "core/events/RunMeter.h"
#include "tests/support/SlowScanFileSystem.h"

#include <gmock/gmock.h>
#include <limits>

namespace keldra::test {
namespace {

using ::testing::Gt;

// What a run told of its total, event by event.
struct TotalsSeen {
    // The first progress telling a known total while files were copied, if any.
    std::optional<RunProgress> firstKnown;
    // Each share of a known total told while copying (by bytes, else files), in order.
    std::vector<double> shares;
};

TotalsSeen totalsSeen(const RunOutput& output) {
    TotalsSeen seen;
    for (const RunProgress& progress : output.progress) {
        EXPECT_LE(progress.filesDone, progress.filesTotal);
        EXPECT_LE(progress.bytesDone, progress.bytesTotal);
        if (progress.phase != RunPhase::copying || !progress.totalKnown()) {
            continue;
        }
        if (!seen.firstKnown) {
            seen.firstKnown = progress;
        }
        seen.shares.push_back(*RunMeter::fractionOf(progress));
    }
    return seen;
}

void expectNeverFalls(const std::vector<double>& shares) {
    for (std::size_t index = 1; index < shares.size(); ++index) {
        EXPECT_GE(shares[index], shares[index - 1]) << "the share told fell at its " << index << "th telling";
    }
}

class KnownTotalTest : public DriveRunTest {
public:
    KnownTotalTest() { slowScan.delay = std::chrono::microseconds(1500); }

    // Files of a few hundred bytes (their sizes differ) in folders of 40 under `folder`.
    void putMany(const std::string& folder, int count) {
        for (int file = 0; file < count; ++file) {
            put(folder + "/d" + std::to_string(file / 40) + "/f" + std::to_string(file) + ".txt",
                std::string(static_cast<std::size_t>(100 + file % 300), 'x'));
        }
    }

    // The scan takes as long as one of many thousands of files (each entry's metadata read slowly), the
    // count ahead of it does not: it walks the real file system.
    SlowScanFileSystem slowScan;
    LocalBackupEngine slowed{
        LocalEngineServices{history, meter, clock, volumes, files, nullptr, &slowScan, {}, 4}};
};

TEST_F(KnownTotalTest, AFirstCopyKnowsItsWholeWorkLongBeforeItsScanEnds) {
    // Counted as the scan finds them: excluded names and folders, a skipped folder, a source inside
    // another and file sources (one of them inside a folder source) each count as the scan counts them.
    struct Case {
        const char* name;
        std::function<void(KnownTotalTest&, LocalRunRequest&)> arrange;
    };
    const std::vector<Case> cases{
        {"plain folders",
         [](KnownTotalTest&, LocalRunRequest&) {
         }},
        {"exclusions, a skipped folder and overlapping sources",
         [](KnownTotalTest& test, LocalRunRequest& request) {
             test.putMany("skipped", 120);
             test.putMany("node_modules", 80);
             test.putMany("inner", 60);
             for (int file = 0; file < 50; ++file) {
                 test.put("notes/n" + std::to_string(file) + ".tmp", "scratch");
             }
             test.put("loose.txt", "a file chosen on its own");
             const fs::path outside = test.temp / "elsewhere" / "chosen.txt";
             writeFile(outside, "another file chosen on its own, outside the folder");
             request.settings.customExclusions = {"*.tmp"};
             request.settings.excludeDeveloperFolders = true;
             request.skipRoots = {(test.sourceDir / "skipped").string()};
             request.sources.push_back(
                 BackupSource{"S2", (test.sourceDir / "inner").string(), false, test.clock.now()});
             request.sources.push_back(
                 BackupSource{"S3", (test.sourceDir / "loose.txt").string(), true, test.clock.now()});
             request.sources.push_back(BackupSource{"S4", outside.string(), true, test.clock.now()});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh();
        putMany("photos", 400);
        LocalRunRequest first = request();
        c.arrange(*this, first);

        const RunOutput output = runWith(slowed, first);

        ASSERT_EQ(output.result.outcome, LocalOutcome::completed());
        const RunRecord& record = *output.result.record;
        const TotalsSeen seen = totalsSeen(output);
        ASSERT_TRUE(seen.firstKnown) << "no share was ever told while copying";
        // Known from the scan's first files, not its last.
        EXPECT_LT(seen.firstKnown->scanned, record.scanned / 4);
        EXPECT_LT(seen.firstKnown->filesDone, record.uploaded / 4);
        // Every file is copied on a first copy: the total told is the work itself from the start, so the
        // share told is the share of the copies already made.
        std::int64_t bytesCopied = 0;
        for (const RunProgress& progress : output.progress) {
            bytesCopied = std::max(bytesCopied, progress.bytesDone);
            if (progress.phase == RunPhase::copying && progress.totalKnown()) {
                EXPECT_EQ(progress.filesTotal, record.uploaded);
                EXPECT_EQ(progress.bytesTotal, seen.firstKnown->bytesTotal);
            }
        }
        EXPECT_EQ(seen.firstKnown->bytesTotal, bytesCopied);
        expectNeverFalls(seen.shares);
        EXPECT_EQ(seen.shares.back(), 1.0);
    }
}

TEST_F(KnownTotalTest, ALaterCopyWithNewFilesTellsABoundThatOnlyComesDown) {
    putMany("photos", 600);
    ASSERT_EQ(run().result.outcome, LocalOutcome::completed());
    // New files among the unchanged ones in every folder, others changed, and new ones excluded or skipped.
    for (int file = 0; file < 240; ++file) {
        put("photos/d" + std::to_string(file % 15) + "/new" + std::to_string(file) + ".txt",
            std::string(static_cast<std::size_t>(50 + file), 'n'));
    }
    for (int file = 0; file < 600; file += 20) {
        put("photos/d" + std::to_string(file / 40) + "/f" + std::to_string(file) + ".txt", "changed");
    }
    putMany("skipped", 100);
    for (int file = 0; file < 40; ++file) {
        put("photos/d3/scratch" + std::to_string(file) + ".tmp", "scratch");
    }
    LocalRunRequest later = request();
    later.settings.customExclusions = {"*.tmp"};
    later.skipRoots = {(sourceDir / "skipped").string()};

    const RunOutput output = runWith(slowed, later);

    ASSERT_EQ(output.result.outcome, LocalOutcome::completed());
    const RunRecord& record = *output.result.record;
    ASSERT_EQ(record.uploaded, 240 + 30);
    const TotalsSeen seen = totalsSeen(output);
    ASSERT_TRUE(seen.firstKnown) << "no share was ever told while copying";
    EXPECT_LT(seen.firstKnown->scanned, record.scanned) << "known only once the scan had ended";
    EXPECT_LT(seen.firstKnown->filesDone, record.uploaded / 4);
    // Which of the files the scan has not reached yet are unchanged is not known before it reaches them:
    // each counts as work until then, so the total told is never below the work, and comes down to it.
    const RunProgress& last = output.progress[output.progress.size() - 2];
    ASSERT_EQ(last.filesTotal, record.uploaded);
    std::int64_t filesTold = std::numeric_limits<std::int64_t>::max();
    for (const RunProgress& progress : output.progress) {
        if (progress.totalKnown() && progress.phase == RunPhase::copying) {
            EXPECT_GE(progress.filesTotal, last.filesTotal);
            EXPECT_GE(progress.bytesTotal, last.bytesTotal);
            EXPECT_LE(progress.filesTotal, filesTold) << "the total told grew";
            filesTold = progress.filesTotal;
        }
    }
    EXPECT_THAT(seen.firstKnown->filesTotal, Gt(record.uploaded)) << "the files not reached count as work";
    expectNeverFalls(seen.shares);
}

} // namespace
} // namespace keldra::test
