#include "restore/engine/RestoreRun.h"

#include "drive/format/FormatCrypto.h"
#include "drive/format/LocalFormat.h"
#include "restore/engine/DriveObjectFile.h"
#include "restore/engine/PlacementGroup.h"
#include "restore/engine/RequestTurns.h"
#include "restore/engine/RestoreEngine.h"
#include "restore/engine/RestorePrefetch.h"
#include "restore/engine/RestoreTempFiles.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

namespace keldra {
namespace {

namespace fs = std::filesystem;

// How long the run waits at least for the next item before it places the files written so far, so that
// their progress is posted and the item in work is named. Short enough to go unnoticed; long enough that a
// quick download of a small file does not cut the group short. A group that may still wait longer (its age)
// is not cut short either: large files arriving one after another, each a little later than this, would
// otherwise be placed a file or two at a time, each group paying the disk's flushes again.
constexpr std::chrono::milliseconds waitBeforeSettling{100};

// A restored file from this size on has its write-back started as soon as it is written.
constexpr std::int64_t startWriteBackFrom = 1024 * 1024;

// Adds the time since the last lap (or its start) to a stage of `times`, when the run measures them.
class StageClock {
public:
    explicit StageClock(RestoreStageTimes* times) : times_(times) { start_ = now(); }
    void lap(std::atomic<std::int64_t> RestoreStageTimes::*stage) {
        if (times_ == nullptr) {
            return;
        }
        const auto at = now();
        (times_->*stage) += std::chrono::duration_cast<std::chrono::nanoseconds>(at - start_).count();
        start_ = at;
    }
    void restart() { start_ = now(); }
    void add(std::atomic<std::int64_t> RestoreStageTimes::*stage, std::chrono::nanoseconds time) const {
        if (times_ != nullptr) {
            (times_->*stage) += time.count();
        }
    }

private:
    std::chrono::steady_clock::time_point now() const {
        return times_ == nullptr ? std::chrono::steady_clock::time_point{} : std::chrono::steady_clock::now();
    }

