/*
 * Worker threads take folders from waiting_ in key order, list each one, and put back the
 * sub-folders the scan would enter under child keys, so the walk runs ahead of the scan in the
 * scan's own order. The scan reports its position through entering(). Folders whose keys sort
 * before that position and that do not contain it are dropped, and ahead_ holds the folders taken
 * past the scan so they stay within the window. mutex_ guards the shared state, and changed_ wakes
 * threads on every change. Threads end when nothing is waiting or being read, or once stopping_ is
 * set.
 */
#include "core/scan/FolderReadAhead.h"

#include "core/scan/SourceScanner.h"

#include <algorithm>
#include <fcntl.h>
#include <system_error>
#include <utility>

namespace keldra {

namespace {

bool isAncestorOrSame(const FolderKey& key, const FolderKey& of) {
    // True when key is a prefix of of: {1} is an ancestor of {1,3}, and {1,3} counts as one of
    // itself; {2} is not one of {1,3}.
    return key.size() <= of.size() && std::equal(key.begin(), key.end(), of.begin());
}

} // namespace

FolderReadAhead::FolderReadAhead(const ScanFileSystem& fileSystem, const std::string& root,
                                 const ExclusionRules& rules, const std::vector<std::string>& skipRoots,
                                 Shape shape)
    : fileSystem_(fileSystem), rules_(rules), skipRoots_(skipRoots),
      window_(std::max<std::size_t>(shape.folders, 1)) {
    // The root gets the empty key, which sorts before every other key.
    waiting_.emplace(FolderKey{}, Folder{nullptr, root, root});
    threads_.reserve(shape.threads);
    for (unsigned count = 0; count < shape.threads; ++count) {
        try {
            threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // No thread to spare: fewer read ahead, or none, and the scan reads the rest itself.
            break;
        }
    }
}

FolderReadAhead::~FolderReadAhead() {
    {
        const std::lock_guard lock(mutex_);
        // Setting this under the lock means a thread between checking stopping_ and waiting cannot
        // miss the notify that follows.
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) {
        // The threads use the members, so they must be joined before those members are destroyed.
        thread.join();
    }
}

void FolderReadAhead::entering(const FolderKey& key) {
    {
        const std::lock_guard lock(mutex_);
        scanAt_ = key;
        // upper_bound(key) removes every ahead key up to and including key. For example, ahead
        // {1},{1,0},{2} with entering {1,0} leaves {2}.
        ahead_.erase(ahead_.begin(), ahead_.upper_bound(key));
    }
    changed_.notify_all();
}

bool FolderReadAhead::waitingForTheScan() const {
    const std::lock_guard lock(mutex_);
    // idle_ counts threads that are waiting and threads that have ended, so this holds when every
    // thread has stopped and the first waiting folder cannot be taken.
    return idle_ == threads_.size() && !canTake();
}

bool FolderReadAhead::canTake() const {
    // A folder at or before the scan's position can always be taken; one past it can be taken only
    // while fewer than window_ are ahead.
    return !waiting_.empty() && (waiting_.begin()->first <= scanAt_ || ahead_.size() < window_);
}

void FolderReadAhead::work() {
    FolderKey key;
    Folder folder;
    for (;;) {
        try {
            if (!takeNext(key, folder)) {
                return;
            }
        } catch (const std::exception&) {
            // Out of memory: the scan reads what is left itself.
            return;
        }
        try {
            read(key, folder);
        } catch (const std::exception&) {
            // A folder that failed to read finishes with no sub-folders, so reading_ still drops
            // and the other threads go on.
            finish(key, {});
        }
    }
}

bool FolderReadAhead::takeNext(FolderKey& key, Folder& folder) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stopping_) {
            ++idle_;
            return false;
        }
        // What the scan has gone past is dropped, but a folder it is inside is read for what lies below it.
        while (!waiting_.empty() && waiting_.begin()->first <= scanAt_ &&
               !isAncestorOrSame(waiting_.begin()->first, scanAt_)) {
            waiting_.erase(waiting_.begin());
        }
        // With nothing waiting and no thread reading, no new folder can appear.
        if (waiting_.empty() && reading_ == 0) {
            // Read to its end: nothing more will be found.
            ++idle_;
            // This wakes the other waiting threads so they see the end and leave too.
            changed_.notify_all();
            return false;
        }
        if (canTake()) {
            auto next = waiting_.extract(waiting_.begin());
            key = std::move(next.key());
            folder = std::move(next.mapped());
            // Folders at or before the scan are not counted against the window.
            if (key > scanAt_) {
                ahead_.insert(key);
            }
            ++reading_;
            return true;
        }
        ++idle_;
        changed_.wait(lock);
        --idle_;
    }
}

void FolderReadAhead::read(const FolderKey& key, const Folder& folder) {
    std::map<FolderKey, Folder> found;
    int error = 0;
    std::unique_ptr<DirectoryListing> opened =
        folder.parent ? fileSystem_.openDirectory(folder.parent->fd(), folder.name.c_str(), false, error)
                      : fileSystem_.openDirectory(AT_FDCWD, folder.path.c_str(), true, error);
    if (opened) {
        // The listing is held shared so that each found sub-folder's Folder keeps its parent open
        // until the sub-folder itself is opened.
        const std::shared_ptr<DirectoryListing> listing(std::move(opened));
        FolderKey childKey = key;
        // Children take the parent's key plus an index from 0 that counts only the entered
        // folders, so {3}'s children are {3,0}, {3,1}, ....
        childKey.push_back(0);
        std::string path = folder.path;
        if (path.empty() || path.back() != '/') {
            path += '/';
        }
        const std::size_t pathLength = path.size();
        // stopping_ is checked on each entry so the destructor does not wait for the whole listing
        // of a large folder.
        for (const char* entry = listing->next(error); entry != nullptr && !stopping_;
             entry = listing->next(error)) {
            struct stat status {};
            if (fileSystem_.status(listing->fd(), entry, false, status) != 0 || !S_ISDIR(status.st_mode)) {
                continue;
            }
            // The buffer is cut back to the parent's path and slash before each name is appended.
            path.resize(pathLength);
            path += entry;
            if (SourceScanner::entersFolder(entry, path, rules_, skipRoots_)) {
                found.emplace(childKey, Folder{listing, entry, path});
                ++childKey.back();
            }
        }
    }
    finish(key, std::move(found));
}

void FolderReadAhead::finish(const FolderKey& key, std::map<FolderKey, Folder> found) {
    {
        const std::lock_guard lock(mutex_);
        --reading_;
        // Sub-folders are kept only if this folder is still ahead of the scan or contains it; once
        // the scan has passed it, they are dropped.
        if (key > scanAt_ || isAncestorOrSame(key, scanAt_)) {
            waiting_.merge(found);
        }
    }
    changed_.notify_all();
}

} // namespace keldra
