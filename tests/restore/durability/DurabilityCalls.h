#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace keldra::test {

// The calls that make a restored file durable, in the order the process makes them: each flush of a file
// or folder (fsync, fdatasync) by the inode it flushed, and each move of a restore's temp file
// (".keldra-restore-*") by the inode it moved and where to. The real calls are interposed in this test
// program and passed on unchanged. One log at a time; it records from its construction.
class DurabilityCalls {
public:
    struct Inode {
        dev_t device = 0;
        ino_t number = 0;
        bool operator==(const Inode&) const = default;
    };
    struct Call {
        enum class Kind { flushFile, flushFolder, move } kind;
        Inode inode;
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

    // Called by the interposed functions.
    static void noteFlush(int fd);
    static void noteMove(const char* from, const char* to);

private:
    void add(Call call);

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::atomic<bool> failFolderFlushes_{false};
};

// The inode at `path` (not following a last symbolic link); throws when there is none.
DurabilityCalls::Inode inodeOf(const std::filesystem::path& path);

} // namespace keldra::test
