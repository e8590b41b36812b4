#pragma once

#include "core/scan/ExclusionRules.h"
#include "core/scan/ScanFileSystem.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace keldra {

// Where a folder comes in a scan's walk: the index of each folder on the way down among its parent's
// sub-folders, in listing order. Compared as sequences, earlier keys are walked earlier (a folder comes
// before everything below it).
using FolderKey = std::vector<std::uint32_t>;

// Reads the folders a scan is about to reach on several threads at once, as the scan will (each entry's
// metadata, no link followed, the scan's rules) and keeping nothing, so that a cold tree's folder blocks and
// inodes are read side by side instead of one at a time as the scan's own thread waits for each. The scan
// still makes every call itself and decides everything from what it reads: what the threads read only warms
// the file system's caches, and whatever changes meanwhile is seen by the scan as it is. Folders are taken in
// the scan's order and at most `folders` ahead of the folder the scan is in. Stops when destroyed.
class FolderReadAhead {
public:
    struct Shape {
        unsigned threads = 0;
        // Folders read ahead of the scan's own, at most.
        std::size_t folders = 64;
    };

    // `root`: the standardized folder the scan walks (a link there is followed, as the scan does);
    // `rules` and `skipRoots` (standardized) must outlive this.
    FolderReadAhead(const ScanFileSystem& fileSystem, const std::string& root, const ExclusionRules& rules,
                    const std::vector<std::string>& skipRoots, Shape shape);
    ~FolderReadAhead();
    FolderReadAhead(const FolderReadAhead&) = delete;
    FolderReadAhead& operator=(const FolderReadAhead&) = delete;

    // The scan has entered the folder at `key`: what lies before it is no longer read, and the window moves.
    void entering(const FolderKey& key);

    // Every thread waits for the scan, its window full or nothing left to read (for tests).
    bool waitingForTheScan() const;

private:
    struct Folder {
        // The open parent (null for the root), kept open until each of its sub-folders is opened from it.
        std::shared_ptr<DirectoryListing> parent;
        std::string name;
        std::string path;
    };

    void work();
    bool takeNext(FolderKey& key, Folder& folder);
    // The first folder waiting may be read now (under the lock).
    bool canTake() const;
    void read(const FolderKey& key, const Folder& folder);
    void finish(const FolderKey& key, std::map<FolderKey, Folder> found);

    const ScanFileSystem& fileSystem_;
    const ExclusionRules& rules_;
    const std::vector<std::string>& skipRoots_;
    const std::size_t window_;

    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    FolderKey scanAt_;
    std::map<FolderKey, Folder> waiting_;
    // Read (or being read) ahead of the scan's folder.
    std::set<FolderKey> ahead_;
    std::size_t reading_ = 0;
    // Threads waiting for the scan, or ended.
    unsigned idle_ = 0;
    std::vector<std::thread> threads_;
};

} // namespace keldra
