#pragma once

#include "core/scan/ExclusionRules.h"
#include "core/scan/ScanFileSystem.h"
#include "core/seams/CancelToken.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace keldra {

// Counts the regular files under a run's sources and their bytes on a thread of its own, looking at every
// entry as the scan will (its rules, its skip roots, no link followed) and keeping nothing of any file: a
// run knows the size of its work long before its scan, which looks each file up and copies it, has ended.
// A walk ahead of the scan also leaves the metadata it reads in the file system's caches for the scan.
// Stops when destroyed, when the run is stopped, or at the walk's end.
class SourceCount {
public:
    struct Root {
        std::string path;
        bool isFile = false;
    };
    struct Figures {
        std::int64_t files = 0;
        std::int64_t bytes = 0;
    };

    // `roots`: the sources to count, in the scan's order; one under another (or the same twice) is counted
    // once, as the scan counts a file it meets twice once. `lowPriority`: the walk takes what the run's own
    // threads leave of the processor.
    // `fileSystem` must outlive this.
    SourceCount(const ScanFileSystem& fileSystem, std::vector<Root> roots, ExclusionRules rules,
                std::vector<std::string> skipRoots, const CancelToken& cancel, bool lowPriority = false);
    // Stops the walk and waits for its thread (std::jthread).
    ~SourceCount() = default;
    SourceCount(const SourceCount&) = delete;
    SourceCount& operator=(const SourceCount&) = delete;

    // The files and bytes found, once the walk has gone through every source; none before, or when it was
    // stopped or could not run.
    std::optional<Figures> counted() const;

    // The roots with those under another one left out (a file source under a folder source, a folder under
    // another or given twice), paths standardized.
    static std::vector<Root> distinctRoots(const std::vector<Root>& roots);

private:
    void walk(const std::stop_token& stop);

    const ScanFileSystem& fileSystem_;
    std::vector<Root> roots_;
    ExclusionRules rules_;
    std::vector<std::string> skipRoots_;
    bool lowPriority_;
    // Written once by the walk as it ends, before `done_`; read only after it.
    Figures figures_;
    std::atomic<bool> done_{false};
    std::jthread thread_;
    // Forwards a stop of the run to the thread; after it, so it goes first.
    std::optional<std::stop_callback<std::function<void()>>> forward_;
};

} // namespace keldra