    RestoreStageTimes* times_;
    std::chrono::steady_clock::time_point start_;
};

// The folders a run has made (or found) and checked for its targets, so each is checked once per run
// rather than once per file. Safe to use from several threads.
class MadeFolders {
public:
    void make(const fs::path& target, const RestoreDestination& destination) {
        fs::path folder = target.parent_path();
        {
            const std::lock_guard lock(mutex_);
            if (made_.contains(folder)) {
                return;
            }
        }
        RestoreEngine::createTargetFolder(target, destination);
        const std::lock_guard lock(mutex_);
        made_.insert(std::move(folder));
    }

private:
    std::mutex mutex_;
    std::set<fs::path> made_;
};

// What the preparing threads of one run share.
struct Preparing {
    RestoreEngine& engine;
    const RestorePlan& plan;
    // The drive source's device folder, held for the run; none for the Keldra.
    const HeldDeviceFolder* drive;
    const CancelToken& cancel;
    RestoreStageTimes* times;
    RequestTurns turns;
    StaleTempSweep sweep;
    MadeFolders folders;
    // The drive objects' content key, derived once.
    SymmetricKey content{};
};

// A temp file beside `target`, whose folder the run made; made again when it went meanwhile.
RestoreTempFile createTempFile(const fs::path& target, const RestoreDestination& destination) {
    try {
        return createRestoreTempFile(target);
    } catch (const fs::filesystem_error& error) {
        if (error.code() != std::errc::no_such_file_or_directory) {
            throw;
        }
    }
    RestoreEngine::createTargetFolder(target, destination);
    return createRestoreTempFile(target);
}

// A drive item: the object decrypted straight into a temp file beside the target (a large one's write-back
// started), to be flushed and moved into place by the caller. The object is reached through the device folder
// held, and the drive is looked at before it is read and again when the read fails, so neither a drive that
// left nor what its path leads to now is read, and a read cut off by its leaving is told as the drive's.
StagedFile stageFromDrive(const RestoreItem& item, Preparing& run) {
    const HeldDeviceFolder& device = *run.drive;
    const RestorePlan& plan = run.plan;
    if (!isDriveObjectID(item.fileID.raw)) {
        throw RestoreError(RestoreError::Kind::unsafePath);
    }
    if (!device.isThere()) {
        throw DriveLeftError();
    }
    fs::path target = RestoreEngine::destinationURL(item, plan.destination);
    run.folders.make(target, plan.destination);
    try {
        int error = 0;
        const UniqueFd folder = device.openObjectFolder(item.fileID.raw, error);
        if (!folder) {
            throw std::system_error(error, std::generic_category(), "open the backup file");
        }
        RestoreTempFile created = createTempFile(target, plan.destination);
        // Dropped on a failure, it removes the temp file.
        StagedFile staged(created.path, std::move(target), std::move(created.fd));
        LocalFormat::restoreObjectAt(folder.get(), item.fileID.raw, run.content, staged.descriptor(),
                                     run.cancel);
        // A hint only: the disk starts on a large file now, so the group's flush has less left to wait for.
        // Small files are left to that flush, which writes them all in one go.
        if (item.size >= startWriteBackFrom) {
            ::sync_file_range(staged.descriptor(), 0, 0, SYNC_FILE_RANGE_WRITE);
        }
        return staged;
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        if (!device.isThere()) {
            throw DriveLeftError();
        }
        throw;
    }
}

// The work on one item up to its temp file beside the target: the download, opened as it arrives, or the
// drive read.
PreparedItem prepare(Preparing& run, std::size_t index) {
    const RestorePlan& plan = run.plan;
    const CancelToken& cancel = run.cancel;
    RequestTurns& turns = run.turns;
    const RestoreItem& item = plan.items[index];
    PreparedItem prepared;
    StageClock clock(run.times);
    try {
        if (run.drive != nullptr) {
            prepared.staged = stageFromDrive(item, run);
            clock.lap(&RestoreStageTimes::readingDrive);
        } else {
            // However this item ends, the next one's turn comes.
            struct PassAtEnd {
                RequestTurns& turns;
                std::size_t index;
                ~PassAtEnd() { turns.pass(index); }
            } passAtEnd{turns, index};
            if (!turns.wait(index, cancel)) {
                throw CancelledError{};
            }
            clock.lap(&RestoreStageTimes::waitingForTurn);
            prepared.staged = run.engine.fetchStaged(item, plan.destination, plan.key, cancel, [&] {
                clock.lap(&RestoreStageTimes::askingForBodies);
                turns.pass(index);
            });
            clock.lap(&RestoreStageTimes::receivingBodies);
        }
        // A folder this run writes into loses the temp files that killed restores left there.
        run.sweep.clear(prepared.staged->target().parent_path());
    } catch (const CancelledError&) {
        prepared.cancelled = true;
    } catch (...) {
        prepared.error = std::current_exception();
    }
    return prepared;
}

// A group's outcomes, in the order its files were added, and the time each of its steps took.
struct PlacedGroup {
    std::vector<PlacementGroup::Outcome> outcomes;
    PlacementGroup::FlushTimes times;
};

PlacedGroup place(PlacementGroup& group) {
    PlacedGroup placed;
    placed.outcomes = group.flush(&placed.times);
    return placed;
}

// A prepared item's temp file, or its failure.
StagedFile stage(PreparedItem prepared) {
    if (prepared.error) {
        std::rethrow_exception(prepared.error);
    }
    return std::move(*prepared.staged);
}

} // namespace

RestoreSummary runRestorePlan(RestoreEngine& engine, const RestorePlan& plan, const CancelToken& cancel,
                              const RestoreProgressSink& progress, RestoreStageTimes* times) {
    RestoreSummary summary;
    RestoreProgress current;
    current.total = static_cast<int>(plan.items.size());
    for (const RestoreItem& item : plan.items) {
        current.addBytesTotal(item.size);
    }
    const auto post = [&](std::optional<std::string> path) {
        current.current = std::move(path);
        if (progress) {
            progress(current);
        }
    };
    // Results are counted and posted in item order, each once its file is on disk or has failed; the
    // item whose start was posted while the run waited for it is not posted again.
    std::optional<std::size_t> announced;
    const auto finish = [&](std::size_t index, const std::optional<fs::path>& placed,
                            const std::exception_ptr& error) {
        const RestoreItem& item = plan.items[index];
        if (announced != index) {
            post(item.keldraPath);
        }
        announced.reset();
        if (placed) {
            ++summary.restored;
            summary.addRestoredBytes(item.size);
            summary.lastWritten = *placed;
        } else {
            summary.failures.push_back({item.keldraPath, RestoreEngine::failureReason(error)});
        }
        current.addBytesDone(item.size);
        ++current.done;
        post(item.keldraPath);
    };
    PlacementGroup group(plan.policy);
    // The full group before this one, flushed and moved into place on a thread of its own while this one
    // fills: the disk finishes one group's files while the next ones are written. Declared after `group`,
    // so it is waited for before any file of the run goes.
    std::future<PlacedGroup> placing;
    const StageClock clock(times);
    const auto count = [&](const PlacedGroup& placed) {
        for (const PlacementGroup::Outcome& outcome : placed.outcomes) {
            finish(outcome.key, outcome.placed, outcome.error);
        }
        clock.add(&RestoreStageTimes::flushingFiles, placed.times.files);
        clock.add(&RestoreStageTimes::placingFiles, placed.times.moves);
        clock.add(&RestoreStageTimes::flushingFolders, placed.times.folders);
    };
    // Counts the group being placed beside the run, once it is in place.
    const auto collect = [&] {
        if (placing.valid()) {
            StageClock waiting(times);
            const PlacedGroup placed = placing.get();
            waiting.lap(&RestoreStageTimes::waitingForPlacing);
            count(placed);
        }
    };
    // Places every file written so far before the run goes on.
    const auto settle = [&] {
        collect();
        StageClock waiting(times);
        const PlacedGroup placed = place(group);
        waiting.lap(&RestoreStageTimes::waitingForPlacing);
        count(placed);
    };
    // Hands the full group on to be placed beside the run, once the one before it is in place.
    const auto settleBeside = [&] {
        collect();
        auto full = std::make_shared<PlacementGroup>(std::exchange(group, PlacementGroup(plan.policy)));
        try {
            placing = std::async(std::launch::async, [full] { return place(*full); });
        } catch (const std::system_error&) {
            std::swap(group, *full); // no thread to spare: placed here, the same work
            settle();
        }
    };

    // Every item from `from` on is not restored, for `reason`: the run ends there.
    const auto failFrom = [&](std::size_t from, const std::string& reason) {
        for (std::size_t index = from; index < plan.items.size(); ++index) {
            const RestoreItem& item = plan.items[index];
            summary.failures.push_back({item.keldraPath, reason});
            current.addBytesDone(item.size);
            ++current.done;
        }
    };

    post(std::nullopt);
    std::optional<HeldDeviceFolder> drive;
    if (const auto& deviceFolder = plan.source.driveFolder()) {
        HeldDeviceFolder::Taken taken = plan.drivePlace && plan.volumes != nullptr
                                            ? HeldDeviceFolder::take(*plan.drivePlace, *plan.volumes)
                                            : HeldDeviceFolder::at(*deviceFolder);
        if (!taken.held && taken.failure == HeldDeviceFolder::Failure::folderMissing) {
            // The drive is there without the folder listed: no object of it can be read.
            failFrom(0, RestoreEngine::failureReason(
                            std::system_error(ENOENT, std::generic_category(), "open the backup file")));
            post(std::nullopt);
            return summary;
        }
        if (!taken.held) {
            summary.ended = driveLeftText;
            failFrom(0, *summary.ended);
            post(std::nullopt);
            return summary;
        }
        drive = std::move(taken.held);
    }
    {
        Preparing preparing{engine, plan, drive ? &*drive : nullptr, cancel, times, {}, {}, {}};
        if (drive) {
            preparing.content = LocalFormat::contentKey(plan.key);
        }
        // A drive's objects are read side by side further ahead: each small object is a read of its own.
        RestorePrefetch prefetch([&](std::size_t index) { return prepare(preparing, index); },
                                 plan.items.size(),
                                 drive ? RestorePrefetch::driveWorkers : RestorePrefetch::defaultWorkers,
                                 drive ? RestorePrefetch::driveAhead : RestorePrefetch::defaultAhead);
        for (std::size_t index = 0; index < plan.items.size(); ++index) {
            const RestoreItem& item = plan.items[index];
            if (cancel.stop_requested()) {
                summary.cancelled = true;
                break;
            }
            StageClock waiting(times);
            if (!prefetch.waitReady(
                    index, std::max<std::chrono::milliseconds>(waitBeforeSettling, group.timeUntilDue()))) {
                waiting.lap(&RestoreStageTimes::waitingForItems);
                // The run waits on the network or the drive: place what is written, so the progress names
                // the item in work.
                settle();
                post(item.keldraPath);
                announced = index;
                waiting.restart();
            }
            PreparedItem prepared = prefetch.take(index);
            waiting.lap(&RestoreStageTimes::waitingForItems);
            if (prepared.cancelled) {
                summary.cancelled = true;
                break;
            }
            try {
                group.add(index, stage(std::move(prepared)), item.size);
            } catch (const DriveLeftError& left) {
                // What was read before the drive left is placed; nothing more is read.
                settle();
                summary.ended = left.message();
                failFrom(index, *summary.ended);
                break;
            } catch (...) {
                const std::exception_ptr error = std::current_exception();
                settle();
                finish(index, std::nullopt, error);
                continue;
            }
            if (group.due()) {
                settleBeside();
            }
        }
        if (summary.ended) {
            // Placed above.
        } else if (summary.cancelled) {
            // The group being placed is on its way and counts once in place; nothing of this one is in
            // place yet: the stop ends the run before its first file, whose temp files go.
            collect();
            group.discard();
        } else {
            settle();
        }
        // The prefetch ends here: a stop has already ended its download.
    }
    post(std::nullopt);
    return summary;
}

} // namespace keldra
