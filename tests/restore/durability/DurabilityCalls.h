#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <limits>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace keldra::test {

// The calls that make a restored file durable, in the order the process makes them: each write to a
// restore's temp file (".keldra-restore-*") by its inode, each flush of a file or folder (fsync, fdatasync)
// by the inode it flushed, each flush of a whole file system (syncfs) by its device, and each move of a
// restore's temp file by the inode it moved and where to. The real calls are interposed in this test
// program and passed on unchanged. One log at a time; it records from its construction.
class DurabilityCalls {
public:
    struct Inode {
        dev_t device = 0;
        ino_t number = 0;
        bool operator==(const Inode&) const = default;
    };
    struct Call {
        enum class Kind { write, flushFile, flushFolder, flushFileSystem, move } kind;
        Inode inode;              // a file system's flush: its device alone
        std::filesystem::path to; // a move's destination
    };

    DurabilityCalls();
    ~DurabilityCalls();
    DurabilityCalls(const DurabilityCalls&) = delete;
    DurabilityCalls& operator=(const DurabilityCalls&) = delete;

    std::vector<Call> calls() const;

    // While set, every flush of a folder fails with an I/O error, as on a failing disk.
    void failFolderFlushes(bool fail) { failFolderFlushes_.store(fail); }
    static bool folderFlushFails(int fd);
    // Every flush of a whole file system after the first `succeeding` ones fails with an I/O error.
    void failFileSystemFlushesAfter(int succeeding) {
        fileSystemFlushesMade_.store(0);
        fileSystemFlushesBeforeFailing_.store(succeeding);
    }
    static bool fileSystemFlushFails();

    // Called by the interposed functions.
    static void noteFlush(int fd);
    static void noteMove(const char* from, const char* to);
    static void noteWrite(int fd);
    static void noteFileSystemFlush(int fd);

private:
    void add(Call call);

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::atomic<bool> failFolderFlushes_{false};
    std::atomic<int> fileSystemFlushesMade_{0};
    std::atomic<int> fileSystemFlushesBeforeFailing_{std::numeric_limits<int>::max()};
};

// The inode at `path` (not following a last symbolic link); throws when there is none.
DurabilityCalls::Inode inodeOf(const std::filesystem::path& path);

} // namespace keldra::test
