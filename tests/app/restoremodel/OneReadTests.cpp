// A drive of many objects, made by the drive engine and read through a catalog reader that paces every
// object, or built into its list at a pace, so its listing takes seconds: what the model shows meanwhile,
// that it reads it once, and that a newer load stops it.

#include "core/fs/UniqueFd.h"
#include "core/memory/Leftovers.h"
#include "restore/model/DriveListingMark.h"
#include "tests/support/PacedCatalogReader.h"
#include "tests/support/RestoreModelFixture.h"
#include "tests/support/SlowListingBuild.h"

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace keldra::test {
namespace {

// Ends once `task` has, and says so: a load that never ends fails a bounded wait instead of holding the run.
QCoro::Task<> noteEnd(QCoro::Task<> task, std::shared_ptr<bool> ended) {
    co_await std::move(task);
    *ended = true;
}

// Every thread of the process on one core while it lives, as on a loaded machine: a worker's quick job then
// often ends before the thread that handed it over has gone on to wait for it.
class OneCore {
public:
    OneCore() {
        CPU_ZERO(&all_);
        ::sched_getaffinity(0, sizeof(all_), &all_);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &all_)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        apply(one);
    }
    ~OneCore() { apply(all_); }
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;

private:
    static void apply(const cpu_set_t& cpus) {
        for (const auto& thread : std::filesystem::directory_iterator("/proc/self/task")) {
            ::sched_setaffinity(std::stoi(thread.path().filename().string()), sizeof(cpus), &cpus);
        }
    }
    cpu_set_t all_;
};

class OneRead : public RestoreModelTest {
protected:
    static constexpr int driveFiles = 400;

    // A drive's list is kept only once its folders have settled (a drive written moments ago may still
    // change).
    void waitForSettledDrive() {
        const UniqueFd device(::open(driveDevice().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(device);
        ASSERT_TRUE(waitUntil([&] { return driveListingMark(device.get()).has_value(); }));
    }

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

    void TearDown() override {
        // The model's reads end before the reader goes: one held part way would hold them.
        reader_.release();
        model_.reset();
        workers_.pool().waitForDone();
        RestoreModelTest::TearDown();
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

// A drive whose read takes as long as one of hundreds of thousands of objects: the Keldra chosen while it is
// read, its read goes on behind the Keldra's list, and going back to the drive goes on with it. The wait
// counts on from where the read has got (never from nought, never a figure of the other place), the list
// shown is always the named place's, and no object is read twice.
TEST_F(OneRead, ADrivesReadGoesOnBehindTheKeldraAndGoingBackCountsOnFromWhereItIs) {
    struct Told {
        std::optional<RestoreSource> source;
        ListingProgress progress;
    };
    std::vector<Told> told;
    int foreignLists = 0;
    const auto check = [&] {
        const bool keldraFile = node("~/Documents/only-in-keldra.txt") ||
                                model_->catalog().byPath.count("~/Documents/only-in-keldra.txt");
        const bool driveFile = node("~/Documents/many/file-0.txt") ||
                               model_->catalog().byPath.count("~/Documents/many/file-0.txt");
        if ((model_->source() == drive() && keldraFile) || (model_->source() != drive() && driveFile)) {
            ++foreignLists;
        }
    };
    for (auto signal : {&RestoreModel::sourceChanged, &RestoreModel::treeChanged,
                        &RestoreModel::catalogChanged, &RestoreModel::isLoadingChanged}) {
        QObject::connect(model_.get(), signal, check);
    }
    QObject::connect(model_.get(), &RestoreModel::loadProgressChanged, [&] {
        check();
        told.push_back({model_->source(), model_->loadProgress()});
    });
    const auto readingDrive = [](std::int64_t files) {
        return ListingProgress{ListingProgress::Stage::readingDrive, files, 0};
    };

    reader_.holdAfter(driveFiles / 4);
    model_->setSource(drive());
    auto first = model_->load(pacedContext(), false);
    ASSERT_TRUE(waitUntil([&] { return model_->loadProgress() == readingDrive(driveFiles / 4); }));

    model_->setSource(RestoreSource::keldra(deviceFolder_));
    told.clear();
    wait(model_->load(pacedContext(), false));
    EXPECT_EQ(model_->listedSource(), RestoreSource::keldra(deviceFolder_));
    EXPECT_TRUE(node("~/Documents/only-in-keldra.txt"));
    EXPECT_FALSE(model_->isLoading());
    // The drive read on behind the Keldra's list: its figures never reach the Keldra's wait.
    reader_.holdAfter(driveFiles / 4);
    ASSERT_TRUE(waitUntil([&] { return reader_.reads() == static_cast<std::size_t>(driveFiles / 2); }));
    drain();
    for (const Told& t : told) {
        EXPECT_NE(t.progress.stage, ListingProgress::Stage::readingDrive) << t.progress.files;
    }

    // Back on the drive: the wait says at once how far the read has got, and counts on from there.
    model_->setSource(drive());
    told.clear();
    auto back = model_->load(pacedContext(), false);
    EXPECT_TRUE(model_->isLoading());
    EXPECT_TRUE(model_->tree().empty());
    EXPECT_EQ(model_->loadProgress().stage, ListingProgress::Stage::readingDrive);
    EXPECT_GE(model_->loadProgress().files, driveFiles / 4);
    ASSERT_TRUE(waitUntil([&] { return model_->loadProgress() == readingDrive(driveFiles / 2); }));
    reader_.release();
    wait(std::move(back));
    wait(std::move(first));

    EXPECT_EQ(model_->listedSource(), drive());
    EXPECT_EQ(model_->catalog().byPath.size(), static_cast<std::size_t>(driveFiles));
    EXPECT_FALSE(model_->isLoading());
    EXPECT_EQ(reader_.mostReadsOfOneObject(), 1) << "objects read again";
    EXPECT_EQ(reader_.reads(), static_cast<std::size_t>(driveFiles));
    // Every figure since going back is the drive's, and none falls back within its stage.
    std::optional<ListingProgress> last;
    for (const Told& t : told) {
        if (t.progress == ListingProgress{}) {
            continue; // the wait's end
        }
        EXPECT_EQ(t.source, drive());
        EXPECT_NE(t.progress.stage, ListingProgress::Stage::starting);
        if (last && last->stage == t.progress.stage) {
            EXPECT_GE(t.progress.files, last->files) << "the count fell back";
        }
        if (last && last->stage == ListingProgress::Stage::building) {
            EXPECT_EQ(t.progress.stage, ListingProgress::Stage::building) << "back to reading once building";
        }
        last = t.progress;
    }
    EXPECT_EQ(foreignLists, 0);
}

// A read that ends while another place is shown is kept as the drive's list: going back shows it without
// reading the drive again, unless something of its objects changed since, which reads it anew.
TEST_F(OneRead, ADrivesReadEndedBehindTheKeldraIsShownOnGoingBackWhileTheDriveIsUnchanged) {
    // Kept only once the drive's folders have settled (a drive written moments ago may still change).
    ASSERT_NO_FATAL_FAILURE(waitForSettledDrive());
    const auto readBehindTheKeldra = [&] {
        reader_.holdAfter(8);
        model_->setSource(drive());
        detachTask(model_->load(pacedContext(), false));
        waitForReading();
        model_->setSource(RestoreSource::keldra(deviceFolder_));
        wait(model_->load(pacedContext(), false));
        reader_.release();
        // The read's end, then its task's, on this thread.
        workers_.pool().waitForDone();
        drain();
        ASSERT_EQ(model_->listedSource(), RestoreSource::keldra(deviceFolder_));
    };
    const auto goBack = [&] {
        model_->setSource(drive());
        wait(model_->load(pacedContext(), false));
        ASSERT_EQ(model_->listedSource(), drive());
        EXPECT_FALSE(model_->loadError());
    };

    readBehindTheKeldra();
    ASSERT_EQ(reader_.reads(), static_cast<std::size_t>(driveFiles));
    goBack();
    EXPECT_EQ(reader_.reads(), static_cast<std::size_t>(driveFiles)) << "the unchanged drive was read again";
    EXPECT_TRUE(node("~/Documents/many/file-0.txt"));

    // A copy to the drive after the read: checked as a refresh would, read anew, its file listed.
    model_->setSource(RestoreSource::keldra(deviceFolder_));
    wait(model_->load(pacedContext(), false));
    writeFile(home() / "Documents" / "many" / "later.txt", "later");
    backUpToDrive();
    goBack();
    EXPECT_TRUE(node("~/Documents/many/later.txt"));
    EXPECT_EQ(reader_.reads(), static_cast<std::size_t>(2 * driveFiles + 1));
}

TEST_F(OneRead, AnotherDrivesReadOrTheModelsEndStopsTheRead) {
    // Another drive source chosen during the drive's read: one drive is read at a time, so the read stops
    // and the newer choice is listed.
    fs::copy(driveDevice(), driveRoot() / "devices" / "mac-studio", fs::copy_options::recursive);
    const RestoreSource other = RestoreSource::drive("DEST-STUDIO", "mac-studio");
    reader_.holdAfter(8);
    model_->setSource(drive());
    auto first = model_->load(pacedContext(), true);
    waitForReading();
    model_->setSource(other);
    auto second = model_->load(pacedContext(), true);
    reader_.release();
    wait(std::move(second));
    // The earlier load ends once its job has, and the job once its reading threads have.
    wait(std::move(first));
    EXPECT_LT(reader_.reads(), static_cast<std::size_t>(driveFiles + driveFiles / 2));
    EXPECT_EQ(model_->listedSource(), other);
    EXPECT_TRUE(node("~/Documents/many/file-0.txt"));
    EXPECT_FALSE(model_->isLoading());

    // The model replaced (sign-out) while a drive is read, shown or behind the Keldra's list: the read
    // stops too.
    for (const bool behind : {false, true}) {
        SCOPED_TRACE(behind ? "behind the Keldra's list" : "shown");
        if (!model_) {
            model_ = std::make_unique<RestoreModel>(workers_, chooser_, revealer_);
        }
        const std::size_t before = reader_.reads();
        reader_.holdAfter(8);
        model_->setSource(drive());
        detachTask(model_->load(pacedContext(), true));
        ASSERT_TRUE(waitUntil([&] { return reader_.reads() >= before + 8; }));
        if (behind) {
            model_->setSource(RestoreSource::keldra(deviceFolder_));
            wait(model_->load(context(), true));
            ASSERT_EQ(model_->listedSource(), RestoreSource::keldra(deviceFolder_));
        }
        model_.reset();
        reader_.release();
        // The pool's jobs end: the read does not go on to the last object.
        workers_.pool().waitForDone();
        EXPECT_LT(reader_.reads() - before, static_cast<std::size_t>(driveFiles) / 2);
    }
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

    // Another drive source chosen while the objects are grouped, the first pass: the build stops within a
    // unit, before the grouping has ended.
    fs::copy(driveDevice(), driveRoot() / "devices" / "mac-studio", fs::copy_options::recursive);
    const RestoreSource other = RestoreSource::drive("DEST-STUDIO", "mac-studio");
    const std::int64_t before = build_.steps();
    auto first = model_->load(pacedBuildContext(), true);
    ASSERT_TRUE(waitUntil([&] { return build_.steps() >= before + 8; }));
    model_->setSource(other);
    auto second = model_->load(context(), true);
    wait(std::move(second));
    wait(std::move(first));
    EXPECT_LT(build_.steps() - before, driveFiles / 2);
    EXPECT_EQ(model_->listedSource(), other);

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

// The model's quit path: the leftovers keep what its read had built once told the program is ending, a
// drive's read going on behind the Keldra's list as well as one shown.
TEST_F(OneRead, TheModelsLeftoversKeepWhatAReadStoppedAtTheEndHadBuilt) {
    build_.delay = std::chrono::milliseconds(2);
    for (const bool behind : {false, true}) {
        SCOPED_TRACE(behind ? "behind the Keldra's list" : "shown");
        if (!model_) {
            model_ = std::make_unique<RestoreModel>(workers_, chooser_, revealer_);
        }
        const std::int64_t before = build_.steps();
        model_->setSource(drive());
        auto reading = model_->load(pacedBuildContext(), true);
        ASSERT_TRUE(waitUntil([&] { return build_.steps() >= before + 2 * driveFiles + 8; }));
        if (behind) {
            model_->setSource(RestoreSource::keldra(deviceFolder_));
            wait(model_->load(context(), true));
            ASSERT_EQ(model_->listedSource(), RestoreSource::keldra(deviceFolder_));
        }
        model_->leftovers()->keepFromNow();
        workers_.cancelAll();
        wait(std::move(reading));
        // A load overtaken by the Keldra's has ended already; the read ends as the model's end waits for it.
        workers_.pool().waitForDone();
        EXPECT_LT(build_.steps() - before, 6 * driveFiles) << "the read ran to its end";
        EXPECT_GE(model_->leftovers()->kept(), 1U);
        EXPECT_FALSE(model_->isLoading());
        model_.reset();
    }
}

// Going back to a drive already listed shows its list again without reading it, while nothing of its
// objects changed; a copy to it since, or a refresh, reads it anew.
TEST_F(OneRead, GoingBackToAnUnchangedDriveShowsItsListWithoutASecondRead) {
    // A drive written moments ago might still change within its clock's tick: its list is kept only once
    // its folders have settled.
    ASSERT_NO_FATAL_FAILURE(waitForSettledDrive());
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

// Going back to an unchanged drive ends however soon the check of its kept list does: a check that ended
// before the load began to wait for it left the load, and the Restore page, waiting for ever.
TEST_F(OneRead, GoingBackToAnUnchangedDriveEndsHoweverSoonItsCheckEnds) {
    ASSERT_NO_FATAL_FAILURE(waitForSettledDrive());
    model_->setSource(drive());
    wait(model_->load(pacedContext(), false));
    ASSERT_EQ(reader_.reads(), static_cast<std::size_t>(driveFiles));

    const OneCore oneCore;
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE("going back " + std::to_string(i + 1));
        model_->setSource(RestoreSource::keldra(deviceFolder_));
        model_->setSource(drive());
        const auto ended = std::make_shared<bool>(false);
        detachTask(noteEnd(model_->load(pacedContext(), false), ended));
        ASSERT_TRUE(waitUntil([&] { return *ended; })) << "the load never ended";
        ASSERT_EQ(model_->listedSource(), drive());
        EXPECT_TRUE(node("~/Documents/many/file-0.txt"));
    }
    EXPECT_EQ(reader_.reads(), static_cast<std::size_t>(driveFiles)) << "the unchanged drive was read again";
}

} // namespace
} // namespace keldra::test
