// A drive of many objects, made by the drive engine and read through a catalog reader that paces every
// object, or built into its list at a pace, so its listing takes seconds: what the model shows meanwhile,
// that it reads it once, and that a newer load stops it.

#include "core/fs/UniqueFd.h"
#include "core/memory/Leftovers.h"
#include "drive/catalog/CatalogObjectReader.h"
#include "restore/model/DriveListingMark.h"
#include "tests/support/RestoreModelFixture.h"
#include "tests/support/SlowListingBuild.h"

#include <atomic>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace keldra::test {
namespace {

// The drive format's reader, a few milliseconds slower per object, counting what it read.
class PacedCatalogReader final : public LocalCatalog::ObjectReader {
public:
    std::optional<LocalFormat::Metadata> read(int folder, const char* fileName, std::string_view objectID,
                                              const SymmetricKey& content) const override {
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
        auto meta = real_.read(folder, fileName, objectID, content);
        std::lock_guard lock(mutex_);
        ++reads_[std::string(objectID)];
        return meta;
    }

    std::size_t reads() const {
        std::lock_guard lock(mutex_);
        std::size_t total = 0;
        for (const auto& [id, count] : reads_) {
            total += static_cast<std::size_t>(count);
        }
        return total;
    }
    int mostReadsOfOneObject() const {
        std::lock_guard lock(mutex_);
        int most = 0;
        for (const auto& [id, count] : reads_) {
            most = std::max(most, count);
        }
        return most;
    }

private:
    LocalCatalog::FormatObjectReader real_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, int> reads_;
};

class OneRead : public RestoreModelTest {
protected:
    static constexpr int driveFiles = 400;

    // The Keldra holds one file the drive lacks; the drive holds many files of its own.
    void SetUp() override {
        RestoreModelTest::SetUp();
        writeHome("Documents/only-in-keldra.txt", "cloud");
        backUpToKeldra();
        fs::remove(home() / "Documents" / "only-in-keldra.txt");
        for (int i = 0; i < driveFiles; ++i) {
            writeFile(home() / "Documents" / "many" / ("file-" + std::to_string(i) + ".txt"),
                      "drive " + std::to_string(i));
        }
        backUpToDrive();
        load();
        ASSERT_EQ(model_->listedSource(), RestoreSource::keldra(deviceFolder_));
        ASSERT_TRUE(node("~/Documents/only-in-keldra.txt"));
    }

    RestoreContext pacedContext() const {
        RestoreContext paced = context();
        paced.driveCatalogReader = &reader_;
        return paced;
    }
    // The drive read at full speed, its list built at a pace.
    RestoreContext pacedBuildContext() const {
        RestoreContext paced = context();
        paced.listingPace = &build_;
        return paced;
    }
    static RestoreSource drive() { return RestoreSource::drive("DEST-STUDIO", "mac-mini"); }
    // Waits until the drive's read is under way.
    void waitForReading() {
        ASSERT_TRUE(waitUntil([&] { return reader_.reads() >= 8; }));
    }

