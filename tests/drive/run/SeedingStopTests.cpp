// A stop while a run seeds a new index from a drive that already holds a backup: reading the drive's
// catalog can take minutes, so the stop ends the read, and the run, at once, with nothing recorded.

#include "DriveRunFixture.h"
#include "drive/catalog/CatalogObjectReader.h"

#include <future>
#include <thread>

namespace keldra::test {
namespace {

using namespace std::chrono_literals;

// The drive format's reader, slowed on every object. It tells when the read has begun, and holds every
// later object until the test lets it go on, so whatever is read after that is read after the stop.
class PacedCatalogReader final : public LocalCatalog::ObjectReader {
public:
    std::optional<LocalFormat::Metadata> read(int folder, const char* fileName, std::string_view objectID,
                                              const SymmetricKey& content) const override {
        const int number = ++reads;
        if (number == startedAfter) {
            started.set_value();
        } else if (number > startedAfter) {
            goOn_.wait();
        }
        std::this_thread::sleep_for(10ms);
        return real_.read(folder, fileName, objectID, content);
    }
    void letGoOn() { goOnPromise_.set_value(); }

    static constexpr int startedAfter = 8;
    mutable std::atomic<int> reads{0};
    mutable std::promise<void> started;

private:
    LocalCatalog::FormatObjectReader real_;
    std::promise<void> goOnPromise_;
    std::shared_future<void> goOn_ = goOnPromise_.get_future().share();
};

class SeedingStop : public DriveRunTest {
protected:
    static constexpr int fileCount = 300;

    // The drive holds a backup of every file; this computer's index of it is new and empty.
    void SetUp() override {
        for (int i = 0; i < fileCount; ++i) {
            put("many/file-" + std::to_string(i) + ".txt", "content " + std::to_string(i));
        }
        ASSERT_EQ(run().result.record->uploaded, fileCount);
        ASSERT_EQ(objects().size(), static_cast<std::size_t>(fileCount));
        driveIndex = std::make_unique<BackupIndex>(temp / "fresh-index", logger);
        clock.advance(Seconds(60));
    }
};

TEST_F(SeedingStop, AStopDuringTheCatalogReadEndsTheRunAtOnceWithNothingRecorded) {
    PacedCatalogReader reader;
    LocalEngineServices services{history, meter, clock, volumes, files, nullptr, nullptr, {}, 1};
    services.catalogReader = &reader;
    LocalBackupEngine paced{services};
    const std::set<std::string> before = objects();

    CancelSource stop;
    std::future<RunOutput> output =
        std::async(std::launch::async, [&] { return runWith(paced, request(), stop.get_token()); });
    // The user stops the run once it is reading the drive.
    ASSERT_EQ(reader.started.get_future().wait_for(30s), std::future_status::ready);
    stop.request_stop();
    reader.letGoOn();
    const RunOutput stopped = output.get();

    EXPECT_EQ(stopped.result.outcome, LocalOutcome::cancelled());
    ASSERT_TRUE(stopped.result.record);
    EXPECT_EQ(stopped.result.record->status, RunStatus::cancelled);
    EXPECT_EQ(stopped.result.record->uploaded, 0);
    EXPECT_TRUE(stopped.hasLog("Backup: Stopped. The next copy picks up where this one stopped."));
    // Each reading thread ends after the object it was reading: the rest of the drive is never read.
    EXPECT_LE(reader.reads.load(), PacedCatalogReader::startedAfter + LocalCatalog::LoadOptions{}.threads)
        << "the catalog read went on after the stop";
    EXPECT_TRUE(driveIndex->files().empty());
    EXPECT_TRUE(namedObjects(*driveIndex).empty());
    EXPECT_EQ(objects(), before);

    // The next run seeds the index in full and finds every file already on the drive.
    const RunOutput next = run();
    EXPECT_EQ(next.result.outcome, LocalOutcome::completed());
    EXPECT_EQ(next.result.record->uploaded, 0);
    EXPECT_EQ(next.result.record->skipped, fileCount);
    EXPECT_EQ(namedObjects(*driveIndex), before);
}

TEST_F(SeedingStop, AStopWhileTheVersionsAreWrittenEndsBetweenPaths) {
    const LocalCatalog::Catalog catalog = LocalCatalog::load(deviceFolder(), request().key);
    ASSERT_EQ(catalog.size(), static_cast<std::size_t>(fileCount));
    CancelSource stop;
    stop.request_stop();
    EXPECT_THROW(LocalBackupEngine::seedVersions(catalog, *driveIndex, stop.get_token()), CancelledError);
    EXPECT_TRUE(namedObjects(*driveIndex).empty());
}

} // namespace
} // namespace keldra::test
