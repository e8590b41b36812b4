#pragma once

#include "core/fs/UniqueFd.h"
#include "core/seams/CancelToken.h"
#include "drive/run/DriveFileSystem.h"
#include "drive/run/GroupFlush.h"
#include "drive/run/HeldBackupFolder.h"

#include <filesystem>
#include <future>
#include <stop_token>
#include <string>
#include <vector>

namespace keldra {

// The removal of objects an earlier run moved onto the drive but never recorded, on a thread of its own,
// so a restart looks at its sources while the sweep goes on. Each removal goes through the device folder
// the run holds, in the order given; the sweep stops at once when the run is stopped or the folder is no
// longer the drive's. The removals are flushed to the drive before the sweep ends: an identifier the run
// then drops from its list never names an object a power cut brings back. Started on the thread of the run's
// drive check and finished on the run's own once that check has ended: never by two threads at once.
class UnrecordedSweep {
public:
    enum class Stop { none, cancelled, disconnected };
    struct Result {
        // The identifiers known gone from the drive itself (removed and flushed, or never there).
        std::vector<std::string> gone;
        Stop stop = Stop::none;
    };

    // Starts removing the objects `ids` under `deviceFolder`, which `flush` holds open: the sweep's own
    // descriptor of it, through which it removes and flushes.
    UnrecordedSweep(const DriveFileSystem& files, GroupFlush flush, std::filesystem::path deviceFolder,
                    std::vector<std::string> ids, CancelToken cancel);
    // Waits for the sweep: its thread never outlives the run.
    ~UnrecordedSweep();
    UnrecordedSweep(const UnrecordedSweep&) = delete;
    UnrecordedSweep& operator=(const UnrecordedSweep&) = delete;

    // Waits for the sweep to end; once only.
    Result finish();

private:
    // How many threads look at the objects ahead of the removals.
    static constexpr std::size_t readersAhead = 4;

    Result sweep() const;
    // Looks at every `step`-th object from the `first`, warming the drive's caches for its removal.
    void readAhead(std::size_t first, std::size_t step, const std::stop_token& stop) const;
    // Flushes the removal of `removed`; those it could not flush stay listed.
    void flushRemovals(const std::vector<std::string>& removed, Result& result) const;

    const DriveFileSystem& files_;
    GroupFlush flush_;
    std::filesystem::path deviceFolder_;
    std::vector<std::string> ids_;
    CancelToken cancel_;
    std::future<Result> result_; // last: its thread reads everything above
};

} // namespace keldra
