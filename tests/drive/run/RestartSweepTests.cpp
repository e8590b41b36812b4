// The restart after an interruption: the objects the cut-off run listed but never recorded are looked up in
// the drive index all at once, so a full group of them costs one pass over its rows, not one per object,
// and removed while the sources are scanned, before any object is written.

#include "DriveRunFixture.h"

#include <gmock/gmock.h>

namespace keldra::test {
namespace {

std::string joined(const std::set<std::string>& ids) {
    std::string text;
    for (const std::string& id : ids) {
        text += (text.empty() ? "" : " ") + id;
    }
    return text;
}

std::string objectID(int number) {
    char text[33];
    std::snprintf(text, sizeof text, "%032x", number);
    return text;
}

TEST_F(DriveRunTest, ARestartSweepsAFullGroupInOnePassOverTheIndex) {
    for (const char* name : {"a", "b", "c"}) {
        put(std::string(name) + ".txt", std::string("content of ") + name);
    }
    ASSERT_EQ(run().result.outcome, LocalOutcome::completed());
    const std::set<std::string> recorded = objects();
    ASSERT_EQ(recorded.size(), 3u);

    // A large index: rows of another computer's source that name no object, which only a scan reaches.
    constexpr std::int64_t fillerRows = 3000;
    ASSERT_TRUE(driveIndex->execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
        "INSERT INTO files SELECT '~/elsewhere/' || i, 'S-other', 1, 1.0, NULL, NULL, NULL, NULL FROM n",
        {BackupIndex::Bind::integer(fillerRows)}));
    // A full group cut off before it was recorded: 4,096 identifiers, a few of whose objects reached the
    // drive; and the recorded copies listed too, as a list written before their record can leave them.
    std::set<std::string> cutOff;
    for (int i = 1; i <= 4096; ++i) {
        cutOff.insert(objectID(i));
    }
    std::set<std::string> reached;
    for (int i = 1; i <= 4096; i += 64) {
        const fs::path object = LocalFormat::objectPath(deviceFolder(), objectID(i));
        fs::create_directories(object.parent_path());
        writeFile(object, "partly written");
        reached.insert(objectID(i));
    }
    std::set<std::string> listed = cutOff;
    listed.insert(recorded.begin(), recorded.end());
    ASSERT_TRUE(driveIndex->setMeta(metakey::unrecordedObjects, joined(listed)));
    ASSERT_EQ(objects().size(), recorded.size() + reached.size());

    const std::int64_t stepsBefore = driveIndex->fullScanSteps();
    const RunOutput restart = run();
    const std::int64_t steps = driveIndex->fullScanSteps() - stepsBefore;

    EXPECT_EQ(restart.result.outcome, LocalOutcome::completed());
    // What no row names is gone; what rows name stays.
    EXPECT_EQ(objects(), recorded);
    EXPECT_EQ(namedObjects(*driveIndex), recorded);
    EXPECT_FALSE(driveIndex->meta(metakey::unrecordedObjects));
    // The whole run reads the index's rows a few times over; a lookup per identifier would step over
    // every row 4,099 times.
    EXPECT_LT(steps, 20 * (fillerRows + 3)) << "rows stepped over by full scans";
}

TEST_F(DriveRunTest, ARestartScansWhileItsSweepGoesOnAndWritesNothingBeforeTheSweepHasEnded) {
    for (const char* name : {"a", "b", "c"}) {
        put(std::string(name) + ".txt", std::string("content of ") + name);
    }
    ASSERT_EQ(run().result.outcome, LocalOutcome::completed());
    const std::set<std::string> recorded = objects();
    // Eight objects a cut-off run left on the drive, and two new files for the restart to copy.
    constexpr int leftovers = 8;
    std::set<std::string> listed;
    for (int i = 1; i <= leftovers; ++i) {
        const fs::path object = LocalFormat::objectPath(deviceFolder(), objectID(i));
        fs::create_directories(object.parent_path());
        writeFile(object, "partly written");
        listed.insert(objectID(i));
    }
    ASSERT_TRUE(driveIndex->setMeta(metakey::unrecordedObjects, joined(listed)));
    put("d.txt", "new d");
    put("e.txt", "new e");

    std::atomic<bool> scanning{false};
    std::atomic<bool> writing{false};
    std::atomic<int> removals{0};
    bool scannedWhileSweeping = false;
    std::atomic<int> removalsBeforeTheFirstWrite{-1};
    files.removeAtFault = [&](const fs::path&) {
        const int removal = ++removals;
        if (removal == 1) {
            // Held until the run scans: a run that swept before scanning never gets there.
            waitUntil(scanning);
            scannedWhileSweeping = scanning;
        } else if (removal == 2) {
            // Long enough for a run that did not wait for the sweep to write its first new file.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            while (!writing && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return std::error_code{};
    };
    files.writes = 0;
    files.beforeWrite = [&](int call, const fs::path&) {
        if (call == 1) {
            removalsBeforeTheFirstWrite = removals.load();
            writing = true;
        }
    };
    // Several writers: new small files are copied while the scan goes on.
    LocalBackupEngine severalWriters{
        LocalEngineServices{history, meter, clock, volumes, files, nullptr, nullptr}};
    const LocalRunResult result =
        severalWriters.run(request(), *driveIndex,
                           [&](const EngineEvent& event) {
                               if (const auto* progress = event.get<EngineEvent::Progress>()) {
                                   scanning = scanning || progress->progress.phase == RunPhase::scanning;
                               }
                           },
                           {});
    files.removeAtFault = nullptr;
    files.beforeWrite = nullptr;

    EXPECT_EQ(result.outcome, LocalOutcome::completed());
    EXPECT_TRUE(scannedWhileSweeping) << "the scan waited for the sweep";
    EXPECT_EQ(removalsBeforeTheFirstWrite, leftovers) << "an object was written while the sweep went on";
    EXPECT_EQ(result.record->uploaded, 2);
    EXPECT_EQ(objects().size(), recorded.size() + 2);
    EXPECT_EQ(namedObjects(*driveIndex), objects());
    EXPECT_FALSE(driveIndex->meta(metakey::unrecordedObjects));
}

} // namespace
} // namespace keldra::test
