#pragma once

#include "core/seams/CancelToken.h"
#include "drive/run/HeldBackupFolder.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace keldra {

// Whether the drive a run holds is still there, looked at on a thread of its own twice a second whatever the
// run is doing (scanning unchanged files, waiting on a flush, copying): once the backup folder the run holds
// is no longer the folder at its path (the drive unmounted, whether or not a folder lies beneath its mount
// point; a drive folder moved away or replaced), the run is stopped through `stopRun` and `gone` tells it
// why.
class DrivePresence {
public:
    // `backupFolder` outlives the watch.
    DrivePresence(const HeldBackupFolder& backupFolder, CancelSource stopRun);
    // Stops looking; the thread never outlives the run.
    ~DrivePresence();
    DrivePresence(const DrivePresence&) = delete;
    DrivePresence& operator=(const DrivePresence&) = delete;

    // Whether the drive was found gone; from any thread.
    bool gone() const { return gone_.load(); }

private:
    void watch(const std::stop_token& stop);

    const HeldBackupFolder& backupFolder_;
    CancelSource stopRun_;
    std::atomic<bool> gone_{false};
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::jthread thread_; // last: it reads everything above
};

} // namespace keldra