    PacedCatalogReader reader_;
    SlowListingBuild build_;
};

TEST_F(OneRead, AnotherSourceShowsTheLoadingStateAtOnceAndNeverTheEarlierList) {
    // Whenever the model announces a change, the list it holds is the named source's or none.
    int foreignLists = 0;
    const auto check = [&] {
        if (model_->source() == drive() &&
            (node("~/Documents/only-in-keldra.txt") ||
             model_->catalog().byPath.count("~/Documents/only-in-keldra.txt"))) {
            ++foreignLists;
        }
    };
    for (auto signal :
         {&RestoreModel::sourceChanged, &RestoreModel::treeChanged, &RestoreModel::catalogChanged,
          &RestoreModel::isLoadingChanged, &RestoreModel::loadProgressChanged}) {
        QObject::connect(model_.get(), signal, check);
    }
    model_->setSelection(node("~/Documents/only-in-keldra.txt"));

    model_->setSource(drive());
    EXPECT_TRUE(model_->tree().empty());
    EXPECT_TRUE(model_->catalog().byPath.empty());
    EXPECT_FALSE(model_->selection());
    EXPECT_FALSE(model_->loadedAt());
    EXPECT_FALSE(model_->listedSource());
    auto loading = model_->load(pacedContext(), true);
    EXPECT_TRUE(model_->isLoading());

    // The wait shows how far the read has got, and moves.
    ASSERT_TRUE(waitUntil([&] {
        return model_->loadProgress().stage == ListingProgress::Stage::readingDrive &&
               model_->loadProgress().files > 0;
    }));
    const std::int64_t first = model_->loadProgress().files;
    ASSERT_TRUE(waitUntil([&] { return model_->loadProgress().files > first || !model_->isLoading(); }));
    EXPECT_TRUE(model_->tree().empty());

    wait(std::move(loading));
    EXPECT_FALSE(model_->isLoading());
    EXPECT_EQ(model_->listedSource(), drive());
    EXPECT_TRUE(node("~/Documents/many/file-0.txt"));
    EXPECT_EQ(model_->catalog().byPath.size(), static_cast<std::size_t>(driveFiles));
    EXPECT_EQ(model_->loadProgress(), ListingProgress{});
    EXPECT_EQ(foreignLists, 0);

    // A refresh of the same source keeps its list while it reads.
    auto refresh = model_->load(pacedContext(), true);
    EXPECT_TRUE(model_->isLoading());
    EXPECT_TRUE(node("~/Documents/many/file-0.txt"));
    wait(std::move(refresh));
    EXPECT_EQ(foreignLists, 0);
}

TEST_F(OneRead, ARefreshDuringTheReadStartsNoSecondRead) {
    model_->setSource(drive());
    auto first = model_->load(pacedContext(), true);
    waitForReading();
    const SignalCount completed(model_.get(), &RestoreModel::listingCompleted);
    for (int i = 0; i < 3; ++i) {
        auto refresh = model_->load(pacedContext(), true);
        wait(std::move(refresh));
        EXPECT_TRUE(model_->isLoading());
    }
    wait(std::move(first));
    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(reader_.mostReadsOfOneObject(), 1);
    EXPECT_EQ(reader_.reads(), static_cast<std::size_t>(driveFiles));
    EXPECT_EQ(model_->listedSource(), drive());
    EXPECT_FALSE(model_->isLoading());
}

TEST_F(OneRead, ANewerChoiceOrTheModelsEndStopsTheRead) {
    // Another source chosen during the drive's read: the read stops and the newer choice is listed.
    model_->setSource(drive());
    auto first = model_->load(pacedContext(), true);
    waitForReading();
    model_->setSource(RestoreSource::keldra(deviceFolder_));
    auto second = model_->load(pacedContext(), true);
    wait(std::move(second));
    // The earlier load ends once its job has, and the job once its reading threads have.
    wait(std::move(first));
    EXPECT_LT(reader_.reads(), static_cast<std::size_t>(driveFiles) / 2);
    EXPECT_EQ(model_->listedSource(), RestoreSource::keldra(deviceFolder_));
    EXPECT_TRUE(node("~/Documents/only-in-keldra.txt"));
    EXPECT_FALSE(model_->isLoading());

    // The model replaced (sign-out) during a read: the read stops too.
    const std::size_t before = reader_.reads();
    model_->setSource(drive());
    detachTask(model_->load(pacedContext(), true));
    ASSERT_TRUE(waitUntil([&] { return reader_.reads() >= before + 8; }));
    model_.reset();
    // The pool's jobs end: the read does not go on to the last object.
    workers_.pool().waitForDone();
    EXPECT_LT(reader_.reads() - before, static_cast<std::size_t>(driveFiles) / 2);
}

TEST_F(OneRead, BuildingTheListSaysHowFarItHasGotAndANewerLoadStopsIt) {
    // The drive's objects grouped by path, its catalog converted, then its tree and search index built: six
    // passes over its files.
    constexpr std::int64_t units = 6 * driveFiles;
    std::vector<ListingProgress> building;
    QObject::connect(model_.get(), &RestoreModel::loadProgressChanged, model_.get(), [&] {
        if (model_->loadProgress().stage == ListingProgress::Stage::building) {
            building.push_back(model_->loadProgress());
        }
    });
    build_.delay = std::chrono::milliseconds(1);
    model_->setSource(drive());
    wait(model_->load(pacedBuildContext(), true));
    EXPECT_EQ(build_.steps(), units);
    EXPECT_EQ(model_->listedSource(), drive());
    ASSERT_FALSE(building.empty()) << "the build told nothing";
    EXPECT_EQ(building.front(), (ListingProgress{ListingProgress::Stage::building, 0, driveFiles}));
    bool between = false;
    for (std::size_t i = 0; i < building.size(); ++i) {
        EXPECT_EQ(building[i].total, driveFiles);
        EXPECT_LE(building[i].files, driveFiles);
        if (i > 0) {
            EXPECT_GT(building[i].files, building[i - 1].files) << "told again without moving";
        }
        between = between || (building[i].files > 0 && building[i].files < driveFiles);
    }
    EXPECT_TRUE(between) << "the count never moved while the list was built";

    // Another source chosen while the objects are grouped, the first pass: the build stops within a unit,
    // before the grouping has ended.
    const std::int64_t before = build_.steps();
    auto first = model_->load(pacedBuildContext(), true);
    ASSERT_TRUE(waitUntil([&] { return build_.steps() >= before + 8; }));
    model_->setSource(RestoreSource::keldra(deviceFolder_));
    auto second = model_->load(context(), true);
    wait(std::move(second));
    wait(std::move(first));
    EXPECT_LT(build_.steps() - before, driveFiles / 2);
    EXPECT_EQ(model_->listedSource(), RestoreSource::keldra(deviceFolder_));
    EXPECT_TRUE(node("~/Documents/only-in-keldra.txt"));

    // The model's end (a quit) while the tree and the index are built stops them too.
    const std::int64_t atEnd = build_.steps();
    model_->setSource(drive());
    detachTask(model_->load(pacedBuildContext(), true));
    ASSERT_TRUE(waitUntil([&] { return build_.steps() >= atEnd + 2 * driveFiles + 8; }));
    model_.reset();
    workers_.pool().waitForDone();
    EXPECT_LT(build_.steps() - atEnd, units / 2);
}

// At the program's end a drive's read stops where it is and leaves what it had read and built whole to the
// process's end, at every stage: freeing a listing of hundreds of thousands of files a node at a time held
// the quit for seconds on a busy machine. Before the end a cancelled read frees what it had, as always.
TEST_F(OneRead, AtTheProgramsEndAStoppedReadLeavesWhatItBuiltRatherThanFreeingIt) {
    struct Case {
        const char* stage;
        bool pacedReads;
        // Build units done before the stop (the grouping, the conversion, then the tree and index, each a
        // pass of `driveFiles`).
        std::int64_t unitsBefore;
    };
    const std::vector<Case> cases = {
        {"reading the objects", true, 0},
        {"grouping them by path", false, 8},
        {"converting the catalog", false, driveFiles + 8},
        {"building the tree and the search index", false, 2 * driveFiles + 8},
    };
    for (const Case& c : cases) {
        for (const bool ending : {true, false}) {
            SCOPED_TRACE(std::string(c.stage) + (ending ? ", the program ending" : ", another load"));
            Leftovers leftovers;
            if (ending) {
                leftovers.keepFromNow();
            }
            PacedCatalogReader reader;
            SlowListingBuild build;
            build.delay = std::chrono::milliseconds(c.pacedReads ? 0 : 1);
            CancelSource stop;
            std::atomic<bool> stopped{false};
            std::jthread reading([&] {
                try {
                    RestoreListing::ofDriveFolder(driveDevice(), key(), stop.get_token(), {},
                                                  c.pacedReads ? &reader : nullptr, &build, &leftovers);
                } catch (const CancelledError&) {
                    stopped = true;
                }
            });
            ASSERT_TRUE(waitUntil(
                [&] { return c.pacedReads ? reader.reads() >= 8 : build.steps() >= c.unitsBefore; }));
            stop.request_stop();
            reading.join();
            EXPECT_TRUE(stopped) << "the read ran to its end";
            EXPECT_LT(build.steps(), 6 * driveFiles);
            if (ending) {
                EXPECT_GE(leftovers.kept(), 1U) << "what was read was freed by the read";
            } else {
                EXPECT_EQ(leftovers.kept(), 0U);
            }
        }
    }
}

// The model's quit path: the leftovers keep what its read had built once told the program is ending.
TEST_F(OneRead, TheModelsLeftoversKeepWhatAReadStoppedAtTheEndHadBuilt) {
    build_.delay = std::chrono::milliseconds(1);
    model_->setSource(drive());
    auto reading = model_->load(pacedBuildContext(), true);
    ASSERT_TRUE(waitUntil([&] { return build_.steps() >= 2 * driveFiles + 8; }));
    model_->leftovers()->keepFromNow();
    workers_.cancelAll();
    wait(std::move(reading));
    EXPECT_GE(model_->leftovers()->kept(), 1U);
    EXPECT_FALSE(model_->isLoading());
}

// Going back to a drive already listed shows its list again without reading it, while nothing of its
// objects changed; a copy to it since, or a refresh, reads it anew.
TEST_F(OneRead, GoingBackToAnUnchangedDriveShowsItsListWithoutASecondRead) {
    // A drive written moments ago might still change within its clock's tick: its list is kept only once
    // its folders have settled.
    const UniqueFd device(::open(driveDevice().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(device);
    ASSERT_TRUE(waitUntil([&] { return driveListingMark(device.get()).has_value(); }));
    model_->setSource(drive());
    wait(model_->load(pacedContext(), false));
    ASSERT_EQ(reader_.reads(), static_cast<std::size_t>(driveFiles));
    const auto goBack = [&] {
        model_->setSource(RestoreSource::keldra(deviceFolder_));
        wait(model_->load(pacedContext(), false));
        ASSERT_EQ(model_->listedSource(), RestoreSource::keldra(deviceFolder_));
        model_->setSource(drive());
        wait(model_->load(pacedContext(), false));
        ASSERT_EQ(model_->listedSource(), drive());
        EXPECT_TRUE(node("~/Documents/many/file-0.txt"));
    };

    goBack();
    EXPECT_EQ(reader_.reads(), static_cast<std::size_t>(driveFiles)) << "the unchanged drive was read again";

    // A copy to the drive since: its new file is listed.
    writeFile(home() / "Documents" / "many" / "later.txt", "later");
    backUpToDrive();
    goBack();
    EXPECT_TRUE(node("~/Documents/many/later.txt"));
    EXPECT_EQ(reader_.reads(), static_cast<std::size_t>(2 * driveFiles + 1));

    // A refresh reads it again, settled or not.
    wait(model_->load(pacedContext(), true));
    EXPECT_EQ(reader_.reads(), static_cast<std::size_t>(3 * driveFiles + 2));
}

} // namespace
} // namespace keldra::test
